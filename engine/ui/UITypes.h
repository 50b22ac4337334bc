#pragma once
// Registers the UI model: Canvas, RectTransform, Image, Text, Button, HorizontalLayout. Listed
// in engine/EngineTypes.cpp.
namespace fb {
void RegisterUIModelTypes();
}
