#pragma once
// ChangeCounters: process-wide counters for a service that keeps something derived from many
// objects and would otherwise re-check all of them every step (the physics world's static
// colliders). Unchanged counters mean nothing they count changed; a needless bump only costs the
// service a re-check. For the engine alone (an internal/ header; Transform and GameObject keep
// these private).
#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace fb {

class ChangeCounters {
 public:
  // A watched transform bumps watchedMoves() whenever its world pose may have changed (exactly
  // when its worldVersion changes). Watching stays on for the transform's lifetime.
  static void Watch(const Transform& t) { t.Watch(); }
  static uint64_t watchedMoves() { return Transform::watchedMoves(); }
  // Bumped by every SetLayer that changes an object's layer, in any scene.
  static uint64_t layerChanges() { return GameObject::layerChanges(); }
};

}  // namespace fb
