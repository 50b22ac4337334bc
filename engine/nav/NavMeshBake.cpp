#include "engine/nav/NavMeshBake.h"

#include <cstring>
#include <iterator>

#include "engine/nav/NavMeshSystem.h"
#include "engine/nav/internal/NavMeshBackend.h"

namespace fb {

namespace {

constexpr char kMagic[8] = {'F', 'B', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr size_t kHeaderBytes = 40;
constexpr size_t kChecksumAt = 32;

template <class T>
void AppendBytes(std::string& key, const T* data, size_t count) {
  key.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

void PutLE(std::string& out, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

uint64_t GetLE(const std::string& in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
         << (8 * i);
  return v;
}

const unsigned char* Bytes(const std::string& s, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// The checksum skips its own field.
uint64_t FileChecksum(const std::string& file) {
  const uint64_t head = NavBakeChecksum(Bytes(file), kChecksumAt);
  return NavBakeChecksum(Bytes(file, kHeaderBytes), file.size() - kHeaderBytes, head);
}

}  // namespace

std::string NavBuildKey(const NavMeshSettings& s, const NavBuildConfig& c, const NavGeometry& g) {
  std::string key = NavMeshBackend::BakeFormat();
  key.push_back('\0');
  const float settings[] = {s.cellSize,   s.cellHeight, s.agentRadius, s.agentHeight,
                            s.agentClimb, s.maxSlope,   s.tolerance,   s.verticalTolerance};
  AppendBytes(key, settings, std::size(settings));
  const float cfgFloats[] = {c.cs,
                             c.ch,
                             c.walkableSlopeAngle,
                             c.maxSimplificationError,
                             c.detailSampleDist,
                             c.detailSampleMaxError,
                             c.bmin[0],
                             c.bmin[1],
                             c.bmin[2],
                             c.bmax[0],
                             c.bmax[1],
                             c.bmax[2]};
  AppendBytes(key, cfgFloats, std::size(cfgFloats));
  const int32_t cfgInts[] = {c.walkableHeight,  c.walkableClimb, c.walkableRadius,
                             c.maxEdgeLen,      c.minRegionArea, c.mergeRegionArea,
                             c.maxVertsPerPoly, c.width,         c.height};
  AppendBytes(key, cfgInts, std::size(cfgInts));
  const uint64_t counts[] = {g.verts.size(),     g.tris.size(),  g.areas.size(),
                             g.obstacles.size(), g.doors.size(), g.doorOwners.size()};
  AppendBytes(key, counts, std::size(counts));
  AppendBytes(key, g.verts.data(), g.verts.size());
  AppendBytes(key, g.tris.data(), g.tris.size());
  AppendBytes(key, g.areas.data(), g.areas.size());
  for (const auto* volumes : {&g.obstacles, &g.doors})
    for (const NavObstacle& v : *volumes) {
      const uint64_t n = v.hull.size();
      AppendBytes(key, &n, 1);
      AppendBytes(key, v.hull.data(), v.hull.size());
      const float ys[] = {v.ymin, v.ymax};
      AppendBytes(key, ys, 2);
      const int32_t door = v.door;
      AppendBytes(key, &door, 1);
    }
  const glm::vec3 walk[] = {g.walkMin, g.walkMax};
  AppendBytes(key, walk, 2);
  return key;
}

uint64_t NavBakeChecksum(const unsigned char* data, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string WriteNavBake(const std::string& key, const std::string& meshData) {
  std::string file(kHeaderBytes, '\0');
  std::memcpy(file.data(), kMagic, sizeof kMagic);
  PutLE(file, 8, kNavBakeVersion, 4);
  PutLE(file, 16, key.size(), 8);
  PutLE(file, 24, meshData.size(), 8);
  file += key;
  file += meshData;
  PutLE(file, kChecksumAt, FileChecksum(file), 8);
  return file;
}

NavBakeRead ReadNavBake(const std::string& file, const std::string& key, std::string& meshData,
                        std::string& why) {
  meshData.clear();
  if (file.size() < kHeaderBytes || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
    why = "not a baked navigation mesh";
    return NavBakeRead::kDamaged;
  }
  if (GetLE(file, 8, 4) != kNavBakeVersion) {
    // Another version of the program wrote it: its key may mean something else.
    why = "format version " + std::to_string(GetLE(file, 8, 4)) + ", this program reads " +
          std::to_string(kNavBakeVersion);
    return NavBakeRead::kStale;
  }
  const uint64_t keySize = GetLE(file, 16, 8), dataSize = GetLE(file, 24, 8);
  const uint64_t body = file.size() - kHeaderBytes;
  if (keySize > body || dataSize != body - keySize) {
    why = "its size does not match its header (cut off or padded)";
    return NavBakeRead::kDamaged;
  }
  if (GetLE(file, kChecksumAt, 8) != FileChecksum(file)) {
    why = "checksum mismatch";
    return NavBakeRead::kDamaged;
  }
  if (keySize != key.size() || file.compare(kHeaderBytes, keySize, key) != 0) {
    why = "built from other geometry or settings";
    return NavBakeRead::kStale;
  }
  meshData.assign(file, kHeaderBytes + keySize, dataSize);
  return NavBakeRead::kTaken;
}

}  // namespace fb
