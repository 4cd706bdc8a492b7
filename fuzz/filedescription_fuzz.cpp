// Fuzzes the reading of file descriptions: any bytes may sit in a description stream (a damaged file,
// another program's file).
//
// The input is the stream's content. Checked on every input:
// - reading answers S_OK or E_INVALIDARG, and E_INVALIDARG exactly when the first 17 bytes are not the
//   magic text followed by a version character not below '1';
// - an accepted record has a behaviour of 1, 2 or 3 and the null owner before version '2';
// (That no read allocates more than the stream holds is the binary stream's promise: binarystream_fuzz.)
// - writing the record back and reading that gives the same record (the URL from the same text).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OrbUtils/KorOrbFileDescriptionRecord.h"
#include "fuzz/FuzzCheck.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"

namespace {

KorArkSR<KorILockBytes2> StreamOf(const void* bytes, std::size_t size) {
  KorILockBytes2* raw = nullptr;
  KOR_FUZZ_CHECK(SUCCEEDED(KorCreateMemoryILockBytes2(bytes, size, &raw)) && raw != nullptr);
  return KorArkSR<KorILockBytes2>::Adopt(raw);
}

bool Accepted(const std::uint8_t* data, std::size_t size) {
  return size >= 17 && std::memcmp(data, FileDescriptionRecord::kMagic, 16) == 0 &&
         static_cast<char>(data[16]) >= '1';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KorArkSR<KorILockBytes2> stream = StreamOf(data, size);
  FileDescriptionRecord record;
  const HRESULT hr = ReadFileDescriptionRecord(*stream, &record);
  stream->Close(0);
  KOR_FUZZ_CHECK(hr == S_OK || hr == E_INVALIDARG);
  KOR_FUZZ_CHECK((hr == S_OK) == Accepted(data, size));
  if (hr != S_OK) return 0;
  KOR_FUZZ_CHECK(record.behaviour >= 1 && record.behaviour <= 3);
  KOR_FUZZ_CHECK(record.version >= '2' || record.owner.IsNull());

  KorArkSR<KorILockBytes2> copy = StreamOf(nullptr, 0);
  if (FAILED(WriteFileDescriptionRecord(record, *copy))) return 0;  // a URL without a text form
  FileDescriptionRecord again;
  KOR_FUZZ_CHECK(ReadFileDescriptionRecord(*copy, &again) == S_OK);
  copy->Close(0);
  KOR_FUZZ_CHECK(again.version == record.version && again.owner == record.owner);
  KOR_FUZZ_CHECK(again.behaviour == record.behaviour && again.reserved == record.reserved);
  // The URL text written is the text read (the URL type itself answers for parsing it).
  KorUnicodeString written;
  KOR_FUZZ_CHECK(SUCCEEDED(record.url.ConvertToString(written)));
  KOR_FUZZ_CHECK(again.url == KorOrbUrl(written));
  return 0;
}
