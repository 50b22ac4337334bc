#pragma once
// Registers the HUD and menu components.
namespace fb {
void RegisterUITypes();
}
