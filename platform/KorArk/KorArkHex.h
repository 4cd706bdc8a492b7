// Byte-to-text codings of the platform: hexadecimal (lower-case digits written, either case read) and
// Base64 (standard alphabet A-Z a-z 0-9 + /, padded with "=" to a multiple of 4 characters).
#pragma once

#include <string>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

namespace KorArk {

// Writes two lower-case hexadecimal digits per byte, in byte order, for as many whole bytes as fit in
// `out` with room for a terminating zero, then the zero (when outSize >= 1). Answers the number of
// digits written (2 * count when everything fitted); 0 for a null pointer or a negative count.
KOR_ORB_API int BytesToHex(const unsigned char* bytes, int count, char* out, int outSize);

// Decodes the first `count` characters of `text`, two hexadecimal digits (either case) per byte, into
// `out`. Stops at the first character that is not a hexadecimal digit (a zero included), at a last
// lone digit, or when `out` holds outSize bytes. Answers the number of whole bytes decoded.
KOR_ORB_API int HexToBytes(const char* text, int count, unsigned char* out, int outSize);

// Text of a UUID. option 0: the 36-character form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; option 1: the
// 32 digits without dashes. Lower-case digits.
KOR_ORB_API std::string UuidToHex(const KorUuid& uuid, int option = 0);

// Parses either UUID text form (36 characters with dashes or 32 digits), either case, whatever the
// option (kept for callers of other platforms; 0 is the usual value). S_OK sets `uuid`; E_INVALIDARG
// (for a null or malformed text) leaves it unchanged.
KOR_ORB_API HRESULT HexToUuid(const char* text, KorUuid& uuid, int option = 0);
KOR_ORB_API HRESULT HexToUuid(const KorUnicodeString& text, KorUuid& uuid, int option = 0);

// Base64 text of `count` bytes (4 characters per started group of 3 bytes). Empty for count <= 0.
KOR_ORB_API std::string BytesToBase64(const unsigned char* bytes, int count);

// Writes the Base64 text of `count` bytes and a terminating zero into `out`. Answers the number of
// characters written (without the zero), or -1 when the text and its zero do not fit or an argument
// is null or negative; then out[0] is set to zero when outSize >= 1.
KOR_ORB_API int BytesToBase64Here(const unsigned char* bytes, int count, char* out, int outSize);

// Decodes `count` characters of Base64 text into `out`. The text must be a multiple of 4 characters of
// the alphabet, with at most two "=" and only at the end. Answers the number of bytes decoded, or -1
// for invalid text or when the bytes do not fit in outSize (out's content is then unspecified).
KOR_ORB_API int Base64ToBytes(const char* text, int count, unsigned char* out, int outSize);

}  // namespace KorArk
