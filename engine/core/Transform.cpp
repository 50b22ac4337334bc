#include "engine/core/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Scene.h"
#include "engine/core/internal/SceneAccess.h"
#include "engine/math/Math.h"

namespace fb {

glm::vec3 Transform::RefreshPosition() const {
  _worldPosition = _parent->TransformPoint(_localPosition);
  _positionStale = false;
  return _worldPosition;
}

glm::quat Transform::RefreshRotation() const {
  _worldRotation = _parent->rotation() * _localRotation;
  _rotationStale = false;
  return _worldRotation;
}

void Transform::Invalidate() const {
  // Every descendant, even below one already stale: a child may have been read (and cached)
  // while this one stayed stale.
  _positionStale = true;
  _rotationStale = true;
  ++_worldVersion;
  if (_watched) ++_watchedMoves;
  for (const Transform* c : _children) c->Invalidate();
}

glm::vec3 Transform::lossyScale() const {
  return _parent ? _parent->lossyScale() * _localScale : _localScale;
}

void Transform::SetPosition(const glm::vec3& world) {
  _localPosition = _parent ? _parent->InverseTransformPoint(world) : world;
  Moved();
}

void Transform::SetRotation(const glm::quat& world) {
  _localRotation = _parent ? glm::inverse(_parent->rotation()) * world : world;
  Moved();
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(math::Euler(degrees)); }

glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), _localPosition) *
                    glm::mat4_cast(_localRotation) * glm::scale(glm::mat4(1.0f), _localScale);
  return _parent ? _parent->localToWorldMatrix() * local : local;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  glm::vec3 local = _localPosition + _localRotation * (_localScale * p);
  return _parent ? _parent->TransformPoint(local) : local;
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  glm::vec3 inParent = _parent ? _parent->InverseTransformPoint(p) : p;
  glm::vec3 v = glm::inverse(_localRotation) * (inParent - _localPosition);
  auto safeDiv = [](float a, float s) { return s != 0.0f ? a / s : 0.0f; };
  return {safeDiv(v.x, _localScale.x), safeDiv(v.y, _localScale.y), safeDiv(v.z, _localScale.z)};
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->_parent)
    if (t == other) return true;
  return false;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == _parent) return true;
  if (parent && parent->IsChildOf(this)) return false;
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossyScale();
  SceneAccess::ReparentObject(*_gameObject->scene(), *_gameObject, parent);
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    glm::vec3 ps = _parent ? _parent->lossyScale() : glm::vec3(1.0f);
    auto safeDiv = [](float a, float s) { return s != 0.0f ? a / s : a; };
    _localScale = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
  }
  Moved();
  return true;
}

}  // namespace fb
