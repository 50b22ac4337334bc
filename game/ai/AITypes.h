#pragma once
namespace fb {
// Registers AIKid and AIManiac with their scene fields.
void RegisterAITypes();
}  // namespace fb
