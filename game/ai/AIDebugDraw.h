#pragma once
// AIDebugDraw: what a renderer's debug overlay draws for one computer-played character.
//
// While a path is followed: a sphere of `cornerRadius` on the corner being steered for and a
// line to it from the character. Always: a line of length one from the character along the
// smoothed heading. Filled by AIKid::DebugDraw / AIManiac::DebugDraw; nothing here draws.
#include <glm/glm.hpp>

namespace fb {

struct AIDebugDraw {
  static constexpr float cornerRadius = 0.2f;
  static constexpr glm::vec4 cornerColor{1.0f, 0.0f, 0.0f, 1.0f};   // sphere and line to it: red
  static constexpr glm::vec4 headingColor{0.0f, 0.0f, 1.0f, 1.0f};  // heading line: blue
  static constexpr float headingLength = 1.0f;
  bool followingPath = false;           // corner is meaningful only while this is set
  glm::vec3 corner{0.0f};               // world position of the current corner
  glm::vec3 position{0.0f};             // the character's world position
  glm::vec3 heading{0.0f, 0.0f, 1.0f};  // prevDir: unit length, horizontal in practice
};

}  // namespace fb
