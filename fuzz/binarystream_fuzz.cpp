// Fuzzes the binary stream reader and writer.
//
// The first input byte picks one of two runs:
// - damaged bytes: a script of reads (integers, strings, key strings, UUIDs, byte runs, result resets)
//   over the rest of the input, through a memory, KorILockBytes2 or KorStream-window channel. Every read
//   is checked against the bytes themselves: a success delivers exactly the encoded value and moves by its
//   size; a failure happens only when the value does not fit in what is left, delivers 0 / empty, and sticks
//   until the result is cleared; no read allocates more than the channel still holds.
// - round trip: values picked by the fuzzer are written in either byte order; the written bytes are the
//   encoding computed here, and reading them back gives the same values and nothing more.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/KorArk/KorArkKeyString.h"
#include "platform/KorArk/KorMemoryStream.h"
#include "platform/KorArk/KorWArkBinaryStream.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"

namespace {

// Slack for the bookkeeping of a value (string headers, terminating zeros).
constexpr std::size_t kAllocationSlack = 64;

std::uint32_t Decode(const std::uint8_t* p, int size, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * (little ? i : size - 1 - i));
  return v;
}

void Encode(std::uint32_t v, int size, bool little, std::vector<std::uint8_t>& out) {
  for (int i = 0; i < size; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * (little ? i : size - 1 - i))));
}

std::uint64_t Left(KorWArkBinaryStream& stream) {
  std::uint64_t left = 0;
  KOR_FUZZ_CHECK(SUCCEEDED(stream.GetStream()->Remaining(&left)));
  return left;
}

// Binds `stream` to `bytes` through channel `kind`; `view` receives the bytes the channel shows.
void BindForReading(KorWArkBinaryStream& stream, int kind, FuzzedDataProvider& in, const std::string& bytes,
                    std::string& view) {
  if (kind == 0) {
    KOR_FUZZ_CHECK(stream.BindToMemory(bytes.data(), bytes.size()) == S_OK);
    view = bytes;
  } else if (kind == 1) {
    KorArkSR<KorILockBytes2> lockBytes;
    KOR_FUZZ_CHECK(SUCCEEDED(KorCreateMemoryILockBytes2(bytes.data(), bytes.size(), lockBytes.Put())));
    KOR_FUZZ_CHECK(stream.BindToILockBytes2(lockBytes.get(), 0) == S_OK);
    view = bytes;
  } else {
    const std::int64_t offset = in.ConsumeIntegralInRange<std::int64_t>(-1, 8);
    const std::int64_t length = in.ConsumeIntegralInRange<std::int64_t>(-1, 96);
    KorMemoryStream* memory = KorMemoryStream::Create(bytes);
    KorArkStream* channel = KorWArkBinaryStream::CreateArkStreamOnKorStream(memory, offset, length);
    memory->Release();
    KOR_FUZZ_CHECK(channel != nullptr);
    stream.SetStream(channel);
    channel->Release();
    const std::size_t start =
        offset < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(offset), bytes.size());
    view = bytes.substr(start, length < 0 ? std::string::npos : static_cast<std::size_t>(length));
  }
}

// The code units of an encoded string at `p` (count units), in the given order.
std::u16string Units(const std::uint8_t* p, std::uint32_t count, bool little) {
  std::u16string units;
  for (std::uint32_t i = 0; i < count; ++i)
    units.push_back(static_cast<char16_t>(Decode(p + 2 * i, 2, little)));
  return units;
}

