/*
 * Writes a file in one of two ways: whole, into a side file that Commit renames over the target,
 * or as a stream straight into the target. Both opens begin with Reset and are followed by Write
 * and then Commit, or Keep for a side file that should stay. The first failure is held in `_error`
 * and decides what Commit returns. `_open` and `_done` tell the destructor whether an unfinished
 * file must be abandoned.
 */
#include "engine/file/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fb {

namespace {

// "out/a.txt" gives "out", "/a.txt" gives "/", and a bare "a.txt" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What stands at a path that is not a regular file, for the message that refuses it.
const char* KindOf(mode_t mode) {
  // A link shows up only in a mode taken with lstat; stat would report what it points to.
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

std::string Refusal(mode_t mode) {
  return std::string("it is ") + KindOf(mode) + ", not a regular file (left as it is)";
}

// Why a file could not be made in `path`'s folder, from the errno of the attempt.
std::string CreateFailure(const std::string& path, int err) {
  const std::string folder = FolderOf(path);
  struct stat st {};
  if (err == ENOENT || err == ENOTDIR) {
    // If the folder does exist, the plain errno text at the end is used instead.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return "the folder " + folder + " does not exist";
  }
  if (err == EACCES || err == EPERM || err == EROFS)
    return "the folder " + folder + " cannot be written (" + std::strerror(err) + ")";
  return std::strerror(err);
}

// The permissions a new file gets here: what the user's umask leaves of rw-rw-rw-, and always
// the owner's reading and writing (emscripten's umask starts at 0777, which would leave a file
// nobody may read back).
mode_t NewFileMode() {
  // The umask can only be read by setting it, so it is put back at once. A umask of 027 gives
  // 0640; 0777 gives 0600.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return (0666 & ~mask) | 0600;
}

}  // namespace

OutputFile::~OutputFile() {
  if (_open && !_done) Abandon();
}

// Keeps the first reason only, since later failures often follow from it. It returns false so that
// callers can fail and return in one statement.
bool OutputFile::Fail(const std::string& reason) {
  if (_error.empty())
    _error = "cannot write " + (_what.empty() ? std::string() : "the " + _what + " ") + _path +
             ": " + reason;
  return false;
}

// Only a side file is removed; a stream's target keeps whatever has reached it.
void OutputFile::Abandon() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  if (_whole && !_side.empty()) ::unlink(_side.c_str());
  _done = true;
}

void OutputFile::Reset(const std::string& path, const std::string& what, bool whole) {
  if (_open && !_done) Abandon();
  _fd = -1;
  _open = _done = false;
  _whole = whole;
  _mode = 0;
  _path = path;
  _what = what;
  _side.clear();
  _error.clear();
}

