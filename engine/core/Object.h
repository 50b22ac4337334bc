#pragma once
// Object: the root of everything the scene owns (game objects and components).
//
// Presence is tracked through a small control block shared with every Ref<T> that points at the
// object. The scene destroys objects only at the end of a frame (see engine/runtime/SceneManager.h)
// and keeps their storage until the scene is unloaded, so a Ref to a destroyed object tests absent
// but still reads the object's last field values. Once the storage is freed the block forgets the
// target; a Ref outliving its scene (a static `instance`, say) then tests absent and yields null.
#include <cstdint>
#include <string>

namespace fb {

class Object;

struct RefBlock {
  Object* target = nullptr;  // null once the storage is freed
  uint32_t refs = 1;         // Refs pointing here, plus one held by the object itself
  bool alive = true;         // false from the end of the frame in which the object was destroyed
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // False once the object has been destroyed (at the end of the frame of its Destroy call).
  bool IsAlive() const { return _block->alive; }
  RefBlock* refBlock() const { return _block; }

  // The object's name: a game object's own name, a component's object name.
  virtual const std::string& GetName() const = 0;
  // The type's name as the log prints it: "GameObject" or the component's registered name.
  virtual const char* TypeName() const = 0;

 private:
  friend class Scene;
  void MarkDestroyed() { _block->alive = false; }
  RefBlock* _block;
};

// Block reference counting, shared by Ref<T> (single-threaded, as is the whole scene).
inline void RefAcquire(RefBlock* b) {
  if (b) ++b->refs;
}
void RefRelease(RefBlock* b);

}  // namespace fb
