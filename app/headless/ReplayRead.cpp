/*
 * Turns the JSON text of a replay into a Replay, checking it in full before the caller's object
 * changes. LoadReplay reads the file and passes its text to ReplayFromJson, which parses it and
 * walks the table that ReplayFields builds. A row's reader checks one value and stores what is
 * worth keeping through a reference it captured, and Object and List nest further readers, putting
 * their own step in front of a fault's path. Rows run in table order, and later ones rely on
 * earlier ones: the frame checks need the count of "dt" entries. The first fault ends the reading
 * and becomes one line of error text.
 */
#include "app/headless/Replay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/serial/JsonTree.h"
#include "game/core/Difficulty.h"

// Reading replay files: the field table every key of a replay is a row of, and the readers of
// its kinds of value. Writing and playing replays is Replay.cpp's.

namespace fb::app {

using nlohmann::json;

namespace {

// Compares against ASCII ranges rather than isalnum, so the answer does not depend on the locale
// and bytes of UTF-8 letters are refused. Dots, slashes and spaces fail too, as does the empty
// string.
bool PlainName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// 67,108,864 bytes. LoadReplay sizes its buffer from this and ReplayFromJson refuses longer text
// before parsing it.
constexpr size_t kMaxBytes = 64u << 20;
// The byte limit alone would not bound the frames this tightly: an entry such as "1," takes two
// bytes, so 64 MiB has room for some 33 million of them.
constexpr size_t kMaxFrames = 20'000'000;  // days of play at 60 frames a second

}  // namespace

namespace {

// Reading a replay: every key is a row of a field table (the key, whether the file must have
// it, and how its value is read and checked), walked by one loop as a scene's settings blocks
// are. The readers below are the kinds of value a replay holds, each with its limits and its
// message; a fault names the path under the row's key ("[3]", ".frame") and the reason.
struct Fault {
  // `at` is empty when the fault lies in the row's own value and not in something inside it.
  std::string at, why;
};
using Check = std::optional<Fault>;
using FieldReader = std::function<Check(const json&)>;

// The reader usually holds references into the Replay being filled, so a table must not outlive
// that Replay.
struct ReplayField {
  const char* key;
  bool required;
  FieldReader read;
};

// Takes the reason first and the place second, the reverse of Fault's members, so that a reader of
// a plain value can leave the place out.
Check Bad(std::string why, std::string at = "") { return Fault{std::move(at), std::move(why)}; }

// Reads every row present in `object`, in table order; unknown keys are left alone (a newer
// game may write more). On a fault `path` is the key's whole path under `prefix`.
bool ReadFields(const json& object, const std::string& prefix,
                const std::vector<ReplayField>& fields, std::string& path, std::string& why) {
  // Rows before a faulty one have already stored their values, so a false return leaves the target
  // half filled. ReplayFromJson reads into a local Replay for that reason.
  for (const ReplayField& f : fields) {
    auto it = object.find(f.key);
    // Only an absent key counts as missing. A key present with null goes to its reader, which
    // judges it like any other value.
    if (it == object.end()) {
      if (!f.required) continue;
      path = prefix + f.key;
      why = "missing";
      return false;
    }
    if (Check fault = f.read(*it)) {
      // The path grows from the inside out: FrameOf gives ".frame", List makes it "[3].frame", and
      // here the key "events" completes "events[3].frame".
      path = prefix + f.key + fault->at;
      why = fault->why;
      return false;
    }
  }
  return true;
}

// An object read through its own table, as one value of an outer one.
FieldReader Object(std::vector<ReplayField> fields, std::string typeWhy = "expected an object") {
  // The table is moved into the closure, so the reader owns it and may be copied into an outer
  // table. The "." prefix joins the levels: a fault at "clock" inside "start" ends up as
  // "start.clock".
  return [fields = std::move(fields), typeWhy](const json& v) -> Check {
    if (!v.is_object()) return Bad(typeWhy);
    std::string path, why;
    if (!ReadFields(v, ".", fields, path, why)) return Bad(why, path);
    return std::nullopt;
  };
}

// A number held as floating point is refused even when its value is whole, such as 1.0.
bool IsWhole(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

FieldReader Int32(int& out, const char* typeWhy, const char* rangeWhy) {
  return [&out, typeWhy, rangeWhy](const json& v) -> Check {
    if (!IsWhole(v)) return Bad(typeWhy);
    // Large unsigned values have to go before the conversion to long long: 18446744073709551615
    // would turn into -1 there and pass the range test below.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > INT32_MAX) return Bad(rangeWhy);
    const long long n = v.get<long long>();
    if (n < INT32_MIN || n > INT32_MAX) return Bad(rangeWhy);
    out = static_cast<int>(n);
    return std::nullopt;
  };
}

// Takes JSON booleans alone; 0, 1 and "true" are faults.
FieldReader Switch(bool& out) {
  return [&out](const json& v) -> Check {
    if (!v.is_boolean()) return Bad("expected true or false");
    out = v.get<bool>();
    return std::nullopt;
  };
}

// Text that `valid` accepts; `typeWhy` for a value that is no string (or longer than `most`).
FieldReader Word(std::string& out, std::function<bool(const std::string&)> valid,
                 const char* typeWhy, const char* wordWhy, size_t most = 64) {
  return [&out, valid = std::move(valid), typeWhy, wordWhy, most](const json& v) -> Check {
    // The type test comes first because get_ref throws on a value of another type. The length is
    // counted in bytes.
    if (!v.is_string() || v.get_ref<const std::string&>().size() > most) return Bad(typeWhy);
    const std::string& w = v.get_ref<const std::string&>();
    // `out` is assigned after this test, so a refused word leaves the earlier value in place.
    if (!valid(w)) return Bad(wordWhy);
    out = w;
    return std::nullopt;
  };
}

// A difficulty level's key, or "" for none.
FieldReader Level(std::string& out) {
  return Word(
      out,
      [](const std::string& w) {
        // FromKey is called just for its yes or no. The level it fills in is dropped, and what
        // gets stored is the key's text.
        Difficulty::Level level;
        return w.empty() || Difficulty::FromKey(w, level);
      },
      "expected a short name", "expected \"easy\", \"normal\", \"hard\" or \"\"", 32);
}

// Seconds of the session's clock: finite, not negative, and at most `most`.
template <class T>
FieldReader Seconds(T& out, double most) {
  return [&out, most](const json& v) -> Check {
    // The number test guards the get calls, which throw on other types. Both ends are allowed:
    // with `most` 1, the values 0 and 1 pass and 1.5 does not.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
        v.get<double>() > most)
      return Bad("expected seconds from 0 to " + std::to_string(static_cast<long long>(most)));
    out = static_cast<T>(v.get<double>());
    return std::nullopt;
  };
}

// Exactly 16 lowercase digits, which is 64 bits written out with leading zeros. Uppercase digits,
// a sign or a "0x" prefix are refused, though stoull would take them.
bool IsHex16(const json& v) {
  return v.is_string() && v.get_ref<const std::string&>().size() == 16 &&
         v.get_ref<const std::string&>().find_first_not_of("0123456789abcdef") == std::string::npos;
}

FieldReader Hash(uint64_t& out) {
  return [&out](const json& v) -> Check {
    if (!IsHex16(v)) return Bad("expected 16 hex digits");
    // After IsHex16 this can neither throw nor overflow: the largest text, sixteen f's, is exactly
    // the largest uint64_t.
    out = std::stoull(v.get<std::string>(), nullptr, 16);
    return std::nullopt;
  };
}

// [width, height] in whole pixels, each 1 to 16384.
Check ReadSize(const json& s, glm::ivec2& out) {
  // The length is tested before s[0] and s[1] are touched, as indexing a const array past its end
  // is undefined.
  if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer())
    return Bad("expected [width, height] in whole pixels");
  // An unsigned value too large for long long comes out negative, so the lower bound below refuses
  // it as well.
  const long long w = s[0].get<long long>(), h = s[1].get<long long>();
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return Bad("sizes run from 1 to 16384 pixels");
  out = {static_cast<int>(w), static_cast<int>(h)};
  return std::nullopt;
}

// A list whose entries `entry(value, index)` reads, each fault under "[index]".
FieldReader List(const char* typeWhy, std::function<Check(const json&, size_t)> entry,
                 size_t most = SIZE_MAX) {
  return [typeWhy, entry = std::move(entry), most](const json& v) -> Check {
    // Without this test an object would be walked as if it were a list.
    if (!v.is_array()) return Bad(typeWhy);
    // Counted before any entry is read, so an oversized list costs no storing. The message speaks
    // of frames because the list of frame times is the one that passes a limit.
    if (v.size() > most) return Bad("more than " + std::to_string(most) + " frames");
    // Entries are read strictly from first to last and the first fault stops the walk. Readers
    // that carry the last frame from entry to entry depend on that order.
    for (size_t i = 0; i < v.size(); ++i)
      if (Check fault = entry(v[i], i))
        return Bad(fault->why, "[" + std::to_string(i) + "]" + fault->at);
    return std::nullopt;
  };
}

// A frame number of an entry: whole, in [`from`, `frames`), so entries run in frame order.
Check FrameOf(const json& e, long long& from, long long frames, long long& out) {
  // The two object tests belong together: find is called on objects alone, and the test below
  // stops at a non-object before it looks at the iterator.
  auto f = e.is_object() ? e.find("frame") : e.end();
  if (!e.is_object() || f == e.end() || !f->is_number_integer())
    return Bad("expected a whole number", ".frame");
  out = f->get<long long>();
  // The lower bound includes `from`, so several entries may share a frame. With `from` 5 and 10
  // frames, 5 and 9 pass while 4 and 10 are faults.
  if (out < from || out >= frames)
    return Bad("frames run in order from 0 to " + std::to_string(frames - 1), ".frame");
  // Raises the caller's lower bound for the next entry, and does so only once this entry's frame
  // has passed.
  from = out;
  return std::nullopt;
}

// May leave `out` partly filled on a fault; the caller passes a temporary and keeps it only on
// success.
Check ReadEvent(const json& e, long long& last, long long frames, Replay::Timed& out) {
  if (!e.is_object()) return Bad("expected an object");
  if (Check fault = FrameOf(e, last, frames, out.frame)) return fault;
  auto t = e.find("type");
  const char* kinds = "expected \"down\", \"move\" or \"up\"";
  if (t == e.end() || !t->is_string()) return Bad(kinds, ".type");
  // A reference into `e`, valid as long as the document is left unchanged, which reading does.
  const std::string& kind = t->get_ref<const std::string&>();
  if (kind == "down")
    out.event.kind = PointerEvent::Down;
  else if (kind == "up")
    out.event.kind = PointerEvent::Up;
  else if (kind == "move")
    out.event.kind = PointerEvent::Move;
  else
    return Bad(kinds, ".type");
  // One loop checks both coordinates, each name paired with the float it fills. Negative positions
  // and ones beyond the screen are allowed.
  for (auto [name, dst] : {std::pair{"x", &out.event.position.x}, {"y", &out.event.position.y}}) {
    auto c = e.find(name);
    // A float holds every whole number up to 16,777,216 exactly, so within the limit of 1e7 no
    // whole pixel is lost in the narrowing.
    if (c == e.end() || !c->is_number() || !std::isfinite(c->get<double>()) ||
        std::fabs(c->get<double>()) > 1e7)
      return Bad("expected a pixel coordinate", std::string(".") + name);
    *dst = static_cast<float>(c->get<double>());
  }
  return std::nullopt;
}

// The generator's state where the recording began: four words, not all zero, and its seed.
FieldReader Generator(Replay::Start& st) {
  return [&st](const json& rnd) -> Check {
    const auto words = rnd.is_object() ? rnd.find("words") : rnd.end();
    if (!rnd.is_object() || words == rnd.end() || !words->is_array() || words->size() != 4)
      return Bad("expected four 32-bit words", ".words");
    // Collects the bits of all four words, so it stays 0 exactly when every word is 0.
    uint32_t any = 0;
    for (size_t i = 0; i < 4; ++i) {
      const json& w = (*words)[i];
      if (!w.is_number_unsigned() && !(w.is_number_integer() && w.get<long long>() >= 0))
        return Bad("expected a 32-bit word", ".words[" + std::to_string(i) + "]");
      // Tested before the narrowing below, where 4294967296 would silently become 0.
      if (w.get<unsigned long long>() > UINT32_MAX)
        return Bad("expected a 32-bit word", ".words[" + std::to_string(i) + "]");
      st.random.words[i] = w.get<uint32_t>();
      any |= st.random.words[i];
    }
    if (!any) return Bad("four zero words are no generator state", ".words");
    std::string path, why;
    // The words are read by hand because they are checked as a group; the seed then goes through a
    // one-row table. With the "." prefix its fault reads "start.random.seed".
    if (!ReadFields(rnd, ".",
                    {{"seed", true,
                      Int32(st.random.seed, "expected a 32-bit whole number",
                            "expected a 32-bit whole number")}},
                    path, why))
      return Bad(why, path);
    // Set last, so the flag is never raised over words or a seed that failed.
    st.hasRandom = true;
    return std::nullopt;
  };
}

// The result the window saw: read where it is well formed, never a fault (it is not replayed,
// only compared).
FieldReader Result(Replay& r) {
  return [&r](const json& res) -> Check {
    // Even a value of the wrong type is passed over, leaving the Replay's result fields as they
    // were.
    if (!res.is_object()) return std::nullopt;
    // contains must come before the indexing here and below: operator[] on a const object requires
    // the key to exist.
    if (res.contains("outcome") && res["outcome"].is_string())
      r.outcome = res["outcome"].get<std::string>();
    // Each number is judged by itself, so a malformed "kids" does not cost the file its "maniac"
    // score.
    for (auto [key, dst] :
         {std::pair{"maniac", &r.maniacScore}, {"kids", &r.kidsScore}, {"reward", &r.reward}})
      if (res.contains(key) && res[key].is_number_integer()) *dst = res[key].get<int>();
    // A time beyond a float's range would be kept as infinity, which the replay cannot write.
    if (res.contains("time") && res["time"].is_number() &&
        std::isfinite(static_cast<float>(res["time"].get<double>())))
      r.matchTime = static_cast<float>(res["time"].get<double>());
    return std::nullopt;
  };
}

// A seat's number, 0 to kReplaySeats - 1.
Check ReadSeat(const json& v, int& out) {
  // Compared as long long before the narrowing to int, so a huge number cannot wrap round into a
  // seat that exists.
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() >= kReplaySeats)
    return Bad("expected a seat from 0 to " + std::to_string(kReplaySeats - 1));
  out = v.get<int>();
  return std::nullopt;
}

