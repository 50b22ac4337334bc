#pragma once
// Small helpers shared by the navigation tests.
#include <string>

#include <glm/glm.hpp>

#include "engine/nav/NavMeshSystem.h"
#include "tests/support/SceneTestContext.h"

namespace fbtest {

fb::NavMeshSystem* NavOf(const SceneTestContext& ctx);

// A test-name form of a row's description: its letters and digits.
std::string RowName(const char* text, size_t index);

// Horizontal distance.
float FlatDistance(const glm::vec3& a, const glm::vec3& b);

}  // namespace fbtest
