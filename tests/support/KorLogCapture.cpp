/*
 * Swaps in a log sink that copies each record into a list under a mutex; the query methods filter
 * that list and return copies, so other threads can keep logging while a test reads.
 */
#include "tests/support/KorLogCapture.h"

KorLogCapture::KorLogCapture() {
  previous_ = KorLogSetSink([this](const KorLogRecord& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(r);
  });
}

KorLogCapture::~KorLogCapture() {
  // The sink is swapped back before the members are destroyed, because the installed lambda holds
  // this and would append to a dead list.
  KorLogSetSink(std::move(previous_));
}

std::vector<KorLogRecord> KorLogCapture::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<std::string> KorLogCapture::ErrorTexts(const std::string& messageId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const KorLogRecord& r : records_) {
    if (r.kind == KorLogKind::kError && (messageId.empty() || r.messageId == messageId))
      out.push_back(r.text);
  }
  return out;
}

std::vector<std::string> KorLogCapture::AbendTexts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const KorLogRecord& r : records_) {
    if (r.kind == KorLogKind::kAbend) out.push_back(r.text);
  }
  return out;
}

void KorLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}
