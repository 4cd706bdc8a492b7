/*
 * Turns integers, strings, keys and UUIDs into bytes and back over whichever channel is bound. The
 * binding methods end in Bind, which lets the old channel go and starts a new result. Values pass
 * through PutRaw or GetRaw, which stop at once when a failure is already recorded; Keep does the
 * recording. The recorded result also decides whether a file channel's pending bytes are discarded
 * when it is dropped, so calling ClearResult before that changes what reaches the disk.
 */
#include "platform/KorArk/KorWArkBinaryStream.h"

#include <bit>
#include <cstring>
#include <string>

#include "platform/KorArk/KorArkStreamChannels.h"

using kor_ark_channels::FileChannel;
using kor_ark_channels::KorStreamChannel;
using kor_ark_channels::LockBytesChannel;
using kor_ark_channels::MemoryChannel;

unsigned long KorArkStream::Release() {
  unsigned long left = --refs_;
  if (left == 0) delete this;
  return left;
}

KorWArkBinaryStream::~KorWArkBinaryStream() {
  DropChannel();
}

void KorWArkBinaryStream::DropChannel() {
  if (FAILED(result_)) {
    if (auto* file = dynamic_cast<FileChannel*>(stream_.get())) file->Discard();
  }
  stream_ = nullptr;
}

KorArkEndianness KorWArkBinaryStream::GetOSEndianness() {
  return std::endian::native == std::endian::little ? KorArkLittleEndian : KorArkBigEndian;
}

std::int64_t KorWArkBinaryStream::GetOptimalBufferSize() {
  return 65536;
}

// --- channels ---

HRESULT KorWArkBinaryStream::CreateFileStream(const KorUnicodeString& path, const char* mode,
                                              std::unique_ptr<KorWArkBinaryStream>* out) {
  if (!out) return E_INVALIDARG;
  auto stream = std::make_unique<KorWArkBinaryStream>();
  HRESULT hr = stream->BindToFile(path, mode);
  if (SUCCEEDED(hr)) *out = std::move(stream);
  return hr;
}

KorArkStream* KorWArkBinaryStream::CreateArkStreamOnKorStream(KorStream* stream, std::int64_t offset,
                                                              std::int64_t length) {
  if (!stream) return nullptr;
  // A negative offset skips the seek, so the channel starts where the stream stands now.
  if (offset >= 0 && FAILED(stream->Seek(offset, 0, nullptr))) return nullptr;
  return new KorStreamChannel(stream, length < 0 ? -1 : length);
}

// Drops the old channel before result_ is replaced, because DropChannel decides by the old result.
// After a failed binding no channel is left: later reads and writes answer hr until ClearResult,
// then E_UNEXPECTED.
HRESULT KorWArkBinaryStream::Bind(KorArkSR<KorArkStream> stream, HRESULT hr) {
  DropChannel();
  stream_ = SUCCEEDED(hr) ? std::move(stream) : nullptr;
  result_ = hr;
  return hr;
}

void KorWArkBinaryStream::SetStream(KorArkStream* stream) {
  Bind(KorArkSR<KorArkStream>(stream), S_OK);
}

HRESULT KorWArkBinaryStream::BindToMemory() {
  return Bind(KorArkSR<KorArkStream>::Adopt(new MemoryChannel()), S_OK);
}

HRESULT KorWArkBinaryStream::BindToMemory(const void* bytes, std::size_t count) {
  // A null pointer with count 0 passes and gives an empty channel. A refusal still goes through
  // Bind, so the previous channel is let go.
  if (!bytes && count) return Bind(nullptr, E_INVALIDARG);
  return Bind(KorArkSR<KorArkStream>::Adopt(new MemoryChannel(bytes, count)), S_OK);
}

HRESULT KorWArkBinaryStream::BindToILockBytes2(KorILockBytes2* lockBytes, int alreadyOpen) {
  if (!lockBytes) return Bind(nullptr, E_INVALIDARG);
  HRESULT hr = S_OK;
  auto channel = KorArkSR<KorArkStream>::Adopt(new LockBytesChannel(lockBytes, alreadyOpen != 0, &hr));
  return Bind(std::move(channel), hr);
}

