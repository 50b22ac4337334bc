#pragma once
// UiSnapshot: what the screen shows, from the UI's own rectangles, as JSON for the page's tests
// (and anyone checking a layout): the boxes' controls of the last drawn frame, the scene's UI
// elements (hidden ones too, with "shown" false), the characters and the generators on screen, the
// language drawn. Positions are in the UI's units, origin top left (CSS pixels in a browser):
//
//   {"language": "en", "keyboard": false, "screen": {"w": 390, "h": 844, "pixelRatio": 3},
//    "controls": [{"id": "settings.close", "x": .., "y": .., "w": .., "h": .., "caption": ".."}],
//    "ui": [{"name": "btnKid", "shown": true, "button": true, "x": .., "y": .., "w": .., "h": ..,
//            "text": "Play as a kid", "words": "Играть за ребёнка", "sprite": "panel",
//            "follows": "PlayerKid"}],
//    "characters": [{"name": "Maniac", "player": true, "maniac": true, "hat": true, "world": [..],
//                    "feet": {"x": .., "y": .., "front": true}, "head": {..}, "hatPoint": {..}}],
//    "generators": [{"name": "Generator", "repaired": false, "world": [x, y, z],
//                    "screen": {"x": .., "y": .., "front": true}}],   (its body's point)
//    "guide": {"shown": true, "target": "Generator", "index": 2}}
//
// A world point's "front" is whether it lies before the camera.
#include <string>

#include <glm/glm.hpp>

namespace fb {
class Scene;
}

namespace fb::app {

// `drawable` in pixels, `display` the UI's size in its units; `keyboard` whether the boxes name
// their keys. A null scene gives the controls alone.
std::string UiSnapshot(const Scene* scene, glm::ivec2 drawable, glm::vec2 display, bool keyboard);

}  // namespace fb::app
