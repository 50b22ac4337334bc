#pragma once
// The batch simulator's balance report for a level designer (`sim --report DIR`):
//   results-SIDE-DIFFICULTY.jsonl  this run's matches, one JSON object per line (kept so that
//                                  runs for other sides and levels add to the same report)
//   run-SIDE-DIFFICULTY.json       where they came from: build, scene, seeds and command
//   heatmap-SIDE-DIFFICULTY.png    catches, escapes and stuck computer players of a cell, three
//                                  maps side by side over the map's walls and placed objects, on
//                                  one scale per kind shared by every cell in DIR
//   heatmap-SIDE-DIFFICULTY-KIND.png  one of those maps alone (KIND: catch, escape, stuck)
//   winrate.png                    the player's win rate per side and difficulty, with its 95 %
//                                  interval
//   index.html                     all of it on one page with a table per cell; no network
// Every picture in DIR is drawn again from every results file in DIR, so that their scales
// stay the same.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "app/headless/Options.h"
#include "app/headless/ReportFigures.h"
#include "app/headless/ReportMap.h"
#include "app/headless/SimResults.h"

namespace fb::app {

// Creates DIR when it is missing; false with a message when it cannot be created or written.
bool PrepareReportDir(const std::string& dir, std::string& error);

// Writes the files above; false with a message on the first file that cannot be written.
bool WriteReport(const std::string& dir, const Options& o, const std::vector<MatchStats>& all,
                 const ReportMap& map, std::string& error);

// Every picture of a report, drawn from its cells: the heatmaps of each cell (in the cells'
// order) and winrate.png, as PNG bytes by file name.
struct ReportPictures {
  std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
  const std::vector<unsigned char>* Find(const std::string& name) const {
    for (const auto& [n, png] : files)
      if (n == name) return &png;
    return nullptr;
  }
};
ReportPictures DrawReportPictures(const std::vector<ReportCell>& cells, const ReportMap& map);

// What identifies the running program: its version and a hash of its own file, so that two
// builds of one version tell apart.
std::string BuildId();

// An RGB picture and the drawing it needs; exposed for the tests.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Picture(int w, int h, glm::vec3 background);
  glm::vec3 At(int x, int y) const;
  void Blend(int x, int y, glm::vec3 colour, float alpha);
  void FillRect(int x0, int y0, int x1, int y1, glm::vec3 colour, float alpha = 1.0f);
  void Line(float x0, float y0, float x1, float y1, glm::vec3 colour, float width = 1.0f);
  void FillPolygon(const std::vector<glm::vec2>& points, glm::vec3 colour, float alpha = 1.0f);
  void Disc(float cx, float cy, float r, glm::vec3 colour, float alpha = 1.0f);
  void Ring(float cx, float cy, float r, glm::vec3 colour, float width = 1.5f);
  // Text in a small built-in font, `scale` pixels per font unit; top-left at (x, y).
  void Text(int x, int y, const std::string& s, glm::vec3 colour, int scale = 2);
  // How many pixels wide Text draws `s` at `scale`, for laying captions out before drawing.
  static int TextWidth(const std::string& s, int scale = 2);
  static int TextHeight(int scale = 2) { return 7 * scale; }
  // The picture as PNG bytes (empty when encoding fails).
  std::vector<unsigned char> Png() const;
  bool WritePng(const std::string& path) const;
};

// One map of heat: a kind's density (events per match per square unit) over the map. `top` is
// the value drawn at full strength; a diverging map draws -top..top (B less .. B more).
struct HeatPanel {
  std::string title;
  const HeatGrid* grid = nullptr;
  glm::vec3 colour{1, 0, 0};
  float top = 0;
  bool diverging = false;
};

// A picture of panels side by side under a heading of up to two lines, each panel with its
// legend, the map's walls and placed objects named, coordinates and compass; a key to the marks
// at the foot.
Picture DrawHeatPanels(const std::string& heading, const std::string& subheading,
                       const std::vector<HeatPanel>& panels, const ReportMap& map);

// Writes `bytes` to `path` whole, by the writer's rule (engine/file/OutputFile.h): into a side
// file beside it, renamed over it once written and closed without error. False when that fails,
// or when `path` is something other than a regular file.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace fb::app
