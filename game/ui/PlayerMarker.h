#pragma once
// PlayerMarker: the mark over the player's own character, so that it shows in a crowd of kids:
// from the start of a match its image follows whichever character the player steers, and hides
// before and after the match.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"

namespace fb {

class PlayerMarker : public Behaviour {
 public:
  Ref<Image> image;  // a world-following image (its worldOffset sets the height over the head)

  void Update();
};

}  // namespace fb
