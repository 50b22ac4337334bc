#pragma once
// Button: a clickable RectTransform. A click is a press and a release of the primary pointer,
// both inside the button's rectangle, while the button and its object are active. onClick's
// wired handlers run first, then the handlers added by code. Overlapping buttons: the topmost
// (engine/ui/UISystem.h) takes the press. The button needs a RectTransform on its object.
#include "engine/core/Behaviour.h"
#include "engine/event/SceneEvent.h"

namespace fb {

class Button : public Behaviour {
 public:
  bool interactable = true;
  SceneEvent<> onClick;

  bool pressed() const { return _pressed; }  // held down on it right now (for drawing)
  // Clicks it as if the pointer had (for the inspector); tests should use real pointer input.
  void Click();
  // Active, enabled and interactable: the state in which the pointer can click it.
  bool clickable() const;

  void Update();
  void OnDisable();

  bool _pressed = false;
};

}  // namespace fb
