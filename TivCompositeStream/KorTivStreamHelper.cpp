#include "TivCompositeStream/KorTivStreamHelper.h"

#include "platform/sysbase0/KorFatal.h"

KorTivStreamHelper::KorTivStreamHelper(KorStream* stream) {
  KOR_ASSERT(stream, "iStream");
  SetCompatibilityMode(KorArkCompatibilityMode3);
  KorArkStream* channel = CreateArkStreamOnKorStream(stream, -1, -1);
  SetStream(channel);
  if (channel) channel->Release();
}

HRESULT KorTivStreamHelper::WriteEndian() {
  unsigned char marker = GetOSEndianness() == KorArkLittleEndian ? 1 : 0;
  WriteBytes(&marker, 1);
  return GetResult();
}

HRESULT KorTivStreamHelper::ReadEndian() {
  unsigned char marker = 0;
  // Without a marker byte there is nothing to decide from: the byte order stays as it was.
  if (SUCCEEDED(ReadBytes(&marker, 1))) SetEndianness(marker != 0 ? KorArkLittleEndian : KorArkBigEndian);
  return GetResult();
}
