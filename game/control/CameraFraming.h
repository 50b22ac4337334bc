#pragma once
// CameraFraming: fits the follow camera's view to the screen's shape (CameraFollow asks it at
// every follow step, before its smoothing).
//
// - The field of view: up to the reference aspect (16:9) the scene's vertical field of view; on
//   wider screens the vertical one narrows so that the horizontal one stays as at the reference
//   (a wide phone in landscape sees no more to the sides than a 16:9 window, and its characters
//   are larger); on screens narrower than `minHorizontalDegrees` allows, the vertical one widens
//   until the horizontal one is that wide.
// - The pitch: where the vertical field of view widens, the camera looks down more steeply by
//   half the widening, so the top of the picture stays as far away as at the scene's angles;
//   the offset along z moves with it so the target stays where it was in the picture.
// - The field: the camera keeps its target's x and z only as far as the picture's
//   view of the ground, across its middle row and down its middle column, stays within `fieldMin`
//   to `fieldMax` (x, z in world units); beyond that it stops at the field's edge. Keeping the
//   target on screen comes first: the target stays at least `keepIn` of the way in from the
//   picture's sides, and between the bottom edge and the top.
//
// Pure geometry of the screen's shape and the scene's values: no state from frame to frame, no
// random numbers; it never changes what happens in a match, only where the camera looks from.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Behaviour.h"

namespace fb {

class CameraFraming : public Behaviour {
 public:
  float fieldOfView = 50.0f;  // vertical, degrees, at the reference aspect [Limit: (0, 170)]
  glm::vec2 fieldMin{-20.0f, -20.0f};  // (x, z), world units
  glm::vec2 fieldMax{20.0f, 20.0f};
  float referenceAspect = 16.0f / 9.0f;  // [Limit: > 0]
  float minHorizontalDegrees = 36.0f;    // [Limit: (0, 170)]
  float keepIn = 0.2f;                   // [Limit: 0..0.45] of the picture's width and height

  struct View {
    float fieldOfView;   // vertical, degrees
    glm::quat rotation;  // the orientation to draw from
    glm::vec3 position;  // where the camera would stand
  };
  // The view on a screen of `aspect` (width / height) for a camera of Euler angles `rotation`
  // that would stand at `desired` to follow `target` (its position). The ground is taken at the
  // target's height.
  View Frame(float aspect, const glm::vec3& rotation, const glm::vec3& desired,
             const glm::vec3& target) const;
  // The field of view and the pitch for `aspect` alone (no field): `position` is `desired`
  // moved only as the steeper pitch asks.
  View FitToScreen(float aspect, const glm::vec3& rotation, const glm::vec3& desired,
                   const glm::vec3& target) const;

 private:
  // What the screen's shape and the camera's angles alone decide, from the last call that
  // asked for them: both stand still frame after frame, and their trigonometry was most of a
  // follow step. Kept while the aspect, the angles and the values above it depends on are the
  // same to the bit; it changes no result, only how often it is worked out.
  struct Angles {
    bool set = false;
    float aspect = 0, fieldOfView = 0, referenceAspect = 0, minHorizontalDegrees = 0;
    glm::vec3 rotation{0.0f};
    float viewFieldOfView = 0;                       // the view's vertical field of view, degrees
    float widen = 0;                                 // how much wider it is than the scene's
    float tanV = 0;                                  // the tangent of half the view's field of view
    glm::quat before{1, 0, 0, 0}, view{1, 0, 0, 0};  // the scene's orientation, the view's
    bool flatForward = false;       // whether the scene's forward has a part along the ground
    glm::vec2 flatDirection{0.0f};  // that part, of length one
    glm::vec3 forward{0.0f}, right{0.0f}, up{0.0f};  // the view's axes
  };
  const Angles& AnglesFor(float aspect, const glm::vec3& rotation) const;
  mutable Angles _angles;
};

}  // namespace fb
