// Bodies: from components to Bullet objects. A game object's colliders and body become one
// Entry; building it again from its running components is the one way anything changes.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/log/Log.h"
#include "engine/physics/internal/BodyHandles.h"
#include "engine/physics/internal/PhysicsWorldParts.h"

namespace fb {

namespace physics_detail {

namespace {

constexpr float kMinMass = 0.0001f;
// Bullet's default margin, shrunk for thin shapes so that a box keeps its outer size.
constexpr float kDefaultMargin = 0.04f;
constexpr float kMinHalfExtent = 0.0005f;

// The shape of one collider at the given (absolute) scale, centred on its own origin.
// `standalone`: the collider gets a Bullet object of its own (not a body's part).
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const glm::vec3& scale,
                                            bool standalone) {
  const glm::vec3 s = glm::abs(scale);
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    glm::vec3 half = glm::max(glm::abs(box->size) * s * 0.5f, glm::vec3(kMinHalfExtent));
    // Bullet takes a plane only as a static object of its own; as a body's part it stays a box.
    if (box->plane && standalone && !c.isTrigger)
      return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), half.y);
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

void ApplyBodySettings(Entry& e, const glm::vec3& gravity) {
  RigidBody& rb = *e.rb;
  btRigidBody& body = *e.body;
  e.mass = rb.mass;
  e.drag = rb.drag;
  e.friction = rb.friction;
  e.useGravity = rb.useGravity;
  e.freeze = rb.freezeRotation;
  e.kinematic = rb.isKinematic();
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

}  // namespace

bool SettingsChanged(const Entry& e) {
  const RigidBody& rb = *e.rb;
  return e.mass != rb.mass || e.drag != rb.drag || e.friction != rb.friction ||
         e.useGravity != rb.useGravity || e.freeze != rb.freezeRotation ||
         e.kinematic != rb.isKinematic() || e.layer != LayerOf(e.go);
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

// The entry whose running body a collider on `go` belongs to: go's own, else that of the
// nearest object above it with one. Null: the collider stands on its own.
static Entry* BodyFor(const PhysicsWorld::Impl& impl, const GameObject* go) {
  for (const Transform* t = &go->transform(); t; t = t->parent())
    if (Entry* e = impl.Find(t->gameObject()); e && e->rb) return e;
  return nullptr;
}

// The colliders below `t` that its body takes in, down to (not into) objects with a body of
// their own. Triggers stay on their own.
static void CollectBelow(const PhysicsWorld::Impl& impl, const Transform& t,
                         std::vector<Collider*>& out) {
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
btTransform LocalPose(const btRigidBody& body, const Collider& c) {
  return body.getWorldTransform().inverse() * ColliderPose(c);
}

// The body object itself survives a rebuild, so its velocity does too.
void Rebuild(PhysicsWorld::Impl& impl, Entry& e, const glm::vec3& gravity,
             const unsigned* collides) {
  btDiscreteDynamicsWorld& world = impl.world;
  impl.staticsDirty = true;
  impl.bodiesStale = true;
  if (e.body && e.bodyInWorld) {
    world.removeRigidBody(e.body.get());
    e.bodyInWorld = false;
  }
  for (auto& p : e.parts) {
    if (p.object) world.removeCollisionObject(p.object.get());
    BodyHandles::Of(*p.collider) = nullptr;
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
    if (!e.rb->isKinematic()) e.body->setLinearVelocity(Bt(BodyHandles::KeptVelocity(*e.rb)));
    BodyHandles::Of(*e.rb) = e.body.get();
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
    part.shape = MakeShape(*c, scale, !(e.body && !c->isTrigger));
    if (!part.shape) continue;
    part.shape->setUserPointer(c);
    if (e.body && !c->isTrigger) {
      btTransform local(btQuaternion::getIdentity(), Bt(c->center * scale));
      part.child = e.compound->getNumChildShapes();
      e.compound->addChildShape(local, part.shape.get());
      BodyHandles::Of(*c) = e.body.get();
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
      BodyHandles::Of(*c) = part.object.get();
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
      part.shape = MakeShape(*c, c->transform().lossyScale(), false);
      if (!part.shape) continue;
      part.shape->setUserPointer(c);
      part.child = e.compound->getNumChildShapes();
      e.compound->addChildShape(LocalPose(*e.body, *c), part.shape.get());
      BodyHandles::Of(*c) = e.body.get();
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

}  // namespace physics_detail

using namespace physics_detail;

void PhysicsWorld::AddCollider(Collider& c) {
  Entry& e = _impl->Get(c.gameObject());
  if (std::find(e.colliders.begin(), e.colliders.end(), &c) == e.colliders.end())
    e.colliders.push_back(&c);
  Rebuild(*_impl, e, _gravity, _collides);
  if (Entry* owner = BodyFor(*_impl, c.gameObject()); owner && owner != &e)
    Rebuild(*_impl, *owner, _gravity, _collides);
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  Entry* e = _impl->Find(c.gameObject());
  BodyHandles::Of(c) = nullptr;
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
    if (Entry* above = BodyFor(*_impl, tr.parent()->gameObject()))
      Rebuild(*_impl, *above, _gravity, _collides);
}

void PhysicsWorld::RemoveBody(RigidBody& rb) {
  Entry* e = _impl->Find(rb.gameObject());
  if (!e || e->rb != &rb) return;
  if (e->body && !rb.isKinematic())
    BodyHandles::KeptVelocity(rb) = Glm(e->body->getLinearVelocity());
  BodyHandles::Of(rb) = nullptr;
  e->rb = nullptr;
  Rebuild(*_impl, *e, _gravity, _collides);  // may drop the entry
  // Its colliders, and those below it, go to a body further up, or stand on their own.
  Transform& tr = rb.transform();
  RebuildBelow(*_impl, tr, _gravity, _collides);
  if (tr.parent())
    if (Entry* above = BodyFor(*_impl, tr.parent()->gameObject()))
      Rebuild(*_impl, *above, _gravity, _collides);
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

}  // namespace fb
