// KorMD5: a 16-byte MD5 digest value. The default value, sixteen bytes 0x46 ("FFFF..."), stands for an
// unknown digest and is also the constant KorMD5::DEFAULT_KorMD5.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

struct KOR_ORB_API KorMD5 {
  static constexpr int MD5_SIZE = 16;
  static const KorMD5 DEFAULT_KorMD5;

  // The unknown digest (sixteen bytes 0x46).
  constexpr KorMD5()
      : digest{0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46,
               0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46} {}
  KorMD5(const KorMD5& other) noexcept;
  KorMD5& operator=(const KorMD5& other) noexcept;
  // Copies the 16 bytes of a digest. REQUIRES: bytes != nullptr and size == MD5_SIZE (a broken contract
  // stops the process through the fatal-error service).
  KorMD5(const unsigned char* bytes, int size);
  virtual ~KorMD5();

  // 1 when all 16 bytes are equal, else 0.
  unsigned char IsEqual(const KorMD5& other) const;

  // Writes the 32 lower-case hexadecimal digits of the bytes, in byte order, and a terminating zero at
  // position 32. S_OK when all digits were written. E_FAIL, writing nothing, when `buffer` is null or
  // `size` is not 33.
  HRESULT ConvertToHexaString(char* buffer, int size) const;
  // Decodes the first 32 characters of `text` (hexadecimal digits, either case) into the bytes. S_OK
  // when 16 bytes were decoded. E_FAIL when `text` is null, `size` is not 33 or the text does not start
  // with 32 hexadecimal digits; the digest is then unchanged.
  HRESULT BuildFromHexaString(char* text, int size);

  unsigned char digest[MD5_SIZE];
};
