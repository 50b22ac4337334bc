/*
 * Builds the balance report as one HTML string with its pictures embedded. ReportPage writes the
 * head, the win rate chart, a section per difficulty with heat maps and a table, and a closing
 * legend. The table's numbers come from ComputeFigures, called once per cell, and small helpers
 * format them. Text that comes from the data goes through HtmlEscape on its way into the page,
 * while fixed markup is appended as it is.
 */
#include "app/headless/ReportPage.h"

#include <cstdio>
#include <map>

namespace fb::app {

// Replaces both kinds of quote as well, so the result fits inside attributes and not just between
// tags. Other bytes pass unchanged, which leaves UTF-8 intact. Escaping a string twice would show
// the entities as text.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Packs three bytes into 24 bits and writes them as four characters of six bits each. A short last
// group is filled with zero bits and padded with '=': the bytes 77, 97 become "TWE=".
std::string Base64(const std::vector<unsigned char>& b) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  for (size_t i = 0; i < b.size(); i += 3) {
    const unsigned v =
        b[i] << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
    // Shifts bind tighter than &, so this reads (v >> 18) & 63.
    out += k[v >> 18 & 63];
    out += k[v >> 12 & 63];
    out += i + 1 < b.size() ? k[v >> 6 & 63] : '=';
    out += i + 2 < b.size() ? k[v & 63] : '=';
  }
  return out;
}

