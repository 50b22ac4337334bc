/*
 * Turns one simulated match's MatchStats into text and back, and prints a batch's progress and
 * totals. EncodeStats and DecodeStats are a pair that must agree on JSON keys and on the outcome
 * and kind names, while CsvHeader and CsvRow must agree on column order. Event counts are not
 * stored in MatchStats but worked out from its event list by Count wherever they are needed.
 * SimProgress carries state between calls: Done for each finished match, then Finish before other
 * output, so that the summary starts on a fresh line.
 */
#include "app/headless/SimResults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace fb::app {

using nlohmann::json;

int MatchStats::Count(MatchEvent::Kind k) const {
  int n = 0;
  for (const MatchEvent& e : events) n += e.kind == k;
  return n;
}

namespace {

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::PlayerWon: return "win";
    case Outcome::PlayerLost: return "loss";
    // Breaks out to the shared return, so a value outside the enum also reads as "unfinished".
    case Outcome::Unfinished: break;
  }
  return "unfinished";
}

// Searches through OutcomeName, so each spelling is kept in one place. An unknown name leaves `o`
// untouched.
bool OutcomeFromName(const std::string& s, Outcome& o) {
  for (Outcome c : {Outcome::PlayerWon, Outcome::PlayerLost, Outcome::Unfinished})
    if (s == OutcomeName(c)) return o = c, true;
  return false;
}

// A kind missing from this list can be written but not read back: DecodeStats rejects the whole
// line that holds it.
bool KindFromName(const std::string& s, MatchEvent::Kind& k) {
  using K = MatchEvent::Kind;
  for (K c : {K::Repair, K::Catch, K::Escape, K::Stuck, K::PutBack})
    if (s == KindName(c)) return k = c, true;
  return false;
}

// Times and places to the millisecond and millimetre: a float written as the double it widens
// to shows 17 digits (52.19937515258789) of which only the first few mean anything. The double
// nearest the rounded value is written in its shortest form (52.199), and a rounded -0 as 0.
double Rounded(float v) {
  const double r = std::round(static_cast<double>(v) * 1000.0) / 1000.0;
  // -0.0004 rounds to -0.0, which compares equal to 0.0 and so leaves here as plain 0.
  return r == 0.0 ? 0.0 : r;
}

}  // namespace

