// The follow camera on the real map, fitted to the screen's shape: at the spawn of 20 seeds per
// side, on phones in portrait and landscape, a tablet and desktop windows, what the picture shows
// beyond the map (the ground past the boundary walls, other than the exit yards, and the void)
// takes at most 15 % of it, and the player's character stays well inside the picture. Measured
// by casting a grid of rays through the camera's own matrices onto the ground, not through the
// framing's geometry. Without the framing the same spawns show far more of the void (the fault
// this guards against), and the desktop's 16:9 window keeps the scene's field of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/runtime/SceneManager.h"
#include "game/control/CameraFollow.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "tests/support/ParamName.h"
#include "tests/support/SceneTestContext.h"

namespace {

constexpr int kSeeds = 20;
constexpr float kMostOutside = 0.15f;

struct Screen {
  const char* name;
  int width, height;  // any unit: only the shape counts
};
constexpr Screen kScreens[] = {
    {"phone_360x780", 360, 780},           {"phone_390x844", 390, 844},
    {"phone_412x915", 412, 915},           {"tablet_768x1024", 768, 1024},
    {"phone_landscape_844x390", 844, 390}, {"desktop_1280x720", 1280, 720},
    {"ultrawide_2560x1080", 2560, 1080},
};

struct Rect {
  glm::vec2 min, max;
  bool Contains(glm::vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
  }
};

// The map's ground seen from above: the field and the walled yards behind the exits, from the
// scene's own boxes (the ground and every ExitYard).
std::vector<Rect> MapGround(fb::Scene& scene) {
  std::vector<Rect> out;
  scene.ForEachObject([&](fb::GameObject& go) {
    if (go.name() != "Ground" && go.name() != "ExitYard") return;
    auto* box = go.GetComponent<fb::BoxCollider>();
    if (!box) return;
    const glm::vec3 p = go.transform().position();
    const glm::vec2 half(box->size.x * 0.5f, box->size.z * 0.5f);
    out.push_back({glm::vec2(p.x, p.z) - half, glm::vec2(p.x, p.z) + half});
  });
  return out;
}

// The share of the picture (a grid of rays through the camera's inverse matrices) that does not
// land on the map's ground within the camera's far plane.
float OutsideShare(const fb::Camera& camera, const std::vector<Rect>& ground) {
  const glm::mat4 inverse = glm::inverse(camera.projectionMatrix() * camera.viewMatrix());
  constexpr int kGrid = 48;
  int outside = 0;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      const glm::vec2 ndc((i + 0.5f) / kGrid * 2 - 1, (j + 0.5f) / kGrid * 2 - 1);
      glm::vec4 n = inverse * glm::vec4(ndc, -1, 1), f = inverse * glm::vec4(ndc, 1, 1);
      const glm::vec3 a = glm::vec3(n) / n.w, b = glm::vec3(f) / f.w;
      bool onMap = false;
      if (a.y > 0 && b.y < 0) {
        const glm::vec3 hit = a + (b - a) * (a.y / (a.y - b.y));
        onMap = std::any_of(ground.begin(), ground.end(), [&](const Rect& r) {
          return r.Contains({hit.x, hit.z});
        });
      }
      if (!onMap) ++outside;
    }
  return static_cast<float>(outside) / (kGrid * kGrid);
}

struct Spawn {
  int seed;
  bool asManiac;
};

struct Seen {
  float worst = 0;
  std::string where;
  float nearestEdge = 1;  // of the player's point on screen, as a fraction of the picture
};

// Every spawn of both sides, each screen's camera settled over it (the player stands still).
Seen Look(const Screen& screen, bool framed) {
  Seen seen;
  for (bool asManiac : {false, true})
    for (int seed = 1; seed <= kSeeds; ++seed) {
      fbtest::SceneTestContext ctx(1.0f / 60.0f, seed);
      const std::string old = fb::SceneManager::sceneDirectory();
      fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
      const bool loaded = static_cast<bool>(fb::SceneManager::LoadImmediately("Game2"));
      fb::SceneManager::SetSceneDirectory(old);
      if (!loaded) {
        ADD_FAILURE() << "Game2 did not load";
        return seen;
      }
      fb::Screen::SetSize(screen.width, screen.height);
      ctx.Step(1);
      fb::GameController::instance->StartGame(asManiac);
      ctx.Step(30);
      fb::CameraFollow* follow = fb::CameraFollow::instance.get();
      fb::Camera* camera = fb::Camera::main();
      if (!follow || !camera) {
        ADD_FAILURE() << "no follow camera";
        return seen;
      }
      if (!framed) follow->framing = nullptr;
      // Settled: where the smoothing would bring it with the player standing there.
      follow->lerpOn = false;
      follow->Adapt();
      const float share = OutsideShare(*camera, MapGround(ctx.scene()));
      const glm::vec3 p = camera->WorldToViewportPoint(
          fb::GameController::instance->player->transform().position());
      const glm::vec3 at = fb::GameController::instance->player->transform().position();
      if (share > seen.worst) {
        seen.worst = share;
        seen.where = std::string(asManiac ? "maniac" : "kid") + " seed " + std::to_string(seed) +
                     " at (" + std::to_string(at.x) + ", " + std::to_string(at.z) + ")";
      }
      seen.nearestEdge = std::min({seen.nearestEdge, p.x, 1 - p.x, p.y, 1 - p.y});
    }
  return seen;
}

class CameraFramingOnTheMap : public ::testing::TestWithParam<Screen> {};

TEST_P(CameraFramingOnTheMap, shows_little_beyond_the_map_and_keeps_the_player_in_the_picture) {
  const Seen seen = Look(GetParam(), /*framed=*/true);
  EXPECT_LE(seen.worst, kMostOutside) << "worst: " << seen.where;
  EXPECT_GE(seen.nearestEdge, 0.1f) << "the player came near the picture's edge";
}

INSTANTIATE_TEST_SUITE_P(Screens, CameraFramingOnTheMap, ::testing::ValuesIn(kScreens),
                         fbtest::ParamName());

// The fault the framing mends, on the phone in portrait and in landscape: the scene's view alone
// shows the void at these spawns.
TEST(CameraFraming, without_it_the_spawns_near_the_walls_show_the_void) {
  for (const Screen& s : {kScreens[1], kScreens[4]}) {
    SCOPED_TRACE(s.name);
    const Seen seen = Look(s, /*framed=*/false);
    EXPECT_GT(seen.worst, 0.3f) << seen.where;
  }
}

}  // namespace
