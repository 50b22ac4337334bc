#pragma once
// Registers the component types of the match core, the objectives and player control.
namespace fb {
void RegisterCoreTypes();
}
