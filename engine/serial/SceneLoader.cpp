#include "engine/serial/SceneLoader.h"

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/core/internal/SceneAccess.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/serial/FileText.h"
#include "engine/serial/JsonTree.h"
#include "engine/serial/Registry.h"
#include "engine/serial/SettingsBlock.h"

namespace fb {

using nlohmann::json;

std::string LoadError::message() const {
  std::string m = file;
  if (!path.empty()) m += ": " + path;
  return m + ": " + reason;
}

namespace {

constexpr int kMaxJsonNesting = 256;

struct Fail {
  std::string path, reason;
};

// A JSON path as a chain of steps, made into text only when a message needs it (a scene has
// thousands of values and nearly never a fault): a path given whole, then ".key" or "[i]".
struct JPath {
  static constexpr size_t kNoIndex = ~size_t(0);
  JPath(const std::string& whole) : _whole(&whole) {}  // NOLINT: a text path is a path
  JPath(const JPath& parent, std::string_view key) : _parent(&parent), _key(key) {}
  JPath(const JPath& parent, size_t index) : _parent(&parent), _index(index) {}
  std::string str() const {
    if (_whole) return *_whole;
    if (_index != kNoIndex) return _parent->str() + "[" + std::to_string(_index) + "]";
    return _parent->str() + "." + std::string(_key);
  }

