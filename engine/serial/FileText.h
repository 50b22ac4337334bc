#pragma once
// Reading a whole text file that comes from outside (a scene, an input script) safely: only a
// regular file, and never more than a limit, whatever the file claims its size is (/proc files
// report 0, a device or a pipe has none).
#include <cstddef>
#include <string>

namespace fb {

inline constexpr const char* kCannotOpenFile = "cannot open the file";

// Reads `path` into `text`. On a fault returns false with `reason` set to one of "cannot open
// the file", "not a regular file", "file larger than N MiB" or "cannot read the file"; the
// reason never quotes the file's content.
bool ReadTextFile(const std::string& path, size_t maxBytes, std::string& text, std::string& reason);

}  // namespace fb
