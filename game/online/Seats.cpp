#include "game/online/Seats.h"

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/runtime/SceneManager.h"
#include "engine/serial/Registry.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/control/UserInput.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"

namespace fb::online {

void RegisterOnlineTypes() {
  Register<SeatInput>("SeatInput")
      .Field("character", &SeatInput::character)
      .Field("seat", &SeatInput::seat);
}

bool StartsAsManiac(const std::array<bool, kSeats>& human) { return human[kManiacSeat]; }

namespace {

template <class T>
void RemoveAll(GameObject* go) {
  std::vector<T*> found;
  go->GetComponents(found);
  for (T* c : found) {
    // Destroy waits for the end of the frame: disabled now, it takes no further turn.
    c->SetEnabled(false);
    Destroy(c);
  }
}

}  // namespace

std::array<SeatInput*, kSeats> TakeSeats(GameController& gc,
                                         const std::array<bool, kSeats>& human) {
  std::array<SeatInput*, kSeats> seats{};
  for (int seat = 0; seat < kSeats; ++seat) {
    Character* ch = nullptr;
    if (seat == kManiacSeat) {
      ch = gc.maniac.get();
    } else if (static_cast<size_t>(seat - 1) < gc.kids.size()) {
      ch = gc.kids[static_cast<size_t>(seat - 1)].get();
    }
    if (!ch) continue;
    GameObject* go = ch->gameObject();
    if (human[static_cast<size_t>(seat)]) {
      RemoveAll<AIKid>(go);
      RemoveAll<AIManiac>(go);
      RemoveAll<UserInput>(go);
      auto* input = go->AddComponent<SeatInput>();
      input->character = ch;
      input->seat = seat;
      seats[static_cast<size_t>(seat)] = input;
      Log::Info("Seats: seat " + std::to_string(seat) + " held by a player");
    } else if (ch == gc.player.get()) {
      // The controller's own character lost its AI to the pointer; nobody holds it here.
      RemoveAll<UserInput>(go);
      if (seat == kManiacSeat) {
        auto* ai = go->AddComponent<AIManiac>();
        ai->character = ch;
        ai->agent = go->GetComponent<NavAgent>();
        ai->StartGame();
      } else {
        auto* ai = go->AddComponent<AIKid>();
        ai->character = ch;
        ai->agent = go->GetComponent<NavAgent>();
        ai->StartGame();
      }
    }
  }
  return seats;
}

}  // namespace fb::online
