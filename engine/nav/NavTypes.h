#pragma once
// Registers the navigation service: NavAgent, NavMeshSurface, NavMeshIgnore and the "navmesh"
// scene system. Listed in engine/EngineTypes.cpp.
namespace fb {
void RegisterNavTypes();
}
