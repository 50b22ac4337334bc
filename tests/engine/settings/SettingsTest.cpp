/*
 * Checks fb::Settings as JSON text and as a file on disk. The text tests hand strings to
 * SettingsFromJson and look at both the returned error and the target, since a refused parse must
 * not alter it. The file tests share a fixture that gives each test its own directory, where they
 * plant contents, call LoadSettings and then inspect the path and the files left beside it. Where
 * defaults are expected, the result is compared with a freshly constructed Settings.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/settings/Settings.h"

using fb::Settings;
using fb::SettingsLoad;

namespace {

// Copies the whole file through its stream buffer. A file that can't be opened gives an empty
// string rather than an error, so comparing the result with non-empty text also proves that the
// file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep tests running at the same time in separate
    // processes out of each other's files.
    dir = std::filesystem::temp_directory_path() /
          ("fusebox-settings-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An aborted run skips TearDown, and its process id may come round again, so leftovers are
    // cleared before the directory is made.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "settings.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a test loads it. Binary mode keeps the bytes exactly as given.
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  std::filesystem::path dir;
  std::string path;
};

}  // namespace

TEST(SettingsTest, every_value_survives_a_round_trip) {
  // A field lost in either direction comes back as its default, so a value set here tests its
  // field only while it differs from that default. A new setting needs a line here too.
  Settings s;
  s.masterVolume = 0.25f;
  s.effectsVolume = 0.5f;
  s.muted = true;
  s.uiScale = 1.5f;
  s.colourBlindPalette = true;
  s.antiAliasing = true;
  s.lightShafts = false;
  s.renderScale = 0.5f;
  s.showFrameTime = true;
  s.vibration = false;
  s.language = "ru";
  s.MarkHintSeen("run");
  s.MarkHintSeen("caged");
  s.difficulty = "hard";
  Settings back;
  std::string error;
  ASSERT_TRUE(fb::SettingsFromJson(fb::SettingsToJson(s), back, error)) << error;
  EXPECT_EQ(back, s);
}

TEST(SettingsTest, missing_keys_keep_defaults_and_unknown_keys_are_ignored) {
  Settings back;
  std::string error;
  // The unknown key holds a list, so the parser has to pass over a whole nested value, not just a
  // simple one.
  ASSERT_TRUE(fb::SettingsFromJson(R"({"muted": true, "fromANewerGame": [1, 2]})", back, error))
      << error;
  Settings expected;
  expected.muted = true;
  EXPECT_EQ(back, expected);
}

TEST(SettingsTest, a_hint_is_marked_once) {
  Settings s;
  EXPECT_TRUE(s.MarkHintSeen("run"));
  EXPECT_FALSE(s.MarkHintSeen("run"));
  EXPECT_EQ(s.hintsSeen.size(), 1u);
  Settings back;
  std::string error;
  // Repeats in the text collapse as well, and the order of first appearance is kept: run, run,
  // exits becomes run, exits.
  ASSERT_TRUE(fb::SettingsFromJson(R"({"hintsSeen": ["run", "run", "exits"]})", back, error))
      << error;
  EXPECT_EQ(back.hintsSeen, (std::vector<std::string>{"run", "exits"}));
}

TEST(SettingsTest, muting_silences_effects_whatever_the_volumes) {
  Settings s;
  s.masterVolume = 0.5f;
  s.effectsVolume = 0.5f;
  // The two volumes multiply: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(s.EffectiveEffectsVolume(), 0.25f);
  s.muted = true;
  EXPECT_EQ(s.EffectiveEffectsVolume(), 0.0f);
}

// Damaged texts: each is refused with a reason naming the key, and the target is left as it was.
struct DamagedCase {
  const char* text;
  const char* reason;
};

class SettingsDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(SettingsDamagedTest, is_refused_with_its_reason) {
  Settings target;
  target.uiScale = 1.25f;  // must survive a refused parse
  std::string error;
  EXPECT_FALSE(fb::SettingsFromJson(GetParam().text, target, error));
  // The whole reason is compared, so rewording a parser message means changing the rows below.
  EXPECT_EQ(error, GetParam().reason);
  EXPECT_FLOAT_EQ(target.uiScale, 1.25f);
}

// Some rows sit on a particular edge. 1e400 is too large for a double, so it fails as JSON before
// the range check on uiScale is reached. A renderScale of 0.1 lies within 0 to 1 but in the gap
// between 0 and 0.25, hence its separate message. List positions count from 0, so the 3 after
// "run" is hintsSeen[1]. "Hard" fails because the difficulty names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsDamagedTest,
    ::testing::Values(
        DamagedCase{"", "not valid JSON"}, DamagedCase{"{\"muted\": tru", "not valid JSON"},
        DamagedCase{"[1, 2]", "expected an object"},
        DamagedCase{R"({"masterVolume": "loud"})", "masterVolume: expected a number"},
        DamagedCase{R"({"masterVolume": 1.0001})", "masterVolume: must be from 0 to 1"},
        DamagedCase{R"({"effectsVolume": -0.1})", "effectsVolume: must be from 0 to 1"},
        DamagedCase{R"({"uiScale": 0.7})", "uiScale: must be from 0.75 to 2"},
        DamagedCase{R"({"uiScale": 1e400})", "not valid JSON"},
        DamagedCase{R"({"renderScale": 1.5})", "renderScale: must be from 0 to 1"},
        DamagedCase{R"({"renderScale": 0.1})",
                    "renderScale: must be 0 (automatic) or from 0.25 to 1"},
        DamagedCase{R"({"muted": 1})", "muted: expected true or false"},
        DamagedCase{R"({"antiAliasing": null})", "antiAliasing: expected true or false"},
        DamagedCase{R"({"hintsSeen": "run"})", "hintsSeen: expected a list of hint names"},
        DamagedCase{R"({"hintsSeen": ["run", 3]})", "hintsSeen[1]: expected a hint name"},
        DamagedCase{R"({"hintsSeen": [""]})", "hintsSeen[0]: expected a hint name"},
        DamagedCase{R"({"vibration": "yes"})", "vibration: expected true or false"},
        // A language the game has no words for, or a locale where a code belongs.
        DamagedCase{R"({"language": "xx"})", R"(language: expected "" (the device's), "en", "ru")"},
        DamagedCase{R"({"language": "ru-RU"})",
                    R"(language: expected "" (the device's), "en", "ru")"},
        DamagedCase{R"({"language": 7})", R"(language: expected "" (the device's), "en", "ru")"},
        DamagedCase{R"({"difficulty": "Hard"})",
                    R"(difficulty: expected "easy", "normal" or "hard")"},
        DamagedCase{R"({"difficulty": 2})", R"(difficulty: expected "easy", "normal" or "hard")"}));

TEST_F(SettingsFileTest, a_first_start_has_no_file_and_nothing_to_report) {
  Settings s;
  // Set beforehand to show that a missing file resets the target to the defaults instead of
  // leaving it untouched.
  s.muted = true;
  std::string message;
  EXPECT_EQ(fb::LoadSettings(path, s, message), SettingsLoad::Missing);
  EXPECT_EQ(s, Settings{});
  EXPECT_EQ(message, "");
}

TEST_F(SettingsFileTest, saved_settings_load_back) {
  Settings s;
  // 0.3 has no exact binary form, so the decimal text written must carry enough digits to read
  // back as an equal value.
  s.effectsVolume = 0.3f;
  s.MarkHintSeen("exits");
  std::string error, message;
  ASSERT_TRUE(fb::SaveSettings(path, s, error)) << error;
  // A successful save must leave no temporary file next to the real one.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  Settings back;
  EXPECT_EQ(fb::LoadSettings(path, back, message), SettingsLoad::Loaded);
  EXPECT_EQ(back, s);
}

TEST_F(SettingsFileTest, a_damaged_file_is_reported_once_kept_aside_and_replaced_by_defaults) {
  // This is well-formed JSON with a value out of range, so damage covers more than broken syntax.
  Write(R"({"uiScale": 9})");
  Settings s;
  std::string message;
  EXPECT_EQ(fb::LoadSettings(path, s, message), SettingsLoad::Damaged);
  EXPECT_EQ(s, Settings{});
  EXPECT_NE(message.find(path + ": uiScale: must be from 0.75 to 2; using the defaults"),
            std::string::npos)
      << message;
  EXPECT_EQ(ReadAll(path + ".bad"), R"({"uiScale": 9})");
  // The next start finds the defaults and says nothing.
  std::string again;
  // Loaded rather than Missing shows that the first load itself put a readable file of defaults at
  // the path.
  EXPECT_EQ(fb::LoadSettings(path, s, again), SettingsLoad::Loaded);
  EXPECT_EQ(again, "");
  EXPECT_EQ(s, Settings{});
}

// A second damaged file does not overwrite the first one's evidence.
TEST_F(SettingsFileTest, every_damaged_file_is_kept_under_its_own_number) {
  // One value out of range, one text that isn't JSON and one wrong type. The numbering starts at
  // the second file: .bad, then .bad.2, then .bad.3.
  const char* damaged[] = {R"({"uiScale": 9})", "not json", R"({"muted": 1})"};
  const std::string kept[] = {path + ".bad", path + ".bad.2", path + ".bad.3"};
  for (int i = 0; i < 3; ++i) {
    // Overwrites the defaults that the previous round's load left at the path.
    Write(damaged[i]);
    Settings s;
    std::string message;
    EXPECT_EQ(fb::LoadSettings(path, s, message), SettingsLoad::Damaged);
    EXPECT_NE(message.find("(the old file is " + kept[i] + ")"), std::string::npos) << message;
  }
  // Compared only after all three loads, so a later load that overwrote an earlier kept file would
  // be caught.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(kept[i]), damaged[i]);
  std::string message;
  Settings s;
  EXPECT_EQ(fb::LoadSettings(path, s, message), SettingsLoad::Loaded) << "the defaults in place";
}

TEST_F(SettingsFileTest, a_huge_file_is_damage_not_a_long_read) {
  // The spaces are legal JSON whitespace inside an empty list, so nothing but the size can be
  // refused: over 100000 bytes against a limit of 65536.
  Write("{\"hintsSeen\": [" + std::string(100000, ' ') + "]}");
  Settings s;
  std::string message;
  EXPECT_EQ(fb::LoadSettings(path, s, message), SettingsLoad::Damaged);
  EXPECT_NE(message.find("larger than 64 KiB"), std::string::npos) << message;
}

TEST_F(SettingsFileTest, a_folder_in_place_of_the_file_is_reported_and_saving_fails_cleanly) {
  // The inner folder keeps the directory non-empty, so it can't be removed by a plain delete or
  // replaced by renaming a file over it.
  std::filesystem::create_directories(path + "/inside");
  std::filesystem::create_directories(path + ".bad/inside");  // nowhere to move it either
  Settings s;
  std::string message;
  // Even when the path can't be repaired, the caller still gets usable defaults and a message.
  EXPECT_EQ(fb::LoadSettings(path, s, message), SettingsLoad::Damaged);
  EXPECT_EQ(s, Settings{});
  EXPECT_NE(message.find("using the defaults"), std::string::npos) << message;
  std::string error;
  // The failed save has to give a reason and also clear away its temporary file.
  EXPECT_FALSE(fb::SaveSettings(path, s, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}
