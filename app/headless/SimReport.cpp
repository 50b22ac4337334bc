/*
 * Turns played matches into a report folder of result lines, a run record, PNG pictures and a
 * page. Picture is a small software canvas on which the heat maps, their legends and the win-rate
 * chart are drawn pixel by pixel. WriteReport stores this run's files first, then reads the cells
 * back from the folder and draws from those, so the pictures depend on what is on disk rather than
 * on the matches in memory. DrawReportPictures works out one colour scale per event kind over all
 * cells before it draws, and View holds the one mapping between world and pixels that the map,
 * marks and frame of a panel share.
 */
#include "app/headless/SimReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <stb_easy_font.h>
#include <stb_image_write.h>

#include "app/headless/ReportPage.h"
#include "engine/file/OutputFile.h"

namespace fb::app {

namespace fs = std::filesystem;

// Pixels are three bytes each, row by row from the top with no padding, which At, Blend and Png
// rely on. The background is truncated to a byte while Blend rounds: 0.5 becomes 127 here and 128
// there.
Picture::Picture(int w, int h, glm::vec3 background)
    : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
  for (size_t i = 0; i < rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c)
      rgb[i + c] = static_cast<unsigned char>(std::clamp(background[c], 0.0f, 1.0f) * 255.0f);
}

// A place outside the picture reads as black. In a picture 10 wide, pixel (3, 2) starts at byte (2
// * 10 + 3) * 3 = 69.
glm::vec3 Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return glm::vec3(0);
  const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// The shape and text methods all end here, so this bounds check is what lets a shape hang over the
// edge. A byte of 100 blended with colour 1.0 at alpha 0.25 becomes 139.
void Picture::Blend(int x, int y, glm::vec3 colour, float alpha) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  for (int c = 0; c < 3; ++c) {
    const float v = p[c] / 255.0f * (1 - alpha) + std::clamp(colour[c], 0.0f, 1.0f) * alpha;
    p[c] = static_cast<unsigned char>(std::lround(v * 255.0f));
  }
}

// The right and bottom edges are excluded: x from 3 to 5 paints columns 3 and 4, and x1 <= x0
// paints nothing. Clipping happens in the loop bounds, so the part outside the picture costs no
// steps.
void Picture::FillRect(int x0, int y0, int x1, int y1, glm::vec3 colour, float alpha) {
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) Blend(x, y, colour, alpha);
}

// Stamps a small round brush at points about half a pixel apart, so the stroke has no gaps. From
// (0, 0) to (3, 4) the length is 5 and there are 10 steps; a line of no length still gets one
// step, which keeps the division below valid.
void Picture::Line(float x0, float y0, float x1, float y1, glm::vec3 colour, float w) {
  const float len = std::hypot(x1 - x0, y1 - y0);
  const int steps = std::max(1, static_cast<int>(std::ceil(len * 2)));
  const int r = static_cast<int>(std::ceil(w / 2));
  std::vector<std::pair<int, int>> done;
  for (int i = 0; i <= steps; ++i) {
    const float x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        // Keeps offsets whose doubled distance squared is at most w * w + 1. For w = 1 the limit
        // is 2 and only the centre pixel stays; for w = 2 it is 5, so the four direct neighbours
        // (4) stay and the diagonals (8) go.
        if ((dx * dx + dy * dy) * 4 > w * w + 1) continue;
        const std::pair<int, int> p{static_cast<int>(std::lround(x)) + dx,
                                    static_cast<int>(std::lround(y)) + dy};
        // Neighbouring stamps overlap, so the last 64 painted pixels are searched before painting
        // again. One that has dropped out of that window is merely painted twice, with the same
        // result because the stroke is opaque.
        if (std::find(done.end() - std::min<size_t>(done.size(), 64), done.end(), p) != done.end())
          continue;
        done.push_back(p);
        Blend(p.first, p.second, colour, 1.0f);
      }
  }
}

// The outline closes itself from the last point to the first, and fewer than three points draw
// nothing.
void Picture::FillPolygon(const std::vector<glm::vec2>& pts, glm::vec3 colour, float alpha) {
  if (pts.size() < 3) return;
  float y0 = pts[0].y, y1 = pts[0].y;
  for (const glm::vec2& p : pts) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  // Scanlines through pixel centres, crossings by the even-odd rule.
  for (int y = std::max(0, static_cast<int>(std::floor(y0)));
       y <= std::min(height - 1, static_cast<int>(std::ceil(y1))); ++y) {
    const float sy = y + 0.5f;
    std::vector<float> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      const glm::vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
      // The comparison is half open: a corner lying exactly on the scanline is not counted twice
      // where the outline passes through it, and a level edge is never counted, so b.y - a.y
      // cannot be zero here. The edge from (0, 0) to (10, 10) is crossed at x = 2.5 when sy is
      // 2.5.
      if ((a.y <= sy) != (b.y <= sy)) xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    // Sorted crossings pair up as entry and exit, and a pixel is filled when its centre lies
    // between the two. Crossings at 2.5 and 7.5 fill pixels 2 to 7.
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5f)));
           x <= std::min(width - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5f))); ++x)
        Blend(x, y, colour, alpha);
  }
}

void Picture::Disc(float cx, float cy, float r, glm::vec3 colour, float alpha) {
  for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y)
    for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r));
         ++x)
      if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r)
        Blend(x, y, colour, alpha);
}

