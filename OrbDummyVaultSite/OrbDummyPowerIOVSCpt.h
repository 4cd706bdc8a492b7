// OrbDummyPowerIOVSCpt: the base of the session cache vault sites. It owns a cache directory on disk and,
// when the lock is required, keeps a versioning file in it open with an exclusive hold for as long as the
// site runs, so that no other process cleans the directory meanwhile. At Init it decides whether the cache
// is still valid for the current index version or must be emptied.
//
// Cache directory layout (every name but the two files is fixed):
//   <cache>/                         "Zan.SessionCacheHead", made when missing (with its parents)
//   <cache>/<versioningFileName>     the versioning file, held open by the running site
//   <cache>/<deleteCacheFileName>    the delete-cache marker: present when a cleaning is forced
//   <cache>/Index, <cache>/ConcurrentStreamCache   the content of the cache (the derived sites')
//   <cache>_Remove.lock              a sibling of the directory, held during a cleaning, then deleted
//
// Init parameters: "Zan.SessionCacheHead", "Zan.Schema", "Zan.LockRequired" and "Zan.IndexVersion" are
// required, "Zan.DeleteCache" is optional. Properties computed on first read: "Zan.ForceDeleteCache"
// ("TRUE" when the marker file exists) and "Zan.CacheVersioningData" (the versioning file's content).
//
// Derived component classes supply the two file names and register themselves by class name; this class
// has no meta class of its own and answers the interfaces of OrbDummyVSCpt through its ties. Not locked:
// Init, Shutdown and the property operations run on one thread at a time.
#pragma once

#include "OrbDummyVaultSite/OrbDummyVSCpt.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorILockBytes2;
class KorOrbUnicodeStringHashtable;

class KOR_ORB_API OrbDummyPowerIOVSCpt : public OrbDummyVSCpt {
 public:
  // The names of the versioning file and of the delete-cache marker inside the cache directory.
  OrbDummyPowerIOVSCpt(const KorUnicodeString& versioningFileName,
                       const KorUnicodeString& deleteCacheFileName);
  // Releases the versioning file (closing it, which ends the hold) and the property table.
  ~OrbDummyPowerIOVSCpt() override;
  OrbDummyPowerIOVSCpt(const OrbDummyPowerIOVSCpt&) = delete;
  OrbDummyPowerIOVSCpt& operator=(const OrbDummyPowerIOVSCpt&) = delete;

