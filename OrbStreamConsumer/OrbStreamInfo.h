// What the vault site of a stream answers about it: whether it exists, its size in bytes, its MD5 digest.
//
//   orb::Result<bool> there = orb::Exists("a.txt");
//   orb::Result<std::uint64_t> bytes = orb::Size("a.txt");
//   orb::Result<std::string> md5 = orb::Md5Hex("a.txt");   // 32 lower-case hexadecimal digits
#pragma once

#include <cstdint>
#include <string>

#include "OrbStreamConsumer/OrbLocation.h"
#include "OrbStreamConsumer/OrbResult.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace orb {

// True when the stream exists, false when its vault site says it does not
// (KorOrbUrlAndStreamManager::QueryUrl: S_OK / S_FALSE); an error for any failure (a folder, for a file
// site, is an error: it is no stream).
KOR_ORB_API Result<bool> Exists(const Location& where);

// The size of the stream in bytes, as its vault site measures it
// (KorOrbUrlAndStreamManager::GetSizeOfStreams). That service answers E_FAIL whatever the reason; the
// error then carries the reason the site's QueryUrl gives (the not-found code for a missing stream).
KOR_ORB_API Result<std::uint64_t> Size(const Location& where);

// The MD5 digest of the stream as 32 lower-case hexadecimal digits, as its vault site computes it
// (KorOrbUrlAndStreamManager::GetStreamMD5). E_NOTIMPL when the site answers the unknown digest
// (KorMD5::DEFAULT_KorMD5).
KOR_ORB_API Result<std::string> Md5Hex(const Location& where);

}  // namespace orb
