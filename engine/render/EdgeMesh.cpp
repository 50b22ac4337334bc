#include "engine/render/EdgeMesh.h"

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace fb::render {

namespace {

// Positions of the unit meshes are within +-0.5 and a seam's two copies differ by float rounding
// only (sin 2 pi is not 0): a grid of 1e-4 welds them and nothing else.
using Key = std::tuple<long, long, long, long>;

// Normals closer than this (the cosine of their angle) shade alike: a seam's two copies differ by
// rounding only.
constexpr float kSameNormal = 0.9999f;

Key KeyOf(const MeshVertex& v) {
  auto q = [](float x) { return std::lround(static_cast<double>(x) * 1e4); };
  return {q(v.position.x), q(v.position.y), q(v.position.z), q(v.stretch)};
}

}  // namespace

std::vector<MeshEdge> FindEdges(const MeshData& mesh) {
  std::map<Key, uint32_t> weld;
  std::vector<uint32_t> id(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    id[i] = weld.emplace(KeyOf(mesh.vertices[i]), static_cast<uint32_t>(weld.size())).first->second;

  struct Found {
    size_t edge;
    int faces;
    uint32_t from, to;  // the first face's vertices at the edge's ends (welded `from` first)
  };
  std::map<std::pair<uint32_t, uint32_t>, Found> byEnds;
  std::vector<MeshEdge> edges;
  const float creaseCos = std::cos(glm::radians(kCreaseDegrees));
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const uint32_t v[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    const uint32_t w[3] = {id[v[0]], id[v[1]], id[v[2]]};
    if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;
    const MeshVertex &p0 = mesh.vertices[v[0]], &p1 = mesh.vertices[v[1]],
                     &p2 = mesh.vertices[v[2]];
    // The face's own normal; for the capsule's middle, flat in the unit mesh, its vertices' mean.
    glm::vec3 n = glm::cross(p1.position - p0.position, p2.position - p0.position);
    if (glm::dot(n, n) < 1e-12f) n = p0.normal + p1.normal + p2.normal;
    if (glm::dot(n, n) < 1e-12f) continue;
    n = glm::normalize(n);
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = v[k], b = v[(k + 1) % 3];
      const auto ends = std::minmax(w[k], w[(k + 1) % 3]);
      const bool forward = w[k] == ends.first;
      auto [it, added] =
          byEnds.emplace(ends, Found{edges.size(), 1, forward ? a : b, forward ? b : a});
      if (added) {
        const MeshVertex &p = mesh.vertices[a], &q = mesh.vertices[b];
        edges.push_back({p.position, q.position, p.stretch, q.stretch, n, n, true});
        continue;
      }
      MeshEdge& e = edges[it->second.edge];
      if (++it->second.faces == 2) {
        e.normalB = n;
        // A fold shows only where the shading does not carry across it: the round meshes share
        // their vertices' normals across every fold, however coarse, and shade smoothly over it.
        const uint32_t from = forward ? a : b, to = forward ? b : a;
        const bool smooth =
            glm::dot(mesh.vertices[from].normal, mesh.vertices[it->second.from].normal) >
                kSameNormal &&
            glm::dot(mesh.vertices[to].normal, mesh.vertices[it->second.to].normal) > kSameNormal;
        e.crease = glm::dot(e.normalA, n) < creaseCos && !smooth;
      } else {
        e.crease = true;  // more than two faces on one edge: no outline test holds
      }
    }
  }
  std::erase_if(edges, [](const MeshEdge& e) {
    return !e.crease && glm::dot(e.normalA, e.normalB) > 1.0f - 1e-6f;
  });
  return edges;
}

bool ShowsFrom(const MeshEdge& edge, const glm::vec3& eye, float stretch) {
  const glm::vec3 mid = 0.5f * (edge.from + edge.to) +
                        glm::vec3(0.0f, 0.5f * (edge.fromStretch + edge.toStretch) * stretch, 0.0f);
  const bool a = glm::dot(edge.normalA, eye - mid) > 0.0f;
  const bool b = glm::dot(edge.normalB, eye - mid) > 0.0f;
  return edge.crease ? (a || b) : a != b;
}

}  // namespace fb::render
