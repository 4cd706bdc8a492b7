// KorTivStreamHelper: a binary stream over a KorStream that writes and reads a one-byte byte-order
// marker, so that the values after it are read in the byte order of the machine that wrote them.
//
// The marker is 1 when the writing machine is little-endian (KorWArkBinaryStream::GetOSEndianness()
// answers 1), else 0. Reading it sets the stream's byte order: any non-zero byte gives 1, 0 gives 0.
// The helper works in compatibility mode 3.
#pragma once

#include "platform/KorArk/KorStream.h"
#include "platform/KorArk/KorWArkBinaryStream.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorTivStreamHelper : public KorWArkBinaryStream {
 public:
  // Binds to `stream` from its current position (the helper holds its own reference).
  // REQUIRES: stream != nullptr.
  explicit KorTivStreamHelper(KorStream* stream);

  // Writes the marker of this machine; answers the stream's current result code.
  HRESULT WriteEndian();
  // Reads the marker and sets the byte order from it; answers the stream's current result code.
  HRESULT ReadEndian();
};
