// The command line's table: what each flag takes, the one message a bad one gets, and the help
// each command prints from the same table.
#include "app/headless/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ParamName.h"

namespace {

using fb::app::Options;

// Builds what main would receive: the program's name first, then the row's words, then a null
// pointer. The words are taken by value because the parser gets writable char pointers, which
// data() gives only on strings this function owns. Those strings die on return, while the tests
// read the parsed fields afterwards, so Options must not keep pointers into argv.
bool Parse(std::vector<std::string> args, Options& o, std::string& error) {
  // The name goes in before any pointer is gathered. Inserting later would move the strings, and a
  // short string keeps its characters inside itself, so pointers already taken would dangle.
  args.insert(args.begin(), "fusebox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted: for {"fly"} the count passed is 2 while argv holds 3 entries,
  // as main's own argv does.
  argv.push_back(nullptr);
  return fb::app::ParseOptions(static_cast<int>(args.size()), argv.data(), o, error);
}

// One refused command line. The error is compared in full, so a change to a single character of a
// message fails its row.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // the whole message
};
// GoogleTest prints a parameter through this when a row fails; without it the failure would show
// the struct's raw bytes. It stands in the same namespace as the struct so that argument-dependent
// lookup finds it.
std::ostream& operator<<(std::ostream& os, const BadCase& c) { return os << c.name; }

// Empty because the rows need no shared set-up; TEST_P only needs a class that carries the
// parameter type.
class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

// Rows: each kind of value a flag can take, just outside its range on either side, not a number
// at all, a number with something after it, a missing value and a word that is not one of the
// flag's words; the wordings scripts look for stay as they were.
TEST_P(BadCommandLine, is_refused_with_the_flag_and_what_it_takes) {
  const BadCase& c = GetParam();
  Options o;
  std::string error;
  // An EXPECT, not an ASSERT, so the message is still compared when a bad line is wrongly
  // accepted, and one run reports both.
  EXPECT_FALSE(Parse(c.args, o, error));
  EXPECT_EQ(error, c.error);
}

// The numbers sit one step outside each range: 2147483648 is 2^31, one more than a 32-bit integer
// holds, and -2147483649 is one less. "--frames -1" shows that the word after a flag is its value
// even when it begins with a dash. "--dt=" gives an empty value and gets the range message, while
// a bare "--seed" at the end gets "needs a value". "Kid" is refused because the words are
// case-sensitive. The join rows at the end break rules between flags, not the range of one.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine,
    ::testing::Values(
        BadCase{"UnknownCommand", {"fly"}, "unknown command \"fly\" (try --help)"},
        BadCase{"UnknownFlag", {"run", "--bogus"}, "unknown option \"--bogus\" (try --help)"},
        BadCase{"UnknownFlagWithValue",
                {"run", "--bogus=1"},
                "unknown option \"--bogus\" (try --help)"},
        BadCase{"MissingValue", {"run", "--seed"}, "--seed needs a value"},
        BadCase{"MissingValueOfAWord", {"sim", "--side"}, "--side needs a value"},
        BadCase{"SwitchWithAValue", {"run", "--autopilot=1"}, "--autopilot takes no value"},
        BadCase{"NegativeFrames",
                {"run", "--frames", "-1"},
                "--frames takes a whole number >= 0, not \"-1\""},
        BadCase{"FramesNotANumber",
                {"run", "--frames", "ten"},
                "--frames takes a whole number >= 0, not \"ten\""},
        BadCase{"FramesWithATail",
                {"run", "--frames", "10x"},
                "--frames takes a whole number >= 0, not \"10x\""},
        BadCase{"SeedAboveInt32",
                {"run", "--seed", "2147483648"},
                "--seed takes a 32-bit whole number, not \"2147483648\""},
        BadCase{"SeedBelowInt32",
                {"run", "--seed=-2147483649"},
                "--seed takes a 32-bit whole number, not \"-2147483649\""},
        BadCase{"SeedAFraction",
                {"run", "--seed", "1.5"},
                "--seed takes a 32-bit whole number, not \"1.5\""},
        BadCase{"FrameTimeBelowTheFloor",
                {"run", "--dt", "0.00005"},
                "--dt takes seconds from 0.0001 to 1, not \"0.00005\""},
        BadCase{"FrameTimeAboveOne",
                {"run", "--dt", "1.0001"},
                "--dt takes seconds from 0.0001 to 1, not \"1.0001\""},
        BadCase{"FrameTimeInfinite",
                {"run", "--dt", "inf"},
                "--dt takes seconds from 0.0001 to 1, not \"inf\""},
        BadCase{
            "FrameTimeEmpty", {"run", "--dt="}, "--dt takes seconds from 0.0001 to 1, not \"\""},
        BadCase{"WidthTooSmall",
                {"--width", "159"},
                "--width takes a size from 160 to 16384, not \"159\""},
        BadCase{"HeightTooLarge",
                {"--height", "16385"},
                "--height takes a size from 160 to 16384, not \"16385\""},
        BadCase{"NoMatches",
                {"sim", "--matches", "0"},
                "--matches takes a whole number from 1 to 100000, not \"0\""},
        BadCase{"TooManyMatches",
                {"sim", "--matches", "100001"},
                "--matches takes a whole number from 1 to 100000, not \"100001\""},
        BadCase{"TooManyJobs",
                {"sim", "--jobs", "257"},
                "--jobs takes a whole number from 1 to 256, not \"257\""},
        BadCase{"LogLevel",
                {"run", "--log-level", "debug"},
                "--log-level takes info, warning or error, not \"debug\""},
        BadCase{"Start", {"run", "--start", "Kid"}, "--start takes kid or maniac, not \"Kid\""},
        BadCase{"Side", {"sim", "--side", "ghost"}, "--side takes kid or maniac, not \"ghost\""},
        BadCase{"Difficulty",
                {"sim", "--difficulty", "brutal"},
                "--difficulty takes easy, normal or hard, not \"brutal\""},
        BadCase{"BakeWithoutOut", {"bake", "--scene", "Game2"}, "bake needs --out FILE"},
        BadCase{"NoPlayers",
                {"serve", "--max-players", "0"},
                "--max-players takes a whole number from 1 to 100000, not \"0\""},
        BadCase{"NoRoomsPerAddress",
                {"serve", "--rooms-per-address", "0"},
                "--rooms-per-address takes a whole number from 1 to 100000, not \"0\""},
        BadCase{"JoinWithoutAddress",
                {"join", "--new"},
                "join needs the server's address (ws://HOST:PORT/PATH)"},
        BadCase{"JoinTwoAddresses",
                {"join", "ws://a/", "ws://b/", "--new"},
                "join takes one server address, not also \"ws://b/\""},
        BadCase{
            "JoinNeitherNewNorRoom", {"join", "ws://a/"}, "join takes either --new or --room CODE"},
        BadCase{"JoinBothNewAndRoom",
                {"join", "ws://a/", "--new", "--room", "X"},
                "join takes either --new or --room CODE"},
        BadCase{"StartAtWithoutNew",
                {"join", "ws://a/", "--room", "X", "--start-at", "2"},
                "--start-at is for the room's host (with --new)"},
        BadCase{"StartAtZero",
                {"join", "ws://a/", "--new", "--start-at", "0"},
                "--start-at takes a number of players from 1 to 5, not \"0\""},
        BadCase{"StartAtSix",
                {"join", "ws://a/", "--new", "--start-at=6"},
                "--start-at takes a number of players from 1 to 5, not \"6\""},
        BadCase{"JoinTwoSteerings",
                {"join", "ws://a/", "--new", "--autopilot", "--input", "i.json"},
                "join takes --autopilot or --input FILE, not both"}),
    fbtest::ParamName());

