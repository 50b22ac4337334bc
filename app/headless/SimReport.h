#pragma once
// The batch simulator's pictures for a designer (`sim --report DIR`):
//   results-SIDE-DIFFICULTY.jsonl  this run's matches, one JSON object per line (kept so that
//                                  runs for other sides and levels add to the same report)
//   heatmap-SIDE-DIFFICULTY.png    catches (red), escapes (green) and stuck computer players
//                                  (blue) of this run over the top view of the walkable map
//   winrate.png                    the player's win rate per side and difficulty, from every
//                                  results file in DIR, with its 95 % interval
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "app/headless/Options.h"
#include "app/headless/SimResults.h"

namespace fb::app {

// The walkable surface as triangles (three points each) in world units.
using MapTriangles = std::vector<glm::vec3>;

// Creates DIR when it is missing; false with a message when it cannot be created or written.
bool PrepareReportDir(const std::string& dir, std::string& error);

// Writes the three files above; false with a message on the first file that cannot be written.
bool WriteReport(const std::string& dir, const Options& o, const std::vector<MatchStats>& all,
                 const MapTriangles& map, std::string& error);

// An RGB picture and the drawing it needs; exposed for the tests.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Picture(int w, int h, glm::vec3 background);
  void Blend(int x, int y, glm::vec3 colour, float alpha);
  void FillRect(int x0, int y0, int x1, int y1, glm::vec3 colour, float alpha = 1.0f);
  // Text in a small built-in font, `scale` pixels per font unit; top-left at (x, y).
  void Text(int x, int y, const std::string& s, glm::vec3 colour, int scale = 2);
  // How many pixels wide Text draws `s` at `scale`, for laying captions out before drawing.
  static int TextWidth(const std::string& s, int scale = 2);
  // Written whole (engine/file/OutputFile.h); false with the message in `error`.
  bool WritePng(const std::string& path, std::string& error) const;
};

}  // namespace fb::app