// A pixel belongs to the ring when its centre lies between the inner and outer radius, half of w
// to each side of r. When w is more than 2 * r the inner radius is held at 0 and the ring becomes
// a full disc.
void Picture::Ring(float cx, float cy, float r, glm::vec3 colour, float w) {
  const float outer = r + w / 2, inner = std::max(0.0f, r - w / 2);
  for (int y = static_cast<int>(std::floor(cy - outer));
       y <= static_cast<int>(std::ceil(cy + outer)); ++y)
    for (int x = static_cast<int>(std::floor(cx - outer));
         x <= static_cast<int>(std::ceil(cx + outer)); ++x) {
      const float d2 = (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy);
      if (d2 <= outer * outer && d2 >= inner * inner) Blend(x, y, colour, 1.0f);
    }
}

// The font library turns the text into rectangles, written to one static buffer shared by all
// calls, so text must be drawn from one thread at a time. At 64 bytes a rectangle the buffer holds
// 1562 of them, and text beyond that is cut off.
void Picture::Text(int x, int y, const std::string& s, glm::vec3 colour, int scale) {
  static char buffer[99999];
  std::string copy = s;
  const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buffer, sizeof buffer);
  const float* v = reinterpret_cast<const float*>(buffer);
  for (int q = 0; q < quads; ++q) {
    const float* a = v + q * 16;  // four vertices of x, y, z and a packed colour
    // A vertex takes four floats, so index 0 is the first corner and index 8 the third, which is
    // the opposite one. Those two are enough for an upright rectangle.
    const float qx0 = a[0], qy0 = a[1], qx1 = a[8], qy1 = a[9];
    FillRect(x + static_cast<int>(qx0 * scale), y + static_cast<int>(qy0 * scale),
             x + static_cast<int>(qx1 * scale), y + static_cast<int>(qy1 * scale), colour);
  }
}

int Picture::TextWidth(const std::string& s, int scale) {
  std::string copy = s;
  return stb_easy_font_width(copy.data()) * scale;
}

// Encodes in memory; the library hands over its output through the append callback. An empty
// result means the encoding failed, and both WritePng and WriteReport test for it.
std::vector<unsigned char> Picture::Png() const {
  std::vector<unsigned char> out;
  auto append = [](void* context, void* data, int size) {
    auto* o = static_cast<std::vector<unsigned char>*>(context);
    o->insert(o->end(), static_cast<unsigned char*>(data),
              static_cast<unsigned char*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3)) out.clear();
  return out;
}

bool Picture::WritePng(const std::string& path) const {
  const std::vector<unsigned char> png = Png();
  return !png.empty() && WriteWholeFile(path, std::string(png.begin(), png.end()));
}

// The reason for a failure is dropped, so a caller that wants a message has to build it from the
// path, as WriteReport does.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::string error;
  return WriteFileWhole(path, bytes, "", error);
}

bool PrepareReportDir(const std::string& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The outcome is judged by whether the folder is there now, not by the error of the creation, so
  // a folder that already existed passes.
  if (!fs::is_directory(dir, ec)) {
    error = "cannot create the report folder " + dir;
    return false;
  }
  // One of the report's own files, tried the way it will be written: the folder takes a new
  // file and nothing but a regular file stands in its place.
  return CheckWholeTarget(dir + "/index.html", "", error);
}

std::string BuildId() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  if (!in) return "unknown";
  // FNV-1a over the program's bytes: cheap, and any rebuild that changes code changes it.
  unsigned long long h = 1469598103934665603ULL;
  char buffer[1 << 16];
  // The last, short read sets the stream's failure state but still delivers bytes, and the gcount
  // test lets them into the hash. A program of 100000 bytes is taken as 65536 and then 34464,
  // after which the check at the end of the body leaves the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i)
      h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ULL;
    if (!in) break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", h);
  return std::string(VersionText()) + " #" + text;
}