HRESULT KorWArkBinaryStream::BindToFile(const KorUnicodeString& path, const char* mode) {
  HRESULT hr = S_OK;
  // The constructor reports the open through hr; the channel is owned even when that failed, so
  // Bind can let it go.
  auto channel = KorArkSR<KorArkStream>::Adopt(new FileChannel(path, mode, &hr));
  return Bind(std::move(channel), hr);
}

// The pointer leads into the channel's own vector, so a later write may move the bytes and a new
// binding may free them.
HRESULT KorWArkBinaryStream::GetMemoryBuffer(const unsigned char** data, std::uint64_t* size) const {
  auto* memory = dynamic_cast<MemoryChannel*>(stream_.get());
  if (!memory || !data || !size) return E_UNEXPECTED;
  *data = memory->Bytes().data();
  *size = memory->Bytes().size();
  return S_OK;
}

// --- raw transfer ---

HRESULT KorWArkBinaryStream::Keep(HRESULT hr) {
  // A later failure is answered but does not replace the first, so GetResult names the original
  // cause.
  if (FAILED(hr) && SUCCEEDED(result_)) result_ = hr;
  return hr;
}

HRESULT KorWArkBinaryStream::PutRaw(const void* bytes, std::uint32_t count) {
  if (FAILED(result_)) return result_;
  if (!stream_) return Keep(E_UNEXPECTED);
  std::uint32_t written = 0;
  HRESULT hr = stream_->Write(bytes, count, &written);
  // Success with fewer bytes counts as a failure, since half a value would shift everything after
  // it.
  if (SUCCEEDED(hr) && written != count) hr = STG_E_WRITEFAULT;
  return Keep(hr);
}

HRESULT KorWArkBinaryStream::GetRaw(void* bytes, std::uint32_t count) {
  if (FAILED(result_)) return result_;
  if (!stream_) return Keep(E_UNEXPECTED);
  std::uint64_t left = 0;
  HRESULT hr = stream_->Remaining(&left);
  if (FAILED(hr)) return Keep(hr);
  // Testing before Read leaves the position alone: with 3 bytes left, ReadInt fails and the 3 can
  // still be read.
  if (left < count) return Keep(STG_E_READFAULT);
  std::uint32_t read = 0;
  hr = stream_->Read(bytes, count, &read);
  if (SUCCEEDED(hr) && read != count) hr = STG_E_READFAULT;
  return Keep(hr);
}

// --- values ---

namespace {
// `value`'s bytes in the order `order`.
void PutOrdered(std::uint64_t value, int size, KorArkEndianness order, unsigned char* out) {
  // The shifts work on the value, not on memory, so the machine's own order plays no part:
  // 0x01020304 in 4 bytes gives 04 03 02 01 little-endian and 01 02 03 04 big-endian.
  for (int i = 0; i < size; ++i) {
    int shift = 8 * (order == KorArkLittleEndian ? i : size - 1 - i);
    out[i] = static_cast<unsigned char>(value >> shift);
  }
}
std::uint64_t GetOrdered(const unsigned char* in, int size, KorArkEndianness order) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    int shift = 8 * (order == KorArkLittleEndian ? i : size - 1 - i);
    // Widened before the shift, since a byte of 0x80 or more moved up 24 bits does not fit a
    // 32-bit int.
    value |= static_cast<std::uint64_t>(in[i]) << shift;
  }
  return value;
}
}  // namespace

HRESULT KorWArkBinaryStream::WriteInt(std::int32_t value) {
  unsigned char bytes[4];
  PutOrdered(static_cast<std::uint32_t>(value), 4, order_, bytes);
  return PutRaw(bytes, 4);
}

HRESULT KorWArkBinaryStream::ReadInt(std::int32_t& value) {
  unsigned char bytes[4];
  value = 0;
  HRESULT hr = GetRaw(bytes, 4);
  if (SUCCEEDED(hr))
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetOrdered(bytes, 4, order_)));
  return hr;
}

HRESULT KorWArkBinaryStream::WriteBytes(const void* bytes, std::uint32_t count) {
  if (!bytes && count) return Keep(E_INVALIDARG);
  return PutRaw(bytes, count);
}

