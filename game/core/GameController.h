#pragma once
// GameController: the match hub. Holds the roster, turns the chosen side into a running match,
// keeps the match clock, counts repairs and escapes, opens the exits after the fourth repair,
// awards escape and end points and ends the match as a win or a loss for the player.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/event/SceneEvent.h"

namespace fb {

class Character;
class Generator;

class GameController : public Behaviour {
 public:
  static inline Ref<GameController> instance;  // set when the controller wakes

  SceneEvent<> onStartGame;  // the last step of StartGame(bool)
  bool gameStarted = false;  // from the end of StartGame(bool) until WinGame or EndGame
  int countGenerationStage =
      4;  // stage markers the HUD builds; the exits open at 4 repairs regardless

 private:
  float _timer = 0.0f;

 public:
  Ref<Character> maniac;
  std::vector<Ref<Character>> kids;  // every kid, scene order; entry 0 becomes the player's kid
  Ref<Character> player;  // the player's kid before the match; the controlled character after
  int numEscaped = 0;

 private:
  int _playerScore = 0;

 public:
  bool gameOver = false;  // set by the first of WinGame / EndGame
  // How the match ended, taken with gameOver: which end came first and the two scores the
  // result panel was given (both may still grow afterwards, the panel does not).
  struct End {
    bool playerWon = false;
    int maniacScore = 0;
    int playerScore = 0;
  };
  End end;
  int numRepaired = 0;

  // Seconds since the match started.
  float timer() const { return _timer; }
  // The score handed to the result panel.
  int playerScore() const { return _playerScore; }

  // Starts the match; true: the player plays the maniac, false: a kid.
  void StartGame(bool thisIsManiac);
  // Editor command: resets the clock and starts the kid AI of every kid.
  void StartGame();
  void KidEscaped(Character* ch);
  // The first of the two ends counts; the later one does nothing.
  void WinGame();
  void EndGame();
  void GeneratorRepaired(Generator* g);
  bool IsKid(const Character* ch) const;

  void Awake();
  void Update();

 private:
  void FinishMatch(bool win);
  void OnPlayerScoreChanged(Character* ch);
};

}  // namespace fb
