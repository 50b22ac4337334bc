// Every word the real map, its match and the window's hints put before a player has an entry in
// every language's table: the scene's labels (menu, match display, result panel, templates), the
// lines the game writes into them during a match, the difficulty names and the hints.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/headless/Hints.h"
#include "engine/core/GameObject.h"
#include "engine/runtime/SceneManager.h"
#include "engine/ui/Text.h"
#include "engine/ui/Words.h"
#include "game/core/Difficulty.h"
#include "game/core/GameController.h"
#include "game/ui/GameOverMenu.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::Language;
namespace Words = fb::Words;

bool HasLetter(std::string_view s) {
  // Any byte of a multi-byte UTF-8 letter counts too.
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
      return true;
  return false;
}

// Whether `held` reads from the table in `l`: its own entry, or a prefix's entry and a rest
// that does (or holds no letters).
bool Covered(std::string_view held, Language l) {
  if (!HasLetter(held) || Words::Entry(held, l)) return true;
  const size_t colon = held.find(": ");
  return colon != std::string_view::npos && Words::Entry(held.substr(0, colon + 2), l) &&
         Covered(held.substr(colon + 2), l);
}

std::vector<std::string> SceneTexts() {
  std::vector<std::string> out;
  fb::Scene* scene = fb::SceneManager::active();
  if (!scene) return out;
  scene->ForEachObject([&](fb::GameObject& go) {
    std::vector<fb::Text*> texts;
    go.GetComponents(texts);
    for (fb::Text* t : texts) out.push_back(t->text);
    std::vector<fb::DifficultyLevel*> levels;
    go.GetComponents(levels);
    for (fb::DifficultyLevel* d : levels) out.push_back(d->name);
  });
  return out;
}

TEST(SceneWords, every_word_of_the_map_its_match_and_the_hints_reads_in_every_language) {
  fbtest::SceneTestContext ctx(1.0f / 60.0f, 3);
  const std::string oldDirectory = fb::SceneManager::sceneDirectory();
  fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  ASSERT_TRUE(static_cast<bool>(fb::SceneManager::LoadImmediately("Game2")));
  fb::SceneManager::SetSceneDirectory(oldDirectory);
  ctx.Step(1);
  std::vector<std::string> held = SceneTexts();
  ASSERT_GT(held.size(), 20u) << "the map's labels were not found";
  // Into a match: the stage, the counters and the clock are written.
  fb::GameController::instance->StartGame(false);
  ctx.Step(3);
  for (const std::string& t : SceneTexts()) held.push_back(t);
  for (const std::string& t : fb::app::Hints::Texts()) held.push_back(t);
  held.push_back(fb::GameOverMenu::kWinText);
  held.push_back(fb::GameOverMenu::kLossText);
  held.push_back("End of the replay");
  held.push_back("Nothing will be kept: the game cannot write to its data folder");
  for (Language l : Words::Languages())
    for (const std::string& t : held)
      EXPECT_TRUE(Covered(t, l)) << Words::Code(l) << " has no word for \"" << t << "\"";
}

}  // namespace