// Values at the ends of their ranges are taken, in both spellings, and land in their fields
// with the marks that say they were given.
TEST(Options, values_at_the_ends_of_their_ranges_are_taken) {
  Options o;
  std::string error;
  // An ASSERT, because the field checks below mean nothing after a failed parse; the parser's
  // message is printed to say why it failed.
  ASSERT_TRUE(
      Parse({"sim", "--dt", "0.0001", "--seed=-2147483648", "--matches", "100000", "--jobs=256",
             "--difficulty", "hard", "--side", "maniac", "--json", "a=b.jsonl", "--shuffle-order"},
            o, error))
      << error;
  EXPECT_EQ(o.command, "sim");
  // 0.0001 has no exact binary form, so the comparison allows the last few bits to differ.
  EXPECT_FLOAT_EQ(o.dt, 0.0001f);
  EXPECT_TRUE(o.dtGiven);
  // The minus applies to 2147483648, which does not fit a 32-bit int; LL makes the literal 64 bits
  // wide, so the result is exactly the lowest seed taken.
  EXPECT_EQ(o.seed, -2147483648LL);
  EXPECT_TRUE(o.seedGiven);
  EXPECT_EQ(o.matches, 100000);
  EXPECT_EQ(o.jobs, 256);
  EXPECT_EQ(o.difficulty, "hard");
  EXPECT_TRUE(o.difficultyGiven);
  EXPECT_EQ(o.side, "maniac");
  EXPECT_EQ(o.jsonFile, "a=b.jsonl") << "only a flag is split at '='";
  EXPECT_TRUE(o.shuffleOrder);

  // A fresh object: the first parse set seedGiven and difficultyGiven in the other one, and the
  // checks below need to see them stay false.
  Options w;
  ASSERT_TRUE(Parse(
      {"--width", "160", "--height=16384", "--dt", "1", "--frames", "0", "--fullscreen", "-h"}, w,
      error))
      << error;
  // With no command word on the line the command stays empty, which is also the key for the
  // window's help in the table further down.
  EXPECT_EQ(w.command, "");
  EXPECT_EQ(w.width, 160);
  EXPECT_EQ(w.height, 16384);
  EXPECT_FLOAT_EQ(w.dt, 1.0f);
  EXPECT_EQ(w.frames, 0);
  EXPECT_TRUE(w.fullscreen);
  EXPECT_TRUE(w.help);
  EXPECT_FALSE(w.seedGiven);
  EXPECT_FALSE(w.difficultyGiven);
}

