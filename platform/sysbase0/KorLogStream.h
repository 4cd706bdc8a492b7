// logerr: the platform's log stream, a line-oriented way to write to the error log (see
// platform/sysbase0/KorLog.h). Each line carries a severity character and a tag:
//
//   logerr('W', "FYR") << "Local Storage directory " << path << std::endl;
//
// Text is collected until the end-of-line manipulator (std::endl), which writes one record of kind
// kStream and starts a new line. Text left without an end of line is written when the stream goes, so
// nothing said is lost. A stream is used by one thread; separate streams may run at once.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <ostream>
#include <string>

#include "platform/KorSysTS/KorUnicodeString.h"

class KOR_ORB_API KorLogStream {
 public:
  // `level` is the severity character ('I', 'W', 'E'); `tag` may be null (an empty tag).
  KorLogStream(char level, const char* tag);
  KorLogStream(KorLogStream&& other) noexcept;
  KorLogStream(const KorLogStream&) = delete;
  KorLogStream& operator=(const KorLogStream&) = delete;
  KorLogStream& operator=(KorLogStream&&) = delete;
  ~KorLogStream();

  KorLogStream& operator<<(const char* text);  // null writes nothing
  KorLogStream& operator<<(const std::string& text);
  KorLogStream& operator<<(const KorUnicodeString& text);  // as UTF-8
  KorLogStream& operator<<(char c);
  KorLogStream& operator<<(long long value);
  KorLogStream& operator<<(int value) { return *this << static_cast<long long>(value); }
  // std::endl (or any manipulator of std::ostream): ends the line and writes it.
  KorLogStream& operator<<(std::ostream& (*manipulator)(std::ostream&));

  // Ends the line and writes it, also when it is empty.
  void EndLine();

 private:
  char level_;
  std::string tag_;
  std::string text_;
  bool pending_ = false;  // text was given since the last end of line
};

// A new log stream for one or more lines of severity `level` and tag `tag`.
KOR_ORB_API KorLogStream logerr(char level, const char* tag);
