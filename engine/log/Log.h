#pragma once
// The engine log: three levels, an optional context object, any number of sinks.
//
// With no sink installed lines go to the console. Sinks receive every line at or above the
// minimum level. Text forms used across the game are in ToText below.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/file/OutputFile.h"

namespace fb {

class Object;

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
  std::string context;  // "Name (Type)", or empty
  float time;           // game clock when written
  uint64_t frame;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const LogLine& line) = 0;
};

class ConsoleSink : public LogSink {
 public:
  explicit ConsoleSink(FILE* out = stdout) : _out(out) {}
  void Write(const LogLine& line) override;

 private:
  FILE* _out;
};

// A stream (engine/file/OutputFile.h): each line is written as it comes, so a crash keeps what
// was logged; the first failed write stops the file and is kept for Close to report.
class FileSink : public LogSink {
 public:
  // Opens (empties) the file; ok() says whether that worked, openError() why not.
  explicit FileSink(const std::string& path);
  bool ok() const { return _file.ok(); }
  const std::string& openError() const { return _openError; }
  const std::string& path() const { return _file.path(); }
  void Write(const LogLine& line) override;
  // Closes the file: false with the message ("cannot write the log file PATH: ...") when a
  // write or the close failed. The sink takes no lines after it.
  bool Close(std::string& error);
  // One line as the file holds it, newline included: level, time, frame, text, context.
  static std::string Format(const LogLine& line);

 private:
  OutputFile _file;
  std::string _openError;
};

class MemorySink : public LogSink {
 public:
  void Write(const LogLine& line) override { lines.push_back(line); }
  // Lines whose text equals `text` exactly / starts with `prefix`.
  size_t Count(const std::string& text) const;
  size_t CountPrefix(const std::string& prefix) const;
  bool Contains(const std::string& text) const { return Count(text) > 0; }
  std::vector<LogLine> lines;
};

class Log {
 public:
  static void Info(const std::string& text, const Object* context = nullptr);
  static void Warning(const std::string& text, const Object* context = nullptr);
  static void Error(const std::string& text, const Object* context = nullptr);
  static void Write(LogLevel level, const std::string& text, const Object* context = nullptr);

  // Sinks are shared; the log keeps them until removed.
  static void AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(const std::shared_ptr<LogSink>& sink);
  static void ClearSinks();  // back to the console default
  static void SetMinLevel(LogLevel level);
  static const char* LevelName(LogLevel level);
  // Parses "info", "warning", "error" (case-insensitive).
  static bool ParseLevel(const std::string& text, LogLevel& out);
};

// Text forms: booleans "True"/"False"; floats in their shortest round-trip form; vectors
// "(x.xx, y.yy, z.zz)"; objects "Name (Type)", absent ones "null".
std::string ToText(bool b);
std::string ToText(float f);
std::string ToText(double d);
std::string ToText(int i);
std::string ToText(const glm::vec3& v);
std::string ToText(const glm::vec2& v);
std::string ToText(const Object* o);

}  // namespace fb
