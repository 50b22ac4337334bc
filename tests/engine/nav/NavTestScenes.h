#pragma once
// Shared helpers of the navigation tests: the fixture scenes and the collider types they use.
#include <string>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshSystem.h"
#include "tests/support/SceneTestContext.h"

namespace fbtest {

// Engine and game types, plus the collider and body fields the fixtures set, for builds in
// which the physics service has not registered them itself.
void RegisterNavTestTypes();

// Path of a navigation fixture scene (tests/engine/nav/fixtures/<name>.json).
std::string NavFixture(const std::string& name);

fb::NavMeshSystem* NavOf(const SceneTestContext& ctx);

// A test-name form of a row's description: its letters and digits.
std::string RowName(const char* text, size_t index);

// Horizontal distance.
float FlatDistance(const glm::vec3& a, const glm::vec3& b);

}  // namespace fbtest
