#pragma once
// CharacterSelector: the side-selection turntable of the start menu.
//
// Left/Right start a half turn (180 degrees) and switch the side at once; the turntable follows
// smoothly. While the menu is up the follow camera uses a menu offset; when the match starts
// the selector restores the offset, frees the maniac model, hides the turntable and destroys
// itself.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

class CameraFollow;

class CharacterSelector : public Behaviour {
 public:
  static constexpr float kMenuOffsetY = 2.9f;
  static constexpr float kMenuOffsetZ = -2.4f;
  static constexpr float kTurnRate = 10.0f;     // fraction of the remaining angle per second
  static constexpr float kAcceptAngle = 20.0f;  // degrees from the target a new turn needs
  static constexpr float kHalfTurn = 180.0f;

  Ref<GameObject> characters;  // turntable with the two display models
  Ref<GameObject> btnManiac;   // start control of the maniac side
  Ref<GameObject> btnKid;      // start control of the kid side
  bool isManiac = false;       // side facing the viewer
  float yRot = 0.0f;           // degrees, current turn
  float targetYRot = 0.0f;     // degrees, never wrapped
  Ref<CameraFollow> cam;
  glm::vec3 offset{0.0f};  // the camera's own offset, saved on start

  void Start();
  void Update();
  void Left();
  void Right();
  // Shows the start control of the current side, hides the other.
  void Apply();
  // Handler of GameController::onStartGame.
  void OnGameStarted();
  void OnDestroy();
};

}  // namespace fb
