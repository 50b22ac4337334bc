#include "engine/platform/Window.h"

#include <algorithm>
#include <vector>

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "engine/input/Input.h"
#include "engine/render/GL.h"
#include "engine/render/UIRenderer.h"

#if defined(__EMSCRIPTEN__)
// The scene's canvas, put under the window's (#canvas) in the page and styled with it; a lost
// context there is told to the page as one of the window's, which it shows as an error.
EM_JS(int, fb_add_scene_canvas, (), {
  var hud = document.getElementById('canvas');
  if (!hud || !hud.parentNode) return 0;
  var scene = document.getElementById('scene');
  if (!scene) {
    scene = document.createElement('canvas');
    scene.id = 'scene';
    scene.setAttribute('aria-hidden', 'true');
    hud.parentNode.insertBefore(scene, hud);
    scene.addEventListener(
        'webglcontextlost', function(e) {
          e.preventDefault();
          hud.dispatchEvent(new Event('webglcontextlost', {cancelable : true}));
        });
  }
  scene.width = 1;
  scene.height = 1;
  return 1;
});
// Browsers without it (desktops, iOS) have no navigator.vibrate; a refused call is harmless.
EM_JS(void, fb_vibrate, (int ms), {
  if (navigator.vibrate) navigator.vibrate(ms);
});
// web/awake.pre.js holds the lock.
EM_JS(void, fb_keep_awake, (int on), {
  if (Module['fuseboxKeepAwake']) Module['fuseboxKeepAwake'](on);
});
// The page waits for the program's first picture before it takes its loading screen away: from
// then on the screen shows the game and the game answers touches.
EM_JS(void, fb_first_picture, (), {
  if (Module['onFirstPicture']) Module['onFirstPicture']();
});
#endif

namespace fb::platform {

Window::~Window() { Close(); }

bool Window::Open(const WindowConfig& config, std::string& error) {
  if (_window) return true;
#if defined(__SANITIZE_ADDRESS__)
  // SDL and the GL driver keep what they allocate here for the life of the process (some in
  // driver modules unloaded before exit); that is not the game's to free.
  __lsan::ScopedDisabler driverAllocations;
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot open a window (") + SDL_GetError() +
            "); without a display, play headless with `fusebox run` or start under xvfb-run";
    return false;
  }
  if (config.requireDisplay) {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
      error = "cannot open a window: no display (only SDL's " + driver +
              " driver); play headless with `fusebox run` or start under xvfb-run";
      SDL_Quit();
      return false;
    }
  }
#if defined(__EMSCRIPTEN__)
  // WebGL2 is OpenGL ES 3.0; the shaders are written to compile as GLSL ES 3.00 too.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  // The HUD's canvas lies over the scene's: transparent where the HUD draws nothing.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  // Four bytes a pixel with alpha, so that the picture reads back as it lies in memory (the edge
  // filter reads it every frame). SDL still shows the window opaque.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  // A touch must not also arrive as a mouse click; we read fingers ourselves.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Multisampling first if asked for; a display without multisampled visuals still gets a game.
  std::vector<int> tries{std::max(config.multisamples, 0)};
  if (tries[0] > 0) tries.push_back(0);
  for (int samples : tries) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    _window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               config.width, config.height, flags);
    if (!_window) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      continue;
    }
    _gl = SDL_GL_CreateContext(_window);
    if (_gl) {
      _multisamples = samples;
      break;
    }
#if defined(__EMSCRIPTEN__)
    error = std::string("cannot create a WebGL2 context: ") + SDL_GetError();
#else
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
#endif
    SDL_DestroyWindow(_window);
    _window = nullptr;
  }
  if (!_window || !_gl) {
    SDL_Quit();
    return false;
  }
  error.clear();
  SDL_GL_MakeCurrent(_window, _gl);
#if defined(__EMSCRIPTEN__)
  _hudGl = static_cast<int>(emscripten_webgl_get_current_context());
  if (_hudGl && fb_add_scene_canvas()) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;  // opaque: the page composites it as a plain copy
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.enableExtensionsByDefault = EM_TRUE;
    _sceneGl = static_cast<int>(emscripten_webgl_create_context("#scene", &attributes));
    // Without it the scene is drawn on the window's canvas and stretched there, as on a desktop.
    if (_sceneGl <= 0) _sceneGl = 0;
    emscripten_webgl_make_context_current(_hudGl);
  }
