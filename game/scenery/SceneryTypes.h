#pragma once
// Registers the scenery components (tree sway, staged activation, enable tracking).
namespace fb {
void RegisterSceneryTypes();
}
