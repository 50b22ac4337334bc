#pragma once
// `fusebox join URL (--new [--start-at N] | --room CODE) [--side kid|maniac] [--autopilot |
// --input FILE]`: one headless seat in a room of `fusebox serve` (JoinClient), steered by the
// game's AI over a mirror of the match (app/headless/ClientMirror), by a pointer script or not at
// all, printing "Room: CODE" first when it made the room and the result line of `fusebox run`
// from its own seat's side at the end.
#include "app/headless/Options.h"

namespace fb::join {

// Returns the exit code: 0 when the match was played to its result, 1 when the server could not
// be reached, refused, or went before the result (or the --input file cannot be read), 2 for a
// bad address or room code.
int RunJoin(const app::Options& options);

}  // namespace fb::join
