#include "engine/core/Scene.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/internal/SceneAccess.h"
#include "engine/seq/Sequence.h"

namespace fb {

namespace {
std::vector<SceneSystemRegistration>& Systems() {
  static std::vector<SceneSystemRegistration> s;
  return s;
}

constexpr int Idx(HookKind k) { return static_cast<int>(k); }

uint64_t SplitMix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

void RegisterSceneSystem(const char* settingsKey, SceneSystemFactory factory) {
  for (auto& r : Systems())
    if (r.key == settingsKey) return;
  Systems().push_back({settingsKey, factory});
}

const std::vector<SceneSystemRegistration>& SceneSystemRegistrations() { return Systems(); }

Scene::Scene(std::string name) : _name(std::move(name)) {}

Scene::~Scene() {
  for (auto& s : _sequences) s.handle.destroy();
  _sequences.clear();
  _systemsByType.clear();
  _systems.clear();
  // Children before parents does not matter: objects only point at each other.
  _objects.clear();
}

void Scene::AddSystem(std::string key, std::unique_ptr<SceneSystem> system) {
  _systems.emplace_back(std::move(key), std::move(system));
}

SceneSystem* Scene::GetSystem(const std::string& key) const {
  for (auto& [k, s] : _systems)
    if (k == key) return s.get();
  return nullptr;
}

GameObject* Scene::NewObject(std::string name, Transform* parent, bool isTemplate) {
  auto go = std::make_unique<GameObject>(this, std::move(name));
  GameObject* p = go.get();
  p->_isTemplate = isTemplate;
  _objects.push_back(std::move(go));
  if (parent) {
    p->_transform._parent = parent;
    p->_transform.Invalidate();
    parent->_children.push_back(&p->_transform);
    p->_isTemplate = parent->gameObject()->_isTemplate;
  } else if (isTemplate) {
    _templates.push_back(p);
  } else {
    _roots.push_back(p);
  }
  return p;
}

Behaviour* Scene::NewComponent(GameObject& go, const TypeInfo& type) {
  if (!type.create) return nullptr;
  std::unique_ptr<Behaviour> b(type.create());
  b->_gameObject = &go;
  b->_transform = &go.transform();
  b->_type = &type;
  b->_order = _nextOrder++;
  Behaviour* raw = b.get();
  go._components.push_back(std::move(b));
  go._componentsView.push_back(raw);
  if (!go._isTemplate) {
    for (HookKind k : {HookKind::Update, HookKind::LateUpdate, HookKind::FixedUpdate})
      if (auto fn = type.hooks[Idx(k)]) _lists[Idx(k)].push_back({raw, fn});
  }
  return raw;
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
  GameObject* go = NewObject(std::move(name), parent, false);
  bool parentActive = parent ? parent->gameObject()->activeInHierarchy() : _live;
  go->_activeInHierarchy = parentActive && go->_activeSelf;
  return go;
}

void Scene::Call(Behaviour& b, HookKind k) {
  if (auto fn = b._type->hooks[Idx(k)]) fn(&b);
}

void Scene::WakeComponent(Behaviour& b) {
  if (b._destroyQueued || !b._gameObject->activeInHierarchy()) return;
  if (!b._awoken) {
    b._awoken = true;
    Call(b, HookKind::Awake);
    // Awake may have switched the object or the component off again.
    if (!b._gameObject->activeInHierarchy()) return;
  }
  if (b._enabled && !b._running) {
    b._running = true;
    Call(b, HookKind::OnEnable);
    if (!b._started && !b._startQueued) {
      b._startQueued = true;
      _startQueue.push_back(&b);
    }
  }
}

void Scene::DisableComponent(Behaviour& b) {
  // Only the hooks stop: its sequences end with its object's deactivation, not its own switch.
  if (b._running) {
    b._running = false;
    Call(b, HookKind::OnDisable);
  }
}

void Scene::OnActivated(const std::vector<GameObject*>& objects) {
  for (GameObject* go : objects) {
    if (!go->activeInHierarchy()) continue;  // switched off again by an earlier hook
    // A hook may add components; walk by index over the current list.
    for (size_t i = 0; i < go->_componentsView.size(); ++i) WakeComponent(*go->_componentsView[i]);
  }
}

void Scene::OnDeactivated(const std::vector<GameObject*>& objects) {
  for (GameObject* go : objects)
    for (size_t i = 0; i < go->_componentsView.size(); ++i) {
      Behaviour& b = *go->_componentsView[i];
      if (b._running) {
        b._running = false;
        Call(b, HookKind::OnDisable);
      }
      StopSequences(b);
    }
}

void Scene::ReparentObject(GameObject& go, Transform* parent) {
  Transform& t = go._transform;
  if (t._parent) {
    auto& sib = t._parent->_children;
    sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
  } else if (go._isTemplate) {
    _templates.erase(std::remove(_templates.begin(), _templates.end(), &go), _templates.end());
  } else {
    _roots.erase(std::remove(_roots.begin(), _roots.end(), &go), _roots.end());
  }
  t._parent = parent;
  t.Invalidate();
  if (parent)
    parent->_children.push_back(&t);
  else if (go._isTemplate)
    _templates.push_back(&go);
  else
    _roots.push_back(&go);
  if (go._isTemplate || go._destroyQueued || !_live) return;
  bool parentActive = parent ? parent->gameObject()->activeInHierarchy() : true;
  bool was = go._activeInHierarchy;
  std::vector<GameObject*> changed;
  go.RefreshActive(parentActive, changed);
  if (changed.empty()) return;
  if (!was)
    OnActivated(changed);
  else
    OnDeactivated(changed);
}

void Scene::Activate() {
  if (_live) return;
  _live = true;
  for (auto& [key, sys] : _systems) sys->OnObjectsCreated(*this);
  std::vector<GameObject*> changed;
  for (GameObject* r : std::vector<GameObject*>(_roots)) r->RefreshActive(true, changed);
  OnActivated(changed);
}

// ---- Instantiate ----

namespace {
void CopyInto(Scene& scene, const GameObject& src, GameObject& dst,
              std::unordered_map<const Object*, Object*>& map, std::vector<GameObject*>& made) {
  made.push_back(&dst);
  map[&src] = &dst;
  dst.SetActive(src.activeSelf());  // a template: only the flag changes
  dst.SetLayer(src.layer());
  dst.SetTag(src.tag());
  dst.transform().SetLocalPosition(src.transform().localPosition());
  dst.transform().SetLocalRotation(src.transform().localRotation());
  dst.transform().SetLocalScale(src.transform().localScale());
  for (Behaviour* c : src.components()) {
    Behaviour* copy = SceneAccess::NewComponent(scene, dst, *c->type());
    if (!copy) continue;
    map[c] = copy;
    copy->SetEnabled(c->enabled());
    for (const TypeInfo* t = c->type(); t; t = t->base)
      for (const FieldInfo& f : t->fields)
        if (f.copy) f.copy(f.address(copy), f.address(c));
  }
  for (Transform* child : src.transform().children()) {
    GameObject* d =
        SceneAccess::NewObject(scene, child->gameObject()->name(), &dst.transform(), true);
    CopyInto(scene, *child->gameObject(), *d, map, made);
  }
}

void RemapRef(RefBase& r, const std::unordered_map<const Object*, Object*>& map) {
  auto it = map.find(r.object());
  if (it != map.end()) r.Set(it->second);
}

void RemapField(const FieldInfo& f, FieldKind kind, void* addr,
                const std::unordered_map<const Object*, Object*>& map);
}  // namespace

void RemapEventTargets(void* eventField, const std::unordered_map<const Object*, Object*>& map);

namespace {
void RemapField(const FieldInfo& f, FieldKind kind, void* addr,
                const std::unordered_map<const Object*, Object*>& map) {
  switch (kind) {
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: RemapRef(*static_cast<RefBase*>(addr), map); break;
    case FieldKind::Event: RemapEventTargets(addr, map); break;
    case FieldKind::List:
      for (size_t i = 0, n = f.listSize(addr); i < n; ++i)
        RemapField(f, f.elemKind, f.listAt(addr, i), map);
      break;
    default: break;
  }
}
}  // namespace

GameObject* Scene::BuildCopy(const GameObject& original) {
  std::unordered_map<const Object*, Object*> map;
  std::vector<GameObject*> made;
  // The copy is built as a detached template so that nothing wakes while it is half made.
  GameObject* root = NewObject(original.name(), nullptr, true);
  _templates.pop_back();
  CopyInto(*this, original, *root, map, made);
  for (GameObject* go : made)
    for (Behaviour* c : go->components())
      for (const TypeInfo* t = c->type(); t; t = t->base)
        for (const FieldInfo& f : t->fields) RemapField(f, f.kind, f.address(c), map);
  return root;
}

void Scene::GoLive(GameObject& root, Transform* parent) {
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    go->_isTemplate = false;
    for (Behaviour* c : go->components())
      for (HookKind k : {HookKind::Update, HookKind::LateUpdate, HookKind::FixedUpdate})
        if (auto fn = c->_type->hooks[Idx(k)]) _lists[Idx(k)].push_back({c, fn});
    // Children pushed last-first so that hook lists follow creation (scene) order.
    auto& ch = go->_transform._children;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  if (parent)
    parent->_children.push_back(&root._transform);
  else
    _roots.push_back(&root);
  std::vector<GameObject*> changed;
  root.RefreshActive(parent ? parent->gameObject()->activeInHierarchy() : true, changed);
  OnActivated(changed);
}

GameObject* Scene::Instantiate(const GameObject& original, Transform* parent) {
  GameObject* root = BuildCopy(original);
  root->_transform._parent = parent;
  root->_transform.Invalidate();
  GoLive(*root, parent);
  return root;
}

GameObject* Scene::Instantiate(const GameObject& original, const glm::vec3& position,
                               const glm::quat& rotation, Transform* parent) {
  GameObject* root = BuildCopy(original);
  // Placed before it wakes, so that Awake and OnEnable see the final pose.
  root->_transform._parent = parent;
  root->_transform.Invalidate();
  root->_transform.SetPosition(position);
  root->_transform.SetRotation(rotation);
  GoLive(*root, parent);
  return root;
}

// ---- destruction ----

void Scene::Destroy(Object* object) {
  if (!object || !object->IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    if (go->_destroyQueued) return;
    go->_destroyQueued = true;
  } else if (auto* b = dynamic_cast<Behaviour*>(object)) {
    if (b->_destroyQueued) return;
    b->_destroyQueued = true;
  }
  _destroyQueue.push_back(object);
}

void Scene::StopSequences(Behaviour& owner) {
  for (auto& s : _sequences)
    if (s.owner == &owner && s.handle) {
      // The sequence being resumed cannot be freed under its own feet: RunSequences frees it
      // once it suspends.
      if (s.handle == _resuming)
        _stopResuming = true;
      else
        s.handle.destroy();
      s.handle = {};
    }
}

void Scene::DestroyNow(Behaviour& b, bool withObject) {
  if (!b.IsAlive()) return;
  if (b._running) {
    b._running = false;
    Call(b, HookKind::OnDisable);
  }
  StopSequences(b);
  if (b._awoken) Call(b, HookKind::OnDestroy);
  b._destroyQueued = true;  // also when it goes with its object: nothing may wake it again
  b.MarkDestroyed();
  // Its hook entries are dropped by EndOfFrame (a scan per component here made tearing down a
  // big scene quadratic); it is no longer running, so no phase calls it meanwhile.
  if (!withObject) {
    auto& v = b._gameObject->_componentsView;
    v.erase(std::remove(v.begin(), v.end(), &b), v.end());
  }
}

void Scene::Detach(GameObject& go) {
  Transform& t = go._transform;
  if (t._parent) {
    auto& sib = t._parent->_children;
    sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
  } else {
    _roots.erase(std::remove(_roots.begin(), _roots.end(), &go), _roots.end());
    _templates.erase(std::remove(_templates.begin(), _templates.end(), &go), _templates.end());
  }
}

void Scene::DestroyNow(GameObject& root) {
  if (!root.IsAlive()) return;
  // The whole subtree: every OnDisable first, then every OnDestroy, parents before children.
  std::vector<GameObject*> tree;
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    tree.push_back(g);
    g->_destroyQueued = true;
    auto& ch = g->_transform._children;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  // By index: a hook may add a component to an object of the tree.
  for (GameObject* g : tree)
    for (size_t i = 0; i < g->_componentsView.size(); ++i) {
      Behaviour* b = g->_componentsView[i];
      if (b->_running) {
        b->_running = false;
        Call(*b, HookKind::OnDisable);
      }
      StopSequences(*b);
    }
  for (GameObject* g : tree)
    for (size_t i = 0; i < g->_componentsView.size(); ++i) DestroyNow(*g->_componentsView[i], true);
  for (GameObject* g : tree) {
    g->_activeInHierarchy = false;
    g->MarkDestroyed();
  }
  Detach(root);
}

void Scene::EndOfFrame() {
  // Destruction may queue more destruction (OnDestroy hooks); run until the queue is empty.
  while (!_destroyQueue.empty()) {
    std::vector<Object*> batch;
    batch.swap(_destroyQueue);
    _destroyedSinceCleanup = true;
    for (Object* o : batch) {
      if (!o->IsAlive()) continue;
      if (auto* go = dynamic_cast<GameObject*>(o))
        DestroyNow(*go);
      else if (auto* b = dynamic_cast<Behaviour*>(o))
        DestroyNow(*b, false);
    }
  }
  if (_destroyedSinceCleanup) {
    _destroyedSinceCleanup = false;
    for (auto& list : _lists)
      list.erase(std::remove_if(list.begin(), list.end(),
                                [](const HookEntry& e) { return !e.b->IsAlive(); }),
                 list.end());
  }
  _sequences.erase(std::remove_if(_sequences.begin(), _sequences.end(),
                                  [](const SequenceEntry& s) { return !s.handle; }),
                   _sequences.end());
  for (auto& [key, sys] : _systems) sys->EndOfFrame(*this);
}

void Scene::Unload() {
  _unloading = true;
  // An OnDestroy may make new objects (a spawn on death); they go too, with their hooks, so
  // that nothing woken in this scene outlives it unannounced. A few rounds bound a hook that
  // spawns on every teardown.
  for (int round = 0;
       round < 8 && (!_roots.empty() || !_templates.empty() || !_destroyQueue.empty()); ++round) {
    for (GameObject* r : std::vector<GameObject*>(_roots)) Destroy(r);
    for (GameObject* t : std::vector<GameObject*>(_templates)) Destroy(t);
    EndOfFrame();
  }
  for (auto& s : _sequences)
    if (s.handle) s.handle.destroy();
  _sequences.clear();
}

// ---- phases ----

const std::vector<size_t>& Scene::Order(size_t n) {
  _order.resize(n);
  for (size_t i = 0; i < n; ++i) _order[i] = i;
  for (size_t i = n; i > 1; --i) std::swap(_order[i - 1], _order[SplitMix(_shuffleState) % i]);
  return _order;
}

void Scene::SetShuffleOrder(bool on, uint64_t seed) {
  _shuffle = on;
  _shuffleState = seed;
}

void Scene::RunStartPhase() {
  // Components woken by a Start (instantiated, activated) start in the same phase.
  for (size_t i = 0; i < _startQueue.size(); ++i) {
    if (_shuffle && i == 0) {
      const auto& ord = Order(_startQueue.size());
      std::vector<Behaviour*> shuffled(_startQueue.size());
      for (size_t k = 0; k < ord.size(); ++k) shuffled[k] = _startQueue[ord[k]];
      _startQueue.swap(shuffled);
    }
    Behaviour* b = _startQueue[i];
    b->_startQueued = false;
    if (!b->IsAlive() || b->_started || !b->_running) continue;  // requeued by its next OnEnable
    b->_started = true;
    Call(*b, HookKind::Start);
  }
  _startQueue.clear();
}

void Scene::RunHook(HookKind kind) {
  auto& list = _lists[Idx(kind)];
  const size_t n = list.size();  // components added during the phase wait for their Start
  if (_shuffle) {
    const auto ord = Order(n);
    for (size_t i : ord) {
      HookEntry e = list[i];
      if (e.b && e.b->_started && e.b->_running) e.fn(e.b);
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    HookEntry e = list[i];
    if (e.b && e.b->_started && e.b->_running) e.fn(e.b);
  }
}

void Scene::RunFixedStep(float dt) {
  RunHook(HookKind::FixedUpdate);
  for (auto& [key, sys] : _systems) sys->FixedStep(*this, dt);
}

void Scene::AddSequence(Behaviour& owner, coro::coroutine_handle<> handle) {
  _sequences.push_back({&owner, handle});
}

void Scene::RunSequences() {
  const size_t n = _sequences.size();  // sequences started now wait at least a frame anyway
  for (size_t i = 0; i < n; ++i) {
    coro::coroutine_handle<> h = _sequences[i].handle;
    if (!h || !Sequence::Ready(h)) continue;
    _resuming = h;
    _stopResuming = false;
    h.resume();
    _resuming = {};
    // The step may have stopped its own sequence (deactivated its object, say), or ended it.
    if (_stopResuming) {
      h.destroy();
      continue;
    }
    if (_sequences[i].handle && _sequences[i].handle.done()) {
      _sequences[i].handle.destroy();
      _sequences[i].handle = {};
    }
  }
  _sequences.erase(std::remove_if(_sequences.begin(), _sequences.end(),
                                  [](const SequenceEntry& s) { return !s.handle; }),
                   _sequences.end());
}

// ---- queries ----

GameObject* Scene::Find(const std::string& name) const {
  for (auto& o : _objects)
    if (o->IsAlive() && !o->_isTemplate && o->name() == name) return o.get();
  return nullptr;
}

Behaviour* Scene::FindComponent(const TypeInfo* type, bool includeInactive) const {
  for (auto& o : _objects) {
    if (!o->IsAlive() || o->_isTemplate || (!includeInactive && !o->activeInHierarchy())) continue;
    for (Behaviour* b : o->_componentsView)
      if (b->type()->IsA(type)) return b;
  }
  return nullptr;
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& fn) const {
  for (size_t i = 0; i < _objects.size(); ++i) {
    GameObject* o = _objects[i].get();
    if (o->IsAlive() && !o->_isTemplate) fn(*o);
  }
}

size_t Scene::liveObjectCount() const {
  size_t n = 0;
  for (auto& o : _objects) n += o->IsAlive() && !o->_isTemplate;
  return n;
}

}  // namespace fb