#endif
#if !defined(__EMSCRIPTEN__)
  // In the browser the frame loop sets the pace (the display's animation frames), and there is
  // no loop to time before it starts.
  SetVsync(config.vsync);
#endif

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the debug windows start where they are told, every run
  ImGui::StyleColorsDark();
  if (!render::UIRenderer::LoadFonts(error)) {
    ImGui::DestroyContext();
    Close();
    return false;
  }
  ImGui_ImplSDL2_InitForOpenGL(_window, _gl);
#if defined(__EMSCRIPTEN__)
  ImGui_ImplOpenGL3_Init("#version 300 es");
#else
  ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
  _imgui = true;
  _focused = true;
  _minimised = false;
  return true;
}

void Window::Close() {
  if (_imgui) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    _imgui = false;
  }
#if defined(__EMSCRIPTEN__)
  if (_sceneGl) emscripten_webgl_destroy_context(_sceneGl);
  _sceneGl = _hudGl = 0;
  _sceneSize = {0, 0};
#endif
  if (_gl) {
    SDL_GL_DeleteContext(_gl);
    _gl = nullptr;
  }
  if (_window) {
    SDL_DestroyWindow(_window);
    _window = nullptr;
    SDL_Quit();
  }
}

bool Window::UseSceneCanvas(int width, int height) {
#if defined(__EMSCRIPTEN__)
  if (!_sceneGl) return false;
  if (width > 0 && height > 0 && glm::ivec2(width, height) != _sceneSize) {
    emscripten_set_canvas_element_size("#scene", width, height);
    _sceneSize = {width, height};
  }
  emscripten_webgl_make_context_current(_sceneGl);
  return true;
#else
  (void)width;
  (void)height;
  return false;
#endif
}

void Window::UseHudCanvas(bool clear) {
#if defined(__EMSCRIPTEN__)
  if (_hudGl) emscripten_webgl_make_context_current(_hudGl);
#endif
  if (!clear) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
  return {w, h};
}

void Window::Pointer(const SDL_Event& e) {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(_window, &ww, &wh);
  _pointer.SetSizes({ww, wh}, drawableSize());
  const bool blocked = pointerBlocked || (_imgui && ImGui::GetIO().WantCaptureMouse);
  // ImGui has not seen a finger yet when it lands (there was no hovering first), so ask what lies
  // under it rather than trusting last frame's capture.
  auto fingerBlocked = [&](glm::vec2 fraction) {
    return pointerBlocked || (_imgui && ImGuiTakesPressAt(fraction * glm::vec2(ww, wh)));
  };
  auto at = [](int x, int y) { return glm::vec2(static_cast<float>(x), static_cast<float>(y)); };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      _pointer.MouseDown(e.button.button, at(e.button.x, e.button.y),
                         e.button.which == SDL_TOUCH_MOUSEID, blocked);
      break;
    case SDL_MOUSEBUTTONUP:
      _pointer.MouseUp(e.button.button, at(e.button.x, e.button.y),
                       e.button.which == SDL_TOUCH_MOUSEID);
      break;
    case SDL_MOUSEMOTION:
      _pointer.MouseMove(at(e.motion.x, e.motion.y), e.motion.which == SDL_TOUCH_MOUSEID);
      break;
    case SDL_FINGERDOWN:
      _pointer.FingerDown(static_cast<long long>(e.tfinger.fingerId), {e.tfinger.x, e.tfinger.y},
                          fingerBlocked({e.tfinger.x, e.tfinger.y}));
      break;
    case SDL_FINGERMOTION:
      _pointer.FingerMove(static_cast<long long>(e.tfinger.fingerId), {e.tfinger.x, e.tfinger.y});
      break;
    case SDL_FINGERUP:
      _pointer.FingerUp(static_cast<long long>(e.tfinger.fingerId), {e.tfinger.x, e.tfinger.y});
      break;
    default: break;
  }
}

