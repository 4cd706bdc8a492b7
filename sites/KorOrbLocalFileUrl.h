// Local-file URLs: the URLs whose stream is a file of this machine ("file", "FileNoCache", "FileLF"), and
// the native path behind each. Every vault site of this library maps a URL to its file the same way,
// the way of KorOrbUrlUtils::FromUrlToNativeFilePath for this system, so a copy between two of them is a
// plain file copy.
#pragma once

#include <string>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"

namespace kor_vault_sites {

// The protocols of the local-file sites.
extern const char kFileProtocol[];         // "file"
extern const char kFileNoCacheProtocol[];  // "FileNoCache"
extern const char kFileLargeProtocol[];    // "FileLF"

// True when `url` is set and its protocol is one of the three above (exact comparison).
bool IsLocalFileUrl(const KorOrbUrl& url);

// On success `path` is the native path of the file behind `url`, byte for byte (KorUnicodeString::ToNative:
// a name that is not UTF-8 keeps its bytes). E_INVALIDARG, `path` unchanged, for a URL that is not a
// local-file URL or whose path would be empty or names no native file (a NUL, a lone surrogate that
// carries no byte): such a URL never acts on another file. The conversion's failure code when it fails.
HRESULT NativePathOf(const KorOrbUrl& url, std::string& path);

// The URL of protocol `protocol` for the absolute native path `path` (KorOrbUrlUtils::CreateUrlFromPath).
// E_FAIL, `url` unchanged, when the path has no URL form.
HRESULT UrlOfNativePath(const std::string& path, const char* protocol, KorOrbUrl& url);

// "0x80070002 (name)" or "0x80070002" for a code without a name: how this library writes a code in texts.
std::string ResultText(HRESULT hr);

}  // namespace kor_vault_sites
