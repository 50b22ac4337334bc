#pragma once
// TreeSwinger: sways the direct children of its object (the trees) as if in wind.
//
// On start every tree gets its own speeds, amplitudes and wind direction (base value plus a
// uniform spread in [-r, r] from the shared generator, drawn in a fixed order); every drawn frame
// its world orientation is set from a sine of the game clock. The sway is for the eye only (no
// collider rides on a swaying tree), so frames that are not drawn (headless, or a screenshot run
// before its last frames) skip it; the pose depends on the clock alone, so a drawn frame shows
// what it would have shown anyway. Editing a value (OnValidate) redraws every tree's values.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/scenery/SwingingTree.h"

namespace fb {

class TreeSwinger : public Behaviour {
 public:
  // Speeds: how fast the sine's argument grows, per second.
  float swingSpeedX = 0.0f;            // [0.001, 3]
  float swingSpeedRandomnessX = 0.0f;  // [0, 1]
  float swingSpeedY = 0.0f;            // [0.001, 3]
  float swingSpeedRandomnessY = 0.0f;  // [0, 1]
  // Amplitudes, degrees.
  float swingMaxAngleX = 0.0f;            // [0.001, 20]
  float swingMaxAngleRandomnessX = 0.0f;  // [0.001, 5]
  float swingMaxAngleY = 0.0f;            // [0.001, 180]
  float swingMaxAngleRandomnessY = 0.0f;  // [0.001, 15]
  // Wind: the trees' fixed turn about the vertical axis, degrees.
  float direction = 0.0f;            // [0, 180]
  float directionRandomness = 0.0f;  // [0, 180]
  // When on, the turn about the vertical axis oscillates around 0 instead of `direction`.
  bool enableYAxisSwinging = false;

  void Start();
  void Update();
  void OnValidate();

  const std::vector<SwingingTree>& Trees() const { return trees; }

 private:
  SwingingTree Draw(const Ref<GameObject>& tree) const;
  std::vector<SwingingTree> trees;  // filled on start, fixed afterwards
};

}  // namespace fb
