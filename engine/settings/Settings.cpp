/*
 * Converts the player's settings to and from JSON text and keeps them in one file that survives
 * damage. Loading reads a bounded amount of that file and passes it to the parser, which checks
 * every key it knows and hands over a result only when all of them are sound. When the content is
 * refused, the caller gets defaults, the old file is renamed aside if it can be, and only then are
 * the defaults saved in its place. Saving goes the other way, from struct to text to a whole-file
 * write.
 */
#include "engine/settings/Settings.h"

#include "engine/file/OutputFile.h"
#include "engine/ui/Words.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fb {

using nlohmann::json;

bool Settings::HintSeen(const std::string& id) const {
  return std::find(hintsSeen.begin(), hintsSeen.end(), id) != hintsSeen.end();
}

bool Settings::MarkHintSeen(const std::string& id) {
  if (HintSeen(id)) return false;
  hintsSeen.push_back(id);
  return true;
}

std::string SettingsToJson(const Settings& s) {
  // Floats widen to double here, so 0.8f is written as 0.800000011920929; reading narrows it back
  // to the same float. The library sorts object keys by name, so the order in this list is not the
  // order in the file.
  json j = {{"masterVolume", s.masterVolume},
            {"effectsVolume", s.effectsVolume},
            {"muted", s.muted},
            {"uiScale", s.uiScale},
            {"colourBlindPalette", s.colourBlindPalette},
            {"antiAliasing", s.antiAliasing},
            {"lightShafts", s.lightShafts},
            {"renderScale", s.renderScale},
            {"showFrameTime", s.showFrameTime},
            {"vibration", s.vibration},
            {"language", s.language},
            {"hintsSeen", s.hintsSeen},
            {"difficulty", s.difficulty}};
  return j.dump(2) + "\n";
}

namespace {

// A missing key counts as success and leaves `out` as it was, which is how defaults survive a
// partial file.
bool ReadFloat(const json& root, const char* key, float lo, float hi, float& out,
               std::string& error) {
  auto it = root.find(key);
  if (it == root.end()) return true;
  if (!it->is_number()) return error = std::string(key) + ": expected a number", false;
  const double v = it->get<double>();
  // The limits are tested on the double, before narrowing: 1.00000001 is refused against a maximum
  // of 1, although it would round to 1.0f. NaN needs the separate test because it compares false
  // with both limits.
  if (!std::isfinite(v) || v < lo || v > hi) {
    std::ostringstream s;
    s << key << ": must be from " << lo << " to " << hi;
    error = s.str();
    return false;
  }
  out = static_cast<float>(v);
  return true;
}

bool ReadBool(const json& root, const char* key, bool& out, std::string& error) {
  auto it = root.find(key);
  if (it == root.end()) return true;
  if (!it->is_boolean()) return error = std::string(key) + ": expected true or false", false;
  out = it->get<bool>();
  return true;
}

}  // namespace

bool SettingsFromJson(const std::string& text, Settings& out, std::string& error) {
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return error = "not valid JSON", false;
  if (!root.is_object()) return error = "expected an object", false;
  // Reading goes into a fresh default object, so absent keys get defaults rather than the caller's
  // previous values, and a fault halfway through leaves `out` alone.
  Settings s;
  // The chain stops at the first failure, so `error` describes the first bad key in this order.
  if (!ReadFloat(root, "masterVolume", 0, 1, s.masterVolume, error) ||
      !ReadFloat(root, "effectsVolume", 0, 1, s.effectsVolume, error) ||
      !ReadBool(root, "muted", s.muted, error) ||
      !ReadFloat(root, "uiScale", Settings::kMinUiScale, Settings::kMaxUiScale, s.uiScale, error) ||
      !ReadBool(root, "colourBlindPalette", s.colourBlindPalette, error) ||
      !ReadBool(root, "antiAliasing", s.antiAliasing, error) ||
      !ReadBool(root, "lightShafts", s.lightShafts, error) ||
      !ReadFloat(root, "renderScale", 0, 1, s.renderScale, error) ||
      !ReadBool(root, "showFrameTime", s.showFrameTime, error) ||
      !ReadBool(root, "vibration", s.vibration, error))
    return false;
  // The range check above lets 0.1 through because 0 has to be allowed; this closes the gap
  // between 0 and the minimum.
  if (s.renderScale > 0 && s.renderScale < Settings::kMinRenderScale)
    return error = "renderScale: must be 0 (automatic) or from 0.25 to 1", false;
  if (auto it = root.find("language"); it != root.end()) {
    Language known;
    // A code exactly as the settings write it: "" or one language's own code.
    if (!it->is_string() || (!it->get_ref<const std::string&>().empty() &&
                             (!Words::FromCode(it->get_ref<const std::string&>(), known) ||
                              it->get_ref<const std::string&>() != Words::Code(known)))) {
      error = "language: expected \"\" (the device's)";
      for (Language l : Words::Languages()) error += std::string(", \"") + Words::Code(l) + "\"";
      return false;
    }
    s.language = it->get<std::string>();
  }
  if (auto it = root.find("hintsSeen"); it != root.end()) {
    if (!it->is_array()) return error = "hintsSeen: expected a list of hint names", false;
    // Entries are counted before duplicates are dropped, so 65 copies of one name are refused.
    if (it->size() > Settings::kMaxHints)
      return error = "hintsSeen: more than " + std::to_string(Settings::kMaxHints) + " entries",
             false;
    for (size_t i = 0; i < it->size(); ++i) {
      const json& h = (*it)[i];
      if (!h.is_string() || h.get_ref<const std::string&>().empty() ||
          h.get_ref<const std::string&>().size() > 64)
        return error = "hintsSeen[" + std::to_string(i) + "]: expected a hint name", false;
      // Repeated names collapse to one here, keeping the order of first appearance.
      s.MarkHintSeen(h.get<std::string>());
    }
  }
  if (auto it = root.find("difficulty"); it != root.end()) {
    const auto& known = Settings::kDifficulties;
    // The type test must come first, since `get_ref` throws on a value that is not a string.
    if (!it->is_string() || std::find(std::begin(known), std::end(known),
                                      it->get_ref<const std::string&>()) == std::end(known))
      return error = "difficulty: expected \"easy\", \"normal\" or \"hard\"", false;
    s.difficulty = it->get<std::string>();
  }
  out = s;
  return true;
}

