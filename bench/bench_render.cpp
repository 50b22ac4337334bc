// Frame time of the windowed game: a Game2 match at 1280 x 720 (the kid side on autopilot, the
// HUD up), against a bare clear-and-swap loop on the same window, and the drawing alone with the
// match frozen. Needs a display; under a software renderer run it as
//   LP_NUM_THREADS=2 xvfb-run -a -s '-screen 0 1280x720x24' build/release/bench/bench_render
// (LP_NUM_THREADS defaults to 2 here). Every frame ends with glFinish, so a frame's time covers
// the GPU's work too. BM_Game2Smooth gives the smooth-edge figures: every combination of the edge
// filter, the soft shadows and the light shafts. Counters: draw calls
// of the 3D passes and of the UI, instances, triangles (for the camera, and into the shadow map).
// BM_Game2Smooth and BM_Game2Steps give the CPU time of the whole process (the software renderer's
// threads too): on a shared machine it moves less with the load than the wall time does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/headless/MatchDriver.h"
#include "engine/EngineTypes.h"
#include "engine/camera/Camera.h"
#include "engine/log/Log.h"
#include "engine/platform/Window.h"
#include "engine/random/Random.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "engine/render/UIRenderer.h"
#include "engine/runtime/SceneManager.h"
#include "game/GameTypes.h"
#include "game/control/CameraFollow.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kDt = 1.0f / 60.0f;
// Where the match frames' camera stands (its follow offset and pitch as the scene has them).
constexpr glm::vec3 kCameraSpot{7.4712f, 9.5f, 5.8077f};

// One window, renderer and UI for the whole program (a GL context per benchmark would measure
// context creation).
struct Gfx {
  fb::platform::Window window;
  fb::render::Renderer renderer;
  fb::render::UIRenderer ui;
  std::string error;
  bool ok = false;

  Gfx() {
    setenv("LP_NUM_THREADS", "2", 0);
    fb::RegisterEngineTypes();
    fb::RegisterGameTypes();
    fb::Log::ClearSinks();
    fb::Log::SetMinLevel(fb::LogLevel::Error);
    fb::Log::AddSink(std::make_shared<fb::MemorySink>());
    fb::platform::WindowConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.vsync = false;
    ok = window.Open(config, error) && renderer.Init(error);
  }
  ~Gfx() {
    fb::SceneManager::Unload();
    renderer.Shutdown();
    window.Close();
  }
  glm::ivec2 size() const { return window.drawableSize(); }

  void Draw() {
    glm::ivec2 d = size();
    fb::Scene* scene = fb::SceneManager::active();
    // As the game's window does: the HUD laid out while the shadow map is drawn.
    renderer.Render(scene, scene ? fb::Camera::main() : nullptr, d.x, d.y, [&] {
      window.BeginImGuiFrame();
      if (scene) ui.Draw(*scene, d.x, d.y);
      window.LayOutImGuiFrame();
    });
    window.DrawImGuiFrame();
  }
  void Present() {
    window.Swap();
    glFinish();
  }
};

Gfx& G() {
  static Gfx gfx;
  return gfx;
}

bool Ready(benchmark::State& state) {
  if (G().ok) return true;
  state.SkipWithError(("no window: " + G().error).c_str());
  return false;
}

// A match of Game2 some way in: the side picked by a real click, the kid on autopilot.
struct Match {
  fb::app::Options options;
  std::unique_ptr<fb::app::MatchDriver> driver;
  long long frame = 0;

  bool Start(long long warmFrames) {
    options.start = "kid";
    options.autopilot = true;
    options.seed = 3;
    fb::Random::InitState(options.seed);
    fb::SceneManager::ResetClock();
    driver = std::make_unique<fb::app::MatchDriver>(options);
    std::string error;
    glm::ivec2 d = G().size();
    fb::Screen::SetSize(d.x, d.y);
    if (!driver->Prepare(error) || !fb::SceneManager::LoadImmediately("Game2")) return false;
    // Played without drawing up to the moment measured: the kids spread out, the HUD is up.
    while (frame < warmFrames) Step(false);
    // From here on the camera stays where it is put, whatever the kid does: the frames measured
    // show the same part of the map however the AI plays, so renderer builds compare alike
    // across game changes. The spot is where the follow camera stood at frame 600 of seed 3 with
    // the AI of December 2026.
    if (fb::CameraFollow::instance) fb::CameraFollow::instance->target = nullptr;
    fb::Camera* camera = fb::Camera::main();
    if (!camera) return false;
    camera->transform().SetPosition(kCameraSpot);
    return true;
  }
  void Step(bool draw) {
    ++frame;
    if (draw) {
      driver->Step(kDt, [] { G().Draw(); });
      G().Present();
    } else {
      driver->Step(kDt);
    }
  }
};

