#include "engine/render/SceneDraw.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/time/Time.h"
#include "engine/visual/MeshRenderer.h"

namespace fb::render {

namespace {

constexpr int kBox = static_cast<int>(MeshRenderer::Shape::Box);
constexpr int kCapsule = static_cast<int>(MeshRenderer::Shape::Capsule);
constexpr int kCylinder = static_cast<int>(MeshRenderer::Shape::Cylinder);
constexpr int kSphere = static_cast<int>(MeshRenderer::Shape::Sphere);

glm::mat4 LocalMatrix(const Transform& t) {
  return glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
         glm::scale(glm::mat4(1.0f), t.localScale());
}

glm::mat4 RotX(float degrees) {
  return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), {1, 0, 0});
}
glm::mat4 RotY(float degrees) {
  return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), {0, 1, 0});
}
glm::mat4 RotZ(float degrees) {
  return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), {0, 0, 1});
}
glm::mat4 Move(const glm::vec3& v) { return glm::translate(glm::mat4(1.0f), v); }
glm::mat4 Scale(const glm::vec3& v) { return glm::scale(glm::mat4(1.0f), v); }

// A capsule of diameter d (across x; dz across z) and full length len, centred on the origin.
MeshInstance CapsuleInstance(const glm::mat4& m, float d, float dz, float len,
                             const glm::vec4& color) {
  d = std::max(d, 1e-4f);
  return {m * Scale({d, d, dz}), color, std::max(0.0f, (len - d) / (2.0f * d)), true};
}

// The model matrix and stretch of a renderer's shape under `world`.
MeshInstance ShapeInstance(const MeshRenderer& r, const glm::mat4& world) {
  glm::mat4 m = world * Move(r.offset);
  if (r.shape == MeshRenderer::Shape::Capsule) {
    MeshInstance c = CapsuleInstance(m, r.size.x, r.size.z, r.size.y, r.color);
    c.castShadows = r.castShadows;
    return c;
  }
  return {m * Scale(r.size), r.color, 0.0f, r.castShadows};
}

void File(DrawList& out, int shape, const MeshInstance& inst) {
  if (inst.color.w < 0.999f)
    out.translucent[static_cast<size_t>(shape)].push_back(inst);
  else
    out.opaque[static_cast<size_t>(shape)].push_back(inst);
}

// The capsule renderer that stands for a character's body: on the animator's object, else on
// one of its direct children.
MeshRenderer* FindBody(GameObject& go) {
  auto capsuleOn = [](GameObject& o) -> MeshRenderer* {
    std::vector<MeshRenderer*> rs;
    o.GetComponents(rs);
    for (MeshRenderer* r : rs)
      if (r->enabled() && r->shape == MeshRenderer::Shape::Capsule) return r;
    return nullptr;
  };
  if (MeshRenderer* r = capsuleOn(go)) return r;
  for (Transform* t : go.transform().children()) {
    GameObject* c = t->gameObject();
    if (!c->activeInHierarchy() || !c->IsAlive()) continue;
    if (MeshRenderer* r = capsuleOn(*c)) return r;
  }
  return nullptr;
}

struct Walker {
  DrawList& out;
  float time;
  const MeshRenderer* skip = nullptr;
  bool inFigure = false;  // below a character: what it carries is drawn with its figure

  // Files an opaque instance with the figures while inside a character, else by its colour.
  void FileShape(int shape, const MeshInstance& inst) {
    if (inFigure && inst.color.w >= 0.999f)
      out.figureParts[static_cast<size_t>(shape)].push_back(inst);
    else
      File(out, shape, inst);
  }