namespace {

constexpr glm::vec3 kBackground{0.07f, 0.08f, 0.1f};
constexpr glm::vec3 kOffMap{0.12f, 0.13f, 0.15f};
// Also the zero point of both heat ramps, so floor without events looks the same with or without a
// heat grid.
constexpr glm::vec3 kFloor{0.30f, 0.31f, 0.34f};
constexpr glm::vec3 kWall{0.80f, 0.80f, 0.78f};
constexpr glm::vec3 kPost{0.25f, 0.55f, 0.25f};
constexpr glm::vec3 kGate{1.0f, 0.6f, 0.1f};
constexpr glm::vec3 kInk{0.92f, 0.92f, 0.92f};
constexpr glm::vec3 kDim{0.65f, 0.66f, 0.7f};
constexpr glm::vec3 kLess{0.2f, 0.75f, 0.95f};  // difference maps: B has fewer here
constexpr glm::vec3 kMore{1.0f, 0.35f, 0.2f};   // and more

// One source for the colour of a mark, its label and its line in the key, so that the three agree.
struct MarkStyle {
  glm::vec3 colour;
  const char* what;
};
MarkStyle StyleOf(ReportMap::Mark::Kind k) {
  using K = ReportMap::Mark::Kind;
  switch (k) {
    case K::Generator:
      return {{1.0f, 0.85f, 0.2f}, "G0, G1 ...: a generator zone's spots (one gets the generator)"};
    case K::KidSpawn: return {{0.45f, 0.9f, 1.0f}, "K0, K1 ...: a kid spawn zone's spots"};
    case K::Cage: return {{0.95f, 0.45f, 0.95f}, "cage0, cage1 ...: cages, in the order they fill"};
    case K::Release:
      return {{0.95f, 0.45f, 0.95f}, "release0 ...: where that cage sets its kid free"};
    case K::Exit: return {{0.35f, 1.0f, 0.45f}, "exit0, exit1 ...: exits (orange: their gates)"};
    case K::ExitPoint: return {{0.35f, 1.0f, 0.45f}, "out0, out1 ...: where a kid escapes"};
    case K::ManiacStart: return {{1.0f, 0.3f, 0.3f}, "maniac: where the maniac starts"};
  }
  // The switch has no default, so a kind added without a case of its own ends here with plain ink
  // and no text in the key.
  return {kInk, ""};
}

// World x-z to pixels of one panel: x to the right, z (north) up.
struct View {
  // minX and maxZ are the world place of the panel's top left corner, and scale is pixels per
  // world unit. With minX -20, maxZ 15, scale 10, left 48 and top 88, the world origin falls on
  // pixel (248, 238). World undoes Px, so scale must not be zero.
  float minX = 0, maxZ = 0, scale = 1;
  int left = 0, top = 0, w = 0, h = 0;
  glm::vec2 Px(float x, float z) const {
    return {left + (x - minX) * scale, top + (maxZ - z) * scale};
  }
  glm::vec2 World(float px, float py) const {
    return {minX + (px - left) / scale, maxZ - (py - top) / scale};
  }
};

std::string Short(float v) {
  char b[32];
  if (v == 0) return "0";
  if (std::fabs(v) >= 10)
    std::snprintf(b, sizeof b, "%.0f", v);
  else if (std::fabs(v) >= 1)
    std::snprintf(b, sizeof b, "%.1f", v);
  else
    std::snprintf(b, sizeof b, "%.2g", v);
  return b;
}

glm::vec3 Ramp(glm::vec3 colour, float t) {
  // From the floor to the kind's colour at half strength, then toward white: more steps a
  // reader can tell apart than one colour fading in.
  if (t <= 0.5f) return glm::mix(kFloor, colour, t / 0.5f);
  // The upper half ends three quarters of the way to white, so the peak keeps a tint of its kind.
  // At t = 0.75 the colour is 37.5 % of the way to white.
  return glm::mix(colour, glm::mix(colour, glm::vec3(1.0f), 0.75f), (t - 0.5f) / 0.5f);
}

glm::vec3 DivergingRamp(float t) {  // t in -1..1
  return t < 0 ? glm::mix(kFloor, kLess, -t) : glm::mix(kFloor, kMore, t);
}

struct Placed {
  std::vector<glm::vec4> rects;  // x0, y0, x1, y1
  // Rectangles that only touch along an edge count as free, since the comparisons are strict.
  bool Free(glm::vec4 r) const {
    for (const glm::vec4& o : rects)
      if (r.x < o.z && r.z > o.x && r.y < o.w && r.w > o.y) return false;
    return true;
  }
};

// Paints in layers, each over the one before: the off-map ground, the floor with its heat, the
// grid lines, then the blocks. Since it starts by filling the whole panel, it must run before the
// marks and the frame are drawn.
void DrawMap(Picture& pic, const View& v, const ReportMap& map, const HeatPanel& panel) {
  pic.FillRect(v.left, v.top, v.left + v.w, v.top + v.h, kOffMap);
  // The walkable floor, and where it lies: the heat is drawn only there.
  std::vector<unsigned char> floor(static_cast<size_t>(v.w) * v.h, 0);
  {
    // The floor is found by painting its triangles white on a black picture and reading that back.
    // The mask is only as large as the panel, so the panel's left and top are taken off each
    // point.
    Picture mask(v.w, v.h, glm::vec3(0));
    // Three points in a row make one triangle; one or two left over at the end are ignored.
    for (size_t i = 0; i + 2 < map.walkable.size(); i += 3) {
      std::vector<glm::vec2> tri;
      for (int k = 0; k < 3; ++k)
        tri.push_back(v.Px(map.walkable[i + k].x, map.walkable[i + k].z) -
                      glm::vec2(v.left, v.top));
      mask.FillPolygon(tri, glm::vec3(1));
    }
    for (int y = 0; y < v.h; ++y)
      for (int x = 0; x < v.w; ++x)
        floor[static_cast<size_t>(y) * v.w + x] = mask.At(x, y).x > 0.5f;
  }
  for (int y = 0; y < v.h; ++y)
    for (int x = 0; x < v.w; ++x) {
      if (!floor[static_cast<size_t>(y) * v.w + x]) continue;
      glm::vec3 c = kFloor;
      // Without a grid, or when the top is 0 because nothing happened, the floor stays plain and
      // the division by the top is never reached.
      if (panel.grid && panel.top > 0) {
        // The half pixel picks the pixel's centre, which is turned back into a world place to look
        // up the density there.
        const glm::vec2 w = v.World(v.left + x + 0.5f, v.top + y + 0.5f);
        const float t = panel.grid->At(w.x, w.y) / panel.top;
        // Tiny shares stay floor coloured: below 2 % of the top on a difference map, below 1 %
        // otherwise. With a top of 0.5, a density of 0.004 is left out and 0.006 is drawn.
        if (panel.diverging) {
          if (std::fabs(t) >= 0.02f) c = DivergingRamp(std::clamp(t, -1.0f, 1.0f));
        } else if (t >= 0.01f) {
          c = Ramp(panel.colour, std::min(t, 1.0f));
        }
      }
      pic.Blend(v.left + x, v.top + y, c, 1.0f);
    }
  // Faint lines every five units, to read places off the edges.
  for (int g = static_cast<int>(std::ceil(v.minX / 5)) * 5; g <= v.World(v.left + v.w, 0).x;
       g += 5) {
    // The loop starts at the first multiple of five inside the panel: a minX of -12 gives
    // ceil(-2.4) * 5 = -10. The line through zero is drawn stronger than the rest.
    const float px = v.Px(static_cast<float>(g), 0).x;
    pic.FillRect(static_cast<int>(px), v.top, static_cast<int>(px) + 1, v.top + v.h, kInk,
                 g == 0 ? 0.22f : 0.1f);
  }
  // Runs from the north edge southward, because z falls as pixel rows grow. A maxZ of 17 starts at
  // 15.
  for (int g = static_cast<int>(std::floor(v.maxZ / 5)) * 5; g >= v.World(0, v.top + v.h).y;
       g -= 5) {
    const float py = v.Px(0, static_cast<float>(g)).y;
    pic.FillRect(v.left, static_cast<int>(py), v.left + v.w, static_cast<int>(py) + 1, kInk,
                 g == 0 ? 0.22f : 0.1f);
  }
  // Drawn last, so walls, posts and gates cover the heat and the grid lines. The y of a corner
  // holds world z.
  for (const ReportMap::Block& b : map.blocks) {
    std::vector<glm::vec2> pts;
    for (const glm::vec2& c : b.corners) pts.push_back(v.Px(c.x, c.y));
    const glm::vec3 c = b.kind == ReportMap::Block::Kind::Gate   ? kGate
                        : b.kind == ReportMap::Block::Kind::Post ? kPost
                                                                 : kWall;
    pic.FillPolygon(pts, c);
  }
}

// Works in three passes: the tie lines, the marks, then the labels. Marks must all have reserved
// their boxes before the first label is placed, or a label could settle on a mark that comes later
// in the list.
void DrawMarks(Picture& pic, const View& v, const ReportMap& map) {
  using K = ReportMap::Mark::Kind;
  Placed placed;
  // Release points tied to their cages first, so the lines lie under every mark.
  for (const ReportMap::Mark& m : map.marks) {
    if (m.kind != K::Release) continue;
    // Cuts off the seven letters of "release", so release2 leaves 2 and is tied to cage2. A
    // release label shorter than seven characters would make substr throw.
    const std::string n = m.label.substr(7);
    for (const ReportMap::Mark& c : map.marks)
      if (c.kind == K::Cage && c.label == "cage" + n) {
        const glm::vec2 a = v.Px(c.position.x, c.position.z), b = v.Px(m.position.x, m.position.z);
        pic.Line(a.x, a.y, b.x, b.y, StyleOf(K::Release).colour * 0.7f, 1.0f);
      }
  }
  // Pixel places in the order of map.marks; the label pass reads them back by the same index.
  std::vector<glm::vec2> at;
  for (const ReportMap::Mark& m : map.marks) {
    const glm::vec2 p = v.Px(m.position.x, m.position.z);
    at.push_back(p);
    const glm::vec3 c = StyleOf(m.kind).colour;
    switch (m.kind) {
      case K::Generator:
        // The black shape goes down first and the smaller coloured one on top, which leaves a dark
        // outline that sets the mark off from the heat below.
        pic.FillPolygon({{p.x, p.y - 6}, {p.x + 6, p.y}, {p.x, p.y + 6}, {p.x - 6, p.y}},
                        glm::vec3(0));
        pic.FillPolygon(
            {{p.x, p.y - 4.5f}, {p.x + 4.5f, p.y}, {p.x, p.y + 4.5f}, {p.x - 4.5f, p.y}}, c);
        break;
      case K::KidSpawn:
        pic.Disc(p.x, p.y, 5, glm::vec3(0));
        pic.Disc(p.x, p.y, 3.5f, c);
        break;
      case K::Cage: {
        // Half the side of the square, growing with the map but never under 5 pixels: a scale of
        // 10 gives 7.7, a scale of 5 would give 3.85 and is raised to 5.
        const float h = std::max(5.0f, 0.77f * v.scale);
        pic.FillRect(static_cast<int>(p.x - h), static_cast<int>(p.y - h),
                     static_cast<int>(p.x + h), static_cast<int>(p.y + h), c, 0.35f);
        pic.Line(p.x - h, p.y - h, p.x + h, p.y - h, c, 2),
            pic.Line(p.x + h, p.y - h, p.x + h, p.y + h, c, 2);
        pic.Line(p.x + h, p.y + h, p.x - h, p.y + h, c, 2),
            pic.Line(p.x - h, p.y + h, p.x - h, p.y - h, c, 2);
        break;
      }
      case K::Release:
        // The black ring spans radii 3 to 7 and the coloured one 4 to 6, so a pixel of black
        // remains on either side.
        pic.Ring(p.x, p.y, 5, glm::vec3(0), 4);
        pic.Ring(p.x, p.y, 5, c, 2);
        break;
      case K::Exit:
        pic.FillRect(static_cast<int>(p.x - 5), static_cast<int>(p.y - 5),
                     static_cast<int>(p.x + 5), static_cast<int>(p.y + 5), glm::vec3(0));
        pic.FillRect(static_cast<int>(p.x - 3), static_cast<int>(p.y - 3),
                     static_cast<int>(p.x + 3), static_cast<int>(p.y + 3), c);
        break;
      case K::ExitPoint:
        pic.Line(p.x - 5, p.y - 5, p.x + 5, p.y + 5, c, 2.5f),
            pic.Line(p.x - 5, p.y + 5, p.x + 5, p.y - 5, c, 2.5f);
        break;
      case K::ManiacStart:
        pic.FillPolygon({{p.x, p.y - 7}, {p.x + 6, p.y + 5}, {p.x - 6, p.y + 5}}, glm::vec3(0));
        pic.FillPolygon({{p.x, p.y - 5}, {p.x + 4, p.y + 3.5f}, {p.x - 4, p.y + 3.5f}}, c);
        break;
    }
    placed.rects.push_back({p.x - 6, p.y - 6, p.x + 6, p.y + 6});
  }
  // Labels where they cover no mark and no other label: right, left, above, below.
  for (size_t i = 0; i < map.marks.size(); ++i) {
    const ReportMap::Mark& m = map.marks[i];
    const glm::vec2 p = at[i];
    const float w = static_cast<float>(Picture::TextWidth(m.label, 1)), h = 8;
    // Candidates in order of preference; the last two are to the right again, shifted up and down.
    // For a mark at (100, 100) with a label 20 wide, the first covers x 108 to 128 and y 96 to
    // 104.
    const glm::vec4 tries[] = {{p.x + 8, p.y - 4, p.x + 8 + w, p.y + 4},
                               {p.x - 8 - w, p.y - 4, p.x - 8, p.y + 4},
                               {p.x - w / 2, p.y - 9 - h, p.x + w / 2, p.y - 9},
                               {p.x - w / 2, p.y + 9, p.x + w / 2, p.y + 9 + h},
                               {p.x + 8, p.y - 14, p.x + 8 + w, p.y - 6},
                               {p.x + 8, p.y + 6, p.x + 8 + w, p.y + 14}};
    // Stays the choice when all six places are taken, so a label is never left out, though it may
    // then overlap something.
    glm::vec4 r = tries[0];
    for (const glm::vec4& t : tries)
      if (placed.Free(glm::vec4(t.x - 2, t.y - 1, t.z + 2, t.w + 1))) {
        r = t;
        break;
      }
    // Reserves the label with the same margin as its dark backing, so that later labels keep off
    // the backing too.
    placed.rects.push_back({r.x - 2, r.y - 1, r.z + 2, r.w + 1});
    pic.FillRect(static_cast<int>(r.x) - 2, static_cast<int>(r.y) - 1, static_cast<int>(r.z) + 2,
                 static_cast<int>(r.w) + 1, glm::vec3(0), 0.65f);
    pic.Text(static_cast<int>(r.x), static_cast<int>(r.y), m.label, StyleOf(m.kind).colour, 1);
  }
}

// Starts from the same multiples of five as DrawMap's grid lines and uses the same View, so each
// number stands at the end of its line. The ticks and numbers lie outside the panel, in the
// margins DrawHeatPanels leaves.
void DrawFrame(Picture& pic, const View& v) {
  // Coordinates along the left (z) and bottom (x) edges, every five units.
  for (int g = static_cast<int>(std::ceil(v.minX / 5)) * 5; g <= v.World(v.left + v.w, 0).x;
       g += 5) {
    const float px = v.Px(static_cast<float>(g), 0).x;
    const std::string t = std::to_string(g);
    pic.FillRect(static_cast<int>(px), v.top + v.h, static_cast<int>(px) + 1, v.top + v.h + 5,
                 kDim);
    pic.Text(static_cast<int>(px) - Picture::TextWidth(t, 1) / 2, v.top + v.h + 7, t, kDim, 1);
  }
  pic.Text(v.left + v.w - Picture::TextWidth("x", 1), v.top + v.h + 16, "x", kDim, 1);
  for (int g = static_cast<int>(std::floor(v.maxZ / 5)) * 5; g >= v.World(0, v.top + v.h).y;
       g -= 5) {
    const float py = v.Px(0, static_cast<float>(g)).y;
    const std::string t = std::to_string(g);
    pic.FillRect(v.left - 5, static_cast<int>(py), v.left, static_cast<int>(py) + 1, kDim);
    pic.Text(v.left - 7 - Picture::TextWidth(t, 1), static_cast<int>(py) - 3, t, kDim, 1);
  }
  pic.Text(v.left - 14, v.top - 12, "z", kDim, 1);
  // Compass (north is +z, up) and a bar of five units, in the top right corner.
  const int cx = v.left + v.w - 22, cy = v.top + 30;
  pic.FillRect(cx - 14, cy - 28, cx + 16, v.top + 62, glm::vec3(0), 0.55f);
  pic.FillPolygon({{cx + 0.5f, cy - 14.0f}, {cx + 6.5f, cy + 2.0f}, {cx - 5.5f, cy + 2.0f}}, kInk);
  pic.FillRect(cx, cy, cx + 1, cy + 10, kInk);
  pic.Text(cx - 2, cy - 25, "N", kInk, 1);
  // The bar's length follows the map's scale, 65 pixels at a scale of 13, and it is placed back
  // from the right edge by that length.
  const float bar = 5 * v.scale;
  const int bx = v.left + v.w - 10 - static_cast<int>(bar), by = v.top + v.h - 14;
  pic.FillRect(bx - 4, by - 12, v.left + v.w - 6, by + 8, glm::vec3(0), 0.55f);
  pic.FillRect(bx, by, bx + static_cast<int>(bar), by + 3, kInk);
  pic.FillRect(bx, by - 3, bx + 1, by + 3, kInk);
  pic.FillRect(bx + static_cast<int>(bar) - 1, by - 3, bx + static_cast<int>(bar), by + 3, kInk);
  pic.Text(bx, by - 11, "5 units", kInk, 1);
}

void DrawLegend(Picture& pic, int x, int y, int w, const HeatPanel& panel) {
  constexpr int kBar = 12;
  for (int i = 0; i < w; ++i) {
    // Dividing by w - 1 puts exactly 0 and 1 on the end columns, so w has to be at least 2. A
    // diverging legend stretches this to -1..1, with the floor colour in the middle.
    const float t = static_cast<float>(i) / (w - 1);
    const glm::vec3 c = panel.diverging ? DivergingRamp(2 * t - 1) : Ramp(panel.colour, t);
    pic.FillRect(x + i, y, x + i + 1, y + kBar, c);
  }
  auto tick = [&](float t, const std::string& label) {
    const int px = x + static_cast<int>(std::lround(t * (w - 1)));
    pic.FillRect(px, y + kBar, px + 1, y + kBar + 4, kInk);
    const int tw = Picture::TextWidth(label, 1);
    // Centred on its tick but kept within 10 pixels of the bar's ends. The clamp needs a label no
    // wider than w + 20, or its limits would cross.
    pic.Text(std::clamp(px - tw / 2, x - 10, x + w + 10 - tw), y + kBar + 6, label, kInk, 1);
  };
  // Nothing to scale by: one line of text stands in for the ticks. The negated test also sends a
  // NaN top here.
  if (!(panel.top > 0)) {
    pic.Text(x, y + kBar + 6, panel.diverging ? "no change" : "none in any cell of this report",
             kInk, 1);
  } else if (panel.diverging) {
    tick(0, "-" + Short(panel.top));
    tick(0.5f, "0");
    tick(1, "+" + Short(panel.top));
  } else {
    tick(0, "0");
    tick(0.5f, Short(panel.top / 2));
    tick(1, Short(panel.top) + " (peak)");
  }
  pic.Text(x, y + kBar + 18,
           panel.diverging ? "B - A, events per match per square unit"
                           : "events per match per square unit",
           kDim, 1);
}

}  // namespace

