/*
 * Describes the two AI components to the engine's type registry, one chained registration per
 * class. Each chain ties a text name to a member pointer, with a tooltip after each field and
 * names for the task enum, and ends by exposing StartGame as a method callable by name.
 */
#include "game/ai/AITypes.h"

#include "engine/serial/Registry.h"
#include "game/ai/AIKid.h"
#include "game/ai/AIManiac.h"
#include "game/core/Character.h"

namespace fb {

// The quoted names are plain text beside the member pointers: renaming a C++ member stops this
// from compiling until the pointer is changed, but the compiler does not check that the string
// still matches.
void RegisterAITypes() {
  // Only what a scene sets or an inspector shows; the detection distances are fixed tuning and
  // the rest is run-time state.
  Register<AIKid>("AIKid")
      .Field("character", &AIKid::character)
      .Tooltip("The kid this AI steers")
      .Field("agent", &AIKid::agent)
      .Tooltip("Navigation agent on the kid, for path queries")
      .Field("target", &AIKid::target)
      .Tooltip("Destination marker; replaced when the AI starts")
      .Field("motionSpeed", &AIKid::motionSpeed)
      .Tooltip("Smoothed measured speed, units/s")
      .Field("canExit", &AIKid::canExit)
      .Tooltip("Set when the exits open")
      .Field("task", &AIKid::task)
      .EnumNames({"None", "SearchGenerator", "GoToGenerator", "EscapeFromManiac", "GoToExit"})
      .Field("log", &AIKid::log)
      .Tooltip("Log the task choice every frame")
      .Field("info", &AIKid::info)
      .Tooltip("Generator choice")
      .Field("info2", &AIKid::info2)
      .Tooltip("Last path query")
      .Field("info3", &AIKid::info3)
      .Tooltip("Motion")
      .Method("StartGame", &AIKid::StartGame);

  // The task names follow the numeric order of AIManiac::Task, so GoToKid, value 2, is the third
  // string; a value inserted or reordered in the enum needs the same change here. waitAfterCatch
  // and knowsKidsAtExit are not registered, so a level that changes them does it in code.
  Register<AIManiac>("AIManiac")
      .Field("character", &AIManiac::character)
      .Tooltip("The maniac this AI steers")
      .Field("agent", &AIManiac::agent)
      .Tooltip("Navigation agent on the maniac, for path queries")
      .Field("target", &AIManiac::target)
      .Tooltip("Destination marker; replaced when the match starts")
      .Field("motionSpeed", &AIManiac::motionSpeed)
      .Tooltip("Smoothed measured speed, units/s")
      .Field("canExit", &AIManiac::canExit)
      .Tooltip("Set when the exits open")
      .Field("task", &AIManiac::task)
      .EnumNames({"SearchKids", "GoToGenerator", "GoToKid", "Wait"})
      .Field("unknownKids", &AIManiac::unknownKids)
      .Tooltip("Kids not noticed right now")
      .Field("knownKids", &AIManiac::knownKids)
      .Tooltip("Kids noticed right now")
      .Field("log", &AIManiac::log)
      .Tooltip("Log task choice and path queries")
      .Field("info", &AIManiac::info)
      .Tooltip("Task choice")
      .Field("info2", &AIManiac::info2)
      .Tooltip("Generator assessment")
      .Method("StartGame", &AIManiac::StartGame);
}

}  // namespace fb
