// The scaled picture: at a render scale below 1 the 3D scene is drawn into a smaller
// target and stretched over the window, and the HUD is drawn over that at the window's own size.
// Also the test-only pixel cost that the scale's control is tried against.
#include <string>

#include "engine/render/Renderer.h"
#include "engine/render/internal/RendererParts.h"

namespace fb::render {

namespace {

// One triangle over the whole picture, from the vertex's index alone.
constexpr const char* kCostVertex = R"(
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// Adds a uniform's nothing: the blend still reads and writes every pixel, and a compiler cannot
// see that the amount is zero.
constexpr const char* kCostFragment = R"(
precision mediump float;
uniform float u_amount;
out vec4 o_color;
void main() { o_color = vec4(u_amount); }
)";

// The scaled picture over the whole window, bilinear.
constexpr const char* kUpscaleVertex = R"(
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kUpscaleFragment = R"(
precision mediump float;
uniform sampler2D u_picture;
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = texture(u_picture, v_uv); }
)";

}  // namespace

bool Renderer::EnsureScaledTarget(int width, int height) {
  if (_scaledFbo && _scaledSize == glm::ivec2(width, height)) return _scaledTargetOk;
  if (!_scaledFbo) {
    glGenFramebuffers(1, &_scaledFbo);
    glGenTextures(1, &_scaledColor);
    glGenRenderbuffers(1, &_scaledDepth);
  }
  glBindTexture(GL_TEXTURE_2D, _scaledColor);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Depth for the scene passes when they draw here directly (no edge filter).
  glBindRenderbuffer(GL_RENDERBUFFER, _scaledDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, _scaledFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _scaledColor, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _scaledDepth);
  _scaledTargetOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  _scaledSize = {width, height};
  return _scaledTargetOk;
}

void Renderer::ReleaseScaledTarget() {
  if (_scaledFbo) {
    glDeleteFramebuffers(1, &_scaledFbo);
    glDeleteTextures(1, &_scaledColor);
    glDeleteRenderbuffers(1, &_scaledDepth);
  }
  _scaledFbo = _scaledColor = _scaledDepth = 0;
  _scaledSize = {0, 0};
  _scaledTargetOk = false;
  _presentFbo = 0;
  if (_costProgram) glDeleteProgram(_costProgram);
  if (_upscaleProgram) glDeleteProgram(_upscaleProgram);
  if (_costVao) glDeleteVertexArrays(1, &_costVao);
  _costProgram = _upscaleProgram = _costVao = 0;
}

void Renderer::UpscalePass(int width, int height) {
  // Bilinear: a picture a little smaller than the window looks soft, not blocky. Drawn as one
  // triangle rather than blitted: SwiftShader stretches a blit far more slowly than it draws (in a
  // bare page at 1170 x 2532, about 45 against 28 ms a frame on a busy machine).
  if (!_upscaleProgram) {
    std::string error;
    _upscaleProgram = Link({kUpscaleVertex, kUpscaleFragment, ""}, error);
    if (!_costVao) glGenVertexArrays(1, &_costVao);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  if (_upscaleProgram) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(_upscaleProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _scaledColor);
    glUniform1i(Loc(_upscaleProgram, "u_picture"), 0);
    glBindVertexArray(_costVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _scaledFbo);
    glBlitFramebuffer(0, 0, _scaledSize.x, _scaledSize.y, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  _presentFbo = 0;
}

void Renderer::PixelCostPass(int width, int height) {
  if (!_costProgram) {
    std::string error;
    _costProgram = Link({kCostVertex, kCostFragment, ""}, error);
    if (!_costVao) glGenVertexArrays(1, &_costVao);
  }
  if (!_costProgram) return;
  glBindFramebuffer(GL_FRAMEBUFFER, _drawFbo);
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glUseProgram(_costProgram);
  glUniform1f(Loc(_costProgram, "u_amount"), 0.0f);
  glBindVertexArray(_costVao);
  for (int i = 0; i < pixelCost; ++i) glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace fb::render
