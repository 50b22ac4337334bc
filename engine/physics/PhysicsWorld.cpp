// The world: settings, the fixed step that keeps transforms and Bullet in step, and ray tests.
// How components become Bullet objects is in PhysicsBodies.cpp.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <nlohmann/json.hpp>

#include "engine/core/internal/SceneAccess.h"
#include "engine/math/Math.h"
#include "engine/physics/internal/BodyHandles.h"
#include "engine/physics/internal/PhysicsWorldParts.h"
#include "engine/serial/SettingsBlock.h"
#include "engine/time/LibraryTime.h"

namespace fb {

using nlohmann::json;
using namespace physics_detail;

namespace {

// Longest ray we hand to Bullet: an unbounded ray is cut here.
constexpr float kMaxRayLength = 1.0e6f;

// Whether a local point lies strictly inside one of our primitive shapes.
bool InsideShape(const btCollisionShape* shape, const btVector3& p) {
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      return std::abs(p.x()) < h.x() && std::abs(p.y()) < h.y() && std::abs(p.z()) < h.z();
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto* cap = static_cast<const btCapsuleShape*>(shape);
      float hh = cap->getHalfHeight();
      float y = std::clamp(p.y(), -hh, hh);
      return (p - btVector3(0, y, 0)).length2() < cap->getRadius() * cap->getRadius();
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      float r = static_cast<const btSphereShape*>(shape)->getRadius();
      return p.length2() < r * r;
    }
    default: return false;
  }
}

}  // namespace

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
  std::fill(std::begin(_collides), std::end(_collides), ~0u);
  _impl->world.setGravity(Bt(_gravity));
  _impl->world.getPairCache()->setOverlapFilterCallback(&_impl->pairFilter);
  // Static objects sleep, so Bullet stops recomputing their bounds at every step: the fixed step
  // refreshes the ones whose transforms moved, and a collider coming back enters the world anew.
  _impl->world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::~PhysicsWorld() {
  // Bullet objects out of the world before the world goes; the components may already be freed,
  // so nothing of theirs is touched here.
  for (auto& e : _impl->entries) {
    for (auto& p : e->parts)
      if (p.object) _impl->world.removeCollisionObject(p.object.get());
    if (e->body && e->bodyInWorld) _impl->world.removeRigidBody(e->body.get());
  }
}

PhysicsWorld* PhysicsWorld::Of(Scene& scene, bool create) {
  if (auto* w = scene.GetSystem<PhysicsWorld>()) return w;
  if (!create) return nullptr;
  auto w = std::make_unique<PhysicsWorld>();
  PhysicsWorld* raw = w.get();
  SceneAccess::AddSystem(scene, kSettingsKey, std::move(w));
  return raw;
}

// ---- settings ----

void PhysicsWorld::SetLayerNames(const std::map<std::string, int>& names) { _layerNames = names; }

namespace {
// The physics block's values that are plain fields; "ignore" (pairs of layers) is read by hand.
struct PhysicsSettings {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
};

const SettingsTable<PhysicsSettings>& SettingsFields() {
  static const SettingsTable<PhysicsSettings> table = [] {
    SettingsTable<PhysicsSettings> t;
    t.Field("gravity", &PhysicsSettings::gravity)
        .Tooltip("Acceleration of every body with gravity, units/s²");
    return t;
  }();
  return table;
}
}  // namespace

