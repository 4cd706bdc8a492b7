// KorArk::LogError: the platform's error log. One call writes one record (KorLogRecord of kind kError,
// see platform/sysbase0/KorLog.h) with the severity, the source module and line, the message id and the
// text. The text is produced by a writer callback into a KorArkTextStream, so that a message is only
// formatted where it is logged. Thread-safe (the record goes through KorLogWrite).
#pragma once

#include <functional>
#include <string>

#include "platform/KorArk/KorArkTextStream.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace KorArk {

// Severity values of the error log.
constexpr int kLogSeverityInfo = 0;
constexpr int kLogSeverityError = 1;
constexpr int kLogSeverityCritical = 2;

using TextWriter = std::function<void(KorArkTextStream&)>;

// Writes one error-log record. `severity` is 0, 1 or 2 and is recorded as given. `module` and
// `messageId` may be null (recorded as empty texts). `writer` is called once, on the calling thread,
// with an empty stream; an empty writer gives an empty text. An exception thrown by the writer
// propagates and nothing is logged.
KOR_ORB_API void LogError(int severity, const char* module, int line, const char* messageId,
                          const TextWriter& writer);

// The same with a ready text.
KOR_ORB_API void LogError(int severity, const char* module, int line, const char* messageId,
                          const std::string& text);

}  // namespace KorArk
