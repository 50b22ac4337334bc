/*
 * Turns a played match into JSON text and plays such a recording back to see whether it goes the
 * same way. While a match runs, the recorder's Begin stores the session's generator and clocks,
 * Frame appends each step's time and input, and Finish adds the hashes and result. Playback goes
 * the other way: LoadReplay fills a Replay, ReplayOptions and SetUpMatch prepare the session,
 * StartReplay restores the starting state, and the driver is then stepped with the recorded times.
 * The generator, Time, Screen, Input and SceneManager are shared by the whole program, so the
 * order of these calls matters.
 */
#include "app/headless/Replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/headless/MatchDriver.h"
#include "app/headless/Options.h"
#include "app/headless/Runner.h"
#if FUSEBOX_HAS_ONLINE
#include "app/headless/OnlineMatch.h"
#endif
#include "engine/camera/Camera.h"
#include "engine/file/OutputFile.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/JsonTree.h"
#include "engine/time/Time.h"
#include "game/core/Difficulty.h"

namespace fb::app {

using nlohmann::json;

namespace {

const char* TypeName(PointerEvent::Kind k) {
  switch (k) {
    case PointerEvent::Down: return "down";
    case PointerEvent::Move: return "move";
    case PointerEvent::Up: return "up";
  }
  // Reached only by a value outside the three kinds, so the written type is still one of the known
  // words.
  return "move";
}

}  // namespace

// The strings in `r` must be valid UTF-8, because dump throws on anything else.
std::string ReplayToJson(const Replay& r) {
  json j;
  j["replay"] = 1;
  j["scene"] = r.scene;
  j["seed"] = r.seed;
  j["side"] = r.side;
  j["difficulty"] = r.difficulty;
  j["autopilot"] = r.autopilot;
  j["screen"] = {r.screen.x, r.screen.y};
  json dts = json::array();
  // A float widens to double exactly and dump writes enough digits to read that double back, so
  // the frame times return bit for bit. Rounded times would make a replay drift from its
  // recording.
  for (float d : r.dt) dts.push_back(d);
  j["dt"] = std::move(dts);
  json events = json::array();
  for (const Replay::Timed& e : r.events)
    events.push_back({{"frame", e.frame},
                      {"type", TypeName(e.event.kind)},
                      {"x", e.event.position.x},
                      {"y", e.event.position.y}});
  j["events"] = std::move(events);
  json sizes = json::array();
  for (const Replay::Size& s : r.sizes)
    sizes.push_back({{"frame", s.frame}, {"w", s.size.x}, {"h", s.size.y}});
  j["sizes"] = std::move(sizes);
  json hashes = json::array();
  // Hashes go out as text because a 64-bit number above 2^53 loses digits in readers that hold
  // JSON numbers as doubles.
  for (const StateCheck& c : r.hashes)
    hashes.push_back({{"time", c.time}, {"hash", HashText(c.hash)}});
  j["hashes"] = std::move(hashes);
  // Zero means the final hash was not taken, so the key is left out rather than written as a real
  // hash.
  if (r.finalHash) j["final"] = HashText(r.finalHash);
  j["result"] = {{"outcome", r.outcome},
                 {"maniac", r.maniacScore},
                 {"kids", r.kidsScore},
                 {"reward", r.reward},
                 {"time", r.matchTime}};
  json start = {{"reload", r.start.reload},
                {"clock", r.start.clock},
                {"time", r.start.time},
                {"deltaTime", r.start.deltaTime},
                {"frame", r.start.frameCount}};
  // Left out when empty, the sign by which ReplayOptions falls back to the match's own level.
  if (!r.start.difficulty.empty()) start["difficulty"] = r.start.difficulty;
  if (r.start.hasRandom)
    start["random"] = {{"words",
                        {r.start.random.words[0], r.start.random.words[1], r.start.random.words[2],
                         r.start.random.words[3]}},
                       {"seed", r.start.random.seed}};
  j["start"] = std::move(start);
  if (r.online) {
    json human = json::array();
    for (bool h : r.human) human.push_back(h);
    json steers = json::array();
    // A braced list of plain numbers becomes a JSON array, so each entry is a compact row such as
    // [95, 0, 0, 0]: from frame 95 seat 0 stops steering.
    for (const Replay::SeatSteer& s : r.steers) steers.push_back({s.frame, s.seat, s.x, s.z});
    json changes = json::array();
    for (const Replay::SeatChange& c : r.changes)
      changes.push_back({{"frame", c.frame}, {"seat", c.seat}, {"human", c.human}});
    j["online"] = {{"human", std::move(human)},
                   {"seat", r.resultSeat},
                   {"steer", std::move(steers)},
                   {"changes", std::move(changes)}};
  }
  return j.dump() + "\n";
}

bool SaveReplay(const std::string& path, const Replay& r, std::string& error) {
  return WriteFileWhole(path, ReplayToJson(r), "replay", error);
}

Options ReplayOptions(const Options& given, const Replay& r) {
  Options o = given;
  o.scene = r.scene;
  o.seed = r.seed;
  o.start.clear();
  o.inputFile.clear();
  o.autopilot = r.autopilot;
  // The menu's level where the recording began: the recorded presses on the menu then lead to
  // the level the match was played at, as they did. An older file holds only that first level.
  const std::string& menu = r.start.difficulty.empty() ? r.difficulty : r.start.difficulty;
  // With no level recorded at all, the level in `given` stays in force.
  if (!menu.empty()) {
    o.difficulty = menu;
    o.difficultyGiven = true;
  }
  return o;
}

bool StartReplay(const Replay& r, std::string& error) {
  // Restored before the scene loads, so that anything drawn during loading continues from the
  // recorded state. Without a recorded state the generator stays as the earlier set-up left it.
  if (r.start.hasRandom) Random::SetState(r.start.random);
  Time::timeAsDouble = r.start.clock;
  Time::time = r.start.time;
  Time::deltaTime = r.start.deltaTime;
  Time::frameCount = r.start.frameCount;
  if (!r.start.reload) {
    LoadResult loaded = SceneManager::LoadImmediately(r.scene);
    if (!loaded) return error = loaded.error.message(), false;
    return true;
  }
  // The recorded frame 0 began with the scene loading inside it: queue the load the same way,
  // after making sure the file is there (a load that fails inside a frame only logs).
  std::string path;
  std::error_code ec;
  if (!SceneManager::ResolveName(r.scene, path, error)) return false;
  if (!std::filesystem::is_regular_file(path, ec))
    return error = path + ": cannot open the scene file", false;
  SceneManager::Load(r.scene);
  return true;
}

void ReplayRecorder::Begin(const std::string& scene, int seed, glm::ivec2 screen, bool reload,
                           size_t hashesBefore) {
  // Starts from an empty recording, so nothing of the previous match carries over. The side is not
  // set here and stays "" until it is filled in through replay().
  _r = Replay{};
  _r.scene = scene;
  _r.seed = seed;
  _r.screen = screen;
  _r.start.reload = reload;
  _r.start.hasRandom = true;
  _r.start.random = Random::GetState();
  _r.start.clock = Time::timeAsDouble;
  _r.start.time = Time::time;
  _r.start.deltaTime = Time::deltaTime;
  _r.start.frameCount = Time::frameCount;
  _r.start.difficulty = Difficulty::Key(Difficulty::chosen);
  // Until a match starts, the level it would be played at.
  _r.difficulty = _r.start.difficulty;
  _screen = screen;
  _hashesBefore = hashesBefore;
}

const Replay& ReplayRecorder::Finish(const std::vector<StateCheck>& hashes,
                                     const MatchResult& result) {
  // Keeps only this match's part of the session's list: with 14 hashes of which 9 came earlier,
  // the last 5 are stored. The min gives an empty range if the list is shorter than the count
  // noted in Begin.
  _r.hashes.assign(
      hashes.begin() + static_cast<std::ptrdiff_t>(std::min(_hashesBefore, hashes.size())),
      hashes.end());
  // Hashes the live state at the moment of the call, so Finish has to run before the match's state
  // is changed or unloaded.
  _r.finalHash = HashMatchState();
  _r.outcome = OutcomeWord(result.outcome);
  _r.maniacScore = result.maniacScore;
  _r.kidsScore = result.kidsScore;
  _r.reward = result.reward;
  _r.matchTime = result.matchTime;
  return _r;
}

void ReplayRecorder::Frame(float dt, glm::ivec2 screen) {
  // Taken before the push to `dt` below, so it is this frame's own index: the first frame is 0.
  // Read after the push, it would file sizes and events one frame late.
  const long long f = frames();
  if (screen != _screen) {
    _r.sizes.push_back({f, screen});
    _screen = screen;
  }
  _r.dt.push_back(dt);
  for (const PointerEvent& e : Input::frameEvents()) _r.events.push_back({f, e});
}

std::string NewReplayPath(const std::string& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // UTC keeps the names in time order across time zone and daylight saving changes.
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // `folder` is joined as it stands, so it must already end with a path separator.
  std::string base = folder + "replay-" + stamp;
  std::string path = base + ".json";
  for (int n = 2; std::filesystem::exists(path) && n < 1000; ++n)
    path = base + "-" + std::to_string(n) + ".json";
  return path;
}

void PruneReplays(const std::string& folder, size_t keep) {
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  const auto now = std::filesystem::file_time_type::clock::now();
  // With the error code given, a folder that cannot be opened yields an empty loop instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    // Only what the pruning counts goes: regular files (not a link or a folder of that name).
    if (name.rfind("replay-", 0) != 0 || !e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    if (e.path().extension() == ".json") {
      found.push_back(e.path());
    } else if (name.find(".json.tmp") != std::string::npos) {
      // A write that never finished (the program stopped mid-write) leaves its side file; one
      // a minute old is no write still going on.
      const auto age = now - e.last_write_time(ec);
      // The age counts only when the time was actually read; on an error the file stays.
      if (!ec && age > std::chrono::minutes(1)) std::filesystem::remove(e.path(), ec);
    }
  }
  if (found.size() <= keep) return;
  // Names carry the time, so name order is age order; a "-2" taken in the same second sorts
  // after its first.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    const std::string x = a.stem().string(), y = b.stem().string();
    // The first 22 characters are "replay-" plus the 15-character time stamp. Within one second
    // the shorter name is older, so "-2" comes before "-10", which plain text order would reverse.
    return x.size() != y.size() && x.substr(0, 22) == y.substr(0, 22) ? x.size() < y.size() : x < y;
  });
  // Removes from the oldest end: with 23 files and `keep` 20, indexes 0 to 2 go. A file that
  // cannot be removed is skipped without stopping the rest.
  for (size_t i = 0; i + keep < found.size(); ++i) std::filesystem::remove(found[i], ec);
}

