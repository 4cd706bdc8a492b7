// KorZanfileVaultSiteComponent: the vault site of local files ("File"), made by the registry by class
// name. It takes the prefix "file:///" and so every "file" URL; the file behind a URL is the native path
// that KorOrbUrlUtils::FromUrlToNativeFilePath gives for this system (sites/KorOrbLocalFileUrl.h). It
// serves every local-file URL ("file", "FileNoCache", "FileLF") it is handed and refuses other URLs with
// E_INVALIDARG.
//
// Interfaces (through ties): KorIOrbSoftComponent, KorIOrbSoftComponentLifeCycle, KorIOrbVaultAccess,
// KorIOrbVaultAccessAsync, KorIOrbVaultQuery, KorIOrbVaultUrlLifeCycleManager, KorIOrbVaultCheck and
// KorIOrbHardLinkManager. The other local-file sites derive from it and change its protocol, its
// properties and its large-file behaviour.
//
// Thread-safe: every operation may run on any thread once Init has returned.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "sites/KorOrbFileMassiveCopier.h"
#include "sites/KorOrbVaultSitesExport.h"

class KOR_ORB_SITES_API KorZanfileVaultSiteComponent : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  KorZanfileVaultSiteComponent();
  ~KorZanfileVaultSiteComponent() override;

  // ---- KorIOrbSoftComponent
  // The class name, and "1.0".
  KorUnicodeString Get_ComponentName() const;
  KorUnicodeString Get_Version() const;
  // The properties received at Init and set since: S_OK with the value; S_FALSE (value unchanged) for
  // an unknown name.
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const;
  // Stores the property, S_OK. "Zan.DisableCaching" takes effect for copiers and digests made afterwards.
  HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const;

  // ---- KorIOrbSoftComponentLifeCycle
  // Keeps the string properties of the table (the site's name is "System.Name"); S_OK, or the failure of
  // the derived site's own start (InitSite).
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters);
  // S_OK.
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters);

  // ---- KorIOrbVaultAccess
  // Fills `connection` with the URL and a file byte stream over its file (KorCreateFileILockBytes2;
  // nothing is touched before the stream is opened; a write open creates the file, not its folders).
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction);
  // A new KorOrbFileMassiveCopier with the site's settings.
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const;
  // A new KorOrbFileMassiveCopyAsync running on the site's pool; `identifier` receives a new UUID.
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const;
  // One size record (bytes) per URL that is a regular file; S_OK when every URL was measured, else the
  // last failure (the other URLs are still measured). A URL listed twice is measured once.
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const;
  // The MD5 digest of the file, streamed.
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  // S_OK when the file exists, is a regular file and can be read; the failure code otherwise.
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;

  // ---- KorIOrbVaultAccessAsync
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier);

  // ---- KorIOrbVaultQuery
  // S_OK when a regular file is there, S_FALSE when nothing is, the failure code for anything else.
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);

  // ---- KorIOrbVaultUrlLifeCycleManager
  // A new URL of the site's protocol under the pattern's folder: the pattern's site and identifier, with
  // a new UUID leaf when the identifier is empty, ends with "/" or names an existing folder (search part
  // dropped). E_INVALIDARG for an unset pattern. The file is not created.
  virtual HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                          KorOrbTransaction* transaction);
  // `created` from the pattern as above, then a native copy of `source` into it. E_NOTIMPL for a source
  // that is not a local-file URL (the caller then copies through streams); the copy's failure otherwise,
  // `created` unchanged.
  HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction);
  // Deletes the file: S_OK, S_FALSE when already absent, the failure code otherwise.
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  // Appends the site's prefixes (new URLs the caller frees); the same ones at every call.
  virtual HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes);

  // ---- KorIOrbHardLinkManager
  // S_FALSE here: this site gives no large-file access.
  virtual HRESULT SupportLargeFile(const KorOrbUrl& url);
  // E_NOTIMPL here (`largeFileUrl` unchanged).
  virtual HRESULT ComputeURLForLargeFileAccess(const KorUnicodeString& identifier, KorOrbUrl& largeFileUrl);
  // The native path behind a local-file URL.
  HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path);

  // ---- KorIOrbVaultCheck
  // Appends one report per URL, in order: `_streamPath` the native path (empty when the URL has none),
  // Flag 1 when a regular file is there, else 0. S_OK when every URL has its file, S_FALSE otherwise.
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports);

 protected:
  // For the derived sites: the URL protocol of the site's prefix and of the URLs it creates.
  KorZanfileVaultSiteComponent(const char* protocol, const char* componentName);

  // The derived site's own start, after the properties are kept. S_OK here.
  virtual HRESULT InitSite() { return S_OK; }
  // How copiers of this site copy.
  virtual kor_vault_sites::FileCopySettings CopySettings() const;
  // The property's value, or `fallback` when it is not set.
  std::string Property(const std::string& name, const std::string& fallback = "") const;
  const char* Protocol() const { return protocol_; }

 private:
  KorArkSR<KorIAsyncExecutor> Pool() const;
  bool DisableCaching() const;

  const char* const protocol_;
  const char* const componentName_;
  mutable std::mutex mutex_;                               // guards the two fields below
  mutable std::map<std::string, std::string> properties_;  // UTF-8 name -> value
  mutable KorArkSR<KorAsyncThreadPoolExecutor> pool_;      // made on first asynchronous copy
};
