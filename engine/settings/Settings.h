#pragma once
// Settings: the player's choices that outlive a match (sound, picture, which hints were seen),
// kept as one small JSON file in the per-user data folder.
//
//   {"masterVolume": 0.8, "effectsVolume": 1, "muted": false, "uiScale": 1,
//    "colourBlindPalette": false, "antiAliasing": false, "lightShafts": true, "renderScale": 0,
//    "showFrameTime": false, "vibration": true, "language": "", "hintsSeen": ["run"],
//    "difficulty": "normal"}
//
// Keys not given keep their defaults; unknown keys are ignored (a newer game may add some).
// A value of the wrong type or outside its range makes the whole file damaged.
#include <string>
#include <vector>

namespace fb {

struct Settings {
  float masterVolume = 0.8f;   // [Limit: 0..1]
  float effectsVolume = 1.0f;  // [Limit: 0..1] of the master volume
  bool muted = false;
  float uiScale = 1.0f;  // [Limit: kMinUiScale..kMaxUiScale] text and panels
  bool colourBlindPalette = false;
  // Smoothed edges (the renderer's filter over the picture). Off unless chosen: under a software
  // renderer (llvmpipe) the filter's pass over every pixel costs about half as much again a frame.
  bool antiAliasing = false;
  bool lightShafts = true;
  // The 3D scene's resolution as a fraction of the screen's: 0 lets the frame time choose it (the
  // HUD is always at full resolution); kMinRenderScale..1 pins it there.
  float renderScale = 0.0f;
  bool showFrameTime = false;
  // A short buzz when the player's kid is caught or the player's maniac catches, where the
  // device can.
  bool vibration = true;
  // The words' language by its code ("en", "ru"); "" follows the device's or browser's.
  std::string language;
  std::vector<std::string> hintsSeen;  // ids of the first-match hints already shown
  // The start menu's level when the game last closed, so the menu opens at it again: one of
  // kDifficulties.
  std::string difficulty = "normal";

  static constexpr float kMinUiScale = 0.75f;
  static constexpr float kMaxUiScale = 2.0f;
  static constexpr float kMinRenderScale = 0.25f;
  static constexpr size_t kMaxHints = 64;  // more than the game has: a longer list is damage
  static constexpr const char* kDifficulties[] = {"easy", "normal", "hard"};

  bool HintSeen(const std::string& id) const;
  // Adds `id` once; false when it was already there.
  bool MarkHintSeen(const std::string& id);
  // The volume effects play at: 0 when muted.
  float EffectiveEffectsVolume() const { return muted ? 0.0f : masterVolume * effectsVolume; }

  bool operator==(const Settings&) const = default;
};

// Text form (pretty-printed JSON, every key written).
std::string SettingsToJson(const Settings& s);
// Parses `text` into `out`; false with a reason naming the key ("uiScale: must be from 0.75 to
// 2") and `out` untouched when the text is damaged.
bool SettingsFromJson(const std::string& text, Settings& out, std::string& error);

enum class SettingsLoad {
  Loaded,   // read from the file
  Missing,  // no file yet: defaults, nothing to report
  Damaged,  // unreadable or malformed: defaults, `message` says what and where the old file went
};

// Reads the settings file at `path` into `out` (defaults unless Loaded). A damaged file is moved
// aside to `path + ".bad"`, or the first of ".bad.2", ".bad.3", ... not taken, so no damaged
// file's evidence is lost (up to kMaxDamagedKept of them), and the defaults are written in its
// place, so the fault is reported once, not at every start. A damaged file that cannot be moved
// aside, or a folder or a device in its place, is left where it is and not written over.
inline constexpr int kMaxDamagedKept = 1000;
SettingsLoad LoadSettings(const std::string& path, Settings& out, std::string& message);
// Writes through a temporary file and a rename, so a crash mid-write never leaves half a file.
// False with a reason.
bool SaveSettings(const std::string& path, const Settings& s, std::string& error);

}  // namespace fb
