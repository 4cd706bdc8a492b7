#include "tests/support/KorFakeILockBytes2.h"

#include <algorithm>
#include <atomic>
#include <cstring>

const char* KorFakeOpName(KorFakeOp op) {
  switch (op) {
    case KorFakeOp::kReadAt:
      return "ReadAt";
    case KorFakeOp::kWriteAt:
      return "WriteAt";
    case KorFakeOp::kFlush:
      return "Flush";
    case KorFakeOp::kSetSize:
      return "SetSize";
    case KorFakeOp::kLockRegion:
      return "LockRegion";
    case KorFakeOp::kUnlockRegion:
      return "UnlockRegion";
    case KorFakeOp::kStat:
      return "Stat";
    case KorFakeOp::kOpen:
      return "Open";
    case KorFakeOp::kClose:
      return "Close";
    case KorFakeOp::kPurge:
      return "Purge";
  }
  return "?";
}

KorArkSR<KorFakeILockBytes2> KorFakeILockBytes2::Create(std::string_view bytes) {
  auto* stream = new KorFakeILockBytes2();
  stream->bytes_.assign(bytes.data(), bytes.size());
  return KorArkSR<KorFakeILockBytes2>::Adopt(stream);
}

KorArkSR<KorFakeILockBytes2> KorFakeILockBytes2::CreateOpened(std::string_view bytes) {
  KorArkSR<KorFakeILockBytes2> stream = Create(bytes);
  stream->Open(KOR_STGM_READWRITE, 0, 0, nullptr);
  stream->ClearCalls();
  return stream;
}

// --- set-up ---

void KorFakeILockBytes2::FailOn(KorFakeOp op, HRESULT code, int after, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_[op] = Failure{code, after, times};
}

void KorFakeILockBytes2::ClearFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.clear();
}

void KorFakeILockBytes2::LimitReads(std::vector<std::uint32_t> limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  readLimits_ = Limits{std::move(limits), 0, std::nullopt};
}

void KorFakeILockBytes2::LimitReadsTo(std::uint32_t maxPerCall) {
  std::lock_guard<std::mutex> lock(mutex_);
  readLimits_ = Limits{{}, 0, maxPerCall};
}

void KorFakeILockBytes2::LimitWrites(std::vector<std::uint32_t> limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  writeLimits_ = Limits{std::move(limits), 0, std::nullopt};
}

void KorFakeILockBytes2::LimitWritesTo(std::uint32_t maxPerCall) {
  std::lock_guard<std::mutex> lock(mutex_);
  writeLimits_ = Limits{{}, 0, maxPerCall};
}

void KorFakeILockBytes2::SetStatSize(std::optional<std::uint64_t> size) {
  std::lock_guard<std::mutex> lock(mutex_);
  statSize_ = size;
}

void KorFakeILockBytes2::SetContents(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.assign(bytes.data(), bytes.size());
}

// --- inspection ---

std::string KorFakeILockBytes2::Contents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::vector<KorFakeStreamCall> KorFakeILockBytes2::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<KorFakeStreamCall> KorFakeILockBytes2::CallsOf(KorFakeOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<KorFakeStreamCall> out;
  for (const auto& call : calls_)
    if (call.op == op) out.push_back(call);
  return out;
}

std::vector<std::string> KorFakeILockBytes2::OpNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& call : calls_) out.push_back(call.name);
  return out;
}

int KorFakeILockBytes2::CountOf(KorFakeOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [op](const auto& c) { return c.op == op; }));
}

void KorFakeILockBytes2::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

int KorFakeILockBytes2::OpenDepth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openDepth_;
}

// --- helpers ---

HRESULT KorFakeILockBytes2::TakeFailure(KorFakeOp op) {
  auto it = failures_.find(op);
  if (it == failures_.end()) return S_OK;
  Failure& failure = it->second;
  if (failure.after > 0) {
    --failure.after;
    return S_OK;
  }
  if (failure.times == 0) return S_OK;
  if (failure.times > 0) --failure.times;
  return failure.code;
}

std::uint32_t KorFakeILockBytes2::TakeLimit(Limits& limits, std::uint32_t count) {
  if (limits.always) return std::min(count, *limits.always);
  if (limits.next < limits.perCall.size()) return std::min(count, limits.perCall[limits.next++]);
  return count;
}

