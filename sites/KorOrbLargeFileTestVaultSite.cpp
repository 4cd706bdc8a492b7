/*
 * Maps large-file identifiers to URLs of files below one working folder, which is derived from a
 * configured path. InitSite must succeed first, as it sets the folder's path; the folder itself is
 * made by the first ComputeURLForLargeFileAccess that gets a usable identifier. CopySettings
 * passes the same path to the copiers, so that files landing there can be hard links of their
 * sources.
 */
#include "sites/KorOrbLargeFileTestVaultSite.h"

#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorTie.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "sites/KorOrbNativeFile.h"

namespace kor_vault_sites {
// A const at namespace scope has internal linkage by default; extern makes this name refer to the
// definition shared with other sources.
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorOrbLargeFileTestVaultSite, KorZanfileVaultSiteComponent,
                    KorGuid("5b0f3f4e-2a61-4c8e-9d1a-6f0e1c2b3a03"), kor_vault_sites::kModuleName)
KOR_REGISTER_CREATE_FUNCTION(KorOrbLargeFileTestVaultSite)

namespace {

const char kSessionCacheHeadProperty[] = "Zan.SessionCacheHead";

// The identifier as a relative path without "." or empty parts; false for a ".." part or no part.
bool RelativePathOf(const std::string& identifier, std::string& relative) {
  std::string out;
  std::size_t start = 0;
  while (start <= identifier.size()) {
    std::size_t end = identifier.find('/', start);
    if (end == std::string::npos) end = identifier.size();
    const std::string part = identifier.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (out.empty()) return false;
  relative = out;
  return true;
}

}  // namespace

KorOrbLargeFileTestVaultSite::KorOrbLargeFileTestVaultSite()
    : KorZanfileVaultSiteComponent(kor_vault_sites::kFileLargeProtocol, "KorOrbLargeFileTestVaultSite") {}

HRESULT KorOrbLargeFileTestVaultSite::InitSite() {
  const std::string head = Property(kSessionCacheHeadProperty);
  if (head.empty() || head[0] != '/') return E_INVALIDARG;
  // The folder is made at its first need: a run that lands no large file leaves nothing behind. Its
  // parent is resolved now, so that copies into it are recognised whatever links lead there.
  std::string folder = head;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.rfind('/');
  // With "/link/heads/" and "/link" leading to "/data", the result is "/data/heads". A folder
  // directly below the root has no parent to resolve, and when resolving fails the path stays as
  // configured.
  std::string real;
  if (slash > 0 && KorOs::RealPath(folder.substr(0, slash).c_str(), real))
    folder = real + folder.substr(slash);
  workingFolder_ = folder;
  return S_OK;
}

HRESULT KorOrbLargeFileTestVaultSite::MakeWorkingFolder() {
  // The lock lets concurrent first requests make the folder once. The flag is set only on success,
  // so a failed attempt is repeated at the next request.
  std::lock_guard<std::mutex> lock(workingFolderMutex_);
  if (workingFolderMade_) return S_OK;
  const HRESULT hr = kor_vault_sites::CreatePrivateFolder(workingFolder_);
  if (SUCCEEDED(hr)) workingFolderMade_ = true;
  return hr;
}

kor_vault_sites::FileCopySettings KorOrbLargeFileTestVaultSite::CopySettings() const {
  kor_vault_sites::FileCopySettings settings = KorZanfileVaultSiteComponent::CopySettings();
  // A hard link shares its data with the source, so changing such a target in place changes the
  // source as well. The path is empty until InitSite has succeeded, which leaves linking off.
  settings.hardLinkFolder = workingFolder_;
  return settings;
}

HRESULT KorOrbLargeFileTestVaultSite::SupportLargeFile(const KorOrbUrl& url) {
  // S_FALSE is a success code too, so callers must compare with S_OK rather than use SUCCEEDED.
  // URLs already in this site's own protocol get S_FALSE.
  return url.IsSet() && url.GetProtocol().Compare(KorUnicodeString(Protocol())) != 0 ? S_OK : S_FALSE;
}

HRESULT KorOrbLargeFileTestVaultSite::ComputeURLForLargeFileAccess(const KorUnicodeString& identifier,
                                                                   KorOrbUrl& largeFileUrl) {
  std::string relative;
  // Checked before the folder is made, so a refused identifier leaves nothing on disk.
  if (workingFolder_.empty() || !RelativePathOf(identifier.ConvertToChar(), relative)) return E_INVALIDARG;
  const HRESULT hr = MakeWorkingFolder();
  if (FAILED(hr)) return hr;
  return kor_vault_sites::UrlOfNativePath(workingFolder_ + "/" + relative, Protocol(), largeFileUrl);
}
