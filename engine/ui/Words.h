#pragma once
// Words: every word a player reads, one table per language.
//
// A table maps the text the game holds (a scene label, a line the game writes, a control's
// caption; English, or the result words in Russian) to what the player reads in that language.
// The game and its files keep the held text, so logs, replays and printed results never change
// with the language; only drawing looks words up. A held text of the form "Prefix: rest" whose
// prefix is a word (ending in ": ") reads as the prefix's word followed by the rest's word, so
// counters and chosen values ("Kids: 3/4", "Difficulty: Hard") need no entry per number.
// A text with no entry (a number, a name) is shown as it is.
#include <string>
#include <string_view>
#include <vector>

namespace fb {

enum class Language { English, Russian };

namespace Words {

// Every language, in the order the settings offer them.
const std::vector<Language>& Languages();
// "en", "ru": the settings file's and the page's name for a language.
const char* Code(Language language);
// The language's own name ("English", "Русский"), as the settings box shows it.
const char* NativeName(Language language);
// The language for a code or a locale ("ru", "ru-RU", "ru_RU.UTF-8"); false when none fits.
bool FromCode(std::string_view code, Language& out);
// The first language of `locales` (most wanted first) that has a table; English when none.
Language Preferred(const std::vector<std::string>& locales);

// The language drawn now (English until set).
Language Current();
void SetCurrent(Language language);

// What the player reads for the held text `held` in the current language (or in `language`).
std::string Shown(std::string_view held);
std::string Shown(std::string_view held, Language language);

// The held texts (the tables' keys), for tests that check every table has every one.
std::vector<std::string_view> Keys();
// The language's own entry for `held`, or nullptr when its table lacks it.
const char* Entry(std::string_view held, Language language);

}  // namespace Words

// Short form for drawing code: the current language's word for a held text.
inline std::string Tr(std::string_view held) { return Words::Shown(held); }

}  // namespace fb