int RunReplayHeadless(const Options& given) {
  Replay rec;
  std::string error;
  if (!LoadReplay(given.replayFile, rec, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  if (rec.online) {
#if FUSEBOX_HAS_ONLINE
    return RunOnlineReplayHeadless(given, rec);
#else
    std::fprintf(stderr, "fusebox: %s: an online match's replay plays in the desktop program\n",
                 given.replayFile.c_str());
    return 1;
#endif
  }
  const Options o = ReplayOptions(given, rec);
  MatchDriver driver(o);
  if (!SetUpMatch(o, driver, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  // Set before StartReplay so the scene loads at the recorded size.
  Screen::SetSize(rec.screen.x, rec.screen.y);
  if (!StartReplay(rec, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  size_t nextEvent = 0, nextSize = 0, checked = 0;
  std::string divergence;
  const long long frames = static_cast<long long>(rec.dt.size());
  for (long long f = 0; f < frames; ++f) {
    // Sizes and events go in before the step, since the recorder filed them under the frame that
    // used them. Both cursors rely on non-decreasing frame numbers: an entry behind `f` would
    // never match and would hold back all that follow.
    while (nextSize < rec.sizes.size() && rec.sizes[nextSize].frame == f) {
      Screen::SetSize(rec.sizes[nextSize].size.x, rec.sizes[nextSize].size.y);
      ++nextSize;
    }
    while (nextEvent < rec.events.size() && rec.events[nextEvent].frame == f)
      Input::Push(rec.events[nextEvent++].event);
    // A step does not report whether it took a state hash, so a grown list is the sign; most
    // frames leave it unchanged and skip the comparison.
    const size_t before = driver.hasher().hashes().size();
    driver.Step(rec.dt[static_cast<size_t>(f)]);
    if (driver.hasher().hashes().size() == before) continue;
    const StateCheck& now = driver.hasher().hashes().back();
    if (checked < rec.hashes.size()) {
      const StateCheck& want = rec.hashes[checked++];
      // Time and hash are compared exactly, with no tolerance, because a faithful replay repeats
      // the same arithmetic.
      if (divergence.empty() && (want.time != now.time || want.hash != now.hash)) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", now.time);
        divergence = std::string("the replay went another way by ") + secs +
                     " s of match time (state hash " + HashText(now.hash) + ", the recording has " +
                     HashText(want.hash) + ")";
        Log::Error("Replay: " + divergence);
        // Whatever follows is another match than the recording's: nothing more to compare.
        break;
      }
    }
  }
  // The result and the final hash are read before the scene is unloaded below, while the match's
  // state is still there.
  const MatchResult result = driver.Result();
  const uint64_t finalHash = HashMatchState();
  // The clock was set to the recorded start, so that is subtracted: a match begun at 212.5 s and
  // ended at 307.8 s prints 95.30.
  std::printf("Replayed %lld frames, %.2f s of game time\n", driver.frames(),
              Time::timeAsDouble - rec.start.clock);
  PrintResult(result);
  // The recording's last frames may have asked for the next match ("Play again"): not played.
  SceneManager::CancelPendingLoad();
  SceneManager::Unload();
  if (!FinishCommon(error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  // Each check runs only while no difference has been found, so the message names the earliest
  // sign of it. An early break above also leaves hashes unchecked, which must not replace the
  // first message.
  if (divergence.empty() && OutcomeWord(result.outcome) != rec.outcome)
    divergence = "the replay ended \"" + std::string(OutcomeWord(result.outcome)) +
                 "\", the recording \"" + rec.outcome + "\"";
  if (divergence.empty() && checked < rec.hashes.size())
    divergence = "the replay ended before the recording's last state hash";
  // A recording with no final hash (0) skips this check.
  if (divergence.empty() && rec.finalHash && rec.finalHash != finalHash)
    divergence = "the replay ended in another state (state hash " + HashText(finalHash) +
                 ", the recording has " + HashText(rec.finalHash) + ")";
  if (!divergence.empty()) {
    std::fprintf(stderr, "fusebox: %s\n", divergence.c_str());
    return 3;
  }
  std::printf("The replay played out as recorded (%zu state hashes and the final state matched)\n",
              checked);
  return 0;
}

}  // namespace fb::app
