#include "app/Play.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "app/DevToolsBridge.h"
#include "app/Hints.h"
#include "app/MatchDriver.h"
#include "app/MatchWatch.h"
#include "app/PlayerSettings.h"
#include "app/Runner.h"
#include "app/SoundCues.h"
#include "engine/audio/Audio.h"
#include "engine/camera/Camera.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"
#include "engine/platform/Window.h"
#include "engine/render/HintBanner.h"
#include "engine/render/PauseOverlay.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SettingsPanel.h"
#include "engine/render/UIRenderer.h"
#include "engine/time/Time.h"

namespace fb::app {

namespace {

// A frame that took longer than this (a stall, a breakpoint, a dragged window) is played as
// this long, so the characters do not jump across the map.
constexpr float kLongestFrame = 0.1f;
// Frames a screenshot run draws before the captured one: enough for every GL object to exist.
constexpr long long kCaptureDrawnFrames = 3;

struct Toggles {
  bool paused = false;     // Escape
  bool inspector = false;  // F2
  bool overlay = false;    // F3
  bool navmesh = true;     // F4: the navigation mesh in the overlay
};

}  // namespace

int RunWindow(const Options& given) {
  Options o = given;
  const bool capture = !o.screenshot.empty();
  if (capture && o.frames == 0) {
    std::fprintf(stderr, "fusebox: --screenshot needs at least one frame (--frames N with N >= 1)\n");
    return 2;
  }
  const long long captureFrame = o.frames > 0 ? o.frames : 1;
  // A played game keeps its log and its match notifications in the user's folder; a screenshot
  // run writes only what its flags name.
  if (!capture) {
    const std::string pref = platform::Window::PrefPath();
    if (!pref.empty()) {
      if (o.logFile.empty()) o.logFile = pref + "fusebox.log";
      if (o.analyticsFile.empty()) o.analyticsFile = pref + "analytics.jsonl";
    }
  }
  if (capture) {
    // Fail before rendering anything when the picture could not be written anyway.
    FILE* f = std::fopen(o.screenshot.c_str(), "wb");
    if (!f) {
      std::fprintf(stderr, "fusebox: cannot write the screenshot %s\n", o.screenshot.c_str());
      return 1;
    }
    std::fclose(f);
  }

  std::string error;
  MatchDriver driver(o);
  if (!SetUpMatch(o, driver, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }

  // A screenshot run shows the defaults (or the named file) and never writes the player's file.
  PlayerSettings settings;
  {
    std::string path = o.settingsFile;
    if (path.empty() && !capture) {
      const std::string pref = platform::Window::PrefPath();
      if (!pref.empty()) path = pref + "settings.json";
    }
    settings.Load(path, !capture);
  }
  if (o.openSettings) settings.OpenPanel();

  platform::Window window;
  platform::WindowConfig config;
  config.multisamples = 4;
  config.width = o.width;
  config.height = o.height;
  config.fullscreen = o.fullscreen;
  config.vsync = !capture;
  config.requireDisplay = !capture;
  if (!window.Open(config, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  render::Renderer renderer;
  if (!renderer.Init(error)) {
    std::fprintf(stderr, "fusebox: the renderer cannot start: %s\n", error.c_str());
    return 1;
  }
  render::UIRenderer ui;
  // Sound only in a played window: screenshot runs and headless runs open no audio device.
  audio::Audio audio;
  if (!capture) {
    std::string why;
    if (!audio.Open(why)) Log::Warning(why + "; the game plays silent");
  }
  SoundCues cues;
  Hints hints;
  MatchView view;
  MatchMoments moments;

  glm::ivec2 drawable = window.drawableSize();
  Screen::SetSize(drawable.x, drawable.y);
  LoadResult loaded = SceneManager::LoadImmediately(o.scene);
  if (!loaded) {
    std::fprintf(stderr, "fusebox: %s\n", loaded.error.message().c_str());
    return 1;
  }

  Toggles toggles;
  bool quit = false;
  long long frame = 0;
  float lastFrameSeconds = 0;
  double last = platform::Window::Now();
  int exitCode = 0;

  auto draw = [&] {
    Scene* scene = SceneManager::active();
    settings.Apply(renderer, window.multisamples());
    renderer.Render(scene, scene ? Camera::main() : nullptr, drawable.x, drawable.y);
    window.BeginImGuiFrame();
    if (scene) ui.Draw(*scene, drawable.x, drawable.y);
    render::DrawHintBanner(hints.text(), hints.opacity());
    if (scene && toggles.overlay) {
      OverlayStats stats{lastFrameSeconds, renderer.stats().drawCalls + window.imguiDrawCalls()};
      DrawOverlay(stats, CollectDebugAgents(*scene), toggles.navmesh);
    }
    if (scene && toggles.inspector) DrawInspector(*scene, &toggles.inspector);
    if (toggles.paused && !settings.panelOpen()) {
      render::PauseChoice c = render::DrawPauseOverlay();
      if (c != render::PauseChoice::None) audio.Play(audio::Sound::Click);
      if (c == render::PauseChoice::Continue) toggles.paused = false;
      if (c == render::PauseChoice::Settings) settings.OpenPanel();
      if (c == render::PauseChoice::Quit) quit = true;
    }
    if (settings.Draw(view.onMenu && !toggles.paused, lastFrameSeconds)) audio.Play(audio::Sound::Click);
    window.EndImGuiFrame();
  };

  int presentInterval = 1;  // what the window was opened with
  while (!quit) {
    // The game chooses how many display refreshes a frame lasts; 0 (never set) keeps one.
    const int wanted = std::max(Time::vSyncCount, 1);
    if (!capture && wanted != presentInterval) {
      presentInterval = wanted;
      window.SetPresentInterval(presentInterval);
    }
    platform::WindowEvents ev = window.Pump();
    if (ev.quit) break;
    if (!capture) {
      if (ev.escape) toggles.paused = !toggles.paused;
      if (ev.toggleInspector) toggles.inspector = !toggles.inspector;
      if (ev.toggleStats) toggles.overlay = !toggles.overlay;
      if (ev.toggleDebugLines) toggles.navmesh = !toggles.navmesh;
      if (ev.toggleMute) settings.ToggleMute();
    }
    audio.SetVolume(settings.values.EffectiveEffectsVolume());
    // Leaving the window pauses the match until the player comes back and continues it. A
    // screenshot run ignores focus: under a bare X server the window may never get it.
    if (!capture && window.inactive()) toggles.paused = true;
    // The settings box over the start menu holds the game like the pause box does.
    const bool hold = !capture && (toggles.paused || settings.panelOpen());
    window.pointerBlocked = hold;
    const double now = platform::Window::Now();
    const float realDt = static_cast<float>(now - last);
    last = now;
    lastFrameSeconds = realDt;
    if (!capture && window.minimised()) {
      window.WaitForEvents(100);
      continue;
    }
    drawable = window.drawableSize();
    Screen::SetSize(drawable.x, drawable.y);

    // A screenshot run draws only its last frames: the game does not depend on drawing, and a
    // long match then takes seconds, not minutes, under a software renderer.
    const bool drawn = !capture || frame + kCaptureDrawnFrames >= captureFrame;
    if (hold) {
      cues.Silence(audio);
      draw();
    } else {
      const float dt = capture ? o.dt : std::clamp(realDt, 0.0001f, kLongestFrame);
      driver.BeforeFrame(frame);
      SceneManager::Frame(dt, drawn ? std::function<void()>(draw) : std::function<void()>());
      ++frame;
      const MatchView now = Observe();
      moments = Compare(view, now);
      view = now;
      cues.Update(view, moments, dt, audio);
      if (hints.Update(view, settings.values, dt)) settings.Save();
    }
    if (capture && frame >= captureFrame) {
      if (!render::WriteScreenshot(o.screenshot, drawable.x, drawable.y, error)) {
        std::fprintf(stderr, "fusebox: %s\n", error.c_str());
        exitCode = 1;
      } else {
        std::printf("Wrote %s (%dx%d) after %lld frames, %.2f s of game time\n", o.screenshot.c_str(), drawable.x,
                    drawable.y, frame, Time::timeAsDouble);
        PrintResult(driver.Result());
      }
      break;
    }
    if (drawn) window.Swap();
    if (!capture && o.frames >= 0 && frame >= o.frames) break;
  }

  settings.SaveIfChanged();
  audio.Close();
  SceneManager::CancelPendingLoad();
  SceneManager::Unload();
  renderer.Shutdown();
  window.Close();
  return exitCode;
}

}  // namespace fb::app
