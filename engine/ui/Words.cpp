#include "engine/ui/Words.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace fb::Words {

namespace {

struct Entry_ {
  const char* held;
  const char* word;
};

// The held texts are the game's own: scene labels, lines the game writes, the boxes' captions.
// The result words are held in Russian (the game's design names them so); English reads them as
// the player's outcome.
const Entry_ kEnglish[] = {
    // The start menu.
    {"FUSEBOX", "FUSEBOX"},
    {"Choose your side", "Choose your side"},
    {"Play as a kid", "Play as a kid"},
    {"Play as the maniac", "Play as the maniac"},
    {"Difficulty: ", "Difficulty: "},
    {"Easy", "Easy"},
    {"Normal", "Normal"},
    {"Hard", "Hard"},
    {"Settings", "Settings"},
    // The match display.
    {"Stage: ", "Stage: "},
    {"Generation", "Generation"},
    {"Kids: ", "Kids: "},
    {"Score", "Score"},
    {"Time", "Time"},
    {"You", "You"},
    {"The maniac is near!", "The maniac is near!"},
    {"Caged", "Caged"},
    {"No free cage: wait for one", "No free cage: wait for one"},
    // The result panel.
    {"ПОБЕДА", "YOU WIN"},
    {"ПРОИГРЫШ", "YOU LOSE"},
    {"Maniac", "Maniac"},
    {"Kids", "Kids"},
    {"Reward", "Reward"},
    {"Play again", "Play again"},
    // First-match hints and banners.
    {"Drag anywhere to run", "Drag anywhere to run"},
    {"You are caged: you will be free soon", "You are caged: you will be free soon"},
    {"The exits are open: run!", "The exits are open: run!"},
    {"Stand next to a generator to repair it", "Stand next to a generator to repair it"},
    {"Touch a kid to catch it", "Touch a kid to catch it"},
    {"End of the replay", "End of the replay"},
    {"Nothing will be kept: the game cannot write to its data folder",
     "Nothing will be kept: the game cannot write to its data folder"},
    // The settings box.
    {"Sound", "Sound"},
    {"Master volume", "Master volume"},
    {"Effects volume", "Effects volume"},
    {"Mute", "Mute"},
    {"Vibration", "Vibration"},
    {"Picture", "Picture"},
    {"Text size", "Text size"},
    {"Colour-blind palette", "Colour-blind palette"},
    {"Anti-aliasing", "Anti-aliasing"},
    {"Light shafts", "Light shafts"},
    {"Auto", "Auto"},
    {"Resolution", "Resolution"},
    {"Show frame time", "Show frame time"},
    {"Language: ", "Language: "},
    {"Show hints again", "Show hints again"},
    {"Close", "Close"},
    {"On", "On"},
    {"Off", "Off"},
    // The pause box.
    {"Paused", "Paused"},
    {"Pause", "Pause"},
    {"Continue", "Continue"},
    {"Menu", "Menu"},
    {"Quit", "Quit"},
};

const Entry_ kRussian[] = {
    {"FUSEBOX", "FUSEBOX"},
    {"Choose your side", "Выбери сторону"},
    {"Play as a kid", "Играть за ребёнка"},
    {"Play as the maniac", "Играть за маньяка"},
    {"Difficulty: ", "Сложность: "},
    {"Easy", "Лёгкая"},
    {"Normal", "Обычная"},
    {"Hard", "Трудная"},
    {"Settings", "Настройки"},
    {"Stage: ", "Этап: "},
    {"Generation", "Генераторы"},
    {"Kids: ", "Дети: "},
    {"Score", "Очки"},
    {"Time", "Время"},
    {"You", "Ты"},
    {"The maniac is near!", "Маньяк рядом!"},
    {"Caged", "В клетке"},
    {"No free cage: wait for one", "Нет свободной клетки: жди"},
    {"ПОБЕДА", "ПОБЕДА"},
    {"ПРОИГРЫШ", "ПРОИГРЫШ"},
    {"Maniac", "Маньяк"},
    {"Kids", "Дети"},
    {"Reward", "Награда"},
    {"Play again", "Играть снова"},
    {"Drag anywhere to run", "Веди пальцем по экрану, чтобы бежать"},
    {"You are caged: you will be free soon", "Ты в клетке: скоро тебя выпустят"},
    {"The exits are open: run!", "Выходы открыты: беги!"},
    {"Stand next to a generator to repair it", "Встань рядом с генератором, чтобы починить его"},
    {"Touch a kid to catch it", "Коснись ребёнка, чтобы поймать его"},
    {"End of the replay", "Конец повтора"},
    {"Nothing will be kept: the game cannot write to its data folder",
     "Ничего не сохранится: игра не может писать в свою папку данных"},
    {"Sound", "Звук"},
    {"Master volume", "Общая громкость"},
    {"Effects volume", "Громкость эффектов"},
    {"Mute", "Без звука"},
    {"Vibration", "Вибрация"},
    {"Picture", "Изображение"},
    {"Text size", "Размер текста"},
    {"Colour-blind palette", "Палитра для дальтоников"},
    {"Anti-aliasing", "Сглаживание"},
    {"Light shafts", "Солнечные лучи"},
    {"Auto", "Авто"},
    {"Resolution", "Разрешение"},
    {"Show frame time", "Время кадра"},
    {"Language: ", "Язык: "},
    {"Show hints again", "Показать подсказки снова"},
    {"Close", "Закрыть"},
    {"On", "Вкл."},
    {"Off", "Выкл."},
    {"Paused", "Пауза"},
    {"Pause", "Пауза"},
    {"Continue", "Продолжить"},
    {"Menu", "В меню"},
    {"Quit", "Выйти"},
};

struct Table {
  Language language;
  const char* code;
  const char* name;
  std::unordered_map<std::string_view, const char*> words;
};

template <size_t N>
Table Make(Language language, const char* code, const char* name, const Entry_ (&entries)[N]) {
  Table t{language, code, name, {}};
  for (const Entry_& e : entries) t.words.emplace(e.held, e.word);
  return t;
}

const std::vector<Table>& Tables() {
  static const std::vector<Table> tables = {
      Make(Language::English, "en", "English", kEnglish),
      Make(Language::Russian, "ru", "Русский", kRussian),
  };
  return tables;
}

const Table& TableOf(Language language) {
  for (const Table& t : Tables())
    if (t.language == language) return t;
  return Tables().front();
}

Language g_current = Language::English;

}  // namespace

