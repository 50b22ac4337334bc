#pragma once
// NavMeshIgnore: keeps the colliders of its object and of all its descendants out of the
// navigation mesh; they neither carve it nor count as ground.
//
// For bodies that block only some characters (the maniac's blocks at the exits) or that the
// paths must pass through (a gate that opens). Read once, when the scene loads; a switched-off
// NavMeshIgnore (`"enabled": false`) ignores nothing.
#include "engine/core/Behaviour.h"

namespace fb {

class NavMeshIgnore : public Behaviour {};

}  // namespace fb
