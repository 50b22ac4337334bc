// The browser's navigation backend, JavaScript side (linked with --pre-js; the wasm side is
// engine/nav/web/NavMeshWeb.cpp). Recast/Detour come from the @recast-navigation npm package,
// a wasm module of its own with its own heap: arrays and points are copied across per call.
//
// The package initialises asynchronously, so main waits on a run dependency until it is ready;
// a page that sets Module.fuseboxNavLater lets main start without it (the window, the renderer,
// the sound) and the program loads its first scene once the package is here
// (NavMeshBackend::Ready). It is found by name: through node_modules under Node, through the
// page's import map in a browser (which loads its plain wasm build and passes it in as
// Module.fuseboxRecastWasm, a function returning a promise of it).
(function () {
  var nav = {M: null, raw: null, meshes: {}, next: 1};
  Module['fuseboxNav'] = nav;

  var pre = Module['preRun'];
  Module['preRun'] = typeof pre === 'function' ? [pre] : (pre || []);
  Module['preRun'].push(function () {
    var later = !!Module['fuseboxNavLater'];
    if (!later) addRunDependency('recast-navigation');
    // A page that starts the program first imports the modules itself once they are here.
    (later ? Promise.resolve(Module['fuseboxRecastWasm']()) : Promise.resolve())
      .then(function () { return import('@recast-navigation/core'); })
      .then(function (core) {
        // The page may hand over the library's wasm, already compiled as it streamed in.
        return core.init(Module['fuseboxRecastWasm']).then(function () {
          nav.raw = core.Raw;
          nav.core = core;
          nav.M = core.Raw.Module;
          if (!later) removeRunDependency('recast-navigation');
        });
      })
      .catch(function (e) {
        abort('cannot load the navigation library (@recast-navigation): ' + e);
      });
  });

  // Copies `count` values of the typed heap view `view` from byte address `ptr` into a new
  // array of the navigation module (ctor: M.FloatArray, M.IntArray, ...).
  function copyIn(ctor, heapOf, view, ptr, count) {
    var a = new ctor();
    a.resize(count);
    if (count > 0) {
      var dst = heapOf();
      var src = view.subarray(ptr / view.BYTES_PER_ELEMENT, ptr / view.BYTES_PER_ELEMENT + count);
      new src.constructor(dst.buffer, a.getDataPointer(), count).set(src);
    }
    return a;
  }
  function floatsIn(ptr, count) { return copyIn(nav.M.FloatArray, function () { return nav.M.HEAPF32; }, HEAPF32, ptr, count); }
  function intsIn(ptr, count) { return copyIn(nav.M.IntArray, function () { return nav.M.HEAP32; }, HEAP32, ptr, count); }
  function bytesIn(ptr, count) { return copyIn(nav.M.UnsignedCharArray, function () { return nav.M.HEAPU8; }, HEAPU8, ptr, count); }

  // Recast's walkable marks of the ground triangles, written to `areasPtr` (one byte each).
  nav.markWalkable = function (maxSlope, vertsPtr, nverts, trisPtr, ntris, areasPtr) {
    var M = nav.M, R = nav.raw.Recast;
    var ctx = new M.rcContext();
    var verts = floatsIn(vertsPtr, 3 * nverts), tris = intsIn(trisPtr, 3 * ntris);
    var areas = new M.UnsignedCharArray();
    areas.resize(ntris);
    new Uint8Array(M.HEAPU8.buffer, areas.getDataPointer(), ntris).fill(0);
    R.markWalkableTriangles(ctx, maxSlope, verts, nverts, tris, ntris, areas);
    HEAPU8.set(new Uint8Array(M.HEAPU8.buffer, areas.getDataPointer(), ntris), areasPtr);
    M.destroy(verts); M.destroy(tris); M.destroy(areas); M.destroy(ctx);
  };

  nav.gridSize = function (bminPtr, bmaxPtr, cs, outPtr) {
    var b = HEAPF32.subarray(bminPtr / 4, bminPtr / 4 + 3), t = HEAPF32.subarray(bmaxPtr / 4, bmaxPtr / 4 + 3);
    var r = nav.raw.Recast.calcGridSize([b[0], b[1], b[2]], [t[0], t[1], t[2]], cs);
    HEAP32[outPtr / 4] = r.width;
    HEAP32[outPtr / 4 + 1] = r.height;
  };

  // The Recast steps of the native backend, in the same order with the same values. `cfgPtr`
  // points at the floats of NavMeshWeb.cpp's kConfig order. Returns a mesh handle (> 0), 0 when
  // nothing walkable is left, or -(1 + the failed step's index).
  // The volumes (obstacles, then doors) are marked in order: hull points at hullsPtr, their
  // counts, heights and area ids in the arrays after it.
  nav.build = function (cfgPtr, vertsPtr, nverts, trisPtr, areasPtr, ntris, hullsPtr, hullSizesPtr, hminPtr, hmaxPtr,
                        volumeAreasPtr, nvolumes, doors) {
    var M = nav.M, R = nav.raw.Recast;
    var c = HEAPF32.subarray(cfgPtr / 4, cfgPtr / 4 + 24);
    var cs = c[0], ch = c[1], walkableHeight = c[2], walkableClimb = c[3], walkableRadius = c[4], maxEdgeLen = c[5],
        maxSimplificationError = c[6], minRegionArea = c[7], mergeRegionArea = c[8], maxVertsPerPoly = c[9],
        detailSampleDist = c[10], detailSampleMaxError = c[11], bmin = [c[12], c[13], c[14]],
        bmax = [c[15], c[16], c[17]], width = c[18], height = c[19], agentHeight = c[20], agentRadius = c[21],
        agentClimb = c[22];
    var owned = [], hf = null, chf = null, cset = null, pmesh = null, dmesh = null;
    function keep(o) { owned.push(o); return o; }
    function done(v) {
      for (var i = 0; i < owned.length; ++i) M.destroy(owned[i]);
      if (hf) R.freeHeightfield(hf);
      if (chf) R.freeCompactHeightfield(chf);
      if (cset) R.freeContourSet(cset);
      if (pmesh) R.freePolyMesh(pmesh);
      if (dmesh) R.freePolyMeshDetail(dmesh);
      return v;
    }
    // Step indices match kSteps in NavMeshWeb.cpp.
    function fail(step) { return done(-(1 + step)); }
    var ctx = keep(new M.rcContext());
    hf = R.allocHeightfield();
    if (!R.createHeightfield(ctx, hf, width, height, bmin, bmax, cs, ch)) return fail(0);
    var verts = keep(floatsIn(vertsPtr, 3 * nverts)), tris = keep(intsIn(trisPtr, 3 * ntris));
    var areas = keep(bytesIn(areasPtr, ntris));
    if (!R.rasterizeTriangles(ctx, verts, nverts, tris, areas, ntris, hf, walkableClimb)) return fail(1);
    R.filterLowHangingWalkableObstacles(ctx, walkableClimb, hf);
    R.filterLedgeSpans(ctx, walkableHeight, walkableClimb, hf);
    R.filterWalkableLowHeightSpans(ctx, walkableHeight, hf);
    chf = R.allocCompactHeightfield();
    if (!R.buildCompactHeightfield(ctx, walkableHeight, walkableClimb, hf, chf)) return fail(2);
    R.freeHeightfield(hf);
    hf = null;
    var at = hullsPtr;
    for (var i = 0; i < nvolumes; ++i) {
      var n = HEAP32[hullSizesPtr / 4 + i];
      var hull = floatsIn(at, 3 * n);
      R.markConvexPolyArea(ctx, hull, n, HEAPF32[hminPtr / 4 + i], HEAPF32[hmaxPtr / 4 + i], HEAPU8[volumeAreasPtr + i],
                           chf);
      M.destroy(hull);
      at += 12 * n;
    }
    if (walkableRadius > 0 && !R.erodeWalkableArea(ctx, walkableRadius, chf)) return fail(3);
    if (!R.buildDistanceField(ctx, chf)) return fail(4);
    if (!R.buildRegions(ctx, chf, 0, minRegionArea, mergeRegionArea)) return fail(5);
    cset = R.allocContourSet();
    if (!R.buildContours(ctx, chf, maxSimplificationError, maxEdgeLen, cset, M.RC_CONTOUR_TESS_WALL_EDGES)) return fail(6);
    pmesh = R.allocPolyMesh();
    if (!R.buildPolyMesh(ctx, cset, maxVertsPerPoly, pmesh)) return fail(7);
    dmesh = R.allocPolyMeshDetail();
    if (!R.buildPolyMeshDetail(ctx, pmesh, chf, detailSampleDist, detailSampleMaxError, dmesh)) return fail(8);
    var npolys = pmesh.get_npolys();
    if (npolys === 0) return done(0);
    if (pmesh.get_nverts() >= 0xffff) return fail(9);
    // Filter bits as NavPolyFlags gives them: the walkable bit, and door n's bit (2 << n) on the
    // polygons of its area (1 + n).
    var walkable = R.WALKABLE_AREA;
    for (var p = 0; p < npolys; ++p) {
      var area = pmesh.get_areas(p);
      pmesh.set_flags(p, area === walkable ? 1 : area >= 1 && area < 1 + doors ? 1 | (2 << (area - 1)) : 0);
    }

    var params = keep(new M.dtNavMeshCreateParams());
    var builder = nav.raw.DetourNavMeshBuilder;
    builder.setPolyMeshCreateParams(params, pmesh);
    builder.setPolyMeshDetailCreateParams(params, dmesh);
    params.set_walkableHeight(agentHeight);
    params.set_walkableRadius(agentRadius);
    params.set_walkableClimb(agentClimb);
    for (var k = 0; k < 3; ++k) {
      params.set_bmin(k, pmesh.get_bmin(k));
      params.set_bmax(k, pmesh.get_bmax(k));
    }
    params.set_cs(cs);
    params.set_ch(ch);
    params.set_buildBvTree(true);
    var created = keep(builder.createNavMeshData(params));
    if (!created.get_success()) return fail(10);
    var data = created.get_navMeshData();
    var mesh = new M.NavMesh();
    if (!mesh.initSolo(data)) {
      M.destroy(mesh);
      return fail(11);
    }
    var handle = adopt(mesh, npolys, [pmesh.get_bmin(0), pmesh.get_bmin(1), pmesh.get_bmin(2)],
                       [pmesh.get_bmax(0), pmesh.get_bmax(1), pmesh.get_bmax(2)]);
    return handle > 0 ? done(handle) : fail(12);
  };

  // Gives a mesh of `npolys` polygons its query and scratch, under a new handle; 0 (the mesh
  // destroyed) when the query cannot be set up.
  function adopt(mesh, npolys, bmin, bmax) {
    var M = nav.M;
    var maxNodes = Math.min(Math.max(npolys + 8, 64), 65535);
    var query = new M.NavMeshQuery();
    if (nav.raw.Detour.statusFailed(query.init(mesh, maxNodes))) {
      M.destroy(query);
      mesh.destroy();
      return 0;
    }
    var m = {
      mesh: mesh, query: query, filter: new M.dtQueryFilter(), maxNodes: maxNodes, polys: npolys,
      bmin: bmin, bmax: bmax,
      // Scratch reused by every query.
      ref: new M.UnsignedIntRef(), point: new M.Vec3(), over: new M.BoolRef(), count: new M.IntRef(),
      salt: new M.UnsignedIntRef(), tileIndex: new M.UnsignedIntRef(), polyIndex: new M.UnsignedIntRef(),
      corridor: new M.UnsignedIntArray(), straight: new M.FloatArray(), straightFlags: new M.UnsignedCharArray(),
      straightRefs: new M.UnsignedIntArray()
    };
    var handle = nav.next++;
    nav.meshes[handle] = m;
    return handle;
  }

  // The mesh's data for a baked file: the package's own export of the navigation mesh. Called
  // with outPtr 0 for the size, then with room for it.
  nav.exportMesh = function (h, outPtr) {
    var m = nav.meshes[h];
    if (!m.exported) m.exported = nav.core.exportNavMesh({raw: m.mesh});
    var bytes = m.exported;
    if (outPtr) {
      HEAPU8.set(bytes, outPtr);
      delete m.exported;
    }
    return bytes.length;
  };

  // A mesh from a baked file's data (exportMesh's): a handle, or 0 when the package cannot read
  // it as a one-tile mesh.
  nav.importMesh = function (ptr, size) {
    var mesh;
    try {
      mesh = nav.core.importNavMesh(HEAPU8.slice(ptr, ptr + size)).navMesh.raw;
    } catch (e) {
      return 0;
    }
    var t = mesh.getTile(0), header = t ? t.get_header() : null;
    if (!header || header.get_polyCount() <= 0) {
      mesh.destroy();
      return 0;
    }
    return adopt(mesh, header.get_polyCount(), [header.get_bmin(0), header.get_bmin(1), header.get_bmin(2)],
                 [header.get_bmax(0), header.get_bmax(1), header.get_bmax(2)]);
  };

  nav.free = function (h) {
    var m = nav.meshes[h], M = nav.M;
    if (!m) return;
    delete nav.meshes[h];
    ['filter', 'ref', 'point', 'over', 'count', 'salt', 'tileIndex', 'polyIndex', 'corridor', 'straight',
     'straightFlags', 'straightRefs', 'query'].forEach(function (k) { M.destroy(m[k]); });
    m.mesh.destroy();
  };

  nav.info = function (h, outPtr) {
    var m = nav.meshes[h], o = outPtr / 4;
    HEAPF32.set(m.bmin, o);
    HEAPF32.set(m.bmax, o + 3);
    HEAP32[o + 6] = m.polys;
    HEAP32[o + 7] = m.maxNodes;
  };

  nav.polyFlags = function (h, outPtr) {
    var m = nav.meshes[h], t = tile(m);
    for (var i = 0; i < m.polys; ++i) HEAPU16[outPtr / 2 + i] = t.get_polys(i).get_flags();
  };

  nav.setExcludeFlags = function (h, flags) { nav.meshes[h].filter.setExcludeFlags(flags); };

  nav.polyIndex = function (h, ref) {
    var m = nav.meshes[h];
    m.mesh.decodePolyId(ref >>> 0, m.salt, m.tileIndex, m.polyIndex);
    return m.polyIndex.get_value();
  };

  function tile(m) { return m.mesh.getTile(0); }

  // Neighbours of every polygon (see NavMeshBackend::Links): first call with targetsPtr 0 for the
  // count, then with room for it.
  nav.links = function (h, offsetsPtr, targetsPtr) {
    var m = nav.meshes[h], t = tile(m), nullLink = nav.raw.Detour.NULL_LINK, count = 0;
    for (var i = 0; i < m.polys; ++i) {
      if (targetsPtr) HEAP32[offsetsPtr / 4 + i] = count;
      for (var k = t.get_polys(i).get_firstLink(); k !== nullLink; ) {
        var link = t.get_links(k);
        if (targetsPtr) HEAP32[targetsPtr / 4 + count] = nav.polyIndex(h, link.get_ref());
        ++count;
        k = link.get_next();
      }
    }
    if (targetsPtr) HEAP32[offsetsPtr / 4 + m.polys] = count;
    return count;
  };

  // findNearestPoly; writes the point to outPtr and returns the polygon reference (0: none).
  nav.nearest = function (h, x, y, z, ex, ey, ez, outPtr) {
    var m = nav.meshes[h];
    m.ref.set_value(0);
    var st = m.query.findNearestPoly([x, y, z], [ex, ey, ez], m.filter, m.ref, m.point, m.over);
    if (nav.raw.Detour.statusFailed(st)) return 0;
    var ref = m.ref.get_value() >>> 0;
    if (ref === 0) return 0;
    var o = outPtr / 4;
    HEAPF32[o] = m.point.get_x();
    HEAPF32[o + 1] = m.point.get_y();
    HEAPF32[o + 2] = m.point.get_z();
    return ref | 0;
  };

  // findPath, then findStraightPath into outPtr (three floats a corner, room for maxCorners).
  // Returns the corner count, or -1 when the search fails, is partial or runs out of room.
  nav.path = function (h, startRef, endRef, sx, sy, sz, ex, ey, ez, maxPolys, outPtr, maxCorners) {
    var m = nav.meshes[h], D = nav.raw.Detour;
    var start = [sx, sy, sz], end = [ex, ey, ez];
    startRef >>>= 0;
    endRef >>>= 0;
    m.corridor.resize(maxPolys);
    var st = m.query.findPath(startRef, endRef, start, end, m.filter, m.corridor, maxPolys);
    var incomplete = D.PARTIAL_RESULT | D.OUT_OF_NODES | D.BUFFER_TOO_SMALL;
    var count = m.corridor.get_size();
    if (D.statusFailed(st) || (st & incomplete) || count <= 0 || (m.corridor.get(count - 1) >>> 0) !== endRef) return -1;
    m.straight.resize(3 * maxCorners);
    m.straightFlags.resize(maxCorners);
    m.straightRefs.resize(maxCorners);
    m.count.set_value(0);
    st = m.query.findStraightPath(start, end, m.corridor, m.straight, m.straightFlags, m.straightRefs, m.count,
                                  maxCorners, 0);
    var n = m.count.get_value();
    if (D.statusFailed(st) || (st & D.BUFFER_TOO_SMALL) || n <= 0) return -1;
    HEAPF32.set(new Float32Array(nav.M.HEAPF32.buffer, m.straight.getDataPointer(), 3 * n), outPtr / 4);
    return n;
  };

  // The detail triangles (see NavMeshBackend::DebugTriangles): first call with outPtr 0 for the
  // point count, then with room for it.
  nav.debugTriangles = function (h, outPtr) {
    var m = nav.meshes[h], t = tile(m), n = 0;
    for (var i = 0; i < m.polys; ++i) {
      var poly = t.get_polys(i), pd = t.get_detailMeshes(i), vc = poly.get_vertCount();
      for (var j = 0; j < pd.get_triCount(); ++j) {
        var base = (pd.get_triBase() + j) * 4;
        for (var k = 0; k < 3; ++k, ++n) {
          if (!outPtr) continue;
          var v = t.get_detailTris(base + k), o = outPtr / 4 + 3 * n;
          if (v < vc) {
            var vi = poly.get_verts(v) * 3;
            HEAPF32[o] = t.get_verts(vi); HEAPF32[o + 1] = t.get_verts(vi + 1); HEAPF32[o + 2] = t.get_verts(vi + 2);
          } else {
            var di = (pd.get_vertBase() + v - vc) * 3;
            HEAPF32[o] = t.get_detailVerts(di); HEAPF32[o + 1] = t.get_detailVerts(di + 1);
            HEAPF32[o + 2] = t.get_detailVerts(di + 2);
          }
        }
      }
    }
    return n;
  };
})();
