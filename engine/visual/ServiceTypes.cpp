#include "engine/visual/ServiceTypes.h"

#include "engine/anim/Animator.h"
#include "engine/camera/Camera.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/serial/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HorizontalLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/visual/LightShafts.h"
#include "engine/visual/MeshRenderer.h"

namespace fb {

void RegisterServiceTypes() {
  Register<Animator>("Animator")
      .Field("model", &Animator::model).EnumNames({"Character", "Gate", "None"})
      .Tooltip("Which procedural model the parameters drive")
      .Field("speed", &Animator::_speed).Range(0, 10).Tooltip("Playback speed multiplier")
      .Field("onOpened", &Animator::onOpened).Tooltip("Gate: runs once when the opening swing completes");

  Register<ParticleSystem>("ParticleSystem")
      .Field("lifetime", &ParticleSystem::lifetime).Range(0, 60).Tooltip("Seconds a particle lives")
      .Field("size", &ParticleSystem::size).Range(0, 10).Tooltip("World units")
      .Field("color", &ParticleSystem::color)
      .Field("fade", &ParticleSystem::fade).Tooltip("Alpha falls to 0 over the lifetime")
      .Field("maxParticles", &ParticleSystem::maxParticles).Range(0, 100000);

  Register<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView).Range(1, 179).Tooltip("Vertical, degrees")
      .Field("nearClip", &Camera::nearClip).Range(0.001f, 100)
      .Field("farClip", &Camera::farClip).Range(0.01f, 100000)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("depth", &Camera::depth).Tooltip("Higher draws on top");

  Register<Canvas>("Canvas")
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight).Range(0, 1)
      .Tooltip("0 scales with the width, 1 with the height")
      .Field("sortOrder", &Canvas::sortOrder);

  Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("rotation", &RectTransform::rotation).Tooltip("Degrees, counter-clockwise")
      .Field("scale", &RectTransform::scale);

  Register<Image>("Image")
      .Field("sprite", &Image::sprite)
      .Field("color", &Image::color)
      .Field("fillMethod", &Image::fillMethod).EnumNames({"None", "Horizontal", "Radial"})
      .Field("fillAmount", &Image::fillAmount).Range(0, 1)
      .Field("followTarget", &Image::followTarget)
      .Field("worldOffset", &Image::worldOffset);

  Register<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize).Range(1, 400)
      .Field("color", &Text::color)
      .Field("alignment", &Text::alignment).EnumNames({"Left", "Center", "Right"});

  Register<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Method("Click", &Button::Click).EditorButton("Click");

  Register<HorizontalLayout>("HorizontalLayout")
      .Field("spacing", &HorizontalLayout::spacing)
      .Field("padding", &HorizontalLayout::padding)
      .Field("childAlignment", &HorizontalLayout::childAlignment).EnumNames({"Left", "Center", "Right"})
      .Field("includeInactive", &HorizontalLayout::includeInactive);

  Register<LightShafts>("LightShafts")
      .Field("mode", &LightShafts::mode).EnumNames({"Linear", "Radial"}).Header("Gradient")
      .Tooltip("Linear: along a direction; Radial: out from the origin")
      .Field("blend", &LightShafts::blend).EnumNames({"Alpha", "Additive"})
      .Tooltip("Alpha: laid over the picture; Additive: added to it (light)")
      .Field("startColor", &LightShafts::startColor).Tooltip("At the origin; alpha is the strength")
      .Field("endColor", &LightShafts::endColor).Tooltip("At the gradient's length and beyond")
      .Field("origin", &LightShafts::origin).Tooltip("Viewport point: (0, 0) bottom left, (1, 1) top right")
      .Field("angle", &LightShafts::angle).Range(0, 360).Tooltip("Linear: direction, degrees from screen right")
      .Field("length", &LightShafts::length).Range(0.01f, 10).Tooltip("Screen heights from start to end colour")
      .Field("rays", &LightShafts::rays).Range(0, 64).Header("Shafts").Tooltip("Shafts fanning out from the origin")
      .Field("raySoftness", &LightShafts::raySoftness).Range(0, 1).Tooltip("0: hard-edged shafts, 1: none")
      .Field("intensity", &LightShafts::intensity).Range(0, 4);

  Register<MeshRenderer>("MeshRenderer")
      .Field("shape", &MeshRenderer::shape)
      .EnumNames({"Box", "Capsule", "Cylinder", "Cone", "Sphere", "Plane"})
      .Field("color", &MeshRenderer::color)
      .Field("size", &MeshRenderer::size)
      .Field("offset", &MeshRenderer::offset)
      .Field("castShadows", &MeshRenderer::castShadows);

  Register<Light>("Light")
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity).Range(0, 10)
      .Field("ambient", &Light::ambient)
      .Field("fogColor", &Light::fogColor)
      .Field("fogStart", &Light::fogStart)
      .Field("fogEnd", &Light::fogEnd);
}

}  // namespace fb
