#pragma once
// UIManager: the scene's one HUD manager: start menu side buttons, match clock, stage text and
// markers, kids and repair counters, generator and exit indicators, the cage ring and the
// hand-over to the result panel.
//
// The match controller reports victory and defeat through the static lists onWinNewGame and
// onEndGame; they (and onStartGame, raised by the side buttons) are class-wide and outlive a map
// reload, so every manager removes exactly the handlers it added when it is destroyed.
#include <limits>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/event/Event.h"
#include "engine/event/SceneEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace fb {

class Generator;
class GameOverMenu;
class UIFollowTarget;

class UIManager : public Behaviour {
 public:
  // The manager of the loaded map (set on wake); absent once its scene is gone.
  static inline Ref<UIManager> instance;
  // The reward the result panel shows for a win and for a loss.
  static constexpr int kWinReward = 150;
  static constexpr int kLossReward = 100;
  // Raised by the match controller when the player wins; the manager adds GameWin on wake.
  static inline Event<> onWinNewGame;
  // Raised second when a match starts: its wired handlers close the start menu.
  SceneEvent<> onRemoveUI;
  // Raised first when a match starts: its wired handlers switch the match display on.
  SceneEvent<> onStart;
  // Raised on a win, before the result panel is filled.
  SceneEvent<> osWinGame;
  Ref<Button> buttManiac;  // side button: play as the maniac
  Ref<Button> buttChild;   // side button: play as a kid
  // Generator indicators: entry i serves the generator whose index is i.
  std::vector<Ref<UIFollowTarget>> indicators;
  // Exit indicators, handed out in list order.
  std::vector<Ref<UIFollowTarget>> indicatorGoal;
  Ref<Text> stageText;  // may be absent
  Ref<Text> timeText;
  float gameTime = 0.0f;  // seconds; a match of 0 or less never runs out
  float timer = 0.0f;     // seconds left on the clock
  // Maniac-close warning; driven by the match controller only.
  Ref<Image> indicatorManiacClose;
  Ref<GameOverMenu> gameOverMenu;
  Ref<Text> lblScore;   // written by the match controller only
  int numRepaired = 0;  // stage markers lit so far
  Ref<Text> lblNumKids;
  Ref<RectTransform> cageIndicator;  // carries the CageIndicator ring
  // Shown while the player's kid, caught with every cage full, waits for a cage; may be absent.
  Ref<Image> indicatorCageWait;
  // Raised by the side buttons, true for the maniac; the manager adds StartGame on wake.
  static inline Event<bool> onStartGame;
  // Raised by the match controller when the player loses; the manager adds EndGame on wake.
  static inline Event<> onEndGame;
  // Raised on a loss, before the result panel is filled.
  SceneEvent<> endGame;
  Ref<GameObject> parent;             // container of the stage markers
  Ref<Image> imageGeneration;         // template of one generation-stage marker
  Ref<Image> imageGoal;               // template of one exit-stage marker
  std::vector<Ref<Image>> imageList;  // markers created so far, in creation order
  Ref<Text> lblNumRepaired;           // may be absent

  void Awake();
  void Start();
  // Hands every indicator the rectangles it must not cover: the clock, the score, the kids and
  // repair counters and the stage markers.
  void KeepIndicatorsClear();
  void Update();
  void OnDestroy();

  // Side buttons: raise onStartGame with true (maniac) / false (kid).
  void StartManiack();
  void StartChild();
  // Handler of onStartGame: raises onStart, then onRemoveUI, then starts the match.
  void StartGame(bool whoIsIt);
  // Shows the stage name; builds the generation markers (appending) or replaces them by one
  // exit marker per exit.
  void Stage(const std::string& stage, bool isStageGeneration);
  // Lights the next marker, if any is left, and updates the repair counter. `g` is not read.
  void GeneratorRepaired(Generator* g);
  // Shows (state true) or hides that generator's indicator and aims it at `g` from `watcher`
  // in both cases. Ignores an absent generator and an index outside `indicators`.
  void ShowGenerator(Generator* g, GameObject* watcher, bool state);
  // Aims as many exit indicators as there are exits and indicators; hides all generator ones.
  void ShowExits();
  // Shows the cage ring and fills it over `time` seconds; the run belongs to this manager.
  void IndicatorCage(glm::vec3 posCage, float time);
  // Shows (true) or hides the notice that the player's caught kid waits for a free cage.
  void CageWait(bool waiting);
  // Victory / defeat: scene event, then the result panel (reward 150 / 100).
  void GameWin();
  void EndGame();
  // The clock ran out: a win when the player is the maniac, a loss otherwise.
  void TimeIsOver();
  // Reloads the map "Game2".
  void RestartGame();

 private:
  // The labels' texts as last formatted, with the values they show: the clock and the kid
  // count change a few times a match, and formatting them sixty times a second was most of
  // this manager's frame.
  int _shownKids = -1;
  double _shownClock = std::numeric_limits<double>::quiet_NaN();  // NaN: nothing shown yet
  std::string _kidsText, _clockText;
};

}  // namespace fb
