#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/serial/SettingsBlock.h"

namespace fb {

using nlohmann::json;

namespace {

constexpr float kMinMass = 0.0001f;
// Longest ray we hand to Bullet: an unbounded ray is cut here.
constexpr float kMaxRayLength = 1.0e6f;
// Bullet's default margin, shrunk for thin shapes so that a box keeps its outer size.
constexpr float kDefaultMargin = 0.04f;
constexpr float kMinHalfExtent = 0.0005f;

btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 Glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat Glm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

btTransform Pose(const glm::vec3& p, const glm::quat& q) { return btTransform(Bt(glm::normalize(q)), Bt(p)); }

bool SamePose(const btTransform& a, const btTransform& b) {
  return a.getOrigin() == b.getOrigin() && a.getRotation() == b.getRotation();
}

int Group(int layer) { return static_cast<int>(1u << layer); }
int LayerOf(const GameObject* go) { return std::clamp(go->layer(), 0, 31); }

// The shape of one collider at the given (absolute) scale, centred on its own origin.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const glm::vec3& scale) {
  const glm::vec3 s = glm::abs(scale);
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    glm::vec3 half = glm::max(glm::abs(box->size) * s * 0.5f, glm::vec3(kMinHalfExtent));
    auto shape = std::make_unique<btBoxShape>(Bt(half));
    shape->setMargin(std::min(kDefaultMargin, 0.5f * std::min({half.x, half.y, half.z})));
    return shape;
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    float r = std::max(std::abs(cap->radius) * std::max(s.x, s.z), kMinHalfExtent);
    float h = std::abs(cap->height) * s.y;
    // Bullet's height is the cylinder between the caps.
    return std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2.0f * r));
  }
  if (auto* sph = dynamic_cast<const SphereCollider*>(&c)) {
    float r = std::max(std::abs(sph->radius) * std::max({s.x, s.y, s.z}), kMinHalfExtent);
    return std::make_unique<btSphereShape>(r);
  }
  return nullptr;
}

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

// What a stand-alone collider's pose was computed from: every transform from its object up to
// the root, with its version (bumped on every write), and the collider's centre. While they
// all match, the pose cannot have changed, and a map's worth of static colliders costs a walk
// up a short chain per step instead of a pose computed from matrices.
struct PoseKey {
  static constexpr int kMaxDepth = 6;
  const Transform* node[kMaxDepth] = {};
  uint64_t version[kMaxDepth] = {};
  int depth = -1;  // -1: nothing stored (or too deep to store), so never a match
  glm::vec3 center{0.0f};

  bool Matches(const Collider& c) const {
    int i = 0;
    for (const Transform* n = &c.transform(); n; n = n->parent(), ++i)
      if (i >= depth || node[i] != n || version[i] != n->version()) return false;
    return i == depth && c.center == center;
  }
  void Store(const Collider& c) {
    center = c.center;
    int i = 0;
    for (const Transform* n = &c.transform(); n; n = n->parent(), ++i) {
      if (i == kMaxDepth) {
        depth = -1;
        return;
      }
      node[i] = n;
      version[i] = n->version();
    }
    depth = i;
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
  int child = -1;        // index in the body's compound
  bool below = false;    // on an object below the body's: its place in the body can change
  PoseKey key;           // stand-alone colliders: what their Bullet object's pose came from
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
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    return !(oa->isStaticObject() && ob->isStaticObject());
  }
};

struct PhysicsWorld::Impl {
  LayerPairFilter pairFilter;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Scene order of first appearance, so that stepping and re-adding are deterministic.
  std::vector<std::unique_ptr<Entry>> entries;
  std::unordered_map<const GameObject*, Entry*> byObject;

  Entry& Get(GameObject* go) {
    if (auto it = byObject.find(go); it != byObject.end()) return *it->second;
    auto e = std::make_unique<Entry>();
    e->go = go;
    Entry* raw = e.get();
    entries.push_back(std::move(e));
    byObject[go] = raw;
    return *raw;
  }

  Entry* Find(const GameObject* go) const {
    auto it = byObject.find(go);
    return it == byObject.end() ? nullptr : it->second;
  }

  void Erase(Entry& e) {
    byObject.erase(e.go);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](auto& p) { return p.get() == &e; }),
                  entries.end());
  }
};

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
  scene.AddSystem(kSettingsKey, std::move(w));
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
    t.Field("gravity", &PhysicsSettings::gravity).Tooltip("Acceleration of every body with gravity, units/s²");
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
            error = lpath + ": unknown layer \"" + v.get<std::string>() + "\" (declare it under \"layers\")";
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