bool OutputFile::OpenWhole(const std::string& path, const std::string& what, std::string& error,
                           const std::string& side) {
  Reset(path, what, true);
  auto refuse = [&](const std::string& reason) {
    Fail(reason);
    error = _error;
    return false;
  };
  struct stat st {};
  // Uses lstat because the rename in Commit would replace a link itself, not the file it points
  // to.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return refuse(Refusal(st.st_mode));
    // A replaced file keeps its permissions.
    _mode = st.st_mode & 07777;
  } else if (errno == ENOENT || errno == ENOTDIR) {
    // Saved because the stat below may overwrite errno.
    const int err = errno;
    const std::string folder = FolderOf(path);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return refuse(CreateFailure(path, err));
    _mode = NewFileMode();
  } else {
    return refuse(std::strerror(errno));
  }
  if (side.empty()) {
    // The side file sits beside the target because rename works only within one file system.
    // mkstemp fills in the X's in place, hence the writable, null-terminated buffer.
    std::string name = path + ".tmp-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    _fd = ::mkstemp(buf.data());
    if (_fd < 0) return refuse(CreateFailure(path, errno));
    _side = buf.data();
  } else {
    if (::lstat(side.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return refuse("its side file " + side + " is " + KindOf(st.st_mode));
    // An existing regular side file is emptied and reused. O_NOFOLLOW also refuses a link put
    // there after the check above.
    _fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (_fd < 0) return refuse(CreateFailure(side, errno));
    // Set only once the open has succeeded, so Abandon cannot delete a file this object never
    // opened.
    _side = side;
  }
  ::fchmod(_fd, _mode);  // best effort: some file systems keep their own
  _open = true;
  return true;
}

// Unlike OpenWhole, it follows links and accepts devices and pipes, and without `append` an
// existing file is emptied right here.
bool OutputFile::OpenStream(const std::string& path, const std::string& what, bool append,
                            std::string& error) {
  Reset(path, what, false);
  auto refuse = [&](const std::string& reason) {
    Fail(reason);
    error = _error;
    return false;
  };
  // Non-blocking only while opening: a named pipe with no reader fails at once instead of
  // holding the program.
  _fd = ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC), 0666);
  if (_fd < 0) {
    const int err = errno;
    if (err == EISDIR) return refuse("it is a folder");
    if (err == ENXIO) return refuse("it is a pipe that nothing reads");
    return refuse(CreateFailure(path, err));
  }
  const int flags = ::fcntl(_fd, F_GETFL);
  // Back to blocking, so that Write waits on a full pipe instead of failing with EAGAIN.
  if (flags >= 0) ::fcntl(_fd, F_SETFL, flags & ~O_NONBLOCK);
  _open = true;
  return true;
}

bool OutputFile::Write(std::string_view bytes) {
  if (!ok()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // One call may take only part: if 4 of 10 bytes go out, the next round offers the remaining 6.
    // An interrupted call is retried, and a result of 0 counts as a failure so the loop cannot
    // spin forever.
    const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? std::strerror(errno) : "nothing more could be written");
    done += static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  // A repeated Commit reports the earlier outcome again and touches nothing.
  if (_done) return error = _error, _error.empty();
  if (!_open) return error = _error.empty() ? "nothing was opened" : _error, false;
  _done = true;
  // Flushed before the rename, so that after a crash the target's name does not stand for data
  // that never reached the disk. EINVAL and EROFS mean the file cannot be synced, which is
  // tolerated.
  if (_error.empty() && _whole && ::fsync(_fd) != 0 && errno != EINVAL && errno != EROFS)
    Fail(std::strerror(errno));
  // Some file systems report a failed write only at close, so the result counts.
  if (::close(_fd) != 0 && errno != EINTR) Fail(std::strerror(errno));
  _fd = -1;
  if (_whole) {
    struct stat st {};
    // Checked again because something else may have taken the path since OpenWhole.
    if (_error.empty() && ::lstat(_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      Fail(Refusal(st.st_mode));
    if (_error.empty() && ::rename(_side.c_str(), _path.c_str()) != 0) Fail(std::strerror(errno));
    // After a failure the side file goes and the old target stays as it was.
    if (!_error.empty()) ::unlink(_side.c_str());
  }
  error = _error;
  return _error.empty();
}

// Closes the side file and leaves it under its own name, with no rename, so the target is
// untouched. Streams are refused.
bool OutputFile::Keep(std::string& error) {
  if (!_open || _done || !_whole) return error = _error, false;
  _done = true;
  if (::close(_fd) != 0 && errno != EINTR) Fail(std::strerror(errno));
  _fd = -1;
  error = _error;
  return _error.empty();
}

// Goes through a real open, so it also finds out whether the folder accepts a new file. The answer
// holds only for the moment of the call.
bool CheckWholeTarget(const std::string& path, const std::string& what, std::string& error) {
  OutputFile probe;
  return probe.OpenWhole(path, what, error);  // the side file goes with the probe
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, const std::string& what,
                    std::string& error) {
  OutputFile f;
  if (!f.OpenWhole(path, what, error)) return false;
  // The result can be ignored: a failure stays in `_error`, and Commit then skips the rename and
  // returns false.
  f.Write(bytes);
  return f.Commit(error);
}

}  // namespace fb
