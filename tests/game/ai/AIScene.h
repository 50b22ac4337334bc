#pragma once
// Small scenes for the AI tests, written as scene-file text so that each test shows the layout
// it relies on: a flat ground (walkable), walls (carving the mesh), characters, generators
// under a GeneratorController, exits under a GoalManager, and the match controller.
//
// Characters built with `physics = false` carry no body: they stay exactly where the test puts
// them, which is what the module-level tests want. With a body they run on the ground.
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace aitest {

inline std::string Vec(const glm::vec3& v) {
  std::ostringstream s;
  s << "[" << v.x << ", " << v.y << ", " << v.z << "]";
  return s.str();
}

class AIScene {
 public:
  // Recast settings; a fine grid so that boundaries in the tests are not blurred by cells.
  std::string navmesh =
      R"({"cellSize": 0.1, "cellHeight": 0.05, "agentRadius": 0.2, "agentHeight": 1.6})";

  // Top face at y = 0, centred on `center` (x, z).
  AIScene& Ground(float sizeX, float sizeZ, glm::vec3 center = glm::vec3(0.0f)) {
    std::ostringstream s;
    s << R"({"name": "Ground", "position": )" << Vec(center + glm::vec3(0, -0.5f, 0))
      << R"(, "components": [{"type": "BoxCollider", "size": )" << Vec({sizeX, 1.0f, sizeZ})
      << R"(}, {"type": "NavMeshSurface"}]})";
    _objects.push_back(s.str());
    return *this;
  }

  // A box standing on the ground, `size` full extents.
  AIScene& Wall(glm::vec3 center, glm::vec3 size) {
    std::ostringstream s;
    s << R"({"name": "Wall", "position": )" << Vec(center + glm::vec3(0, size.y / 2, 0))
      << R"(, "components": [{"type": "BoxCollider", "size": )" << Vec(size) << "}]}";
    _objects.push_back(s.str());
    return *this;
  }

  AIScene& Kid(const std::string& id, glm::vec3 pos, bool withAI = true, bool physics = false,
               float speed = 2.0f) {
    _kids.push_back(id);
    _objects.push_back(CharacterObject(
        id, pos, speed, physics,
        withAI ? R"(, {"type": "AIKid", "character": "@)" + id + R"(", "agent": "@)" + id + R"("})"
               : std::string()));
    return *this;
  }

  AIScene& Maniac(glm::vec3 pos, bool withAI = true, bool physics = false, float speed = 2.5f) {
    std::string extra = R"(, {"type": "Maniac", "character": "@maniac"})";
    if (withAI) extra += R"(, {"type": "AIManiac", "character": "@maniac", "agent": "@maniac"})";
    _objects.push_back(CharacterObject("maniac", pos, speed, physics, extra));
    _hasManiac = true;
    return *this;
  }

  AIScene& Generator(glm::vec3 pos, float healthMax = 100.0f) {
    std::ostringstream s;
    s << R"({"name": "Generator)" << _generators.size() << R"(", "position": )" << Vec(pos)
      << R"(, "components": [{"type": "Generator", "healthMax": )" << healthMax << "}]}";
    _generators.push_back(s.str());
    return *this;
  }

  // An exit at `pos` whose escape point is `exitPoint`.
  AIScene& Exit(glm::vec3 pos, glm::vec3 exitPoint) {
    const std::string id = "exit" + std::to_string(_exits.size());
    std::ostringstream s;
    s << R"({"id": ")" << id << R"(", "name": "Exit", "position": )" << Vec(pos)
      << R"(, "components": [{"type": "Goal", "exitPoint": "@)" << id
      << R"(_point"}], "children": [)"
      << R"({"id": ")" << id << R"(_point", "name": "ExitPoint", "position": )"
      << Vec(exitPoint - pos) << "}]}";
    _objects.push_back(s.str());
    _exits.push_back(id);
    return *this;
  }

  std::string Json() const {
    std::ostringstream s;
    s << R"({"navmesh": )" << navmesh << R"(, "objects": [)";
    std::string sep;
    for (const auto& o : _objects) {
      s << sep << o;
      sep = ", ";
    }
    s << sep << R"({"id": "game", "name": "Game", "components": [{"type": "GameController")";
    if (_hasManiac) s << R"(, "maniac": "@maniac")";
    s << R"(, "kids": [)";
    for (size_t i = 0; i < _kids.size(); ++i) s << (i ? ", " : "") << "\"@" << _kids[i] << "\"";
    s << "]}]}";
    s << R"(, {"id": "gens", "name": "Generators", "components": [{"type": "GeneratorController"}], "children": [)";
    for (size_t i = 0; i < _generators.size(); ++i) s << (i ? ", " : "") << _generators[i];
    s << "]}";
    s << R"(, {"id": "goals", "name": "Goals", "components": [{"type": "GoalManager", "goalList": [)";
    for (size_t i = 0; i < _exits.size(); ++i) s << (i ? ", " : "") << "\"@" << _exits[i] << "\"";
    s << "]}]}";
    s << "]}";
    return s.str();
  }

 private:
  static std::string CharacterObject(const std::string& id, glm::vec3 pos, float speed,
                                     bool physics, const std::string& extra) {
    std::ostringstream s;
    s << R"({"id": ")" << id << R"(", "name": ")" << id << R"(", "position": )" << Vec(pos)
      << R"(, "components": [{"type": "Character", "moveSpeed": )" << speed << "}";
    if (physics)
      s << R"(, {"type": "RigidBody", "mass": 1, "freezeRotation": true})"
        << R"(, {"type": "CapsuleCollider", "radius": 0.25, "height": 1.6, "center": [0, 0.8, 0]})";
    s << R"(, {"type": "NavAgent"})" << extra << "]}";
    return s.str();
  }

  std::vector<std::string> _objects;
  std::vector<std::string> _generators;
  std::vector<std::string> _kids;
  std::vector<std::string> _exits;
  bool _hasManiac = false;
};

}  // namespace aitest
