#pragma once
// NavMeshSurface: marks the colliders of its object as walkable ground for the navigation mesh.
//
// Every collider on this object (not its children) gives the mesh its upward faces that are no
// steeper than the scene's maxSlope; the rest of the shape still blocks like any obstacle. The
// usual ground is one wide, flat BoxCollider with this component beside it. Read once, when the
// scene loads; switching the component off before that (`"enabled": false`) makes the object
// an ordinary obstacle again.
#include "engine/core/Behaviour.h"

namespace fb {

class NavMeshSurface : public Behaviour {};

}  // namespace fb
