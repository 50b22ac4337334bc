#pragma once
// Text: a UTF-8 label (Cyrillic included) on a RectTransform.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class Text : public Behaviour {
 public:
  enum class Alignment { Left, Center, Right };
  std::string text;
  float fontSize = 32.0f;  // canvas units
  glm::vec4 color{1.0f};
  Alignment alignment = Alignment::Center;
};

}  // namespace fb
