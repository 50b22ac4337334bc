#pragma once
// Scene files: JSON in, a fully built scene out, or one clear error and nothing at all.
//
// A file is read, checked and built into a scene that nobody sees yet; only when every object,
// component, field and reference is sound does the caller get it (and wake it with
// Scene::Activate). Any fault yields a LoadError naming the file, the JSON path and the reason;
// no hook has run and nothing remains. The format:
//
//   { "layers": {"Maniac": 8},                    optional: layer names beyond the built-ins
//     "<system>": {...},                          settings of a scene system ("physics", "navmesh")
//     "objects": [ OBJECT... ],                   the hierarchy, in scene order
//     "templates": [ OBJECT... ] }                copied by Instantiate, never woken themselves
//   OBJECT = { "id": "kid1", "name": "Kid", "active": true, "layer": "Default" | 0, "tag": "",
//              "position": [x,y,z], "rotation": [ex,ey,ez] (degrees), "scale": [x,y,z],
//              "components": [ {"type": "Character", "enabled": true, "<field>": value...} ],
//              "children": [ OBJECT... ] }
// Field values: numbers, booleans, strings, [x,y(,z)] vectors, [r,g,b(,a)] or "#rrggbb(aa)"
// colours, enumeration names, "@id" (an object, or the component of the field's type on it),
// "@id/Type" (a component), null, arrays for lists, and for scene events an array of
// {"target": "@id" | "@id/Type", "method": "Name", "arg": value}.
#include <memory>
#include <string>

#include "engine/core/Scene.h"

namespace fb {

struct LoadError {
  std::string file;
  std::string path;  // JSON path, e.g. objects[3].components[1].moveSpeed
  std::string reason;
  std::string message() const;  // "file: path: reason"
};

struct LoadResult {
  std::unique_ptr<Scene> scene;  // null on failure, and once handed on (SceneManager installs it)
  LoadError error;
  bool ok = false;  // the file loaded; stays true after the scene was handed on
  explicit operator bool() const { return ok; }
};

class SceneLoader {
 public:
  // Limits that keep a hostile or broken file from exhausting the machine.
  static constexpr size_t kMaxFileBytes = 32u << 20;
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxObjects = 200000;

  static LoadResult LoadFile(const std::string& path);
  // `fileLabel` names the source in error messages.
  static LoadResult LoadText(const std::string& json, const std::string& fileLabel,
                             const std::string& sceneName);
};

}  // namespace fb
