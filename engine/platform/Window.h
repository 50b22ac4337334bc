#pragma once
// Window: the SDL2 window with its OpenGL 3.3 core context (WebGL2 in the browser) and Dear ImGui,
// and the event pump.
//
// Pointer input goes to fb::Input through a PointerRouter (the left mouse button or the first
// finger, in drawable pixels, origin bottom left; SDL's mouse events made from touches dropped).
// The first finger also works ImGui's mouse. While an ImGui window wants the mouse, presses over
// it do not reach the game; a finger that lands on an ImGui window does not either.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/platform/PointerRouter.h"

struct SDL_Window;
union SDL_Event;

namespace fb::platform {

struct WindowConfig {
  std::string title = "Fusebox";
  int width = 1280, height = 720;  // window units
  bool fullscreen = false;
  bool vsync = true;
  // Refuse SDL's drivers that show nothing (offscreen, dummy): a person must see the game.
  // Screenshot runs may render off screen.
  bool requireDisplay = true;
  // Samples per pixel of the window's multisampled framebuffer (0: none). A driver that refuses
  // them gets a plain framebuffer instead; multisamples() says what came.
  int multisamples = 0;
};

// What the pump saw this frame besides pointer input.
struct WindowEvents {
  bool quit = false;
  bool escape = false;            // Escape went down
  bool toggleInspector = false;   // F2
  bool toggleStats = false;       // F3
  bool toggleDebugLines = false;  // F4 (the navigation mesh)
  bool toggleMute = false;        // M (not while typing in a text field)
  // Focus was lost or the window hidden during this pump, even if it is back already: a browser
  // tab delivers "hidden" and "shown" together in the first frame after it returns.
  bool wentAway = false;
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window, the GL context and ImGui (with the HUD font). False with a reason.
  bool Open(const WindowConfig& config, std::string& error);
  void Close();

  // Handles every pending event.
  WindowEvents Pump();
  // The drawable in pixels (larger than the window size on high-DPI screens).
  glm::ivec2 drawableSize() const;
  // Focus lost or minimised: the game should not run.
  bool inactive() const { return !_focused || _minimised; }
  bool minimised() const { return _minimised; }
  // While set (the game is paused), presses do not reach fb::Input, and a press that was held
  // is released.
  bool pointerBlocked = false;
  // Sleeps until an event arrives or `ms` milliseconds pass (a paused, hidden window).
  void WaitForEvents(int ms);

  // ImGui frame around the drawing of the UI and the debug windows.
  void BeginImGuiFrame();
  // The frame's UI drawn: LayOutImGuiFrame then DrawImGuiFrame.
  void EndImGuiFrame();
  // The frame's UI closed into its draw lists (CPU only, no GL: it may run while the GPU is
  // busy), and those lists drawn over the window.
  void LayOutImGuiFrame();
  void DrawImGuiFrame();
  // Whether a keyboard is in use: a key was pressed, or no finger has touched the screen yet
  // (a desktop). The boxes name their keys only then.
  bool keyboardInUse() const { return _keySeen || !_touchSeen; }
  // In the browser the 3D scene has a canvas of its own under the HUD's: drawn at the render
  // scale's size and stretched over the screen by the page's compositor, which costs a software
  // renderer next to nothing where a full-size pass of its own costs more than a whole frame at
  // one pixel per CSS pixel. The HUD's canvas keeps the device's full resolution and is
  // transparent where nothing is drawn on it. On the desktop (one window) the renderer stretches
  // the scene itself and there is no such canvas.
  bool hasSceneCanvas() const { return _sceneGl != 0; }
  // The scene's canvas made current, its drawing buffer `width` x `height` pixels (kept when
  // either is 0). False, doing nothing, without a scene canvas.
  bool UseSceneCanvas(int width, int height);
  // Back to the HUD's canvas (the window's own context), cleared to transparent when `clear`.
  void UseHudCanvas(bool clear);
  // The scene canvas's drawing buffer, pixels ({0, 0} without one).
  glm::ivec2 sceneCanvasSize() const { return _sceneSize; }

  // ImGui draw commands of the last frame laid out.
  int imguiDrawCalls() const { return _imguiDrawCalls; }

  // The frame's picture handed to the display. In the browser the first one tells the page
  // (Module.onFirstPicture), which then shows the game in place of its loading screen.
  void Swap();
  // Presentation locked to the display refresh (true) or as fast as possible.
  void SetVsync(bool on) { SetPresentInterval(on ? 1 : 0); }
  // A frame every `refreshes` display refreshes (0: as fast as possible; negative counts as 0).
  void SetPresentInterval(int refreshes);
  // Samples per pixel the window's framebuffer got (0: not multisampled).
  int multisamples() const { return _multisamples; }

  // Seconds on a monotonic clock (for frame times).
  static double Now();
  // The per-user folder for the game's own files (logs), ending in a slash; empty when the
  // platform offers none or it cannot be made (`why`, when given, then says why). Creates it if
  // needed.
  static std::string PrefPath(std::string* why = nullptr);
  // After a file in PrefPath was written: in the browser, copies the folder to the page's
  // persistent storage (IndexedDB, in the background; the page mounts and loads it before the
  // program starts). Nothing to do on the desktop, where the folder is on disk.
  static void PersistPrefPath();
  // The device's or browser's languages, most wanted first ("ru-RU", "en"); may be empty.
  static std::vector<std::string> PreferredLocales();
  // A short buzz of `ms` milliseconds where the device can (a phone's browser); nothing elsewhere.
  static void Vibrate(int ms);
  // Keeps the screen from sleeping (a match is on) or lets it sleep again: the page's screen
  // wake lock in a browser (SDL keeps a desktop awake while its window is open).
  static void KeepAwake(bool on);

 private:
  void Pointer(const SDL_Event& e);

  SDL_Window* _window = nullptr;
  void* _gl = nullptr;
  bool _imgui = false;
  bool _focused = true;
  bool _minimised = false;
  bool _keySeen = false;
  bool _touchSeen = false;
  PointerRouter _pointer;
  int _imguiDrawCalls = 0;
  int _multisamples = 0;
  // The browser's WebGL context handles: the scene canvas's and the window's own (0: none).
  int _sceneGl = 0;
  [[maybe_unused]] int _hudGl = 0;  // the browser's only
  glm::ivec2 _sceneSize{0, 0};
#if defined(__EMSCRIPTEN__)
  bool _shownPicture = false;
#endif
};

}  // namespace fb::platform
