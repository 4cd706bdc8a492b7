// KorOrbLargeFileTestVaultSite: the large-file and hard-link vault site "FileLF", for "FileLF" URLs
// (prefix "FileLF:///"), whose files are local files as for the file site.
//
// Its working folder is the property "Zan.SessionCacheHead", made for this user alone (see
// CreatePrivateFolder) when the first large-file URL is computed, never by Init. Large-file URLs name
// files in the working folder; copies of this site into the working folder are hard links of their
// sources where the file system allows it, byte copies otherwise, so that CreateHardLinkW of the library
// lands a stream there without moving its bytes.
#pragma once

#include <mutex>
#include <string>

#include "sites/KorZanfileVaultSiteComponent.h"

class KorOrbLargeFileTestVaultSite : public KorZanfileVaultSiteComponent {
  KOR_DECLARE_CLASS()

 public:
  KorOrbLargeFileTestVaultSite();

  // S_OK for the "FileLF" URLs this site serves, S_FALSE for others.
  HRESULT SupportLargeFile(const KorOrbUrl& url) override;
  // The "FileLF" URL of the file `identifier` in the working folder. The identifier is a relative path:
  // "/" separates folders, empty and "." parts are skipped; E_INVALIDARG (`largeFileUrl` unchanged) for
  // one with a ".." part or with no name left, and before Init; the failure of making the working folder
  // (E_ACCESSDENIED when another user holds that name).
  HRESULT ComputeURLForLargeFileAccess(const KorUnicodeString& identifier, KorOrbUrl& largeFileUrl) override;

 protected:
  // Takes the working folder's path; E_INVALIDARG when the property is missing or not an absolute path.
  HRESULT InitSite() override;
  kor_vault_sites::FileCopySettings CopySettings() const override;

 private:
  HRESULT MakeWorkingFolder();

  std::string workingFolder_;  // its parent's real path and its name, set once by Init
  std::mutex workingFolderMutex_;
  bool workingFolderMade_ = false;  // guarded by workingFolderMutex_
};
