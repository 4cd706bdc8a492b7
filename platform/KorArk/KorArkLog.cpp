/*
 * Fills a log record and passes it to KorLogWrite. The writer overload first collects its text in
 * a local stream and then calls the text overload, so both build the record in one place.
 */
#include "platform/KorArk/KorArkLog.h"

#include "platform/sysbase0/KorLog.h"

namespace KorArk {

void LogError(int severity, const char* module, int line, const char* messageId, const TextWriter& writer) {
  KorArkTextStream stream;
  if (writer) writer(stream);
  LogError(severity, module, line, messageId, stream.str());
}

void LogError(int severity, const char* module, int line, const char* messageId, const std::string& text) {
  KorLogRecord record;
  record.kind = KorLogKind::kError;
  record.severity = severity;
  record.module = module ? module : "";
  record.line = line;
  record.messageId = messageId ? messageId : "";
  record.text = text;
  KorLogWrite(record);
}

}  // namespace KorArk
