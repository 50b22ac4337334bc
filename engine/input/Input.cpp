#include "engine/input/Input.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/serial/FileText.h"
#include "engine/serial/JsonTree.h"

namespace fb {

namespace {

struct PointerState {
  std::vector<PointerEvent> queue;
  std::vector<PointerEvent> consumed;  // what the last BeginFrame turned into state
  bool down = false;
  bool held = false;
  bool up = false;
  glm::vec2 position{0.0f};
};

PointerState& State() {
  static PointerState s;
  return s;
}

}  // namespace

bool Input::GetMouseButtonDown(int button) { return button == 0 && State().down; }
bool Input::GetMouseButton(int button) { return button == 0 && State().held; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && State().up; }
glm::vec3 Input::mousePosition() { return {State().position, 0.0f}; }

void Input::Push(const PointerEvent& e) { State().queue.push_back(e); }

void Input::BeginFrame() {
  PointerState& s = State();
  s.down = false;
  s.up = false;
  for (const PointerEvent& e : s.queue) {
    s.position = e.position;
    switch (e.kind) {
      case PointerEvent::Down:
        if (!s.held) {
          s.held = true;
          s.down = true;
        }
        break;
      case PointerEvent::Up:
        if (s.held) {
          s.held = false;
          s.up = true;
        }
        break;
      case PointerEvent::Move: break;
    }
  }
  s.consumed.swap(s.queue);
  s.queue.clear();
}

const std::vector<PointerEvent>& Input::frameEvents() { return State().consumed; }

void Input::Reset() { State() = PointerState{}; }

void Input::Frame(const std::vector<PointerEvent>& events) {
  for (const PointerEvent& e : events) Push(e);
  BeginFrame();
}

// ---- scripted input ----

bool ScriptedInput::LoadFile(const std::string& path, std::string& error) {
  _events.clear();
  _next = 0;
  std::string text, reason;
  if (!ReadTextFile(path, kMaxScriptBytes, text, reason)) {
    error = path + ": " + (reason == kCannotOpenFile ? std::string("cannot be read") : reason);
    return false;
  }
  return LoadText(text, path, error);
}

bool ScriptedInput::LoadText(const std::string& text, const std::string& label,
                             std::string& error) {
  using nlohmann::json;
  _events.clear();
  _next = 0;
  auto fail = [&](const std::string& path, const std::string& reason) {
    error = label + ": " + path + ": " + reason;
    _events.clear();
    return false;
  };
  if (text.size() > kMaxScriptBytes) return fail("(root)", "file larger than 32 MiB");
  json root;
  JsonTree::Error parseError;
  if (!ParseJson(text, JsonTree::kMaxNesting, root, parseError))
    return fail("(root)", parseError.kind == JsonTree::Error::Kind::TooDeep ? "nested too deeply"
                                                                            : "not valid JSON");
  if (!root.is_object()) return fail("(root)", "expected an object with \"events\"");
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "events") return fail(it.key(), "unknown key");
  auto events = root.find("events");
  if (events == root.end()) return fail("events", "missing");
  if (!events->is_array()) return fail("events", "expected an array");

  long long lastFrame = 0;
  for (size_t i = 0; i < events->size(); ++i) {
    const json& e = (*events)[i];
    std::string path = "events[" + std::to_string(i) + "]";
    if (!e.is_object()) return fail(path, "expected an object");
    for (auto it = e.begin(); it != e.end(); ++it) {
      const std::string& k = it.key();
      if (k != "frame" && k != "type" && k != "x" && k != "y")
        return fail(path + "." + k, "unknown key");
    }
    Timed t{};
    auto f = e.find("frame");
    if (f == e.end()) return fail(path + ".frame", "missing");
    if (!f->is_number_integer()) return fail(path + ".frame", "expected a whole number");
    t.frame = f->get<long long>();
    if (t.frame < 0) return fail(path + ".frame", "must be 0 or more");
    if (t.frame < lastFrame)
      return fail(path + ".frame", "frame " + std::to_string(t.frame) + " comes after frame " +
                                       std::to_string(lastFrame) +
                                       " (events must be in frame order)");
    lastFrame = t.frame;

    auto ty = e.find("type");
    if (ty == e.end()) return fail(path + ".type", "missing");
    if (!ty->is_string()) return fail(path + ".type", "expected \"down\", \"move\" or \"up\"");
    const std::string kind = ty->get<std::string>();
    if (kind == "down")
      t.event.kind = PointerEvent::Down;
    else if (kind == "move")
      t.event.kind = PointerEvent::Move;
    else if (kind == "up")
      t.event.kind = PointerEvent::Up;
    else
      return fail(path + ".type",
                  "unknown type \"" + kind + "\" (expected \"down\", \"move\" or \"up\")");

    for (const char* axis : {"x", "y"}) {
      auto a = e.find(axis);
      std::string ap = path + "." + axis;
      if (a == e.end()) return fail(ap, "missing");
      if (!a->is_number()) return fail(ap, "expected a number");
      double v = a->get<double>();
      if (!std::isfinite(v) || std::fabs(v) > 1e7) return fail(ap, "out of range");
      (axis[0] == 'x' ? t.event.position.x : t.event.position.y) = static_cast<float>(v);
    }
    _events.push_back(t);
  }
  error.clear();
  return true;
}

void ScriptedInput::Feed(long long frame) {
  while (_next < _events.size() && _events[_next].frame <= frame)
    Input::Push(_events[_next++].event);
}

bool ScriptedInput::finished(long long frame) const {
  return _next >= _events.size() || (!_events.empty() && frame > _events.back().frame);
}

}  // namespace fb
