#pragma once
// OutputFile: every file Fusebox writes goes through here, by one of two rules.
//
// Whole files (a baked mesh, the settings, a replay, sim's --json and --csv, the report's files,
// a screenshot) are written into a side file in the target's folder and renamed over the target
// only once complete and flushed: a reader, a crash or a full disk never sees half a file, and a
// failure leaves the old file as it was. The target must be absent or a regular file. A symbolic
// link, a device, a pipe, a socket or a folder standing there is refused before anything is
// written, and left as it was (a rename would put a regular file in its place).
//
// Streams (the log file, the analytics lines, sim's log blocks) are written as they happen,
// straight into the target, which may be anything that takes writes: a regular file, a device
// (/dev/null), a pipe, and through a link, as a shell's redirection would. A folder is refused,
// and so is a named pipe nobody reads (opening it would wait forever).
//
// Either way every write is checked, through the last one and the close: the first failure is
// kept, later writes are skipped, and Commit / Close return it as one message that names the
// file: "cannot write the log file out.log: No space left on device". Not thread-safe; one
// writer per file.
#include <string>
#include <string_view>

namespace fb {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An open whole file that was neither committed nor kept is abandoned: its side file goes.
  ~OutputFile();

  // Starts a whole file for `path`. `what` names it in messages ("CSV file": "cannot write the
  // CSV file PATH: ..."; empty: "cannot write PATH: ..."). `side` names the side file (empty: a
  // fresh PATH.tmp-XXXXXX, unique to this writer); a named side file that exists must be a
  // regular file and is started afresh. False with the message in `error` and nothing created.
  bool OpenWhole(const std::string& path, const std::string& what, std::string& error,
                 const std::string& side = {});
  // Opens a stream into `path`: emptied first, or written after what it holds with `append`.
  bool OpenStream(const std::string& path, const std::string& what, bool append,
                  std::string& error);

  // Writes all of `bytes` (nothing after a failure); false once any write has failed.
  bool Write(std::string_view bytes);
  bool ok() const { return _open && !_done && _error.empty(); }
  // The first failure's message; empty while every write worked.
  const std::string& error() const { return _error; }
  const std::string& path() const { return _path; }
  // Where a whole file's bytes are until Commit.
  const std::string& sidePath() const { return _side; }

  // Whole: flushes the side file to the disk, closes it and renames it over the target (checked
  // again: a link put there meanwhile is refused). Stream: closes it. False with the message,
  // the target as it was and (whole) no side file left. Safe to call once; later calls say the
  // first result.
  bool Commit(std::string& error);
  // Whole: closes the side file and leaves it where it is, the target untouched (what an
  // interrupted batch keeps). False when a write or the close failed.
  bool Keep(std::string& error);

 private:
  void Reset(const std::string& path, const std::string& what, bool whole);
  bool Fail(const std::string& reason);
  void Abandon();

  int _fd = -1;
  bool _open = false, _whole = false, _done = false;
  unsigned _mode = 0;  // the whole file's permissions
  std::string _path, _side, _what, _error;
};

// `path` would take a whole file now: absent or a regular file, in a folder that exists and can
// be written (tried with a side file made and removed). False with the message in `error`.
bool CheckWholeTarget(const std::string& path, const std::string& what, std::string& error);

// Writes `bytes` to `path` whole or not at all (the rule above). False with the message.
bool WriteFileWhole(const std::string& path, std::string_view bytes, const std::string& what,
                    std::string& error);

}  // namespace fb