// join's address is its one word without a dash, wherever it stands among the flags.
TEST(Options, join_takes_its_address_and_room_flags) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"join", "--new", "ws://127.0.0.1:8080/rooms", "--side", "maniac", "--start-at",
                     "5", "--autopilot", "--difficulty", "hard"},
                    o, error))
      << error;
  EXPECT_EQ(o.command, "join");
  // "maniac", "5" and "hard" have no dash either, but each is used up as the value of the flag
  // before it, so the address is the one word left over.
  EXPECT_EQ(o.url, "ws://127.0.0.1:8080/rooms");
  EXPECT_TRUE(o.newRoom);
  EXPECT_EQ(o.side, "maniac");
  // 5 is the top of the range; 6 is refused in the table above.
  EXPECT_EQ(o.startAt, 5);
  EXPECT_TRUE(o.autopilot);
  EXPECT_EQ(o.difficulty, "hard");

  // The other way to join: a room code in place of --new, and an input file in place of
  // --autopilot.
  Options k;
  ASSERT_TRUE(
      Parse({"join", "ws://h/", "--room", "ABCD-EFGH-12", "--input", "drag.json"}, k, error))
      << error;
  EXPECT_EQ(k.roomCode, "ABCD-EFGH-12");
  EXPECT_EQ(k.inputFile, "drag.json");
  // Neither --side nor --start-at was given, so these are the defaults. A starting value of 1 must
  // not count as a given --start-at, or every join with --room would be refused as not being the
  // host.
  EXPECT_EQ(k.side, "kid");
  EXPECT_EQ(k.startAt, 1);
  EXPECT_FALSE(k.newRoom);

  // This line also lacks both --new and --room, so asking for help has to lift that rule too.
  Options h;
  EXPECT_TRUE(Parse({"join", "--help"}, h, error)) << "help needs no address: " << error;
}

// Both lists are plain substrings. An entry with two leading spaces, such as "  --matches", is
// meant to match an option's own row, so a flag named after a single space in running text does
// not count. "  3  " looks for the row of exit code 3 in the same way.
struct HelpCase {
  const char* name;
  std::string command;
  std::vector<std::string> has;    // flags and lines this command's help shows
  std::vector<std::string> lacks;  // other commands' option rows it leaves out
};
std::ostream& operator<<(std::ostream& os, const HelpCase& c) { return os << c.name; }

class CommandHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CommandHelp, lists_its_own_options_and_no_others) {
  const HelpCase& c = GetParam();
  const std::string help = fb::app::UsageText(c.command);
  // Every missing entry is reported in one run, each with the whole help text beside it.
  for (const std::string& s : c.has)
    EXPECT_NE(help.find(s), std::string::npos) << s << "\n" << help;
  for (const std::string& s : c.lacks)
    EXPECT_EQ(help.find(s), std::string::npos) << s << "\n" << help;
  // Checked for each command, so the exit codes cannot drop out of one command's help unnoticed.
  EXPECT_NE(help.find("Exit codes:"), std::string::npos) << help;
}

// An entry also matches any longer flag that starts with it: "  --start" in the sim row keeps out
// --start-at as well as --start. Exit code 3 is expected in run's help, and the window and sim
// rows check that it is absent from theirs. A flag shared by several commands, such as --autopilot
// for run and join, belongs in the first list of each.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandHelp,
    ::testing::Values(
        HelpCase{"Window",
                 "",
                 {"Usage:", "fusebox run [options]", "fusebox COMMAND --help", "--fullscreen",
                  "--record FILE", "--version", "[1280]"},
                 {"  --matches", "  --jobs", "  --out FILE", "  3  "}},
        HelpCase{"Run",
                 "run",
                 {"Usage: fusebox run", "--start kid|maniac", "--replay FILE", "--autopilot",
                  "  3  run --replay"},
                 {"  --fullscreen", "  --matches", "  --side", "  --out FILE", "  --record"}},
        HelpCase{"Sim",
                 "sim",
                 {"Usage: fusebox sim", "--matches N", "--jobs J", "--report DIR", "[10]",
                  "--difficulty easy|normal|hard"},
                 {"  --fullscreen", "  --start", "  --replay", "  --out FILE", "  3  "}},
        HelpCase{"Join",
                 "join",
                 {"Usage: fusebox join URL", "--new", "--room CODE", "--start-at N", "--side",
                  "--autopilot", "--input FILE", "Room: CODE", "  1  the server"},
                 {"  --fullscreen", "  --matches", "  --replay", "  --out FILE", "  --port"}},
        HelpCase{"Bake",
                 "bake",
                 {"Usage: fusebox bake", "--out FILE", "--scene"},
                 {"  --seed", "  --matches", "  --fullscreen"}}),
    fbtest::ParamName());

}  // namespace
