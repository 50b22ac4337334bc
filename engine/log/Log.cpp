#include "engine/log/Log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/compat/StdCompat.h"
#include "engine/core/Object.h"
#include "engine/time/Time.h"

namespace fb {

namespace {
struct LogState {
  std::vector<std::shared_ptr<LogSink>> sinks;
  LogLevel min = LogLevel::Info;
  ConsoleSink console;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

bool Log::ParseLevel(const std::string& text, LogLevel& out) {
  std::string t = text;
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  if (t == "info")
    out = LogLevel::Info;
  else if (t == "warning" || t == "warn")
    out = LogLevel::Warning;
  else if (t == "error")
    out = LogLevel::Error;
  else
    return false;
  return true;
}

void ConsoleSink::Write(const LogLine& l) {
  static const char* tags[] = {"I", "W", "E"};
  std::fprintf(_out, "%s %8.2f  %s%s%s\n", tags[static_cast<int>(l.level)], l.time, l.text.c_str(),
               l.context.empty() ? "" : "  <", l.context.empty() ? "" : (l.context + ">").c_str());
}

FileSink::FileSink(const std::string& path) {
  _file.OpenStream(path, "log file", /*append=*/false, _openError);
}

bool FileSink::Close(std::string& error) {
  if (!_openError.empty()) return error = _openError, false;
  return _file.Commit(error);
}
std::string FileSink::Format(const LogLine& l) {
  char head[96];
  std::snprintf(head, sizeof head, "%s\t%.3f\t%llu\t", Log::LevelName(l.level), l.time,
                static_cast<unsigned long long>(l.frame));
  return head + l.text + "\t" + l.context + "\n";
}

void FileSink::Write(const LogLine& l) { _file.Write(Format(l)); }

size_t MemorySink::Count(const std::string& text) const {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}
size_t MemorySink::CountPrefix(const std::string& prefix) const {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const LogLine& l) { return l.text.rfind(prefix, 0) == 0; }));
}

void Log::Write(LogLevel level, const std::string& text, const Object* context) {
  LogState& s = State();
  if (level < s.min) return;
  LogLine line{level, text, context ? ToText(context) : std::string(), Time::time,
               Time::frameCount};
  if (s.sinks.empty()) {
    s.console.Write(line);
    return;
  }
  auto sinks = s.sinks;  // a sink may remove itself
  for (auto& sink : sinks) sink->Write(line);
}

void Log::Info(const std::string& t, const Object* c) { Write(LogLevel::Info, t, c); }
void Log::Warning(const std::string& t, const Object* c) { Write(LogLevel::Warning, t, c); }
void Log::Error(const std::string& t, const Object* c) { Write(LogLevel::Error, t, c); }

void Log::AddSink(std::shared_ptr<LogSink> sink) { State().sinks.push_back(std::move(sink)); }
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  auto& v = State().sinks;
  v.erase(std::remove(v.begin(), v.end(), sink), v.end());
}
void Log::ClearSinks() { State().sinks.clear(); }
void Log::SetMinLevel(LogLevel level) { State().min = level; }

std::string ToText(bool b) { return b ? "True" : "False"; }

std::string ToText(float f) {
  char buf[32];
  auto r = ToChars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::string ToText(double d) {
  char buf[40];
  auto r = ToChars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string ToText(int i) { return std::to_string(i); }

std::string ToText(const glm::vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

std::string ToText(const glm::vec2& v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
  return buf;
}

std::string ToText(const Object* o) {
  if (!o) return "null";
  return o->GetName() + " (" + o->TypeName() + ")";
}

}  // namespace fb