// All sizes are settled before the Picture is made, since it cannot grow. A map of 40 by 30 units
// gets the scale min(520 / 40, 520 / 30) = 13 and measures 520 by 390 pixels; a panel is then 576
// wide, and three of them make a picture 1744 wide, unless the heading needs more, and 628 high.
Picture DrawHeatPanels(const std::string& heading, const std::string& subheading,
                       const std::vector<HeatPanel>& panels, const ReportMap& map) {
  // Every panel fits the same view of the walkable map.
  HeatGrid bounds = HeatGrid::Over(map);
  const float spanX = bounds.nx * HeatGrid::kCell, spanZ = bounds.nz * HeatGrid::kCell;
  constexpr int kMapMax = 520, kPadL = 40, kPadR = 16, kTitle = 26, kLegend = 50, kTop = 62;
  const float scale = std::min(kMapMax / spanX, kMapMax / spanZ);
  const int mapW = static_cast<int>(spanX * scale), mapH = static_cast<int>(spanZ * scale);
  const int panelW = kPadL + mapW + kPadR;
  // At least one panel's width is reserved, so an empty list still gives a picture with a heading
  // and a key.
  const int n = std::max<int>(1, static_cast<int>(panels.size()));
  const int width0 = std::max(panelW * n + 16, Picture::TextWidth(heading, 2) + 32);
  // The key to the marks in two columns where they fit, else one.
  constexpr int kKeyColumn = 420;
  const int keyColumns = width0 >= 2 * kKeyColumn + 24 ? 2 : 1;
  // Eight entries: the seven mark kinds and the walls. A new kind has to be counted here, in the
  // key's loop and in the kinds array alike.
  const int keyRows = 8 / keyColumns;
  const int width = std::max(width0, kKeyColumn);
  const int height = kTop + kTitle + mapH + 26 + kLegend + 14 * keyRows + 18;
  Picture pic(width, height, kBackground);
  // The largest size is used only where it fits. Size 2 needs no test, because the width was
  // already made large enough for it.
  pic.Text(12, 10, heading, kInk, Picture::TextWidth(heading, 3) + 24 <= width ? 3 : 2);
  pic.Text(12, 38, subheading, kDim, 1);
  for (int i = 0; i < static_cast<int>(panels.size()); ++i) {
    View v;
    // The grid's bounds start at the south edge, while a panel's rows start at the north one, so
    // the span is added to get maxZ.
    v.minX = bounds.minX, v.maxZ = bounds.minZ + spanZ, v.scale = scale;
    v.left = 8 + i * panelW + kPadL, v.top = kTop + kTitle, v.w = mapW, v.h = mapH;
    pic.Text(v.left, kTop + 4, panels[i].title, panels[i].diverging ? kInk : panels[i].colour, 2);
    DrawMap(pic, v, map, panels[i]);
    DrawMarks(pic, v, map);
    DrawFrame(pic, v);
    DrawLegend(pic, v.left, v.top + v.h + 26, std::min(300, mapW - 40), panels[i]);
  }
  using K = ReportMap::Mark::Kind;
  const K kinds[] = {K::Generator, K::KidSpawn,  K::Cage,       K::Release,
                     K::Exit,      K::ExitPoint, K::ManiacStart};
  const int keyTop = height - 14 * keyRows - 12;
  for (int i = 0; i < 8; ++i) {
    // Fills the key column by column: with four rows, entry 5 lands in the second column, second
    // row.
    const int x = 12 + (i / keyRows) * kKeyColumn, y = keyTop + (i % keyRows) * 14;
    if (i < 7) {
      const MarkStyle s = StyleOf(kinds[i]);
      pic.FillRect(x, y, x + 9, y + 9, s.colour);
      pic.Text(x + 14, y + 1, s.what, kInk, 1);
    } else {
      pic.FillRect(x, y, x + 9, y + 9, kWall);
      pic.FillRect(x + 3, y + 3, x + 6, y + 6, kPost);
      pic.Text(x + 14, y + 1, "walls (green: tree trunks); dark: off the walkable map", kInk, 1);
    }
  }
  return pic;
}

