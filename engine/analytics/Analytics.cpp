#include "engine/analytics/Analytics.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/file/OutputFile.h"
#include "engine/log/Log.h"
#include "engine/time/Time.h"

namespace fb {

namespace {

struct Sink {
  std::unique_ptr<OutputFile> file;  // null while no file is set
  std::string failure;               // a file closed with a failed write, until Close reports it
};

Sink& TheSink() {
  static Sink s;
  return s;
}

void Append(nlohmann::json line) {
  Sink& s = TheSink();
  if (!s.file || !s.file->ok()) return;
  line["time"] = Time::time;
  // One write per line: a program stopped mid-run leaves whole lines.
  s.file->Write(line.dump() + "\n");
}

// Closes the file now open, keeping a failure for Close.
void CloseOpenFile(Sink& s) {
  std::string error;
  if (s.file && !s.file->Commit(error) && s.failure.empty()) s.failure = error;
  s.file.reset();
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

bool Analytics::SetFile(const std::string& path, std::string& error) {
  Sink& s = TheSink();
  CloseOpenFile(s);
  if (path.empty()) return true;
  auto file = std::make_unique<OutputFile>();
  if (!file->OpenStream(path, "analytics file", /*append=*/true, error)) return false;
  s.file = std::move(file);
  return true;
}

bool Analytics::Close(std::string& error) {
  Sink& s = TheSink();
  CloseOpenFile(s);
  error = std::exchange(s.failure, std::string());
  return error.empty();
}

bool Analytics::Healthy(std::string& error) {
  const Sink& s = TheSink();
  error = !s.failure.empty() ? s.failure : s.file ? s.file->error() : std::string();
  return error.empty();
}

}  // namespace fb
