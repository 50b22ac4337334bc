#include "game/scenery/SceneryTypes.h"

#include "engine/serial/Registry.h"
#include "game/scenery/ButtonCounter.h"
#include "game/scenery/ButtonMessage.h"
#include "game/scenery/DealyedActivation.h"
#include "game/scenery/EditorButtonAttribute.h"
#include "game/scenery/EnableTracker.h"
#include "game/scenery/TreeSwinger.h"

namespace fb {

void RegisterSceneryTypes() {
  Register<TreeSwinger>("TreeSwinger")
      .Field("swingSpeedX", &TreeSwinger::swingSpeedX)
      .Range(0.001f, 3.0f)
      .Header("Speed settings")
      .Tooltip("How fast do the trees swing in the X axis")
      .Field("swingSpeedRandomnessX", &TreeSwinger::swingSpeedRandomnessX)
      .Range(0.0f, 1.0f)
      .Tooltip("The difference in swing speed of each tree in the X axis")
      .Field("swingSpeedY", &TreeSwinger::swingSpeedY)
      .Range(0.001f, 3.0f)
      .Tooltip("How fast do the trees swing in the Y axis")
      .Field("swingSpeedRandomnessY", &TreeSwinger::swingSpeedRandomnessY)
      .Range(0.0f, 1.0f)
      .Tooltip("The difference in swing speed of each tree in the Y axis")
      .Field("swingMaxAngleX", &TreeSwinger::swingMaxAngleX)
      .Range(0.001f, 20.0f)
      .Header("Angle settings")
      .Tooltip("How far do the trees swing in the X axis")
      .Field("swingMaxAngleRandomnessX", &TreeSwinger::swingMaxAngleRandomnessX)
      .Range(0.001f, 5.0f)
      .Tooltip("The difference in how far does each trees swing in the X axis")
      .Field("swingMaxAngleY", &TreeSwinger::swingMaxAngleY)
      .Range(0.001f, 180.0f)
      .Tooltip("How far do the trees swing in the Y axis")
      .Field("swingMaxAngleRandomnessY", &TreeSwinger::swingMaxAngleRandomnessY)
      .Range(0.001f, 15.0f)
      .Tooltip("The difference in how far does each trees swing in the Y axis")
      .Field("direction", &TreeSwinger::direction)
      .Range(0.0f, 180.0f)
      .Header("Direction settings")
      .Tooltip("The \"wind\" direction in angles from standard X axis")
      .Field("directionRandomness", &TreeSwinger::directionRandomness)
      .Range(0.0f, 180.0f)
      .Tooltip("The \"wind\" direction randomness")
      .Field("enableYAxisSwinging", &TreeSwinger::enableYAxisSwinging)
      .Tooltip("Swing about the vertical axis too, in place of the wind direction");

  Register<DealyedActivation>("DealyedActivation")
      .Field("delay", &DealyedActivation::delay)
      .Tooltip("Seconds before each batch of children comes on; also sizes the batches");

  Register<EnableTracker>("EnableTracker");

  // Two small components for trying the inspector's method buttons.
  MarkEditorButton(MarkEditorButton(Register<ButtonCounter>("ButtonCounter")
                                        .Field("presses", &ButtonCounter::presses)
                                        .Tooltip("How often Press ran since the last Reset")
                                        .Method("Press", &ButtonCounter::Press),
                                    EditorButtonAttribute("Press", true))
                       .Method("Reset", &ButtonCounter::Reset),
                   EditorButtonAttribute("", false));
  MarkEditorButton(MarkEditorButton(Register<ButtonMessage>("ButtonMessage")
                                        .Field("message", &ButtonMessage::message)
                                        .Tooltip("What Say writes to the log")
                                        .Method("Say", &ButtonMessage::Say),
                                    EditorButtonAttribute())
                       .Method("ToggleObject", &ButtonMessage::ToggleObject),
                   EditorButtonAttribute("Toggle object", true));
}

}  // namespace fb
