// The page's way into the running window: the `Module._fusebox_*` calls its scripts, tests and
// benchmarks make. Built into the browser's program itself (app/CMakeLists.txt), not into the
// window's library: nothing in the program calls these, and the linker leaves out a library's
// object that nothing calls into, exports and all.
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/window/Play.h"
#include "engine/camera/Camera.h"
#include "engine/render/PauseOverlay.h"
#include "engine/render/SettingsPanel.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"

namespace {

using namespace fb;

// One line "UI layout: {...}": the screen, the safe area and the rectangles of the UI elements
// shown (the page's layout tests read it).
void PrintLayout() {
  std::string out = "UI layout: {\"screen\": [" + std::to_string(Screen::width()) + ", " +
                    std::to_string(Screen::height()) + "], \"safe\": [";
  const glm::vec4 safe = Screen::safeArea();
  for (int i = 0; i < 4; ++i) out += (i ? ", " : "") + std::to_string(safe[i]);
  out += "], \"rects\": [";
  bool first = true;
  auto add = [&](const std::string& name, const RectTransform::Rect& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%s{\"name\": \"%s\", \"rect\": [%.1f, %.1f, %.1f, %.1f]}",
                  first ? "" : ", ", name.c_str(), r.min.x, r.min.y, r.max.x, r.max.y);
    out += line;
    first = false;
  };
  if (Scene* scene = SceneManager::active()) {
    std::vector<RectTransform*> shown;
    UISystem::CollectDrawList(*scene, shown);
    for (RectTransform* rt : shown) {
      GameObject* go = rt->gameObject();
      if (go->GetComponent<Button>() || go->GetComponent<Text>() || go->GetComponent<Image>())
        add(go->name(), rt->ScreenRect());
    }
  }
  const glm::vec4 b = render::SettingsButtonRect();
  if (b.z > b.x) add("Settings", {{b.x, b.y}, {b.z, b.w}});
  const glm::vec4 p = render::PauseButtonRect();
  if (p.z > p.x) add("Pause", {{p.x, p.y}, {p.z, p.w}});
  out += "]}";
  std::printf("%s\n", out.c_str());
  std::fflush(stdout);
}

}  // namespace

// The page's way in: `Module._fusebox_new_match(seed)`.
extern "C" EMSCRIPTEN_KEEPALIVE void fusebox_new_match(int seed) { fb::app::RequestNewMatch(seed); }

// `Module._fusebox_publish_ui()` puts what the screen shows into `window.fuseboxState.ui`.
EM_JS(void, fb_publish_ui, (const char* json), {
  if (window.fuseboxState) window.fuseboxState.ui = JSON.parse(UTF8ToString(json));
});
extern "C" EMSCRIPTEN_KEEPALIVE void fusebox_publish_ui() {
  fb_publish_ui(fb::app::WindowSnapshot().c_str());
}

// For the page's tests and benchmarks: `Module._fusebox_set_pixel_cost(n)` makes every pixel of
// the 3D scene cost n more fills from the next frame on; `Module._fusebox_render_scale()` is the
// scale the last frame was drawn at.
extern "C" EMSCRIPTEN_KEEPALIVE void fusebox_set_pixel_cost(int cost) {
  fb::app::RequestPixelCost(cost);
}
extern "C" EMSCRIPTEN_KEEPALIVE float fusebox_render_scale() { return fb::app::RenderScaleNow(); }
// The frame time the automatic scale holds, milliseconds (0: 1/60 s): a test on a slow machine
// gives a looser budget so that the pixel cost, not the machine, decides.
extern "C" EMSCRIPTEN_KEEPALIVE void fusebox_set_frame_budget(float ms) {
  fb::app::RequestFrameBudget(ms / 1000.0f);
}
// The page's safe area (env(safe-area-inset-*)) as fractions of the screen from its bottom left.
extern "C" EMSCRIPTEN_KEEPALIVE void fusebox_set_safe_area(float left, float bottom, float right,
                                                           float top) {
  fb::Screen::SetSafeArea(left, bottom, right, top);
}
// For the page's layout tests: one line "UI layout: {...}" on the console with the drawing
// buffer's size, the safe area and the rectangle (pixels, origin bottom left) of every UI element
// shown (a button, a text or a picture), and of the Settings and pause buttons when they were drawn
// last frame.
extern "C" EMSCRIPTEN_KEEPALIVE void fusebox_print_layout() { PrintLayout(); }
#endif