// An online match's seats: who held them at the start, their steering, their changes of hands.
FieldReader Seats(Replay& r, std::function<long long()> frames) {
  auto human = [&r](const json& v) -> Check {
    if (!v.is_array() || v.size() != kReplaySeats)
      return Bad("expected " + std::to_string(kReplaySeats) + " seats, true or false each");
    // The loop runs to the array's own length, and the test above is what keeps `i` below
    // kReplaySeats.
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_boolean()) return Bad("expected true or false", "[" + std::to_string(i) + "]");
      r.human[i] = v[i].get<bool>();
    }
    return std::nullopt;
  };
  // `last` lives in the closure and is carried from entry to entry, hence mutable. A reader
  // therefore serves for one pass; a new table starts again at 0.
  auto steer = [&r, frames, last = 0LL](const json& v) mutable -> Check {
    return List("expected a list of [frame, seat, x, z]", [&](const json& e, size_t) -> Check {
      if (!e.is_array() || e.size() != 4 || !e[0].is_number_integer())
        return Bad("expected [frame, seat, x, z]");
      // [12, 0, 0, 32767] reads as frame 12, seat 0, x 0 and z 32767. The entry is an array, so
      // FrameOf, which looks up a "frame" key, cannot be used and its range test is repeated here.
      Replay::SeatSteer st{e[0].get<long long>(), 0, 0, 0};
      if (st.frame < last || st.frame >= frames())
        return Bad("frames run in order from 0 to " + std::to_string(frames() - 1), "[0]");
      last = st.frame;
      if (Check fault = ReadSeat(e[1], st.seat)) return Bad(fault->why, "[1]");
      // Index 2 goes to x and 3 to z. The range is symmetric, so -32768 is refused although 16
      // bits could hold it.
      for (size_t k : {2u, 3u}) {
        if (!e[k].is_number_integer() || e[k].get<long long>() < -32767 ||
            e[k].get<long long>() > 32767)
          return Bad("expected a steering component from -32767 to 32767",
                     "[" + std::to_string(k) + "]");
        (k == 2 ? st.x : st.z) = e[k].get<int>();
      }
      r.steers.push_back(st);
      return std::nullopt;
    })(v);
  };
  // Keeps a `last` of its own: steering and seat changes must each run in frame order, but need
  // not fit in between one another.
  auto changes = [&r, frames, last = 0LL](const json& v) mutable -> Check {
    return List("expected a list of seat changes", [&](const json& e, size_t) -> Check {
      if (!e.is_object()) return Bad("expected an object");
      Replay::SeatChange c{0, 0, false};
      if (Check fault = FrameOf(e, last, frames(), c.frame)) return fault;
      auto seat = e.find("seat");
      if (seat == e.end()) return Bad("expected a seat", ".seat");
      if (Check fault = ReadSeat(*seat, c.seat)) return Bad(fault->why, ".seat");
      auto held = e.find("human");
      if (held == e.end() || !held->is_boolean()) return Bad("expected true or false", ".human");
      c.human = held->get<bool>();
      r.changes.push_back(c);
      return std::nullopt;
    })(v);
  };
  // "human" is required once "online" is present at all, while the other three may be absent.
  return [&r, inner = Object(
                  {{"human", true, human},
                   {"seat", false, [&r](const json& v) { return ReadSeat(v, r.resultSeat); }},
                   {"steer", false, steer},
                   {"changes", false, changes}})](const json& v) -> Check {
    if (Check fault = inner(v)) return fault;
    // Reached after the inner table has passed, so `online` means that the seats were read in
    // full. A file without the "online" key never gets here.
    r.online = true;
    return std::nullopt;
  };
}

