// orb::Stream: one open stream of a URL (or path), read and written by position, closed at the end;
// and the whole-stream helpers ReadAll, WriteAll and Append.
//
//   orb::Result<orb::Stream> out = orb::Stream::Open("report.txt", orb::OpenMode::kReplace);
//   if (!out) return out.error();
//   if (orb::Result<void> w = out->Write("hello\n"); !w) return w.error();
//   return out->Close();   // the write's outcome: the new content is the stream's only on success
//
// A Stream is driven by one thread at a time. Moving it moves the open stream; the destructor closes a
// stream still open and drops the result of that close: call Close to learn whether a write took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "OrbStreamConsumer/OrbLocation.h"
#include "OrbStreamConsumer/OrbResult.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace orb {

enum class OpenMode {
  kRead,       // read an existing stream; the position starts at 0
  kReplace,    // write a new content from 0; the old one stays until a successful Close replaces it
  kAppend,     // write after the current end (the position starts at the size)
  kReadWrite,  // read and write in place; the position starts at 0
};

class KOR_ORB_API Stream {
 public:
  // Opens the stream of `where` through its vault site's connection
  // (KorOrbUrlAndStreamManager::OpenConnection, then KorILockBytes2::Open). A read open of a missing
  // stream fails with the not-found code. Failure leaves nothing open.
  static Result<Stream> Open(const Location& where, OpenMode mode = OpenMode::kRead);

  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  ~Stream();

  // Reads up to buffer.size() bytes at the position and moves the position past them. Answers the count
  // read: buffer.size(), fewer only at the end of the stream (0 at or past the end).
  Result<std::size_t> Read(std::span<char> buffer);
  // The same at `offset`, without moving the position.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer);
  // Writes every byte at the position and moves the position past them; a short write is a failure
  // (E_FAIL), some bytes may then have reached the stream.
  Result<void> Write(std::string_view bytes);
  // The same at `offset`, without moving the position.
  Result<void> WriteAt(std::uint64_t offset, std::string_view bytes);

  // The stream's size in bytes (with what was written so far).
  Result<std::uint64_t> Size();
  // The position of the next Read or Write.
  std::uint64_t Position() const { return position_; }
  void Seek(std::uint64_t position) { position_ = position; }

  // Ends the open. For a write: success means what was written is now the stream. After Close
  // (whatever its result) the Stream is closed; a second Close succeeds and does nothing.
  Result<void> Close();
  bool IsOpen() const { return static_cast<bool>(stream_); }

  // What the stream is (the location's text, for messages).
  const std::string& Subject() const { return subject_; }
  // The byte stream itself, for the lower-level API (no reference added; null once closed).
  KorILockBytes2* Get() const { return stream_.get(); }

 private:
  Stream(KorArkSR<KorILockBytes2> stream, std::string subject, std::uint64_t position);

  KorArkSR<KorILockBytes2> stream_;
  std::string subject_;
  std::uint64_t position_ = 0;
};

// The whole content of the stream of `where`.
KOR_ORB_API Result<std::string> ReadAll(const Location& where);
// Replaces the content of the stream of `where` by `bytes` (kReplace, Write, Close): on failure the
// stream keeps what it held, when its vault site replaces whole streams at Close (the file sites do).
KOR_ORB_API Result<void> WriteAll(const Location& where, std::string_view bytes);
// Appends `bytes` at the end of the stream of `where` (KorOrbUrlAndStreamManager::AppendBufferInUrl:
// "file", "FileNoCache", "QuiltVS", "PW" and "AW" URLs only, E_INVALIDARG for others).
KOR_ORB_API Result<void> Append(const Location& where, std::string_view bytes);

}  // namespace orb
