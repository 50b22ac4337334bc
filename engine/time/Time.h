#pragma once
// Time: the frame clock, written by SceneManager::Frame and read by everything else.
#include <cstdint>

namespace fb {

struct Time {
  // Duration of the current frame in seconds (inside FixedUpdate: the fixed step).
  static inline float deltaTime = 0.0f;
  // Game clock at the start of the current frame, in seconds (0 in the first frame).
  static inline float time = 0.0f;
  // The same clock in double precision; timed sequences compare against it.
  static inline double timeAsDouble = 0.0;
  // The fixed physics step, in seconds.
  static inline float fixedDeltaTime = 0.02f;
  // Whether the current frame ends with a draw (the window's frames that are shown); false
  // headless. Work that changes only what is drawn may skip the frames that are not drawn.
  static inline bool frameDrawn = false;
  // Frames run since the program began.
  static inline uint64_t frameCount = 0;
  // Frames presented per display refresh (1: locked to the refresh); read by the window loop.
  static inline int vSyncCount = 0;
};

}  // namespace fb
