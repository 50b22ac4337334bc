#include "engine/render/RenderScale.h"

#include <algorithm>
#include <cmath>

namespace fb::render {

float RenderScale::FloorFor(int width, int height) {
  const int shorter = std::max(1, std::min(width, height));
  return std::clamp(kFloorPixels / static_cast<float>(shorter), kLowestScale, 1.0f);
}

void RenderScale::ScaledSize(int width, int height, float scale, int& outWidth, int& outHeight) {
  outWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
  outHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
}

void RenderScale::SetFloor(float floor) {
  _floor = std::clamp(std::isfinite(floor) ? floor : 1.0f, kLowestScale, 1.0f);
  if (!_pinned && _scale < _floor) {
    _scale = _floor;
    _settle = true;
  }
}

void RenderScale::Pin(float scale) {
  if (!(scale > 0.0f)) {
    if (_pinned) {
      _pinned = false;
      _scale = std::max(_scale, _floor);
      _count = 0;
      _windowSeconds = 0.0f;
      _calm = 0;
      _sinceClimb = -1;
    }
    return;
  }
  _pinned = true;
  _scale = std::clamp(scale, kLowestScale, 1.0f);
}

bool RenderScale::Update(float frameSeconds) {
  if (_pinned) return false;
  if (_settle) {
    _settle = false;
    return false;
  }
  if (!(frameSeconds > 0.0f) || !std::isfinite(frameSeconds)) return false;
  _frames[static_cast<size_t>(_count++)] = frameSeconds;
  _windowSeconds += frameSeconds;
  if (_count < kWindowFrames && (_count < kShortWindowFrames || _windowSeconds < kWindowSeconds))
    return false;
  const int count = _count;
  _count = 0;
  _windowSeconds = 0.0f;
  std::array<float, kWindowFrames> sorted = _frames;
  std::sort(sorted.begin(), sorted.begin() + count);
  const float before = _scale;
  Decide(sorted, count);
  if (_scale == before) return false;
  _settle = true;
  return true;
}

void RenderScale::Decide(const std::array<float, kWindowFrames>& sorted, int count) {
  if (_sinceClimb >= 0) ++_sinceClimb;
  const auto begin = sorted.begin();
  const auto end = sorted.begin() + count;
  const float median = sorted[static_cast<size_t>(count / 2)];
  const float lateAfter = targetSeconds * kSlowFactor;
  const float stallAfter = std::max({kStallSeconds, 4.0f * targetSeconds, kStallFactor * median});
  const auto firstLate = std::upper_bound(begin, end, lateAfter);
  const auto firstStall = std::upper_bound(begin, end, stallAfter);
  const int late = static_cast<int>(firstStall - firstLate);
  // Stalls lie above the median, so at least half the window (three frames or more) is kept.
  const int kept = static_cast<int>(firstStall - begin);
  if (late >= kLateToDrop) {
    _calm = 0;
    if (_sinceClimb >= 0 && _sinceClimb <= kTrialWindows) {
      // The last step up was one too many: back to where it started, which held, and the next
      // try at this height waits twice as long.
      _failedAt = _scale;
      _calmNeeded = std::min(_calmNeeded * 2, kMaxCalmWindows);
      _sinceClimb = -1;
      _scale = std::max(_floor, _beforeClimb);
      return;
    }
    _sinceClimb = -1;
    // A frame that misses a refresh waits for the next, so a late frame's length overstates its
    // work: only a window whose median is late says how far over it is; a few late frames step
    // down a little.
    const float factor = median > lateAfter
                             ? std::clamp(std::sqrt(targetSeconds / median), kDeepestDrop, 0.9f)
                             : 0.92f;
    _scale = std::max(_floor, _scale * factor);
    return;
  }
  if (_sinceClimb > kTrialWindows) {
    // The step up held; if it reached where one failed before, that failure is history.
    if (_scale >= _failedAt - 1e-4f) {
      _failedAt = 2.0f;
      _calmNeeded = kCalmWindows;
    }
    _sinceClimb = -1;
  }
  // Calm only when every frame but one (stalls aside) kept to the budget.
  if (late > 0 || sorted[static_cast<size_t>(kept - 2)] > targetSeconds * kCalmFactor) {
    _calm = 0;
    return;
  }
  const float next = std::min(1.0f, _scale + kClimbStep);
  const int needed = next >= _failedAt - 1e-4f ? _calmNeeded : kCalmWindows;
  if (_scale >= 1.0f || ++_calm < needed) return;
  _calm = 0;
  _beforeClimb = _scale;
  _scale = next;
  _sinceClimb = 0;
}

}  // namespace fb::render
