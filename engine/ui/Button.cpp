#include "engine/ui/Button.h"

#include "engine/ui/UISystem.h"

namespace fb {

void Button::Click() { onClick.Invoke(); }

bool Button::clickable() const { return interactable && isActiveAndEnabled() && IsAlive(); }

void Button::Update() { UISystem::ProcessPointer(*scene()); }

void Button::OnDisable() { _pressed = false; }

}  // namespace fb
