// QenSysTrace: a named trace with an information level and an error level.
//
// A trace exists only when the environment variable KOR_TRACE names it (a comma-separated list of trace
// names, read when the trace is asked for); otherwise Create answers null and the caller traces nothing,
// so a trace that is off costs one pointer test. A live trace writes each line to the error log
// (KorLogWrite): information lines with severity 0, error lines with severity 1, both with the trace's
// name as message id. Texts are printf-style formats. Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API QenSysTrace {
 public:
  // The trace `name` when KOR_TRACE lists it, else null. REQUIRES: name != nullptr.
  static std::unique_ptr<QenSysTrace> Create(const char* name);

  const std::string& Name() const { return name_; }

  // Writes the formatted text as an information line (no source place).
  void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes the formatted text as an error line recorded with its source module and line.
  void Error(const char* module, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

 private:
  explicit QenSysTrace(std::string name) : name_(std::move(name)) {}
  void Write(int severity, const char* module, int line, const std::string& text) const;

  std::string name_;
};
