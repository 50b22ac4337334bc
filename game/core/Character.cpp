#include "game/core/Character.h"

#include <cmath>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/time/Time.h"

namespace fb {

namespace {
constexpr float kDeadZone = 0.01f;
constexpr float kTraceSideOffset = 0.05f;
constexpr float kAnimationSpeedPerUnit = 0.6f;
}  // namespace

Character::Character()
    : deathAnimation(Animator::StringToHash("Death")),
      runAnimation(Animator::StringToHash("Run")),
      idleAnimation(Animator::StringToHash("Idle")) {}

void Character::SetIsDead(bool value) {
  _isDead = value;
  if (value) StopMove();
}

void Character::SetScore(float value) {
  _score = value;
  onScoreChanged.Invoke(this);
}

void Character::Start() {
  rigidBody = GetComponent<RigidBody>();
  // Set once: the run cycle is tuned to the speed the character was placed with.
  if (animator) animator->SetSpeed(moveSpeed * kAnimationSpeedPerUnit);
}

void Character::ApplyInput(const glm::vec3& input) {
  if (_isDead || disableMovement) return;
  if (glm::length(input) < kDeadZone) {
    if (isMoving) StopMove();
    return;
  }
  glm::vec3 d(input.x, 0.0f, input.z);
  const glm::vec3 f = transform().forward();
  const float t = glm::clamp(Time::deltaTime * turnSpeed, 0.0f, 1.0f);
  // Input straight behind: a blend of at most one half has no sideways part, so the character
  // would keep running away from the input for as long as it lasts (a drag straight down the
  // screen does this). Take it as coming from the right for this frame; from then on it is no
  // longer straight behind and the blend turns the character round.
  const glm::vec3 flat(f.x, 0.0f, f.z);
  const float side = flat.x * d.z - flat.z * d.x;
  if (t <= 0.5f && glm::dot(flat, d) < 0.0f &&
      std::abs(side) <= math::kNormalizeEpsilon * glm::length(flat) * glm::length(d))
    d = transform().right() * glm::length(d);
  glm::vec3 h = f + (d - f) * t;
  h.y = 0.0f;
  if (glm::length(h) > math::kNormalizeEpsilon) transform().SetRotation(math::LookRotation(h));
  Move();
}

void Character::Move() {
  if (_isDead) return;
  if (!isMoving) {
    isMoving = true;
    if (animator) animator->SetBool(runAnimation, true);
  }
  const glm::vec3 pos = transform().position();
  if (math::Distance(lastPos, pos) > deltaTraces) {
    const glm::vec3 p = pos + (transform().right() * kTraceSideOffset) * static_cast<float>(dir);
    dir = -dir;
    if (tracesSystem) tracesSystem->Emit(p, math::HeadingDegrees(transform().rotation()));
    lastPos = pos;
  }
  inputVelocity = transform().forward() * moveSpeed;
}

void Character::StopMove() {
  if (isMoving) {
    isMoving = false;
    if (animator) animator->SetBool(runAnimation, false);
  }
  inputVelocity = glm::vec3(0.0f);
}

void Character::SetHands(float weight) {
  if (!animator) return;
  animator->SetLayerWeight(animator->GetLayerIndex("Hit"), weight);
}

void Character::SetBodyInPlay(bool inPlay) {
  std::vector<Collider*> colliders;
  gameObject()->GetComponentsInChildren<Collider>(colliders, false);
  for (Collider* c : colliders) c->SetEnabled(inPlay);
  if (NavAgent* agent = gameObject()->GetComponent<NavAgent>()) agent->SetEnabled(inPlay);
  if (RigidBody* body = gameObject()->GetComponent<RigidBody>()) body->SetKinematic(!inPlay);
}

void Character::FixedUpdate() {
  if (!rigidBody) return;
  const glm::vec3 v = rigidBody->velocity();
  rigidBody->SetVelocity(glm::vec3(inputVelocity.x, v.y, inputVelocity.z));
}

}  // namespace fb
