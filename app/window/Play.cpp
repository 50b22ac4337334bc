#include "app/window/Play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/headless/DevToolsBridge.h"
#include "app/headless/Hints.h"
#include "app/headless/HudBanners.h"
#include "app/headless/MatchDriver.h"
#include "app/headless/MatchWatch.h"
#include "app/headless/Replay.h"
#include "app/headless/Runner.h"
#include "app/window/OnlineScreen.h"
#include "app/window/PlayerSettings.h"
#include "app/window/SoundCues.h"
#include "app/window/UiSnapshot.h"
#include "engine/audio/Audio.h"
#include "engine/camera/Camera.h"
#include "engine/file/OutputFile.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/nav/NavMeshSystem.h"
#include "engine/platform/FrameLoop.h"
#include "engine/platform/Window.h"
#include "engine/render/Controls.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/HintBanner.h"
#include "engine/render/PauseOverlay.h"
#include "engine/render/PropertyPanel.h"
#include "engine/render/RenderScale.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SettingsPanel.h"
#include "engine/render/UIRenderer.h"
#include "engine/runtime/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/ai/AIDiagnostics.h"
#include "game/core/Difficulty.h"

namespace fb::app {

namespace {

// A frame that took longer than this (a stall, a breakpoint, a dragged window) is played as
// this long, so the characters do not jump across the map.
constexpr float kLongestFrame = 0.1f;
// Frames a screenshot run draws before the captured one: enough for every GL object to exist.
constexpr long long kCaptureDrawnFrames = 3;
// A catch felt in the hand: short enough not to annoy, long enough to notice.
constexpr int kBuzzMilliseconds = 120;
constexpr const char* kEndOfReplay = "End of the replay";
constexpr const char* kNothingKept =
    "Nothing will be kept: the game cannot write to its data folder";
// How long a notice (what the session will not keep) stays on screen.
constexpr float kNoticeSeconds = 8.0f;

// A new match asked for from outside the frame loop (the page, when its address's seed
// changes): the seed, taken up at the start of the window's next frame.
std::optional<int> requestedSeed;
// The page's hold on the scene's pixel cost (-1: as the options say) and what it reads back: the
// render scale of the last frame drawn.
int requestedPixelCost = -1;
float requestedBudget = 0;  // seconds a frame may take (0: the display's 1/60 s)
float currentRenderScale = 1.0f;

struct Toggles {
  bool paused = false;     // Escape
  bool inspector = false;  // F2
  DebugViews debug;        // F3, F4
};

// A played window: everything its frames need, owned here rather than on RunWindow's stack
// (in the browser that stack is gone once the frame loop starts).
class PlayedWindow {
 public:
  explicit PlayedWindow(const Options& o)
      : o(o),
        capture(!o.screenshot.empty()),
        captureFrame(o.frames > 0 ? o.frames : 1),
        driver(std::make_unique<MatchDriver>(this->o)) {}

  // Everything before the first frame; false with the program's exit code in `exitCode`.
  bool Open();
  // One frame; false once the run is over.
  bool Frame();
  // After the last frame: unload and close. Returns the program's exit code.
  int Close();
  // What the screen shows now (app/window/UiSnapshot.h).
  std::string Snapshot() const {
    return UiSnapshot(SceneManager::active(), drawable,
                      {render::DisplayWidth(), render::DisplayHeight()}, window.keyboardInUse());
  }

 private:
  // Open's steps, in its order; each false with the reason in `error`.
  bool CheckScreenshot(std::string& error);
  // The per-user folder: the default log, notifications, settings and replays go there when it
  // can be written; otherwise the session keeps nothing there and the notice says so.
  void UseUserFolder();
  bool ReadReplay(std::string& error);
  void LoadSettings();
  bool OpenScreen(std::string& error);  // the window, the renderer and the sound
  // The map (or the replay) loaded, once the navigation backend is there: in the browser the
  // page may start the program before its navigation library has arrived, and the first
  // frames only wait for it (the page's loading screen stays until the first picture).
  bool StartFirstMatchWhenReady(std::string& error);
  bool StartFirstMatch(std::string& error);

