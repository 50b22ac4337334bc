/*
 * Compares two files of match results, A and B, and reports what changed and whether chance could
 * explain it. RunCompare reads both files, lets PairCells match their cells by tag, and prints the
 * table CompareText makes from RateDifference and MeanDifference. Given a report directory, it
 * also loads the scene for its map, subtracts A's event grids from B's, and writes the pictures
 * and a page that embeds them. Differences run as B minus A throughout, so a positive number means
 * more in B. The pairs are pointers into the two cell lists, which must stay unchanged while pairs
 * are in use.
 */
#include "app/headless/ReportCompare.h"

#include <cmath>
#include <cstdio>

#include "app/headless/ReportPage.h"
#include "app/headless/SimReport.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"

namespace fb::app {

namespace {

// The chance that a standard normal value lies at least |z| from 0 on either side: z = 0 gives 1,
// z = 1.96 gives about 0.05.
double TwoSidedP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }
// The z at which TwoSidedP gives 0.05, so an interval this many standard errors wide on each side
// covers 95 %.
constexpr double kZ95 = 1.959963984540054;

// `format` must consume exactly one double. Text beyond 63 characters is cut off.
std::string Fmt(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Adds just the plus; a minus comes from the format itself. Zero is shown as "+0.0".
std::string Signed(const char* format, double v) { return (v >= 0 ? "+" : "") + Fmt(format, v); }

std::string Verdict(double p) { return p < 0.05 ? "significant at 5 %" : "within chance at 5 %"; }

}  // namespace

Difference RateDifference(int winsA, int nA, int winsB, int nB) {
  Difference d;
  // A side without matches has no rate, and dividing by its count would fail; the default
  // Difference is returned.
  if (nA <= 0 || nB <= 0) return d;
  d.a = static_cast<double>(winsA) / nA, d.b = static_cast<double>(winsB) / nB;
  d.diff = d.b - d.a;
  // The interval uses each side's own rate, while the test below pools them, since it asks how
  // likely the gap is if both rates are equal. Close to the 5 % line the two can therefore
  // disagree slightly.
  const double se = std::sqrt(d.a * (1 - d.a) / nA + d.b * (1 - d.b) / nB);
  d.low = d.diff - kZ95 * se, d.high = d.diff + kZ95 * se;
  const double pooled = static_cast<double>(winsA + winsB) / (nA + nB);
  const double se0 = std::sqrt(pooled * (1 - pooled) * (1.0 / nA + 1.0 / nB));
  // se0 is 0 when all matches on both sides were won, or none was. The rates are then equal and p
  // is 1.
  d.p = se0 > 0 ? TwoSidedP(d.diff / se0) : (d.diff == 0 ? 1.0 : 0.0);
  return d;
}

// For {1, 3} against {4, 6} the means are 2 and 5 and both variances 2, so the standard error is
// about 1.41, z about 2.12 and p about 0.034.
Difference MeanDifference(const std::vector<double>& a, const std::vector<double>& b) {
  Difference d;
  // The variance divides by the count less one, so a single value would mean a division by zero.
  if (a.size() < 2 || b.size() < 2) return d;
  auto meanVar = [](const std::vector<double>& v, double& mean, double& var) {
    mean = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    var = 0;
    for (double x : v) var += (x - mean) * (x - mean);
    var /= static_cast<double>(v.size() - 1);
  };
  double va = 0, vb = 0;
  meanVar(a, d.a, va);
  meanVar(b, d.b, vb);
  d.diff = d.b - d.a;
  // Each side keeps its own variance, so the two need not spread alike or have the same number of
  // matches.
  const double se =
      std::sqrt(va / static_cast<double>(a.size()) + vb / static_cast<double>(b.size()));
  d.low = d.diff - kZ95 * se, d.high = d.diff + kZ95 * se;
  // The p value comes from the normal curve, not Student's t. Without any spread, equal means give
  // 1 and different ones 0.
  d.p = se > 0 ? TwoSidedP(d.diff / se) : (d.diff == 0 ? 1.0 : 0.0);
  return d;
}

// Cells whose tag has no partner are left out. A tag that occurs more than once pairs in every
// combination: two cells in `a` and one in `b` give two pairs.
std::vector<std::pair<const ReportCell*, const ReportCell*>> PairCells(
    const std::vector<ReportCell>& a, const std::vector<ReportCell>& b) {
  std::vector<std::pair<const ReportCell*, const ReportCell*>> out;
  for (const ReportCell& x : a)
    for (const ReportCell& y : b)
      if (x.Tag() == y.Tag()) out.push_back({&x, &y});
  // With one cell in each file the choice is plain, so they are compared even though side or
  // difficulty differs.
  if (out.empty() && a.size() == 1 && b.size() == 1) out.push_back({&a[0], &b[0]});
  return out;
}

namespace {

// `value` is a plain function pointer, so the lambdas in the table cannot capture. `format` serves
// both means and their difference.
struct Measure {
  const char* name;
  double (*value)(const MatchStats&);
  const char* format;
};
// A row added here becomes a further line for each pair in CompareText, with nothing else to
// change.
const Measure kMeasures[] = {
    {"catches", [](const MatchStats& s) { return 1.0 * s.Count(MatchEvent::Kind::Catch); }, "%.2f"},
    {"escapes", [](const MatchStats& s) { return 1.0 * s.Count(MatchEvent::Kind::Escape); },
     "%.2f"},
    {"repairs", [](const MatchStats& s) { return 1.0 * s.Count(MatchEvent::Kind::Repair); },
     "%.2f"},
    {"exits opened", [](const MatchStats& s) { return 1.0 * s.exitsOpened; }, "%.2f"},
    {"stuck reports", [](const MatchStats& s) { return 1.0 * s.Count(MatchEvent::Kind::Stuck); },
     "%.3f"},
    {"match length, s", [](const MatchStats& s) { return 1.0 * s.result.matchTime; }, "%.1f"},
    {"maniac's longest still spell, s",
     [](const MatchStats& s) { return 1.0 * s.maniacStill.seconds; }, "%.1f"},
};

// The comparison adds 1 or 0, so any outcome other than PlayerWon counts as not won.
int Wins(const ReportCell& c) {
  int w = 0;
  for (const MatchStats& s : c.matches) w += s.result.outcome == Outcome::PlayerWon;
  return w;
}

// One number per match, since MeanDifference needs the spread between matches and not just their
// sum.
std::vector<double> Values(const ReportCell& c, const Measure& m) {
  std::vector<double> v;
  for (const MatchStats& s : c.matches) v.push_back(m.value(s));
  return v;
}

std::string Label(const ReportCell& c) { return c.side + " / " + c.difficulty; }

}  // namespace

std::string CompareText(const std::vector<std::pair<const ReportCell*, const ReportCell*>>& pairs,
                        const std::string& nameA, const std::string& nameB) {
  std::string t = "A: " + nameA + "\nB: " + nameB + "\n";
  for (const auto& [a, b] : pairs) {
    const int na = static_cast<int>(a->matches.size()), nb = static_cast<int>(b->matches.size());
    const Difference r = RateDifference(Wins(*a), na, Wins(*b), nb);
    // The second label appears for a pair joined without a common tag, so the reader sees that
    // unlike cells are compared.
    t += "\n" + Label(*a) + (a->Tag() == b->Tag() ? "" : " against " + Label(*b)) + " (" +
         std::to_string(na) + " and " + std::to_string(nb) + " matches)\n";
    // Rates are fractions, shown times 100: from 0.40 to 0.55 is "+15.0 points", a difference in
    // percentage points and not a relative change.
    t += "  player's win rate   A " + Fmt("%.1f %%", 100 * r.a) + ", B " +
         Fmt("%.1f %%", 100 * r.b) + ": B - A " + Signed("%.1f", 100 * r.diff) +
         " points (95 % interval " + Signed("%.1f", 100 * r.low) + ".." +
         Signed("%.1f", 100 * r.high) + "), p = " + Fmt("%.3g", r.p) + ", " + Verdict(r.p) + "\n";
    for (const Measure& m : kMeasures) {
      const Difference d = MeanDifference(Values(*a, m), Values(*b, m));
      // The name is padded to 32 columns so that the numbers line up; the longest in the table has
      // 31 characters.
      char name[48];
      std::snprintf(name, sizeof name, "%-32s", m.name);
      t += std::string("  per match: ") + name + " A " + Fmt(m.format, d.a) + ", B " +
           Fmt(m.format, d.b) + ": " + Signed(m.format, d.diff) + ", p = " + Fmt("%.3g", d.p) +
           (d.p < 0.05 ? " *" : "") + "\n";
    }
  }
  t += "\n* significant at 5 % (two-sided; the win rate by a z test of two proportions, the "
       "means by Welch's standard error)\n";
  return t;
}

namespace {

// `pngs` must be in the order of `pairs`, as the two are matched by index. Images are embedded as
// base64, so the page can be moved without the picture files.
std::string ComparePage(const std::vector<std::pair<const ReportCell*, const ReportCell*>>& pairs,
                        const std::string& nameA, const std::string& nameB,
                        const std::vector<std::pair<std::string, std::vector<unsigned char>>>& pngs,
                        const std::string& text) {
  std::string h =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Fusebox: what "
      "changed</title>\n<style>body{font:15px/1.45 system-ui,sans-serif;margin:0;padding:24px "
      "32px;background:#14161a;color:#e6e6e6}img{max-width:100%;height:auto}pre{font:13px "
      "ui-monospace,monospace;background:#1d2026;padding:12px;overflow:auto}</style></head>\n"
      "<body>\n<h1>What changed from A to B</h1>\n<p>A: <code>" +
      HtmlEscape(nameA) + "</code><br>B: <code>" + HtmlEscape(nameB) + "</code></p>\n<pre>" +
      HtmlEscape(text) + "</pre>\n";
  for (size_t i = 0; i < pairs.size() && i < pngs.size(); ++i)
    h += "<h2>" + HtmlEscape(Label(*pairs[i].first)) + "</h2>\n<img src=\"data:image/png;base64," +
         Base64(pngs[i].second) +
         "\" alt=\"Where events grew (orange) or shrank (blue) from A to B\">\n";
  h += "<p>Orange: more per match in B than in A; blue: fewer. Each kind has one scale, the "
       "largest change of that kind in any picture of this page.</p>\n</body></html>\n";
  return h;
}

}  // namespace

int RunCompare(const Options& o) {
  std::vector<ReportCell> a, b;
  std::string error;
  // The second file is not read if the first fails, so `error` speaks of the file that stopped the
  // run.
  if (!ReadResultsFile(o.compareA, a, error) || !ReadResultsFile(o.compareB, b, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  const auto pairs = PairCells(a, b);
  if (pairs.empty()) {
    std::fprintf(stderr, "fusebox: %s and %s share no side and difficulty to compare\n",
                 o.compareA.c_str(), o.compareB.c_str());
    return 1;
  }
  const std::string text = CompareText(pairs, o.compareA, o.compareB);
  std::fputs(text.c_str(), stdout);
  // Without a report directory the text is all there is, and no scene has to be loaded.
  if (o.reportDir.empty()) return 0;

  Log::ClearSinks();
  Log::SetMinLevel(LogLevel::Error);
  LoadResult r = SceneManager::LoadImmediately(o.scene, true);
  if (!r) {
    std::fprintf(stderr, "fusebox: %s\n", r.error.message().c_str());
    return 1;
  }
  // Taken while the scene is still active; from here on the drawing works from `map` alone.
  const ReportMap map = ReadReportMap(*SceneManager::active());
  SceneManager::Unload();
  if (!PrepareReportDir(o.reportDir, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  using K = MatchEvent::Kind;
  // The index `k` into this list also selects the column of `grids` and the entry of `tops`, so
  // the three must keep the same length and order.
  const std::pair<K, const char*> kinds[] = {
      {K::Catch, "Catches"}, {K::Escape, "Escapes"}, {K::Stuck, "Stuck reports"}};
  // Sized once and never grown, because the panels below keep pointers to its elements.
  std::vector<std::array<HeatGrid, 3>> grids(pairs.size());
  float tops[3] = {0, 0, 0};
  for (size_t i = 0; i < pairs.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      // Both grids are laid over the same map, so cell `c` is the same place in each and they can
      // be subtracted.
      HeatGrid ga = HeatGrid::Over(map), gb = HeatGrid::Over(map);
      ga.Add(EventPoints(pairs[i].first->matches, kinds[k].first),
             static_cast<int>(pairs[i].first->matches.size()));
      gb.Add(EventPoints(pairs[i].second->matches, kinds[k].first),
             static_cast<int>(pairs[i].second->matches.size()));
      for (size_t c = 0; c < gb.value.size(); ++c) {
        // gb turns into B minus A: 0.5 in B and 0.2 in A leave 0.3, while 0.1 and 0.4 leave -0.3.
        // Both raise the top alike, as it takes the absolute value; cells that are not walkable do
        // not affect it.
        gb.value[c] -= ga.value[c];
        if (gb.walkable[c]) tops[k] = std::max(tops[k], std::fabs(gb.value[c]));
      }
      grids[i][k] = std::move(gb);
    }
  std::vector<std::pair<std::string, std::vector<unsigned char>>> pngs;
  // A second pass, because the scale of each kind is known only after all pairs have been through
  // the first.
  for (size_t i = 0; i < pairs.size(); ++i) {
    std::vector<HeatPanel> panels;
    for (int k = 0; k < 3; ++k)
      panels.push_back(
          {std::string(kinds[k].second) + ", B - A", &grids[i][k], glm::vec3(1), tops[k], true});
    const ReportCell& ca = *pairs[i].first;
    const ReportCell& cb = *pairs[i].second;
    const std::string heading =
        "What changed: " + Label(ca) + (ca.Tag() == cb.Tag() ? "" : " to " + Label(cb));
    const std::string sub = "A: " + o.compareA + " (" + std::to_string(ca.matches.size()) +
                            " matches), B: " + o.compareB + " (" +
                            std::to_string(cb.matches.size()) +
                            " matches). Orange: more per match in B; blue: fewer.";
    // Tags keep the names apart; a pair with two different tags has both in its name.
    const std::string name =
        "compare-" + ca.Tag() + (ca.Tag() == cb.Tag() ? "" : "-" + cb.Tag()) + ".png";
    pngs.push_back({name, DrawHeatPanels(heading, sub, panels, map).Png()});
  }
  for (const auto& [name, png] : pngs) {
    const std::string path = o.reportDir + "/" + name;
    // Empty image data is treated as a failure, like a file that cannot be written. Pictures
    // written before it stay in the directory.
    if (png.empty() || !WriteWholeFile(path, std::string(png.begin(), png.end()))) {
      std::fprintf(stderr, "fusebox: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  const std::string page = o.reportDir + "/compare.html";
  if (!WriteWholeFile(page, ComparePage(pairs, o.compareA, o.compareB, pngs, text))) {
    std::fprintf(stderr, "fusebox: cannot write %s\n", page.c_str());
    return 1;
  }
  std::printf("\nWrote %s\n", page.c_str());
  return 0;
}

}  // namespace fb::app