  void Visit(GameObject& go, const glm::mat4& parentWorld, glm::mat4 correction) {
    if (!go.activeInHierarchy() || !go.IsAlive()) return;
    glm::mat4 world = parentWorld * LocalMatrix(go.transform());

    Animator* anim = go.GetComponent<Animator>();
    const MeshRenderer* body = nullptr;
    if (anim && anim->model == Animator::Model::Character) {
      if (MeshRenderer* b = FindBody(go)) {
        body = b;
        GameObject* bodyObject = b->gameObject();
        glm::mat4 bodyWorld =
            bodyObject == &go ? world : world * LocalMatrix(bodyObject->transform());
        glm::mat4 drawn = correction * bodyWorld;
        FigurePose figure;
        BuildFigure(*anim, b->size, b->offset, b->color, time, figure);
        for (int s = 0; s < kShapeCount; ++s)
          for (MeshInstance part : figure.parts[s]) {
            part.model = drawn * part.model;
            part.castShadows = b->castShadows;
            if (part.color.w < 0.999f)
              File(out, s, part);
            else
              out.figureParts[static_cast<size_t>(s)].push_back(part);
          }
        ++out.figures;
        ++out.renderers;
        // Whatever else the character carries (a hat) falls with it.
        correction = drawn * figure.pose * glm::inverse(drawn) * correction;
      }
    } else if (anim && anim->model == Animator::Model::Gate) {
      float height = 0;
      std::vector<MeshRenderer*> rs;
      go.GetComponents(rs);
      for (MeshRenderer* r : rs) height = std::max(height, r->offset.y + r->size.y * 0.5f);
      if (height <= 0) height = 2.0f;
      glm::mat4 drawn = correction * world;
      glm::mat4 sink = Move({0, -anim->openAmount() * height * 0.98f, 0});
      correction = drawn * sink * glm::inverse(drawn) * correction;
    }
    const MeshRenderer* outerSkip = skip;
    const bool outerInFigure = inFigure;
    if (body) {
      skip = body;
      inFigure = true;
    }

    for (Behaviour* c : go.components()) {
      if (c->type()->IsA(&TypeOf<MeshRenderer>())) {
        auto* r = static_cast<MeshRenderer*>(c);
        if (!r->enabled() || !r->IsAlive() || r == skip) continue;
        ++out.renderers;
        FileShape(static_cast<int>(r->shape), ShapeInstance(*r, correction * world));
      } else if (c->type()->IsA(&TypeOf<ParticleSystem>())) {
        auto* ps = static_cast<ParticleSystem*>(c);
        if (ps->enabled()) Marks(*ps);
      }
    }
    for (Transform* t : go.transform().children()) Visit(*t->gameObject(), world, correction);
    skip = outerSkip;
    inFigure = outerInFigure;
  }

  void Marks(const ParticleSystem& ps) {
    float life = ps.lifetime > 0 ? ps.lifetime : 1.0f;
    for (const ParticleSystem::Particle& p : ps.particles()) {
      float alpha =
          ps.color.w * (ps.fade ? std::clamp(1.0f - ps.AgeOf(p) / life, 0.0f, 1.0f) : 1.0f);
      if (alpha <= 0.01f) continue;
      // Flat ovals a hair above the ground, longer along the heading like a footprint.
      glm::mat4 m = Move(p.position + glm::vec3(0, 0.012f, 0)) * RotY(p.rotation) *
                    Scale({ps.size, 0.004f, ps.size * 1.5f});
      out.translucent[kCylinder].push_back({m, glm::vec4(glm::vec3(ps.color), alpha), 0.0f, false});
      ++out.marks;
    }
  }
};

// The area of an instance's two largest extents, world units squared: how much screen it can cover.
float Breadth(const MeshInstance& i) {
  float e[3] = {glm::length(glm::vec3(i.model[0])), glm::length(glm::vec3(i.model[1])),
                glm::length(glm::vec3(i.model[2]))};
  std::sort(e, e + 3);
  return e[1] * e[2];
}

void FindLight(const Scene& scene, LightSetup& light) {
  light = LightSetup{};
  Light* l = scene.FindObjectOfType<Light>();
  if (!l) return;
  glm::vec3 dir = l->transform().forward();
  if (glm::length(dir) > 1e-5f) light.direction = glm::normalize(dir);
  light.color = glm::vec3(l->color) * std::max(0.0f, l->intensity);
  light.ambient = glm::vec3(l->ambient);
  light.fogColor = glm::vec3(l->fogColor);
  light.fogStart = l->fogStart;
  light.fogEnd = std::max(l->fogEnd, l->fogStart + 0.01f);
  light.fromScene = true;
}

}  // namespace

void DrawList::Clear() {
  for (auto& v : opaque) v.clear();
  for (auto& v : translucent) v.clear();
  for (auto& v : figureParts) v.clear();
  renderers = figures = marks = 0;
}

size_t DrawList::instanceCount() const {
  size_t n = 0;
  for (auto& v : opaque) n += v.size();
  for (auto& v : figureParts) n += v.size();
  for (auto& v : translucent) n += v.size();
  return n;
}