HRESULT KorWArkBinaryStream::ReadBytes(void* bytes, std::uint32_t count) {
  if (!bytes && count) return Keep(E_INVALIDARG);
  HRESULT hr = GetRaw(bytes, count);
  if (FAILED(hr) && count) std::memset(bytes, 0, count);  // no stale bytes taken for read ones
  return hr;
}

HRESULT KorWArkBinaryStream::WriteUnits(const KorUnicodeString& text) {
  const std::u16string& units = text.Units();
  // At most 1073741823 units, so the byte size stays within 2147483646 and fits PutRaw's 32-bit
  // count; the refusal comes before anything is written.
  if (units.size() > 0x7FFFFFFFu / 2) return Keep(E_INVALIDARG);
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    PutOrdered(units[i], 2, order_, reinterpret_cast<unsigned char*>(&bytes[2 * i]));
  }
  // The count is in code units, not bytes: "AB" in little-endian becomes 02 00 00 00 41 00 42 00,
  // and a surrogate pair counts as 2.
  HRESULT hr = WriteInt(static_cast<std::int32_t>(units.size()));
  if (SUCCEEDED(hr)) hr = PutRaw(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return hr;
}

HRESULT KorWArkBinaryStream::ReadUnits(KorUnicodeString& text) {
  text.Clear();
  std::int32_t count = 0;
  HRESULT hr = ReadInt(count);
  if (FAILED(hr)) return hr;
  if (count < 0 || count > 0x7FFFFFFF / 2) return Keep(STG_E_READFAULT);
  std::uint64_t left = 0;
  // GetRaw would find the shortage too, but only after the buffer exists; a damaged count of
  // 1073741823 would first ask for almost 2 GiB. stream_ is set here because ReadInt succeeded.
  if (HRESULT h = stream_->Remaining(&left); FAILED(h)) return Keep(h);
  std::uint32_t size = static_cast<std::uint32_t>(count) * 2;
  if (left < size) return Keep(STG_E_READFAULT);
  std::string bytes(size, '\0');
  hr = GetRaw(bytes.data(), size);
  if (FAILED(hr)) return hr;
  std::u16string units(static_cast<std::size_t>(count), u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(GetOrdered(reinterpret_cast<unsigned char*>(&bytes[2 * i]), 2, order_));
  }
  text = KorUnicodeString(std::move(units));
  return S_OK;
}

HRESULT KorWArkBinaryStream::WriteString(const KorUnicodeString& text, int option) {
  if (option != 0) return Keep(E_INVALIDARG);
  return WriteUnits(text);
}

HRESULT KorWArkBinaryStream::ReadString(KorUnicodeString& text, int option) {
  if (option != 0) {
    text.Clear();
    return Keep(E_INVALIDARG);
  }
  return ReadUnits(text);
}

HRESULT KorWArkBinaryStream::WriteKeyString(const KorArkKeyString& key) {
  return WriteUnits(key.asCUS());
}

HRESULT KorWArkBinaryStream::ReadKeyString(KorArkKeyString& key) {
  KorUnicodeString text;
  HRESULT hr = ReadUnits(text);
  key = SUCCEEDED(hr) ? KorArkKeyString(text) : KorArkKeyString::null();
  return hr;
}

HRESULT KorWArkBinaryStream::WriteUuid(const KorUuid& uuid) {
  // The byte order setting is not applied, so a UUID reads back the same under either one.
  return PutRaw(uuid.Bytes(), KorUuid::kSize);
}

HRESULT KorWArkBinaryStream::ReadUuid(KorUuid& uuid) {
  unsigned char bytes[KorUuid::kSize];
  HRESULT hr = GetRaw(bytes, KorUuid::kSize);
  uuid = SUCCEEDED(hr) ? KorUuid(bytes) : KorUuid();
  return hr;
}

HRESULT KorWArkBinaryStream::Flush() {
  if (FAILED(result_)) return result_;
  if (!stream_) return Keep(E_UNEXPECTED);
  // A failed flush is recorded, so a file channel's remaining bytes are discarded when it is
  // dropped. A caller who needs to know the outcome flushes before destroying the stream, since
  // DropChannel reports none.
  return Keep(stream_->Flush());
}
