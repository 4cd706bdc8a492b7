// KorOrbS3VaultSite: the vault site of an S3 object store (AWS S3, Ceph radosgw, OpenStack Swift's S3
// API, ...), registered under the name "S3" with the prefix "s3:///": in "s3://BUCKET/KEY" the URL's
// site is the bucket and its identifier the key, byte for byte (UTF-8, no decoding). Made by class name
// "KorOrbS3VaultSite"; configured at Init by the AWS conventions and the site's properties
// (KorS3Config.h).
//
// Interfaces (through ties): KorIOrbSoftComponent, KorIOrbSoftComponentLifeCycle, KorIOrbVaultAccess
// (OpenConnection gives a KorS3Stream, KorS3Stream.h; a massive copier), KorIOrbVaultQuery (HEAD),
// KorIOrbVaultUrlLifeCycleManager (a new key under a pattern; server-side clone; DELETE),
// KorIOrbVaultCheck and KorIOrbMassiveSendExtFactory (a massive sender for uploads).
//
// Massive transfers (KorS3MassiveTransfer.h) run items in parallel, at most S3.Threads at once.
// Thread-safe: every operation may run on any thread once Init has returned.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "sites/KorOrbS3Site.h"
#include "sites/s3/KorS3Client.h"

class KorOrbS3VaultSite : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  KorOrbS3VaultSite();
  ~KorOrbS3VaultSite() override;

  // Starts the site on `config` and `transport` (Init does this with the loaded configuration and the
  // libcurl transport; tests give a fake transport).
  HRESULT Start(const kor_s3::Config& config, std::shared_ptr<kor_s3::Transport> transport);
  // The site's client; null before Start.
  std::shared_ptr<const kor_s3::Client> Client() const;
  // The executor the site's uploads send their parts on.
  KorArkSR<KorIAsyncExecutor> PartExecutor() const;

  // Bucket and key of an s3 URL: S_OK, or E_INVALIDARG for another protocol or an empty bucket.
  static HRESULT Split(const KorOrbUrl& url, std::string& bucket, std::string& key);

  // ---- KorIOrbSoftComponent
  KorUnicodeString Get_ComponentName() const;  // "KorOrbS3VaultSite"
  KorUnicodeString Get_Version() const;        // "1.0"
  // "S3.Endpoint", "S3.Region", "S3.AddressingStyle" ("path" or "virtual") answer the values in use;
  // other properties as received or set. Secrets ("S3.SecretAccessKey", "S3.SessionToken") are never
  // answered (S_FALSE).
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const;
  // Stores the property (read at the next Init), S_OK.
  HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const;

  // ---- KorIOrbSoftComponentLifeCycle
  // Loads the configuration from the environment, the shared AWS files and the table's properties;
  // E_INVALIDARG (logged) for a configuration at fault.
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters);
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters);

  // ---- KorIOrbVaultAccess
  // A KorS3Stream over the object (nothing is asked of the store before the stream's Open).
  // E_INVALIDARG for an URL that names no object (no bucket or no key); E_UNEXPECTED before Init.
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection, KorOrbTransaction* transaction);
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const;
  // E_NOTIMPL (copier null).
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const;
  // One HEAD per URL (in parallel); one record per object found; S_OK when every URL was measured, else
  // the last failure.
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const;
  // The stored MD5 (x-amz-meta-md5), else the ETag of a single-part object, else the MD5 of the bytes
  // read back (If-Match the ETag seen first).
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  // S_OK when the object exists; the failure code otherwise.
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;

  // ---- KorIOrbVaultQuery
  // S_OK when the object exists, S_FALSE when it (or its bucket) does not, the failure code otherwise.
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);

  // ---- KorIOrbVaultUrlLifeCycleManager
  // "s3://BUCKET/PATTERN/<new UUID>" (no extra "/" after an empty key or one ending in "/").
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created, KorOrbTransaction* transaction);
  // A server-side copy of an s3 source into a new key under the pattern; E_NOTIMPL for other sources.
  HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction);
  // Deletes the object: S_OK, S_FALSE when it was not there, the failure code otherwise.
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  // "s3:///".
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes);

  // ---- KorIOrbVaultCheck
  // One report per URL (Flag 1 when the object exists, `SecondText` its ETag); S_OK when all exist,
  // S_FALSE otherwise, a failure when the store could not be asked.
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports);

  // ---- KorIOrbMassiveSendExtFactory
  HRESULT CreateSend(KorIOrbMassiveSend*& sender, KorOrbTransaction* transaction);

  // The objects below a folder URL ("s3://b/dir/": every key starting with "dir/"), with their sizes,
  // in key order.
  HRESULT ListUnder(const KorOrbUrl& folder, std::vector<std::pair<KorOrbUrl, std::uint64_t>>& objects) const;

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::string> properties_;
  std::shared_ptr<const kor_s3::Client> client_;
  mutable KorArkSR<KorAsyncThreadPoolExecutor> pool_;
};

// The S3 site in charge of `url` in the registry, or null.
KorOrbS3VaultSite* KorOrbS3SiteInChargeOf(const KorOrbUrl& url);
