#pragma once
// What the two halves of PhysicsWorld share: the Bullet objects of the world and of every game
// object in it. PhysicsBodies.cpp turns components into Bullet objects (and back out);
// PhysicsWorld.cpp steps the world, keeps transforms and Bullet in step, and answers ray tests.
// Only those two files include this header.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/internal/ChangeCounters.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace fb {

namespace physics_detail {

inline btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion Bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::vec3 Glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline glm::quat Glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

inline bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline btTransform Pose(const glm::vec3& p, const glm::quat& q) {
  return btTransform(Bt(glm::normalize(q)), Bt(p));
}

inline bool SamePose(const btTransform& a, const btTransform& b) {
  return a.getOrigin() == b.getOrigin() && a.getRotation() == b.getRotation();
}

inline int Group(int layer) { return static_cast<int>(1u << layer); }
inline int LayerOf(const GameObject* go) { return std::clamp(go->layer(), 0, 31); }

// What a stand-alone collider's pose was computed from: its transform's world version (bumped
// by any write to it or above it, and by a re-parent) and the collider's centre. While both
// match, the pose cannot have changed, and a map's worth of static colliders costs two
// comparisons each per step instead of a pose computed from matrices.
struct PoseKey {
  const Transform* node = nullptr;  // null: nothing stored, so never a match
  uint64_t worldVersion = 0;
  glm::vec3 center{0.0f};

  bool Matches(const Collider& c) const {
    const Transform& t = c.transform();
    return node == &t && worldVersion == t.worldVersion() && c.center == center;
  }
  void Store(const Collider& c) {
    node = &c.transform();
    ChangeCounters::Watch(*node);
    worldVersion = node->worldVersion();
    center = c.center;
  }
};

// One collider's shape. A collider of a body (on the body's object, or below it on objects
// without a body of their own) lives inside the body's compound; any other (static colliders,
// and triggers, which must never push) gets a Bullet object of its own that follows the
// collider's transform.
struct Part {
  Collider* collider = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;
  int child = -1;      // index in the body's compound
  bool below = false;  // on an object below the body's: its place in the body can change
  PoseKey key;         // stand-alone colliders: what their Bullet object's pose came from
};

// Everything physical about one game object.
struct Entry {
  GameObject* go = nullptr;
  RigidBody* rb = nullptr;           // running body component, if any
  std::vector<Collider*> colliders;  // running colliders, in the order they woke
  std::vector<Part> parts;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  bool bodyInWorld = false;
  int layer = 0;
  // The transform as we last wrote or read it: its version, and its world pose (which a parent
  // can change without touching the transform itself).
  uint64_t version = 0;
  glm::vec3 position{0.0f};
  glm::quat rotation{1, 0, 0, 0};
  // Body settings as last applied, to notice changes made at run time.
  float mass = 0, drag = 0, friction = 0;
  bool useGravity = true, freeze = false, kinematic = false;
};

// The layer matrix, and no pairs at all between two static objects: a map's hundreds of
// colliders standing on one floor would otherwise be re-tested against it at every step.
struct LayerPairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    return !(oa->isStaticObject() && ob->isStaticObject());
  }
};

}  // namespace physics_detail

struct PhysicsWorld::Impl {
  using Entry = physics_detail::Entry;
  physics_detail::LayerPairFilter pairFilter;
  // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, about 4 MB
  // that its allocator clears at once: a quarter of the program's start-up went to that memory.
  // A match on the map peaks at under 10 of each; past a pool's end Bullet allocates the rest
  // one by one, so the pools only bound what is kept ready, never what a scene may use.
  static btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 128;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
    return info;
  }
  btDefaultCollisionConfiguration config{PoolSizes()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Whether the static colliders (entries without a body) must be looked at before the next
  // step: set by every rebuild, and when a watched transform, a layer or a collider's settings
  // changed since the last step ended (the counters as they stood then).
  bool staticsDirty = true;
  uint64_t seenMoves = 0, seenLayers = 0, seenEdits = 0;
  bool StaticsMayHaveChanged() const {
    return staticsDirty || ChangeCounters::watchedMoves() != seenMoves ||
           ChangeCounters::layerChanges() != seenLayers || Collider::edits() != seenEdits;
  }
  // Scene order of first appearance, so that stepping and re-adding are deterministic.
  std::vector<std::unique_ptr<Entry>> entries;
  std::unordered_map<const GameObject*, Entry*> byObject;
  // The entries with a body, in the same order: every step syncs them, while the static
  // colliders are looked at only when they may have changed. Listed again after an entry was
  // added, rebuilt or erased.
  std::vector<Entry*> bodies;
  bool bodiesStale = true;
  const std::vector<Entry*>& Bodies() {
    if (bodiesStale) {
      bodies.clear();
      for (auto& e : entries)
        if (e->body) bodies.push_back(e.get());
      bodiesStale = false;
    }
    return bodies;
  }

  Entry& Get(GameObject* go) {
    if (auto it = byObject.find(go); it != byObject.end()) return *it->second;
    auto e = std::make_unique<Entry>();
    e->go = go;
    Entry* raw = e.get();
    entries.push_back(std::move(e));
    byObject[go] = raw;
    bodiesStale = true;
    return *raw;
  }

  Entry* Find(const GameObject* go) const {
    auto it = byObject.find(go);
    return it == byObject.end() ? nullptr : it->second;
  }

  // Whether some collider with a Bullet object of its own (a trigger, a static collider) sits
  // on an object below one with a body, or on a body below another: only then has a body's
  // step anything to carry to the objects below it (the step's SyncBelow). Worked out again
  // whenever the statics may have changed: a rebuild, a watched transform moved (re-parenting
  // such a collider moves it), a layer or a collider edited.
  bool standaloneBelowBody = true;
  bool AnyStandaloneBelowBody() const {
    for (const auto& e : entries) {
      const bool standalone = std::any_of(e->parts.begin(), e->parts.end(),
                                          [](const auto& p) { return p.object != nullptr; });
      if (!standalone) continue;
      for (const Transform* t = e->go->transform().parent(); t; t = t->parent())
        if (const Entry* above = Find(t->gameObject()); above && above->body) return true;
    }
    return false;
  }

  void Erase(Entry& e) {
    bodiesStale = true;
    byObject.erase(e.go);
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](auto& p) { return p.get() == &e; }),
        entries.end());
  }
};

namespace physics_detail {

// Body settings as the component now has them differ from what was applied.
bool SettingsChanged(const Entry& e);
// Records the transform as just written to or read from the body.
void Synced(Entry& e, const Transform& tr);
bool MovedByHand(const Entry& e, const Transform& tr);
// A collider's world pose: its transform with the centre applied.
btTransform ColliderPose(const Collider& c);
// Where a collider below the body's object sits in the body's frame.
btTransform LocalPose(const btRigidBody& body, const Collider& c);
// Takes the object's Bullet objects out, rebuilds them from its running components and puts
// them back; drops the entry when nothing physical is left on the object.
void Rebuild(PhysicsWorld::Impl& impl, Entry& e, const glm::vec3& gravity,
             const unsigned* collides);

}  // namespace physics_detail

}  // namespace fb