namespace {

// Takes a share from 0 to 1 and leaves the sign to the caller: 0.4567 gives 45.7.
std::string Percent(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", 100.0 * v);
  return b;
}

std::string Capital(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

Picture WinRatePicture(const std::vector<ReportCell>& cells) {
  struct Row {
    std::string title, count, figure;
    double rate;
    Interval ci;
    bool maniac;
  };
  std::vector<Row> lines;
  for (const ReportCell& c : cells) {
    int wins = 0;
    // Only PlayerWon counts as a win; a match with another outcome still counts in the total, and
    // so lowers the rate.
    for (const MatchStats& s : c.matches) wins += s.result.outcome == Outcome::PlayerWon;
    const int n = static_cast<int>(c.matches.size());
    Row r;
    // A cell without matches is shown as 0 instead of dividing by zero.
    r.rate = n ? static_cast<double>(wins) / n : 0;
    r.ci = WinInterval(wins, n);
    r.title = c.side + " / " + c.difficulty;
    r.count = std::to_string(wins) + " of " + std::to_string(n) + " won";
    r.figure = Percent(r.rate) + "% (" + Percent(r.ci.low) + "-" + Percent(r.ci.high) + ")";
    r.maniac = c.side == "maniac";
    lines.push_back(r);
  }
  // Every caption is measured before anything is drawn: the captions' column is as wide as
  // the widest of them, the bars start after it, and the picture is wide enough for the
  // heading and for the figure beside a bar that reaches 100 %.
  constexpr int kPad = 12, kRow = 70, kTop = 80, kPlotW = 740, kScale = 2, kTitleScale = 3;
  const std::string heading = "Player win rate per side and difficulty (bars: 95 % interval)";
  const std::string note = "Shaded: 45-55 %, the fair range a Normal match aims for.";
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
  // When the heading is what sets the width, the plot takes the extra room, so it can be wider
  // than kPlotW.
  const int plotW = w - left - right;
  const int h = kTop + kRow * static_cast<int>(std::max<size_t>(lines.size(), 1)) + 72;
  Picture pic(w, h, kBackground);
  // Maps a share of wins to a pixel column: with left at 200 and a plot 740 wide, 0.45 falls on
  // 533.
  auto px = [&](double v) { return left + static_cast<int>(std::lround(v * plotW)); };
  pic.Text(kPad, 10, heading, kInk, kTitleScale);
  pic.Text(kPad, 44, note, kDim, kScale);
  const int axis = h - 62;
  // Painted before the grid lines and the bars, so both lie over the band.
  pic.FillRect(px(0.45), kTop - 10, px(0.55), axis, {0.35f, 0.35f, 0.2f}, 0.5f);
  for (int t = 0; t <= 10; ++t) {
    pic.FillRect(px(t / 10.0), kTop - 10, px(t / 10.0) + 1, axis, {0.4f, 0.4f, 0.45f}, 0.6f);
    const std::string tick = std::to_string(t * 10) + "%";
    pic.Text(px(t / 10.0) - Picture::TextWidth(tick, kScale) / 2, axis + 6, tick, kInk, kScale);
  }
  const std::string axisName = "the player's wins, % of matches";
  pic.Text(px(0.5) - Picture::TextWidth(axisName, kScale) / 2, axis + 30, axisName, kDim, kScale);
  int y = kTop;
  for (const Row& r : lines) {
    const glm::vec3 colour =
        r.maniac ? glm::vec3(0.8f, 0.25f, 0.22f) : glm::vec3(0.25f, 0.5f, 0.9f);
    pic.Text(kPad, y + 10, r.title, kInk, kScale);
    pic.Text(kPad, y + 32, r.count, {0.7f, 0.7f, 0.7f}, kScale);
    // A rate of 0 gives a rectangle of no width, so only the interval is visible in that row.
    pic.FillRect(left, y + 8, px(r.rate), y + kRow - 22, colour);
    pic.FillRect(px(r.ci.low), y + kRow / 2 - 8, px(r.ci.high), y + kRow / 2 - 6, kInk);
    pic.FillRect(px(r.ci.low), y + 14, px(r.ci.low) + 2, y + kRow - 28, kInk);
    pic.FillRect(px(r.ci.high) - 2, y + 14, px(r.ci.high), y + kRow - 28, kInk);
    // Under the bar, starting at its interval's upper end unless that would run off the edge.
    const int fw = Picture::TextWidth(r.figure, kScale);
    pic.Text(std::min(px(r.ci.high) + 8, w - kPad - fw), y + kRow - 20, r.figure, kInk, kScale);
    y += kRow;
  }
  return pic;
}

std::string UtcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M UTC", &tm);
  return b;
}

}  // namespace

