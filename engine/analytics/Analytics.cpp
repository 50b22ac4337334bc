#include "engine/analytics/Analytics.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace fb {

namespace {

struct Sink {
  FILE* file = nullptr;
  ~Sink() {
    if (file) std::fclose(file);
  }
};

Sink& TheSink() {
  static Sink s;
  return s;
}

void Append(nlohmann::json line) {
  FILE* f = TheSink().file;
  if (!f) return;
  line["time"] = Time::time;
  std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), f);
  // One line per match: flushing keeps the file whole if the program is stopped mid-run.
  std::fflush(f);
}

}  // namespace

void Analytics::MatchStarted() {
  Log::Info("Analytics: match started");
  Append({{"event", "match_started"}});
}

void Analytics::MatchFinished(int score) {
  Log::Info("Analytics: match finished, score " + std::to_string(score));
  Append({{"event", "match_finished"}, {"score", score}});
}

bool Analytics::SetFile(const std::string& path) {
  Sink& s = TheSink();
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "ab");
  return s.file != nullptr;
}

}  // namespace fb