// ---- building ----

namespace {

void ApplyBodySettings(Entry& e, const glm::vec3& gravity) {
  RigidBody& rb = *e.rb;
  btRigidBody& body = *e.body;
  e.mass = rb.mass;
  e.drag = rb.drag;
  e.friction = rb.friction;
  e.useGravity = rb.useGravity;
  e.freeze = rb.freezeRotation;
  e.kinematic = rb._kinematic;
  if (e.kinematic) {
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(0, btVector3(0, 0, 0));
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    float mass = rb.mass;
    if (!(mass >= kMinMass)) {
      Log::Warning("RigidBody mass must be above 0; using " + ToText(kMinMass), &rb);
      mass = kMinMass;
    }
    btVector3 inertia(0, 0, 0);
    if (e.compound->getNumChildShapes() > 0) e.compound->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
  }
  body.updateInertiaTensor();
  // Bullet's damping is the fraction of speed lost per second; drag is a decay rate.
  body.setDamping(1.0f - std::exp(-std::max(0.0f, rb.drag)), 0.0f);
  body.setFriction(std::max(0.0f, rb.friction));
  float angular = rb.freezeRotation ? 0.0f : 1.0f;
  body.setAngularFactor(btVector3(angular, angular, angular));
  if (rb.freezeRotation) body.setAngularVelocity(btVector3(0, 0, 0));
  if (rb.useGravity) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(Bt(gravity));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
}

bool SettingsChanged(const Entry& e) {
  const RigidBody& rb = *e.rb;
  return e.mass != rb.mass || e.drag != rb.drag || e.friction != rb.friction || e.useGravity != rb.useGravity ||
         e.freeze != rb.freezeRotation || e.kinematic != rb._kinematic || e.layer != LayerOf(e.go);
}

void Synced(Entry& e, const Transform& tr) {
  e.version = tr.version();
  e.position = tr.position();
  e.rotation = tr.rotation();
}

// Set by hand, or carried by a parent that moved or turned (a turntable with a character on it).
bool MovedByHand(const Entry& e, const Transform& tr) {
  if (tr.version() != e.version) return true;
  return tr.parent() && (tr.position() != e.position || tr.rotation() != e.rotation);
}

btTransform ColliderPose(const Collider& c) {
  const Transform& t = c.transform();
  return Pose(t.TransformPoint(c.center), t.rotation());
}

}  // namespace

// The entry whose running body a collider on `go` belongs to: go's own, else that of the
// nearest object above it with one. Null: the collider stands on its own.
static Entry* BodyFor(const PhysicsWorld::Impl& impl, const GameObject* go) {
  for (const Transform* t = &go->transform(); t; t = t->parent())
    if (Entry* e = impl.Find(t->gameObject()); e && e->rb) return e;
  return nullptr;
}

// The colliders below `t` that its body takes in, down to (not into) objects with a body of
// their own. Triggers stay on their own.
static void CollectBelow(const PhysicsWorld::Impl& impl, const Transform& t, std::vector<Collider*>& out) {
  for (const Transform* child : t.children()) {
    const Entry* ce = impl.Find(child->gameObject());
    if (ce && ce->rb) continue;
    if (ce)
      for (Collider* c : ce->colliders)
        if (!c->isTrigger) out.push_back(c);
    CollectBelow(impl, *child, out);
  }
}

// Where a collider below the body's object sits in the body's frame.
static btTransform LocalPose(const btRigidBody& body, const Collider& c) {
  return body.getWorldTransform().inverse() * ColliderPose(c);
}