// The tag is made of side and difficulty, so a new run replaces the files of an earlier run with
// the same pair and leaves those of other pairs alone. The first failed write ends the report, and
// files written before it stay in the folder.
bool WriteReport(const std::string& dir, const Options& o, const std::vector<MatchStats>& all,
                 const ReportMap& map, std::string& error) {
  const std::string tag = o.side + "-" + o.difficulty;
  const std::string results = dir + "/results-" + tag + ".jsonl";
  std::string lines;
  for (const MatchStats& s : all) lines += EncodeStats(s) + '\n';
  if (!WriteWholeFile(results, lines)) return error = "cannot write " + results, false;
  RunInfo run;
  run.scene = o.scene;
  run.build = BuildId();
  run.command = o.commandLine;
  run.date = UtcNow();
  run.firstSeed = o.seed;
  // The range includes its last seed: 5 matches from seed 10 end at 14.
  run.lastSeed = o.seed + o.matches - 1;
  const std::string runFile = dir + "/run-" + tag + ".json";
  if (!WriteWholeFile(runFile, EncodeRunInfo(run))) return error = "cannot write " + runFile, false;

  // Only the folder is passed on, so this run gets into the pictures and the page through the two
  // files just written. They must therefore be on disk before this call.
  const std::vector<ReportCell> cells = ReadCells(dir);
  ReportPictures pictures = DrawReportPictures(cells, map);
  for (const auto& [name, png] : pictures.files) {
    const std::string path = dir + "/" + name;
    if (png.empty() || !WriteWholeFile(path, std::string(png.begin(), png.end())))
      return error = "cannot write " + path, false;
  }
  // Written after all the pictures, so a picture that fails leaves the earlier page in place.
  const std::string page = dir + "/index.html";
  if (!WriteWholeFile(page, ReportPage(cells, map, pictures)))
    return error = "cannot write " + page, false;
  return true;
}

