#include "app/headless/Replay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/headless/MatchDriver.h"
#include "app/headless/Options.h"
#include "app/headless/Runner.h"
#include "engine/camera/Camera.h"
#include "engine/file/OutputFile.h"
#include "engine/log/Log.h"
#include "engine/runtime/SceneManager.h"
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
  return "move";
}

bool PlainName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

constexpr size_t kMaxBytes = 64u << 20;
constexpr size_t kMaxFrames = 20'000'000;  // days of play at 60 frames a second

}  // namespace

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
  for (const StateCheck& c : r.hashes)
    hashes.push_back({{"time", c.time}, {"hash", HashText(c.hash)}});
  j["hashes"] = std::move(hashes);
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
  if (r.start.hasRandom)
    start["random"] = {{"words",
                        {r.start.random.words[0], r.start.random.words[1], r.start.random.words[2],
                         r.start.random.words[3]}},
                       {"seed", r.start.random.seed}};
  j["start"] = std::move(start);
  return j.dump() + "\n";
}

bool ReplayFromJson(const std::string& text, const std::string& label, Replay& out,
                    std::string& error) {
  auto fail = [&](const std::string& path, const std::string& why) {
    error = label + ": " + path + ": " + why;
    return false;
  };
  if (text.size() > kMaxBytes) return fail("(root)", "larger than 64 MiB");
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return fail("(root)", "not valid JSON");
  if (!j.is_object()) return fail("(root)", "expected an object");
  auto need = [&](const char* key, json::value_t type, const char* what) -> const json* {
    auto it = j.find(key);
    if (it == j.end()) return fail(key, "missing"), nullptr;
    if (it->type() != type && !(type == json::value_t::number_integer && it->is_number_unsigned()))
      return fail(key, std::string("expected ") + what), nullptr;
    return &*it;
  };
  Replay r;
  const json* v = need("replay", json::value_t::number_integer, "the format number 1");
  if (!v) return false;
  if (*v != 1)
    return fail("replay", "format " + v->dump() + " is not known (this game reads format 1)");
  if (!(v = need("scene", json::value_t::string, "a scene name"))) return false;
  r.scene = v->get<std::string>();
  if (!PlainName(r.scene)) return fail("scene", "expected a scene name (letters, digits, _ and -)");
  if (!(v = need("seed", json::value_t::number_integer, "a whole number"))) return false;
  if (!v->is_number_integer() || v->get<long long>() < INT32_MIN || v->get<long long>() > INT32_MAX)
    return fail("seed", "expected a 32-bit whole number");
  r.seed = v->get<int>();
  if (!(v = need("side", json::value_t::string, "\"kid\", \"maniac\" or \"\""))) return false;
  r.side = v->get<std::string>();
  if (r.side != "kid" && r.side != "maniac" && !r.side.empty())
    return fail("side", "expected \"kid\", \"maniac\" or \"\"");
  if (auto it = j.find("difficulty"); it != j.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().size() > 32)
      return fail("difficulty", "expected a short name");
    r.difficulty = it->get<std::string>();
    Difficulty::Level level;
    if (!r.difficulty.empty() && !Difficulty::FromKey(r.difficulty, level))
      return fail("difficulty", "expected \"easy\", \"normal\", \"hard\" or \"\"");
  }
  if (auto it = j.find("autopilot"); it != j.end()) {
    if (!it->is_boolean()) return fail("autopilot", "expected true or false");
    r.autopilot = it->get<bool>();
  }
  auto size = [&](const json& s, const std::string& path, glm::ivec2& outSize) {
    if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer())
      return fail(path, "expected [width, height] in whole pixels");
    const long long w = s[0].get<long long>(), h = s[1].get<long long>();
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
      return fail(path, "sizes run from 1 to 16384 pixels");
    outSize = {static_cast<int>(w), static_cast<int>(h)};
    return true;
  };
  if (!(v = need("screen", json::value_t::array, "[width, height]"))) return false;
  if (!size(*v, "screen", r.screen)) return false;
  if (!(v = need("dt", json::value_t::array, "a list of frame times"))) return false;
  if (v->size() > kMaxFrames)
    return fail("dt", "more than " + std::to_string(kMaxFrames) + " frames");
  r.dt.reserve(v->size());
  for (size_t i = 0; i < v->size(); ++i) {
    const json& d = (*v)[i];
    const double s = d.is_number() ? d.get<double>() : -1.0;
    if (!d.is_number() || !std::isfinite(s) || s <= 0 || s > 1)
      return fail("dt[" + std::to_string(i) + "]",
                  "expected a frame time in seconds, above 0 and at most 1");
    r.dt.push_back(static_cast<float>(s));
  }
  const long long frames = static_cast<long long>(r.dt.size());
  if (!(v = need("events", json::value_t::array, "a list of pointer events"))) return false;
  long long lastFrame = 0;
  for (size_t i = 0; i < v->size(); ++i) {
    const json& e = (*v)[i];
    const std::string path = "events[" + std::to_string(i) + "]";
    if (!e.is_object()) return fail(path, "expected an object");
    auto f = e.find("frame"), t = e.find("type"), x = e.find("x"), y = e.find("y");
    if (f == e.end() || !f->is_number_integer())
      return fail(path + ".frame", "expected a whole number");
    const long long frame = f->get<long long>();
    if (frame < lastFrame || frame >= frames)
      return fail(path + ".frame", "frames run in order from 0 to " + std::to_string(frames - 1));
    lastFrame = frame;
    if (t == e.end() || !t->is_string())
      return fail(path + ".type", "expected \"down\", \"move\" or \"up\"");
    Replay::Timed te{frame, {PointerEvent::Move, {0, 0}}};
    const std::string& kind = t->get_ref<const std::string&>();
    if (kind == "down")
      te.event.kind = PointerEvent::Down;
    else if (kind == "up")
      te.event.kind = PointerEvent::Up;
    else if (kind != "move")
      return fail(path + ".type", "expected \"down\", \"move\" or \"up\"");
    for (auto [it, name, dst] :
         {std::tuple{x, "x", &te.event.position.x}, std::tuple{y, "y", &te.event.position.y}}) {
      if (it == e.end() || !it->is_number() || !std::isfinite(it->get<double>()) ||
          std::fabs(it->get<double>()) > 1e7)
        return fail(path + "." + name, "expected a pixel coordinate");
      *dst = static_cast<float>(it->get<double>());
    }
    r.events.push_back(te);
  }
  if (auto it = j.find("sizes"); it != j.end()) {
    if (!it->is_array()) return fail("sizes", "expected a list of screen sizes");
    long long last = 0;
    for (size_t i = 0; i < it->size(); ++i) {
      const json& s = (*it)[i];
      const std::string path = "sizes[" + std::to_string(i) + "]";
      if (!s.is_object() || !s.contains("frame") || !s["frame"].is_number_integer())
        return fail(path + ".frame", "expected a whole number");
      const long long frame = s["frame"].get<long long>();
      if (frame < last || frame >= frames)
        return fail(path + ".frame", "frames run in order from 0 to " + std::to_string(frames - 1));
      last = frame;
      glm::ivec2 wh;
      if (!size(json::array({s.value("w", json()), s.value("h", json())}), path, wh)) return false;
      r.sizes.push_back({frame, wh});
    }
  }
  if (auto it = j.find("hashes"); it != j.end()) {
    if (!it->is_array()) return fail("hashes", "expected a list of state hashes");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& h = (*it)[i];
      const std::string path = "hashes[" + std::to_string(i) + "]";
      if (!h.is_object() || !h.contains("time") || !h["time"].is_number() ||
          !std::isfinite(h["time"].get<double>()))
        return fail(path + ".time", "expected seconds of match time");
      if (!h.contains("hash") || !h["hash"].is_string() ||
          h["hash"].get_ref<const std::string&>().size() != 16)
        return fail(path + ".hash", "expected 16 hex digits");
      const std::string& hex = h["hash"].get_ref<const std::string&>();
      if (hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return fail(path + ".hash", "expected 16 hex digits");
      r.hashes.push_back({h["time"].get<double>(), std::stoull(hex, nullptr, 16)});
    }
  }
  if (auto it = j.find("final"); it != j.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().size() != 16 ||
        it->get_ref<const std::string&>().find_first_not_of("0123456789abcdef") !=
            std::string::npos)
      return fail("final", "expected 16 hex digits");
    r.finalHash = std::stoull(it->get<std::string>(), nullptr, 16);
  }
  if (auto it = j.find("result"); it != j.end() && it->is_object()) {
    const json& res = *it;
    if (res.contains("outcome") && res["outcome"].is_string())
      r.outcome = res["outcome"].get<std::string>();
    auto num = [&](const char* k, int& dst) {
      if (res.contains(k) && res[k].is_number_integer()) dst = res[k].get<int>();
    };
    num("maniac", r.maniacScore);
    num("kids", r.kidsScore);
    num("reward", r.reward);
    if (res.contains("time") && res["time"].is_number()) r.matchTime = res["time"].get<float>();
  }
  if (auto it = j.find("start"); it != j.end()) {
    const json& st = *it;
    if (!st.is_object()) return fail("start", "expected an object");
    if (auto b = st.find("reload"); b != st.end()) {
      if (!b->is_boolean()) return fail("start.reload", "expected true or false");
      r.start.reload = b->get<bool>();
    }
    // Seconds of the session's clock: finite, not negative, and at most 1e9 (some 30 years of
    // play; anything larger is no clock a session ran).
    auto seconds = [&](const char* key, double most, double& dst) {
      auto v = st.find(key);
      if (v == st.end()) return true;
      if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0 ||
          v->get<double>() > most)
        return fail(std::string("start.") + key,
                    "expected seconds from 0 to " + std::to_string(static_cast<long long>(most)));
      dst = v->get<double>();
      return true;
    };
    double clock = 0, time = 0, deltaTime = 0;
    if (!seconds("clock", 1e9, clock) || !seconds("time", 1e9, time) ||
        !seconds("deltaTime", 1, deltaTime))
      return false;
    r.start.clock = clock;
    r.start.time = static_cast<float>(time);
    r.start.deltaTime = static_cast<float>(deltaTime);
    if (auto f = st.find("frame"); f != st.end()) {
      if (!f->is_number_unsigned() && !(f->is_number_integer() && f->get<long long>() >= 0))
        return fail("start.frame", "expected a whole number of frames, 0 or more");
      if (f->get<unsigned long long>() > (1ull << 53))
        return fail("start.frame", "expected at most 2^53 frames");
      r.start.frameCount = f->get<uint64_t>();
    }
    if (auto g = st.find("random"); g != st.end()) {
      const json& rnd = *g;
      const auto words = rnd.is_object() ? rnd.find("words") : rnd.end();
      if (!rnd.is_object() || words == rnd.end() || !words->is_array() || words->size() != 4)
        return fail("start.random.words", "expected four 32-bit words");
      uint32_t any = 0;
      for (size_t i = 0; i < 4; ++i) {
        const json& w = (*words)[i];
        if (!w.is_number_unsigned() && !(w.is_number_integer() && w.get<long long>() >= 0))
          return fail("start.random.words[" + std::to_string(i) + "]", "expected a 32-bit word");
        if (w.get<unsigned long long>() > UINT32_MAX)
          return fail("start.random.words[" + std::to_string(i) + "]", "expected a 32-bit word");
        r.start.random.words[i] = w.get<uint32_t>();
        any |= r.start.random.words[i];
      }
      if (!any) return fail("start.random.words", "four zero words are no generator state");
      const auto seed = rnd.find("seed");
      if (seed == rnd.end() || !seed->is_number_integer() || seed->get<long long>() < INT32_MIN ||
          seed->get<long long>() > INT32_MAX)
        return fail("start.random.seed", "expected a 32-bit whole number");
      r.start.random.seed = seed->get<int>();
      r.start.hasRandom = true;
    }
  }
  out = std::move(r);
  return true;
}

