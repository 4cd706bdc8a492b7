/*
 * Turns log records into text lines and delivers them one at a time. The abend helpers build a
 * record and pass it to KorLogWrite, which under one mutex hands it to the installed sink or,
 * without one, formats it and appends it to the file named by an environment variable, with
 * standard error as the fallback.
 */
#include "platform/sysbase0/KorLog.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/os/KorPosix.h"

namespace {
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}
KorLogSink& Sink() {
  static KorLogSink sink;
  return sink;
}

std::string FormatLine(const KorLogRecord& r) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::string line = stamp;
  if (r.kind == KorLogKind::kAbend) {
    line += " ABEND ";
  } else if (r.kind == KorLogKind::kStream) {
    // A zero level would put a NUL into the line, so it is shown as "-".
    line += std::string(" ") + (r.level ? r.level : '-') + " " + r.tag + " ";
  } else if (r.kind == KorLogKind::kRecord) {
    line += " " + std::to_string(r.severity) + " " + r.messageId + " " + r.tag + " " + r.text;
    for (const auto& [name, value] : r.fields) line += " | " + (name.empty() ? value : name + "=" + value);
    return line + '\n';
  } else {
    line += " " + std::to_string(r.severity) + " " + r.module + ":" + std::to_string(r.line) + " " +
            r.messageId + " ";
  }
  line += r.text;
  line += '\n';
  return line;
}

thread_local int quietScopes = 0;  // KorLogQuietScope objects alive on this thread

void WriteDefault(const KorLogRecord& r) {
  const char* path = std::getenv(r.kind == KorLogKind::kAbend ? "KOR_ABEND_LOG" : "KOR_ERROR_LOG");
  // Quiet scopes hold back only error records, and only while KOR_ERROR_LOG is unset or empty; a
  // configured file still receives them.
  if (quietScopes > 0 && r.kind == KorLogKind::kError && (path == nullptr || *path == '\0')) return;
  std::string line = FormatLine(r);
  if (path && *path && KorOs::AppendToFile(path, line.data(), line.size()) == 0) return;
  KorOs::WriteAll(STDERR_FILENO, line.data(), line.size());
}
}  // namespace

KorLogQuietScope::KorLogQuietScope() {
  // A count rather than a flag, so the end of a nested scope leaves the outer one in force.
  ++quietScopes;
}

KorLogQuietScope::~KorLogQuietScope() {
  --quietScopes;
}

KorLogSink KorLogSetSink(KorLogSink sink) {
  std::lock_guard<std::mutex> lock(LogMutex());
  KorLogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

void KorLogWrite(const KorLogRecord& record) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (Sink()) {
    // The sink runs with the mutex held, so it must not log or call KorLogSetSink: the mutex is
    // not recursive.
    Sink()(record);
  } else {
    WriteDefault(record);
  }
}

void KorSysLogAbend(const std::string& text) {
  KorLogRecord record;
  record.kind = KorLogKind::kAbend;
  record.severity = -1;
  record.text = text;
  KorLogWrite(record);
}

void KorSysLogAbend(const char* text) {
  KorSysLogAbend(std::string(text ? text : ""));
}
