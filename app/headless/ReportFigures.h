#pragma once
// What a balance report says about one cell (one side at one difficulty): the figures of its
// table and the heat of its events over the map, on a grid shared by every cell of the report.
#include <array>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "app/headless/ReportMap.h"
#include "app/headless/SimResults.h"

namespace fb::app {

// Where a cell's matches came from, kept beside its results (run-SIDE-DIFFICULTY.json).
struct RunInfo {
  std::string scene, build, command, date;
  int firstSeed = 0, lastSeed = 0;
};

struct ReportCell {
  std::string side, difficulty;  // "kid" or "maniac"; "easy", "normal" or "hard"
  std::vector<MatchStats> matches;
  RunInfo run;
  std::string Tag() const { return side + "-" + difficulty; }
};

// A catch counts as a re-catch when it comes within this many seconds of the same kid's
// release from a cage.
inline constexpr float kRecatchSeconds = 5.0f;
// "Near the outer wall": within this many units of the main ground's edge.
inline constexpr float kNearWallUnits = 3.0f;
// The side of the squares in which a report looks for the hottest spot, world units.
inline constexpr float kSpotSquare = 2.0f;

// The square (kSpotSquare on a side, on a grid through the world origin) holding most events.
struct HotSpot {
  int count = 0;        // events in it
  double share = 0;     // of all events of the kind
  glm::vec3 centre{};   // its centre (y 0)
  std::string nearest;  // the label of the placed object nearest its centre ("" when none)
  float nearestDistance = 0;
};

struct CellFigures {
  int matches = 0, wins = 0;
  Interval winRate;
  float medianTime = 0, shortestTime = 0, longestTime = 0;  // match length, seconds
  std::array<int, 5> escapes{};  // matches with 0, 1, 2, 3 and 4 (or more) kids escaped
  int catches = 0, repairs = 0, exitsOpened = 0, stucks = 0, releases = 0;
  int recatches = 0;        // catches within kRecatchSeconds of that kid's release
  int catchesNearWall = 0;  // catches within kNearWallUnits of the outer wall
  HotSpot catchSpot, stuckSpot;
  StillSpell longestStill;  // the maniac's longest still spell of all matches
  int longestStillSeed = 0;
  std::string longestStillNear;  // the placed object nearest to it
  float medianStill = 0;         // the median of each match's longest still spell
};

CellFigures ComputeFigures(const ReportCell& cell, const ReportMap& map);

// Heat of one kind of event: events per match per square unit, smoothed over about a unit.
struct HeatGrid {
  static constexpr float kCell = 0.25f;   // world units per grid cell
  static constexpr float kSmooth = 1.0f;  // the smoothing's standard deviation, world units
  float minX = 0, minZ = 0;
  int nx = 0, nz = 0;
  std::vector<float> value;
  std::vector<unsigned char> walkable;  // 1 where the cell's centre lies on the walkable map

  // A grid over the walkable map (a unit beyond it on every side), all zero.
  static HeatGrid Over(const ReportMap& map);
  // Adds every point, each weighted 1 / matches.
  void Add(const std::vector<glm::vec3>& points, int matches);
  // The value at a world point (bilinear between cell centres); 0 outside the grid.
  float At(float x, float z) const;
  // The highest value on the walkable map.
  float Peak() const;
};

// The events of one kind in every match of a cell.
std::vector<glm::vec3> EventPoints(const std::vector<MatchStats>& matches, MatchEvent::Kind kind);

// Reads every results-SIDE-DIFFICULTY.jsonl (and its run-*.json) in `dir`, in the order kid,
// maniac and easy, normal, hard. Lines that are not match results are skipped.
std::vector<ReportCell> ReadCells(const std::string& dir);
// Reads one results file as one or more cells (one per side and difficulty found in it); false
// with a message when the file cannot be read, a line is not a match result or none is there.
bool ReadResultsFile(const std::string& path, std::vector<ReportCell>& cells, std::string& error);

std::string EncodeRunInfo(const RunInfo& r);
bool DecodeRunInfo(const std::string& text, RunInfo& r);

}  // namespace fb::app
