/*
 * Switches traces on by name from an environment variable and sends their formatted lines to the
 * log. Create reads the variable at each call, so a later change affects new traces but not
 * existing ones. Both line methods expand their arguments first and then share one writer, which
 * fills the log record.
 */
#include "platform/KorSysTS/QenSysTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorLog.h"

namespace {

bool ListNames(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // The match is exact, including case and blanks: in "a, b" the second item is " b" and doesn't
    // match "b".
    if (item == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string Format(const char* format, va_list args) {
  va_list copy;
  // Formatting takes two passes, one to measure and one to write. The first uses up its argument
  // list, so it works on a copy.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One byte more than the text, for the NUL that vsnprintf writes; the resize below cuts it off
  // again.
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::unique_ptr<QenSysTrace> QenSysTrace::Create(const char* name) {
  std::optional<std::string> list = KorGetEnv("KOR_TRACE");
  if (!list || !ListNames(*list, name)) return nullptr;
  return std::unique_ptr<QenSysTrace>(new QenSysTrace(name));
}

void QenSysTrace::Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Write(0, "", 0, text);
}

void QenSysTrace::Error(const char* module, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Write(1, module ? module : "", line, text);
}

void QenSysTrace::Write(int severity, const char* module, int line, const std::string& text) const {
  KorLogRecord record;
  record.kind = KorLogKind::kError;
  record.severity = severity;
  record.module = module;
  record.line = line;
  record.messageId = name_;
  record.text = text;
  KorLogWrite(record);
}
