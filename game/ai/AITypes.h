#pragma once
// Registers AIKid and AIManiac with their scene fields.
namespace fb {
void RegisterAITypes();
}
