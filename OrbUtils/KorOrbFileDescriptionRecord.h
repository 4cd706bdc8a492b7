// The content of a file description and its byte form, for the library and for tools that inspect
// descriptions (applications create, read and delete them through KorOrbFileDescriptionServices,
// whose GetPointedUrl also checks the pointed file). A description is one
// byte sequence at offset 0 of its stream, written with KorWArkBinaryStream in byte order 1
// (little-endian):
//
//   offset  size  content
//   0       16    "FD_MAGIC_HEADER_" (ASCII, no terminator)
//   16      1     version '1' (no owner) or '2' (with owner)
//   17      4+2n  the pointed URL's text form: a 4-byte count n of UTF-16 units, then the units
//   ..      1     behaviour letter 'm', 'i' or 'u'
//   ..      16    reserved: new descriptions hold sixteen 'F'
//   ..      16    version '2' and above only: the owner UUID, its 16 bytes as stored
//
// A reader accepts a record whose magic text is right and whose version is not below '1'; it reads the
// owner only from version '2' on. Fields after the version that cannot be read keep their defaults (an
// unset URL, behaviour 'm', zero reserved bytes, the null owner): a damaged description never reads more
// than its stream holds and never fails past its version byte.
#pragma once

#include <array>

#include "OrbUtils/KorOrbFileDescriptionData.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

struct KOR_ORB_API FileDescriptionRecord {
  static constexpr char kMagic[] = "FD_MAGIC_HEADER_";  // 16 characters
  static constexpr int kMagicSize = 16;
  static constexpr int kReservedSize = 16;

  char version = '0';
  KorUuid owner;
  KorOrbUrl url;
  int behaviour = FD::FileDescriptionManaged;
  std::array<unsigned char, kReservedSize> reserved{};

  // A new record: `reserved` holds sixteen 'F'.
  static FileDescriptionRecord Make(char version, const KorUuid& owner, const KorOrbUrl& url, int behaviour);
};

// The letter stored for a behaviour: 2 'i', 3 'u', every other value 'm'.
KOR_ORB_API char FileDescriptionLetterOf(int behaviour);
// The behaviour of a stored letter: 'm' 1, 'i' 2, every other byte 3.
KOR_ORB_API int FileDescriptionBehaviorOf(unsigned char letter);

// Writes `record` at offset 0 of `description`: Open(1), one WriteAt of the whole record, Close(0).
// Answers the URL text's failure before the stream is touched; else the Open's failure, else the
// WriteAt's failure (a short write is E_FAIL), else Close's result. Close is called whenever the Open
// succeeded.
KOR_ORB_API HRESULT WriteFileDescriptionRecord(const FileDescriptionRecord& record, KorILockBytes2& description);

// Opens `description` for reading (Open(0)) and reads a record from offset 0 into *record. S_OK; the
// Open's failure; E_INVALIDARG for a wrong magic text or a version below '1' (*record unchanged). The
// stream is left open whatever the result once the Open succeeded: the caller closes it.
// REQUIRES: record != nullptr.
KOR_ORB_API HRESULT ReadFileDescriptionRecord(KorILockBytes2& description, FileDescriptionRecord* record);
