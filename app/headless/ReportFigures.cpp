/*
 * Turns recorded match results into the numbers and heat that a balance report shows. ReadCells
 * and ReadResultsFile decode JSON lines into cells, one per side and difficulty, ordered by Rank;
 * ComputeFigures then reduces one cell to its table figures, using EventPoints and FindHotSpot for
 * the places where events gather. For the heat, HeatGrid::Over must size the grid and mark its
 * walkable cells before Add spreads events into it, and only then do At and Peak have something to
 * read. The grid is the only state that builds up between calls.
 */
#include "app/headless/ReportFigures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace fb::app {

namespace {

// Sorts its own copy, so the caller's order survives. An even count averages the two middle
// values: {1, 2, 4, 10} gives m = 2 and (2 + 4) / 2 = 3. An empty list gives 0.
float Median(std::vector<float> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Counts points per square and describes the fullest one. Rounding is by floor, not by a cast, so
// the squares on both sides of zero stay apart: (5.3, -0.5) falls in square (2, -1), whose centre
// is (5, -1).
HotSpot FindHotSpot(const std::vector<glm::vec3>& points, const ReportMap& map) {
  HotSpot spot;
  std::map<std::pair<int, int>, int> squares;
  for (const glm::vec3& p : points)
    ++squares[{static_cast<int>(std::floor(p.x / kSpotSquare)),
               static_cast<int>(std::floor(p.z / kSpotSquare))}];
  // Ties go to the first square in the map's order, so the answer does not depend on the
  // order the matches finished in.
  std::pair<int, int> best{};
  for (const auto& [square, n] : squares)
    if (n > spot.count) spot.count = n, best = square;
  // Without points the default spot goes back, which also keeps the share below from dividing by
  // zero.
  if (!spot.count) return spot;
  spot.share = static_cast<double>(spot.count) / points.size();
  spot.centre = {(best.first + 0.5f) * kSpotSquare, 0.0f, (best.second + 0.5f) * kSpotSquare};
  if (const ReportMap::Mark* m = map.Nearest(spot.centre)) {
    spot.nearest = m->label;
    spot.nearestDistance = std::hypot(m->position.x - spot.centre.x, m->position.z - spot.centre.z);
  }
  return spot;
}

}  // namespace

std::vector<glm::vec3> EventPoints(const std::vector<MatchStats>& matches, MatchEvent::Kind kind) {
  std::vector<glm::vec3> out;
  for (const MatchStats& s : matches)
    for (const MatchEvent& e : s.events)
      if (e.kind == kind) out.push_back(e.position);
  return out;
}

// Walks the matches once for the counts and collects the lengths for the medians on the way. A
// cell without matches leaves the times and counts at zero.
CellFigures ComputeFigures(const ReportCell& cell, const ReportMap& map) {
  using K = MatchEvent::Kind;
  CellFigures f;
  f.matches = static_cast<int>(cell.matches.size());
  std::vector<float> times, stills;
  for (const MatchStats& s : cell.matches) {
    f.wins += s.result.outcome == Outcome::PlayerWon;
    times.push_back(s.result.matchTime);
    // Four or more escapes share the last bucket: six escapes count in escapes[4], which keeps the
    // index inside the array of five.
    f.escapes[std::min(4, s.Count(K::Escape))]++;
    f.catches += s.Count(K::Catch);
    f.repairs += s.Count(K::Repair);
    f.stucks += s.Count(K::Stuck);
    f.exitsOpened += s.exitsOpened;
    f.releases += static_cast<int>(s.releases.size());
    for (const MatchEvent& e : s.events) {
      if (e.kind != K::Catch) continue;
      // Needs a real ground: with groundMin and groundMax both zero the distance is zero or
      // negative everywhere, and every catch would count as near the wall. A catch outside the
      // ground has a negative distance and does count.
      if (!map.walkable.empty() && map.groundMax.x > map.groundMin.x &&
          map.DistanceToOuterWall(e.position) <= kNearWallUnits)
        ++f.catchesNearWall;
      // Looks for a release of the same kid at or before the catch. With a release at 40 s, a
      // catch at 44.5 s counts and one at 46 s does not. The break counts a catch once even when
      // two releases fit.
      for (const MatchRelease& r : s.releases)
        if (r.who == e.who && e.time >= r.time && e.time - r.time <= kRecatchSeconds) {
          ++f.recatches;
          break;
        }
    }
    // Matches without a still spell add their zero too, so the median is over all matches and not
    // just those that had one.
    stills.push_back(s.maniacStill.seconds);
    // On a tie the earlier match keeps the record, and the seed moves together with the spell so
    // that the two name the same match.
    if (s.maniacStill.seconds > f.longestStill.seconds)
      f.longestStill = s.maniacStill, f.longestStillSeed = s.seed;
  }
  f.winRate = WinInterval(f.wins, f.matches);
  f.medianTime = Median(times);
  if (!times.empty()) {
    f.shortestTime = *std::min_element(times.begin(), times.end());
    f.longestTime = *std::max_element(times.begin(), times.end());
  }
  f.medianStill = Median(stills);
  if (f.longestStill.seconds > 0)
    if (const ReportMap::Mark* m = map.Nearest(f.longestStill.position))
      f.longestStillNear = m->label;
  f.catchSpot = FindHotSpot(EventPoints(cell.matches, K::Catch), map);
  f.stuckSpot = FindHotSpot(EventPoints(cell.matches, K::Stuck), map);
  return f;
}

// Bounds start as the main ground's rectangle and grow to take in every walkable vertex. The
// glm::vec2 values here hold world x and z, so their y is a world z.
HeatGrid HeatGrid::Over(const ReportMap& map) {
  HeatGrid g;
  glm::vec2 lo(map.groundMin), hi(map.groundMax);
  for (size_t i = 0; i < map.walkable.size(); ++i) {
    const glm::vec2 p(map.walkable[i].x, map.walkable[i].z);
    // Without a ground the bounds start at the first vertex; starting from the zero rectangle
    // would stretch the grid to the world origin.
    if (i == 0 && hi.x <= lo.x) lo = hi = p;
    lo = glm::min(lo, p), hi = glm::max(hi, p);
  }
  // An empty or flat area falls back to a two-unit square around the origin, so the grid always
  // has cells: minX is then -2 and nx is (2 + 2) / 0.25 = 16.
  if (hi.x <= lo.x || hi.y <= lo.y) lo = {-1, -1}, hi = {1, 1};
  g.minX = std::floor(lo.x) - 1, g.minZ = std::floor(lo.y) - 1;
  g.nx = static_cast<int>(std::ceil((std::ceil(hi.x) + 1 - g.minX) / kCell));
  g.nz = static_cast<int>(std::ceil((std::ceil(hi.y) + 1 - g.minZ) / kCell));
  g.value.assign(static_cast<size_t>(g.nx) * g.nz, 0.0f);
  // Without a walkable surface every cell counts as walkable, so Peak still sees the heat.
  // Otherwise cells start at 0 and the triangles below switch them on.
  g.walkable.assign(g.value.size(), map.walkable.empty() ? 1 : 0);
  for (size_t t = 0; t + 2 < map.walkable.size(); t += 3) {
    const glm::vec2 a(map.walkable[t].x, map.walkable[t].z),
        b(map.walkable[t + 1].x, map.walkable[t + 1].z),
        c(map.walkable[t + 2].x, map.walkable[t + 2].z);
    // Twice the signed area of p, q, r; the sign tells on which side of the line p-q the point r
    // lies.
    auto edge = [](glm::vec2 p, glm::vec2 q, glm::vec2 r) {
      return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const float area = edge(a, b, c);
    // A triangle with no area seen from above, such as a vertical one, covers no cell centre and
    // would divide by zero below.
    if (std::fabs(area) < 1e-9f) continue;
    const int x0 = std::max(0, static_cast<int>((std::min({a.x, b.x, c.x}) - g.minX) / kCell));
    const int x1 =
        std::min(g.nx - 1, static_cast<int>((std::max({a.x, b.x, c.x}) - g.minX) / kCell));
    const int z0 = std::max(0, static_cast<int>((std::min({a.y, b.y, c.y}) - g.minZ) / kCell));
    const int z1 =
        std::min(g.nz - 1, static_cast<int>((std::max({a.y, b.y, c.y}) - g.minZ) / kCell));
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        // Tests the cell's centre. Dividing by the signed area makes the weights positive inside
        // for either winding, and accepting zero leaves no gap along an edge that two triangles
        // share.
        const glm::vec2 p(g.minX + (x + 0.5f) * kCell, g.minZ + (z + 0.5f) * kCell);
        const float w0 = edge(b, c, p) / area, w1 = edge(c, a, p) / area, w2 = edge(a, b, p) / area;
        if (w0 >= 0 && w1 >= 0 && w2 >= 0) g.walkable[static_cast<size_t>(z) * g.nx + x] = 1;
      }
  }
  return g;
}

// Builds one Gaussian kernel and stamps it around the cell of each point. It adds to what the grid
// holds, so several calls accumulate. The kernel stops at three standard deviations: r = 3 * 1 /
// 0.25 = 12 cells, a square of 25 by 25.
void HeatGrid::Add(const std::vector<glm::vec3>& points, int matches) {
  if (points.empty() || matches <= 0) return;
  const int r = static_cast<int>(std::ceil(3 * kSmooth / kCell));
  // The kernel's weights sum to one event; over the cell's area that is a density per unit².
  std::vector<float> kernel(static_cast<size_t>(2 * r + 1) * (2 * r + 1));
  double sum = 0;
  for (int dz = -r; dz <= r; ++dz)
    for (int dx = -r; dx <= r; ++dx) {
      const float d2 = (dx * dx + dz * dz) * kCell * kCell;
      sum += kernel[static_cast<size_t>(dz + r) * (2 * r + 1) + (dx + r)] =
          std::exp(-d2 / (2 * kSmooth * kSmooth));
    }
  // Makes the grid's sum times the cell area equal events per match: two events in four matches
  // come to 0.5 as long as their kernels lie wholly inside the grid.
  const float scale = static_cast<float>(1.0 / (sum * kCell * kCell * matches));
  for (const glm::vec3& p : points) {
    // Converting a NaN or an infinity to int is undefined, so such a point is skipped.
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
    const int cx = static_cast<int>(std::floor((p.x - minX) / kCell));
    const int cz = static_cast<int>(std::floor((p.z - minZ) / kCell));
    for (int dz = -r; dz <= r; ++dz)
      for (int dx = -r; dx <= r; ++dx) {
        const int x = cx + dx, z = cz + dz;
        // The part of a kernel beyond the grid is dropped, not moved back inside.
        if (x < 0 || z < 0 || x >= nx || z >= nz) continue;
        value[static_cast<size_t>(z) * nx + x] +=
            kernel[static_cast<size_t>(dz + r) * (2 * r + 1) + (dx + r)] * scale;
      }
  }
}

// Values belong to cell centres, hence the half-cell shift: at x = minX + 0.125, fx is 0 and the
// first cell counts alone. In the outer half cell the clamped neighbour repeats the edge value.
float HeatGrid::At(float x, float z) const {
  const float fx = (x - minX) / kCell - 0.5f, fz = (z - minZ) / kCell - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), z0 = static_cast<int>(std::floor(fz));
  const float tx = fx - x0, tz = fz - z0;
  auto v = [&](int cx, int cz) {
    cx = std::clamp(cx, 0, nx - 1), cz = std::clamp(cz, 0, nz - 1);
    return value[static_cast<size_t>(cz) * nx + cx];
  };
  // Must come before the first call of v: on an empty grid std::clamp would get an upper bound
  // below its lower one.
  if (nx == 0 || fx < -0.5f || fz < -0.5f || fx > nx - 0.5f || fz > nz - 0.5f) return 0;
  return (v(x0, z0) * (1 - tx) + v(x0 + 1, z0) * tx) * (1 - tz) +
         (v(x0, z0 + 1) * (1 - tx) + v(x0 + 1, z0 + 1) * tx) * tz;
}

