/*
 * Gathers the pieces of a log line and passes them to KorLogWrite as one kStream record.
 * Insertions append to text_ and set pending_; EndLine sends the text and resets both. The
 * destructor calls EndLine for a line still open.
 */
#include "platform/sysbase0/KorLogStream.h"

#include <utility>

#include "platform/sysbase0/KorLog.h"

KorLogStream::KorLogStream(char level, const char* tag) : level_(level), tag_(tag ? tag : "") {}

// Clearing the source's pending_ keeps its destructor from writing a line that now belongs to this
// stream.
KorLogStream::KorLogStream(KorLogStream&& other) noexcept
    : level_(other.level_),
      tag_(std::move(other.tag_)),
      text_(std::move(other.text_)),
      pending_(std::exchange(other.pending_, false)) {}

KorLogStream::~KorLogStream() {
  if (pending_) EndLine();
}

KorLogStream& KorLogStream::operator<<(const char* text) {
  if (text != nullptr) text_ += text;
  pending_ = true;
  return *this;
}

KorLogStream& KorLogStream::operator<<(const std::string& text) {
  text_ += text;
  pending_ = true;
  return *this;
}

KorLogStream& KorLogStream::operator<<(const KorUnicodeString& text) {
  return *this << text.ConvertToChar();
}

KorLogStream& KorLogStream::operator<<(char c) {
  text_ += c;
  pending_ = true;
  return *this;
}

KorLogStream& KorLogStream::operator<<(long long value) {
  return *this << std::to_string(value);
}

KorLogStream& KorLogStream::operator<<(std::ostream& (*)(std::ostream&)) {
  EndLine();
  return *this;
}

void KorLogStream::EndLine() {
  KorLogRecord record;
  record.kind = KorLogKind::kStream;
  record.level = level_;
  record.tag = tag_;
  record.text = std::move(text_);
  // A moved-from string has unspecified content; clear() makes the next line start empty.
  text_.clear();
  pending_ = false;
  KorLogWrite(record);
}

KorLogStream logerr(char level, const char* tag) {
  return KorLogStream(level, tag);
}