// One read of the script, checked against `view`.
void CheckOneRead(KorWArkBinaryStream& stream, int op, std::uint8_t arg, const std::string& view,
                  bool little) {
  const std::uint64_t before = Left(stream);
  KOR_FUZZ_CHECK(before <= view.size());
  const auto* at = reinterpret_cast<const std::uint8_t*>(view.data()) + (view.size() - before);
  const HRESULT sticky = stream.GetResult();
  const bool failed = FAILED(sticky);
  HRESULT hr = S_OK;
  bool ok = false;  // the value was delivered and matched
  std::uint64_t used = 0;
  std::size_t largest = 0;
  switch (op) {
    case 0: {
      std::int32_t value = -1;
      {
        KorFuzzLargestAllocation watch;
        hr = stream.ReadInt(value);
        largest = watch.Largest();
      }
      ok = before >= 4 && static_cast<std::uint32_t>(value) == Decode(at, 4, little);
      if (FAILED(hr)) KOR_FUZZ_CHECK(value == 0);
      used = 4;
      break;
    }
    case 1:
    case 2: {
      const int option = (arg & 0x0F) == 0x0F ? 1 : 0;
      std::u16string got;
      if (op == 1) {
        KorUnicodeString text("not read");
        KorFuzzLargestAllocation watch;
        hr = stream.ReadString(text, option);
        largest = watch.Largest();
        got = text.Units();
        if (FAILED(hr)) KOR_FUZZ_CHECK(text.IsEmpty());
      } else {
        KorArkKeyString key("not read");
        hr = stream.ReadKeyString(key);
        got = key.asCUS().Units();
        if (FAILED(hr)) KOR_FUZZ_CHECK(key.IsNull());
        largest = 0;  // interning may grow the process-wide table
      }
      if (op == 1 && option != 0) {
        if (!failed) KOR_FUZZ_CHECK(hr == E_INVALIDARG);
        KOR_FUZZ_CHECK(Left(stream) == before);
        return;
      }
      if (before >= 4) {
        const std::uint32_t count = Decode(at, 4, little);
        const bool fits = count <= 0x7FFFFFFF && 2ull * count <= before - 4;
        if (fits) ok = got == Units(at + 4, count, little);
        used = fits ? 4 + 2ull * count : before + 1;
      } else {
        used = 4;
      }
      if (!failed && FAILED(hr)) {
        // A string that does not fit may have consumed its count, never more.
        KOR_FUZZ_CHECK(hr == STG_E_READFAULT && used > before && Left(stream) + 4 >= before);
        KOR_FUZZ_CHECK(largest <= before + kAllocationSlack);
        return;
      }
      break;
    }
    case 3: {
      KorUuid uuid = KorUuid::Generate();
      {
        KorFuzzLargestAllocation watch;
        hr = stream.ReadUuid(uuid);
        largest = watch.Largest();
      }
      ok = before >= 16 && std::equal(at, at + 16, uuid.Bytes());
      if (FAILED(hr)) KOR_FUZZ_CHECK(uuid.IsNull());
      used = 16;
      break;
    }
    case 4: {
      const std::uint32_t count = arg;
      std::vector<std::uint8_t> buffer(count, 0xA5);
      {
        KorFuzzLargestAllocation watch;
        hr = stream.ReadBytes(buffer.data(), count);
        largest = watch.Largest();
      }
      ok = before >= count && std::equal(buffer.begin(), buffer.end(), at);
      if (FAILED(hr))
        KOR_FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
      used = count;
      break;
    }
    default:
      stream.ClearResult();
      KOR_FUZZ_CHECK(stream.GetResult() == S_OK && Left(stream) == before);
      return;
  }
  KOR_FUZZ_CHECK(largest <= before + kAllocationSlack);
  if (failed) {
    KOR_FUZZ_CHECK(hr == sticky && Left(stream) == before);
    return;
  }
  if (used <= before) {
    KOR_FUZZ_CHECK(hr == S_OK && ok && Left(stream) == before - used);
  } else {
    KOR_FUZZ_CHECK(hr == STG_E_READFAULT && stream.GetResult() == hr && Left(stream) == before);
  }
}

void RunDamagedReads(FuzzedDataProvider& in) {
  const bool little = in.ConsumeBool();
  const int kind = in.ConsumeIntegralInRange(0, 2);
  const std::vector<std::uint8_t> script = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 48));
  const std::vector<std::uint8_t> args = in.ConsumeBytes<std::uint8_t>(script.size());
  KorWArkBinaryStream stream;
  stream.SetEndianness(little ? KorArkLittleEndian : KorArkBigEndian);
  std::string view;
  BindForReading(stream, kind, in, in.ConsumeRemainingBytesAsString(), view);
  for (std::size_t i = 0; i < script.size(); ++i) {
    CheckOneRead(stream, script[i] % 6, i < args.size() ? args[i] : 0, view, little);
  }
}

// --- round trip ---

struct Value {
  int kind = 0;  // 0 int, 1 string, 2 key string, 3 UUID, 4 bytes
  std::int32_t number = 0;
  std::u16string units;
  std::vector<std::uint8_t> bytes;
};

