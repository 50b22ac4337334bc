#include "tests/engine/nav/NavTestScenes.h"

#include <cctype>

#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/serial/Registry.h"

namespace fbtest {

void RegisterNavTestTypes() {
  RegisterAll();
  if (!fb::ComponentRegistry::Find("BoxCollider"))
    fb::Register<fb::BoxCollider>("BoxCollider")
        .Field("size", &fb::BoxCollider::size)
        .Field("center", static_cast<glm::vec3 fb::BoxCollider::*>(&fb::Collider::center))
        .Field("isTrigger", static_cast<bool fb::BoxCollider::*>(&fb::Collider::isTrigger));
  if (!fb::ComponentRegistry::Find("CapsuleCollider"))
    fb::Register<fb::CapsuleCollider>("CapsuleCollider")
        .Field("radius", &fb::CapsuleCollider::radius)
        .Field("height", &fb::CapsuleCollider::height)
        .Field("center", static_cast<glm::vec3 fb::CapsuleCollider::*>(&fb::Collider::center))
        .Field("isTrigger", static_cast<bool fb::CapsuleCollider::*>(&fb::Collider::isTrigger));
  if (!fb::ComponentRegistry::Find("SphereCollider"))
    fb::Register<fb::SphereCollider>("SphereCollider")
        .Field("radius", &fb::SphereCollider::radius)
        .Field("center", static_cast<glm::vec3 fb::SphereCollider::*>(&fb::Collider::center))
        .Field("isTrigger", static_cast<bool fb::SphereCollider::*>(&fb::Collider::isTrigger));
  if (!fb::ComponentRegistry::Find("RigidBody"))
    fb::Register<fb::RigidBody>("RigidBody").Field("mass", &fb::RigidBody::mass);
}

std::string NavFixture(const std::string& name) { return TestPath("engine/nav/fixtures/" + name + ".json"); }

fb::NavMeshSystem* NavOf(const SceneTestContext& ctx) { return ctx.scene().GetSystem<fb::NavMeshSystem>(); }

std::string RowName(const char* text, size_t index) {
  std::string n;
  for (const char* c = text; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
  return n + "_" + std::to_string(index);
}

float FlatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

}  // namespace fbtest
