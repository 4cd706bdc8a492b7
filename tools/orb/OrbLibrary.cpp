#include "tools/orb/OrbLibrary.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorLog.h"
#include "sites/KorOrbS3Site.h"
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"
#include "tools/orb/OrbCli.h"

namespace orb::lib {

void Start() {
  ::setenv("NO_RUX_PAVO", "1", 0);
  if (std::getenv("KOR_ERROR_LOG") == nullptr && std::getenv("KOR_ABEND_LOG") == nullptr) {
    KorLogSetSink([](const KorLogRecord&) {});
  }
  int index = 0;
  KorOrbRegisterTemporaryCacheFileSite(index);  // a failure shows when a local copy is needed
  KorOrbRegisterS3Site(index);                  // s3:// URLs; a failure shows when one is used
}

bool IsUpload(const KorOrbUrl& source, const KorOrbUrl& target) {
  return Text(source).rfind("file:", 0) == 0 && Text(target).rfind("file:", 0) != 0;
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

std::string AbsolutePath(const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_relative()) {
    std::error_code ec;
    p = std::filesystem::current_path(ec) / p;
  }
  std::string text = p.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

namespace {

// The "file" URL of an absolute path that holds a backslash. The URL utilities read "\\" as the
// separator of the Windows form; here it is an ordinary character of a file name, so the URL is made
// directly: the first folder is the site, the rest the identifier, as the file site reads it back. An
// existing path is first replaced by its real path, as the URL utilities do.
bool BackslashPathToUrl(const std::string& path, KorOrbUrl& url) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  const std::string resolved = real ? std::string(real.get()) : path;
  const std::size_t slash = resolved.find('/', 1);
  if (resolved.size() < 2 || resolved[0] != '/' || slash == std::string::npos || slash + 1 >= resolved.size())
    return false;
  url = KorOrbUrl(KorArkKeyString("file"), KorArkKeyString(resolved.substr(1, slash - 1).c_str()),
                  KorUnicodeString(resolved.substr(slash + 1)));
  return url.IsSet();
}

}  // namespace

bool ToUrl(const std::string& word, KorOrbUrl& url, std::string& error) {
  if (word.empty()) {
    error = "an empty argument names no stream";
    return false;
  }
  if (LooksLikeUrl(word)) {
    url = KorOrbUrl(KorUnicodeString(word));
    if (url.IsSet()) return true;
    error = "'" + word + "' is not a URL";
    return false;
  }
  const std::string path = AbsolutePath(word);
  const bool converted =
      path.find('\\') != std::string::npos
          ? BackslashPathToUrl(path, url)
          : SUCCEEDED(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), url));
  if (!converted) {
    error = "the path '" + path + "' has no file URL (a file needs a folder below '/')";
    return false;
  }
  return true;
}

std::string Text(const KorOrbUrl& url) {
  return url.ToUnicodeString().ConvertToChar();
}

std::string ResultText(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  const char* name = KorResultName(hr);
  return name == nullptr ? std::string(hex) : std::string(hex) + " (" + name + ")";
}

int OperationFailure(const std::string& command, const std::string& operation, const std::string& what,
                     HRESULT hr) {
  return cli::Failure(command, operation + " " + what + ": " + ResultText(hr));
}

int OpenStream(const std::string& command, const KorOrbUrl& url, std::uint32_t mode,
               KorArkSR<KorILockBytes2>& stream) {
  const std::string text = Text(url);
  KorOrbURLConnection connection;
  HRESULT hr = KorOrbUrlAndStreamManager().OpenConnection(url, connection, nullptr);
  if (FAILED(hr)) return OperationFailure(command, "OpenConnection", text, hr);
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  if (raw == nullptr) return OperationFailure(command, "OpenConnection", text, E_UNEXPECTED);
  stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  hr = stream->Open(mode, 0, 0, nullptr);
  if (FAILED(hr)) return OperationFailure(command, "open", text, hr);
  return cli::kExitOk;
}

}  // namespace orb::lib