// With `exact`, floats are widened without rounding, so DecodeStats gets back the same float;
// otherwise times and places go through Rounded. The counts and longestStuck are there for readers
// of the file: DecodeStats skips them, since the events give them again.
std::string EncodeStats(const MatchStats& s, bool exact) {
  auto num = [exact](float v) { return exact ? static_cast<double>(v) : Rounded(v); };
  json events = json::array();
  for (const MatchEvent& e : s.events)
    events.push_back({{"kind", KindName(e.kind)},
                      {"time", num(e.time)},
                      {"x", num(e.position.x)},
                      {"y", num(e.position.y)},
                      {"z", num(e.position.z)},
                      {"who", e.who}});
  json j = {{"seed", s.seed},
            {"side", s.side},
            {"difficulty", s.difficulty},
            {"outcome", OutcomeName(s.result.outcome)},
            {"maniacScore", s.result.maniacScore},
            {"kidsScore", s.result.kidsScore},
            {"reward", s.result.reward},
            {"matchTime", num(s.result.matchTime)},
            {"playerEscaped", s.playerEscaped},
            {"repairs", s.Count(MatchEvent::Kind::Repair)},
            {"catches", s.Count(MatchEvent::Kind::Catch)},
            {"escapes", s.Count(MatchEvent::Kind::Escape)},
            {"stucks", s.Count(MatchEvent::Kind::Stuck)},
            {"longestStuck", num(MatchRecord::LongestStuck(s.events))},
            {"putBacks", s.Count(MatchEvent::Kind::PutBack)},
            {"events", events}};
  // Written only when there is one; DecodeStats takes a missing key as an empty error.
  if (!s.error.empty()) j["error"] = s.error;
  json releases = json::array();
  for (const MatchRelease& r : s.releases)
    releases.push_back({{"time", num(r.time)},
                        {"x", num(r.position.x)},
                        {"y", num(r.position.y)},
                        {"z", num(r.position.z)},
                        {"who", r.who}});
  j["releases"] = releases;
  j["exitsOpened"] = s.exitsOpened;
  j["maniacStill"] = {{"start", num(s.maniacStill.start)},
                      {"seconds", num(s.maniacStill.seconds)},
                      {"x", num(s.maniacStill.position.x)},
                      {"y", num(s.maniacStill.position.y)},
                      {"z", num(s.maniacStill.position.z)}};
  // Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so one
  // match stays one line of the file. Bytes that are not valid UTF-8, for instance in a name, are
  // replaced; the default handler would throw.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// False for a line that is not a JSON object, lacks a required key, or has a wrong type or unknown
// name. Fields are filled in as they are read, so after false `s` may be half overwritten and must
// not be used.
bool DecodeStats(const std::string& line, MatchStats& s) {
  // The false turns exceptions off: bad syntax yields a discarded value, tested next.
  json j = json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  try {
    s.seed = j.at("seed").get<int>();
    s.side = j.at("side").get<std::string>();
    s.difficulty = j.at("difficulty").get<std::string>();
    if (!OutcomeFromName(j.at("outcome").get<std::string>(), s.result.outcome)) return false;
    s.result.maniacScore = j.at("maniacScore").get<int>();
    s.result.kidsScore = j.at("kidsScore").get<int>();
    s.result.reward = j.at("reward").get<int>();
    s.result.matchTime = j.at("matchTime").get<float>();
    s.playerEscaped = j.at("playerEscaped").get<bool>();
    s.error = j.value("error", std::string());
    // Cleared first so that an `s` used for several lines does not gather the events of earlier
    // ones.
    s.events.clear();
    for (const json& e : j.at("events")) {
      MatchEvent m;
      if (!KindFromName(e.at("kind").get<std::string>(), m.kind)) return false;
      m.time = e.at("time").get<float>();
      m.position = {e.at("x").get<float>(), e.at("y").get<float>(), e.at("z").get<float>()};
      m.who = e.at("who").get<std::string>();
      s.events.push_back(m);
    }
    s.releases.clear();
    // From here on the keys are optional: a line without them still loads, with no releases, no
    // exits opened and a default maniacStill. A key that is present but malformed still fails the
    // line.
    if (const auto it = j.find("releases"); it != j.end())
      for (const json& e : *it)
        s.releases.push_back(
            {e.at("time").get<float>(),
             {e.at("x").get<float>(), e.at("y").get<float>(), e.at("z").get<float>()},
             e.at("who").get<std::string>()});
    s.exitsOpened = j.value("exitsOpened", 0);
    s.maniacStill = {};
    if (const auto it = j.find("maniacStill"); it != j.end())
      s.maniacStill = {
          it->at("start").get<float>(),
          it->at("seconds").get<float>(),
          {it->at("x").get<float>(), it->at("y").get<float>(), it->at("z").get<float>()}};
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

namespace {
std::string Seconds(float t) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", t);
  return b;
}
}  // namespace

std::string CsvHeader() {
  return "seed,side,difficulty,outcome,maniac_score,kids_score,reward,match_time,repairs,catches,"
         "escapes,stucks,"
         "player_escaped,longest_stuck,put_backs";
}

// Fields go out unquoted, so side and difficulty must not contain commas. No line end is added,
// here or in the header.
std::string CsvRow(const MatchStats& s) {
  const std::string time = Seconds(s.result.matchTime);
  using K = MatchEvent::Kind;
  return std::to_string(s.seed) + "," + s.side + "," + s.difficulty + "," +
         OutcomeName(s.result.outcome) + "," + std::to_string(s.result.maniacScore) + "," +
         std::to_string(s.result.kidsScore) + "," + std::to_string(s.result.reward) + "," + time +
         "," + std::to_string(s.Count(K::Repair)) + "," + std::to_string(s.Count(K::Catch)) + "," +
         std::to_string(s.Count(K::Escape)) + "," + std::to_string(s.Count(K::Stuck)) + "," +
         (s.playerEscaped ? "1" : "0") + "," + Seconds(MatchRecord::LongestStuck(s.events)) + "," +
         std::to_string(s.Count(K::PutBack));
}

std::string MatchLogBlock(int seed, const std::vector<LogLine>& lines, uint64_t firstFrame) {
  std::string block = "# seed " + std::to_string(seed) + "\n";
  for (LogLine l : lines) {
    // Works on the loop's copy, so the caller's lines keep their frames. With firstFrame 1200,
    // frame 1250 becomes 50, which makes blocks of different matches comparable.
    l.frame -= firstFrame;
    block += FileSink::Format(l);
  }
  return block;
}

// The Wilson score interval at 95 %, which stays useful for few matches and for rates near 0 or 1:
// 5 wins of 10 give about 0.24 to 0.76, and 0 of 10 give 0 to about 0.28 instead of a zero width.
// With no matches nothing is known, hence the whole range.
Interval WinInterval(int wins, int n) {
  if (n <= 0) return {0, 1};
  const double z = 1.959963984540054;
  const double p = static_cast<double>(wins) / n, z2n = z * z / n;
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4.0 * n)) / (1 + z2n);
  // Rounding can carry an end slightly past 0 or 1.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

SimProgress::SimProgress(size_t total)
    : _total(total), _bar(isatty(STDERR_FILENO) != 0), _start(std::chrono::steady_clock::now()) {}

void SimProgress::Done(const MatchStats& s) {
  ++_done;
  // Without a terminal on stderr, each match gets a lasting line on stdout, flushed so that a pipe
  // or log shows it at once.
  if (!_bar) {
    const MatchResult& r = s.result;
    const int stuck = s.Count(MatchEvent::Kind::Stuck);
    // The temporary string behind c_str() lives until the printf call ends.
    std::printf("[%zu/%zu] seed %d: %s in %.1f s, %d repairs, %d catches, %d escapes%s%s\n", _done,
                _total, s.seed, r.over() ? OutcomeWord(r.outcome) : "no result", r.matchTime,
                s.Count(MatchEvent::Kind::Repair), s.Count(MatchEvent::Kind::Catch),
                s.Count(MatchEvent::Kind::Escape), s.playerEscaped ? ", the player escaped" : "",
                stuck ? (", " + std::to_string(stuck) + " stuck").c_str() : "");
    std::fflush(stdout);
    return;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
  const double rate = seconds > 0 ? _done / seconds : 0;
  // With 50 of 200 done in 25 s the rate is 2/s, so 150 / 2 = 75 s are left, shown as 1:15.
  const long left = rate > 0 ? std::lround(static_cast<double>(_total - _done) / rate) : 0;
  constexpr int kWidth = 30;
  // Multiplies before dividing, as integers: 7 of 20 gives 210 / 20 = 10 marks. A total of 0 is
  // replaced by 1 to avoid dividing by zero.
  const int filled = static_cast<int>(kWidth * _done / (_total ? _total : 1));
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kWidth, '.');
  // The carriage return redraws over the previous bar, leaving the line open until Finish ends it.
  std::fprintf(stderr, "\r[%s] %zu/%zu matches  %.1f/s  %ld:%02ld left ", bar.c_str(), _done,
               _total, rate, left / 60, left % 60);
  std::fflush(stderr);
  _open = true;
}

void SimProgress::Finish() {
  // Does nothing when no bar was drawn or when called a second time.
  if (!_open) return;
  std::fputc('\n', stderr);
  _open = false;
}

void PrintSummary(const Options& o, const std::vector<MatchStats>& all) {
  int over = 0, escaped = 0, wins = 0, stuck = 0, putBacks = 0, longSpells = 0;
  float longest = 0;
  int longestSeed = 0;
  double catches = 0, repairs = 0, escapes = 0, time = 0;
  for (const MatchStats& s : all) {
    over += s.result.over();
    escaped += s.playerEscaped;
    wins += s.result.outcome == Outcome::PlayerWon;
    stuck += s.Count(MatchEvent::Kind::Stuck);
    putBacks += s.Count(MatchEvent::Kind::PutBack);
    const float spell = MatchRecord::LongestStuck(s.events);
    longSpells += spell > 3.0f;
    // Strictly greater, so on a tie the first match in the list gives the seed.
    if (spell > longest) longest = spell, longestSeed = s.seed;
    catches += s.Count(MatchEvent::Kind::Catch);
    repairs += s.Count(MatchEvent::Kind::Repair);
    escapes += s.Count(MatchEvent::Kind::Escape);
    time += s.result.matchTime;
  }
  // Unfinished matches count in the total: 6 wins, 2 losses and 2 unfinished make 60 %.
  const int n = static_cast<int>(all.size());
  // An empty batch divides by 1 and prints zeros instead of NaN.
  const double m = n ? n : 1.0;
  const Interval ci = WinInterval(wins, n);
  // The seed range comes from the options, not from the results: 4 matches from seed 10 read
  // 10..13.
  std::printf("\n%d matches as the %s (seeds %d..%d)\n", n, o.side.c_str(), o.seed,
              o.seed + o.matches - 1);
  std::printf("  finished            %d\n", over);
  std::printf("  player wins         %d (%.1f %%, 95 %% interval %.1f-%.1f %%)\n", wins,
              100.0 * wins / m, 100.0 * ci.low, 100.0 * ci.high);
  if (o.side == "kid")
    std::printf("  player escaped      %d (%.0f %%)\n", escaped, 100.0 * escaped / m);
  std::printf("  per match: %.1f repairs, %.1f catches, %.1f escapes, %.1f s\n", repairs / m,
              catches / m, escapes / m, time / m);
  std::printf("  \"Stuck\" lines       %d (%.2f per match)\n", stuck, stuck / m);
  if (longest > 0)
    std::printf("  longest stuck spell %.1f s (seed %d); matches with one over 3 s: %d\n", longest,
                longestSeed, longSpells);
  std::printf("  put back on the mesh %d\n", putBacks);
}

}  // namespace fb::app