// Takes the object's Bullet objects out, rebuilds them from its running components and puts
// them back. The body object itself survives, so its velocity does too.
static void Rebuild(PhysicsWorld::Impl& impl, Entry& e, const glm::vec3& gravity, const unsigned* collides) {
  btDiscreteDynamicsWorld& world = impl.world;
  if (e.body && e.bodyInWorld) {
    world.removeRigidBody(e.body.get());
    e.bodyInWorld = false;
  }
  for (auto& p : e.parts) {
    if (p.object) world.removeCollisionObject(p.object.get());
    p.collider->_handle = nullptr;
  }
  if (e.compound)
    for (int i = e.compound->getNumChildShapes(); i-- > 0;) e.compound->removeChildShapeByIndex(i);
  e.parts.clear();

  if (!e.rb && e.body) {
    e.body.reset();
    e.compound.reset();
  }
  if (!e.rb && e.colliders.empty()) {
    impl.Erase(e);
    return;
  }

  Transform& tr = e.go->transform();
  e.layer = LayerOf(e.go);
  const int group = Group(e.layer);
  const int mask = static_cast<int>(collides[e.layer]);
  if (e.rb && !e.body) {
    e.compound = std::make_unique<btCompoundShape>();
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, e.compound.get());
    e.body = std::make_unique<btRigidBody>(info);
    e.body->setUserPointer(e.rb);
    if (!e.rb->_kinematic) e.body->setLinearVelocity(Bt(e.rb->_velocity));
    e.rb->_handle = e.body.get();
  }
  if (e.body) {
    // Written back after every step or moved by hand since: either way the transform is current.
    e.body->setWorldTransform(Pose(tr.position(), tr.rotation()));
    e.body->setInterpolationWorldTransform(e.body->getWorldTransform());
    Synced(e, tr);
  }

  const glm::vec3 scale = tr.lossyScale();
  // Without a body of its own, a collider below a body is part of that body instead.
  const bool underBody = !e.body && BodyFor(impl, e.go);
  for (Collider* c : e.colliders) {
    if (underBody && !c->isTrigger) continue;
    Part part;
    part.collider = c;
    part.shape = MakeShape(*c, scale);
    if (!part.shape) continue;
    part.shape->setUserPointer(c);
    if (e.body && !c->isTrigger) {
      btTransform local(btQuaternion::getIdentity(), Bt(c->center * scale));
      part.child = e.compound->getNumChildShapes();
      e.compound->addChildShape(local, part.shape.get());
      c->_handle = e.body.get();
    } else {
      part.object = std::make_unique<btCollisionObject>();
      part.object->setCollisionShape(part.shape.get());
      part.object->setWorldTransform(ColliderPose(*c));
      part.key.Store(*c);
      int flags = btCollisionObject::CF_STATIC_OBJECT;
      if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
      part.object->setCollisionFlags(flags);
      part.object->setUserPointer(c);
      part.object->setActivationState(ISLAND_SLEEPING);
      world.addCollisionObject(part.object.get(), group, mask);
      c->_handle = part.object.get();
    }
    e.parts.push_back(std::move(part));
  }

  if (e.body) {
    std::vector<Collider*> below;
    CollectBelow(impl, tr, below);
    for (Collider* c : below) {
      Part part;
      part.collider = c;
      part.below = true;
      part.shape = MakeShape(*c, c->transform().lossyScale());
      if (!part.shape) continue;
      part.shape->setUserPointer(c);
      part.child = e.compound->getNumChildShapes();
      e.compound->addChildShape(LocalPose(*e.body, *c), part.shape.get());
      c->_handle = e.body.get();
      e.parts.push_back(std::move(part));
    }
    e.compound->recalculateLocalAabb();
    ApplyBodySettings(e, gravity);
    world.addRigidBody(e.body.get(), group, mask);
    // Few bodies, and a sleeping one misses a floor switched off under it: keep them all awake.
    e.body->forceActivationState(DISABLE_DEACTIVATION);
    e.bodyInWorld = true;
  }
}

// Rebuilds every entry below `t`, down to (not into) objects with a body of their own: their
// colliders have just joined or left a body above them.
static void RebuildBelow(PhysicsWorld::Impl& impl, const Transform& t, const glm::vec3& gravity,
                         const unsigned* collides) {
  for (const Transform* child : t.children()) {
    Entry* ce = impl.Find(child->gameObject());
    if (ce && ce->rb) continue;
    if (ce) Rebuild(impl, *ce, gravity, collides);  // it has colliders, so it stays
    RebuildBelow(impl, *child, gravity, collides);
  }
}

void PhysicsWorld::AddCollider(Collider& c) {
  Entry& e = _impl->Get(c.gameObject());
  if (std::find(e.colliders.begin(), e.colliders.end(), &c) == e.colliders.end()) e.colliders.push_back(&c);
  Rebuild(*_impl, e, _gravity, _collides);
  if (Entry* owner = BodyFor(*_impl, c.gameObject()); owner && owner != &e) Rebuild(*_impl, *owner, _gravity, _collides);
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  Entry* e = _impl->Find(c.gameObject());
  c._handle = nullptr;
  if (!e) return;
  auto it = std::find(e->colliders.begin(), e->colliders.end(), &c);
  if (it == e->colliders.end()) return;
  e->colliders.erase(it);
  Entry* owner = BodyFor(*_impl, c.gameObject());
  const bool ownedAbove = owner && owner != e;
  Rebuild(*_impl, *e, _gravity, _collides);  // may drop the entry
  if (ownedAbove) Rebuild(*_impl, *owner, _gravity, _collides);
}

