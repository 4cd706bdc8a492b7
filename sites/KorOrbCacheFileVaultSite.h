// KorOrbCacheFileVaultSite: what the two session cache sites ("PW" and "AW", registered on demand by
// KorOrbPLMAndVaultSiteManager::ForcePowerIORegistration) share. Built on OrbDummyPowerIOVSCpt, which
// owns the cache directory, its versioning file and its cleaning; this class stores the streams.
//
// The site takes the prefix of its schema ("Zan.Schema" + ":///") and serves the URLs of that protocol.
// The stream of a URL is a file of the cache directory named by the SHA-256 of the URL's text form:
//   <cache>/ConcurrentStreamCache/<first 2 hex digits>/<64 hex digits>   the stream's bytes
//   <cache>/Index/<first 2 hex digits>/<64 hex digits>                   the URL's text form and "\n"
// so any URL text (".." or "/" included) gives a file inside the cache, and two processes that share the
// directory find each other's streams. The index entry is written when the site first hands out the
// stream of a URL (a connection, or its path for "PW"), so that the content of the cache can be told
// from its files; the site itself finds a stream by its name alone.
//
// Both classes use the same two files (only one site holds a cache directory at a time):
//   "CacheVersioning.txt"  the versioning file, holding the index version of the cache's content
//   "DeleteCache.marker"   the delete-cache marker: its presence forces a cleaning at the next Init
// With "Zan.LockRequired" holding "TRUE", Init writes "Zan.IndexVersion" into the versioning file when it
// is not there yet, so the cache survives a restart with the same index version.
//
// Thread-safe once Init has returned: the stream operations keep no state of their own.
#pragma once

#include <string>

#include "OrbDummyVaultSite/OrbDummyPowerIOVSCpt.h"
#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "sites/KorOrbVaultSitesExport.h"

class KOR_ORB_SITES_API KorOrbCacheFileVaultSite : public OrbDummyPowerIOVSCpt {
 public:
  static const char kVersioningFileName[];   // "CacheVersioning.txt"
  static const char kDeleteCacheFileName[];  // "DeleteCache.marker"

  // The name of the site (Get_ComponentName) and whether it hands out the native paths of its streams.
  KorOrbCacheFileVaultSite(const char* componentName, bool exposesPaths);

  // The component's class name (vault sites are told apart by it), and "1.0".
  KorUnicodeString Get_ComponentName() const override;
  KorUnicodeString Get_Version() const override;

  // OrbDummyPowerIOVSCpt::Init, then the folders "Index" and "ConcurrentStreamCache" are made, the index
  // version is recorded (when the lock is required) and the prefix becomes the schema's. The first
  // failure is answered.
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters) override;

  // Every operation below answers E_INVALIDARG for a URL that is not of the site's protocol and
  // E_UNEXPECTED before Init.
  // The URL and a file byte stream over its stream file (the stream's folder and index entry made; the
  // stream file itself is touched only when the stream is opened).
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction) override;
  // One size record (bytes) per URL whose stream exists; S_OK when every URL was measured, else the last
  // failure (the others are still measured). A URL listed twice is measured once.
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const override;
  // The MD5 digest of the stream, read in blocks.
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const override;
  // S_OK when the stream exists and can be read; the failure code otherwise.
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const override;
  // S_OK when the stream exists, S_FALSE when it does not, the failure code for anything else.
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction) override;
  // Deletes the stream and its index entry: S_OK; S_FALSE when there was no stream; the failure code.
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction) override;
  // Fills the i-th report for the i-th URL (appending the reports the list lacks): Flag 1 when its stream
  // exists, else 0; `_streamPath` the stream file's native path when the site hands out paths (its folder
  // made so that the file can be written there), else empty. S_OK when every URL has its stream, S_FALSE
  // otherwise.
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports);

 protected:
  // On success `path` is the native path of the stream file of `url`.
  HRESULT StreamPathOf(const KorOrbUrl& url, std::string& path) const;
  // StreamPathOf, then the stream's folder and index entry are made.
  HRESULT PrepareStream(const KorOrbUrl& url, std::string& path) const;
  // The index entry of the stream file `streamPath`.
  std::string IndexEntryOf(const std::string& streamPath) const;
  // The size record of one URL added to `sizes` (S_FALSE when it was there already).
  HRESULT AddSize(const KorOrbUrl& url, KorOrbStreamSizes& sizes) const;

 private:
  HRESULT RecordIndexVersion();
  // `operation` of the stream file's path, or StreamPathOf's failure.
  template <class Operation>
  HRESULT OnStreamFile(const KorOrbUrl& url, Operation&& operation) const {
    std::string path;
    const HRESULT hr = StreamPathOf(url, path);
    return FAILED(hr) ? hr : operation(path);
  }

  const char* const componentName_;
  const bool exposesPaths_;
  std::string root_;  // the cache directory (UTF-8, absolute, normalised); empty before Init
};

// Registers, through the vault-site manager facade, a session cache site named `schema` for the URLs of
// that protocol on the cache directory `head`, with the lock required ("Zan.LockRequired" = "TRUE") and
// the index version `indexVersion`: the site holds the cache, empties it when it must be cleaned and
// records the version. Class "KorZansessionCacheFileInFileVSCpt" for "AW", else
// "KorZanPowerIOCacheFileVSCpt". `index` receives its registry index. The registration's failure
// otherwise (E_FAIL when the site refused to start: a cache that another process holds).
// (KorOrbPLMAndVaultSiteManager::ForcePowerIORegistration registers the same sites without the lock.)
KOR_ORB_SITES_API HRESULT KorOrbRegisterCacheSite(const KorUnicodeString& schema,
                                                  const KorUnicodeString& head,
                                                  const KorUnicodeString& indexVersion, int& index);