const std::vector<Language>& Languages() {
  static const std::vector<Language> all = [] {
    std::vector<Language> v;
    for (const Table& t : Tables()) v.push_back(t.language);
    return v;
  }();
  return all;
}

const char* Code(Language language) { return TableOf(language).code; }
const char* NativeName(Language language) { return TableOf(language).name; }

bool FromCode(std::string_view code, Language& out) {
  // The language part of a locale: "ru" of "ru-RU", "ru_RU.UTF-8" or "RU".
  std::string lang;
  for (char c : code) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    lang += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const Table& t : Tables())
    if (lang == t.code) {
      out = t.language;
      return true;
    }
  return false;
}

Language Preferred(const std::vector<std::string>& locales) {
  Language l;
  for (const std::string& locale : locales)
    if (FromCode(locale, l)) return l;
  return Language::English;
}

Language Current() { return g_current; }
void SetCurrent(Language language) { g_current = language; }

const char* Entry(std::string_view held, Language language) {
  const auto& words = TableOf(language).words;
  auto it = words.find(held);
  return it == words.end() ? nullptr : it->second;
}

std::string Shown(std::string_view held, Language language) {
  if (const char* w = Entry(held, language)) return w;
  // "Prefix: rest": the prefix's word, then the rest's.
  if (size_t colon = held.find(": "); colon != std::string_view::npos) {
    if (const char* w = Entry(held.substr(0, colon + 2), language))
      return w + Shown(held.substr(colon + 2), language);
  }
  return std::string(held);
}

std::string Shown(std::string_view held) { return Shown(held, g_current); }

std::vector<std::string_view> Keys() {
  std::vector<std::string_view> keys;
  for (const Table& t : Tables())
    for (const auto& [held, word] : t.words)
      if (std::find(keys.begin(), keys.end(), held) == keys.end()) keys.push_back(held);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace fb::Words
