#pragma once
// The inspector (F2) of the windowed game, drawn with Dear ImGui: the active scene's object
// hierarchy; the selected object's switch, transform and components, each field edited through
// the field table with the widget of its kind (a slider where the field has a range;
// references, events and lists of references read only), headings and help texts where the
// registration gives them, and a button for every method marked as an editor button. An edit
// runs the component's OnValidate hook. What an edit writes, and what it refuses, is field
// editing's (engine/serial/FieldEdit.h); this file only draws.
//
// DrawInspector must be called between ImGui::NewFrame and ImGui::Render on the main thread (the
// window loop does so after LateUpdate).

namespace fb {

class GameObject;
class Scene;

// Draws the inspector window over `scene` while `*open` is set; the window's close box clears
// it. The selection is kept between frames and forgotten when its object goes.
void DrawInspector(Scene& scene, bool* open);
// Selects `object` in the inspector (null clears the selection), as a click in its hierarchy does.
void SelectInInspector(GameObject* object);
// The object the inspector shows; null when none is selected or it is gone.
GameObject* InspectorSelection();

}  // namespace fb