void Collect(const Scene& scene, DrawList& out) {
  out.Clear();
  FindLight(scene, out.light);
  Walker w{out, Time::time};
  for (GameObject* root : scene.roots()) w.Visit(*root, glm::mat4(1.0f), glm::mat4(1.0f));
  // Broad shapes last within their batch: the ground then fails the depth test wherever a wall
  // already stands, instead of being lit and then painted over.
  for (auto& batch : out.opaque)
    std::stable_sort(batch.begin(), batch.end(), [](const MeshInstance& a, const MeshInstance& b) {
      return Breadth(a) < Breadth(b);
    });
}

void BuildFigure(const Animator& a, const glm::vec3& size, const glm::vec3& offset,
                 const glm::vec4& color, float time, FigurePose& out) {
  for (auto& p : out.parts) p.clear();
  const float H = std::max(size.y, 0.2f), W = std::max(size.x, 0.05f), D = std::max(size.z, 0.05f);
  const glm::vec3 feet = offset - glm::vec3(0, size.y * 0.5f, 0);
  const float run = std::clamp(a.runBlend(), 0.0f, 1.0f);
  const float fall = std::clamp(a.fallAmount(), 0.0f, 1.0f);
  const float phase = 2.0f * 3.14159265f * a.runCycle();
  const float strike = std::clamp(a.strikePhase() * a.hitWeight(), 0.0f, 1.0f);

  // The whole figure: a bob twice per stride, a forward lean when running, and the fall onto
  // its back about the feet (lifted by half its depth so it lies on the ground, not in it).
  float bob = run * 0.035f * H * std::fabs(std::sin(phase)) +
              (1 - run) * 0.006f * H * std::sin(time * 2.4f);
  float lean = 9.0f * run * (1 - fall);
  out.pose =
      Move(feet + glm::vec3(0, bob + fall * D * 0.4f, 0)) * RotX(lean - 88.0f * fall) * Move(-feet);
  const glm::mat4 base = out.pose * Move(feet);

  const glm::vec4 skin(0.98f, 0.82f, 0.68f, color.w);
  const glm::vec4 legs(glm::vec3(color) * 0.5f, color.w);
  const glm::vec4 dark(0.08f, 0.08f, 0.1f, color.w);
  auto cap = [&](const glm::mat4& m, float d, float dz, float len, const glm::vec4& c) {
    out.parts[kCapsule].push_back(CapsuleInstance(m, d, dz, len, c));
  };
  // A limb hanging from `pivot`, swung forward/back by `swing` degrees about x and out by
  // `spread` degrees about z.
  auto limb = [&](const glm::vec3& pivot, float swing, float spread, float d, float len,
                  const glm::vec4& c) {
    glm::mat4 m = base * Move(pivot) * RotZ(spread) * RotX(swing) * Move({0, -len * 0.5f, 0});
    cap(m, d, d, len, c);
  };

  float legSwing = std::sin(phase) * 38.0f * run;
  float legD = 0.3f * W, legLen = 0.46f * H, hipY = 0.46f * H;
  limb({-0.2f * W, hipY, 0}, legSwing, -14.0f * fall, legD, legLen, legs);
  limb({0.2f * W, hipY, 0}, -legSwing, 14.0f * fall, legD, legLen, legs);

  float breathe = (1 - run) * 0.01f * std::sin(time * 2.4f);
  cap(base * Move({0, 0.62f * H, 0}) * Scale({1, 1 + breathe, 1}), 0.92f * W, 0.7f * D, 0.42f * H,
      color);

  float armD = 0.22f * W, armLen = 0.36f * H, shoulderY = 0.79f * H, armX = 0.46f * W + 0.5f * armD;
  float armSwing = legSwing * 0.9f;
  // The strike raises the right arm up and forward, over the swing of the stride.
  float rightSwing = armSwing + (-150.0f - armSwing) * strike;
  limb({-armX, shoulderY, 0}, -armSwing, -70.0f * fall, armD, armLen, color);
  limb({armX, shoulderY, 0}, rightSwing, 70.0f * fall, armD, armLen, color);

  glm::vec3 head(0, 0.875f * H, 0);
  float headD = 0.25f * H;
  out.parts[kSphere].push_back({base * Move(head) * Scale(glm::vec3(headD)), skin, 0.0f, true});
  // Eyes on the +z side show which way it faces.
  for (float side : {-1.0f, 1.0f}) {
    glm::vec3 eye = head + glm::vec3(side * 0.18f * headD, 0.06f * headD, 0.44f * headD);
    out.parts[kSphere].push_back(
        {base * Move(eye) * Scale(glm::vec3(0.16f * headD)), dark, 0.0f, false});
  }
  (void)kBox;
}

}  // namespace fb::render
