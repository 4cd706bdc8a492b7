// KorFakeILockBytes2: a byte stream for tests of code that drives KorILockBytes2. It holds its bytes in
// memory and
//   - records every call with its arguments and result (Calls(), OpNames());
//   - fails a chosen operation with a chosen code, optionally only after N calls of it succeeded and
//     optionally for a limited number of calls (FailOn);
//   - delivers fewer bytes than asked on chosen ReadAt / WriteAt calls (LimitReads / LimitWrites), to
//     show short transfers;
//   - may report a Stat size other than its content (SetStatSize).
// It interprets no open mode: Open and Close only record and count (no truncation, no access checks,
// any number of opens), so a test sees exactly what the code under test asked for. As strict as the file
// stream about the open state: ReadAt, WriteAt, Flush and SetSize while no open is outstanding (OpenDepth()
// <= 0) answer E_UNEXPECTED and move nothing (recorded like any call); Stat works in both states. A read
// past the end delivers fewer bytes, a write past the end grows the bytes (zero-filled gap). Thread-safe.
//
//   auto stream = KorFakeILockBytes2::Create("abc");
//   stream->FailOn(KorFakeOp::kWriteAt, E_ACCESSDENIED, /*after=*/1);
//   ... code under test with stream.get() ...
//   EXPECT_EQ(stream->OpNames(), (std::vector<std::string>{"Open", "Stat", ...}));
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2Object.h"

enum class KorFakeOp {
  kReadAt,
  kWriteAt,
  kFlush,
  kSetSize,
  kLockRegion,
  kUnlockRegion,
  kStat,
  kOpen,
  kClose,
  kPurge
};

// "ReadAt", "WriteAt", "Flush", "SetSize", "LockRegion", "UnlockRegion", "Stat", "Open", "Close", "Purge".
const char* KorFakeOpName(KorFakeOp op);

// One recorded call. Fields that the operation does not take stay 0.
struct KorFakeStreamCall {
  KorFakeOp op = KorFakeOp::kReadAt;
  std::string name;               // KorFakeOpName(op)
  std::uint64_t offset = 0;       // ReadAt, WriteAt, LockRegion, UnlockRegion
  std::uint32_t count = 0;        // bytes asked for (ReadAt, WriteAt)
  std::uint32_t transferred = 0;  // bytes read or written
  std::uint64_t size = 0;         // SetSize's size, LockRegion/UnlockRegion's count
  std::uint32_t mode = 0;         // Open's mode
  std::uint32_t option = 0;       // Open's option
  std::uint32_t flag = 0;         // Stat's and Close's flag, LockRegion/UnlockRegion's lock type
  HRESULT result = S_OK;
  // Order of this call among the recorded calls of every fake stream of the process (increasing), so a
  // test can tell which of two streams was called first.
  std::uint64_t sequence = 0;
};

class KorFakeILockBytes2 : public KorILockBytes2Object {
 public:
  // A new stream holding `bytes`, with the creator's reference in the answer.
  static KorArkSR<KorFakeILockBytes2> Create(std::string_view bytes = {});
  // The same, already opened once (read-write) as a caller would have done, with no call recorded yet:
  // for code that receives an open stream.
  static KorArkSR<KorFakeILockBytes2> CreateOpened(std::string_view bytes = {});

  // --- set-up ---
  // Calls of `op` fail with `code` once `after` calls of it have succeeded (counted from now), for
  // `times` calls (-1: every call from then on). A failed ReadAt/WriteAt transfers nothing and sets its
  // count to 0. A later FailOn of the same op replaces the earlier one.
  void FailOn(KorFakeOp op, HRESULT code, int after = 0, int times = -1);
  void ClearFailures();
  // The n-th ReadAt call from now (0-based) delivers at most limits[n] bytes; calls after the list are
  // not limited. LimitReadsTo(n): every call delivers at most n bytes.
  void LimitReads(std::vector<std::uint32_t> limits);
  void LimitReadsTo(std::uint32_t maxPerCall);
  // The same for WriteAt: the bytes beyond the limit are not written and the written count says so.
  void LimitWrites(std::vector<std::uint32_t> limits);
  void LimitWritesTo(std::uint32_t maxPerCall);
  // Stat reports `size` instead of the content's size (nullopt: the content's size again).
  void SetStatSize(std::optional<std::uint64_t> size);
  void SetContents(std::string_view bytes);

  // --- inspection ---
  std::string Contents() const;
  std::vector<KorFakeStreamCall> Calls() const;
  std::vector<KorFakeStreamCall> CallsOf(KorFakeOp op) const;
  std::vector<std::string> OpNames() const;  // names of the recorded calls, in order
  int CountOf(KorFakeOp op) const;
  void ClearCalls();
  // Opens minus closes that succeeded (may go negative when the code closes more than it opened).
  int OpenDepth() const;

  // --- KorILockBytes2 ---
  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
  HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;
  HRESULT Purge() override;

 protected:
  KorFakeILockBytes2() = default;
  ~KorFakeILockBytes2() override = default;

 private:
  struct Failure {
    HRESULT code = S_OK;
    int after = 0;
    int times = -1;
  };
  struct Limits {
    std::vector<std::uint32_t> perCall;
    std::size_t next = 0;
    std::optional<std::uint32_t> always;
  };
  // Answers the injected failure for this call of `op`, or S_OK. REQUIRES: mutex_ held.
  HRESULT TakeFailure(KorFakeOp op);
  // The most bytes this call may move. REQUIRES: mutex_ held.
  static std::uint32_t TakeLimit(Limits& limits, std::uint32_t count);
  HRESULT Record(KorFakeStreamCall call);

  mutable std::mutex mutex_;
  std::string bytes_;
  std::map<KorFakeOp, Failure> failures_;
  Limits readLimits_;
  Limits writeLimits_;
  std::optional<std::uint64_t> statSize_;
  std::vector<KorFakeStreamCall> calls_;
  int openDepth_ = 0;
};
