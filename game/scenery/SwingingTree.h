#pragma once
// SwingingTree: one tree's own swing values, drawn by TreeSwinger.
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace fb {

struct SwingingTree {
  Ref<GameObject> tree;
  float speedX = 0.0f;     // per second
  float speedY = 0.0f;     // per second
  float maxAngleX = 0.0f;  // degrees
  float maxAngleY = 0.0f;  // degrees
  float direction = 0.0f;  // degrees about the vertical axis

  SwingingTree(Ref<GameObject> tree, float speedX, float speedY, float maxAngleX, float maxAngleY,
               float direction)
      : tree(std::move(tree)),
        speedX(speedX),
        speedY(speedY),
        maxAngleX(maxAngleX),
        maxAngleY(maxAngleY),
        direction(direction) {}
};

}  // namespace fb