bool LoadReplay(const std::string& path, Replay& out, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return error = "cannot read the replay " + path + " (not a file)", false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot read the replay " + path, false;
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return ReplayFromJson(text, path, out, error);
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
  if (!r.difficulty.empty()) {
    o.difficulty = r.difficulty;
    o.difficultyGiven = true;
  }
  return o;
}

bool StartReplay(const Replay& r, std::string& error) {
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
  _screen = screen;
  _hashesBefore = hashesBefore;
}

const Replay& ReplayRecorder::Finish(const std::vector<StateCheck>& hashes,
                                     const MatchResult& result) {
  _r.hashes.assign(
      hashes.begin() + static_cast<std::ptrdiff_t>(std::min(_hashesBefore, hashes.size())),
      hashes.end());
  _r.finalHash = HashMatchState();
  _r.outcome = OutcomeWord(result.outcome);
  _r.maniacScore = result.maniacScore;
  _r.kidsScore = result.kidsScore;
  _r.reward = result.reward;
  _r.matchTime = result.matchTime;
  return _r;
}

void ReplayRecorder::Frame(float dt, glm::ivec2 screen) {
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
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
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
      if (!ec && age > std::chrono::minutes(1)) std::filesystem::remove(e.path(), ec);
    }
  }
  if (found.size() <= keep) return;
  // Names carry the time, so name order is age order; a "-2" taken in the same second sorts
  // after its first.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    const std::string x = a.stem().string(), y = b.stem().string();
    return x.size() != y.size() && x.substr(0, 22) == y.substr(0, 22) ? x.size() < y.size() : x < y;
  });
  for (size_t i = 0; i + keep < found.size(); ++i) std::filesystem::remove(found[i], ec);
}