// Starts a match for a benchmark of Game2's frames; false, with the benchmark skipped and the
// reason given, when there is no window or the map does not load.
bool StartMatch(benchmark::State& state, Match& m) {
  if (!Ready(state)) return false;
  if (!m.Start(600)) {
    state.SkipWithError("Game2 did not load");
    return false;
  }
  return true;
}

// The renderer's switches back as a new renderer has them, for the benchmarks that follow.
void RestoreRendererDefaults() {
  const fb::render::Renderer defaults;
  fb::render::Renderer& r = G().renderer;
  r.shadows = defaults.shadows;
  r.shadowMapSize = defaults.shadowMapSize;
  r.antiAliasing = defaults.antiAliasing;
  r.softShadows = defaults.softShadows;
  r.lightShafts = defaults.lightShafts;
}

void Report(benchmark::State& state) {
  const fb::render::RenderStats& s = G().renderer.stats();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw3d"] = s.drawCalls;
  state.counters["drawUI"] = G().window.imguiDrawCalls();
  state.counters["instances"] = static_cast<double>(s.instances);
  state.counters["triangles"] = static_cast<double>(s.triangles);
  state.counters["shadowTris"] = static_cast<double>(s.shadowTriangles);
  state.counters["casters"] = static_cast<double>(s.casters);
  if (s.edgeStrips) state.counters["strips"] = static_cast<double>(s.edgeStrips);
}

