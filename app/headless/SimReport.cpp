#include "app/headless/SimReport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <stb_easy_font.h>
#include <stb_image_write.h>

#include "engine/file/OutputFile.h"

namespace fb::app {

namespace fs = std::filesystem;

Picture::Picture(int w, int h, glm::vec3 background)
    : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
  for (size_t i = 0; i < rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      rgb[i + c] = static_cast<unsigned char>(std::clamp(background[c], 0.0f, 1.0f) * 255.0f);
}

void Picture::Blend(int x, int y, glm::vec3 colour, float alpha) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  for (int c = 0; c < 3; ++c) {
    const float v = p[c] / 255.0f * (1 - alpha) + std::clamp(colour[c], 0.0f, 1.0f) * alpha;
    p[c] = static_cast<unsigned char>(std::lround(v * 255.0f));
  }
}

void Picture::FillRect(int x0, int y0, int x1, int y1, glm::vec3 colour, float alpha) {
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) Blend(x, y, colour, alpha);
}

void Picture::Text(int x, int y, const std::string& s, glm::vec3 colour, int scale) {
  static char buffer[99999];
  std::string copy = s;
  const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buffer, sizeof buffer);
  const float* v = reinterpret_cast<const float*>(buffer);
  for (int q = 0; q < quads; ++q) {
    const float* a = v + q * 16;  // four vertices of x, y, z and a packed colour
    const float qx0 = a[0], qy0 = a[1], qx1 = a[8], qy1 = a[9];
    FillRect(x + static_cast<int>(qx0 * scale), y + static_cast<int>(qy0 * scale),
             x + static_cast<int>(qx1 * scale), y + static_cast<int>(qy1 * scale), colour);
  }
}

int Picture::TextWidth(const std::string& s, int scale) {
  std::string copy = s;
  return stb_easy_font_width(copy.data()) * scale;
}

bool Picture::WritePng(const std::string& path, std::string& error) const {
  // Encoded in memory and written whole (stb's own writer does not check its writes).
  std::string png;
  auto append = [](void* out, void* data, int size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                           static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3))
    return error = "cannot encode " + path, false;
  return WriteFileWhole(path, png, "", error);
}

bool PrepareReportDir(const std::string& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    error = "cannot create the report folder " + dir;
    return false;
  }
  // One of the report's own files, tried the way it will be written: the folder takes a new
  // file and nothing but a regular file stands in its place.
  return CheckWholeTarget(dir + "/winrate.png", "", error);
}

namespace {

constexpr glm::vec3 kCatchColour{0.95f, 0.2f, 0.15f};
constexpr glm::vec3 kEscapeColour{0.25f, 0.9f, 0.35f};
constexpr glm::vec3 kStuckColour{0.3f, 0.55f, 1.0f};
constexpr glm::vec3 kInk{0.92f, 0.92f, 0.92f};

// World x-z to picture pixels: x to the right, z up, the map's bounds with a margin.
struct TopView {
  float minX = -1, maxX = 1, minZ = -1, maxZ = 1, scale = 1;
  int offsetX = 0, offsetY = 0;
  glm::vec2 ToPixel(const glm::vec3& p) const {
    return {offsetX + (p.x - minX) * scale, offsetY + (maxZ - p.z) * scale};
  }
};

TopView FitView(const MapTriangles& map, const std::vector<MatchStats>& all, int w, int h,
                int top) {
  TopView v;
  bool any = false;
  auto take = [&](const glm::vec3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
    if (!any) v.minX = v.maxX = p.x, v.minZ = v.maxZ = p.z, any = true;
    v.minX = std::min(v.minX, p.x), v.maxX = std::max(v.maxX, p.x);
    v.minZ = std::min(v.minZ, p.z), v.maxZ = std::max(v.maxZ, p.z);
  };
  for (const glm::vec3& p : map) take(p);
  if (map.empty())
    for (const MatchStats& s : all)
      for (const MatchEvent& e : s.events) take(e.position);
  v.minX -= 1, v.maxX += 1, v.minZ -= 1, v.maxZ += 1;
  const float sx = (w - 20) / (v.maxX - v.minX), sz = (h - top - 10) / (v.maxZ - v.minZ);
  v.scale = std::min(sx, sz);
  v.offsetX = static_cast<int>((w - (v.maxX - v.minX) * v.scale) / 2);
  v.offsetY = top;
  return v;
}

void FillTriangle(Picture& pic, glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec3 colour) {
  const int x0 = static_cast<int>(std::floor(std::min({a.x, b.x, c.x})));
  const int x1 = static_cast<int>(std::ceil(std::max({a.x, b.x, c.x})));
  const int y0 = static_cast<int>(std::floor(std::min({a.y, b.y, c.y})));
  const int y1 = static_cast<int>(std::ceil(std::max({a.y, b.y, c.y})));
  auto edge = [](glm::vec2 p, glm::vec2 q, glm::vec2 r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
  };
  const float area = edge(a, b, c);
  if (std::fabs(area) < 1e-6f) return;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const glm::vec2 p(x + 0.5f, y + 0.5f);
      const float w0 = edge(b, c, p) / area, w1 = edge(c, a, p) / area, w2 = edge(a, b, p) / area;
      if (w0 >= 0 && w1 >= 0 && w2 >= 0) pic.Blend(x, y, colour, 1.0f);
    }
}

