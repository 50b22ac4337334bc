#pragma once
// NavPath: the corner points of the last path query made into it.
//
// A query replaces the whole list; between queries the corners can be read (and overwritten)
// freely. Queries into one NavPath never touch another.
#include <vector>

#include <glm/glm.hpp>

namespace fb {

class NavPath {
 public:
  std::vector<glm::vec3> corners;
  void Clear() { corners.clear(); }
};

}  // namespace fb
