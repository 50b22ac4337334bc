#pragma once
// Difficulty: the levels a player chooses on the start menu, as data of the scene.
//
// Each DifficultyLevel row says, for one level and one side of the player, what the computer
// players and the clock are like: speeds of the computer kids and the computer maniac (factors on
// their scene speeds), how near the maniac comes before a computer kid flees, how long the
// computer maniac stands after a catch, whether it knows where every kid is once the exits open,
// and the match length. Rows are applied when the match starts (the controller's onStartGame);
// only computer players change, never the character the player steers. A level without a row for
// the side changes nothing. The Normal rows hold the game's standard rules.
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"

namespace fb {

class DifficultyLevel : public Behaviour {
 public:
  int level = 1;                      // 0 Easy, 1 Normal, 2 Hard
  std::string name = "Normal";        // as the menu shows it
  bool playerIsManiac = false;        // the side this row is for
  float kidSpeed = 1.0f;              // factor on every computer kid's moveSpeed [Limit: > 0]
  float maniacSpeed = 1.0f;           // factor on the computer maniac's moveSpeed [Limit: > 0]
  float kidReactDistance = 6.0f;      // a computer kid flees when the maniac is nearer, units
  float maniacWait = 1.2f;            // seconds the computer maniac stands after a catch
  bool maniacKnowsKidsAtExit = true;  // the computer maniac learns every kid once the exits open
  float gameTime = 165.0f;            // match length, seconds; 0 or less: no clock
};

class Difficulty : public Behaviour {
 public:
  enum class Level : int { Easy = 0, Normal = 1, Hard = 2 };
  // The level chosen last; a class-wide value, so a reloaded map keeps it.
  static inline Level chosen = Level::Normal;

  std::vector<Ref<DifficultyLevel>> levels;  // the table; set in the scene
  Ref<Text> label;                           // shows the chosen level's name, if set
  std::string labelPrefix;                   // written before the name on the label

  void Start();
  void OnDestroy();
  // Menu buttons: the next or the previous level, wrapping around.
  void Next();
  void Previous();
  // The row of the table for the chosen level and the given side, or null.
  DifficultyLevel* Row(bool playerIsManiac) const;
  // Applies the chosen level's row to the computer players and the clock (the start handler).
  void Apply();

  // "easy", "normal", "hard" and back; false for anything else.
  static const char* Key(Level l);
  static bool FromKey(const std::string& key, Level& out);

 private:
  void ShowLabel();
  bool _handlerAdded = false;
};

}  // namespace fb
