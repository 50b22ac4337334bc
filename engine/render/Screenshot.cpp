#include "engine/render/Screenshot.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <stb_image_write.h>

#include "engine/file/OutputFile.h"
#include "engine/render/GL.h"

namespace fb::render {

bool WriteScreenshot(const std::string& path, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "nothing to capture (the window has no size)";
    return false;
  }
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> pixels(row * static_cast<size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's first row is the bottom one; PNG's is the top.
  std::vector<uint8_t> flipped(pixels.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * row],
                &pixels[static_cast<size_t>(height - 1 - y) * row], row);
  // The window is opaque; a stray alpha from blending must not make the picture see-through.
  for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  // Encoded in memory, then written whole through the file writer (stb's own writer neither
  // checks its writes nor spares a link or a device in the file's place).
  std::string png;
  auto append = [](void* out, void* data, int size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                           static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 4, flipped.data(),
                              static_cast<int>(row))) {
    error = "cannot encode the screenshot " + path;
    return false;
  }
  return WriteFileWhole(path, png, "screenshot", error);
}

}  // namespace fb::render
