/*
 * Reads a loaded scene into the flat picture that a report draws and measures against.
 * ReadReportMap takes the walkable triangles from the navigation system, then sorts box colliders
 * into ground, gates, posts and walls, and last adds a labelled mark for each placed object. The
 * labels carry indices that tie related marks together, and Nearest hands those marks to callers
 * that name a place. DistanceToOuterWall depends on the ground rectangle that the collider pass
 * found.
 */
#include "app/headless/ReportMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "game/core/Cage.h"
#include "game/core/CageController.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/core/KidsSpawner.h"
#include "game/core/Zone.h"
#include "game/objectives/Goal.h"

namespace fb::app {

// The y of groundMin and groundMax holds a world z. On a ground from (-10, -10) to (10, 10), the
// point x = 8, z = -3 has distances 18, 2, 7 and 13, so the result is 2; x = 12 would give -2.
float ReportMap::DistanceToOuterWall(const glm::vec3& p) const {
  return std::min({p.x - groundMin.x, groundMax.x - p.x, p.z - groundMin.y, groundMax.y - p.z});
}

// Compares squared distances, which order the same without a root. The first of equally near marks
// wins. The pointer leads into `marks` and lasts only until that vector changes.
const ReportMap::Mark* ReportMap::Nearest(const glm::vec3& p) const {
  const Mark* best = nullptr;
  float bestD = std::numeric_limits<float>::max();
  for (const Mark& m : marks) {
    const float dx = m.position.x - p.x, dz = m.position.z - p.z;
    if (dx * dx + dz * dz < bestD) bestD = dx * dx + dz * dz, best = &m;
  }
  return best;
}

namespace {

// Starts at the parent, so the object itself is not tested; a caller that cares about it checks it
// separately.
bool Under(const GameObject& go, auto test) {
  for (const Transform* t = go.transform().parent(); t; t = t->parent())
    if (test(*t->gameObject())) return true;
  return false;
}

}  // namespace

ReportMap ReadReportMap(const Scene& scene) {
  ReportMap map;
  if (NavMeshSystem* nav = scene.GetSystem<NavMeshSystem>(); nav && nav->hasMesh())
    nav->DebugTriangles(map.walkable);

  float groundArea = 0;
  scene.ForEachObject([&](GameObject& go) {
    // An exit's blocks count while they are still switched off: they stand once it opens.
    const bool atExit = Under(go, [](GameObject& p) { return p.GetComponent<Goal>() != nullptr; });
    // Skips whatever is switched off, except below an exit, and whatever has a rigid body.
    if ((!go.activeInHierarchy() && !atExit) || go.GetComponent<RigidBody>()) return;
    const BoxCollider* box = go.GetComponent<BoxCollider>();
    if (!box || box->isTrigger) return;
    const Transform& t = go.transform();
    std::array<glm::vec2, 4> c;
    const glm::vec3 h = box->size * 0.5f;
    const glm::vec2 local[4] = {{-h.x, -h.z}, {h.x, -h.z}, {h.x, h.z}, {-h.x, h.z}};
    // Each corner passes through the object's transform, so rotation and scale are in the
    // footprint. The corners run around the box, which makes c[0]-c[1] and c[1]-c[2] adjacent
    // sides.
    for (int i = 0; i < 4; ++i) {
      const glm::vec3 w = t.TransformPoint(box->center + glm::vec3(local[i].x, 0, local[i].y));
      c[i] = {w.x, w.z};
    }
    const float sideA = glm::length(c[1] - c[0]), sideB = glm::length(c[2] - c[1]);
    // A walkable surface is ground, not an obstacle, so it never becomes a block. The largest one
    // wins in whatever order they come: 20 by 30 units replaces 10 by 10. Its bounds are
    // axis-aligned even when the surface is turned.
    if (go.GetComponent<NavMeshSurface>()) {
      if (sideA * sideB > groundArea) {
        groundArea = sideA * sideB;
        map.groundMin = glm::min(glm::min(c[0], c[1]), glm::min(c[2], c[3]));
        map.groundMax = glm::max(glm::max(c[0], c[1]), glm::max(c[2], c[3]));
      }
      return;
    }
    // A cage is marked as a cage, not drawn as the walls of its bars.
    if (go.GetComponent<Cage>() || Under(go, [](GameObject& p) { return p.GetComponent<Cage>(); }))
      return;
    ReportMap::Block b;
    b.corners = c;
    // The gate test comes first, so a small gate stays a gate. A post needs both sides under one
    // unit: 0.6 by 0.6 is a post, while 0.3 by 4 remains a wall.
    if (go.GetComponent<NavMeshObstacle>() || atExit)
      b.kind = ReportMap::Block::Kind::Gate;
    else if (std::max(sideA, sideB) < 1.0f)
      b.kind = ReportMap::Block::Kind::Post;
    map.blocks.push_back(b);
  });

  using K = ReportMap::Mark::Kind;
  // Every point of a zone shares the label of the zone's index, such as "G2". An empty zone entry
  // is skipped but keeps its number, so labels match positions in the list.
  auto zoneMarks = [&](const std::vector<Ref<Zone>>& zones, K kind, const char* prefix) {
    for (size_t i = 0; i < zones.size(); ++i) {
      if (!zones[i]) continue;
      for (const Ref<GameObject>& p : zones[i]->points)
        if (p) map.marks.push_back({kind, p->transform().position(), prefix + std::to_string(i)});
    }
  };
  if (const GeneratorController* g = scene.FindObjectOfType<GeneratorController>())
    zoneMarks(g->zones, K::Generator, "G");
  if (const KidsSpawner* k = scene.FindObjectOfType<KidsSpawner>())
    zoneMarks(k->zones, K::KidSpawn, "K");

  // Cages in the order the controller tries them: its list, then the cages under it.
  std::vector<const Cage*> cages;
  if (const CageController* cc = scene.FindObjectOfType<CageController>()) {
    for (const Ref<Cage>& c : cc->cageList)
      if (c) cages.push_back(c.get());
    std::vector<Cage*> under;
    cc->gameObject()->GetComponentsInChildren(under);
    // A cage that is both listed and a child of the controller is taken once, at its place in the
    // list.
    for (const Cage* c : under)
      if (std::find(cages.begin(), cages.end(), c) == cages.end()) cages.push_back(c);
  }
  // Numbering starts after empty list entries were dropped, so it has no gaps. A cage and its
  // release point share one number.
  for (size_t i = 0; i < cages.size(); ++i) {
    const std::string n = std::to_string(i);
    map.marks.push_back({K::Cage, cages[i]->transform().position(), "cage" + n});
    if (cages[i]->pointSpawnKids)
      map.marks.push_back(
          {K::Release, cages[i]->pointSpawnKids->transform().position(), "release" + n});
  }

  int exit = 0;
  scene.ForEachObject([&](GameObject& go) {
    const Goal* goal = go.GetComponent<Goal>();
    if (!goal) return;
    // The number is used up even when an exit has no exit point, so "out1" always belongs to
    // "exit1".
    const std::string n = std::to_string(exit++);
    map.marks.push_back({K::Exit, go.transform().position(), "exit" + n});
    if (goal->exitPoint)
      map.marks.push_back({K::ExitPoint, goal->exitPoint->transform().position(), "out" + n});
  });

  // Takes the position at the moment of the call, which is the start only while nothing has moved
  // the maniac.
  if (const GameController* gc = scene.FindObjectOfType<GameController>(); gc && gc->maniac)
    map.marks.push_back({K::ManiacStart, gc->maniac->transform().position(), "maniac"});
  return map;
}

}  // namespace fb::app