namespace {

// The format must consume exactly one double. Output longer than 63 characters is cut, still
// terminated.
std::string Fmt(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// A share of nothing prints "-" instead of dividing by zero; 1 of 8 prints "12.5 %". The doubled
// %% in the format is one percent sign.
std::string Pct(double part, double whole) {
  return whole > 0 ? Fmt("%.1f %%", 100.0 * part / whole) : "-";
}

std::string Capital(std::string s) {
  // toupper is undefined for negative values other than EOF, and char may be signed, hence the
  // cast.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Gives x and z only, the two axes of the map seen from above.
std::string Place(const glm::vec3& p) {
  return "(" + Fmt("%.1f", p.x) + ", " + Fmt("%.1f", p.z) + ")";
}

// Gives a phrase such as "25.0 % of catches (12) in the square centred on (5.0, -1.0), 1.4 units
// from G2", or "none" for an empty spot. It is escaped already, so callers insert it as it is.
std::string Spot(const HotSpot& s, const char* what) {
  if (!s.count) return "none";
  std::string t = Fmt("%.1f %%", 100.0 * s.share) + " of " + what + " (" + std::to_string(s.count) +
                  ") in the square centred on " + Place(s.centre);
  if (!s.nearest.empty()) t += ", " + Fmt("%.1f", s.nearestDistance) + " units from " + s.nearest;
  return HtmlEscape(t);
}

// Puts the PNG into the page as a data URI, so it shows without the file. A picture that was not
// made yields an empty string, and the page goes on without it.
std::string Image(const ReportPictures& pictures, const std::string& name, const std::string& alt) {
  const std::vector<unsigned char>* png = pictures.Find(name);
  if (!png) return "";
  return "<img src=\"data:image/png;base64," + Base64(*png) + "\" alt=\"" + HtmlEscape(alt) + "\">";
}

const char* kStyle = R"(
body{font:15px/1.45 system-ui,sans-serif;margin:0;padding:24px 32px;background:#14161a;color:#e6e6e6}
h1{font-size:26px;margin:0 0 4px}h2{font-size:21px;margin:36px 0 10px;border-bottom:1px solid #333;padding-bottom:4px}
h3{font-size:16px;margin:18px 0 6px;color:#bbb}
.meta{color:#9a9ca3;margin:0 0 18px}
img{max-width:100%;height:auto;border:1px solid #2a2d33;background:#111}
.cells{display:flex;flex-wrap:wrap;gap:18px}.cells figure{flex:0 1 auto;margin:0}
figcaption{color:#9a9ca3;font-size:13px;margin:2px 0 8px}
table{border-collapse:collapse;margin:8px 0 4px;min-width:60%}
th,td{border:1px solid #333;padding:5px 10px;text-align:left;vertical-align:top}
th{background:#1d2026;font-weight:600}td.num{white-space:nowrap}
code{font:13px ui-monospace,monospace;color:#cfd3da;word-break:break-all}
.bars{display:flex;gap:3px;align-items:flex-end;height:40px}
.bars span{display:inline-block;width:34px;background:#4a80e0;color:#fff;font-size:11px;text-align:center}
.key{color:#bbb;font-size:14px}
)";

}  // namespace

// Appends to `h` from top to bottom, so the order of the statements is the order on the page.
// `cells` is read in the order given, which also sets the order of the columns.
std::string ReportPage(const std::vector<ReportCell>& cells, const ReportMap& map,
                       const ReportPictures& pictures) {
  std::string h =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Fusebox balance report</title>\n<style>" +
      std::string(kStyle) + "</style></head>\n<body>\n<h1>Fusebox balance report</h1>\n";
  std::string scenes;
  for (const ReportCell& c : cells)
    if (scenes.find(c.run.scene) == std::string::npos)
      scenes += (scenes.empty() ? "" : ", ") + c.run.scene;
  h += "<p class=\"meta\">" + std::to_string(cells.size()) + " side and difficulty cells; scene " +
       HtmlEscape(scenes.empty() ? "?" : scenes) +
       ". Every match is played by the computer on both sides, the player's character on "
       "autopilot.</p>\n";
  // Closes the document itself, because the usual closing tags come with the legend at the end.
  if (cells.empty()) return h + "<p>No results in this folder yet.</p></body></html>\n";

  h += "<h2>Win rate</h2>\n" +
       Image(pictures, "winrate.png", "The player's win rate per side and difficulty") +
       "\n<p class=\"key\">Each bar is the share of matches the player's side won; the white "
       "whisker is its 95 % (Wilson) interval. The shaded band, 45-55 %, is the fair range a "
       "Normal match aims for.</p>\n";

  // Fixes the order of the sections. `here` holds pointers into `cells`, and a difficulty without
  // cells gets no section.
  for (const char* level : {"easy", "normal", "hard"}) {
    std::vector<const ReportCell*> here;
    for (const ReportCell& c : cells)
      if (c.difficulty == level) here.push_back(&c);
    if (here.empty()) continue;
    h += "<h2 id=\"" + std::string(level) + "\">" + Capital(level) + "</h2>\n";
    // A row per kind of event with the sides side by side: one scale per kind, so the sides
    // compare at a glance. Each picture opens at full size from the file beside the page.
    for (const auto& [kind, what] : {std::pair{"catch", "Catches"}, std::pair{"escape", "Escapes"},
                                     std::pair{"stuck", "Stuck computer players"}}) {
      h += "<h3>" + std::string(what) + "</h3>\n<div class=\"cells\">\n";
      for (const ReportCell* c : here) {
        // One name serves both the link and the lookup, for example heatmap-kid-easy-catch.png.
        // Whoever fills `pictures` and writes the files must use the same pattern.
        const std::string file = "heatmap-" + c->Tag() + "-" + kind + ".png";
        h += "<figure><a href=\"" + HtmlEscape(file) + "\">" +
             Image(pictures, file,
                   std::string(what) + ", the player as the " + c->side + ", " + level) +
             "</a><figcaption>The player as the " + HtmlEscape(c->side) +
             "</figcaption></figure>\n";
      }
      h += "</div>\n";
    }
    h += "<div>\n<table>\n<tr><th></th>";
    // Runs parallel to `here`: figs[i] belongs to here[i], and each row relies on that. Computing
    // the figures once here spares every row from walking the matches again.
    std::vector<CellFigures> figs;
    for (const ReportCell* c : here) {
      figs.push_back(ComputeFigures(*c, map));
      h += "<th>The player as the " + HtmlEscape(c->side) + "</th>";
    }
    h += "</tr>\n";
    // Writes one row by calling `cell` for each column. Both the name and the returned text go in
    // as raw HTML, which lets rows use tags and entities but leaves the escaping of data to each
    // lambda.
    auto row = [&](const std::string& name, auto cell) {
      h += "<tr><th>" + name + "</th>";
      for (size_t i = 0; i < here.size(); ++i) h += "<td>" + cell(*here[i], figs[i]) + "</td>";
      h += "</tr>\n";
    };
    // The cast keeps the fraction that integer division would lose: 9 in 4 matches gives "9 (2.25
    // per match)". Zero matches print 0.00.
    auto per = [](int n, int matches) {
      return std::to_string(n) + " (" +
             Fmt("%.2f", matches ? static_cast<double>(n) / matches : 0) + " per match)";
    };
    row("Matches",
        [](const ReportCell&, const CellFigures& f) { return std::to_string(f.matches); });
    row("Player's win rate", [](const ReportCell&, const CellFigures& f) {
      // The interval's ends are fractions, so they are multiplied by 100 here, whereas Pct scales
      // by itself.
      return Pct(f.wins, f.matches) + " (95 % interval " + Fmt("%.1f", 100 * f.winRate.low) + "-" +
             Fmt("%.1f", 100 * f.winRate.high) + " %), " + std::to_string(f.wins) + " won";
    });
    row("Match length", [](const ReportCell&, const CellFigures& f) {
      return "median " + Fmt("%.1f", f.medianTime) + " s (shortest " + Fmt("%.1f", f.shortestTime) +
             " s, longest " + Fmt("%.1f", f.longestTime) + " s)";
    });
    row("Kids escaped per match (0 to 4)", [](const ReportCell&, const CellFigures& f) {
      std::string t = "<div class=\"bars\">";
      for (int k = 0; k < 5; ++k) {
        // A bar is 14 px plus 24 px times its share: half the matches give 26 px and all of them
        // 38 px, within the 40 px row of the style. The base height leaves room for the digit even
        // at zero.
        const double share = f.matches ? static_cast<double>(f.escapes[k]) / f.matches : 0;
        t += "<span title=\"" + std::to_string(f.escapes[k]) +
             " matches\" style=\"height:" + Fmt("%.0f", 14 + 24 * share) + "px\">" +
             std::to_string(k) + "</span>";
      }
      t += "</div>";
      // Repeats the bars as text, since their heights alone cannot be read off exactly.
      for (int k = 0; k < 5; ++k)
        t += (k ? ", " : "") + std::to_string(k) + ": " + Pct(f.escapes[k], f.matches);
      return t;
    });
    row("Catches",
        [&](const ReportCell&, const CellFigures& f) { return per(f.catches, f.matches); });
    // The percentage is of catches, not of matches: 3 of 20 prints "15.0 % (3)". The 3 in the
    // label is plain text and has to follow kNearWallUnits, as the square and the 5 s in the rows
    // below follow kSpotSquare and kRecatchSeconds.
    row("Catches within 3 units of the outer wall", [](const ReportCell&, const CellFigures& f) {
      return Pct(f.catchesNearWall, f.catches) + " (" + std::to_string(f.catchesNearWall) + ")";
    });
    row("Where catches gather (2 &times; 2 square)",
        [](const ReportCell&, const CellFigures& f) { return Spot(f.catchSpot, "catches"); });
    row("Re-catches within 5 s of a release", [](const ReportCell&, const CellFigures& f) {
      // The releases are printed beside the share because they bound what could happen: without a
      // release there is no re-catch.
      return std::to_string(f.recatches) + " (" + Pct(f.recatches, f.catches) + " of catches; " +
             std::to_string(f.releases) + " releases)";
    });
    row("Repairs",
        [&](const ReportCell&, const CellFigures& f) { return per(f.repairs, f.matches); });
    row("Exits opened",
        [&](const ReportCell&, const CellFigures& f) { return per(f.exitsOpened, f.matches); });
    row("Stuck reports",
        [&](const ReportCell&, const CellFigures& f) { return per(f.stucks, f.matches); });
    row("Where stuck reports gather (2 &times; 2 square)",
        [](const ReportCell&, const CellFigures& f) { return Spot(f.stuckSpot, "stuck reports"); });
    row("Maniac's longest still spell away from every kid",
        [](const ReportCell&, const CellFigures& f) {
          // Returns std::string explicitly, because a lambda's return statements must agree on one
          // type and the other one builds a string.
          if (f.longestStill.seconds <= 0) return std::string("none");
          // Seed, start time and place together let a maintainer find the spell again. The median
          // that follows is over all matches, those without a spell included.
          return Fmt("%.1f", f.longestStill.seconds) + " s (seed " +
                 std::to_string(f.longestStillSeed) + ", from " +
                 Fmt("%.1f", f.longestStill.start) + " s, at " + Place(f.longestStill.position) +
                 (f.longestStillNear.empty() ? "" : " near " + HtmlEscape(f.longestStillNear)) +
                 "); a match's longest, median " + Fmt("%.1f", f.medianStill) + " s";
        });
    // Uses the run's details and not the figures. An unknown scene or build shows as "?", while an
    // empty date or command is left out with its punctuation.
    row("Made by", [](const ReportCell& c, const CellFigures&) {
      return "seeds " + std::to_string(c.run.firstSeed) + ".." + std::to_string(c.run.lastSeed) +
             ", scene " + HtmlEscape(c.run.scene.empty() ? "?" : c.run.scene) + ", build <code>" +
             HtmlEscape(c.run.build.empty() ? "?" : c.run.build) + "</code>" +
             (c.run.date.empty() ? "" : ", " + HtmlEscape(c.run.date)) +
             (c.run.command.empty() ? "" : "<br><code>" + HtmlEscape(c.run.command) + "</code>");
    });
    h += "</table>\n</div>\n";
  }

  // This legend is fixed text: the ranges of mark labels, the five-unit bar and the distances in
  // it are not taken from `map` or from constants, so a change to any of them has to be made here
  // too.
  h += "<h2>How to read the maps</h2>\n<p class=\"key\">The map is seen from above with north "
       "(+z) up; the numbers on the edges are world coordinates in units, and the bar in the "
       "corner is five units long. Colour shows the density of events in events per match per "
       "square unit, smoothed over about a unit; each kind (catches, escapes, stuck reports) has "
       "one scale for every picture of this report, so the same colour means the same density "
       "on every side and difficulty. Heat is drawn only on the walkable map. Marks: G0-G5 the "
       "generator spots of each generator zone (one of a zone's spots gets its generator), "
       "K0-K3 the kids' spawn spots, cage0-2 the cages in the order they fill, release0-2 where "
       "each cage sets its kid free, exit0-1 the exits with their gates (orange), out0-1 where a "
       "kid escapes, and where the maniac starts. Light grey: walls; green: tree trunks.</p>\n"
       "<p class=\"key\">A re-catch is a catch of a kid within 5 s of its own release from a "
       "cage. The maniac stands still while it stays within 0.5 units of one spot; a spell "
       "counts while no kid still in play is within 5 units of it.</p>\n</body></html>\n";
  return h;
}

}  // namespace fb::app
