#include "app/headless/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/core/StdCompat.h"

namespace fb::app {

namespace {
bool ParseInt(const std::string& s, long long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseFloat(const std::string& s, float& out) {
  auto r = FromChars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
}  // namespace

const char* UsageText() {
  return R"(Fusebox: one maniac, four kids, six generators, two exits.

Usage:
  fusebox [window options]              play in a window
  fusebox run [options]                 play headless and print the log
  fusebox sim [options]                 play many headless matches on autopilot, then a summary
  fusebox bake --scene S --out FILE     write the baked navigation mesh of a scene (the build
                                        does this for the shipped scenes)
  fusebox --help                        this text

Options (run and window):
  --scene NAME|FILE     scene to load: a name in assets/scenes, or (run only) a .json path  [Game2]
  --frames N            frames to step (run: default until the match ends; window: forever)
  --dt S                frame time in seconds for headless frames (0.0001 to 1)       [0.016667]
                        (in the window: every frame counts as S, whatever it really took,
                        so that a seed plays the same match each time)
  --seed K              seed of the shared random generator                                 [0]
  --log-level L         info, warning or error                                           [info]
  --log-file FILE       also write the log to FILE
  --shuffle-order       visit components in a random order within each frame phase
  --start kid|maniac    press that side button on the start menu
  --difficulty L        easy, normal or hard: how the computer players and the clock are set
                        (the window remembers the menu's choice between matches)     [normal]
  --input FILE          replay scripted pointer input (JSON timeline of pointer events)
  --autopilot           put the player's character under computer control
  --analytics FILE      write the match notifications to FILE as JSON lines
  --replay FILE         play a recorded match: in the window as it was seen; with run headless,
                        frame for frame, checking its state hashes (scene, seed and side come
                        from the recording)

Window only:
  --fullscreen          fullscreen on the current display
  --width W, --height H window size in screen units                                [1280x720]
  --screenshot FILE     step --frames frames (default 1) at the --dt frame time, save the last
                        one drawn as PNG and quit; --start, --input and --autopilot apply
                        (with --replay: its frame times, and --frames past its end is the end)
  --settings FILE       read and save the settings in FILE (a screenshot run only reads it)
  --open-settings       start with the settings box open
  --render-scale S      draw the 3D scene at the fraction S (0.25 to 1) of the window's width
                        and height, or auto: chosen from the frame time; the HUD is always at
                        full size (default: the settings' choice, auto; a screenshot run: 1)
  --pixel-cost N        for tests of the automatic scale: every pixel of the 3D scene costs N
                        more invisible fills (0 to 64)                                      [0]
  --record FILE         write the recording of the match to FILE (when it ends, when the next
                        one begins or the window closes; after "Play again" the file holds the
                        newest match), also in a screenshot run

In the window: drag (mouse or first finger) to steer, Esc pauses, M mutes, F2 the scene
inspector, F3 the debug overlay, F4 its navigation mesh. "Settings" on the start menu and in
the pause box sets the sound, the picture and the hints. The log, the match notifications and
the settings go to fusebox.log, analytics.jsonl and settings.json in the per-user data folder
unless --log-file / --analytics / --settings say. Every match played is recorded in replays/
there, one file per match (the newest 20 kept); the log has a state hash every 10 s of match
time.

sim only:
  --matches N           number of matches                                                [10]
  --side kid|maniac     the side the autopiloted player takes                            [kid]
  --jobs J              matches played in parallel processes                              [1]
  --json FILE           one JSON object per match: seed, side, difficulty, outcome, scores,
                        match time, counts, and the time and place of every repair, catch,
                        escape and stuck computer player
  --csv FILE            one row per match
  --report DIR          PNG pictures: a heatmap of catches, escapes and stucks over the map,
                        and the player's win rate with its 95 % interval
  The scene, --dt, --shuffle-order, --input and --analytics apply to every match; --log-file
  keeps each match's whole log as a block headed "# seed S". A scene or file that cannot be
  used stops sim before the first match. Progress: a bar on standard error when it is a
  terminal, else one line per match on standard output.

bake only:
  --out FILE            where the baked mesh goes (written whole or not at all); --scene says
                        which scene, a name or a .json path. A load reads NAME.navmesh from the
                        build's baked folder and takes it only if it was baked from exactly that
                        scene's geometry and navigation settings; otherwise it builds the mesh.

Exit codes:
  0  success
  1  the scene could not be loaded, or a file could not be read or written
  2  bad command line
  3  run --replay: the match went another way than the recording (the log says where)
)";
}

long long FramesFor(double seconds, const Options& o) {
  const double dt = std::clamp(static_cast<double>(o.dt), static_cast<double>(kMinFrameTime),
                               static_cast<double>(kMaxFrameTime));
  return static_cast<long long>(seconds / dt);
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  int i = 1;
  if (i < argc && argv[i][0] != '-') {
    o.command = argv[i++];
    if (o.command != "run" && o.command != "sim" && o.command != "bake") {
      error = "unknown command \"" + o.command + "\" (try --help)";
      return false;
    }
  }
  auto value = [&](const char* flag, std::string& out) -> bool {
    if (i + 1 >= argc) {
      error = std::string(flag) + " needs a value";
      return false;
    }
    out = argv[++i];
    return true;
  };
  for (; i < argc; ++i) {
    std::string a = argv[i], v;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--scene") {
      if (!value("--scene", o.scene)) return false;
    } else if (a == "--frames") {
      if (!value("--frames", v)) return false;
      if (!ParseInt(v, n) || n < 0) return error = "--frames takes a whole number >= 0", false;
      o.frames = n;
    } else if (a == "--dt") {
      if (!value("--dt", v)) return false;
      if (!ParseFloat(v, o.dt) || o.dt < kMinFrameTime || o.dt > kMaxFrameTime)
        return error = "--dt takes seconds from 0.0001 to 1", false;
      o.dtGiven = true;
    } else if (a == "--seed") {
      if (!value("--seed", v)) return false;
      if (!ParseInt(v, n) || n < -2147483648LL || n > 2147483647LL)
        return error = "--seed takes a 32-bit whole number", false;
      o.seed = static_cast<int>(n);
      o.seedGiven = true;
    } else if (a == "--log-level") {
      if (!value("--log-level", o.logLevel)) return false;
      if (o.logLevel != "info" && o.logLevel != "warning" && o.logLevel != "error")
        return error = "--log-level takes info, warning or error", false;
    } else if (a == "--log-file") {
      if (!value("--log-file", o.logFile)) return false;
    } else if (a == "--shuffle-order") {
      o.shuffleOrder = true;
    } else if (a == "--start") {
      if (!value("--start", o.start)) return false;
      if (o.start != "kid" && o.start != "maniac")
        return error = "--start takes kid or maniac", false;
    } else if (a == "--input") {
      if (!value("--input", o.inputFile)) return false;
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--analytics") {
      if (!value("--analytics", o.analyticsFile)) return false;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--width" || a == "--height") {
      if (!value(a.c_str(), v)) return false;
      if (!ParseInt(v, n) || n < 160 || n > 16384)
        return error = a + " takes a size from 160 to 16384", false;
      (a == "--width" ? o.width : o.height) = static_cast<int>(n);
    } else if (a == "--screenshot") {
      if (!value("--screenshot", o.screenshot)) return false;
    } else if (a == "--replay") {
      if (!value("--replay", o.replayFile)) return false;
    } else if (a == "--record") {
      if (!value("--record", o.recordFile)) return false;
    } else if (a == "--settings") {
      if (!value("--settings", o.settingsFile)) return false;
    } else if (a == "--open-settings") {
      o.openSettings = true;
    } else if (a == "--render-scale") {
      if (!value("--render-scale", v)) return false;
      if (v == "auto") {
        o.renderScale = 0;
      } else if (!ParseFloat(v, o.renderScale) || o.renderScale < 0.25f || o.renderScale > 1) {
        return error = "--render-scale takes auto or a fraction from 0.25 to 1", false;
      }
    } else if (a == "--pixel-cost") {
      if (!value("--pixel-cost", v)) return false;
      if (!ParseInt(v, n) || n < 0 || n > 64)
        return error = "--pixel-cost takes a whole number from 0 to 64", false;
      o.pixelCost = static_cast<int>(n);
    } else if (a == "--matches") {
      if (!value("--matches", v)) return false;
      if (!ParseInt(v, n) || n < 1 || n > 100000)
        return error = "--matches takes a whole number from 1 to 100000", false;
      o.matches = static_cast<int>(n);
    } else if (a == "--jobs") {
      if (!value("--jobs", v)) return false;
      if (!ParseInt(v, n) || n < 1 || n > 256)
        return error = "--jobs takes a whole number from 1 to 256", false;
      o.jobs = static_cast<int>(n);
    } else if (a == "--difficulty") {
      if (!value("--difficulty", o.difficulty)) return false;
      if (o.difficulty != "easy" && o.difficulty != "normal" && o.difficulty != "hard")
        return error = "--difficulty takes easy, normal or hard", false;
      o.difficultyGiven = true;
    } else if (a == "--json") {
      if (!value("--json", o.jsonFile)) return false;
    } else if (a == "--csv") {
      if (!value("--csv", o.csvFile)) return false;
    } else if (a == "--report") {
      if (!value("--report", o.reportDir)) return false;
    } else if (a == "--out") {
      if (!value("--out", o.outFile)) return false;
    } else if (a == "--side") {
      if (!value("--side", o.side)) return false;
      if (o.side != "kid" && o.side != "maniac") return error = "--side takes kid or maniac", false;
    } else {
      error = "unknown option \"" + a + "\" (try --help)";
      return false;
    }
  }
  if (o.command == "bake" && !o.help && o.outFile.empty())
    return error = "bake needs --out FILE", false;
  return true;
}

}  // namespace fb::app
