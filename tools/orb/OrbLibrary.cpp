/*
 * Connects command-line words to the stream library: it sets up logging and the extra sites,
 * converts words to URLs and back to native paths, opens streams, and words the error lines. Start
 * comes first, before any URL operation. ToUrl is the main way in: it sends a word either through
 * the URL parser and InLibraryForm or through PathToUrl, and both routes end in LocalUrlOfPath for
 * local files, which gives a file one URL form. The only state kept here is the current folder and
 * the "file" protocol key, each made once on first use.
 */
#include "tools/orb/OrbLibrary.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorLexicalPath.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorLog.h"
#include "sites/KorOrbS3Site.h"
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"
#include "tools/orb/OrbCli.h"

namespace orb::lib {

void Start() {
  // Either variable, even set to an empty value, leaves the library's own log handling in place.
  // Only when both are unset does a sink that drops every record take over.
  if (std::getenv("KOR_ERROR_LOG") == nullptr && std::getenv("KOR_ABEND_LOG") == nullptr) {
    KorLogSetSink([](const KorLogRecord&) {});
  }
  int index = 0;
  KorOrbRegisterTemporaryCacheFileSite(index);  // a failure shows when a local copy is needed
  KorOrbRegisterS3Site(index);                  // s3:// URLs; a failure shows when one is used
}

bool IsUpload(const KorOrbUrl& source, const KorOrbUrl& target) {
  // The IsSet test matters because IsLocalFileUrl is also false for an unset URL, which would
  // otherwise pass as a remote target.
  return IsLocalFileUrl(source) && target.IsSet() && !IsLocalFileUrl(target);
}

bool LooksLikeUrl(const std::string& word) {
  const std::size_t separator = word.find("://");
  if (separator == std::string::npos || separator == 0) return false;
  for (std::size_t i = 0; i < separator; ++i) {
    const char c = word[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

// orb never changes its current folder, so it reads it once rather than once a path.
std::string AbsolutePath(const std::string& path) {
  static const std::string current = [] {
    std::string folder;
    return KorOs::CurrentFolder(folder) ? folder : std::string();
  }();
  // The full resolver takes absolute and empty paths, and also relative ones when the current
  // folder could not be read. Otherwise the join is purely textual: "../a" in /home/u gives
  // "/home/u/../a", normalised to "/home/a".
  if (path.empty() || path.front() == '/' || current.empty()) return KorAbsolutePath(path);
  std::string joined;
  joined.reserve(current.size() + 1 + path.size());
  joined.append(current).append(1, '/').append(path);
  return KorLexicalNormalPath(joined);
}

namespace {

KorOrbUrl LocalUrlOfPath(const KorArkKeyString& protocol, const std::string& path,
                         const KorUnicodeString& search) {
  // Skips the leading slashes, then splits at the next one: "/a/b/c" has site "a" and identifier
  // "b/c". "/a" has no further slash, so the site is empty and the identifier is "a"; "/" leaves
  // both empty.
  std::size_t start = 0;
  while (start < path.size() && path[start] == '/') ++start;
  const std::size_t slash = path.find('/', start);
  const std::string_view text(path);
  if (slash == std::string::npos) {  // directly under "/": no site
    return KorOrbUrl(protocol, KorArkKeyString(""), KorUnicodeString(text.substr(start)), search);
  }
  KorUnicodeString identifier(text.substr(slash + 1));
  if (search.IsEmpty()) {  // the site kept as text, not interned: the usual case, one URL a path
    return KorOrbUrl(protocol, KorUnicodeString(text.substr(start, slash - start)), std::move(identifier));
  }
  return KorOrbUrl(protocol, KorArkKeyString(path.substr(start, slash - start).c_str()), identifier, search);
}

// True when the system takes `path` as a folder whatever it names: it ends with "/" or "/.".
bool NamesAFolder(const std::string& path) {
  // back() needs a non-empty path; ToUrl turns empty words away before this is reached.
  return path.back() == '/' || path == "." ||
         (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0);
}

// The URL of the path `word`. A word that names a folder for the system ("dir/", "dir/.") follows its
// last symbolic link, as the system does, and is refused when what it names is no folder: `orb rm
// file/` and `orb cat file/` fail as rm and cat do, never acting on "file".
bool PathToUrl(const std::string& word, KorOrbUrl& url, std::string& error) {
  std::string path = AbsolutePath(word);
  struct stat info;
  // The test looks at the word as typed, since the absolute form has lost its trailing slash. A
  // path that does not exist is not refused here, so a folder still to be created can be named as
  // "new/".
  if (NamesAFolder(word) && KorOs::Stat(path.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      error = kNotAFolder;
      return false;
    }
    std::string real;
    // LStat looks at the link itself, where the Stat above looked at what it names. If the link
    // cannot be resolved, the unresolved path is kept.
    if (KorOs::LStat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        KorOs::RealPath(path.c_str(), real)) {
      path = real;
    }
  }
  url = FileUrlOfPath(path);
  return true;
}

}  // namespace

bool IsLocalFileUrl(const KorOrbUrl& url) {
  if (!url.IsSet()) return false;
  const std::u16string& protocol = url.GetProtocol().Units();
  // The comparison is exact, including case.
  return protocol == u"file" || protocol == u"FileNoCache" || protocol == u"FileLF";
}

HRESULT NativePathOf(const KorOrbUrl& url, std::string& path) {
  if (!IsLocalFileUrl(url)) return E_INVALIDARG;
  KorUnicodeString native;
  // Converted into a local first, so that the caller's path changes only on success.
  const HRESULT hr = KorOrbUrlUtils::FromUrlToNativeFilePath(url, native, KorGetOperatingSystem());
  if (FAILED(hr)) return hr;
  path = native.ConvertToChar();
  return S_OK;
}

KorOrbUrl InLibraryForm(const KorOrbUrl& url) {
  if (!IsLocalFileUrl(url)) return url;
  const std::string site = url.GetSite().ConvertToChar();
  if (!site.empty() && site != "localhost") return url;
  return LocalUrlOfPath(url.GetProtocolKeyString(), "/" + url.GetIdentifier().ConvertToChar(),
                        url.GetSearchPart());
}

KorOrbUrl FileUrlOfPath(const std::string& path) {
  static const KorArkKeyString file("file");  // interned once, not once a path
  return LocalUrlOfPath(file, path, KorUnicodeString());
}

bool ToUrl(const std::string& word, KorOrbUrl& url, std::string& error) {
  if (word.empty()) {
    error = "an empty argument names no stream";
    return false;
  }
  if (!LooksLikeUrl(word)) return PathToUrl(word, url, error);
  const KorOrbUrl parsed{KorUnicodeString(word)};
  if (!parsed.IsSet()) {
    error = "not a URL";
    return false;
  }
  url = InLibraryForm(parsed);
  return true;
}

std::string Text(const KorOrbUrl& url) {
  return url.ToUnicodeString().ConvertToChar();
}

// Same parts as CodeText in another layout: here the name is in parentheses after the code, there
// both are inside them.
std::string ResultText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  const char* name = KorResultName(hr);
  return name == nullptr ? std::string(code) : std::string(code) + " (" + name + ")";
}

namespace {

bool NoSiteTakes(const KorOrbUrl& url) {
  int index = -1;
  // Sites are numbered from 1, so an index below 1 means none was found even if the call
  // succeeded.
  return FAILED(KorOrbPLMAndVaultSiteManager().FindIndexOfVaultSiteInChargeofUrl(url, index)) || index < 1;
}

}  // namespace

std::string Reason(HRESULT hr, const KorOrbUrl* url) {
  // Comes before the code's own description, so a URL without a site is reported as such whatever
  // code the operation gave.
  if (url != nullptr && NoSiteTakes(*url)) return "no vault site takes this URL";
  const char* description = KorResultDescription(hr);
  return description != nullptr ? description : "failed";
}

std::string CodeText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  const char* name = KorResultName(hr);
  return std::string("(") + code + (name != nullptr ? std::string(" ") + name : std::string()) + ")";
}

int Failure(const std::string& command, const std::string& word, const std::string& reason, HRESULT hr) {
  return cli::Failure(command, word + ": " + reason + " " + CodeText(hr));
}

int Failure(const std::string& command, const std::string& word, HRESULT hr, const KorOrbUrl* url) {
  return Failure(command, word, Reason(hr, url), hr);
}

int OperationFailure(const std::string& command, const std::string&, const std::string& what, HRESULT hr) {
  return Failure(command, what, hr);
}

HRESULT OpenStream(const KorOrbUrl& url, std::uint32_t mode, KorArkSR<KorILockBytes2>& stream) {
  KorOrbURLConnection connection;
  HRESULT hr = KorOrbUrlAndStreamManager().OpenConnection(url, connection, nullptr);
  if (FAILED(hr)) return hr;
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  // A connection can succeed without offering a stream; that is reported as a failure instead of
  // dereferencing null.
  if (raw == nullptr) return E_UNEXPECTED;
  stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  return stream->Open(mode, 0, 0, nullptr);
}

}  // namespace orb::lib
