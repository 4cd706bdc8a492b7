// The local staging file of an S3 stream: random-access writes and SetSize are made on it, and the object
// is uploaded from it at Close. The file is made in the "KorTemp" folder with mode 0600 and unlinked at
// once, so nothing is left behind even when the process dies; its descriptor closes with the object.
// Its system calls go through the platform table (platform/os/KorPosix.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sysbase0/KorResult.h"

namespace kor_s3 {

class StagingFile {
 public:
  // A new empty staging file in `folder` ("KorTemp" when empty). S_OK, or the system's failure.
  static HRESULT Create(const std::string& folder, std::unique_ptr<StagingFile>& out);
  ~StagingFile();
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  // Whole transfers (retried on interruption and short counts); a read stops at the end of the file.
  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& read) const;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  HRESULT Resize(std::uint64_t size);
  HRESULT Size(std::uint64_t& size) const;
  // The folder staging files go to: "KorTemp".
  static std::string DefaultFolder();

 private:
  explicit StagingFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace kor_s3
