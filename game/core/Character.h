#pragma once
// Character: the body of every kid and of the maniac.
//
// Steering code only hands it a direction each frame (ApplyInput) or stops it (StopMove); the
// character turns, runs, animates and leaves trace marks by itself. Points go through the
// `score` property, the caught state through IsDead.
#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/event/Event.h"

namespace fb {

class Animator;
class ParticleSystem;
class RigidBody;

class Character : public Behaviour {
 public:
  Character();

  float moveSpeed = 1.0f;    // units per second; also sets the animation speed once, at start
  float turnSpeed = 25.0f;   // per frame the heading moves by frame time x turnSpeed (clamped to 1)
  Ref<RigidBody> rigidBody;  // found on the own object at start
  bool isMoving = false;     // mirrors the animator's "Run" flag
  Ref<Animator> animator;
  int deathAnimation;  // animator ids of "Death", "Run", "Idle"
  int runAnimation;
  int idleAnimation;
  Ref<ParticleSystem> tracesSystem;
  bool disableMovement = false;  // when true ApplyInput is ignored (hidden from the editor)

 private:
  bool _isDead = false;

 public:
  // Runs after every write of `score`, also when the value did not change.
  Event<Character*> onScoreChanged;

 private:
  float _score = 0.0f;

 public:
  int dir = 1;                    // side of the next trace mark: +1 right, -1 left
  glm::vec3 lastPos{0.0f};        // where the last trace mark was emitted
  float deltaTraces = 0.18f;      // travel (strictly more) between two marks, units
  glm::vec3 inputVelocity{0.0f};  // horizontal velocity applied at the next physics steps

  // The caught state. Setting true also stops the character; setting false changes nothing else.
  bool IsDead() const { return _isDead; }
  void SetIsDead(bool value);
  float score() const { return _score; }
  void SetScore(float value);

  // Desired direction for this frame, world space; x and z give the heading, the length only
  // passes the dead zone (< 0.01 stops a moving character). Ignored while dead or locked.
  void ApplyInput(const glm::vec3& input);
  // Runs forward along the current heading for this frame (called by ApplyInput).
  void Move();
  void StopMove();
  // Weight of the animator layer "Hit" (the maniac's strike), 0 to 1.
  void SetHands(float weight);
  // Takes the body out of the match (false) or puts it back (true): the colliders of its object
  // and of those below, its NavAgent, and its RigidBody, kinematic while out. IsDead is apart.
  void SetBodyInPlay(bool inPlay);

  void Start();
  void FixedUpdate();
};

}  // namespace fb