bool PhysicsWorld::Configure(const SettingsBlock& settings, std::string& error) {
  PhysicsSettings read;
  read.gravity = _gravity;
  if (!settings.Read(SettingsFields(), read, error, {"ignore"})) return false;
  _gravity = read.gravity;
  if (const json* it = settings.Find("ignore")) {
    if (!it->is_array()) {
      error = "ignore: expected a list of layer pairs, [[\"A\", \"B\"], ...]";
      return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
      const json& pair = (*it)[i];
      const std::string path = "ignore[" + std::to_string(i) + "]";
      if (!pair.is_array() || pair.size() != 2) {
        error = path + ": expected a pair of layers, [\"A\", \"B\"]";
        return false;
      }
      int layer[2];
      for (size_t k = 0; k < 2; ++k) {
        const json& v = pair[k];
        const std::string lpath = path + "[" + std::to_string(k) + "]";
        if (v.is_number_integer()) {
          int64_t n = v.get<int64_t>();
          if (n < 0 || n > 31) {
            error = lpath + ": a layer is a whole number from 0 to 31";
            return false;
          }
          layer[k] = static_cast<int>(n);
        } else if (v.is_string()) {
          auto found = _layerNames.find(v.get<std::string>());
          if (found == _layerNames.end()) {
            error = lpath + ": unknown layer \"" + v.get<std::string>() +
                    "\" (declare it under \"layers\")";
            return false;
          }
          layer[k] = found->second;
        } else {
          error = lpath + ": expected a layer name or number";
          return false;
        }
      }
      _collides[layer[0]] &= ~(1u << layer[1]);
      _collides[layer[1]] &= ~(1u << layer[0]);
    }
  }
  _impl->world.setGravity(Bt(_gravity));
  return true;
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (_collides[a] >> b) & 1u;
}

// ---- stepping ----

namespace {
void SyncStandalone(btDiscreteDynamicsWorld& world, Entry& e) {
  for (auto& p : e.parts) {
    if (!p.object || p.key.Matches(*p.collider)) continue;
    btTransform pose = ColliderPose(*p.collider);
    p.key.Store(*p.collider);
    if (SamePose(pose, p.object->getWorldTransform())) continue;
    p.object->setWorldTransform(pose);
    world.updateSingleAabb(p.object.get());
  }
}

// The stand-alone colliders on the objects below `t` (triggers a body carries).
void SyncBelow(const PhysicsWorld::Impl& impl, btDiscreteDynamicsWorld& world, const Transform& t) {
  for (const Transform* child : t.children()) {
    if (Entry* ce = impl.Find(child->gameObject())) SyncStandalone(world, *ce);
    SyncBelow(impl, world, *child);
  }
}
}  // namespace

void PhysicsWorld::FixedStep(Scene&, float dt) {
  btDiscreteDynamicsWorld& world = _impl->world;
  // A map's static colliders stand still step after step; walking all of them to find that out
  // was a tenth of the frame. Their keys' transforms are watched, so they are looked at only
  // when one of those moved, a layer or a collider changed, or something was rebuilt.
  const bool statics = _impl->StaticsMayHaveChanged();
  _impl->staticsDirty = false;
  auto prepare = [&](Entry& e) {
    if (!e.body && e.layer != LayerOf(e.go)) Rebuild(*_impl, e, _gravity, _collides);
    SyncStandalone(world, e);
    if (!e.body) return;
    if (SettingsChanged(e)) {
      Rebuild(*_impl, e, _gravity, _collides);
      return;  // the rebuilt body already stands at its transform
    }
    Transform& tr = e.go->transform();
    if (e.kinematic) {
      // Kinematic bodies follow their transforms; Bullet derives their velocity from the move.
      e.body->setWorldTransform(Pose(tr.position(), tr.rotation()));
    } else if (MovedByHand(e, tr)) {
      // Moved or turned by hand: teleport, keeping the velocity.
      e.body->setWorldTransform(Pose(tr.position(), tr.rotation()));
      e.body->setInterpolationWorldTransform(e.body->getWorldTransform());
      Synced(e, tr);
    }
    // Colliders below the body's object that moved within it (a swinging part) take their place.
    bool partsMoved = false;
    for (auto& p : e.parts) {
      if (!p.below) continue;
      const btTransform local = LocalPose(*e.body, *p.collider);
      if (SamePose(local, e.compound->getChildTransform(p.child))) continue;
      e.compound->updateChildTransform(p.child, local, false);
      partsMoved = true;
    }
    if (partsMoved) e.compound->recalculateLocalAabb();
  };
  // All entries by index (a rebuild may erase the one it rebuilds), or the bodies alone.
  if (statics) {
    for (size_t i = 0; i < _impl->entries.size(); ++i) prepare(*_impl->entries[i]);
  } else {
    for (Entry* e : _impl->Bodies()) prepare(*e);
  }
  if (statics || _impl->staticsDirty) _impl->standaloneBelowBody = _impl->AnyStandaloneBelowBody();
  {
    LibraryTime::Scope timing(LibraryTime::bulletNs);
    world.stepSimulation(dt, 1, dt);
  }
  for (Entry* ep : _impl->Bodies()) {
    Entry& e = *ep;
    if (!e.kinematic) {
      Transform& tr = e.go->transform();
      const btTransform& pose = e.body->getWorldTransform();
      tr.SetPosition(Glm(pose.getOrigin()));
      if (!e.freeze) tr.SetRotation(Glm(pose.getRotation()));
      Synced(e, tr);
    }
    // Triggers riding on bodies follow them at once, so that ray tests see them there.
    SyncStandalone(world, e);
    if (_impl->standaloneBelowBody) SyncBelow(*_impl, world, e.go->transform());
  }
  // The bodies' own moves above are synced already; only what changes from here on counts.
  _impl->seenMoves = ChangeCounters::watchedMoves();
  _impl->seenLayers = ChangeCounters::layerChanges();
  _impl->seenEdits = Collider::edits();
}

