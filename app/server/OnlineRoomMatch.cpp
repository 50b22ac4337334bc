/*
 * Puts an app::OnlineMatch behind the RoomMatch interface and translates both ways: the room's
 * setup into the match's on the way in, outcome and clock into the lobby's terms on the way out.
 * PrepareRoomMatches has to run before OnlineRoomMatch, since it registers the types and replaces
 * the log's sinks for the whole process. Both report a match that does not start through the error
 * string.
 */
#include "app/server/OnlineRoomMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/headless/OnlineMatch.h"
#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/serial/Registry.h"
#include "game/GameTypes.h"

namespace fb::server {

namespace {

class Discard : public LogSink {
 public:
  void Write(const LogLine&) override {}
};

// Owns the match, which ends with the adapter.
class Adapter : public RoomMatch {
 public:
  explicit Adapter(std::unique_ptr<app::OnlineMatch> match) : _match(std::move(match)) {}
  void Step(const std::array<online::SteerInput, online::kRoomSeats>& inputs) override {
    _match->Step(inputs);
  }
  void SetHuman(int seat, bool human) override { _match->SetHuman(seat, human); }
  online::Snapshot TakeSnapshot() const override { return _match->TakeSnapshot(); }
  bool Over() const override { return _match->Over(); }
  online::SeatResult ResultFor(int seat) const override {
    const app::MatchResult r = _match->ResultFor(seat);
    online::SeatResult out;
    // Any outcome other than won or lost is sent as Unfinished.
    out.outcome = r.outcome == app::Outcome::PlayerWon    ? online::SeatOutcome::Won
                  : r.outcome == app::Outcome::PlayerLost ? online::SeatOutcome::Lost
                                                          : online::SeatOutcome::Unfinished;
    out.maniacScore = r.maniacScore;
    out.kidsScore = r.kidsScore;
    out.reward = r.reward;
    out.matchCentis = MatchCentis(r.matchTime);
    return out;
  }
  bool SaveReplay(const std::filesystem::path& file, std::string& error) const override {
    return _match->SaveReplay(file.string(), error);
  }

 private:
  std::unique_ptr<app::OnlineMatch> _match;
};

}  // namespace

uint32_t MatchCentis(float seconds) {
  // Written as a negated comparison so that NaN, which compares false with everything, also
  // returns 0.
  if (!(seconds > 0)) return 0;
  if (seconds > 4.0e7f) return 4000000000u;  // past any match clock; keeps within 32 bits
  char want[32], got[32];
  std::snprintf(want, sizeof want, "%.1f", seconds);
  const long nearest = std::lround(static_cast<double>(seconds) * 100.0);
  // Tries the closest values first. For 12.349 seconds the text wanted is "12.3" but the nearest
  // centisecond, 1235, prints as "12.4"; 1234 prints "12.3" and is returned.
  for (long c : {nearest, nearest - 1, nearest + 1, nearest - 2, nearest + 2}) {
    if (c < 0) continue;
    std::snprintf(got, sizeof got, "%.1f", static_cast<float>(c) / 100.0f);
    if (std::strcmp(want, got) == 0) return static_cast<uint32_t>(c);
  }
  return static_cast<uint32_t>(nearest);
}

bool PrepareRoomMatches(const std::string& scene, std::string& error) {
  // main branches to serve before its own registration, so the types are registered here. Finding
  // one of them means that is done, and a second call skips it.
  if (!ComponentRegistry::Find("Character")) {
    RegisterEngineTypes();
    RegisterGameTypes();
  }
  // The game's log is a single match's diary (its spawns, catches and escapes at every level);
  // a server of many rooms keeps each match's replay instead, and its own lines on stdout. A
  // log without sinks writes to the console, so it gets one that keeps nothing.
  Log::ClearSinks();
  Log::AddSink(std::make_shared<Discard>());
  app::OnlineMatchSetup s;
  s.scene = scene;
  // Only whether the match starts counts; it is destroyed on return.
  auto match = app::OnlineMatch::Start(s, error);
  return match != nullptr;
}

std::unique_ptr<RoomMatch> OnlineRoomMatch(const MatchSetup& setup, std::string& error) {
  app::OnlineMatchSetup s;
  // Keeps the low 31 bits so the int is never negative: 0x80000005 becomes 5. Seeds that differ
  // only above those bits start the same match seed.
  s.seed = static_cast<int>(setup.seed & 0x7fffffff);
  s.difficulty = online::ToText(setup.difficulty);
  s.human = setup.human;
  s.scene = setup.scene;
  auto match = app::OnlineMatch::Start(s, error);
  if (!match) return nullptr;
  return std::make_unique<Adapter>(std::move(match));
}

}  // namespace fb::server
