/*
 * Gathers what is on screen into one JSON object and returns it as text. Language, screen size and
 * controls are written with or without a scene; the other parts keep empty defaults when it is
 * null. Pixel rectangles and world points both pass through Units, so they share one origin and
 * scale. Characters and generators come from the controllers' singletons, not from the scene
 * argument.
 */
#include "app/window/UiSnapshot.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/render/Controls.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Words.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/ui/GeneratorGuide.h"

namespace fb::app {

namespace {

using nlohmann::json;

// The height over a character's feet of its head's top and of its hat.
constexpr float kHeadHeight = 1.6f;
constexpr float kHatHeight = 1.85f;
// Where a generator is looked for on screen: its body, as the kid's guide looks.
constexpr float kGeneratorBody = 0.5f;

struct Units {
  float perUnit;  // drawable pixels per UI unit
  float height;   // drawable height, pixels
  // Pixel y grows upwards here, so a rectangle's top is its max.y. With perUnit 3 and height 2532,
  // a max.y of 2400 gives y = (2532 - 2400) / 3 = 44.
  json Rect(const RectTransform::Rect& r) const {
    return {{"x", r.min.x / perUnit},
            {"y", (height - r.max.y) / perUnit},
            {"w", r.size().x / perUnit},
            {"h", r.size().y / perUnit}};
  }
  json Point(const Camera* camera, glm::vec3 world) const {
    // Without a main camera a point is JSON null instead of an object, so a reader must allow for
    // both.
    if (!camera) return nullptr;
    const glm::vec3 p = camera->WorldToScreenPoint(world);
    return {{"x", p.x / perUnit}, {"y", (height - p.y) / perUnit}, {"front", p.z > 0}};
  }
};

// Looks at direct children only, by their own active flag, so a hidden character can still report
// its hat.
bool HasActiveChild(const GameObject& go, const std::string& name) {
  for (const Transform* c : go.transform().children())
    if (c->gameObject()->name() == name && c->gameObject()->activeSelf()) return true;
  return false;
}

}  // namespace

std::string UiSnapshot(const Scene* scene, glm::ivec2 drawable, glm::vec2 display, bool keyboard) {
  // The ratio comes from the widths alone and serves both axes: 1170 pixels over 390 units is 3. A
  // display width of zero falls back to 1 instead of being divided by.
  const Units u{display.x > 0 ? static_cast<float>(drawable.x) / display.x : 1.0f,
                static_cast<float>(drawable.y)};
  json out;
  out["language"] = Words::Code(Words::Current());
  out["keyboard"] = keyboard;
  out["screen"] = {{"w", display.x}, {"h", display.y}, {"pixelRatio", u.perUnit}};
  json controls = json::array();
  for (const render::ControlRect& c : render::ControlRects())
    controls.push_back({{"id", c.id},
                        {"x", c.x0},
                        {"y", c.y0},
                        {"w", c.x1 - c.x0},
                        {"h", c.y1 - c.y0},
                        {"caption", c.caption}});
  out["controls"] = controls;
  // Made as arrays so that an empty list is dumped as an empty array, where a default json would
  // give null.
  json ui = json::array(), characters = json::array(), generators = json::array();
  json guide = {{"shown", false}};
  if (scene) {
    const Camera* camera = Camera::main();
    // Every element, hidden ones too (laid out where they will show: a closed result panel).
    std::vector<RectTransform*> list;
    scene->ForEachObject([&](GameObject& go) {
      if (RectTransform* rt = go.GetComponent<RectTransform>()) list.push_back(rt);
    });
    for (RectTransform* rt : list) {
      GameObject* go = rt->gameObject();
      json e = u.Rect(rt->ScreenRect());
      e["name"] = go->name();
      e["shown"] = go->activeInHierarchy() && rt->enabled();
      e["button"] = go->GetComponent<Button>() != nullptr;
      if (const Text* t = go->GetComponent<Text>()) {
        e["text"] = t->text;
        e["words"] = Words::Shown(t->text);
      }
      if (const Image* img = go->GetComponent<Image>()) {
        e["sprite"] = img->sprite;
        if (img->followTarget) {
          e["follows"] = img->followTarget->name();
          glm::vec2 p;
          // Drawn centred on its target's point.
          if (img->FollowScreenPoint(p)) {
            const glm::vec2 size = rt->ScreenRect().size();
            // Replaces the x, y, w and h taken from the layout, keeping the size: a point (300,
            // 600) with size 60 by 60 spans (270, 570) to (330, 630). When there is no point, the
            // laid-out rectangle stays.
            e.update(u.Rect({p - size * 0.5f, p + size * 0.5f}));
          }
        }
      }
      ui.push_back(e);
    }
    const GameController* gc = GameController::instance ? GameController::instance.get() : nullptr;
    if (gc) {
      std::vector<const Character*> all;
      if (gc->maniac) all.push_back(gc->maniac.get());
      for (const Ref<Character>& k : gc->kids)
        if (k) all.push_back(k.get());
      // The player is added only when it is neither the maniac nor a kid already listed, so it
      // does not appear twice.
      if (gc->player && gc->player != gc->maniac &&
          std::find(all.begin(), all.end(), gc->player.get()) == all.end())
        all.push_back(gc->player.get());
      for (const Character* ch : all) {
        const GameObject& go = *ch->gameObject();
        const glm::vec3 at = ch->transform().position();
        json c = {{"name", go.name()},
                  {"player", gc->player.get() == ch},
                  {"maniac", gc->maniac.get() == ch},
                  {"shown", go.activeInHierarchy()},
                  {"hat", HasActiveChild(go, "Hat")},
                  {"world", {at.x, at.y, at.z}},
                  {"feet", u.Point(camera, at)},
                  {"head", u.Point(camera, at + glm::vec3(0, kHeadHeight, 0))},
                  {"hatPoint", u.Point(camera, at + glm::vec3(0, kHatHeight, 0))}};
        characters.push_back(c);
      }
    }
    if (GeneratorController::instance)
      for (const Ref<Generator>& g : GeneratorController::instance->generatorsList) {
        if (!g) continue;
        const glm::vec3 at = g->transform().position();
        generators.push_back({{"name", g->gameObject()->name()},
                              {"repaired", g->repaired()},
                              {"world", {at.x, at.y, at.z}},
                              {"screen", u.Point(camera, at + glm::vec3(0, kGeneratorBody, 0))}});
      }
    // If several guides have an indicator they write the same keys, and the last one visited wins.
    // Without a target, that guide writes only "shown".
    scene->ForEachObject([&](GameObject& go) {
      const GeneratorGuide* gg = go.GetComponent<GeneratorGuide>();
      if (!gg || !gg->indicator) return;
      const GameObject& arrow = *gg->indicator->gameObject();
      guide["shown"] = arrow.activeInHierarchy();
      if (gg->indicator->target) {
        guide["target"] = gg->indicator->target->name();
        if (GeneratorController::instance) {
          const auto& gens = GeneratorController::instance->generatorsList;
          // The index is the place in generatorsList with null entries counted: in a list of A,
          // null, C the target C gets 2.
          for (size_t i = 0; i < gens.size(); ++i)
            if (gens[i] && gens[i]->gameObject() == gg->indicator->target.get()) guide["index"] = i;
        }
      }
    });
  }
  out["ui"] = ui;
  out["characters"] = characters;
  out["generators"] = generators;
  out["guide"] = guide;
  // Called without arguments, dump gives one unindented line and throws if a string is not valid
  // UTF-8.
  return out.dump();
}

}  // namespace fb::app