 private:
  const std::string* _whole = nullptr;
  const JPath* _parent = nullptr;
  std::string_view _key;
  size_t _index = kNoIndex;
};

// A reference to resolve once every object exists.
struct PendingRef {
  RefBase* ref;
  std::string text;
  const TypeInfo* type;  // component type wanted, or null for a GameObject
  std::string path;
};

struct PendingCall {
  SceneEventBase* event;
  const JsonNode* call;
  std::string path;
};

// The plain values are read from the loader's tree (JsonNode) and, for settings and edits, from
// nlohmann's (json): both answer the same calls the same way.
template <class V>
float Number(const V& v, const JPath& path) {
  if (!v.is_number())
    throw Fail{path.str(), std::string("expected a number, got ") + v.type_name()};
  double d = v.template get<double>();
  if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
    throw Fail{path.str(), "number out of range (NaN, infinite or beyond a float)"};
  return static_cast<float>(d);
}

template <class V>
glm::vec3 Vec(const V& v, size_t n, const JPath& path) {
  bool numbers = v.is_array() && v.size() == n;
  for (size_t i = 0; numbers && i < n; ++i) numbers = v[i].is_number();
  if (!numbers)
    throw Fail{path.str(), n == 3 ? "expected [x, y, z], an array of 3 numbers"
                                  : "expected [x, y], an array of 2 numbers"};
  glm::vec3 r(0.0f);
  for (size_t i = 0; i < n; ++i) r[static_cast<int>(i)] = Number(v[i], JPath(path, i));
  return r;
}

template <class V>
glm::vec4 Color(const V& v, const JPath& path) {
  if (v.is_string()) {
    std::string s = v.template get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
      throw Fail{path.str(), "a colour string is \"#rrggbb\" or \"#rrggbbaa\""};
    glm::vec4 c(0, 0, 0, 1);
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
      unsigned x = 0;
      std::istringstream hex(s.substr(1 + i, 2));
      if (!(hex >> std::hex >> x)) throw Fail{path.str(), "bad hex digits in colour"};
      c[static_cast<int>(i / 2)] = static_cast<float>(x) / 255.0f;
    }
    return c;
  }
  if (!v.is_array() || (v.size() != 3 && v.size() != 4))
    throw Fail{path.str(), "a colour is [r,g,b], [r,g,b,a] or \"#rrggbb\""};
  glm::vec4 c(0, 0, 0, 1);
  for (size_t i = 0; i < v.size(); ++i) c[static_cast<int>(i)] = Number(v[i], JPath(path, i));
  return c;
}

// A number for a message: whole numbers in full (100000, not 1e+05), others shortest.
std::string NumberText(double v) {
  if (std::abs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
  return ToText(static_cast<float>(v));
}

// The limits a field declares, checked on a value read for it.
void CheckRange(const FieldInfo& f, double value, const JPath& path) {
  if (!f.hasRange) return;
  const bool low = f.minExclusive ? !(value > f.min) : !(value >= f.min);
  if (low || !(value <= f.max))
    throw Fail{path.str(), NumberText(value) + " is out of range (" +
                               (f.minExclusive ? "above " : "from ") + NumberText(f.min) +
                               (f.minExclusive ? ", up to " : " to ") + NumberText(f.max) + ")"};
}

// A value of a field that holds no reference and no event: the same rules for components and
// for scene systems' settings.
template <class V>
void ReadPlainValue(const FieldInfo& f, FieldKind kind, void* addr, const V& v, const JPath& path) {
  switch (kind) {
    case FieldKind::Bool:
      if (!v.is_boolean()) throw Fail{path.str(), "expected true or false"};
      *static_cast<bool*>(addr) = v.template get<bool>();
      break;
    case FieldKind::Int: {
      if (!v.is_number_integer()) throw Fail{path.str(), "expected a whole number"};
      int64_t i = v.template get<int64_t>();
      if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw Fail{path.str(), "whole number out of range"};
      CheckRange(f, static_cast<double>(i), path);
      *static_cast<int*>(addr) = static_cast<int>(i);
      break;
    }
    case FieldKind::Float: {
      const float x = Number(v, path);
      CheckRange(f, static_cast<double>(x), path);
      *static_cast<float*>(addr) = x;
      break;
    }
    case FieldKind::String:
      if (!v.is_string()) throw Fail{path.str(), "expected a string"};
      *static_cast<std::string*>(addr) = v.template get<std::string>();
      break;
    case FieldKind::Vec2: {
      glm::vec3 r = Vec(v, 2, path);
      *static_cast<glm::vec2*>(addr) = {r.x, r.y};
      break;
    }
    case FieldKind::Vec3: *static_cast<glm::vec3*>(addr) = Vec(v, 3, path); break;
    case FieldKind::Color: *static_cast<glm::vec4*>(addr) = Color(v, path); break;
    case FieldKind::Enum: {
      int idx = -1;
      if (v.is_string()) {
        for (size_t i = 0; i < f.enumNames.size(); ++i)
          if (f.enumNames[i] == v.template get<std::string>()) idx = static_cast<int>(i);
        if (idx < 0)
          throw Fail{path.str(), "unknown value \"" + v.template get<std::string>() + "\""};
      } else if (v.is_number_integer()) {
        int64_t i = v.template get<int64_t>();
        if (i < 0 || (!f.enumNames.empty() && i >= static_cast<int64_t>(f.enumNames.size())))
          throw Fail{path.str(), "enumeration value out of range"};
        idx = static_cast<int>(i);
      } else {
        throw Fail{path.str(), "expected an enumeration name"};
      }
      *static_cast<int*>(addr) = idx;
      break;
    }
    case FieldKind::List: {
      if (!v.is_array()) throw Fail{path.str(), "expected an array"};
      f.listResize(addr, v.size());
      for (size_t i = 0; i < v.size(); ++i)
        ReadPlainValue(f, f.elemKind, f.listAt(addr, i), v[i], JPath(path, i));
      break;
    }
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef:
    case FieldKind::Event: throw Fail{path.str(), "not a plain value"};
  }
}

class Builder {
 public:
  Builder(Scene& scene) : _scene(scene) {}

  void Build(const JsonNode& root) {
    if (!root.is_object()) throw Fail{"", "the top level must be an object"};
    std::unordered_map<std::string_view, const SceneSystemRegistration*> systems;
    for (auto& r : SceneSystemRegistrations()) systems[r.key] = &r;
    for (const JsonNode& member : root) {
      const std::string_view k = member.key();
      if (k != "objects" && k != "templates" && k != "layers" && !systems.count(k))
        throw Fail{std::string(k), "unknown top-level key"};
    }
    if (const JsonNode* layers = root.find("layers")) ReadLayers(*layers);
    // Systems first: a bad settings block rejects the scene before any object exists.
    for (auto& r : SceneSystemRegistrations()) {
      auto sys = r.factory();
      std::string err;
      json block = json::object();
      if (const JsonNode* given = root.find(r.key)) {
        if (!given->is_object()) throw Fail{r.key, "must be an object"};
        block = given->ToJson();
      }
      sys->SetLayerNames(LayerNames());
      if (!sys->Configure(SettingsBlock(block, r.key + " setting"), err)) throw Fail{r.key, err};
      SceneAccess::AddSystem(_scene, r.key, std::move(sys));
    }
    const JsonNode* objs = root.find("objects");
    if (!objs) throw Fail{"", "missing \"objects\""};
    if (!objs->is_array()) throw Fail{"objects", "must be an array"};
    for (size_t i = 0; i < objs->size(); ++i)
      ReadObject((*objs)[i], nullptr, false, "objects[" + std::to_string(i) + "]", 0);
    if (const JsonNode* t = root.find("templates")) {
      if (!t->is_array()) throw Fail{"templates", "must be an array"};
      for (size_t i = 0; i < t->size(); ++i)
        ReadObject((*t)[i], nullptr, true, "templates[" + std::to_string(i) + "]", 0);
    }
    for (auto& p : _refs) Resolve(p);
    for (auto& c : _calls) ResolveCall(c);
  }

 private:
  void ReadLayers(const JsonNode& j) {
    if (!j.is_object()) throw Fail{"layers", "must be an object of name: number"};
    for (const JsonNode& v : j) {
      const std::string name(v.key());
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
        throw Fail{"layers." + name, "a layer is a whole number from 0 to 31"};
      _layers[name] = v.get<int>();
    }
  }

  std::map<std::string, int> LayerNames() const {
    std::map<std::string, int> names(_layers.begin(), _layers.end());
    names["Default"] = 0;  // the built-ins win, as they do for objects
    names["IgnoreRaycast"] = 2;
    return names;
  }

  void ReadObject(const JsonNode& j, Transform* parent, bool isTemplate, const std::string& path,
                  int depth) {
    if (depth > SceneLoader::kMaxDepth) throw Fail{path, "objects nested too deeply"};
    if (++_count > SceneLoader::kMaxObjects) throw Fail{path, "too many objects"};
    if (!j.is_object()) throw Fail{path, "an object must be a JSON object"};
    static constexpr std::string_view keys[] = {"id",         "name",     "active",   "layer",
                                                "tag",        "position", "rotation", "scale",
                                                "components", "children"};
    for (const JsonNode& member : j)
      if (std::find(std::begin(keys), std::end(keys), member.key()) == std::end(keys))
        throw Fail{path + "." + std::string(member.key()), "unknown key of an object"};
    std::string name = "GameObject";
    if (const JsonNode* it = j.find("name")) {
      if (!it->is_string()) throw Fail{path + ".name", "expected a string"};
      name = it->get<std::string>();
    }
    GameObject* go = SceneAccess::NewObject(_scene, name, parent, isTemplate);
    if (const JsonNode* it = j.find("id")) {
      if (!it->is_string() || it->text().empty())
        throw Fail{path + ".id", "an id is a non-empty string"};
      std::string id = it->get<std::string>();
      if (id.find('/') != std::string::npos || id.find('@') != std::string::npos)
        throw Fail{path + ".id", "an id may not contain '/' or '@'"};
      if (!_ids.emplace(id, go).second) throw Fail{path + ".id", "duplicate id \"" + id + "\""};
    }
    if (const JsonNode* it = j.find("active")) {
      if (!it->is_boolean()) throw Fail{path + ".active", "expected true or false"};
      go->SetActive(it->get<bool>());  // not live yet: only the flag changes
    }
    if (const JsonNode* it = j.find("layer")) go->SetLayer(Layer(*it, path + ".layer"));
    if (const JsonNode* it = j.find("tag")) {
      if (!it->is_string()) throw Fail{path + ".tag", "expected a string"};
      go->SetTag(it->get<std::string>());
    }
    if (const JsonNode* it = j.find("position"))
      go->transform().SetLocalPosition(Vec(*it, 3, path + ".position"));
    if (const JsonNode* it = j.find("rotation"))
      go->transform().SetLocalRotation(math::Euler(Vec(*it, 3, path + ".rotation")));
    if (const JsonNode* it = j.find("scale"))
      go->transform().SetLocalScale(Vec(*it, 3, path + ".scale"));
    if (const JsonNode* it = j.find("components")) {
      if (!it->is_array()) throw Fail{path + ".components", "must be an array"};
      for (size_t i = 0; i < it->size(); ++i)
        ReadComponent((*it)[i], *go, path + ".components[" + std::to_string(i) + "]");
    }
    if (const JsonNode* it = j.find("children")) {
      if (!it->is_array()) throw Fail{path + ".children", "must be an array"};
      for (size_t i = 0; i < it->size(); ++i)
        ReadObject((*it)[i], &go->transform(), isTemplate,
                   path + ".children[" + std::to_string(i) + "]", depth + 1);
    }
  }

  int Layer(const JsonNode& v, const std::string& path) {
    if (v.is_number_integer()) {
      int64_t l = v.get<int64_t>();
      if (l < 0 || l > 31) throw Fail{path, "a layer is a whole number from 0 to 31"};
      return static_cast<int>(l);
    }
    if (v.is_string()) {
      std::string n = v.get<std::string>();
      if (n == "Default") return 0;
      if (n == "IgnoreRaycast") return 2;
      if (auto it = _layers.find(n); it != _layers.end()) return it->second;
      throw Fail{path, "unknown layer \"" + n + "\" (declare it under \"layers\")"};
    }
    throw Fail{path, "expected a layer name or number"};
  }

  void ReadComponent(const JsonNode& j, GameObject& go, const std::string& path) {
    if (!j.is_object()) throw Fail{path, "a component must be a JSON object"};
    const JsonNode* t = j.find("type");
    if (!t || !t->is_string()) throw Fail{path + ".type", "missing component type"};
    const TypeInfo* type = ComponentRegistry::Find(t->get<std::string>());
    if (!type) throw Fail{path + ".type", "unknown component \"" + t->get<std::string>() + "\""};
    if (!type->create) throw Fail{path + ".type", "\"" + type->name + "\" cannot be created"};
    Behaviour* b = SceneAccess::NewComponent(_scene, go, *type);
    const JPath base(path);
    for (const JsonNode& value : j) {
      const std::string key(value.key());
      if (key == "type") continue;
      const JPath fpath(base, value.key());
      if (key == "enabled") {
        if (!value.is_boolean()) throw Fail{fpath.str(), "expected true or false"};
        b->SetEnabled(value.get<bool>());
        continue;
      }
      const FieldInfo* f = nullptr;
      for (const TypeInfo* ti = type; ti && !f; ti = ti->base) f = ti->FindField(key);
      if (!f) throw Fail{fpath.str(), "unknown field of " + type->name};
      ReadValue(*f, f->kind, f->address(b), value, fpath);
    }
  }

  void ReadValue(const FieldInfo& f, FieldKind kind, void* addr, const JsonNode& v,
                 const JPath& path) {
    switch (kind) {
      case FieldKind::ObjectRef:
      case FieldKind::ComponentRef:
        if (v.is_null()) break;
        if (!v.is_string() || v.text().rfind('@', 0) != 0)
          throw Fail{path.str(), "expected a reference \"@id\" or \"@id/Type\", or null"};
        _refs.push_back({static_cast<RefBase*>(addr), v.get<std::string>(),
                         kind == FieldKind::ComponentRef ? f.refType : nullptr, path.str()});
        break;
      case FieldKind::Event: {
        if (!v.is_array()) throw Fail{path.str(), "a scene event is an array of calls"};
        auto* ev = static_cast<SceneEventBase*>(addr);
        for (size_t i = 0; i < v.size(); ++i) _calls.push_back({ev, &v[i], JPath(path, i).str()});
        break;
      }
      case FieldKind::List: {
        if (!v.is_array()) throw Fail{path.str(), "expected an array"};
        f.listResize(addr, v.size());
        for (size_t i = 0; i < v.size(); ++i)
          ReadValue(f, f.elemKind, f.listAt(addr, i), v[i], JPath(path, i));
        break;
      }
      default: ReadPlainValue(f, kind, addr, v, path);
    }
  }

  // "@id" or "@id/Type" to the object or component it names. A GameObject field takes only
  // "@id": a component stored in it would be read as a GameObject.
  Object* Lookup(const std::string& text, const TypeInfo* wanted, const std::string& path,
                 bool objectOnly = false) {
    std::string body = text.substr(1);
    std::string id = body, typeName;
    if (auto slash = body.find('/'); slash != std::string::npos) {
      id = body.substr(0, slash);
      typeName = body.substr(slash + 1);
      if (objectOnly)
        throw Fail{path, "a GameObject field takes \"@id\", not a component \"" + text + "\""};
    }
    auto it = _ids.find(id);
    if (it == _ids.end()) throw Fail{path, "dangling reference: no object with id \"" + id + "\""};
    GameObject* go = it->second;
    if (typeName.empty() && !wanted) return go;
    const TypeInfo* t = wanted;
    if (!typeName.empty()) {
      t = ComponentRegistry::Find(typeName);
      if (!t) throw Fail{path, "unknown component \"" + typeName + "\" in reference"};
      if (wanted && !t->IsA(wanted))
        throw Fail{path, "\"" + typeName + "\" is not a " + wanted->name};
    }
    for (Behaviour* b : go->components())
      if (b->type()->IsA(t)) return b;
    throw Fail{path, "object \"" + id + "\" has no " + t->name};
  }

  void Resolve(const PendingRef& p) {
    p.ref->Set(Lookup(p.text, p.type, p.path, p.type == nullptr));
  }

  void ResolveCall(const PendingCall& c) {
    const JsonNode& j = *c.call;
    if (!j.is_object()) throw Fail{c.path, "a call is {\"target\", \"method\", \"arg\"}"};
    for (const JsonNode& member : j) {
      const std::string_view k = member.key();
      if (k != "target" && k != "method" && k != "arg")
        throw Fail{c.path + "." + std::string(k), "unknown key of a call"};
    }
    const JsonNode* t = j.find("target");
    const JsonNode* m = j.find("method");
    if (!t || !t->is_string() || t->text().rfind('@', 0) != 0)
      throw Fail{c.path + ".target", "expected \"@id\" or \"@id/Type\""};
    if (!m || !m->is_string()) throw Fail{c.path + ".method", "expected a method name"};
    std::string method = m->get<std::string>();
    PersistentCall call;
    Object* target = Lookup(t->get<std::string>(), nullptr, c.path + ".target");
    if (auto* b = dynamic_cast<Behaviour*>(target)) {
      call.method = b->type()->FindMethod(method);
      if (!call.method)
        throw Fail{c.path + ".method", b->type()->name + " has no method \"" + method + "\""};
    } else {
      std::string name = method.rfind("GameObject.", 0) == 0 ? method.substr(11) : method;
      call.method = ComponentRegistry::FindObjectMethod(name);
      if (!call.method)
        throw Fail{c.path + ".method", "GameObject has no method \"" + method + "\""};
    }
    call.target.Set(target);
    const JsonNode* a = j.find("arg");
    std::string apath = c.path + ".arg";
    switch (call.method->arg) {
      case ArgKind::None:
        if (a) throw Fail{apath, "this method takes no argument"};
        break;
      case ArgKind::Bool:
        if (!a || !a->is_boolean()) throw Fail{apath, "expected true or false"};
        call.arg = a->get<bool>();
        break;
      case ArgKind::Int:
        if (!a || !a->is_number_integer()) throw Fail{apath, "expected a whole number"};
        call.arg = a->get<int>();
        break;
      case ArgKind::Float:
        if (!a) throw Fail{apath, "expected a number"};
        call.arg = Number(*a, apath);
        break;
      case ArgKind::String:
        if (!a || !a->is_string()) throw Fail{apath, "expected a string"};
        call.arg = a->get<std::string>();
        break;
    }
    c.event->persistent.push_back(std::move(call));
  }

  Scene& _scene;
  std::unordered_map<std::string, GameObject*> _ids;
  std::unordered_map<std::string, int> _layers;
  std::vector<PendingRef> _refs;
  std::vector<PendingCall> _calls;
  size_t _count = 0;
};

std::string LineColumn(const std::string& text, size_t byte) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

bool ReadPlainField(const FieldInfo& f, void* addr, const json& value, const std::string& path,
                    std::string& error) {
  try {
    ReadPlainValue(f, f.kind, addr, value, JPath(path));
    return true;
  } catch (const Fail& fail) {
    error = fail.path + ": " + fail.reason;
    return false;
  }
}

LoadResult SceneLoader::LoadText(const std::string& text, const std::string& file,
                                 const std::string& sceneName) {
  LoadResult r;
  r.error.file = file;
  if (text.size() > kMaxFileBytes) {
    r.error.reason = "file larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return r;
  }
  JsonTree tree;
  JsonTree::Error parseError;
  if (!tree.Parse(text, kMaxJsonNesting, parseError)) {
    std::string what = parseError.what;
    switch (parseError.kind) {
      case JsonTree::Error::Kind::TooDeep:
        r.error.reason = "JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
        break;
      case JsonTree::Error::Kind::NumberOutOfRange: {
        // The parser reports a number too large for a double (1e999) without a position; the
        // offending token is quoted in its message, so find it in the text for the position
        // (the message itself names only where, never the file's bytes).
        r.error.reason = "number out of range";
        if (auto q = what.find('\''); q != std::string::npos) {
          auto q2 = what.find('\'', q + 1);
          std::string token =
              what.substr(q + 1, q2 == std::string::npos ? std::string::npos : q2 - q - 1);
          if (auto at = text.find(token); !token.empty() && at != std::string::npos)
            r.error.reason = LineColumn(text, at) + ": number out of range";
        }
        break;
      }
      default: {
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        // The parser quotes what it last read; the message must never echo the file's bytes.
        if (auto p = what.find("; last read:"); p != std::string::npos) what = what.substr(0, p);
        r.error.reason =
            LineColumn(text, parseError.byte > 0 ? parseError.byte - 1 : 0) + ": " + what;
      }
    }
    return r;
  }
  auto scene = std::make_unique<Scene>(sceneName);
  try {
    Builder(*scene).Build(tree.root());
  } catch (const Fail& f) {
    r.error.path = f.path;
    r.error.reason = f.reason;
    return r;  // the half-built scene is freed here; none of it ever woke
  } catch (const json::exception& e) {
    r.error.reason = e.what();
    return r;
  }
  r.scene = std::move(scene);
  r.ok = true;
  return r;
}

LoadResult SceneLoader::LoadFile(const std::string& path) {
  std::string text, reason;
  if (!ReadTextFile(path, kMaxFileBytes, text, reason)) {
    LoadResult r;
    r.error = {path, "", reason};
    return r;
  }
  std::string name = path;
  if (auto s = name.find_last_of('/'); s != std::string::npos) name = name.substr(s + 1);
  if (auto d = name.rfind(".json"); d != std::string::npos) name = name.substr(0, d);
  return LoadText(text, path, name);
}

}  // namespace fb
