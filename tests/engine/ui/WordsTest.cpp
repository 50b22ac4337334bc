// The words' tables: every held text has an entry in every language, the result words read as
// the game's design names them in Russian, composed labels read part by part, and a device's
// locale picks its language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Words.h"

namespace {

using fb::Language;
namespace Words = fb::Words;

TEST(Words, every_held_text_has_an_entry_in_every_language) {
  ASSERT_GE(Words::Languages().size(), 2u);
  ASSERT_FALSE(Words::Keys().empty());
  for (Language l : Words::Languages())
    for (std::string_view key : Words::Keys()) {
      const char* word = Words::Entry(key, l);
      ASSERT_NE(word, nullptr) << Words::Code(l) << " has no word for \"" << key << "\"";
      EXPECT_NE(std::string(word), "") << Words::Code(l) << ": \"" << key << "\"";
    }
}

// Each row: a held text, and what an English and a Russian player read.
struct ShownCase {
  const char* held;
  const char* english;
  const char* russian;
};

class WordsShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(WordsShown, reads_in_each_language) {
  EXPECT_EQ(Words::Shown(GetParam().held, Language::English), GetParam().english);
  EXPECT_EQ(Words::Shown(GetParam().held, Language::Russian), GetParam().russian);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WordsShown,
    ::testing::Values(
        // The result words: the design's own Russian, the player's outcome in English.
        ShownCase{"ПОБЕДА", "YOU WIN", "ПОБЕДА"}, ShownCase{"ПРОИГРЫШ", "YOU LOSE", "ПРОИГРЫШ"},
        // Counters and chosen values read part by part; a number stays as it is.
        ShownCase{"Kids: 3/4", "Kids: 3/4", "Дети: 3/4"},
        ShownCase{"Difficulty: Hard", "Difficulty: Hard", "Сложность: Трудная"},
        ShownCase{"Stage: Generation", "Stage: Generation", "Этап: Генераторы"},
        ShownCase{"Play again", "Play again", "Играть снова"},
        // What has no entry is shown as held: numbers, signs, a name.
        ShownCase{"1500", "1500", "1500"}, ShownCase{"<", "<", "<"},
        ShownCase{"Nobody: 7", "Nobody: 7", "Nobody: 7"}, ShownCase{"", "", ""}));

TEST(Words, a_locale_picks_its_language_and_an_unknown_one_english) {
  EXPECT_EQ(Words::Preferred({"ru-RU"}), Language::Russian);
  EXPECT_EQ(Words::Preferred({"ru_RU.UTF-8"}), Language::Russian);
  EXPECT_EQ(Words::Preferred({"RU"}), Language::Russian);
  EXPECT_EQ(Words::Preferred({"de-DE", "ru", "en"}), Language::Russian);
  EXPECT_EQ(Words::Preferred({"en-GB", "ru"}), Language::English);
  EXPECT_EQ(Words::Preferred({"de", "fr"}), Language::English);
  EXPECT_EQ(Words::Preferred({}), Language::English);
  // "rus" is no code of ours; a code is not guessed from its first letters.
  Language l;
  EXPECT_FALSE(Words::FromCode("rus", l));
  EXPECT_FALSE(Words::FromCode("", l));
  for (Language each : Words::Languages()) {
    ASSERT_TRUE(Words::FromCode(Words::Code(each), l));
    EXPECT_EQ(l, each);
  }
}

TEST(Words, the_current_language_is_what_shown_reads) {
  Words::SetCurrent(Language::Russian);
  EXPECT_EQ(fb::Tr("Settings"), "Настройки");
  Words::SetCurrent(Language::English);
  EXPECT_EQ(fb::Tr("Settings"), "Settings");
}

}  // namespace
