#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/time/Time.h"

namespace fb {

namespace {

// Constant tables: every Advance checks the model's layer count, which is their size.
constexpr std::string_view kCharacterLayers[] = {"Base", "Hit"};
constexpr std::string_view kBaseLayers[] = {"Base"};
std::span<const std::string_view> LayerNames(Animator::Model m) {
  if (m == Animator::Model::Character) return kCharacterLayers;
  return kBaseLayers;
}

const int kRun = Animator::StringToHash("Run");
const int kHit = Animator::StringToHash("Hit");
const int kDeath = Animator::StringToHash("Death");
const int kIdle = Animator::StringToHash("Idle");
const int kOpen = Animator::StringToHash("Open");

float Approach(float value, float target, float step) {
  return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

}  // namespace

int Animator::StringToHash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

void Animator::SetTrigger(int id) {
  if (!IsTriggerSet(id)) _triggers.push_back(id);
  _lastTrigger[id] = Time::time;
  _history.push_back({Record::Trigger, id, 1.0f, Time::time});
}

void Animator::ResetTrigger(int id) { std::erase(_triggers, id); }

bool Animator::IsTriggerSet(int id) const {
  return std::find(_triggers.begin(), _triggers.end(), id) != _triggers.end();
}

void Animator::SetBool(int id, bool value) {
  _bools[id] = value;
  _history.push_back({Record::Bool, id, value ? 1.0f : 0.0f, Time::time});
}

bool Animator::GetBool(int id) const {
  auto it = _bools.find(id);
  return it != _bools.end() && it->second;
}

int Animator::GetLayerIndex(const std::string& name) const {
  const std::span<const std::string_view> names = LayerNames(model);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

void Animator::EnsureLayers() {
  size_t n = LayerNames(model).size();
  if (_layerWeights.size() == n) return;
  size_t old = _layerWeights.size();
  _layerWeights.resize(n, 0.0f);
  if (old == 0) _layerWeights[0] = 1.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
  EnsureLayers();
  if (layer < 0 || static_cast<size_t>(layer) >= _layerWeights.size()) return;
  // NaN would poison the pose blend; treat it as no weight.
  float w = std::isnan(weight) ? 0.0f : std::clamp(weight, 0.0f, 1.0f);
  _layerWeights[static_cast<size_t>(layer)] = w;
  _history.push_back({Record::LayerWeight, layer, w, Time::time});
}

float Animator::GetLayerWeight(int layer) const {
  if (layer < 0) return 0.0f;
  if (_layerWeights.empty()) {
    // Not yet touched: the defaults EnsureLayers would make.
    return layer == 0 ? 1.0f : 0.0f;
  }
  if (static_cast<size_t>(layer) >= _layerWeights.size()) return 0.0f;
  return _layerWeights[static_cast<size_t>(layer)];
}

void Animator::SetSpeed(float s) {
  _speed = s;
  _history.push_back({Record::Speed, 0, s, Time::time});
}

float Animator::LastTriggerTime(int id) const {
  auto it = _lastTrigger.find(id);
  return it == _lastTrigger.end() ? -1.0f : it->second;
}

void Animator::Awake() {
  EnsureLayers();
  Enter(model == Model::Gate ? State::Closed : State::Idle);
}

void Animator::LateUpdate() { Advance(Time::deltaTime * std::max(0.0f, _speed)); }

void Animator::Enter(State s) { _state = s; }

void Animator::Advance(float dt) {
  EnsureLayers();
  if (model == Model::None) return;
  // The model may be set after waking (code that adds the component and then picks the model).
  bool gateState = _state == State::Closed || _state == State::Open;
  if ((model == Model::Gate) != gateState)
    Enter(model == Model::Gate ? State::Closed : State::Idle);

  if (model == Model::Gate) {
    if (IsTriggerSet(kOpen)) {
      ResetTrigger(kOpen);
      if (_state != State::Open) Enter(State::Open);
    }
    if (_state == State::Open && _openAmount < 1.0f) {
      _openAmount = std::min(1.0f, _openAmount + dt / kOpenSeconds);
      if (_openAmount >= 1.0f) onOpened.Invoke();
    }
    return;
  }

  // Character. Triggers act in the order they were set, so "Death" then "Idle" in one frame
  // ends standing, and the other way round ends lying.
  std::vector<int> pending;
  pending.swap(_triggers);
  for (int id : pending) {
    if (id == kDeath)
      Enter(State::Death);
    else if (id == kIdle)
      Enter(State::Idle);
    else if (id == kHit)
      _strikeTime = 0;
    else
      _triggers.push_back(id);
  }

  if (_state != State::Death) {
    State want = GetBool(kRun) ? State::Run : State::Idle;
    if (want != _state) Enter(want);
  }

  _runBlend = Approach(_runBlend, _state == State::Run ? 1.0f : 0.0f, kBlendRate * dt);
  if (_state == State::Run) _runCycle = std::fmod(_runCycle + dt / kStrideSeconds, 1.0f);

  // Getting up takes half as long as falling.
  bool down = _state == State::Death;
  _fallAmount = Approach(_fallAmount, down ? 1.0f : 0.0f, (down ? 1.0f : 2.0f) * dt / kFallSeconds);

  if (_strikeTime >= 0) {
    _strikeTime += dt;
    float u = _strikeTime / kStrikeSeconds;
    if (u >= 1.0f) {
      _strikeTime = -1;
      _strikePhase = 0;
    } else {
      _strikePhase = std::sin(u * 3.14159265f);
    }
  }
}

}  // namespace fb
