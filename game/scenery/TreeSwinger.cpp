#include "game/scenery/TreeSwinger.h"

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/random/Random.h"
#include "engine/time/Time.h"

namespace fb {

SwingingTree TreeSwinger::Draw(const Ref<GameObject>& tree) const {
  // The draw order is fixed so that one seed always gives the same forest.
  float speedXOffset = Random::Range(-swingSpeedRandomnessX, swingSpeedRandomnessX);
  float speedYOffset = Random::Range(-swingSpeedRandomnessY, swingSpeedRandomnessY);
  float angleXOffset = Random::Range(-swingMaxAngleRandomnessX, swingMaxAngleRandomnessX);
  float angleYOffset = Random::Range(-swingMaxAngleRandomnessY, swingMaxAngleRandomnessY);
  float directionOffset = Random::Range(-directionRandomness, directionRandomness);
  return SwingingTree(tree, swingSpeedX + speedXOffset, swingSpeedY + speedYOffset,
                      swingMaxAngleX + angleXOffset, swingMaxAngleY + angleYOffset,
                      direction + directionOffset);
}

void TreeSwinger::Start() {
  // Only direct children: grandchildren ride along with their tree.
  Transform& self = transform();
  for (int i = 0; i < self.childCount(); ++i)
    trees.push_back(Draw(Ref<GameObject>(self.GetChild(i)->gameObject())));
}

void TreeSwinger::Update() {
  if (!Time::frameDrawn) return;
  const float t = Time::time;
  for (const SwingingTree& rec : trees) {
    if (!rec.tree) continue;
    const float x = rec.maxAngleX * std::sin(t * rec.speedX);
    const float y = enableYAxisSwinging ? rec.maxAngleY * std::sin(t * rec.speedY) : rec.direction;
    rec.tree->transform().SetRotation(math::Euler(x, y, 0.0f));
  }
}

void TreeSwinger::OnValidate() {
  for (SwingingTree& rec : trees) {
    if (rec.tree) rec.tree->transform().SetRotation(glm::quat(1, 0, 0, 0));
    rec = Draw(rec.tree);
  }
}

}  // namespace fb