// The order of the rows matters: "dt" must stand before "events", "sizes" and "online", whose
// frame numbers are checked against its length. The readers refer to `r`, which must stay in place
// until the table has been walked.
std::vector<ReplayField> ReplayFields(Replay& r) {
  // A function and not a number: the table is built while r.dt is still empty, so a count taken
  // now would be 0 and refuse every frame.
  auto frames = [&r] { return static_cast<long long>(r.dt.size()); };
  return {
      {"replay", true,
       [](const json& v) -> Check {
         // As this is the first row, a file of another format is told so before any complaint
         // about its other fields.
         if (!IsWhole(v)) return Bad("expected the format number 1");
         if (v != 1) return Bad("format " + v.dump() + " is not known (this game reads format 1)");
         return std::nullopt;
       }},
      {"scene", true,
       Word(r.scene, PlainName, "expected a scene name",
            "expected a scene name (letters, digits, _ and -)", SIZE_MAX)},
      {"seed", true, Int32(r.seed, "expected a whole number", "expected a 32-bit whole number")},
      {"side", true,
       Word(
           r.side, [](const std::string& w) { return w == "kid" || w == "maniac" || w.empty(); },
           "expected \"kid\", \"maniac\" or \"\"", "expected \"kid\", \"maniac\" or \"\"",
           SIZE_MAX)},
      {"difficulty", false, Level(r.difficulty)},
      {"autopilot", false, Switch(r.autopilot)},
      {"screen", true,
       [&r](const json& v) -> Check {
         if (!v.is_array()) return Bad("expected [width, height]");
         return ReadSize(v, r.screen);
       }},
      {"dt", true,
       List(
           "expected a list of frame times",
           [&r](const json& d, size_t) -> Check {
             // A value that is no number becomes -1 so that the lines below have something to work
             // on; it is refused with the rest.
             const double s = d.is_number() ? d.get<double>() : -1.0;
             // Checked as the float it is kept as: a time too small for a float would be a
             // frame of no time, which the replay could not write back.
             const float f = static_cast<float>(s);
             // Written as !(f > 0) so that NaN fails too. A time of 1e-50 is above 0 as a double
             // but 0 as a float, and is refused.
             if (!d.is_number() || !std::isfinite(s) || !(f > 0) || s > 1)
               return Bad("expected a frame time in seconds, above 0 and at most 1");
             r.dt.push_back(f);
             return std::nullopt;
           },
           kMaxFrames)},
      {"events", true,
       [&r, frames, last = 0LL](const json& v) mutable -> Check {
         return List("expected a list of pointer events", [&](const json& e, size_t) -> Check {
           // Placeholder values, which ReadEvent overwrites before the event is kept.
           Replay::Timed te{0, {PointerEvent::Move, {0, 0}}};
           if (Check fault = ReadEvent(e, last, frames(), te)) return fault;
           r.events.push_back(te);
           return std::nullopt;
         })(v);
       }},
      {"sizes", false,
       [&r, frames, last = 0LL](const json& v) mutable -> Check {
         return List("expected a list of screen sizes", [&](const json& s, size_t) -> Check {
           Replay::Size size{0, {0, 0}};
           // Must run before the value calls below: FrameOf refuses entries that are no objects,
           // and value throws on those.
           if (Check fault = FrameOf(s, last, frames(), size.frame)) return fault;
           // Packs "w" and "h" into an array so that ReadSize can check them. An absent one
           // becomes null and fails as no whole number.
           if (Check fault =
                   ReadSize(json::array({s.value("w", json()), s.value("h", json())}), size.size))
             return fault;
           r.sizes.push_back(size);
           return std::nullopt;
         })(v);
       }},
      {"hashes", false,
       List("expected a list of state hashes",
            [&r](const json& h, size_t) -> Check {
              // Neither the order nor the sign of the times is checked, only that each is a finite
              // number.
              if (!h.is_object() || !h.contains("time") || !h["time"].is_number() ||
                  !std::isfinite(h["time"].get<double>()))
                return Bad("expected seconds of match time", ".time");
              if (!h.contains("hash") || !IsHex16(h["hash"]))
                return Bad("expected 16 hex digits", ".hash");
              r.hashes.push_back({h["time"].get<double>(),
                                  std::stoull(h["hash"].get<std::string>(), nullptr, 16)});
              return std::nullopt;
            })},
      {"final", false, Hash(r.finalHash)},
      {"result", false, Result(r)},
      {"start", false,
       Object({{"reload", false, Switch(r.start.reload)},
               // Some 30 years of play; anything larger is no clock a session ran.
               {"clock", false, Seconds(r.start.clock, 1e9)},
               {"time", false, Seconds(r.start.time, 1e9)},
               {"deltaTime", false, Seconds(r.start.deltaTime, 1)},
               {"frame", false,
                [&r](const json& f) -> Check {
                  if (!f.is_number_unsigned() &&
                      !(f.is_number_integer() && f.get<long long>() >= 0))
                    return Bad("expected a whole number of frames, 0 or more");
                  // 2^53 is 9007199254740992; up to there a double, too, holds every whole number
                  // exactly.
                  if (f.get<unsigned long long>() > (1ull << 53))
                    return Bad("expected at most 2^53 frames");
                  r.start.frameCount = f.get<uint64_t>();
                  return std::nullopt;
                }},
               {"difficulty", false, Level(r.start.difficulty)},
               {"random", false, Generator(r.start)}})},
      {"online", false, Seats(r, frames)},
  };
}

}  // namespace