// Smoothing also spreads heat onto cells that cannot be walked on; these are left out so that they
// cannot set the top. An empty grid gives 0.
float HeatGrid::Peak() const {
  float top = 0;
  for (size_t i = 0; i < value.size(); ++i)
    if (walkable[i]) top = std::max(top, value[i]);
  return top;
}

namespace {

// Places difficulty before side: easy kid is 0, easy maniac 1, hard maniac 2 * 2 + 1 = 5. Unknown
// names give -1, which both readers use to reject a line.
int Rank(const std::string& side, const std::string& difficulty) {
  const int s = side == "kid" ? 0 : side == "maniac" ? 1 : -1;
  const int d = difficulty == "easy"     ? 0
                : difficulty == "normal" ? 1
                : difficulty == "hard"   ? 2
                                         : -1;
  return s < 0 || d < 0 ? -1 : d * 2 + s;
}

void Sort(std::vector<ReportCell>& cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const ReportCell& a, const ReportCell& b) {
    return Rank(a.side, a.difficulty) < Rank(b.side, b.difficulty);
  });
}

}  // namespace

// The strict reader: one bad line fails the whole file. Cells gather in `found` and are appended
// to `cells` only at the end, so a failure leaves the caller's list as it was.
bool ReadResultsFile(const std::string& path, std::vector<ReportCell>& cells, std::string& error) {
  std::ifstream in(path);
  if (!in) return error = "cannot read " + path, false;
  std::string line;
  int at = 0;
  std::vector<ReportCell> found;
  while (std::getline(in, line)) {
    // Empty lines are counted before they are skipped, so the number in the message matches the
    // file.
    ++at;
    if (line.empty()) continue;
    MatchStats s;
    if (!DecodeStats(line, s) || Rank(s.side, s.difficulty) < 0)
      return error = path + " line " + std::to_string(at) + " is not a match result", false;
    auto it = std::find_if(found.begin(), found.end(), [&](const ReportCell& c) {
      return c.side == s.side && c.difficulty == s.difficulty;
    });
    if (it == found.end()) {
      found.push_back({s.side, s.difficulty, {}, {}});
      // push_back may move the cells and invalidate `it`, so it is taken anew.
      it = found.end() - 1;
    }
    it->matches.push_back(std::move(s));
  }
  // getline stops alike at the end of the file and on a read error; bad() tells the error apart.
  if (in.bad()) return error = "cannot read " + path, false;
  if (found.empty()) return error = path + " holds no match results", false;
  for (ReportCell& c : found) {
    // Seeds start from the first match, not from 0, which would otherwise stay the minimum. A cell
    // is created only together with a match, so front() exists.
    c.run.firstSeed = c.matches.front().seed, c.run.lastSeed = c.matches.front().seed;
    for (const MatchStats& s : c.matches)
      c.run.firstSeed = std::min(c.run.firstSeed, s.seed),
      c.run.lastSeed = std::max(c.run.lastSeed, s.seed);
  }
  Sort(found);
  cells.insert(cells.end(), found.begin(), found.end());
  return true;
}

