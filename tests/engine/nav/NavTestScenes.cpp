/*
 * Finds a scene's navigation system, forms parameter names and measures along the ground for the
 * navigation tests.
 */
#include "tests/engine/nav/NavTestScenes.h"

#include <cctype>

namespace fbtest {

fb::NavMeshSystem* NavOf(const SceneTestContext& ctx) {
  return ctx.scene().GetSystem<fb::NavMeshSystem>();
}

std::string RowName(const char* text, size_t index) {
  std::string n;
  for (const char* c = text; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
  // The index keeps names distinct when two texts reduce to the same letters.
  return n + "_" + std::to_string(index);
}

float FlatDistance(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace fbtest