bool ReplayFromJson(const std::string& text, const std::string& label, Replay& out,
                    std::string& error) {
  // Builds lines such as "run.json: events[3].frame: expected a whole number" and returns false,
  // so a failing step can end with one return.
  auto fail = [&](const std::string& path, const std::string& why) {
    error = label + ": " + path + ": " + why;
    return false;
  };
  if (text.size() > kMaxBytes) return fail("(root)", "larger than 64 MiB");
  json j;
  JsonTree::Error parseError;
  if (!ParseJson(text, JsonTree::kMaxNesting, j, parseError))
    return fail("(root)", parseError.kind == JsonTree::Error::Kind::TooDeep ? "nested too deeply"
                                                                            : "not valid JSON");
  if (!j.is_object()) return fail("(root)", "expected an object");
  // Filled in place of `out`, which is replaced only at the end; after a failure the caller still
  // has its old replay.
  Replay r;
  // Only saves reallocations. The limit is tested here too, so that a list the "dt" row will
  // refuse does not get memory reserved first.
  if (auto dt = j.find("dt"); dt != j.end() && dt->is_array() && dt->size() <= kMaxFrames)
    r.dt.reserve(dt->size());
  std::string path, why;
  if (!ReadFields(j, "", ReplayFields(r), path, why)) return fail(path, why);
  out = std::move(r);
  return true;
}

bool LoadReplay(const std::string& path, Replay& out, std::string& error) {
  std::error_code ec;
  // The overload with an error code reports trouble as false instead of throwing. Directories are
  // turned away here because on some platforms opening one as a stream succeeds.
  if (!std::filesystem::is_regular_file(path, ec))
    return error = "cannot read the replay " + path + " (not a file)", false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot read the replay " + path, false;
  // One byte more than the limit: a larger file fills the whole buffer, and its 67,108,865 bytes
  // then fail the size test in ReplayFromJson without the rest being read.
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early and sets the stream's fail bit, which is
  // the normal case; gcount tells how much really came.
  text.resize(static_cast<size_t>(in.gcount()));
  return ReplayFromJson(text, path, out, error);
}

}  // namespace fb::app
