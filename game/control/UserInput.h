#pragma once
// UserInput: swipe steering. The character runs from the press point toward the finger at full
// speed and stops when the finger is lifted. Screen x maps to world x, screen y (up) to world z.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace fb {

class Character;

class UserInput : public Behaviour {
 public:
  glm::vec3 mouseStartPositionMouse{
      0.0f};  // pixels, where the current press began; kept after release
  Ref<Character> character;

  // Hands the unit direction of the drag from startPos to pos (pixels) to the character;
  // a drag of length 0.00001 or less gives the zero vector, which stops it.
  void ApplyForward(const glm::vec3& pos, const glm::vec3& startPos);

  void Update();
};

}  // namespace fb