HRESULT KorFakeILockBytes2::Record(KorFakeStreamCall call) {
  static std::atomic<std::uint64_t> nextSequence{1};
  call.name = KorFakeOpName(call.op);
  call.sequence = nextSequence.fetch_add(1);
  HRESULT result = call.result;
  calls_.push_back(std::move(call));
  return result;
}

// --- KorILockBytes2 ---

namespace {
KorFakeStreamCall CallOf(KorFakeOp op) {
  KorFakeStreamCall call;
  call.op = op;
  return call;
}
}  // namespace

HRESULT KorFakeILockBytes2::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                   std::uint32_t* read) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kReadAt);
  call.offset = offset;
  call.count = count;
  call.result = openDepth_ > 0 ? TakeFailure(KorFakeOp::kReadAt) : E_UNEXPECTED;
  if (SUCCEEDED(call.result)) {
    std::uint32_t limit = TakeLimit(readLimits_, count);
    std::uint64_t available = offset < bytes_.size() ? bytes_.size() - offset : 0;
    call.transferred = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, available));
    if (call.transferred > 0) std::memcpy(buffer, bytes_.data() + offset, call.transferred);
  }
  if (read) *read = call.transferred;
  return Record(call);
}

HRESULT KorFakeILockBytes2::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                                    std::uint32_t* written) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kWriteAt);
  call.offset = offset;
  call.count = count;
  call.result = openDepth_ > 0 ? TakeFailure(KorFakeOp::kWriteAt) : E_UNEXPECTED;
  if (SUCCEEDED(call.result)) {
    call.transferred = TakeLimit(writeLimits_, count);
    if (call.transferred > 0) {
      std::size_t end = static_cast<std::size_t>(offset) + call.transferred;
      if (end > bytes_.size()) bytes_.resize(end, '\0');
      std::memcpy(bytes_.data() + offset, buffer, call.transferred);
    }
  }
  if (written) *written = call.transferred;
  return Record(call);
}

HRESULT KorFakeILockBytes2::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kFlush);
  call.result = openDepth_ > 0 ? TakeFailure(KorFakeOp::kFlush) : E_UNEXPECTED;
  return Record(call);
}

HRESULT KorFakeILockBytes2::SetSize(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kSetSize);
  call.size = size;
  call.result = openDepth_ > 0 ? TakeFailure(KorFakeOp::kSetSize) : E_UNEXPECTED;
  if (SUCCEEDED(call.result)) bytes_.resize(static_cast<std::size_t>(size), '\0');
  return Record(call);
}

HRESULT KorFakeILockBytes2::LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kLockRegion);
  call.offset = offset;
  call.size = count;
  call.flag = lockType;
  call.result = TakeFailure(KorFakeOp::kLockRegion);
  return Record(call);
}

HRESULT KorFakeILockBytes2::UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kUnlockRegion);
  call.offset = offset;
  call.size = count;
  call.flag = lockType;
  call.result = TakeFailure(KorFakeOp::kUnlockRegion);
  return Record(call);
}

HRESULT KorFakeILockBytes2::Stat(STATSTG* stat, std::uint32_t flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kStat);
  call.flag = flag;
  call.result = TakeFailure(KorFakeOp::kStat);
  if (SUCCEEDED(call.result) && stat) {
    *stat = STATSTG{};
    stat->type = 3;
    stat->cbSize = statSize_ ? *statSize_ : bytes_.size();
  }
  return Record(call);
}

HRESULT KorFakeILockBytes2::Open(std::uint32_t mode, std::uint32_t option, std::int64_t, std::int64_t*) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kOpen);
  call.mode = mode;
  call.option = option;
  call.result = TakeFailure(KorFakeOp::kOpen);
  if (SUCCEEDED(call.result)) ++openDepth_;
  return Record(call);
}

HRESULT KorFakeILockBytes2::Close(std::uint32_t flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kClose);
  call.flag = flag;
  call.result = TakeFailure(KorFakeOp::kClose);
  if (SUCCEEDED(call.result)) --openDepth_;
  return Record(call);
}

HRESULT KorFakeILockBytes2::Purge() {
  std::lock_guard<std::mutex> lock(mutex_);
  KorFakeStreamCall call = CallOf(KorFakeOp::kPurge);
  call.result = TakeFailure(KorFakeOp::kPurge);
  return Record(call);
}
