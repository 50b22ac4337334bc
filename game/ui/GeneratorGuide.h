#pragma once
// GeneratorGuide: the kid's way to work. While the player's kid is free in a match and no
// unrepaired generator is on screen, its indicator points at the nearest unrepaired one (as the
// maniac's HUD points at generators under repair); it hides once one is in sight, once the HUD
// points at the exits, and on the maniac side. It only shows and aims its indicator, which
// places itself (UIFollowTarget); like it, it looks only in drawn frames.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "game/ui/UIFollowTarget.h"

namespace fb {

class GeneratorGuide : public Behaviour {
 public:
  Ref<UIFollowTarget> indicator;  // an indicator of its own (not one of the manager's lists)

  struct Candidate {
    glm::vec3 position{0.0f};  // world units
    bool repaired = false;
    bool onScreen = false;  // its point lies in front of the camera and within the screen
  };
  // The generator to point at from `player`: the nearest unrepaired one (straight-line
  // distance, ties to the earlier), or -1 when an unrepaired one is on screen or none is left.
  static int Choose(const std::vector<Candidate>& generators, glm::vec3 player);

  void Update();

 private:
  void Hide();
};

}  // namespace fb
