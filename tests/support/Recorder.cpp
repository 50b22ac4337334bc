#include "tests/support/Recorder.h"

#include "engine/core/Transform.h"
#include "engine/serial/Registry.h"

namespace fbtest {

std::vector<std::string>& Journal::entries() {
  static std::vector<std::string> e;
  return e;
}
void Journal::Add(std::string entry) { entries().push_back(std::move(entry)); }
void Journal::Clear() { entries().clear(); }
std::vector<std::string> Journal::With(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : entries())
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}
std::string Journal::Text() {
  std::string t;
  for (const std::string& e : entries()) t += (t.empty() ? "" : " ") + e;
  return t;
}

std::string Recorder::Label() const { return label.empty() ? gameObject()->name() : label; }

void Recorder::Awake() {
  ++awakeCount;
  awakePosition = transform().position();
  Journal::Add(Label() + ".Awake");
}
void Recorder::OnEnable() { Journal::Add(Label() + ".OnEnable"); }
void Recorder::Start() { Journal::Add(Label() + ".Start"); }
void Recorder::Update() {
  ++updates;
  Journal::Add(Label() + ".Update");
}
void Recorder::LateUpdate() {
  ++lateUpdates;
  Journal::Add(Label() + ".LateUpdate");
}
void Recorder::FixedUpdate() {
  ++fixedUpdates;
  Journal::Add(Label() + ".FixedUpdate");
}
void Recorder::OnDisable() { Journal::Add(Label() + ".OnDisable"); }
void Recorder::OnDestroy() {
  ++destroyCount;
  Journal::Add(Label() + ".OnDestroy");
}
void Recorder::Ping() { Journal::Add(Label() + ".Ping"); }
void Recorder::SetValue(float v) {
  value = v;
  Journal::Add(Label() + ".SetValue");
}

void RegisterTestComponents() {
  fb::Register<Recorder>("Recorder")
      .Field("label", &Recorder::label)
      .Field("value", &Recorder::value)
      .Field("number", &Recorder::number)
      .Field("point", &Recorder::point)
      .Field("other", &Recorder::other)
      .Field("peer", &Recorder::peer)
      .Field("peers", &Recorder::peers)
      .Field("onPing", &Recorder::onPing)
      .Method("Ping", &Recorder::Ping)
      .Method("SetValue", &Recorder::SetValue);
  fb::Register<Scripted>("Scripted");
  fb::Register<Marker>("Marker").Field("tag", &Marker::tag);
}

}  // namespace fbtest
