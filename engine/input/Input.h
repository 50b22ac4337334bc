#pragma once
// Input: the primary pointer (the first mouse button, or the first touch).
//
// A source feeds pointer events; BeginFrame (called once per frame by the loop, before the scene
// runs) turns them into this frame's state: went down, is held, went up, and the position in
// pixels (origin bottom left, z 0). A press and release within one frame report both.
// Held is the pointer's state after the frame's events: true from the frame of the press up to
// (not including) the frame of the release. A second press while held counts as a move; a
// release while not held is ignored. Position follows every event (a hovering mouse too).
// Only button 0 (the primary pointer) exists; other buttons always read false.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace fb {

struct PointerEvent {
  enum Kind { Down, Move, Up } kind;
  glm::vec2 position;  // pixels, origin bottom left
};

class Input {
 public:
  static bool GetMouseButtonDown(int button = 0);
  static bool GetMouseButton(int button = 0);
  static bool GetMouseButtonUp(int button = 0);
  static glm::vec3 mousePosition();

  // Queues an event for the next BeginFrame (the SDL pump and scripted sources call this).
  static void Push(const PointerEvent& e);
  static void BeginFrame();
  // The events the last BeginFrame took in, in order (what a recording of the frame keeps).
  static const std::vector<PointerEvent>& frameEvents();
  // Forgets queued events and the pointer state (tests, scene runners).
  static void Reset();
  // Convenience for tests and runners: Push each event, then BeginFrame.
  static void Frame(const std::vector<PointerEvent>& events);
};

// A timeline of pointer events by frame, replayed headless (`fusebox run --input FILE`).
//   {"events": [{"frame": 10, "type": "down", "x": 640, "y": 360},
//               {"frame": 11, "type": "move", "x": 700, "y": 360}, ...]}
class ScriptedInput {
 public:
  static constexpr size_t kMaxScriptBytes = 32u << 20;
  // Parses the file; false with a reason ("file: path: reason") on any fault. Frames are whole
  // numbers >= 0 in non-decreasing order; type is "down", "move" or "up"; x and y are finite
  // pixel coordinates; no other keys; a regular file of at most 32 MiB (more is never read). A
  // failed load leaves the timeline empty.
  bool LoadFile(const std::string& path, std::string& error);
  bool LoadText(const std::string& json, const std::string& label, std::string& error);
  // Pushes the events of frame `frame` (counted from the first Feed after loading), and any of
  // earlier frames not yet pushed. Call before Input::BeginFrame of that frame.
  void Feed(long long frame);
  // True when no event is left for `frame` or later (all pushed, or `frame` is past the last).
  bool finished(long long frame) const;
  size_t size() const { return _events.size(); }

 private:
  struct Timed {
    long long frame;
    PointerEvent event;
  };
  std::vector<Timed> _events;
  size_t _next = 0;
};

}  // namespace fb
