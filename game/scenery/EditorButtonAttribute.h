#pragma once
// EditorButtonAttribute: marks a registered method for an editor button. The running game never
// reads it; registration passes it on to the method table:
//
//   MarkEditorButton(Register<GameController>("GameController")
//                        .Method("StartGame", &GameController::StartGame),
//                        EditorButtonAttribute());
#include <string>

#include "engine/serial/Registry.h"

namespace fb {

struct EditorButtonAttribute {
  std::string text;
  bool showInfo = true;

  EditorButtonAttribute() = default;
  EditorButtonAttribute(std::string text, bool showInfo)
      : text(std::move(text)), showInfo(showInfo) {}
};

// Marks the method registered last on `builder`.
template <class T>
TypeBuilder<T> MarkEditorButton(TypeBuilder<T> builder, const EditorButtonAttribute& attribute) {
  builder.EditorButton(attribute.text, attribute.showInfo);
  return builder;
}

}  // namespace fb