void BM_ClearAndSwap(benchmark::State& state) {
  if (!Ready(state)) return;
  glm::ivec2 d = G().size();
  for (auto _ : state) {
    glViewport(0, 0, d.x, d.y);
    glClearColor(0.3f, 0.4f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    G().Present();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The whole frame a player gets: the match steps, then the scene and the HUD are drawn.
// Argument: the shadow map's size in texels (0: no shadows).
void BM_Game2Frame(benchmark::State& state) {
  Match m;
  if (!StartMatch(state, m)) return;
  G().renderer.shadows = state.range(0) != 0;
  if (state.range(0)) G().renderer.shadowMapSize = static_cast<int>(state.range(0));
  for (auto _ : state) m.Step(true);
  Report(state);
  RestoreRendererDefaults();
}
BENCHMARK(BM_Game2Frame)
    ->Arg(2048)
    ->Arg(1024)
    ->Arg(512)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Smooth edges: argument 0 the edge filter over the picture, argument 1 the softer shadow edges,
// argument 2 the camera's light shafts (1: on).
void BM_Game2Smooth(benchmark::State& state) {
  Match m;
  if (!StartMatch(state, m)) return;
  G().renderer.antiAliasing = state.range(0) != 0;
  G().renderer.softShadows = state.range(1) != 0;
  G().renderer.lightShafts = state.range(2) != 0;
  for (auto _ : state) m.Step(true);
  Report(state);
  RestoreRendererDefaults();
}
BENCHMARK(BM_Game2Smooth)
    ->MeasureProcessCPUTime()
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// The frame's overlap of this thread's work with the GPU's, on and off in one binary: argument
// 0 hands each pass to the GPU as it is finished (Renderer::handOffPasses), argument 1 lays the
// HUD out while the shadow map is drawn (0: after the scene, as a frame without it would).
// Anti-aliasing and soft shadows on, shafts off (BM_Game2Smooth/1/1/0 is the row with both on).
void BM_Game2Overlap(benchmark::State& state) {
  Match m;
  if (!StartMatch(state, m)) return;
  fb::render::Renderer& r = G().renderer;
  r.antiAliasing = true;
  r.softShadows = true;
  r.lightShafts = false;
  const bool handOff = r.handOffPasses;
  r.handOffPasses = state.range(0) != 0;
  const bool hudMeanwhile = state.range(1) != 0;
  for (auto _ : state) {
    m.driver->Step(kDt, [&] {
      glm::ivec2 d = G().size();
      fb::Scene* scene = fb::SceneManager::active();
      auto hud = [&] {
        G().window.BeginImGuiFrame();
        if (scene) G().ui.Draw(*scene, d.x, d.y);
        G().window.LayOutImGuiFrame();
      };
      const fb::Camera* camera = scene ? fb::Camera::main() : nullptr;
      if (hudMeanwhile) {
        r.Render(scene, camera, d.x, d.y, hud);
      } else {
        r.Render(scene, camera, d.x, d.y);
        hud();
      }
      G().window.DrawImGuiFrame();
    });
    G().Present();
    ++m.frame;
  }
  r.handOffPasses = handOff;
  Report(state);
  RestoreRendererDefaults();
}
BENCHMARK(BM_Game2Overlap)
    ->MeasureProcessCPUTime()
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// A fixed number of frames of BM_Game2Smooth's match (arguments: its three switches, then the
// frame count), for counting instructions where wall time is too noisy:
//   valgrind --tool=callgrind bench_render --benchmark_filter='Game2Count/0/1/1/8/'
// and again with 24 frames; the difference of the totals over 16 is one frame's instructions
// (the software renderer's threads included), the start-up and the warm-up cancelling out.
void BM_Game2Count(benchmark::State& state) {
  Match m;
  if (!StartMatch(state, m)) return;
  G().renderer.antiAliasing = state.range(0) != 0;
  G().renderer.softShadows = state.range(1) != 0;
  G().renderer.lightShafts = state.range(2) != 0;
  for (auto _ : state)
    for (int64_t i = 0; i < state.range(3); ++i) m.Step(true);
  Report(state);
  RestoreRendererDefaults();
}
BENCHMARK(BM_Game2Count)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {8, 24}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where the frame goes: the match frame of BM_Game2Smooth (same arguments) with the GPU waited
// for after every step, so each step's time covers its own drawing. Counters: the median
// milliseconds per step over the run (sim: the match's own step; ui: the HUD, its layout and its
// drawing; present: the swap to the display). The HUD's layout and the collection of the edge
// filter's lines run while the shadow map is drawn, so they count in the opaque step too (and
// the layout in ui as well). The waits cost a little, so the steps add up to more than a frame.
void BM_Game2Steps(benchmark::State& state) {
  Match m;
  if (!StartMatch(state, m)) return;
  fb::render::Renderer& r = G().renderer;
  r.antiAliasing = state.range(0) != 0;
  r.softShadows = state.range(1) != 0;
  r.lightShafts = state.range(2) != 0;
  r.timeSteps = true;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  constexpr size_t kSteps = static_cast<size_t>(fb::render::RenderStep::Count);
  std::vector<std::array<double, kSteps + 3>> frames;
  for (auto _ : state) {
    std::array<double, kSteps + 3> f{};
    Clock::time_point drawStart{}, drawEnd{};
    const Clock::time_point start = Clock::now();
    m.driver->Step(kDt, [&] {
      drawStart = Clock::now();
      glm::ivec2 d = G().size();
      fb::Scene* scene = fb::SceneManager::active();
      double layOut = 0;
      r.Render(scene, scene ? fb::Camera::main() : nullptr, d.x, d.y, [&] {
        const Clock::time_point t = Clock::now();
        G().window.BeginImGuiFrame();
        if (scene) G().ui.Draw(*scene, d.x, d.y);
        G().window.LayOutImGuiFrame();
        layOut = ms(t, Clock::now());
      });
      const Clock::time_point uiStart = Clock::now();
      G().window.DrawImGuiFrame();
      glFinish();
      drawEnd = Clock::now();
      f[kSteps + 1] = layOut + ms(uiStart, drawEnd);
    });
    const Clock::time_point stepped = Clock::now();
    G().Present();
    f[kSteps + 2] = ms(stepped, Clock::now());
    f[kSteps] = ms(start, stepped) - ms(drawStart, drawEnd);
    for (size_t i = 0; i < kSteps; ++i) f[i] = r.stats().stepMs[i];
    frames.push_back(f);
    ++m.frame;
  }
  r.timeSteps = false;
  Report(state);
  static const char* const kNames[kSteps + 3] = {"clear",   "upload",  "shadow", "opaque",
                                                 "figures", "transl.", "edges",  "shafts",
                                                 "sim",     "ui",      "present"};
  for (size_t i = 0; i < kSteps + 3; ++i) {
    std::vector<double> v;
    for (const auto& f : frames) v.push_back(f[i]);
    if (v.empty()) break;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    state.counters[kNames[i]] = v[v.size() / 2];
  }
  RestoreRendererDefaults();
}
BENCHMARK(BM_Game2Steps)
    ->MeasureProcessCPUTime()
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Drawing alone: the same match frozen, each frame drawn again.
void BM_Game2DrawOnly(benchmark::State& state) {
  Match m;
  if (!StartMatch(state, m)) return;
  for (auto _ : state) {
    G().Draw();
    G().Present();
  }
  Report(state);
}
BENCHMARK(BM_Game2DrawOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
