// The two process logs: the error log (KorArk::LogError, see platform/KorArk/KorArkLog.h; the logerr
// stream, platform/sysbase0/KorLogStream.h; the KorSysErrLogEx records, platform/sysbase0/KorSysErrLogEx.h)
// and the abend log for post-mortem messages (KorSysLogAbend).
//
// Each call writes one line to standard error, or appends it to the file named by KOR_ERROR_LOG /
// KOR_ABEND_LOG when set:
//   error        "<time> <severity> <module>:<line> <message id> <text>"
//   stream line  "<time> <level> <tag> <text>"
//   record       "<time> <severity> <message id> <tag> <text>" then " | <name>=<value>" per field
//                (" | <value>" for a field without a name)
//   abend        "<time> ABEND <text>"
// A test installs a sink (KorLogSetSink) that receives every record instead, so it can assert on exact
// texts. Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sysbase0/KorOrbExport.h"

enum class KorLogKind {
  kError,   // KorArk::LogError
  kAbend,   // KorSysLogAbend
  kStream,  // one line of the logerr stream
  kRecord,  // one KorSysErrLogEx record
};

struct KOR_ORB_API KorLogRecord {
  KorLogKind kind = KorLogKind::kError;
  int severity = 0;    // 0, 1 or 2 for the error log; -1 for the abend log
  std::string module;  // source module (file) of the call, empty for the abend log
  int line = 0;
  std::string messageId;  // "ORB_001", ...; empty for the abend log
  std::string text;       // the message text, without line feed added
  char level = 0;         // kStream: the severity character given to logerr ('W', 'E', 'I')
  std::string tag;        // kStream, kRecord: the tag ("FYR")
  std::vector<std::pair<std::string, std::string>> fields;  // kRecord: named fields, in order
};

using KorLogSink = std::function<void(const KorLogRecord&)>;

// Replaces the sink; an empty function restores the default output. Answers the previous sink.
KOR_ORB_API KorLogSink KorLogSetSink(KorLogSink sink);

// While one lives on a thread, the error-log records that thread writes reach only a log that was asked
// for: an installed sink, or the file KOR_ERROR_LOG names. The default output, standard error, stays
// quiet. For start-up notices (the registration of the built-in vault sites), which a plain run of an
// application must not print. Scopes nest.
class KOR_ORB_API KorLogQuietScope {
 public:
  KorLogQuietScope();
  ~KorLogQuietScope();
  KorLogQuietScope(const KorLogQuietScope&) = delete;
  KorLogQuietScope& operator=(const KorLogQuietScope&) = delete;
};

// Writes one record to the sink or the default output.
KOR_ORB_API void KorLogWrite(const KorLogRecord& record);

// Appends a message to the abend log.
KOR_ORB_API void KorSysLogAbend(const std::string& text);
KOR_ORB_API void KorSysLogAbend(const char* text);
