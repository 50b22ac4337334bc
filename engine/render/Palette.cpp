#include "engine/render/Palette.h"

#include <algorithm>
#include <cmath>

namespace fb::render {

namespace {

bool g_colourBlind = false;

// Hue in degrees [0, 360), saturation and value in [0, 1].
void ToHsv(glm::vec3 c, float& h, float& s, float& v) {
  const float hi = std::max({c.x, c.y, c.z}), lo = std::min({c.x, c.y, c.z});
  v = hi;
  s = hi > 0 ? (hi - lo) / hi : 0;
  const float d = hi - lo;
  if (d <= 0) {
    h = 0;
    return;
  }
  if (hi == c.x)
    h = 60.0f * std::fmod((c.y - c.z) / d + 6.0f, 6.0f);
  else if (hi == c.y)
    h = 60.0f * ((c.z - c.x) / d + 2.0f);
  else
    h = 60.0f * ((c.x - c.y) / d + 4.0f);
}

// Only strong colours carry meaning (characters, rings, indicators); below these they are scenery.
constexpr float kMinSaturation = 0.5f;
constexpr float kMinValue = 0.6f;

}  // namespace

glm::vec4 ColourBlindSafe(glm::vec4 c) {
  float h, s, v;
  ToHsv(glm::vec3(c), h, s, v);
  if (s < kMinSaturation || v < kMinValue) return c;
  glm::vec3 to;
  if (h < 18.0f || h >= 335.0f)
    to = {0.835f, 0.369f, 0.0f};  // red: vermillion
  else if (h < 45.0f)
    to = {0.941f, 0.894f, 0.259f};  // orange: yellow
  else if (h < 75.0f)
    return c;  // yellow stays
  else if (h < 170.0f)
    to = {0.337f, 0.706f, 0.914f};  // green: sky blue
  else if (h < 255.0f)
    to = {0.0f, 0.447f, 0.698f};  // cyan and blue: blue
  else
    to = {0.8f, 0.475f, 0.655f};  // violet and magenta: reddish purple
  // Keep how bright the original was, so a dark red stays darker than a bright one.
  const float toValue = std::max({to.x, to.y, to.z});
  return glm::vec4(to * (v / toValue), c.w);
}

void SetColourBlindPalette(bool on) { g_colourBlind = on; }
bool ColourBlindPalette() { return g_colourBlind; }
glm::vec4 DrawnColour(glm::vec4 c) { return g_colourBlind ? ColourBlindSafe(c) : c; }

}  // namespace fb::render
