// The page around the game: reads the options from the address, checks for WebGL 2, shows a
// loading bar while the program and its files arrive, keeps the browser's own gestures off the
// canvas, offers fullscreen, and puts any failure on the page in words.
//
// Runs as a plain script before the game's own script, which it loads itself once the browser
// can run it. The pure parts (the address options, the loading sums) are exported for Node's
// test runner.
'use strict';

(function (root) {
  // Address options the page passes on to the program, as `--flag value` or a bare `--flag`.
  // Only these: the address must not reach the program's file options (--log-file, --input, ...).
  const OPTIONS = {
    seed: { flag: '--seed', value: true },
    start: { flag: '--start', value: true },
    scene: { flag: '--scene', value: true },
    autopilot: { flag: '--autopilot', value: false },
    'log-level': { flag: '--log-level', value: true },
    'shuffle-order': { flag: '--shuffle-order', value: false },
    // Each frame played as this many seconds instead of the real frame time: a match that plays
    // the same way on every run, for tests and benchmarks.
    dt: { flag: '--dt', value: true },
    frames: { flag: '--frames', value: true },
    // The 3D scene's resolution pinned (a fraction of the screen's, or auto), and the test-only
    // cost per pixel that the automatic scale is tried against.
    'render-scale': { flag: '--render-scale', value: true },
    'pixel-cost': { flag: '--pixel-cost', value: true },
  };
  // Options that belong to the page itself.
  const PAGE_OPTIONS = {
    // Keep the WebGL drawing buffer after each frame, so that a screenshot of a headless browser
    // shows the picture and not black (costs a copy per frame: tests only).
    keepbuffer: true,
  };
  const TRUE_WORDS = ['', '1', 'true', 'yes', 'on'];
  const FALSE_WORDS = ['0', 'false', 'no', 'off'];

  // `search` is the address's query ("?seed=7&start=kid"). Returns the program's arguments, the
  // page's own options, and one message per option it cannot use.
  function optionsFromQuery(search) {
    const params = new URLSearchParams(search || '');
    const args = [];
    const page = { keepBuffer: false };
    const errors = [];
    const seen = new Set();
    for (const [rawKey, value] of params) {
      const key = rawKey.toLowerCase();
      if (seen.has(key)) {
        errors.push(`the address gives "${rawKey}" twice`);
        continue;
      }
      seen.add(key);
      if (PAGE_OPTIONS[key]) {
        const on = parseSwitch(key, value, errors);
        if (on !== null) page.keepBuffer = on;
        continue;
      }
      const option = OPTIONS[key];
      if (!option) {
        errors.push(`unknown option "${rawKey}" in the address (known: ${Object.keys(OPTIONS).concat(Object.keys(PAGE_OPTIONS)).join(', ')})`);
        continue;
      }
      if (option.value) {
        if (value === '') {
          errors.push(`"${rawKey}" in the address needs a value`);
          continue;
        }
        // The program checks the value itself (ranges, names) and says what is wrong.
        args.push(option.flag, value);
      } else {
        const on = parseSwitch(rawKey, value, errors);
        if (on) args.push(option.flag);
      }
    }
    return { args, page, errors };
  }

  // The address's fragment ("#seed=7") names a seed too. It wins over the query's: it is what the
  // player changes in a running page to start a new match (see seedFromHash), so after a reload
  // the page plays the seed the address shows last.
  function optionsFromAddress(search, hash) {
    const r = optionsFromQuery(search);
    const h = seedFromHash(hash);
    if (h.error) r.errors.push(h.error);
    if (h.seed === null) return r;
    const at = r.args.indexOf('--seed');
    if (at >= 0) r.args[at + 1] = h.seed;
    else r.args.push('--seed', h.seed);
    return r;
  }

  // `hash` is the address's fragment ("#seed=7"). Returns the seed's text (null when the fragment
  // names none) and a message when the fragment holds anything else. The value is not judged
  // here: at load the program judges it like any --seed; a running page uses seedValue.
  function seedFromHash(hash) {
    const text = (hash || '').replace(/^#/, '');
    if (text === '') return { seed: null, error: null };
    const params = new URLSearchParams(text);
    let seed = null;
    const errors = [];
    for (const [rawKey, value] of params) {
      const key = rawKey.toLowerCase();
      if (key !== 'seed') errors.push(`"${rawKey}"`);
      else if (seed !== null) return { seed: null, error: 'the address\'s # part gives "seed" twice' };
      else seed = value;
    }
    if (errors.length) return { seed: null, error: `the address's # part takes only seed, not ${errors.join(', ')}` };
    if (seed === '') return { seed: null, error: '"seed" in the address needs a value' };
    return { seed, error: null };
  }

  // The seed as the program's --seed takes it (a 32-bit whole number), or null.
  function seedValue(text) {
    if (!/^-?\d{1,10}$/.test(text)) return null;
    const n = Number(text);
    return n >= -2147483648 && n <= 2147483647 ? n : null;
  }

  function parseSwitch(key, value, errors) {
    const v = value.toLowerCase();
    if (TRUE_WORDS.includes(v)) return true;
    if (FALSE_WORDS.includes(v)) return false;
    errors.push(`"${key}" in the address takes 1 or 0, not "${value}"`);
    return null;
  }

  // The emscripten loader reports the data file as "Downloading data... (3/10)"; the page fetches
  // the program itself. Both count towards one bar.
  function parseStatusProgress(text) {
    const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (!m) return null;
    return { loaded: Number(m[1]), total: Number(m[2]) };
  }

  // Fraction of the bar for the parts seen so far; an unknown total counts as half done.
  function loadingFraction(parts) {
    let loaded = 0;
    let total = 0;
    for (const p of parts) {
      if (!p) continue;
      if (p.total > 0) {
        loaded += Math.min(p.loaded, p.total);
        total += p.total;
      }
    }
    if (total <= 0) return 0;
    return Math.max(0, Math.min(1, loaded / total));
  }

  // Bytes of one download as they travel: the body arrives decoded, while the server's length
  // (and the site's table) count it as sent, compressed. `decoded` of `plain` bytes have come of
  // a file that travels as `sent` bytes; the share that has arrived, in sent bytes.
  function sentBytes(decoded, plain, sent) {
    if (!(sent > 0)) return 0;
    if (!(plain > 0)) return decoded > 0 ? sent : 0;
    return Math.min(sent, Math.round((sent * Math.min(decoded, plain)) / plain));
  }

  // What one file of the site's table travels as: `encoding` is the response's Content-Encoding
  // ("br", "gzip", "" when sent as it is) and `length` its Content-Length (0 when not said).
  function sentSize(file, encoding, length) {
    if (length > 0) return length;
    if (encoding === 'br' && file.br) return file.br;
    if (encoding === 'gzip' && file.gzip) return file.gzip;
    return file.size || 0;
  }

  // The loading bar: downloads take this share of it, starting the program takes the rest (the
  // bar is full only when the game is ready).
  const DOWNLOAD_SHARE = 0.9;

  const api = { optionsFromQuery, optionsFromAddress, seedFromHash, seedValue, parseStatusProgress, loadingFraction,
    sentBytes, sentSize, DOWNLOAD_SHARE, OPTIONS };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  root.FuseboxPage = api;

  if (typeof document === 'undefined') return;  // under Node: the functions only

  // ---- the page ----
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const bar = document.getElementById('loading-fill');
  const statusLine = document.getElementById('loading-status');
  const errorBox = document.getElementById('error');
  const errorText = document.getElementById('error-message');
  const fullscreenButton = document.getElementById('fullscreen');
  const notice = document.getElementById('notice');
  // The moments of the start-up as performance marks ("fusebox:..."), for benchmarks and traces.
  function mark(name) {
    if (root.performance && performance.mark) performance.mark(`fusebox:${name}`);
  }
  // What the page knows about the run, for the player's eyes and for tests.
  // `matches` holds, per match the page started anew in the running program, the seed and where
  // its lines begin in `log`.
  const state = (root.fuseboxState = { phase: 'loading', errors: [], log: [], exitCode: null, matches: [] });
  document.getElementById('reload').addEventListener('click', () => root.location.reload());

  const errorTitle = document.getElementById('error-title');
  function showMessage(title, message) {
    loading.hidden = true;
    errorTitle.textContent = title;
    errorText.textContent = message;
    errorBox.hidden = false;
    fullscreenButton.hidden = true;
  }
  function showError(message) {
    state.errors.push(message);
    if (state.phase === 'failed') return;  // the first fault is the one to read
    state.phase = 'failed';
    showMessage('Fusebox cannot run', message);
  }

  const options = optionsFromAddress(root.location.search, root.location.hash);
  if (options.errors.length) {
    showError(`Cannot start with this address: ${options.errors.join('; ')}.`);
    return;
  }

  if (options.page.keepBuffer) {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes) {
      // The window's canvas and the 3D scene's under it (the program adds it).
      if ((this === canvas || this.id === 'scene') && (type === 'webgl2' || type === 'webgl'))
        attributes = Object.assign({}, attributes, { preserveDrawingBuffer: true });
      return getContext.call(this, type, attributes);
    };
  }

  // The check for WebGL 2 makes the window's own context, on its canvas, with what the program
  // asks for there (engine/platform/Window.cpp through SDL and emscripten: alpha, for the HUD
  // over the scene's canvas; depth and stencil; no multisampling): the program then gets this
  // one back instead of paying for another (a context costs a phone a good part of a second).
  const GAME_CONTEXT = { alpha: true, depth: true, stencil: true, antialias: false };
  function hasWebGL2() {
    try {
      return !!(root.WebGL2RenderingContext && canvas.getContext('webgl2', GAME_CONTEXT));
    } catch (e) {
      return false;
    }
  }
  if (!hasWebGL2()) {
    showError('This browser cannot show Fusebox: it has no WebGL 2. Try a current Chrome, Firefox or Safari, ' +
      'or turn on hardware acceleration in the browser settings.');
    return;
  }

  // Browser gestures (scroll, pinch, pull-to-refresh, the long-press menu, double-tap zoom) stay
  // off the game: the canvas takes every touch itself. The style sheet says touch-action: none;
  // these cover browsers that ignore it.
  const stop = (e) => { if (e.cancelable) e.preventDefault(); };
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
    canvas.addEventListener(type, stop, { passive: false });
  for (const type of ['contextmenu', 'selectstart', 'dragstart', 'gesturestart', 'gesturechange', 'gestureend'])
    document.addEventListener(type, stop, { passive: false });
  document.addEventListener('touchmove', stop, { passive: false });  // no pull-to-refresh past the canvas
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();
    showError('The graphics card stopped drawing for this page (the WebGL context was lost). Reload the page to play on.');
  });

  // Fullscreen on request: the button hides where the browser has no fullscreen for pages.
  const root_ = document.documentElement;
  const requestFullscreen = root_.requestFullscreen || root_.webkitRequestFullscreen;
  function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }
  function updateFullscreenButton() {
    fullscreenButton.hidden = !requestFullscreen || !!fullscreenElement() || state.phase !== 'running';
  }
  fullscreenButton.addEventListener('click', () => {
    if (!requestFullscreen) return;
    const done = requestFullscreen.call(root_, { navigationUI: 'hide' });
    if (done && done.catch) done.catch(() => {});
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', updateFullscreenButton);
  document.addEventListener('webkitfullscreenchange', updateFullscreenButton);

  // Loading. The site's table (tools/web/make_site.py) names every file the game needs and its
  // sizes as sent; the page fetches the program's files at once and the navigation library's
  // after them, counting their bytes as they travel, so the bar moves with the network. The
  // program compiles while it streams in, and so does the navigation library's. A page without
  // the table (the tests' stand-in) fetches the program alone and takes the data file's progress
  // from the loader.
  let siteFiles = {};
  try {
    siteFiles = JSON.parse((document.getElementById('fusebox-files') || {}).textContent || '{}');
  } catch (e) {
    siteFiles = {};
  }
  const haveTable = Object.keys(siteFiles).length > 0;
  const parts = {};
  let started = 0;  // 0 while downloading, then the share of the rest
  function showProgress() {
    const f = loadingFraction(Object.values(parts)) * DOWNLOAD_SHARE + started * (1 - DOWNLOAD_SHARE);
    bar.style.width = `${(f * 100).toFixed(1)}%`;
    loading.setAttribute('aria-valuenow', String(Math.round(f * 100)));
  }
  // The table's files are counted from the start, at their compressed size, until their
  // responses say what they really send.
  for (const [name, file] of Object.entries(siteFiles)) {
    if (/^icon-/.test(name)) continue;
    parts[name] = { loaded: 0, total: file.br || file.size || 0 };
  }
  function urlOf(name) { return siteFiles[name] ? siteFiles[name].url : name; }
  // For each file fetched, a promise of its last byte's arrival.
  const arrivals = {};
  function arrived(name) {
    if (!arrivals[name]) {
      let done;
      arrivals[name] = { promise: new Promise((ok) => { done = ok; }), done };
    }
    return arrivals[name];
  }

  // The response to `url`, its body counted into parts[name] as it is read. The response itself
  // is handed on, not a copy: a wasm module compiled from the browser's own response (its
  // address and its cache entry) is kept compiled in the browser's code cache, and the next
  // visit skips the compile. The bytes are counted on a twin of the body.
  async function countedFetch(name, url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const file = siteFiles[name] || {};
    const sent = sentSize(file, response.headers.get('Content-Encoding') || '', Number(response.headers.get('Content-Length')) || 0);
    parts[name] = { loaded: 0, total: sent };
    showProgress();
    if (!response.body) {
      arrived(name).done();
      return response;
    }
    const reader = response.clone().body.getReader();
    let decoded = 0;
    (async () => {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        decoded += value.length;
        // Without the file's plain size (the stand-in), the length said is taken as decoded.
        parts[name] = { loaded: file.size ? sentBytes(decoded, file.size, sent) : Math.min(decoded, sent), total: sent };
        showProgress();
      }
      parts[name] = { loaded: sent, total: sent };
      showProgress();
      arrived(name).done();
    })().catch(() => {});  // a broken download is said where its body is read
    return response;
  }

  // A wasm module compiled as its bytes arrive (where the server says application/wasm).
  async function compiledWasm(name, url) {
    const response = await countedFetch(name, url);
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
    if (WebAssembly.compileStreaming && type === 'application/wasm') return WebAssembly.compileStreaming(response);
    return WebAssembly.compile(await response.arrayBuffer());
  }

  function loadFailed(e) {
    showError(`Could not load the game (${e && e.message ? e.message : e}). Check the connection and reload.`);
  }
  // The page keeps the last few thousand lines of the program's output.
  function keep(line) {
    state.log.push(line);
    if (state.log.length <= 5000) return;
    state.log.splice(0, 1000);
    for (const m of state.matches) m.from = Math.max(0, m.from - 1000);
  }
  function printed(line) {
    keep(line);
    console.log(line);
    updates.heard(line);
  }
  function printedError(line) {
    keep(line);
    console.error(line);
    // The program writes "fusebox: ..." only when it cannot go on (a bad option, a scene that
    // does not load, no renderer); in the browser its exit is not seen, so say it here.
    if (/^fusebox: /.test(line)) showError(`Fusebox stopped: ${line.replace(/^fusebox: /, '')}.`.replace(/\.\.$/, '.'));
  }

  root.Module = {
    canvas,
    arguments: options.args,
    print: printed,
    printErr: printedError,
    setStatus(text) {
      const p = parseStatusProgress(text);
      if (p && !haveTable) {
        parts.data = p;
        showProgress();
      }
      if (text && state.phase === 'loading') statusLine.textContent = text.replace(/\s*\(.*\)\s*$/, '') || 'Loading…';
    },
    monitorRunDependencies() {},
    locateFile(path) { return urlOf(path); },
    instantiateWasm(imports, receive) {
      statusLine.textContent = 'Starting the game…';
      program
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => {
          mark('instantiated');
          receive(instance, module);
        }))
        .catch(loadFailed);
      return {};
    },
    // The data file, fetched by the page with the rest (the loader asks for it by name).
    getPreloadedPackage(name) { return name === urlOf('index.data') ? preloadedData : null; },
    preRun: [],
    postRun: [],
    onRuntimeInitialized() {
      mark('runtime');
      sendSafeArea();
      started = 0.5;
      showProgress();
      // main runs right after this; it loads the map once the navigation library is here, and its
      // first frame shows the start menu (onFirstPicture).
    },
    // The program's first frame is drawn (engine/platform/Window.cpp): the map is loaded, the
    // start menu shows and answers taps from now on.
    onFirstPicture() {
      if (state.phase !== 'loading') return;
      state.phase = 'running';
      started = 1;
      showProgress();
      loading.hidden = true;
      state.readyAt = performance.now();
      mark('menu');
      updateFullscreenButton();
      canvas.focus();
      if (root.fuseboxUpdates) root.fuseboxUpdates.gameReady();
    },
    onAbort(what) {
      showError(`The game stopped with an internal error: ${what}. Reload the page to play again.`);
    },
    onExit(code) {
      state.exitCode = code;
      if (code !== 0) {
        showError(`The game could not go on (exit code ${code}). Reload the page to play again.`);
      } else if (state.phase !== 'failed') {
        state.phase = 'ended';
        showMessage('Thanks for playing', 'The game has ended. Reload the page for another match.');
      }
    },
  };

  // The safe area (clear of a notch, rounded corners and the system's bars) as the browser gives
  // it in CSS, measured on an invisible box padded by it, handed to the program as fractions of
  // the screen: the HUD and the menu stay inside it.
  const safeProbe = document.createElement('div');
  safeProbe.setAttribute('aria-hidden', 'true');
  safeProbe.style.cssText = 'position:fixed;inset:0;visibility:hidden;pointer-events:none;box-sizing:border-box;' +
    'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.body.appendChild(safeProbe);
  function sendSafeArea() {
    if (typeof root.Module._fusebox_set_safe_area !== 'function') return;
    const style = root.getComputedStyle(safeProbe);
    const w = Math.max(1, root.innerWidth), h = Math.max(1, root.innerHeight);
    const px = (v) => parseFloat(v) || 0;
    root.Module._fusebox_set_safe_area(px(style.paddingLeft) / w, px(style.paddingBottom) / h,
      1 - px(style.paddingRight) / w, 1 - px(style.paddingTop) / h);
  }
  root.addEventListener('resize', sendSafeArea);
  root.addEventListener('orientationchange', sendSafeArea);

  // ---- the installed game: its service worker (web/sw.js) and new builds ----
  // The worker is registered once the game is ready, so that its copy of the site does not
  // compete with the first visit's downloads (on a first visit it reads them from the browser's
  // cache). A new build waits until the player is at a menu: the start menu, or the one that
  // "Play again" brings back (the first touch after a match's result); never in a match.
  const updates = (root.fuseboxUpdates = {
    worker: 'none',      // none, unsupported, registered, failed
    waiting: false,      // a new build is installed and waits
    taking: false,       // the page asked for it and reloads when it takes over
    inMatch: false,
    afterResult: false,  // a match ended; its result panel shows until the next touch
    ready: false,
    registration: null,
    heard(line) {
      if (line.includes('Analytics: match started')) {
        updates.inMatch = true;
        updates.afterResult = false;
      } else if (line.includes('Analytics: match finished')) {
        updates.inMatch = false;
        updates.afterResult = true;
      }
    },
    gameReady() {
      updates.ready = true;
      if (!haveTable) return;  // the tests' stand-in page has no site to keep
      if (!('serviceWorker' in navigator) || !root.isSecureContext) {
        updates.worker = 'unsupported';
        return;
      }
      navigator.serviceWorker.register('sw.js').then((registration) => {
        updates.worker = 'registered';
        updates.registration = registration;
        const watch = (worker) => {
          if (!worker) return;
          const seen = () => {
            // A worker installed while another controls the page is a new build.
            if (worker.state === 'installed' && navigator.serviceWorker.controller) newBuild();
          };
          worker.addEventListener('statechange', seen);
          seen();
        };
        watch(registration.waiting);
        registration.addEventListener('updatefound', () => watch(registration.installing));
      }).catch((e) => {
        updates.worker = 'failed';
        console.warn(`Fusebox: no offline play (${e && e.message ? e.message : e})`);
      });
      navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (updates.taking) root.location.reload();
      });
    },
    // Takes the waiting build when the player is at a menu; true when it asked for it.
    takeIfAtMenu() {
      if (!updates.waiting || updates.taking || updates.inMatch || updates.afterResult || state.phase !== 'running') return false;
      const waiting = updates.registration && updates.registration.waiting;
      if (!waiting) return false;
      updates.taking = true;
      waiting.postMessage('take-update');
      return true;
    },
  });
  function newBuild() {
    if (updates.waiting) return;
    updates.waiting = true;
    if (!updates.takeIfAtMenu()) showNotice('A new version of Fusebox is ready: it starts at the next menu.');
  }
  // The touch that leaves a result panel ("Play again") brings the start menu back.
  for (const type of ['pointerup', 'touchend', 'mouseup']) {
    canvas.addEventListener(type, () => {
      if (!updates.afterResult) return;
      updates.afterResult = false;
      updates.takeIfAtMenu();
    });
  }

  // A short word over the game that goes by itself (the game runs on under it).
  let noticeTimer = 0;
  function showNotice(message) {
    notice.textContent = message;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.hidden = true; }, 5000);
  }

  // A new seed in the address's # part starts a new match with it, without loading the page
  // again: the map from its start, as the page's address would start it. The same seed twice
  // plays the same match. "Play again" on the result panel keeps the desktop's way (the next
  // match of the running generator).
  root.addEventListener('hashchange', () => {
    const h = seedFromHash(root.location.hash);
    if (h.seed === null) {
      if (h.error) showNotice(`Cannot use this address: ${h.error}. The match goes on.`);
      return;
    }
    const seed = seedValue(h.seed);
    if (seed === null) {
      showNotice(`Cannot use this address: the seed must be a 32-bit whole number, not "${h.seed}". The match goes on.`);
      return;
    }
    if (state.phase !== 'running' || typeof root.Module._fusebox_new_match !== 'function') return;
    state.matches.push({ seed, from: state.log.length });
    root.Module._fusebox_new_match(seed);
    canvas.focus();
  });

  root.addEventListener('error', (e) => {
    if (state.phase === 'loading' || state.phase === 'running')
      showError(`The game stopped with an error: ${e.message || e}. Reload the page to play again.`);
  });
  root.addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    if (state.phase === 'loading') showError(`Could not load the game (${r && r.message ? r.message : r}). Check the connection and reload.`);
  });

  // The game's own script, from the template the build filled in: loaded only now, after the
  // checks above, so a browser that cannot run it does not fetch megabytes for nothing.
  const template = document.getElementById('game-script');
  const source = template && template.content.querySelector('script');
  if (!source) {
    showError('This page was built without the game in it.');
    return;
  }
  const scriptUrl = source.getAttribute('src') || '';
  // The program, its script and its data at once; the navigation library after them (below).
  statusLine.textContent = 'Loading the game…';
  const program = compiledWasm('index.wasm', haveTable ? urlOf('index.wasm') : scriptUrl.replace(/\.js$/, '.wasm'));
  program.then(() => mark('program-compiled'), () => {});  // a failure is said when the loader asks for it
  let preloadedData = null;
  const waits = [];
  // The script itself, run once it and the data are here (the loader takes the data as it
  // starts). It runs from its address, not from its text: the browser then has it in its cache
  // already (the name is kept for good) and keeps its compiled code for the next visit.
  const script = document.createElement('script');
  for (const a of source.attributes) if (a.name !== 'src' && a.name !== 'async') script.setAttribute(a.name, a.value);
  if (!scriptUrl) {
    script.textContent = source.textContent;
    document.body.appendChild(script);
    return;
  }
  const scriptText = countedFetch(haveTable ? 'index.js' : scriptUrl, scriptUrl).then((r) => r.arrayBuffer());
  if (haveTable) {
    waits.push(countedFetch('index.data', urlOf('index.data')).then((r) => r.arrayBuffer()).then((b) => { preloadedData = b; }));
    // The navigation library comes after the program: only the first map's load needs it, and
    // the program starts (the window, the renderer, the sound) while it travels, rather than
    // sharing the line with it. Its modules are fetched so that their import finds them in the
    // cache, and its wasm compiles as it streams in; the game's loader starts it
    // (engine/nav/web/RecastModule.js) and the program loads the map once it is here.
    const recast = Promise.all([scriptText, arrived('index.wasm').promise, ...waits]).then(() => {
      const core = countedFetch('recast-core.mjs', urlOf('recast-core.mjs')).then((r) => r.arrayBuffer());
      const glue = countedFetch('recast-wasm.js', urlOf('recast-wasm.js')).then((r) => r.arrayBuffer());
      const recastWasm = compiledWasm('recast-wasm.wasm', urlOf('recast-wasm.wasm'));
      return Promise.all([core, glue, recastWasm])
        .then(() => Promise.all([import('@recast-navigation/core'), import('@recast-navigation/wasm')]))
        .then(([, glueModule]) => glueModule.default({
          instantiateWasm(imports, receive) {
            recastWasm.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
              .catch(loadFailed);
            return {};
          },
        }))
        .then((module) => {
          mark('navigation');
          return module;
        });
    });
    recast.catch(loadFailed);
    root.Module.fuseboxRecastWasm = () => recast;
    root.Module.fuseboxNavLater = true;
  }
  Promise.all([scriptText, ...waits])
    .then(() => {
      mark('downloads');
      script.src = scriptUrl;
      script.onerror = () => loadFailed(new Error(`${scriptUrl} did not run`));
      document.body.appendChild(script);
    })
    .catch(loadFailed);
})(typeof window !== 'undefined' ? window : globalThis);