  // Keeps a copy of the parameters, makes the cache directory and, when "Zan.LockRequired" contains
  // "TRUE", opens the versioning file with its exclusive hold and empties the cache when it must be
  // cleaned: no versioning file, the marker file present, "Zan.DeleteCache" = "TRUE", or versioning data
  // that does not contain "Zan.IndexVersion". Without the lock, nothing is opened or cleaned.
  // S_OK on success. E_FAIL without a required parameter (nothing touched); E_INVALIDARG when the cache
  // directory is the root folder (nothing touched); E_FAIL when the cache must
  // be cleaned but another process holds it ("\nNeed to remove cache, but it is in used by another
  // application"), and then nothing of the cache is touched; the failing step's code otherwise. A
  // failure is logged under "TIV_PLMCache" with the whole log text; a failure or a cleaning is recorded
  // in an abend trace with a listing of the cache directory. REQUIRES: called once.
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters) override;
  // Closes and releases the versioning file (the hold ends). S_OK.
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters) override;

  // E_FAIL before Init. S_OK with a stored value. For a name not stored: "Zan.CacheVersioningData" reads
  // the versioning file (S_FALSE; the value is kept when the file is not empty; E_UNEXPECTED when the
  // file is not open, the read's failure code when it cannot be read); "Zan.ForceDeleteCache" answers
  // "TRUE" or "FALSE" from the marker file and keeps it (S_OK); any other name S_FALSE, empty value.
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const override;
  // _Set_Property(name, value, 0).
  HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const override;

  // The cache directory as given, and the URL of the schema (protocol "Zan.Schema", empty site and
  // identifier); empty before Init.
  const KorUnicodeString& CacheDirectory() const { return cacheDirectory; }
  const KorOrbUrl& SchemaUrl() const { return schemaUrl; }
  // 1 when Init found "TRUE" in "Zan.LockRequired" (1 before Init).
  unsigned char LockRequired() const { return lockRequired; }

 protected:
  // E_FAIL before Init. Without `force`, a value equal to the stored one changes nothing (S_OK).
  // Otherwise the value is stored, and:
  // - "Zan.CacheVersioningData": a non-empty value is written as UTF-8 at the start of the versioning
  //   file, which is then cut to that length and flushed. E_UNEXPECTED (nothing stored) when the file is
  //   not open; the write's failure code when it fails.
  // - "Zan.ForceDeleteCache": "TRUE" creates the marker file, "FALSE" deletes it (S_OK also when it was
  //   absent); on failure the code is answered and nothing is stored. Any other value writes the abend
  //   line "Waiting for iValue = TRUE or FALSE", is stored, and touches no file.
  HRESULT _Set_Property(const KorUnicodeString& name, const KorUnicodeString& value,
                        unsigned char force) const;

 private:
  // The texts of one Init that its steps report.
  struct InitTexts {
    KorUnicodeString force;         // "Zan.ForceDeleteCache"
    KorUnicodeString deleteCache;   // "Zan.DeleteCache"
    KorUnicodeString indexVersion;  // "Zan.IndexVersion"
  };
  // Init once the cache directory is there and the lock is required: the versioning file, the validity
  // test and the cleaning. `clean` comes set when a cleaning is asked for and is set when one is made.
  HRESULT OpenAndValidate(const InitTexts& texts, bool& clean, KorUnicodeString& log);
  // Logs a failed Init and records the abend trace of a failure or a cleaning.
  void ReportInit(HRESULT result, bool clean, const KorUnicodeString& log) const;
  // The cleaning proper, once the remove lock is held: closes the versioning file, empties and re-makes
  // the directory, and opens the versioning file again.
  HRESULT CleanHoldingRemoveLock(const KorUnicodeString& versioningPath, KorUnicodeString& log);
  // Empties the cache directory (twice if needed); success when the content folders are gone.
  HRESULT EmptyCacheDirectory(KorUnicodeString& log);
  // Creates the cache directory (and its parents): S_OK or S_FALSE, or the failure code.
  HRESULT MakeCacheDirectory() const;
  // Opens `stream` with the exclusive hold of the versioning and remove lock files.
  static HRESULT OpenHeld(KorILockBytes2* stream);
  // Creates or deletes the marker file for the "Zan.ForceDeleteCache" value; S_FALSE for other values.
  HRESULT ApplyForceDeleteCache(const KorUnicodeString& value) const;
  HRESULT ReadVersioningData(KorUnicodeString& value) const;
  HRESULT WriteVersioningData(const KorUnicodeString& value) const;
  KorUnicodeString VersioningFilePath() const;
  KorUnicodeString MarkerFilePath() const;

  // Removes every entry of *directory (folders with their content); "." and ".." are skipped. A failed
  // entry appends "\nKorRemoveDirectoryR failed on <path>" or "\nKorDeleteFile failed on <path>" to
  // `log`, makes the result E_FAIL, and the walk goes on. The opening's failure appends "\nKorOpenDirectory
  // failed on <directory>" and is answered. A symbolic link is deleted, never followed.
  // REQUIRES: directory != nullptr.
  static HRESULT KorRemoveDirectoryContent(KorUnicodeString* directory, KorUnicodeString& log);

  KorUnicodeString cacheDirectory;
  KorUnicodeString reserved;
  KorUnicodeString versioningFileName;
  KorUnicodeString deleteCacheFileName;
  KorOrbUrl schemaUrl;
  KorILockBytes2* _pLockBytes = nullptr;
  KorOrbUnicodeStringHashtable* properties = nullptr;
  unsigned char lockRequired = 1;
};
