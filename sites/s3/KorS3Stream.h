// KorS3Stream: the byte stream (KorILockBytes2) over one S3 object. Making it touches nothing; Open does.
//
// - Read open (access 0): a HEAD gives the size and the ETag; a missing object fails with 0x80070002.
//   ReadAt is a ranged GET with If-Match on that ETag, so an object replaced during the read fails the
//   read (0x800703EE) instead of mixing two versions. Reads are served from a read-ahead window
//   (S3.ReadAhead, default 8 MiB, doubling up to 64 MiB while the reads stay sequential), so a copy
//   reading 300000 bytes at a time makes one request per window. A read at or past the end gives 0 bytes.
// - Write open with truncation (access 1 with 0x8000, as copy targets open): sequential writes go up in
//   parts as they fill (multipart beyond the first part, several parts in flight, KorS3Upload.h); a
//   stream that stays below one part is one PUT at Close. A write that goes back, or SetSize, before the
//   first part has left moves the stream to a staging file; after a part has left it fails with
//   STG_E_INVALIDFUNCTION and the stream is spoiled (Close then aborts and fails).
// - Read-write opens (access 2) and write opens without truncation keep the object's bytes: they work
//   on a staging file in "KorTemp" filled with the object at Open (KorS3Staging.h).
// - The object appears only when Close succeeds; a failed Close aborts the multipart upload, leaves the
//   object as it was before the open and answers the failure. A write open with an expected MD5
//   (ExpectUpload) stores it as x-amz-meta-md5 and fails Close when the bytes written differ.
// - Stat gives the size: the object's (a HEAD when not open), or the bytes written so far.
// One thread at a time drives a stream (KorILockBytes2.h); parts travel on the site's executor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/KorSysTS/KorILockBytes2Object.h"
#include "sites/KorOrbMd5.h"
#include "sites/s3/KorS3Client.h"
#include "sites/s3/KorS3Staging.h"
#include "sites/s3/KorS3Upload.h"

class KorS3Stream final : public KorILockBytes2Object {
 public:
  // A stream with one reference for the caller. REQUIRES: client and executor not null.
  static KorS3Stream* Create(std::shared_ptr<const kor_s3::Client> client, KorArkSR<KorIAsyncExecutor> executor,
                             std::string bucket, std::string key);

  // Before a write open: the size and MD5 (hex, may be empty) the written bytes will have. The size
  // chooses the part size; the MD5 is stored with the object and checked at Close.
  void ExpectUpload(std::uint64_t size, std::string md5);

  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;

 private:
  enum class State { kClosed, kReading, kStreaming, kStaging };
  KorS3Stream(std::shared_ptr<const kor_s3::Client> client, KorArkSR<KorIAsyncExecutor> executor, std::string bucket,
              std::string key);
  ~KorS3Stream() override;

  HRESULT ReadWindow(std::uint64_t offset, char* buffer, std::size_t count, std::size_t& read);
  HRESULT StreamWrite(std::uint64_t offset, const char* bytes, std::size_t count);
  HRESULT SendFullParts(bool all);
  HRESULT ToStaging();
  HRESULT OpenStaging(bool keepBytes);
  HRESULT CloseStreaming();
  HRESULT CloseStaging();
  std::string Md5Hex();
  void Reset();

  const std::shared_ptr<const kor_s3::Client> client_;
  const KorArkSR<KorIAsyncExecutor> executor_;
  const std::string bucket_, key_;
  State state_ = State::kClosed;
  // reading
  kor_s3::ObjectInfo info_;
  std::vector<char> window_;
  std::uint64_t windowOffset_ = 0;
  std::uint64_t readAhead_ = 0;
  // writing
  std::uint64_t expectedSize_ = 0;
  std::string expectedMd5_;
  std::vector<char> pending_;  // bytes from `sent_` on, not yet in a part
  std::uint64_t sent_ = 0;     // bytes handed to parts
  std::unique_ptr<kor_s3::PartUploader> uploader_;
  std::optional<KorOrbMd5> md5_;  // while writing
  HRESULT spoiled_ = S_OK;
  std::unique_ptr<kor_s3::StagingFile> staging_;
};