  // Frame's steps, in its order.
  // A new match the page asked for; false if it could not start.
  bool TakeMatchRequest();
  // The window's events and what they switch; false when the window was closed.
  bool TakeEvents();
  bool ReplayOver() const;
  // The game's frame time for a frame that took `realDt` of wall time.
  float FrameTime(float realDt) const;
  // The recorded frame's screen size and input; its frame time.
  float FeedReplayFrame();
  // One step of the match (drawn or not), and its recording.
  void Step(float dt, bool drawn);
  // What the step changed for the sounds, the hints and the replay files.
  void FollowMatch(float dt);
  void WriteScreenshot();

  void Draw();
  // The render scale for this frame, from the last frame's time.
  void UpdateScale(float frameSeconds);
  // A new recording from the session's state now: before the first load, or before a frame
  // that reloads the scene (`reload`).
  void BeginRecording(const std::string& scene, bool reload);
  void SaveReplay();
  bool NewMatch(int seed);

  Options o;
  const bool capture;
  const long long captureFrame;
  std::unique_ptr<MatchDriver> driver;  // one per match started from the map's start
  platform::Window window;
  render::Renderer renderer;
  // The 3D scene's resolution, from the frame time (or pinned by --render-scale or the settings).
  render::RenderScale scale;
  render::UIRenderer ui;
  PlayerSettings settings;
  OnlineScreen online;  // "Play online" and the room's boxes (the page only)
  audio::Audio audio;
  SoundCues cues;
  Hints hints;
  MatchView view;
  // Every played match is recorded; --replay plays a recording back instead of the player.
  bool recording = false;
  ReplayRecorder recorder;
  long long savedFrames = 0;  // frames in the last replay file written
  std::string replayPath;     // this match's file once written (later saves replace it)
  Replay playback;
  bool playingBack = false;
  Difficulty::Level menuDifficulty = Difficulty::Level::Normal;  // the menu's level last seen
  size_t nextEvent = 0, nextSize = 0;
  glm::ivec2 drawable{0, 0};
  Toggles toggles;
  std::string dataFolder;         // "" when nothing can be kept in the user's folder
  std::string dataFolderWarning;  // what the session will not keep, for the terminal
  std::string notice;             // said once on screen, over the hints, while noticeLeft > 0
  float noticeLeft = 0;           // seconds
  int pixelCost = 0;              // --pixel-cost, or the page's fusebox_set_pixel_cost
  bool quit = false;
  bool firstMatchStarted = false;
  float lastFrameSeconds = 0;
  double last = 0;
  int presentInterval = 1;  // what the window was opened with
  bool closed = false;

