#pragma once
// Baked navigation meshes: a built mesh stored in a file, with exactly what it was built from,
// so that a load can take it instead of running Recast. The mesh is a function of the gathered
// geometry, the settings and the backend's build, all of which go into the key; a file whose key
// differs from the scene's own is stale and never taken.
//
// The file (all numbers little-endian):
//   bytes  0..8   "FBNAVMSH"
//          8..12  format version (kNavBakeVersion)
//         12..16  zero
//         16..24  key size in bytes
//         24..32  mesh data size in bytes
//         32..40  FNV-1a 64 checksum of every other byte of the file
//         40..    the key, then the backend's mesh data (NavMeshBackend::MeshData)
// It is a shipped asset beside the scene, read with the scene file's trust: the checksum
// catches damage (a flipped byte, a cut-off copy), not a forgery.
#include <cstdint>
#include <string>

#include "engine/nav/NavGeometry.h"

namespace fb {

struct NavMeshSettings;

// Raised whenever the layout above or the meaning of the key changes.
constexpr uint32_t kNavBakeVersion = 1;
// The file name's ending: the baked mesh of scene NAME is NAME.navmesh.
constexpr const char* kNavBakeExtension = ".navmesh";

// Everything a build reads, as bytes: the backend and its build (NavMeshBackend::BakeFormat),
// the settings, the build configuration and the gathered geometry with its walkable marks,
// obstacles and doors. Two equal keys give the same mesh.
std::string NavBuildKey(const NavMeshSettings& settings, const NavBuildConfig& config,
                        const NavGeometry& geometry);

// FNV-1a, 64 bits.
uint64_t NavBakeChecksum(const unsigned char* data, size_t size,
                         uint64_t hash = 14695981039346656037ull);

// The file's bytes for a mesh built from `key`.
std::string WriteNavBake(const std::string& key, const std::string& meshData);

enum class NavBakeRead {
  kTaken,    // intact and built from `key`: meshData holds the backend's data
  kStale,    // intact, but built from other geometry, settings or another backend
  kDamaged,  // not a baked mesh, or cut off or altered: `why` says which
};
// Checks the file's bytes against the scene's key.
NavBakeRead ReadNavBake(const std::string& file, const std::string& key, std::string& meshData,
                        std::string& why);

}  // namespace fb
