#include "game/scenery/ButtonMessage.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

namespace fb {

void ButtonMessage::Say() { Log::Info(message, this); }

void ButtonMessage::ToggleObject() { gameObject()->SetActive(!gameObject()->activeSelf()); }

}  // namespace fb
