#include "engine/serial/Registry.h"

#include <algorithm>

namespace fb {

namespace {
std::vector<TypeInfo*>& Types() {
  static std::vector<TypeInfo*> t;
  return t;
}

std::vector<MethodInfo>& ObjectMethods() {
  static std::vector<MethodInfo> m = [] {
    std::vector<MethodInfo> v;
    MethodInfo setActive;
    setActive.name = "SetActive";
    setActive.arg = ArgKind::Bool;
    setActive.invoke = [](Object* o, const MethodArg& a) {
      static_cast<GameObject*>(o)->SetActive(std::get<bool>(a));
    };
    v.push_back(setActive);
    return v;
  }();
  return m;
}
}  // namespace

const FieldInfo* TypeInfo::FindField(const std::string& n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const MethodInfo& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}

void ComponentRegistry::Add(TypeInfo& type) {
  auto& v = Types();
  if (std::find(v.begin(), v.end(), &type) == v.end()) v.push_back(&type);
}

const TypeInfo* ComponentRegistry::Find(const std::string& name) {
  for (TypeInfo* t : Types())
    if (t->name == name) return t;
  return nullptr;
}

const std::vector<TypeInfo*>& ComponentRegistry::All() { return Types(); }

const MethodInfo* ComponentRegistry::FindObjectMethod(const std::string& name) {
  for (const MethodInfo& m : ObjectMethods())
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace fb
