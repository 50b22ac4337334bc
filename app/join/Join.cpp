#include "app/join/Join.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/headless/ClientMirror.h"
#include "app/headless/MatchDriver.h"
#include "app/headless/Runner.h"
#include "app/join/JoinClient.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "game/online/Seats.h"

namespace fb::join {

namespace {

// A pointer script turned into steering as the player's drag is (UserInput): from the press
// point toward the finger while it is held, nothing once it is lifted. The script's frame f is
// the match's step f + 1, the match's first frame being frame 0.
class ScriptSteering {
 public:
  explicit ScriptSteering(ScriptedInput script) : _script(std::move(script)) { Input::Reset(); }
  online::SteerInput operator()(uint32_t step) {
    _script.Feed(static_cast<long long>(step) - 1);
    Input::BeginFrame();
    if (Input::GetMouseButtonDown(0)) _start = Input::mousePosition();
    if (!Input::GetMouseButton(0)) return {};
    const glm::vec3 d = math::Normalized(Input::mousePosition() - _start);
    return online::SteerInput::FromDirection({d.x, d.y});
  }

 private:
  ScriptedInput _script;
  glm::vec3 _start{0.0f};
};

// The log of the autopilot's mirror tells what the copy of the match did, not the match: it is
// kept out of the seat's output, and goes only to --log-file.
class NoLog : public LogSink {
 public:
  void Write(const LogLine&) override {}
};

const char* SeatWords(int seat) { return seat == online::kManiacSeat ? "the maniac" : "a kid"; }

app::MatchResult ResultOf(const online::SeatResult& r) {
  app::MatchResult m;
  switch (r.outcome) {
    case online::SeatOutcome::Won: m.outcome = app::Outcome::PlayerWon; break;
    case online::SeatOutcome::Lost: m.outcome = app::Outcome::PlayerLost; break;
    case online::SeatOutcome::Unfinished: m.outcome = app::Outcome::Unfinished; break;
  }
  m.maniacScore = r.maniacScore;
  m.kidsScore = r.kidsScore;
  m.reward = r.reward;
  m.matchTime = static_cast<float>(r.matchCentis) / 100.0f;
  return m;
}

}  // namespace

int RunJoin(const app::Options& o) {
  JoinRequest request;
  std::string error;
  const std::optional<WsUrl> url = ParseWsUrl(o.url, &error);
  if (!url) {
    std::fprintf(stderr, "fusebox join: %s\n", error.c_str());
    return 2;
  }
  request.url = *url;
  if (!o.roomCode.empty()) {
    request.room = online::ParseRoomCode(o.roomCode);
    if (!request.room) {
      std::fprintf(stderr, "fusebox join: --room takes a room's code (%d letters and digits)\n",
                   online::kRoomCodeLength);
      return 2;
    }
  }
  request.maniac = o.side == "maniac";
  request.startAt = o.startAt;
  if (const auto d = online::DifficultyFromText(o.difficulty)) request.difficulty = *d;

  // The autopilot's mirror of the match, made when the match starts (its seed and seat are the
  // server's): the game's own AI steers the seat's character from the mirror's state.
  std::unique_ptr<app::ClientMirror> mirror;
  Steering steering = [](uint32_t) { return online::SteerInput{}; };
  if (o.autopilot) {
    steering = [&mirror](uint32_t) { return mirror->Autopilot(); };
  } else if (!o.inputFile.empty()) {
    ScriptedInput script;
    if (!script.LoadFile(o.inputFile, error)) {
      std::fprintf(stderr, "fusebox join: %s\n", error.c_str());
      return 1;
    }
    steering = ScriptSteering(std::move(script));
  }

  LogLevel level = LogLevel::Info;
  Log::ParseLevel(o.logLevel, level);
  Log::SetMinLevel(level);
  Log::ClearSinks();
  std::shared_ptr<FileSink> logFile;
  if (o.logFile.empty()) {
    Log::AddSink(std::make_shared<NoLog>());
  } else {
    logFile = std::make_shared<FileSink>(o.logFile);
    if (!logFile->ok()) {
      std::fprintf(stderr, "fusebox join: %s\n", logFile->openError().c_str());
      return 1;
    }
    Log::AddSink(logFile);
  }
  // Closed and checked at the end, whatever the match did.
  auto closeLog = [&]() {
    if (!logFile) return true;
    Log::RemoveSink(logFile);
    Log::AddSink(std::make_shared<NoLog>());
    std::string why;
    if (logFile->Close(why)) return true;
    std::fprintf(stderr, "fusebox join: %s\n", why.c_str());
    return false;
  };

  JoinEvents events;
  events.welcomed = [&](const online::Welcome& w) {
    if (!request.room) std::printf("Room: %s\n", online::ToString(w.code).c_str());
    std::printf("Seat: %d (%s)\n", w.seat, SeatWords(w.seat));
    std::fflush(stdout);
  };
  events.matchStarted = [&](const online::MatchStart& s, std::string& why) {
    std::string people;
    for (int i = 0; i < online::kRoomSeats; ++i)
      if (s.human[static_cast<size_t>(i)]) people += " " + std::to_string(i);
    std::printf("Match: %s, seed %u, %s, people in seats%s; this seat %d (%s)\n", s.scene.c_str(),
                s.seed, online::ToText(s.difficulty), people.c_str(), s.seat, SeatWords(s.seat));
    std::fflush(stdout);
    if (!o.autopilot) return true;
    mirror = app::ClientMirror::Start(
        {.scene = s.scene, .seed = static_cast<int>(s.seed), .seat = s.seat}, why);
    if (!mirror) why = "the autopilot's copy of the match did not start: " + why;
    return mirror != nullptr;
  };
  events.inputMade = [&](uint32_t seq, online::SteerInput input) {
    if (mirror) mirror->Step(input, seq);
  };
  events.snapshot = [&](const online::Snapshot& s, uint32_t lastInputSeq) {
    if (mirror) mirror->Take(s, lastInputSeq);
  };
  events.note = [](const std::string& what) {
    std::fprintf(stderr, "fusebox join: %s\n", what.c_str());
  };

  JoinClient client(request, steering, events);
  const JoinEnd end = client.Run();
  if (!end.ok) {
    std::fprintf(stderr, "fusebox join: %s\n", end.error.c_str());
    closeLog();
    return 1;
  }
  app::PrintResult(ResultOf(end.end.results[end.end.seat]));
  std::fflush(stdout);
  const Traffic& t = end.traffic;
  if (t.seconds > 0)
    std::fprintf(stderr,
                 "fusebox join: traffic over %.1f s of the match: down %.0f B/s (%llu messages), "
                 "up %.0f B/s (%llu messages)\n",
                 t.seconds, static_cast<double>(t.bytesDown) / t.seconds,
                 static_cast<unsigned long long>(t.messagesDown),
                 static_cast<double>(t.bytesUp) / t.seconds,
                 static_cast<unsigned long long>(t.messagesUp));
  return closeLog() ? 0 : 1;
}

}  // namespace fb::join
