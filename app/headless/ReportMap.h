#pragma once
// What a balance report draws under its heat: the map as a designer laid it out, read from a
// loaded scene. The walkable surface, the walls, tree trunks and gates seen from above, and every
// placed object a designer tunes: generator spots, kid spawn spots, cages with their release
// points, exits with their exit points, and where the maniac starts.
#include <array>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace fb {
class Scene;
}

namespace fb::app {

struct ReportMap {
  // The walkable surface as triangles (three points each), world units.
  std::vector<glm::vec3> walkable;

  // A collider's footprint on the ground: its four corners in world x-z, in order around it.
  struct Block {
    enum class Kind { Wall, Post, Gate };
    Kind kind = Kind::Wall;
    std::array<glm::vec2, 4> corners{};
  };
  std::vector<Block> blocks;

  struct Mark {
    enum class Kind { Generator, KidSpawn, Cage, Release, Exit, ExitPoint, ManiacStart };
    Kind kind = Kind::Generator;
    glm::vec3 position{};
    std::string label;  // short, drawn beside the mark ("G2", "cage0", "exit1" ...)
  };
  std::vector<Mark> marks;

  // The main ground (the largest walkable surface) in world x-z: its edges stand for the map's
  // outer wall. All zero when the scene has no walkable surface.
  glm::vec2 groundMin{0.0f}, groundMax{0.0f};

  // Distance from a point inside the main ground to its nearest edge, world units (negative
  // outside it).
  float DistanceToOuterWall(const glm::vec3& p) const;
  // The mark nearest to `p` in x-z, or nullptr when there is none.
  const Mark* Nearest(const glm::vec3& p) const;
};

// Reads the map of the active, loaded scene.
ReportMap ReadReportMap(const Scene& scene);

}  // namespace fb::app
