#pragma once
// Screenshot: the current framebuffer as a PNG file.
#include <string>

namespace fb::render {

// Reads width x height pixels of the bound framebuffer (call before the swap) and writes them,
// top row first, to `path`, whole or not at all (engine/file/OutputFile.h). False with a reason
// when the file cannot be written.
bool WriteScreenshot(const std::string& path, int width, int height, std::string& error);

}  // namespace fb::render