SettingsLoad LoadSettings(const std::string& path, Settings& out, std::string& message) {
  out = Settings{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A folder or an unreadable file in its place is damage; no file at all is a first start.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    // `errno` must be read straight after the failed `fopen`, before another call can change it.
    if (!probe && errno == ENOENT) return SettingsLoad::Missing;
    if (probe) std::fclose(probe);
    message = "settings: " + path + ": cannot be read; using the defaults";
    return SettingsLoad::Damaged;
  }
  // A settings file is a few hundred bytes; anything huge is not ours.
  constexpr std::streamsize kMaxBytes = 64 * 1024;
  // One byte beyond the limit tells a full file from an oversized one: 65536 bytes are accepted,
  // while 65537 or more fill the buffer and are refused.
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), kMaxBytes + 1);
  // A file shorter than the buffer sets the end and fail bits, so only `bad` signals a real read
  // error.
  const bool readError = in.bad();
  text.resize(static_cast<size_t>(in.gcount()));
  in.close();
  std::string reason;
  if (readError) {
    reason = "cannot be read";
  } else if (text.size() > static_cast<size_t>(kMaxBytes)) {
    reason = "larger than 64 KiB";
  } else if (SettingsFromJson(text, out, reason)) {
    return SettingsLoad::Loaded;
  }
  out = Settings{};
  message = "settings: " + path + ": " + reason + "; using the defaults";
  // Every damaged file is kept: the first as .bad, later ones as .bad.2, .bad.3, ... Only a
  // regular file is moved (a folder or a device in its place is not ours), and the defaults
  // are written only where the damaged file is safe elsewhere.
  struct stat st {};
  // `lstat` examines the path itself, so a symbolic link is not a regular file and stays in place.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    message += " (it is not a regular file and is left as it is)";
    return SettingsLoad::Damaged;
  }
  std::string aside = path + ".bad";
  // With .bad and .bad.2 taken, the loop stops at .bad.3; the last name tried is .bad.1000.
  for (int n = 2; ::lstat(aside.c_str(), &st) == 0 && n <= kMaxDamagedKept; ++n)
    aside = path + ".bad." + std::to_string(n);
  // The loop may also end with its last name taken, so the name is tested again: `rename` would
  // silently replace that file.
  if (::lstat(aside.c_str(), &st) == 0 || std::rename(path.c_str(), aside.c_str()) != 0) {
    message += " (it cannot be moved aside and is left as it is)";
    return SettingsLoad::Damaged;
  }
  message += " (the old file is " + aside + ")";
  std::string saveError;
  // A failed save only lengthens the message; the caller still has usable defaults in `out`.
  if (!SaveSettings(path, out, saveError)) message += "; " + saveError;
  return SettingsLoad::Damaged;
}

bool SaveSettings(const std::string& path, const Settings& s, std::string& error) {
  return WriteFileWhole(path, SettingsToJson(s), "settings file", error);
}

}  // namespace fb
