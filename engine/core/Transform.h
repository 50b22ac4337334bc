#pragma once
// Transform: position, rotation and scale of a game object, relative to its parent.
//
// World position and rotation are derived from the parent chain when first read after a
// change, then kept until the object or one above it is written or re-parented (a write marks
// the whole subtree); the cached values are the same floats a fresh walk up the chain gives.
// Rotations are unit quaternions; Euler angles are degrees applied z, then x, then y about the
// world axes (see engine/math/Math.h). Forward is +z, right +x, up +y.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace fb {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject* owner) : _gameObject(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return _gameObject; }

  glm::vec3 localPosition() const { return _localPosition; }
  glm::quat localRotation() const { return _localRotation; }
  glm::vec3 localScale() const { return _localScale; }
  void SetLocalPosition(const glm::vec3& p) {
    _localPosition = p;
    Moved();
  }
  void SetLocalRotation(const glm::quat& q) {
    _localRotation = q;
    Moved();
  }
  void SetLocalScale(const glm::vec3& s) {
    _localScale = s;
    Moved();
  }

  // Inline: the game reads poses all frame long, nearly always from a root or a cached one.
  glm::vec3 position() const {
    if (!_parent) return _localPosition;
    return _positionStale ? RefreshPosition() : _worldPosition;
  }
  glm::quat rotation() const {
    if (!_parent) return _localRotation;
    return _rotationStale ? RefreshRotation() : _worldRotation;
  }
  glm::vec3 lossyScale() const;
  void SetPosition(const glm::vec3& world);
  void SetRotation(const glm::quat& world);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);
  // Euler angles in degrees (z, then x, then y about the world axes).
  void SetEulerAngles(const glm::vec3& degrees);

  // Inline too: the computer players steer by them every frame.
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

  glm::mat4 localToWorldMatrix() const;
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;

  Transform* parent() const { return _parent; }
  // Re-parents; with worldPositionStays the world pose is kept (local values recomputed).
  // A null parent makes the object a root. Refuses (returns false) to create a cycle.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(_children.size()); }
  Transform* GetChild(int i) const { return _children[static_cast<size_t>(i)]; }
  const std::vector<Transform*>& children() const { return _children; }
  bool IsChildOf(const Transform* other) const;  // true for itself too

  // Bumped on every write; engine services use it to spot poses moved by hand.
  uint64_t version() const { return _version; }
  // Bumped whenever the world pose may have changed: a write to this object or to any object
  // above it, or a re-parent. Equal values mean the same world pose.
  uint64_t worldVersion() const { return _worldVersion; }

 private:
  friend class GameObject;
  friend class Scene;
  friend class ChangeCounters;  // Watch and watchedMoves (engine/core/internal/ChangeCounters.h)
  void Watch() const { _watched = true; }
  static uint64_t watchedMoves() { return _watchedMoves; }
  // A local value or the parent changed: bump the version, and the world poses of this object
  // and everything below it are recomputed on their next read.
  void Moved() {
    ++_version;
    Invalidate();
  }
  void Invalidate() const;
  // The world pose from the parent's, cached until the next Invalidate.
  glm::vec3 RefreshPosition() const;
  glm::quat RefreshRotation() const;
  GameObject* _gameObject;
  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
  glm::vec3 _localPosition{0.0f};
  glm::quat _localRotation{1, 0, 0, 0};
  glm::vec3 _localScale{1.0f};
  uint64_t _version = 0;
  mutable glm::vec3 _worldPosition{0.0f};
  mutable glm::quat _worldRotation{1, 0, 0, 0};
  mutable bool _positionStale = true;
  mutable bool _rotationStale = true;
  mutable uint64_t _worldVersion = 0;
  mutable bool _watched = false;
  static inline uint64_t _watchedMoves = 0;
};

}  // namespace fb
