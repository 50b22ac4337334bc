// Every option of every command lives in the one table below (kOptions): its flag, the commands
// that take it, its range, its help line and how it is read. Help, ranges and errors are all
// worked out from that table, so the file is long on purpose: split, the table would scatter
// what one row says now.
#include "app/headless/Options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

#include "engine/compat/StdCompat.h"

#ifndef FUSEBOX_VERSION
// Takes effect only when the build has not defined the macro itself, for example on the compiler's
// command line; VersionText then returns "unknown".
#define FUSEBOX_VERSION "unknown"
#endif

namespace fb::app {

namespace {

// A new flag is one row of kOptions (its field in Options, the commands it serves, what its value
// must be and its help); a new command one bit here and one row of kCommands. The parser, its
// errors and every command's help come from those two tables.
//
// The commands, as bits: an option row names every command it serves.
enum Command : unsigned {
  // Each command is its own power of two, so a row can name several with | and a reader can test
  // one with &.
  kWindow = 1,
  kRun = 2,
  kSim = 4,
  kBake = 8,
  kServe = 16,
  kJoin = 32,
  // The sum of the six bits above (1 + 2 + 4 + 8 + 16 + 32). A seventh command with bit 64 has to
  // raise this to 127, or the rows marked kEvery, such as --help and exit codes 0 and 2, drop out
  // of its help page.
  kEvery = 63
};
// The commands that play or load a scene.
constexpr unsigned kScene = kWindow | kRun | kSim | kBake;

// A row of string literals. `about` is tested by its first character and `summary` is copied into
// strings, so neither may be null; an empty `about` leaves the closing paragraph out.
struct CommandSpec {
  const char* name;  // as typed after `fusebox`; "" is the window
  unsigned bit;
  const char* synopsis;  // its usage line
  const char* summary;   // what it does, in the list of commands (lines after the first indented)
  const char* about;     // said under its options, or ""
};

// The window's row has to stay first: UsageText falls back to kCommands[0] for a name it does not
// find. The order of the rows is also the order of the command list on the window's help page. A
// newline inside a summary starts an indented line there and becomes a space on the command's own
// page.
constexpr CommandSpec kCommands[] = {
    {"", kWindow, "fusebox [window options]", "play in a window",
     R"(In the window: drag (mouse or first finger) to steer, Esc pauses, M mutes, F2 the scene
inspector, F3 the debug overlay, F4 the navigation mesh. "Settings" on the start menu and in
the pause box sets the sound, the picture and the hints. The log, the match notifications and
the settings go to fusebox.log, analytics.jsonl and settings.json in the per-user data folder
unless --log-file / --analytics / --settings say. Every match played is recorded in replays/
there, one file per match (the newest 20 kept); the log has a state hash every 10 s of match
time.)"},
    {"run", kRun, "fusebox run [options]", "play headless and print the log",
     R"(run presses the side button of --start on the start menu, plays until the match is decided
(or --frames, or an hour of game time), and prints the result line: the outcome, both scores
and the reward.)"},
    {"sim", kSim, "fusebox sim [options]",
     "play many headless matches on autopilot, then a summary",
     R"(The scene, --dt, --shuffle-order, --input and --analytics apply to every match; --log-file
keeps each match's whole log as a block headed "# seed S"; match i plays seed --seed + i. A
scene or file that cannot be used stops sim before the first match. Progress: a bar on
standard error when it is a terminal, else one line per match on standard output. Results are
written as the matches finish, in seed order, into FILE.partial for --json and --csv, which
replaces FILE when the run is complete; stopped early (Ctrl-C, SIGTERM), sim leaves FILE as it
was and says how many finished matches FILE.partial holds.)"},
    {"bake", kBake, "fusebox bake --scene S --out FILE",
     "write the baked navigation mesh of a scene (the build\ndoes this for the shipped scenes)",
     R"(A load reads NAME.navmesh from the build's baked folder and takes it only if it was baked
from exactly that scene's geometry and navigation settings; otherwise it builds the mesh.)"},
    {"serve", kServe, "fusebox serve [--port N] [--dir DIR] [--bind ADDRESS] [room options]",
     "serve the browser build's site and the game's rooms\n(online matches) until Ctrl+C",
     R"(serve answers GET and HEAD for the files under --dir and nothing outside it: a file is sent
brotli- or gzip-compressed when the browser accepts it and DIR holds FILE.br or FILE.gz beside
it; names that carry their content's hash are cached for good, index.html, the service worker
and the manifest are checked on every visit. One line per request goes to standard output. A
phone on the network needs --bind 0.0.0.0, and installing the game or playing it offline
needs a secure context (https, or localhost): see the README.
The rooms are a WebSocket on the same port, at /rooms (`fusebox join`, the page): a room has a
code of ten characters, five seats (0 the maniac, 1-4 the kids), computer players in the empty
ones; its host picks their level and starts. Each match runs in a process of its own at the
game's 60 frames a second, the server deciding everything; a player who drops out is replaced
by a computer player and gets the seat back by joining again within a minute. Pages of this
server may open the socket; pages of other origins only by --allow-origin.)"},
    {"join", kJoin, "fusebox join URL (--new [--start-at N] | --room CODE) [options]",
     "take a seat in an online room of a `fusebox serve`,\nheadless, and print the result",
     R"(URL is the server's rooms address, ws://HOST[:PORT]/PATH (PORT 80 when left out). --new
creates a room, prints "Room: CODE" as its first line, and starts the match once --start-at
players sit (computer players take the empty seats); --room CODE takes a free seat of --side
in that room. During the match the seat is steered by --autopilot (the steering the game's
AI would choose for its character, over the client's copy of the match), by the pointer script
of --input (its frames counted from the match's first frame, the drag turned into steering as
the game turns it), or not at all (the character stands). At the end join prints the result line as
`fusebox run` does, from its own side's view.)"},
};

// Where a flag's value goes. A bool target with no value name is a switch.
// A list target takes the flag again and again, one value each time.
using Target =
    std::variant<bool Options::*, std::string Options::*, int Options::*, long long Options::*,
                 float Options::*, std::vector<std::string> Options::*>;

// The bound of a row that sets none. No whole number compares below minus infinity or above plus
// infinity, so the range test in Store passes without a special case.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The rows of kOptions fill this with designated initializers, which C++ wants in the order of
// declaration. Moving a field here means reordering the rows that name it.
struct OptionSpec {
  const char* flag;
  // ParseOptions treats a row as a switch only when the target is a bool and this is null. A bool
  // row with a value name would go on to Store, which has no branch for bool.
  const char* valueName;  // as the help shows the value ("K", "FILE"); nullptr: a switch
  unsigned commands;      // the commands whose help lists it
  Target target;
  // A number must lie in [min, max]; a word must be one of `choices` ("a|b|c"); other text is
  // taken as it is.
  double min = -kNoLimit, max = kNoLimit;
  // Looked at only for a string target. The same text serves twice: IsChoice checks the value
  // against it and ChoiceWords turns it into the wording of the error.
  const char* choices = nullptr;
  // Required for a row with a number target: Store appends it to a std::string when the value is
  // refused, and appending a null pointer is undefined.
  const char* takes = nullptr;     // what a number must be: the error reads "FLAG takes ..."
  // Tells a value the user typed from an equal default. With --start-at, for instance, 1 is both
  // the default and a legal value, and only this flag lets ParseOptions refuse it without --new.
  // It has no effect on a switch, which is handled before the point where it is set.
  bool Options::*given = nullptr;  // set when the flag is given
  const char* help = "";           // lines; the first one shows `fallback` at its end
  // Help text only: parsing never reads it. The value really used without the flag is the one the
  // field of Options starts with, so a change to either has to be made in both places.
  const char* fallback = nullptr;  // the value without the flag, shown in brackets
  // A second spelling that FindOption accepts as equal to `flag`. The help prints it after the
  // flag, as in "--help, -h"; errors name `flag` whichever was typed.
  const char* alias = nullptr;
  // A flag of two values ("--compare A B"): the second goes here.
  std::string Options::*second = nullptr;
};

// Every flag of every command, in the order the help lists them.
const OptionSpec kOptions[] = {
    {.flag = "--help",
     .commands = kEvery,
     .target = &Options::help,
     .help = "this text (after a command: that command's options)",
     .alias = "-h"},
    {.flag = "--version",
     .commands = kWindow,
     .target = &Options::version,
     .help = "print the program's version"},
    {.flag = "--scene",
     .valueName = "NAME|FILE",
     .commands = kScene,
     .target = &Options::scene,
     .help = "scene to load: a name in assets/scenes, or a .json path",
     .fallback = "Game2"},
    {.flag = "--frames",
     .valueName = "N",
     .commands = kWindow | kRun,
     .target = &Options::frames,
     .min = 0,
     .takes = "a whole number >= 0",
     .help = "frames to step (run: default until the match is decided; window: forever)"},
    {.flag = "--dt",
     .valueName = "S",
     .commands = kWindow | kRun | kSim,
     .target = &Options::dt,
     .min = kMinFrameTime,
     .max = kMaxFrameTime,
     .takes = "seconds from 0.0001 to 1",
     .given = &Options::dtGiven,
     .help = "frame time in seconds for headless frames (0.0001 to 1)\n"
             "(in the window: every frame counts as S, whatever it really took,\n"
             "so that a seed plays the same match each time)",
     .fallback = "0.016667"},
    {.flag = "--seed",
     .valueName = "K",
     .commands = kWindow | kRun | kSim,
     .target = &Options::seed,
     .min = -2147483648.0,
     .max = 2147483647.0,
     .takes = "a 32-bit whole number",
     .given = &Options::seedGiven,
     .help = "seed of the shared random generator (sim: of the first match)",
     .fallback = "0"},
    {.flag = "--log-level",
     .valueName = "info|warning|error",
     .commands = kWindow | kRun | kJoin,
     .target = &Options::logLevel,
     .choices = "info|warning|error",
     .help = "the least level of the log lines written",
     .fallback = "info"},
    {.flag = "--log-file",
     .valueName = "FILE",
     .commands = kWindow | kRun | kSim | kJoin,
     .target = &Options::logFile,
     .help = "also write the log to FILE (join: only there; it is the log of the\n"
             "autopilot's copy of the match)"},
    {.flag = "--shuffle-order",
     .commands = kWindow | kRun | kSim,
     .target = &Options::shuffleOrder,
     .help = "visit components in a random order within each frame phase"},
    {.flag = "--start",
     .valueName = "kid|maniac",
     .commands = kWindow | kRun,
     .target = &Options::start,
     .choices = "kid|maniac",
     .help = "press that side button on the start menu"},
    {.flag = "--difficulty",
     .valueName = "easy|normal|hard",
     .commands = kWindow | kRun | kSim | kJoin,
     .target = &Options::difficulty,
     .choices = "easy|normal|hard",
     .given = &Options::difficultyGiven,
     .help = "how the computer players and the clock are set (the window\n"
             "remembers the menu's choice, also between starts; join: the room's,\n"
             "set by the one who creates it)",
     .fallback = "normal"},
    {.flag = "--input",
     .valueName = "FILE",
     .commands = kWindow | kRun | kSim | kJoin,
     .target = &Options::inputFile,
     .help = "replay scripted pointer input (JSON timeline of pointer events)"},
    {.flag = "--autopilot",
     .commands = kWindow | kRun | kJoin,
     .target = &Options::autopilot,
     .help = "put the player's character under computer control"},
    {.flag = "--analytics",
     .valueName = "FILE",
     .commands = kWindow | kRun | kSim,
     .target = &Options::analyticsFile,
     .help = "write the match notifications to FILE as JSON lines"},
    {.flag = "--replay",
     .valueName = "FILE",
     .commands = kWindow | kRun,
     .target = &Options::replayFile,
     .help = "play a recorded match: in the window as it was seen; with run headless,\n"
             "frame for frame, checking its state hashes and stopping at the first that\n"
             "differs (scene, seed, side and difficulty come from the recording)"},
    {.flag = "--fullscreen",
     .commands = kWindow,
     .target = &Options::fullscreen,
     .help = "fullscreen on the current display"},
    {.flag = "--width",
     .valueName = "W",
     .commands = kWindow,
     .target = &Options::width,
     .min = 160,
     .max = 16384,
     .takes = "a size from 160 to 16384",
     .help = "window width in screen units",
     .fallback = "1280"},
    {.flag = "--height",
     .valueName = "H",
     .commands = kWindow,
     .target = &Options::height,
     .min = 160,
     .max = 16384,
     .takes = "a size from 160 to 16384",
     .help = "window height in screen units",
     .fallback = "720"},
    {.flag = "--screenshot",
     .valueName = "FILE",
     .commands = kWindow,
     .target = &Options::screenshot,
     .help = "step --frames frames (default 1) at the --dt frame time, save the last\n"
             "one drawn as PNG and quit; --start, --input and --autopilot apply\n"
             "(with --replay: its frame times, and --frames past its end is the end)"},
    {.flag = "--settings",
     .valueName = "FILE",
     .commands = kWindow,
     .target = &Options::settingsFile,
     .help = "read and save the settings in FILE (a screenshot run only reads it)"},
    {.flag = "--open-settings",
     .commands = kWindow,
     .target = &Options::openSettings,
     .help = "start with the settings box open"},
    {.flag = "--render-scale",
     .valueName = "S",
     .commands = kWindow,
     .target = &Options::renderScale,
     .min = 0,
     .max = 1,
     .takes = "0 (automatic) or a fraction up to 1",
     .given = &Options::renderScaleGiven,
     .help = "the 3D scene at the fraction S of the window's size (0.25 at\n"
             "least; 0: chosen from the frame time); the HUD always at full size.\n"
             "Without it: the settings' choice (automatic); a screenshot run: 1"},
    {.flag = "--pixel-cost",
     .valueName = "N",
     .commands = kWindow,
     .target = &Options::pixelCost,
     .min = 0,
     .max = 64,
     .takes = "a whole number from 0 to 64",
     .help = "tests of the automatic scale: every pixel of the 3D scene costs\n"
             "N more invisible fills",
     .fallback = "0"},
    {.flag = "--record",
     .valueName = "FILE",
     .commands = kWindow,
     .target = &Options::recordFile,
     .help = "write the recording of the match to FILE (when it ends, when the next\n"
             "one begins or the window closes; after \"Play again\" the file holds the\n"
             "newest match), also in a screenshot run"},
    {.flag = "--matches",
     .valueName = "N",
     .commands = kSim,
     .target = &Options::matches,
     .min = 1,
     .max = 100000,
     .takes = "a whole number from 1 to 100000",
     .help = "number of matches",
     .fallback = "10"},
    {.flag = "--side",
     .valueName = "kid|maniac",
     .commands = kSim | kJoin,
     .target = &Options::side,
     .choices = "kid|maniac",
     .help = "the side the autopiloted player takes (join: the seat taken)",
     .fallback = "kid"},
    {.flag = "--jobs",
     .valueName = "J",
     .commands = kSim,
     .target = &Options::jobs,
     .min = 1,
     .max = 256,
     .takes = "a whole number from 1 to 256",
     .help = "matches played in parallel processes",
     .fallback = "1"},
    {.flag = "--json",
     .valueName = "FILE",
     .commands = kSim,
     .target = &Options::jsonFile,
     .help = "one JSON object per match: seed, side, difficulty, outcome, scores,\n"
             "match time, counts, and the time and place of every repair, catch,\n"
             "escape and stuck computer player"},
    {.flag = "--csv",
     .valueName = "FILE",
     .commands = kSim,
     .target = &Options::csvFile,
     .help = "one row per match"},
    {.flag = "--report",
     .valueName = "DIR",
     .commands = kSim,
     .target = &Options::reportDir,
     .help = "a balance report: DIR/index.html (open it in a browser) with the\n"
             "player's win rate per side and difficulty, heatmaps of catches,\n"
             "escapes and stuck computer players over the map's walls and placed\n"
             "objects on one scale per kind, and a table of figures per cell; the\n"
             "pictures also as PNG files. Runs for other sides and levels into the\n"
             "same DIR join the same report"},
    {.flag = "--compare",
     .valueName = "A B",
     .commands = kSim,
     .target = &Options::compareA,
     .help = "play nothing: compare two --json results files (two builds, two\n"
             "levels, two maps): win-rate and per-match differences with their\n"
             "significance; with --report DIR also DIR/compare.html with maps of\n"
             "where each kind of event grew or shrank (--scene names the map)",
     .second = &Options::compareB},
    {.flag = "--out",
     .valueName = "FILE",
     .commands = kBake,
     .target = &Options::outFile,
     .help = "where the baked mesh goes (written whole or not at all)"},
    {.flag = "--port",
     .valueName = "N",
     .commands = kServe,
     .target = &Options::port,
     .min = 0,
     .max = 65535,
     .takes = "a port from 0 to 65535",
     .help = "the TCP port to listen on (0: any free one, printed at the start)",
     .fallback = "8080"},
    {.flag = "--dir",
     .valueName = "DIR",
     .commands = kServe,
     .target = &Options::siteDir,
     .help = "the folder to serve",
     .fallback = "build/web/site"},
    {.flag = "--bind",
     .valueName = "ADDRESS",
     .commands = kServe,
     .target = &Options::bindAddress,
     .help = "the address to listen on (0.0.0.0: every network of this computer)",
     .fallback = "127.0.0.1"},
    {.flag = "--allow-origin",
     .valueName = "ORIGIN",
     .commands = kServe,
     .target = &Options::allowOrigins,
     .help = "a page of another origin that may open the rooms\n"
             "(\"https://fusebox.example\"; again for each); this server's own may"},
    {.flag = "--replays",
     .valueName = "DIR",
     .commands = kServe,
     .target = &Options::replayDir,
     .given = &Options::replayDirGiven,
     .help = "the folder every online match's replay is kept in (made when missing)\n"
             "as START-NNNNNN-CODE.json: the server's start time, its count of rooms, the code",
     .fallback = "online-replays"},
    {.flag = "--max-rooms",
     .valueName = "N",
     .commands = kServe,
     .target = &Options::maxRooms,
     .min = 1,
     .max = 1000,
     .takes = "a whole number from 1 to 1000",
     .help = "rooms held at once (each match runs in a process of its own)",
     .fallback = "32"},
    {.flag = "--max-players",
     .valueName = "N",
     .commands = kServe,
     .target = &Options::maxPlayers,
     .min = 1,
     .max = 100000,
     .takes = "a whole number from 1 to 100000",
     .help = "rooms' sockets open at once (more are refused with 503)",
     .fallback = "256"},
    {.flag = "--rooms-per-address",
     .valueName = "N",
     .commands = kServe,
     .target = &Options::roomsPerAddress,
     .min = 1,
     .max = 100000,
     .takes = "a whole number from 1 to 100000",
     .help = "rooms one network address may make at once, and again each minute\n"
             "(a load test from one machine wants as many as it makes)",
     .fallback = "5"},
    {.flag = "--time-scale",
     .valueName = "X",
     .commands = kServe,
     .target = &Options::timeScale,
     .min = 0.01,
     .max = 100,
     .takes = "a number from 0.01 to 100",
     .help = "play the rooms' matches X times as fast as real time\n"
             "(for tests and benchmarks; players want 1)",
     .fallback = "1"},
    {.flag = "--redis",
     .valueName = "URL",
     .commands = kServe,
     .target = &Options::redisUrl,
     .help = "share the rooms with other servers through Redis\n"
             "(redis://HOST[:PORT][/DB]; a password only from FUSEBOX_REDIS_PASSWORD);\n"
             "needs --public-url"},
    {.flag = "--public-url",
     .valueName = "URL",
     .commands = kServe,
     .target = &Options::publicUrl,
     .help = "where other servers send players to this server's rooms\n"
             "(ws://HOST:PORT or wss://...; /rooms is added when no path is given)"},
    {.flag = "--new",
     .commands = kJoin,
     .target = &Options::newRoom,
     .help = "create a room and hold its host's seat"},
    {.flag = "--room",
     .valueName = "CODE",
     .commands = kJoin,
     .target = &Options::roomCode,
     .help = "the code of the room to join"},
    {.flag = "--start-at",
     .valueName = "N",
     .commands = kJoin,
     .target = &Options::startAt,
     .min = 1,
     .max = 5,
     .takes = "a number of players from 1 to 5",
     .given = &Options::startAtGiven,
     .help = "with --new: start the match once N players sit (the host counted)",
     .fallback = "1"},
};

// One code may have several rows with different command bits, so that each command's help gives
// the meaning the code has there.
struct ExitCode {
  int code;
  unsigned commands;
  const char* meaning;
};

// Filtered by command when printed. For run (bit 2) the rows 0, 1 with the kScene text, 2 and 3
// remain; for sim (bit 4) they are 0, 1 with the same text, 2 and 130.
constexpr ExitCode kExitCodes[] = {
    {0, kEvery, "success"},
    {1, kScene, "the scene could not be loaded, or a file could not be read or written"},
    {1, kServe, "the folder is missing, the port cannot be listened on, or the map does not load"},
    {1, kJoin, "the server cannot be reached, refuses the room or seat, or goes before the result"},
    {2, kEvery, "bad command line"},
    {3, kRun, "run --replay: the match went another way than the recording (the log says where)"},
    {130, kSim, "sim stopped by SIGINT (143: by SIGTERM); the finished matches are kept"},
};

// "a|b|c" as "a, b or c".
std::string ChoiceWords(std::string_view choices) {
  // Views into `choices`, not copies; they are used only before the function returns.
  std::vector<std::string_view> words;
  // The end is tested inside the loop, after a word is taken, so the last word, or the only one in
  // a text without a bar, is kept too.
  for (size_t at = 0;;) {
    const size_t bar = choices.find('|', at);
    words.push_back(choices.substr(at, bar == std::string_view::npos ? bar : bar - at));
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last separator differs from the others: "info|warning|error" becomes "info, warning or
    // error", and "kid|maniac" becomes "kid or maniac" with no comma.
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

// Compares whole words and respects case. For "easy|normal|hard", neither "eas" nor "Easy" nor
// "easy|normal" is a choice, which a plain search for the word inside the text would get wrong for
// the first and the last.
bool IsChoice(std::string_view choices, std::string_view word) {
  for (size_t at = 0;;) {
    const size_t bar = choices.find('|', at);
    // With no further bar the count passed is npos, which makes substr take the rest of the text.
    if (choices.substr(at, bar == std::string_view::npos ? bar : bar - at) == word) return true;
    // Must come after the comparison, or the last word of the list would never be accepted.
    if (bar == std::string_view::npos) return false;
    at = bar + 1;
  }
}

// Needs the exact name. The empty name finds the window's row, which is how an Options without a
// command gets its help page. The pointer goes into the static table and stays valid.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Exact match only: a shortened flag such as "--full" is not taken for "--fullscreen".
// ParseOptions cuts off an "=value" part before calling this.
const OptionSpec* FindOption(std::string_view flag) {
  // The alias is checked for null first, because comparing a string_view with a null pointer would
  // read through it.
  for (const OptionSpec& o : kOptions)
    if (flag == o.flag || (o.alias && flag == o.alias)) return &o;
  return nullptr;
}

// Stores `text` as the option's value; on a value outside what it takes, says so in `error`.
bool Store(const OptionSpec& spec, const std::string& text, Options& o, std::string& error) {
  // The two ends of the error messages; the middle is the row's `takes` text or its choices.
  // "--jobs 0" gives: --jobs takes a whole number from 1 to 256, not "0".
  const std::string bad = std::string(spec.flag) + " takes ";
  const std::string given = ", not \"" + text + "\"";
  // A list takes the text as it is, with no choices or range, and keeps the values given before
  // it. The other targets are overwritten, so for them the last use of a flag wins.
  if (auto* list = std::get_if<std::vector<std::string> Options::*>(&spec.target)) {
    (o.*(*list)).push_back(text);
    return true;
  }
  if (auto* s = std::get_if<std::string Options::*>(&spec.target)) {
    // Without `choices` any text is accepted, the empty one included. A refused word leaves the
    // field as it was.
    if (spec.choices && !IsChoice(spec.choices, text)) {
      error = bad + ChoiceWords(spec.choices) + given;
      return false;
    }
    o.*(*s) = text;
    return true;
  }
  // The number parsers stop at the first character they cannot use and report where. Comparing
  // that place with the end is what refuses "12x", which would otherwise be read as 12.
  const char* end = text.data() + text.size();
  if (auto* f = std::get_if<float Options::*>(&spec.target)) {
    float v = 0;
    auto r = FromChars(text.data(), end, v);
    // The finiteness test is needed beside the range: a NaN is neither below min nor above max, so
    // the two comparisons alone would let it through.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v < spec.min || v > spec.max) {
      error = bad + spec.takes + given;
      return false;
    }
    o.*(*f) = v;
    return true;
  }
  // Whole numbers are read at full width first and narrowed only after the range test. "--seed
  // 3000000000" is read as that number and refused against 2147483647, rather than wrapping into a
  // negative seed.
  long long n = 0;
  // std::from_chars reads decimal digits with an optional minus. A leading plus or space, an empty
  // text and a number too large for long long all fail here and get the same message as a value
  // out of range.
  auto r = std::from_chars(text.data(), end, n);
  if (r.ec != std::errc() || r.ptr != end || static_cast<double>(n) < spec.min ||
      static_cast<double>(n) > spec.max) {
    error = bad + spec.takes + given;
    return false;
  }
  if (auto* i = std::get_if<int Options::*>(&spec.target)) {
    // The cast checks nothing itself; it relies on the row's min and max. A row with an int target
    // therefore needs both bounds inside the range of int, as --seed has.
    o.*(*i) = static_cast<int>(n);
  } else {
    // long long is the one alternative left at this point. A type added to Target needs its own
    // branch further up, or std::get throws here.
    o.*std::get<long long Options::*>(spec.target) = n;
  }
  return true;
}

// One option's lines of help: the flag and its value at the left, the help beside it, the
// default in brackets at the end of the first line.
void AppendOption(std::string& out, const OptionSpec& spec) {
  // The help text begins after 24 characters, and the bracketed default ends at the 94th where the
  // line leaves room for it.
  constexpr size_t kHelpColumn = 24, kRightEdge = 94;
  std::string left = "  " + std::string(spec.flag);
  if (spec.alias) left += ", " + std::string(spec.alias);
  if (spec.valueName) left += " " + std::string(spec.valueName);
  // Keeps at least two spaces between flag and help. "  --port N" has 10 characters and is padded
  // with 14; "  --rooms-per-address N" has 23, one too many, so its help starts on the next line
  // at the same column.
  left += left.size() + 2 > kHelpColumn ? std::string("\n") + std::string(kHelpColumn, ' ')
                                        : std::string(kHelpColumn - left.size(), ' ');
  std::string_view help = spec.help;
  bool first = true;
  while (true) {
    const size_t nl = help.find('\n');
    std::string line(help.substr(0, nl));
    // Only the first line of the help carries the default, even when more lines follow.
    if (first && spec.fallback) {
      const std::string tag = "[" + std::string(spec.fallback) + "]";
      const size_t used = kHelpColumn + line.size();
      // Pushes the tag to the right edge when there is room for it and one space. For --matches
      // the text ends at 24 + 17 = 41 and "[10]" takes 4, so 49 spaces go between. For --port the
      // text ends at 89 and "[8080]" would reach 96, so a single space is used and the line runs
      // past the edge.
      line += used + 1 + tag.size() <= kRightEdge ? std::string(kRightEdge - used - tag.size(), ' ')
                                                  : std::string(" ");
      line += tag;
    }
    // `left` already ends at the help column, whether by padding or by its own line break, so only
    // the later lines need the indent.
    out += (first ? left : std::string(kHelpColumn, ' ')) + line + "\n";
    first = false;
    // Has to leave before the next statement: npos + 1 wraps to 0, which would remove nothing and
    // repeat the last line forever.
    if (nl == std::string_view::npos) break;
    help.remove_prefix(nl + 1);
  }
}

// `bit` is a single command's bit; a row is printed when its mask contains it.
void AppendExitCodes(std::string& out, unsigned bit) {
  out += "\nExit codes:\n";
  for (const ExitCode& e : kExitCodes)
    if (e.commands & bit) out += "  " + std::to_string(e.code) + "  " + e.meaning + "\n";
}

}  // namespace

// Points at a string literal, so the caller has nothing to free.
const char* VersionText() { return FUSEBOX_VERSION; }

// Builds the whole page as one string and prints nothing itself. An unknown command gets the
// window's page, not an error; refusing the name is left to ParseOptions.
std::string UsageText(const std::string& command) {
  const CommandSpec* c = FindCommand(command);
  if (!c) c = &kCommands[0];
  std::string out;
  // The window's page doubles as the program's front page: it alone lists the commands, before its
  // own options.
  if (c->bit == kWindow) {
    out += "Fusebox: one maniac, four kids, six generators, two exits.\n\nUsage:\n";
    // Writes one row of that list, with the usage at the left and the summary from column 40, and
    // appends it to `out`, which it holds by reference.
    auto entry = [&](const std::string& usage, std::string_view summary) {
      std::string line = "  " + usage;
      // "  fusebox sim [options]" has 23 characters and gets 17 spaces. A usage of 40 or more,
      // such as that of serve, gets one space and its summary simply follows.
      line += std::string(line.size() < 40 ? 40 - line.size() : 1, ' ');
      // Each newline in the summary ends a line of output and starts the next with 40 spaces. The
      // piece after the last newline, or a summary without one, is written after the loop.
      for (size_t nl; (nl = summary.find('\n')) != std::string_view::npos;) {
        out += line + std::string(summary.substr(0, nl)) + "\n";
        line = std::string(40, ' ');
        summary.remove_prefix(nl + 1);
      }
      out += line + std::string(summary) + "\n";
    };
    for (const CommandSpec& k : kCommands) entry(k.synopsis, k.summary);
    entry("fusebox COMMAND --help", "the options of that command");
    entry("fusebox --version", "the program's version");
    out += "\nWindow options:\n";
  } else {
    std::string summary = c->summary;
    // Here the summary is part of a sentence, so the line breaks meant for the command list become
    // spaces. It works on a copy because the table is constant.
    std::replace(summary.begin(), summary.end(), '\n', ' ');
    out += "fusebox " + std::string(c->name) + ": " + summary + ".\n\nUsage: " + c->synopsis +
           "\n\nOptions:\n";
  }
  for (const OptionSpec& spec : kOptions)
    if (spec.commands & c->bit) AppendOption(out, spec);
  if (*c->about) out += "\n" + std::string(c->about) + "\n";
  AppendExitCodes(out, c->bit);
  return out;
}

// Writes the arguments so that a POSIX shell splits the line back into the same ones. Plain words
// stay as they are, which keeps usual command lines readable.
std::string QuoteCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i) line += ' ';
    // Anything outside this list, such as a space, $, * or a quote, puts the whole argument in
    // single quotes. An empty argument is quoted too, since written bare it would vanish from the
    // line.
    if (!a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789-_./=:,+@%") == std::string::npos) {
      line += a;
      continue;
    }
    line += '\'';
    // Nothing can be escaped inside single quotes, so a quote in the argument closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// Counts whole frames only: 1 second at a frame time of 0.3 is 3 frames, and the rest is dropped.
long long FramesFor(double seconds, const Options& o) {
  // Store has already checked a typed --dt, but the field can also be set without it. The clamp
  // keeps the divisor above zero for such a value.
  const double dt = std::clamp(static_cast<double>(o.dt), static_cast<double>(kMinFrameTime),
                               static_cast<double>(kMaxFrameTime));
  return static_cast<long long>(seconds / dt);
}

// Reads left to right and stops at the first error. Options accepted before that point are already
// in `o`, so after a false return `o` is only partly filled and `error` is what counts.
bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  int i = 1;
  // The command is recognised only as the first argument. An empty argument enters here as well,
  // since its first character is the terminator and not a dash.
  if (i < argc && argv[i][0] != '-') {
    o.command = argv[i++];
    // The empty name needs its own test: FindCommand would find the window's row for it and let an
    // empty argument pass as a command.
    if (o.command.empty() || !FindCommand(o.command)) {
      error = "unknown command \"" + o.command + "\" (try --help)";
      return false;
    }
  }
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // "--flag=value" is the same as "--flag value".
    std::string inlineValue;
    // Kept apart from the text because an inline value may be empty: "--log-file=" gives an empty
    // value and does not take the next argument instead.
    bool hasInline = false;
    // Splits at the first "=" only, so "--json=a=b.json" gives the value "a=b.json". Arguments
    // that do not begin with two dashes are left whole, which matters for a server address that
    // contains "=".
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      // The value is copied out before the resize cuts it off.
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
      hasInline = true;
    }
    // join's one word without a dash is the server's address.
    if (o.command == "join" && !arg.empty() && arg[0] != '-') {
      if (!o.url.empty()) {
        error = "join takes one server address, not also \"" + arg + "\"";
        return false;
      }
      o.url = arg;
      continue;
    }
    const OptionSpec* spec = FindOption(arg);
    if (!spec) {
      error = "unknown option \"" + arg + "\" (try --help)";
      return false;
    }
    // Switches end their turn here, before the code that takes a value, so the argument after a
    // switch is read as an argument of its own.
    if (auto* on = std::get_if<bool Options::*>(&spec->target); on && !spec->valueName) {
      // A switch can only be turned on: "--fullscreen=1" is refused, and so is "--fullscreen=0".
      if (hasInline) {
        error = std::string(spec->flag) + " takes no value";
        return false;
      }
      o.*(*on) = true;
      continue;
    }
    if (!hasInline && i + 1 >= argc) {
      error = std::string(spec->flag) + " needs a value";
      return false;
    }
    // The next argument is the value whatever it begins with, so "--seed -5" works. The index
    // moves only when there was no inline value, because the other side of the conditional is not
    // evaluated.
    if (!Store(*spec, hasInline ? inlineValue : std::string(argv[++i]), o, error)) return false;
    if (spec->second) {
      // The first value is already stored by now. The "=" form is refused for a flag with two
      // values, so "--compare=A B" ends in this error even though two values are there.
      if (hasInline || i + 1 >= argc) {
        error = std::string(spec->flag) + " needs two values (" + spec->valueName + ")";
        return false;
      }
      // Stored directly and not through Store, so choices or a range on the row would not apply to
      // the second value.
      o.*(spec->second) = argv[++i];
    }
    // Reached only when the flag's values were accepted.
    if (spec->given) o.*(spec->given) = true;
  }
  // Rules between options wait until the whole line is read, so that the order of the flags does
  // not matter. Asking for help skips them, which lets "bake --help" work without --out. In the
  // return, the comma operator sets `error` first and then yields false.
  if (o.command == "bake" && !o.help && !o.version && o.outFile.empty())
    return error = "bake needs --out FILE", false;
  if (o.command == "join" && !o.help) {
    if (o.url.empty())
      return error = "join needs the server's address (ws://HOST:PORT/PATH)", false;
    // True when both are given or neither is: with only --new the sides are true and false, with
    // only --room false and true, and both of those pass.
    if (o.newRoom == !o.roomCode.empty())
      return error = "join takes either --new or --room CODE", false;
    // Tests whether the flag was typed, not its value, since the default cannot be told from a
    // typed 1.
    if (o.startAtGiven && !o.newRoom)
      return error = "--start-at is for the room's host (with --new)", false;
    // Both would steer the same seat, so join wants one source or none; with none the character
    // stands.
    if (o.autopilot && !o.inputFile.empty())
      return error = "join takes --autopilot or --input FILE, not both", false;
  }
  return true;
}

}  // namespace fb::app
