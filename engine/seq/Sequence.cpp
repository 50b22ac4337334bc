#include "engine/seq/Sequence.h"

namespace fb {

namespace {
// Clock sums of float frame times drift by a few ulps; a wait that should end exactly on a
// frame boundary must not slip a frame because of it.
constexpr double kClockSlack = 1e-6;
}  // namespace

bool Sequence::Ready(coro::coroutine_handle<> h) {
  auto& p = Handle::from_address(h.address()).promise();
  return Time::frameCount >= p.wakeFrame && Time::timeAsDouble + kClockSlack >= p.wakeTime;
}

}  // namespace fb