// The lenient reader: a directory that cannot be opened gives an empty list, and unusable files or
// lines are passed over without a message.
std::vector<ReportCell> ReadCells(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<ReportCell> cells;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("results-", 0) == 0 && e.path().extension() == ".jsonl" && e.is_regular_file(ec))
      files.push_back(e.path());
  }
  // Directory order is unspecified; sorting the paths makes the result repeatable.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::string line;
    std::vector<MatchStats> all;
    while (std::getline(in, line)) {
      MatchStats s;
      if (DecodeStats(line, s) && Rank(s.side, s.difficulty) >= 0) all.push_back(std::move(s));
    }
    if (all.empty()) continue;
    // The file's cell is named by its name; lines of another side or level are not its own.
    ReportCell c;
    // The first valid line decides the cell, and the file name must agree with it, or the whole
    // file is skipped.
    c.side = all.front().side, c.difficulty = all.front().difficulty;
    if (p.filename().string() != "results-" + c.Tag() + ".jsonl") continue;
    for (MatchStats& s : all)
      if (s.side == c.side && s.difficulty == c.difficulty) c.matches.push_back(std::move(s));
    // The seed range from the matches stands in when the run file is absent or does not decode.
    c.run.firstSeed = c.run.lastSeed = c.matches.front().seed;
    for (const MatchStats& s : c.matches)
      c.run.firstSeed = std::min(c.run.firstSeed, s.seed),
      c.run.lastSeed = std::max(c.run.lastSeed, s.seed);
    std::ifstream meta(p.parent_path() / ("run-" + c.Tag() + ".json"));
    std::stringstream text;
    text << meta.rdbuf();
    RunInfo r;
    // Decodes into a scratch `r`, because a failed decode may have filled some fields already;
    // `c.run` is replaced whole or not at all.
    if (DecodeRunInfo(text.str(), r)) c.run = r;
    cells.push_back(std::move(c));
  }
  Sort(cells);
  return cells;
}

// Invalid UTF-8 in a field is written as the replacement character; the library's default would
// throw.
std::string EncodeRunInfo(const RunInfo& r) {
  const nlohmann::json j = {{"scene", r.scene},         {"build", r.build},
                            {"command", r.command},     {"date", r.date},
                            {"firstSeed", r.firstSeed}, {"lastSeed", r.lastSeed}};
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Parses without exceptions, then lets at() and get() throw for a missing or mistyped field. Only
// the date may be absent. On false, `r` can be partly overwritten.
bool DecodeRunInfo(const std::string& text, RunInfo& r) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  try {
    r.scene = j.at("scene").get<std::string>();
    r.build = j.at("build").get<std::string>();
    r.command = j.at("command").get<std::string>();
    r.date = j.value("date", std::string());
    r.firstSeed = j.at("firstSeed").get<int>();
    r.lastSeed = j.at("lastSeed").get<int>();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return true;
}

}  // namespace fb::app