WindowEvents Window::Pump() {
  WindowEvents out;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Fingers reach ImGui through the pointer router; a click the platform made from one anyway
    // would press twice.
    const bool touchMouse = (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
                            e.button.which == SDL_TOUCH_MOUSEID;
    if (_imgui && !touchMouse) ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_QUIT: out.quit = true; break;
      case SDL_KEYDOWN:
        _keySeen = true;
        if (e.key.repeat) break;
        // Escape in an inspector text field ends the edit, not the match.
        if (e.key.keysym.sym == SDLK_ESCAPE && !(_imgui && ImGui::GetIO().WantTextInput))
          out.escape = true;
        if (e.key.keysym.sym == SDLK_F2) out.toggleInspector = true;
        if (e.key.keysym.sym == SDLK_F3) out.toggleStats = true;
        if (e.key.keysym.sym == SDLK_F4) out.toggleDebugLines = true;
        if (e.key.keysym.sym == SDLK_m && !(_imgui && ImGui::GetIO().WantTextInput))
          out.toggleMute = true;
        break;
      case SDL_FINGERDOWN:
        _touchSeen = true;
        Pointer(e);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: Pointer(e); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            _focused = false;
            out.wentAway = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: _focused = true; break;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            _minimised = true;
            out.wentAway = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED: _minimised = false; break;
          default: break;
        }
        break;
      default: break;
    }
  }
  // A press held while the window goes away must not stay held for the game forever.
  if (inactive() || pointerBlocked) _pointer.Release();
  if (inactive()) _pointer.ReleaseImGui();
  return out;
}

void Window::BeginImGuiFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  _pointer.FeedImGui(ImGui::GetIO());  // after the backend, which knows only the mouse
  ImGui::NewFrame();
}

void Window::EndImGuiFrame() {
  LayOutImGuiFrame();
  DrawImGuiFrame();
}

void Window::LayOutImGuiFrame() {
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  _imguiDrawCalls = 0;
  for (int i = 0; data && i < data->CmdListsCount; ++i)
    _imguiDrawCalls += data->CmdLists[i]->CmdBuffer.Size;
}

void Window::DrawImGuiFrame() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler driverAllocations;  // as in Window::Open: the driver's, not ours
#endif
  glm::ivec2 d = drawableSize();
  glViewport(0, 0, d.x, d.y);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::Swap() {
  SDL_GL_SwapWindow(_window);
#if defined(__EMSCRIPTEN__)
  // The browser shows what was drawn once this frame's callback returns.
  if (!_shownPicture) {
    _shownPicture = true;
    fb_first_picture();
  }
#endif
}

void Window::WaitForEvents(int ms) {
#if defined(__EMSCRIPTEN__)
  // A hidden page gets no animation frames at all; blocking here would only freeze the page.
  (void)ms;
#else
  SDL_WaitEventTimeout(nullptr, ms);
#endif
}

void Window::SetPresentInterval(int refreshes) {
  refreshes = std::max(refreshes, 0);
  // Adaptive sync first (a late frame tears instead of waiting a whole refresh), then plain.
  if (refreshes > 0 && SDL_GL_SetSwapInterval(-refreshes) == 0) return;
  SDL_GL_SetSwapInterval(refreshes);
}

double Window::Now() {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string Window::PrefPath(std::string* why) {
  char* p = SDL_GetPrefPath("Fusebox", "fusebox");
  if (!p) {
    if (why) *why = SDL_GetError();
    return {};
  }
  std::string out = p;
  SDL_free(p);
  return out;
}

void Window::PersistPrefPath() {
#if defined(__EMSCRIPTEN__)
  // web/storage.pre.js: one sync at a time, a write during a sync queues one more.
  EM_ASM({
    if (Module.fuseboxStorage) Module.fuseboxStorage.persist();
  });
#endif
}

std::vector<std::string> Window::PreferredLocales() {
  std::vector<std::string> out;
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return out;
  for (const SDL_Locale* l = locales; l->language; ++l)
    out.push_back(l->country ? std::string(l->language) + "-" + l->country : l->language);
  SDL_free(locales);
  return out;
}

void Window::KeepAwake(bool on) {
#if defined(__EMSCRIPTEN__)
  fb_keep_awake(on ? 1 : 0);
#else
  // SDL already keeps a desktop's screen awake while the game's window is open.
  (void)on;
#endif
}

void Window::Vibrate(int ms) {
#if defined(__EMSCRIPTEN__)
  fb_vibrate(ms);
#else
  (void)ms;
#endif
}

}  // namespace fb::platform
