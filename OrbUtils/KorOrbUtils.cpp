/*
 * Resolves and expands local paths, turns URLs into UTF-8 file paths and deletes files through the
 * platform services and KorOrbUrlUtils. The methods share no state. FromUrlToPath passes its text
 * through FilterLongPath before storing it.
 */
#include "OrbUtils/KorOrbUtils.h"

#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkUTF8String.h"
#include "platform/sysbase0/KorFileServices.h"

HRESULT KorOrbUtils::ExpandPath(KorUnicodeString* path) {
  KorUnicodeString* real = nullptr;
  const HRESULT hr = KorGetRealPath(path, &real);
  // A success may still yield no path; deleting a null pointer does nothing.
  if (FAILED(hr) || real == nullptr) {
    delete real;
    return FAILED(hr) ? hr : S_OK;
  }
  *path = *real;
  delete real;
  return KorExpandString(path);
}

void KorOrbUtils::FilterLongPath(KorUnicodeString& path) {
  // The limit applies to the shortened text, hence the copy: 262 characters with one
  // four-character prefix become 258 and are stored, while 263 become 259 and are not.
  KorUnicodeString filtered = path;
  filtered.ReplaceAll(KorUnicodeString("\\\\?\\"), KorUnicodeString());
  if (filtered.GetLengthInChar() < kLongPathLength) path = filtered;
}

HRESULT KorOrbUtils::FromUrlToPath(const KorOrbUrl& url, KorArkFilePath& out) {
  if (!url.IsSet()) return E_INVALIDARG;
  KorUnicodeString path;
  const HRESULT hr = KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, KorGetOperatingSystem());
  if (FAILED(hr)) return hr;
  FilterLongPath(path);
  out = KorArkUTF8String(path);
  return hr;
}

HRESULT KorOrbUtils::GetRealPathLnk(const KorUnicodeString* path, KorUnicodeString** realPath,
                                    void** reserved) {
  const HRESULT hr = KorGetRealPath(path, realPath, reserved);
  return FAILED(hr) ? hr : S_OK;
}

int KorOrbUtils::DeleteHardLink(const KorUnicodeString& path) {
  return SUCCEEDED(KorDeleteFile(path)) ? 0 : -1;
}
