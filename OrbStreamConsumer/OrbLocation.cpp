#include "OrbStreamConsumer/OrbLocation.h"

#include <system_error>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbStreamConsumer/OrbCalls.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/os/KorLexicalPath.h"
#include "platform/os/KorPosix.h"

namespace orb {

namespace {

bool LooksLikeUrl(std::string_view text) {
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) return false;
  for (std::size_t i = 0; i < separator; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

// The "file" URL of an absolute path that holds a backslash. The URL utilities read "\" as the separator
// of the Windows form; here it is an ordinary character of a file name, so the URL is made directly: the
// first folder is the site, the rest the identifier, as the file site reads it back. An existing path is
// first replaced by its real path, as the URL utilities do.
bool BackslashPathToUrl(const std::string& path, KorOrbUrl& url) {
  std::string resolved = path;
  KorOs::RealPath(path.c_str(), resolved);
  const std::size_t slash = resolved.find('/', 1);
  if (resolved.size() < 2 || resolved[0] != '/' || slash == std::string::npos || slash + 1 >= resolved.size())
    return false;
  url = KorOrbUrl(KorArkKeyString("file"), KorArkKeyString(resolved.substr(1, slash - 1).c_str()),
                  KorUnicodeString(resolved.substr(slash + 1)));
  return url.IsSet();
}

Result<KorOrbUrl> PathUrl(const std::string& subject) {
  if (subject.empty()) return Error(E_INVALIDARG, subject, "an empty path names no stream");
  const std::string path = KorAbsolutePath(subject);
  KorOrbUrl url;
  if (path.find('\\') != std::string::npos) {
    if (BackslashPathToUrl(path, url)) return url;
    return Error(E_INVALIDARG, subject, "the path has no file URL");
  }
  std::optional<Error> failure;
  calls::Run(
      subject, [&] { return KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), url); }, failure);
  if (failure) return std::move(*failure);
  return url;
}

}  // namespace

Location::Location(const char* text) : Location(std::string_view(text != nullptr ? text : "")) {}

Location::Location(const std::string& text) : Location(std::string_view(text)) {}

Location::Location(std::string_view text) : text_(text), isUrl_(LooksLikeUrl(text)) {}

Location::Location(const std::filesystem::path& path) : text_(path.string()) {}

Location::Location(const KorOrbUrl& url)
    : text_(url.ToUnicodeString().ConvertToChar()), isUrl_(true), url_(url) {}

Result<KorOrbUrl> Location::ToUrl() const {
  if (url_.IsSet()) return url_;
  if (!isUrl_) return PathUrl(text_);
  KorOrbUrl url{KorUnicodeString(text_)};
  if (!url.IsSet()) return Error(E_INVALIDARG, text_, "not a URL");
  return url;
}

Result<std::string> PathToUrl(std::string_view path) {
  Result<KorOrbUrl> url = Location(std::filesystem::path(path)).ToUrl();
  if (!url) return url.error();
  return url->ToUnicodeString().ConvertToChar();
}

Result<std::string> UrlToPath(std::string_view text) {
  const std::string subject(text);
  if (!LooksLikeUrl(text)) return Error(E_INVALIDARG, subject, "not a URL");
  Result<KorOrbUrl> url = Location(text).ToUrl();
  if (!url) return url.error();
  if (KorOrbUrlAndStreamManager().SupportFileAccess(*url) != S_OK) {
    return Error(E_INVALIDARG, subject, "the vault site of this URL gives no file access");
  }
  KorUnicodeString path;
  Result<void> converted =
      calls::Check(subject, [&] { return KorOrbUrlUtils::FromUrlToNativeFilePath(*url, path, 0); });
  if (!converted) return converted.error();
  return path.ConvertToChar();
}

}  // namespace orb
