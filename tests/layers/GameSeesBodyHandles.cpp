// Built by the layering test (tests/layers/CMakeLists.txt): the game must not see the Bullet
// objects behind a RigidBody or a Collider.
#include "engine/physics/internal/BodyHandles.h"