// ---- queries ----

namespace {
struct MaskedClosestRay : btCollisionWorld::ClosestRayResultCallback {
  MaskedClosestRay(const btVector3& from, const btVector3& to, unsigned mask, const void* skip)
      : ClosestRayResultCallback(from, to), layerMask(mask), skipped(skip) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return (static_cast<unsigned>(proxy->m_collisionFilterGroup) & layerMask) != 0 &&
           proxy->m_clientObject != skipped;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* obj = r.m_collisionObject;
    const btCollisionShape* shape = obj->getCollisionShape();
    btTransform shapePose = obj->getWorldTransform();
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      if (child < 0 || child >= compound->getNumChildShapes()) return m_closestHitFraction;
      shapePose = shapePose * compound->getChildTransform(child);
      shape = compound->getChildShape(child);
    }
    // A ray that starts inside a collider does not see that collider (a character's feelers
    // start inside its own capsule).
    if (InsideShape(shape, shapePose.invXform(m_rayFromWorld))) return m_closestHitFraction;
    btScalar f = ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    collider = static_cast<Collider*>(shape->getUserPointer());
    return f;
  }

  unsigned layerMask;
  const void* skipped;  // the Bullet object of the body the ray is cast from, or null
  Collider* collider = nullptr;
};
}  // namespace

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit* hit, unsigned layerMask, const RigidBody* caster) const {
  if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance) || !(maxDistance > 0.0f))
    return false;
  const glm::vec3 dir = math::Normalized(direction);
  if (dir == glm::vec3(0.0f)) return false;
  const float length = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = Bt(origin), to = Bt(origin + dir * length);
  const btCollisionObject* skipped =
      caster ? static_cast<const btRigidBody*>(BodyHandles::Of(*caster)) : nullptr;
  MaskedClosestRay cb(from, to, layerMask, skipped);
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  {
    LibraryTime::Scope timing(LibraryTime::bulletNs);
    _impl->world.rayTest(from, to, cb);
  }
  if (!cb.hasHit() || !cb.collider) return false;
  if (hit) {
    hit->point = Glm(cb.m_hitPointWorld);
    hit->normal = math::Normalized(Glm(cb.m_hitNormalWorld));
    hit->distance = cb.m_closestHitFraction * length;
    hit->collider = cb.collider;
  }
  return true;
}

size_t PhysicsWorld::bodyCount() const {
  size_t n = 0;
  for (auto& e : _impl->entries) n += e->body && e->bodyInWorld;
  return n;
}

size_t PhysicsWorld::objectCount() const {
  return static_cast<size_t>(_impl->world.getNumCollisionObjects());
}

}  // namespace fb