ReportPictures DrawReportPictures(const std::vector<ReportCell>& cells, const ReportMap& map) {
  using K = MatchEvent::Kind;
  struct Kind {
    K kind;
    const char* name;
    glm::vec3 colour;
  };
  const Kind kinds[] = {{K::Catch, "Catches", {0.95f, 0.25f, 0.2f}},
                        {K::Escape, "Escapes", {0.25f, 0.85f, 0.35f}},
                        {K::Stuck, "Stuck reports", {0.35f, 0.6f, 1.0f}}};
  // One grid per cell and kind, and one top per kind over all cells: the same colour means the
  // same density in every picture of the report.
  std::vector<std::array<HeatGrid, 3>> grids(cells.size());
  float tops[3] = {0, 0, 0};
  // A full pass over all cells before any drawing, because the tops are not final until the last
  // cell is counted. If catches peak at 0.2 in one cell and 0.5 in another, both use 0.5, and the
  // first cell's hottest place reaches only 0.4 of the scale.
  for (size_t c = 0; c < cells.size(); ++c)
    for (int k = 0; k < 3; ++k) {
      grids[c][k] = HeatGrid::Over(map);
      // The number of matches goes along with the points, so that cells with different numbers of
      // matches can be compared on one scale.
      grids[c][k].Add(EventPoints(cells[c].matches, kinds[k].kind),
                      static_cast<int>(cells[c].matches.size()));
      tops[k] = std::max(tops[k], grids[c][k].Peak());
    }
  ReportPictures out;
  for (size_t c = 0; c < cells.size(); ++c) {
    const ReportCell& cell = cells[c];
    const int n = static_cast<int>(cell.matches.size());
    std::vector<HeatPanel> panels;
    for (int k = 0; k < 3; ++k) {
      const size_t count = EventPoints(cell.matches, kinds[k].kind).size();
      char title[96];
      std::snprintf(title, sizeof title, "%s: %zu (%.2f per match)", kinds[k].name, count,
                    n ? static_cast<double>(count) / n : 0.0);
      // The panel points into grids, which therefore must not be resized until the pictures are
      // drawn.
      panels.push_back({title, &grids[c][k], kinds[k].colour, tops[k], false});
    }
    const std::string heading = "Player as the " + cell.side + ", " + Capital(cell.difficulty) +
                                ": " + std::to_string(n) + " matches, seeds " +
                                std::to_string(cell.run.firstSeed) + ".." +
                                std::to_string(cell.run.lastSeed);
    const std::string sub =
        "Scene " + (cell.run.scene.empty() ? std::string("?") : cell.run.scene) + ", build " +
        (cell.run.build.empty() ? std::string("?") : cell.run.build) +
        ". Seen from above, north (+z) up. Each kind on one scale shared by every picture of "
        "this report.";
    out.files.push_back(
        {"heatmap-" + cell.Tag() + ".png", DrawHeatPanels(heading, sub, panels, map).Png()});
    // Each kind once more in a picture of its own, from the same panel, so its title and colour
    // scale match the combined picture. A cell yields four heat maps; three cells and the chart
    // make 13 files.
    for (int k = 0; k < 3; ++k)
      out.files.push_back({"heatmap-" + cell.Tag() + "-" + KindName(kinds[k].kind) + ".png",
                           DrawHeatPanels("The " + cell.side + " side, " + Capital(cell.difficulty),
                                          "Seeds " + std::to_string(cell.run.firstSeed) + ".." +
                                              std::to_string(cell.run.lastSeed) + ", " +
                                              std::to_string(n) + " matches. North (+z) up.",
                                          {panels[k]}, map)
                               .Png()});
  }
  out.files.push_back({"winrate.png", WinRatePicture(cells).Png()});
  return out;
}

}  // namespace fb::app
