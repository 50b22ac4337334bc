#include "engine/ui/UITypes.h"

#include "engine/serial/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HorizontalLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/PortraitLayout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace fb {

void RegisterUIModelTypes() {
  Register<Canvas>("Canvas")
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Range(0, 1)
      .Tooltip("0 scales with the width, 1 with the height")
      .Field("sortOrder", &Canvas::sortOrder);

  Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("rotation", &RectTransform::rotation)
      .Tooltip("Degrees, counter-clockwise")
      .Field("scale", &RectTransform::scale)
      .Field("safeArea", &RectTransform::safeArea)
      .Tooltip("Laid out inside the screen's safe area (clear of notches and system bars)");

  Register<PortraitLayout>("PortraitLayout")
      .Field("anchorMin", &PortraitLayout::anchorMin)
      .Field("anchorMax", &PortraitLayout::anchorMax)
      .Field("pivot", &PortraitLayout::pivot)
      .Field("anchoredPosition", &PortraitLayout::anchoredPosition)
      .Field("sizeDelta", &PortraitLayout::sizeDelta)
      .Tooltip("The RectTransform's placement while the screen is taller than wide");

  Register<Image>("Image")
      .Field("sprite", &Image::sprite)
      .Field("color", &Image::color)
      .Field("fillMethod", &Image::fillMethod)
      .EnumNames({"None", "Horizontal", "Radial"})
      .Field("fillAmount", &Image::fillAmount)
      .Range(0, 1)
      .Field("followTarget", &Image::followTarget)
      .Field("worldOffset", &Image::worldOffset);

  Register<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Range(1, 400)
      .Field("color", &Text::color)
      .Field("alignment", &Text::alignment)
      .EnumNames({"Left", "Center", "Right"});

  Register<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Method("Click", &Button::Click)
      .EditorButton("Click");

  Register<HorizontalLayout>("HorizontalLayout")
      .Field("spacing", &HorizontalLayout::spacing)
      .Field("padding", &HorizontalLayout::padding)
      .Field("childAlignment", &HorizontalLayout::childAlignment)
      .EnumNames({"Left", "Center", "Right"})
      .Field("includeInactive", &HorizontalLayout::includeInactive);
}

}  // namespace fb
