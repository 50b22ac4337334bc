// The game's part of the test support: every context of a program that links it registers the
// game's types too. An object library, so the initialiser is always linked in.
#include "game/GameTypes.h"
#include "tests/support/SceneTestContext.h"

namespace {
[[maybe_unused]] const bool registered = fbtest::AddRegistration(fb::RegisterGameTypes);
}  // namespace
