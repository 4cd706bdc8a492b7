// KorIntSHA_256: the SHA-256 digest (FIPS 180-4) of a run of bytes, computed by libmd (Debian's
// libmd0, the BSD digest functions): a small C library that costs a program next to nothing to load, where
// OpenSSL's libcrypto added about 2.5 million instructions of relocation to every start.
//
// The digest comes as eight 32-bit words whose bytes, in memory order, are the 32 bytes of the standard
// digest (the output of sha256sum): word storage is the digest itself, whatever the machine's byte
// order, so a digest written from the words' memory is the same on every machine.
#pragma once

#include <cstdint>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Fills digest[0..7] with the SHA-256 digest of `length` bytes at `text`. S_OK; E_INVALIDARG for a
// negative length, or a null text with a positive length (the digest is then
// zeroed). REQUIRES: digest points to eight words.
KOR_ORB_API HRESULT KorIntSHA_256(const char* text, int length, std::uint32_t digest[8]);