int RunReplayHeadless(const Options& given) {
  Replay rec;
  std::string error;
  if (!LoadReplay(given.replayFile, rec, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  const Options o = ReplayOptions(given, rec);
  MatchDriver driver(o);
  if (!SetUpMatch(o, driver, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  Screen::SetSize(rec.screen.x, rec.screen.y);
  if (!StartReplay(rec, error)) {
    std::fprintf(stderr, "fusebox: %s\n", error.c_str());
    return 1;
  }
  size_t nextEvent = 0, nextSize = 0, checked = 0;
  std::string divergence;
  const long long frames = static_cast<long long>(rec.dt.size());
  for (long long f = 0; f < frames; ++f) {
    while (nextSize < rec.sizes.size() && rec.sizes[nextSize].frame == f) {
      Screen::SetSize(rec.sizes[nextSize].size.x, rec.sizes[nextSize].size.y);
      ++nextSize;
    }
    while (nextEvent < rec.events.size() && rec.events[nextEvent].frame == f)
      Input::Push(rec.events[nextEvent++].event);
    const size_t before = driver.hasher().hashes().size();
    driver.Step(rec.dt[static_cast<size_t>(f)]);
    if (driver.hasher().hashes().size() == before) continue;
    const StateCheck& now = driver.hasher().hashes().back();
    if (checked < rec.hashes.size()) {
      const StateCheck& want = rec.hashes[checked++];
      if (divergence.empty() && (want.time != now.time || want.hash != now.hash)) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%g", now.time);
        divergence = std::string("the replay went another way by ") + secs +
                     " s of match time (state hash " + HashText(now.hash) + ", the recording has " +
                     HashText(want.hash) + ")";
        Log::Error("Replay: " + divergence);
      }
    }
  }
  const MatchResult result = driver.Result();
  const uint64_t finalHash = HashMatchState();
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
  if (divergence.empty() && OutcomeWord(result.outcome) != rec.outcome)
    divergence = "the replay ended \"" + std::string(OutcomeWord(result.outcome)) +
                 "\", the recording \"" + rec.outcome + "\"";
  if (divergence.empty() && checked < rec.hashes.size())
    divergence = "the replay ended before the recording's last state hash";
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