// Heat of one kind of event: a soft disc of `radius` pixels per event, scaled so that the
// hottest spot is fully coloured.
void DrawHeat(Picture& pic, const TopView& view, const std::vector<glm::vec3>& points,
              glm::vec3 colour, float radius) {
  if (points.empty()) return;
  std::vector<float> heat(static_cast<size_t>(pic.width) * pic.height, 0.0f);
  const int r = static_cast<int>(std::ceil(radius * 3));
  for (const glm::vec3& p : points) {
    const glm::vec2 c = view.ToPixel(p);
    for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y)
      for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
        if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
        const float d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
        heat[static_cast<size_t>(y) * pic.width + x] += std::exp(-d2 / (2 * radius * radius));
      }
  }
  const float top = *std::max_element(heat.begin(), heat.end());
  if (!(top > 0)) return;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const float h = heat[static_cast<size_t>(y) * pic.width + x] / top;
      if (h > 0.04f) pic.Blend(x, y, colour, 0.15f + 0.8f * h);
    }
}

std::string Percent(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", 100.0 * v);
  return b;
}

bool WriteHeatmap(const std::string& path, const Options& o, const std::vector<MatchStats>& all,
                  const MapTriangles& map, std::string& error) {
  constexpr int kW = 1000, kH = 860, kTop = 70;
  Picture pic(kW, kH, {0.07f, 0.08f, 0.1f});
  const TopView view = FitView(map, all, kW, kH, kTop);
  for (size_t i = 0; i + 2 < map.size(); i += 3)
    FillTriangle(pic, view.ToPixel(map[i]), view.ToPixel(map[i + 1]), view.ToPixel(map[i + 2]),
                 {0.3f, 0.31f, 0.34f});
  std::vector<glm::vec3> catches, escapes, stucks;
  for (const MatchStats& s : all)
    for (const MatchEvent& e : s.events) {
      if (e.kind == MatchEvent::Kind::Catch) catches.push_back(e.position);
      if (e.kind == MatchEvent::Kind::Escape) escapes.push_back(e.position);
      if (e.kind == MatchEvent::Kind::Stuck) stucks.push_back(e.position);
    }
  const float radius = std::max(3.0f, 1.2f * view.scale);  // about a unit and a bit
  DrawHeat(pic, view, catches, kCatchColour, radius);
  DrawHeat(pic, view, escapes, kEscapeColour, radius);
  DrawHeat(pic, view, stucks, kStuckColour, radius);
  const int n = static_cast<int>(all.size());
  const std::string heading = "Player as the " + o.side + ", " + o.difficulty + ": " +
                              std::to_string(n) + " matches, seeds " + std::to_string(o.seed) +
                              ".." + std::to_string(o.seed + o.matches - 1);
  // Large when it fits across the picture, else a size smaller.
  const int headingScale = Picture::TextWidth(heading, 3) + 24 <= kW ? 3 : 2;
  pic.Text(12, 10, heading, kInk, headingScale);
  int x = 12;
  for (auto [label, colour, count] : {std::tuple{"catches", kCatchColour, catches.size()},
                                      std::tuple{"escapes", kEscapeColour, escapes.size()},
                                      std::tuple{"stuck", kStuckColour, stucks.size()}}) {
    pic.FillRect(x, 44, x + 16, 60, colour);
    const std::string text = std::string(label) + " " + std::to_string(count);
    pic.Text(x + 22, 44, text, kInk, 2);
    x += 22 + Picture::TextWidth(text, 2) + 24;
  }
  return pic.WritePng(path, error);
}

struct Group {
  int wins = 0, n = 0;
};

