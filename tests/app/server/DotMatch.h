#pragma once
// A small stand-in for the game's match, for the tests of the rooms' plumbing (workers, the
// front): what it does is plain from its snapshots, and it ends when told.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/server/RoomWorker.h"

namespace fb::server {

// Seat s's dot moves one centimetre a frame along its steering; the match ends after `length`
// frames with the maniac's seat lost and the kids' won.
class DotMatch : public RoomMatch {
 public:
  DotMatch(const MatchSetup& setup, long long length) : _setup(setup), _length(length) {
    _human = setup.human;
  }
  void Step(const std::array<online::SteerInput, online::kRoomSeats>& inputs) override {
    ++_frame;
    for (size_t s = 0; s < inputs.size(); ++s) {
      if (!_human[s]) continue;
      _x[s] = static_cast<int16_t>(_x[s] + (inputs[s].x > 0) - (inputs[s].x < 0));
      _z[s] = static_cast<int16_t>(_z[s] + (inputs[s].z > 0) - (inputs[s].z < 0));
    }
  }
  void SetHuman(int seat, bool human) override { _human[static_cast<size_t>(seat)] = human; }
  online::Snapshot TakeSnapshot() const override {
    online::Snapshot s;
    s.frame = static_cast<uint32_t>(_frame);
    s.clock = static_cast<uint32_t>(_frame);
    s.phase = Over() ? online::MatchPhase::Ended : online::MatchPhase::Playing;
    for (size_t i = 0; i < online::kRoomSeats; ++i) s.characters.push_back({_x[i], _z[i], 0, {}});
    s.generators = {static_cast<uint16_t>(std::min<long long>(_frame, online::kFractionOne))};
    return s;
  }
  bool Over() const override { return _frame >= _length; }
  online::SeatResult ResultFor(int seat) const override {
    return {seat == 0 ? online::SeatOutcome::Lost : online::SeatOutcome::Won, 10, 20, seat * 100,
            static_cast<uint32_t>(_frame)};
  }
  bool SaveReplay(const std::filesystem::path& file, std::string&) const override {
    std::ofstream out(file);
    out << "seed " << _setup.seed << " frames " << _frame << " x0 " << _x[0] << "\n";
    return bool(out);
  }

 private:
  MatchSetup _setup;
  long long _length;
  long long _frame = 0;
  std::array<bool, online::kRoomSeats> _human{};
  std::array<int16_t, online::kRoomSeats> _x{}, _z{};
};

}  // namespace fb::server
