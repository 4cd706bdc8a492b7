// KorLogCapture: while alive, receives every error-log and abend-log record instead of the default output,
// so a test can assert on exact texts. Not nestable; restores the previous sink on destruction.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/sysbase0/KorLog.h"

class KorLogCapture {
 public:
  KorLogCapture();
  ~KorLogCapture();
  KorLogCapture(const KorLogCapture&) = delete;
  KorLogCapture& operator=(const KorLogCapture&) = delete;

  std::vector<KorLogRecord> Records() const;
  // Texts of the error-log records (optionally only those with `messageId`).
  std::vector<std::string> ErrorTexts(const std::string& messageId = "") const;
  std::vector<std::string> AbendTexts() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<KorLogRecord> records_;
  KorLogSink previous_;
};