bool WriteWinRate(const std::string& path,
                  const std::map<std::pair<std::string, std::string>, Group>& groups,
                  std::string& error) {
  const std::map<std::string, int> order{{"easy", 0}, {"normal", 1}, {"hard", 2}};
  std::vector<std::pair<std::pair<std::string, std::string>, Group>> rows(groups.begin(),
                                                                          groups.end());
  std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (a.first.first != b.first.first) return a.first.first < b.first.first;
    auto rank = [&](const std::string& d) {
      auto it = order.find(d);
      return it == order.end() ? 9 : it->second;
    };
    return rank(a.first.second) < rank(b.first.second);
  });
  struct Row {
    std::string title, count, figure;
    double rate;
    Interval ci;
    bool maniac;
  };
  std::vector<Row> lines;
  for (const auto& [key, g] : rows) {
    Row r;
    r.rate = g.n ? static_cast<double>(g.wins) / g.n : 0;
    r.ci = WinInterval(g.wins, g.n);
    r.title = key.first + " / " + key.second;
    r.count = std::to_string(g.wins) + " of " + std::to_string(g.n) + " won";
    r.figure = Percent(r.rate) + "% (" + Percent(r.ci.low) + "-" + Percent(r.ci.high) + ")";
    r.maniac = key.first == "maniac";
    lines.push_back(r);
  }
  // Every caption is measured before anything is drawn: the captions' column is as wide as
  // the widest of them, the bars start after it, and the picture is wide enough for the
  // heading and for the figure beside a bar that reaches 100 %.
  constexpr int kPad = 12, kRow = 70, kTop = 80, kPlotW = 740, kScale = 2, kTitleScale = 3;
  const std::string heading = "Player win rate per side and difficulty (bars: 95 % interval)";
  int captions = 0, figures = 0;
  for (const Row& r : lines) {
    captions = std::max(
        {captions, Picture::TextWidth(r.title, kScale), Picture::TextWidth(r.count, kScale)});
    figures = std::max(figures, Picture::TextWidth(r.figure, kScale));
  }
  const int left = kPad + captions + 2 * kPad;
  const int right = std::max(Picture::TextWidth("100%", kScale), figures / 2) + kPad;
  const int w =
      std::max(left + kPlotW + right, Picture::TextWidth(heading, kTitleScale) + 2 * kPad);
  const int plotW = w - left - right;
  const int h = kTop + kRow * static_cast<int>(std::max<size_t>(lines.size(), 1)) + 50;
  Picture pic(w, h, {0.07f, 0.08f, 0.1f});
  auto px = [&](double v) { return left + static_cast<int>(std::lround(v * plotW)); };
  pic.Text(kPad, 10, heading, kInk, kTitleScale);
  // The fair band at Normal, and the grid.
  pic.FillRect(px(0.45), kTop - 10, px(0.55), h - 40, {0.35f, 0.35f, 0.2f}, 0.5f);
  for (int t = 0; t <= 10; ++t) {
    pic.FillRect(px(t / 10.0), kTop - 10, px(t / 10.0) + 1, h - 40, {0.4f, 0.4f, 0.45f}, 0.6f);
    const std::string tick = std::to_string(t * 10) + "%";
    pic.Text(px(t / 10.0) - Picture::TextWidth(tick, kScale) / 2, h - 34, tick, kInk, kScale);
  }
  int y = kTop;
  for (const Row& r : lines) {
    const glm::vec3 colour =
        r.maniac ? glm::vec3(0.8f, 0.25f, 0.22f) : glm::vec3(0.25f, 0.5f, 0.9f);
    pic.Text(kPad, y + 10, r.title, kInk, kScale);
    pic.Text(kPad, y + 32, r.count, {0.7f, 0.7f, 0.7f}, kScale);
    pic.FillRect(left, y + 8, px(r.rate), y + kRow - 22, colour);
    pic.FillRect(px(r.ci.low), y + kRow / 2 - 8, px(r.ci.high), y + kRow / 2 - 6, kInk);
    pic.FillRect(px(r.ci.low), y + 14, px(r.ci.low) + 2, y + kRow - 28, kInk);
    pic.FillRect(px(r.ci.high) - 2, y + 14, px(r.ci.high), y + kRow - 28, kInk);
    // Under the bar, starting at its interval's upper end unless that would run off the edge.
    const int fw = Picture::TextWidth(r.figure, kScale);
    pic.Text(std::min(px(r.ci.high) + 8, w - kPad - fw), y + kRow - 20, r.figure, kInk, kScale);
    y += kRow;
  }
  return pic.WritePng(path, error);
}

}  // namespace

bool WriteReport(const std::string& dir, const Options& o, const std::vector<MatchStats>& all,
                 const MapTriangles& map, std::string& error) {
  const std::string tag = o.side + "-" + o.difficulty;
  const std::string results = dir + "/results-" + tag + ".jsonl";
  std::string lines;
  for (const MatchStats& s : all) lines += EncodeStats(s) + '\n';
  if (!WriteFileWhole(results, lines, "", error)) return false;
  const std::string heat = dir + "/heatmap-" + tag + ".png";
  if (!WriteHeatmap(heat, o, all, map, error)) return false;

  std::map<std::pair<std::string, std::string>, Group> groups;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("results-", 0) != 0 || e.path().extension() != ".jsonl") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      MatchStats s;
      if (!DecodeStats(line, s)) continue;
      Group& g = groups[{s.side, s.difficulty}];
      ++g.n;
      g.wins += s.result.outcome == Outcome::PlayerWon;
    }
  }
  const std::string rate = dir + "/winrate.png";
  if (!WriteWinRate(rate, groups, error)) return false;
  return true;
}

}  // namespace fb::app
