#include "engine/serial/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fb {

namespace {
// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

bool ReadTextFile(const std::string& path, size_t maxBytes, std::string& text,
                  std::string& reason) {
  text.clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer; the type is checked on the
  // descriptor itself, so the file cannot be swapped between the check and the read.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) {
    reason = kCannotOpenFile;
    return false;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    reason = "cannot read the file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    return false;
  }
  if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
    reason = "file larger than " + SizeText(maxBytes);
    return false;
  }
  // The size stat reports is only a hint: read until the end, but never past the limit.
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      text.clear();
      reason = "cannot read the file";
      return false;
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > maxBytes) {
      text.clear();
      reason = "file larger than " + SizeText(maxBytes);
      return false;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace fb
