/*
 * Turns a file description into its stored bytes and back. Writing builds the whole record in
 * memory first, so a URL without a text form fails before the description stream is opened; the
 * stream is then opened, written in one call and closed. Reading decodes straight from the stream,
 * field by field in the same order, and leaves it open for the caller. Two small functions
 * translate the behaviour between its number and its stored letter.
 */
#include "OrbUtils/KorOrbFileDescriptionRecord.h"

#include <cstring>

#include "platform/KorArk/KorWArkBinaryStream.h"

FileDescriptionRecord FileDescriptionRecord::Make(char version, const KorUuid& owner, const KorOrbUrl& url,
                                                  int behaviour) {
  FileDescriptionRecord record;
  record.version = version;
  record.owner = owner;
  record.url = url;
  record.behaviour = behaviour;
  record.reserved.fill('F');
  return record;
}

char FileDescriptionLetterOf(int behaviour) {
  switch (behaviour) {
    case FD::FileDescriptionInPlace:
      return 'i';
    case FD::FileDescriptionUnmanaged:
      return 'u';
    // An unlisted number is stored as managed: 7 is written as 'm' and reads back as 1.
    default:
      return 'm';
  }
}

int FileDescriptionBehaviorOf(unsigned char letter) {
  switch (letter) {
    case 'm':
      return FD::FileDescriptionManaged;
    case 'i':
      return FD::FileDescriptionInPlace;
    // Not the mirror of FileDescriptionLetterOf: an unknown letter such as 'x' becomes unmanaged
    // (3), so its target is not treated as a managed copy.
    default:
      return FD::FileDescriptionUnmanaged;
  }
}

HRESULT WriteFileDescriptionRecord(const FileDescriptionRecord& record, KorILockBytes2& description) {
  KorWArkBinaryStream out;
  HRESULT hr = out.BindToMemory();
  if (FAILED(hr)) return hr;
  out.SetEndianness(KorArkLittleEndian);
  out.WriteBytes(FileDescriptionRecord::kMagic, FileDescriptionRecord::kMagicSize);
  out.WriteBytes(&record.version, 1);
  KorUnicodeString text;
  hr = record.url.ConvertToString(text);
  if (FAILED(hr)) return hr;
  out.WriteString(text, 0);
  const char letter = FileDescriptionLetterOf(record.behaviour);
  out.WriteBytes(&letter, 1);
  out.WriteBytes(record.reserved.data(), FileDescriptionRecord::kReservedSize);
  // Must match the version test in the reader. For a URL of 10 units, version '1' takes
  // 16+1+4+20+1+16 = 58 bytes and version '2' takes 74.
  if (record.version >= '2') out.WriteUuid(record.owner);
  const unsigned char* bytes = nullptr;
  std::uint64_t size = 0;
  if (FAILED(hr = out.GetResult()) || FAILED(hr = out.GetMemoryBuffer(&bytes, &size))) return hr;

  // A rewrite holds exactly the new record: a longer old one leaves no tail, and a stream that replaces
  // whole files (the local-file sites) keeps the old description until the new one is complete.
  hr = description.Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr);
  if (FAILED(hr)) return hr;
  std::uint32_t written = 0;
  HRESULT writeResult = description.WriteAt(0, bytes, static_cast<std::uint32_t>(size), &written);
  if (SUCCEEDED(writeResult) && written != size) writeResult = E_FAIL;
  if (FAILED(writeResult)) {
    description.Close(KOR_CLOSE_DISCARD);  // a part of a record never replaces a whole one
    return writeResult;
  }
  return description.Close(0);
}

HRESULT ReadFileDescriptionRecord(KorILockBytes2& description, FileDescriptionRecord* record) {
  HRESULT hr = description.Open(KOR_STGM_READ, 0, 0, nullptr);
  if (FAILED(hr)) return hr;
  KorWArkBinaryStream in;
  hr = in.BindToILockBytes2(&description, 1);
  if (FAILED(hr)) return hr;
  in.SetEndianness(KorArkLittleEndian);

  char magic[FileDescriptionRecord::kMagicSize];
  if (FAILED(in.ReadBytes(magic, sizeof magic)) ||
      std::memcmp(magic, FileDescriptionRecord::kMagic, sizeof magic) != 0) {
    return E_INVALIDARG;
  }
  char version = '0';
  // A stream that ends right after the magic text gets '0' and is refused by the next test.
  if (FAILED(in.ReadBytes(&version, 1))) version = '0';
  if (version < '1') return E_INVALIDARG;

  // Past the version, what cannot be read keeps its default.
  FileDescriptionRecord read;
  read.version = version;
  KorUnicodeString text;
  // An unreadable URL stays unset without an error here; GetPointedUrl later answers
  // LS_E_POINTED_URL_UNSET for it.
  if (SUCCEEDED(in.ReadString(text, 0))) read.url = KorOrbUrl(text);
  unsigned char letter = 'm';
  // A missing letter counts as managed, whereas an unknown letter that was read counts as
  // unmanaged.
  if (FAILED(in.ReadBytes(&letter, 1))) letter = 'm';
  read.behaviour = FileDescriptionBehaviorOf(letter);
  in.ReadBytes(read.reserved.data(), FileDescriptionRecord::kReservedSize);  // zero on failure
  if (version >= '2' && FAILED(in.ReadUuid(read.owner))) read.owner.SetNull();
  *record = read;
  return S_OK;
}