Value PickValue(FuzzedDataProvider& in) {
  Value v;
  v.kind = in.ConsumeIntegralInRange(0, 4);
  if (v.kind == 0) v.number = in.ConsumeIntegral<std::int32_t>();
  if (v.kind == 1 || v.kind == 2) {
    const int length = in.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < length; ++i) v.units.push_back(in.ConsumeIntegral<char16_t>());
  }
  if (v.kind == 3) v.bytes = in.ConsumeBytes<std::uint8_t>(16), v.bytes.resize(16);
  if (v.kind == 4) v.bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 40));
  return v;
}

void EncodeValue(const Value& v, bool little, std::vector<std::uint8_t>& out) {
  if (v.kind == 0) Encode(static_cast<std::uint32_t>(v.number), 4, little, out);
  if (v.kind == 1 || v.kind == 2) {
    Encode(static_cast<std::uint32_t>(v.units.size()), 4, little, out);
    for (char16_t u : v.units) Encode(u, 2, little, out);
  }
  if (v.kind >= 3) out.insert(out.end(), v.bytes.begin(), v.bytes.end());
}

void WriteValue(KorWArkBinaryStream& stream, const Value& v) {
  HRESULT hr = E_FAIL;
  if (v.kind == 0) hr = stream.WriteInt(v.number);
  if (v.kind == 1) hr = stream.WriteString(KorUnicodeString(v.units));
  if (v.kind == 2) hr = stream.WriteKeyString(KorArkKeyString(KorUnicodeString(v.units)));
  if (v.kind == 3) hr = stream.WriteUuid(KorUuid(v.bytes.data()));
  if (v.kind == 4) hr = stream.WriteBytes(v.bytes.data(), static_cast<std::uint32_t>(v.bytes.size()));
  KOR_FUZZ_CHECK(hr == S_OK);
}

void CheckReadBack(KorWArkBinaryStream& stream, const Value& v) {
  if (v.kind == 0) {
    std::int32_t number = 0;
    KOR_FUZZ_CHECK(stream.ReadInt(number) == S_OK && number == v.number);
  } else if (v.kind == 1) {
    KorUnicodeString text;
    KOR_FUZZ_CHECK(stream.ReadString(text) == S_OK && text.Units() == v.units);
  } else if (v.kind == 2) {
    KorArkKeyString key;
    KOR_FUZZ_CHECK(stream.ReadKeyString(key) == S_OK && key == KorArkKeyString(KorUnicodeString(v.units)));
  } else if (v.kind == 3) {
    KorUuid uuid;
    KOR_FUZZ_CHECK(stream.ReadUuid(uuid) == S_OK && uuid == KorUuid(v.bytes.data()));
  } else {
    std::vector<std::uint8_t> bytes(v.bytes.size());
    KOR_FUZZ_CHECK(stream.ReadBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == S_OK);
    KOR_FUZZ_CHECK(bytes == v.bytes);
  }
}

void RunRoundTrip(FuzzedDataProvider& in) {
  const bool little = in.ConsumeBool();
  const int kind = in.ConsumeIntegralInRange(0, 1);
  std::vector<Value> values;
  while (in.remaining_bytes() > 0 && values.size() < 32) values.push_back(PickValue(in));

  KorWArkBinaryStream writer;
  writer.SetEndianness(little ? KorArkLittleEndian : KorArkBigEndian);
  KOR_FUZZ_CHECK(writer.BindToMemory() == S_OK);
  std::vector<std::uint8_t> expected;
  for (const Value& v : values) {
    WriteValue(writer, v);
    EncodeValue(v, little, expected);
  }
  KOR_FUZZ_CHECK(writer.Flush() == S_OK);
  const unsigned char* data = nullptr;
  std::uint64_t size = 0;
  KOR_FUZZ_CHECK(writer.GetMemoryBuffer(&data, &size) == S_OK);
  KOR_FUZZ_CHECK(size == expected.size() && std::equal(expected.begin(), expected.end(), data));

  KorWArkBinaryStream reader;
  reader.SetEndianness(writer.GetEndianness());
  std::string view;
  FuzzedDataProvider none(nullptr, 0);
  BindForReading(reader, kind, none, std::string(reinterpret_cast<const char*>(data), size), view);
  for (const Value& v : values) CheckReadBack(reader, v);
  std::int32_t extra = 0;
  KOR_FUZZ_CHECK(Left(reader) == 0 && reader.ReadInt(extra) == STG_E_READFAULT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    RunRoundTrip(in);
  } else {
    RunDamagedReads(in);
  }
  return 0;
}