void PhysicsWorld::AddBody(RigidBody& rb) {
  Entry& e = _impl->Get(rb.gameObject());
  // A second RigidBody on one object is not simulated.
  if (e.rb && e.rb != &rb) {
    Log::Warning("A second RigidBody on one object is ignored", &rb);
    return;
  }
  e.rb = &rb;
  Rebuild(*_impl, e, _gravity, _collides);
  // The colliders below now belong to this body rather than to one further up, or to none.
  Transform& tr = rb.transform();
  RebuildBelow(*_impl, tr, _gravity, _collides);
  if (tr.parent())
    if (Entry* above = BodyFor(*_impl, tr.parent()->gameObject())) Rebuild(*_impl, *above, _gravity, _collides);
}

void PhysicsWorld::RemoveBody(RigidBody& rb) {
  Entry* e = _impl->Find(rb.gameObject());
  if (!e || e->rb != &rb) return;
  if (e->body && !rb._kinematic) rb._velocity = Glm(e->body->getLinearVelocity());
  rb._handle = nullptr;
  e->rb = nullptr;
  Rebuild(*_impl, *e, _gravity, _collides);  // may drop the entry
  // Its colliders, and those below it, go to a body further up, or stand on their own.
  Transform& tr = rb.transform();
  RebuildBelow(*_impl, tr, _gravity, _collides);
  if (tr.parent())
    if (Entry* above = BodyFor(*_impl, tr.parent()->gameObject())) Rebuild(*_impl, *above, _gravity, _collides);
}

void PhysicsWorld::KinematicChanged(RigidBody& rb) {
  Entry* e = _impl->Find(rb.gameObject());
  if (!e || e->rb != &rb || !e->body) return;
  btRigidBody& body = *e->body;
  _impl->world.removeRigidBody(&body);
  Transform& tr = e->go->transform();
  body.setWorldTransform(Pose(tr.position(), tr.rotation()));
  body.setInterpolationWorldTransform(body.getWorldTransform());
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.clearForces();
  ApplyBodySettings(*e, _gravity);
  e->layer = LayerOf(e->go);
  _impl->world.addRigidBody(&body, Group(e->layer), static_cast<int>(_collides[e->layer]));
  body.forceActivationState(DISABLE_DEACTIVATION);
  Synced(*e, tr);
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
  for (size_t i = 0; i < _impl->entries.size(); ++i) {
    Entry& e = *_impl->entries[i];
    if (!e.body && e.layer != LayerOf(e.go)) Rebuild(*_impl, e, _gravity, _collides);
    SyncStandalone(world, e);
    if (!e.body) continue;
    if (SettingsChanged(e)) {
      Rebuild(*_impl, e, _gravity, _collides);
      continue;  // the rebuilt body already stands at its transform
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
  }
  world.stepSimulation(dt, 1, dt);
  for (auto& ep : _impl->entries) {
    Entry& e = *ep;
    if (e.body && !e.kinematic) {
      Transform& tr = e.go->transform();
      const btTransform& pose = e.body->getWorldTransform();
      tr.SetPosition(Glm(pose.getOrigin()));
      if (!e.freeze) tr.SetRotation(Glm(pose.getRotation()));
      Synced(e, tr);
    }
    // Triggers riding on bodies follow them at once, so that ray tests see them there.
    if (e.body) {
      SyncStandalone(world, e);
      SyncBelow(*_impl, world, e.go->transform());
    }
  }
}

// ---- queries ----

namespace {
struct MaskedClosestRay : btCollisionWorld::ClosestRayResultCallback {
  MaskedClosestRay(const btVector3& from, const btVector3& to, unsigned mask)
      : ClosestRayResultCallback(from, to), layerMask(mask) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return (static_cast<unsigned>(proxy->m_collisionFilterGroup) & layerMask) != 0;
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
  Collider* collider = nullptr;
};
}  // namespace

bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit* hit,
                           unsigned layerMask) const {
  if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance) || !(maxDistance > 0.0f)) return false;
  const glm::vec3 dir = math::Normalized(direction);
  if (dir == glm::vec3(0.0f)) return false;
  const float length = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = Bt(origin), to = Bt(origin + dir * length);
  MaskedClosestRay cb(from, to, layerMask);
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  _impl->world.rayTest(from, to, cb);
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

size_t PhysicsWorld::objectCount() const { return static_cast<size_t>(_impl->world.getNumCollisionObjects()); }

}  // namespace fb
