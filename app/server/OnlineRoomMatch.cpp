#include "app/server/OnlineRoomMatch.h"

#include <algorithm>
#include <cmath>

#include "app/headless/OnlineMatch.h"
#include "engine/EngineTypes.h"
#include "engine/log/Log.h"
#include "engine/serial/Registry.h"
#include "game/GameTypes.h"

namespace fb::server {

namespace {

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
    out.outcome = r.outcome == app::Outcome::PlayerWon    ? online::SeatOutcome::Won
                  : r.outcome == app::Outcome::PlayerLost ? online::SeatOutcome::Lost
                                                          : online::SeatOutcome::Unfinished;
    out.maniacScore = r.maniacScore;
    out.kidsScore = r.kidsScore;
    out.reward = r.reward;
    out.matchCentis = static_cast<uint32_t>(std::lround(std::max(0.0f, r.matchTime) * 100.0f));
    return out;
  }
  bool SaveReplay(const std::filesystem::path& file, std::string& error) const override {
    return _match->SaveReplay(file.string(), error);
  }

 private:
  std::unique_ptr<app::OnlineMatch> _match;
};

}  // namespace

bool PrepareRoomMatches(const std::string& scene, std::string& error) {
  if (!ComponentRegistry::Find("Character")) {
    RegisterEngineTypes();
    RegisterGameTypes();
  }
  // The game's log is a single match's diary (its spawns, catches and escapes at every level);
  // a server of many rooms keeps each match's replay instead, and its own lines on stdout.
  Log::ClearSinks();
  app::OnlineMatchSetup s;
  s.scene = scene;
  auto match = app::OnlineMatch::Start(s, error);
  return match != nullptr;
}

std::unique_ptr<RoomMatch> OnlineRoomMatch(const MatchSetup& setup, std::string& error) {
  app::OnlineMatchSetup s;
  s.seed = static_cast<int>(setup.seed & 0x7fffffff);
  s.difficulty = online::ToText(setup.difficulty);
  s.human = setup.human;
  s.scene = setup.scene;
  auto match = app::OnlineMatch::Start(s, error);
  if (!match) return nullptr;
  return std::make_unique<Adapter>(std::move(match));
}

}  // namespace fb::server