 public:
  int exitCode = 0;
};

bool PlayedWindow::Open() {
  if (capture && o.frames == 0) {
    std::fprintf(stderr,
                 "fusebox: --screenshot needs at least one frame (--frames N with N >= 1)\n");
    exitCode = 2;
    return false;
  }
  UseUserFolder();
  exitCode = 1;
  std::string error;
  if (!CheckScreenshot(error) || !ReadReplay(error) || !SetUpMatch(o, *driver, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return false;
  }
  if (!dataFolderWarning.empty()) Log::Warning(dataFolderWarning);
  LoadSettings();
  if (!OpenScreen(error) || !StartFirstMatchWhenReady(error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return false;
  }
  last = platform::Window::Now();
  exitCode = 0;
  return true;
}

bool PlayedWindow::CheckScreenshot(std::string& error) {
  // Fail before rendering anything when the picture could not be written anyway.
  return !capture || CheckWholeTarget(o.screenshot, "screenshot", error);
}

void PlayedWindow::UseUserFolder() {
  // A played game keeps its log, its match notifications, its settings and its replays in the
  // user's folder; a screenshot run writes only what its flags name. A folder that cannot be
  // made or written does not stop the game: it plays, keeps nothing there, and says so once.
  if (capture) return;
  std::string why;
  const std::string pref = platform::Window::PrefPath(&why);
  if (pref.empty() && why.empty()) return;  // the platform keeps no files for us
  if (pref.empty()) {
    why = "the data folder cannot be made (" + why + ")";
  } else if (CheckWholeTarget(pref + "settings.json", "", why)) {
    dataFolder = pref;
    if (o.logFile.empty()) o.logFile = pref + "fusebox.log";
    if (o.analyticsFile.empty()) o.analyticsFile = pref + "analytics.jsonl";
    return;
  }
  // Said through the log once it is set up (the terminal, like the sound device's warning): the
  // game goes on, and "fusebox: " on standard error is kept for what stops it.
  dataFolderWarning =
      "the settings, the replays and the log of this session will not be kept: " + why;
  notice = kNothingKept;
  noticeLeft = kNoticeSeconds;
}

bool PlayedWindow::ReadReplay(std::string& error) {
  if (!o.replayFile.empty()) {
    if (!LoadReplay(o.replayFile, playback, error)) return false;
    // Its seats' steering is no pointer input the window could feed: it would sit on the menu.
    if (playback.online)
      return error = o.replayFile +
                     ": an online match's replay plays headless (fusebox run --replay " +
                     o.replayFile + ")",
             false;
    playingBack = true;
    o = ReplayOptions(o, playback);
    o.width = playback.screen.x;
    o.height = playback.screen.y;
  }
  recording = (!capture || !o.recordFile.empty()) && !playingBack;
  // A recording that could not be written is an error now, not a warning after the match.
  return !recording || o.recordFile.empty() || CheckWholeTarget(o.recordFile, "replay", error);
}

void PlayedWindow::LoadSettings() {
  // A screenshot run shows the defaults (or the named file) and never writes the player's file.
  std::string path = o.settingsFile;
  bool persist = !capture;
  if (path.empty() && !capture) {
    // The player's choices still apply from a folder that cannot be written.
    const std::string pref = platform::Window::PrefPath();
    if (!pref.empty()) path = pref + "settings.json";
    persist = !dataFolder.empty();
  }
  settings.Load(path, persist);
  // The menu opens at the level chosen last time, unless the command line names one; a replay
  // plays its own, and a screenshot run what its flags say.
  if (!capture && !playingBack && !o.difficultyGiven)
    Difficulty::FromKey(settings.values.difficulty, Difficulty::chosen);
  menuDifficulty = Difficulty::chosen;
  if (o.openSettings) settings.OpenPanel();
  settings.deviceLocales = platform::Window::PreferredLocales();
  pixelCost = o.pixelCost;
}

bool PlayedWindow::OpenScreen(std::string& error) {
  platform::WindowConfig config;
  // No multisampled window: the renderer smooths edges with a filter of its own (a software
  // renderer pays for every sample, even with multisampling switched off).
  config.width = o.width;
  config.height = o.height;
  config.fullscreen = o.fullscreen;
  config.vsync = !capture;
  config.requireDisplay = !capture;
  if (!window.Open(config, error)) return false;
  // The renderer's GL objects live where it draws: on the scene's canvas when there is one.
  const bool sceneCanvas = window.UseSceneCanvas(0, 0);
  const bool started = renderer.Init(error);
  if (sceneCanvas) window.UseHudCanvas(false);
  if (!started) {
    error = "the renderer cannot start: " + error;
    return false;
  }
  // Sound only in a played window: screenshot runs and headless runs open no audio device.
  if (!capture) {
    std::string why;
    if (!audio.Open(why)) Log::Warning(why + "; the game plays silent");
  }
  return true;
}

bool PlayedWindow::StartFirstMatchWhenReady(std::string& error) {
  if (firstMatchStarted || !NavMeshSystem::BackendReady()) return true;
  if (!StartFirstMatch(error)) return false;
  firstMatchStarted = true;
  return true;
}

bool PlayedWindow::StartFirstMatch(std::string& error) {
  drawable = window.drawableSize();
  Screen::SetSize(drawable.x, drawable.y);
  if (playingBack) {
    Screen::SetSize(playback.screen.x, playback.screen.y);
    return StartReplay(playback, error);
  }
  if (recording) BeginRecording(o.scene, /*reload=*/false);
  LoadResult loaded = SceneManager::LoadImmediately(o.scene);
  if (!loaded) {
    error = loaded.error.message();
    return false;
  }
  return true;
}

void PlayedWindow::UpdateScale(float frameSeconds) {
  // The option pins it for the run, else the player's setting; a screenshot run draws at full
  // size unless told (its picture must not depend on how fast the machine was).
  const float pin = o.renderScaleGiven ? o.renderScale
                    : capture          ? 1.0f
                                       : settings.values.renderScale;
  scale.Pin(pin);
  scale.SetFloor(render::RenderScale::FloorFor(drawable.x, drawable.y));
  if (requestedBudget > 0) scale.targetSeconds = requestedBudget;
  scale.Update(frameSeconds);
  currentRenderScale = scale.scale();
  if (requestedPixelCost >= 0) pixelCost = requestedPixelCost;
}

void PlayedWindow::BeginRecording(const std::string& scene, bool reload) {
  recorder.Begin(scene, o.seed, drawable, reload, driver->hasher().hashes().size());
  // A driver puts the player's character on autopilot in its first match only: a reload keeps
  // the driver, a new seed (NewMatch) makes a new one.
  recorder.replay().autopilot = o.autopilot && !reload;
  savedFrames = 0;
  replayPath.clear();
}

void PlayedWindow::SaveReplay() {
  if (!recording || recorder.frames() == savedFrames) return;
  // A named file gets every recording (the last match's); the user's folder only matches that
  // were started, one file each.
  std::string folder;
  if (replayPath.empty()) {
    replayPath = o.recordFile;
    if (replayPath.empty()) {
      if (dataFolder.empty() || recorder.replay().side.empty()) return;
      folder = dataFolder + "replays/";
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      replayPath = NewReplayPath(folder);
    }
  }
  std::string error;
  if (!app::SaveReplay(replayPath, recorder.Finish(driver->hasher().hashes(), driver->Result()),
                       error)) {
    Log::Warning(error);
    recording = false;  // reported once; the game goes on unrecorded
    return;
  }
  savedFrames = recorder.frames();
  if (!folder.empty()) PruneReplays(folder, kKeptReplays);
  platform::Window::PersistPrefPath();
}

void PlayedWindow::Draw() {
  Scene* scene = SceneManager::active();
  settings.Apply(renderer);
  renderer.renderScale = scale.scale();
  renderer.pixelCost = pixelCost;
  // The overlay counts the last whole frame's draw calls (this one's are still being made).
  const OverlayStats stats{lastFrameSeconds, renderer.stats().drawCalls + window.imguiDrawCalls()};
  auto hud = [&] {
    window.BeginImGuiFrame();
    render::ClearControlRects();
    render::SetKeyboardInUse(window.keyboardInUse());
    if (scene) ui.Draw(*scene, drawable.x, drawable.y);
    {
      // The window's messages in one column under what the match display shows at the top, one
      // under the other: the end of a replay, a notice, a hint.
      const float perUnit = drawable.y > 0 && render::DisplayHeight() > 0
                                ? static_cast<float>(drawable.y) / render::DisplayHeight()
                                : 1.0f;
      float y = BannersTop() / perUnit;
      const float gap = render::kTargetGap;
      if (ReplayOver()) y = render::DrawHintBanner(kEndOfReplay, 1.0f, y) + gap;
      if (noticeLeft > 0)
        y = render::DrawHintBanner(notice, std::min(1.0f, noticeLeft / 0.5f), y) + gap;
      if (!ReplayOver()) y = render::DrawHintBanner(hints.text(), hints.opacity(), y) + gap;
    }
    if (scene)
      DrawDebugViews(
          toggles.debug, stats,
          toggles.debug.overlay ? CollectDebugAgents(*scene) : std::vector<DebugAgentView>{});
    if (scene && toggles.inspector) DrawInspector(*scene, &toggles.inspector);
    // A touch screen has no Escape key: a button of its own pauses the match.
    if (view.playing && !toggles.paused && !settings.panelOpen() && !window.keyboardInUse() &&
        !capture && render::DrawPauseButton()) {
      audio.Play(audio::Sound::Click);
      toggles.paused = true;
    }
    if (toggles.paused && !settings.panelOpen()) {
      render::PauseChoice c = render::DrawPauseOverlay();
      if (c != render::PauseChoice::None) audio.Play(audio::Sound::Click);
      if (c == render::PauseChoice::Continue) toggles.paused = false;
      if (c == render::PauseChoice::Settings) settings.OpenPanel();
      // Back to the side menu: the map from its start, as "Play again" loads it.
      if (c == render::PauseChoice::Menu) {
        toggles.paused = false;
        SceneManager::Load(o.scene);
      }
      if (c == render::PauseChoice::Quit) quit = true;
    }
    if (settings.Draw(view.onMenu && !toggles.paused && !online.open(), lastFrameSeconds))
      audio.Play(audio::Sound::Click);
    if (!settings.panelOpen() && online.Draw(view.onMenu && !toggles.paused))
      audio.Play(audio::Sound::Click);
    window.LayOutImGuiFrame();
  };
  // The HUD is laid out while the GPU draws the shadow map, and drawn over the finished scene.
  // Not with the inspector open: its edits change the scene, and must not land between the
  // passes of one picture.
  const Camera* camera = scene ? Camera::main() : nullptr;
  int sceneWidth = 0, sceneHeight = 0;
  render::RenderScale::ScaledSize(drawable.x, drawable.y, scale.scale(), sceneWidth, sceneHeight);
  if (window.UseSceneCanvas(sceneWidth, sceneHeight)) {
    // The scene drawn whole on its own canvas at the scale's size (the page stretches it), then
    // the HUD on its full-size canvas over it.
    renderer.renderScale = 1.0f;
    renderer.Render(scene, camera, sceneWidth, sceneHeight);
    window.UseHudCanvas(true);
    hud();
  } else if (toggles.inspector) {
    renderer.Render(scene, camera, drawable.x, drawable.y);
    hud();
  } else {
    renderer.Render(scene, camera, drawable.x, drawable.y, hud);
  }
  window.DrawImGuiFrame();
}

// The map from its start with the shared generator seeded anew, as when the program starts
// with --seed `seed` (the same side button pressed, the same autopilot): the same seed gives the
// same match as a fresh start. The last match's replay is kept first.
bool PlayedWindow::NewMatch(int seed) {
  SaveReplay();
  SceneManager::CancelPendingLoad();
  SceneManager::Unload();
  SceneManager::ResetClock();
  Input::Reset();
  o.seed = seed;
  o.seedGiven = true;
  driver = std::make_unique<MatchDriver>(o);
  std::string error;
  if (!SetUpMatch(o, *driver, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return false;
  }
  // A match from the map's start with a new seed: a recording of its own, like the first.
  if (recording) BeginRecording(o.scene, /*reload=*/false);
  LoadResult loaded = SceneManager::LoadImmediately(o.scene);
  if (!loaded) {
    std::fprintf(stderr, "fusebox: %s\n", loaded.error.message().c_str());
    return false;
  }
  view = MatchView{};
  cues.Silence(audio);
  last = platform::Window::Now();
  return true;
}

bool PlayedWindow::Frame() {
  if (quit) return false;
  if (!firstMatchStarted) {
    std::string error;
    if (!StartFirstMatchWhenReady(error)) {
      std::fprintf(stderr, "fusebox: %s\n", error.c_str());
      exitCode = 1;
      return false;
    }
    if (!firstMatchStarted) return true;  // nothing to draw yet
    last = platform::Window::Now();
  }
  if (!TakeMatchRequest()) {
    exitCode = 1;
    return false;
  }
  if (!TakeEvents()) return false;
  // The settings box over the start menu holds the game like the pause box does.
  const bool replayOver = ReplayOver();
  // A replay that has played out stays on its last frame, in a screenshot run too (which then
  // takes its picture there: --frames past the end of a replay means its end).
  // So do the online room's boxes.
  online.Update();
  if (const std::string problem = online.TakeProblem(); !problem.empty()) {
    notice = problem;
    noticeLeft = kNoticeSeconds;
  }
  const bool hold =
      replayOver || (!capture && (toggles.paused || settings.panelOpen() || online.open()));
  // A replay is played by its recording: the player's pointer does not reach the game.
  window.pointerBlocked = hold || playingBack;
  const double now = platform::Window::Now();
  const float realDt = static_cast<float>(now - last);
  last = now;
  lastFrameSeconds = realDt;
  if (noticeLeft > 0) noticeLeft -= std::min(realDt, kLongestFrame);
  if (!capture && window.minimised()) {
    window.WaitForEvents(100);
    return true;
  }
  drawable = window.drawableSize();
  Screen::SetSize(drawable.x, drawable.y);
  UpdateScale(realDt);

  // A screenshot run draws only its last frames: the game does not depend on drawing, and a
  // long match then takes seconds, not minutes, under a software renderer.
  const long long lastStep =
      playingBack ? std::min(captureFrame, static_cast<long long>(playback.dt.size()))
                  : captureFrame;
  const bool drawn = !capture || driver->frames() + kCaptureDrawnFrames >= lastStep;
  if (hold) {
    cues.Silence(audio);
    Draw();
  } else {
    const float dt = playingBack ? FeedReplayFrame() : FrameTime(realDt);
    Step(dt, drawn);
    FollowMatch(dt);
  }
  if (capture && (driver->frames() >= captureFrame || replayOver)) {
    WriteScreenshot();
    return false;
  }
  if (drawn) window.Swap();
  if (!capture && o.frames >= 0 && driver->frames() >= o.frames) return false;
  return true;
}

bool PlayedWindow::TakeMatchRequest() {
  // A replay plays its own recorded match, and a screenshot run its given frames.
  if (!requestedSeed || playingBack || capture) return true;
  return NewMatch(*std::exchange(requestedSeed, std::nullopt));
}

bool PlayedWindow::TakeEvents() {
  // The game chooses how many display refreshes a frame lasts; 0 (never set) keeps one.
  const int wanted = std::max(Time::vSyncCount, 1);
  if (!capture && wanted != presentInterval) {
    presentInterval = wanted;
    window.SetPresentInterval(presentInterval);
  }
  platform::WindowEvents ev = window.Pump();
  if (ev.quit) return false;
  if (!capture) {
    if (ev.escape) toggles.paused = !toggles.paused;
    if (ev.toggleInspector) toggles.inspector = !toggles.inspector;
    toggles.debug.Press(ev.toggleStats, ev.toggleDebugLines);
    if (ev.toggleMute) settings.ToggleMute();
  }
  audio.SetVolume(settings.values.EffectiveEffectsVolume());
  // The computer players format their diagnostic texts only while something shows them.
  AIDiagnostics::shown = toggles.debug.overlay || toggles.inspector;
  // Leaving the window (or hiding the page) pauses the match until the player comes back and
  // continues it. A screenshot run ignores focus: under a bare X server the window may never
  // get it.
  if (!capture && (window.inactive() || ev.wentAway) && !online.typing()) toggles.paused = true;
  return true;
}

bool PlayedWindow::ReplayOver() const {
  return playingBack && driver->frames() >= static_cast<long long>(playback.dt.size());
}

float PlayedWindow::FrameTime(float realDt) const {
  // A screenshot run and a run with a given frame time play the same frames every time.
  return capture || o.dtGiven ? o.dt : std::clamp(realDt, 0.0001f, kLongestFrame);
}

float PlayedWindow::FeedReplayFrame() {
  const long long f = driver->frames();
  if (nextSize == 0) Screen::SetSize(playback.screen.x, playback.screen.y);
  while (nextSize < playback.sizes.size() && playback.sizes[nextSize].frame <= f) ++nextSize;
  if (nextSize > 0)
    Screen::SetSize(playback.sizes[nextSize - 1].size.x, playback.sizes[nextSize - 1].size.y);
  while (nextEvent < playback.events.size() && playback.events[nextEvent].frame == f)
    Input::Push(playback.events[nextEvent++].event);
  return playback.dt[static_cast<size_t>(f)];
}

void PlayedWindow::Step(float dt, bool drawn) {
  // "Play again" (or any reload) ends this match's recording: the next one begins from the
  // session as it stands before the frame that loads the scene.
  if (recording && SceneManager::pendingLoad()) {
    SaveReplay();
    BeginRecording(SceneManager::pendingScene(), /*reload=*/true);
  }
  driver->Step(dt, drawn ? std::function<void()>([this] { Draw(); }) : std::function<void()>());
  if (recording) recorder.Frame(dt, {Screen::width(), Screen::height()});
  if (playingBack && driver->frames() == static_cast<long long>(playback.dt.size())) {
    Log::Info("Replay: End of the replay after " + std::to_string(driver->frames()) + " frames");
    PrintResult(driver->Result());
  }
}

void PlayedWindow::FollowMatch(float dt) {
  const MatchView now = Observe();
  const MatchMoments moments = Compare(view, now);
  const MatchView before = std::exchange(view, now);
  cues.Update(view, moments, dt, audio);
  if (!playingBack && hints.Update(view, settings.values, dt)) settings.Save();
  // Awake while a match is on: from its start to its end, or to a way back to the menu.
  if (!capture && before.playing != view.playing) platform::Window::KeepAwake(view.playing);
  if (settings.values.vibration && !capture && BuzzDue(before, view, moments))
    platform::Window::Vibrate(kBuzzMilliseconds);
  if (moments.started) {
    recorder.replay().side = view.playerIsManiac ? "maniac" : "kid";
    // The level the match is played at (the recording began at the menu's level of then).
    recorder.replay().difficulty = Difficulty::Key(Difficulty::chosen);
  }
  // A level picked on the menu is the one it opens at next time.
  if (!playingBack && Difficulty::chosen != menuDifficulty) {
    menuDifficulty = Difficulty::chosen;
    settings.values.difficulty = Difficulty::Key(menuDifficulty);
    settings.Save();
  }
  if (moments.won || moments.lost) SaveReplay();
}

void PlayedWindow::WriteScreenshot() {
  std::string error;
  if (!render::WriteScreenshot(o.screenshot, drawable.x, drawable.y, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    exitCode = 1;
    return;
  }
  std::printf("Wrote %s (%dx%d) after %lld frames, %.2f s of game time\n", o.screenshot.c_str(),
              drawable.x, drawable.y, driver->frames(),
              Time::timeAsDouble - (playingBack ? playback.start.clock : 0.0));
  PrintResult(driver->Result());
}

int PlayedWindow::Close() {
  if (!closed) {
    closed = true;
    settings.SaveIfChanged();
    SaveReplay();
    audio.Close();
    SceneManager::CancelPendingLoad();
    SceneManager::Unload();
    const bool sceneCanvas = window.UseSceneCanvas(0, 0);
    renderer.Shutdown();
    if (sceneCanvas) window.UseHudCanvas(false);
    window.Close();
    if (std::string error; !FinishCommon(error)) {
      std::fprintf(stderr, "fusebox: %s\n", error.c_str());
      exitCode = 1;
    }
  }
  return exitCode;
}

}  // namespace

void RequestNewMatch(int seed) { requestedSeed = seed; }

namespace {
// The window being played, for the page's questions between frames.
std::weak_ptr<PlayedWindow> g_played;
}  // namespace

std::string WindowSnapshot() {
  const std::shared_ptr<PlayedWindow> played = g_played.lock();
  return played ? played->Snapshot() : std::string("{}");
}

void RequestPixelCost(int cost) { requestedPixelCost = std::clamp(cost, 0, 64); }
float RenderScaleNow() { return currentRenderScale; }
void RequestFrameBudget(float seconds) {
  requestedBudget = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, 1.0f) : 0.0f;
}

int RunWindow(const Options& given) {
  auto played = std::make_shared<PlayedWindow>(given);
  g_played = played;
  if (!played->Open()) return played->exitCode;
  // In the browser this does not return: the frames keep `played` alive through the callbacks.
  return platform::RunFrameLoop([played] { return played->Frame(); },
                                [played] { return played->Close(); });
}

}  // namespace fb::app
