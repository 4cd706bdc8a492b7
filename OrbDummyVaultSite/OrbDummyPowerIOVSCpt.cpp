/*
 * Decides at start-up whether a cache directory can be kept or must be emptied, and holds it
 * against other processes through an exclusively opened file inside it. Init copies the
 * parameters, makes the directory and, when the lock is required, goes on to OpenAndValidate,
 * which opens the versioning file and cleans when its text lacks the index version. The stream
 * _pLockBytes and the table properties are shared by the steps: versioning text travels through
 * the stream, and a value in the table is answered without going to disk. Init has to run before
 * the property operations, and Shutdown ends the hold.
 */
#include "OrbDummyVaultSite/OrbDummyPowerIOVSCpt.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

#include "OrbUtils/KorOrbTraceAbend.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorDirectory.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorLog.h"

namespace {

const char kModule[] = "OrbDummyPowerIOVSCpt";
const char kBusyMessage[] = "\nNeed to remove cache, but it is in used by another application";
const char kTrue[] = "TRUE";
const char kFalse[] = "FALSE";

const KorUnicodeString kSessionCacheHead("Zan.SessionCacheHead");
const KorUnicodeString kSchema("Zan.Schema");
const KorUnicodeString kLockRequired("Zan.LockRequired");
const KorUnicodeString kIndexVersion("Zan.IndexVersion");
const KorUnicodeString kDeleteCache("Zan.DeleteCache");
const KorUnicodeString kForceDeleteCache("Zan.ForceDeleteCache");
const KorUnicodeString kCacheVersioningData("Zan.CacheVersioningData");

// The versioning file and the remove lock are opened for reading and writing (the versioning data is
// read back from the same stream) with the exclusive hold that makes another process's open fail.
constexpr std::uint32_t kHeldOpenMode = 0x800800 | KOR_STGM_READWRITE;
constexpr std::uint32_t kHeldOpenOption = KOR_OPEN_OPTION_EXCLUSIVE;
// A versioning file larger than this is not a versioning file: it is not read into memory.
constexpr std::uint64_t kMaxVersioningData = 1 << 20;

// Compare answers non-zero for equal texts, the reverse of strcmp; the direct Compare(...) != 0
// tests further down also mean "equal".
bool Equals(const KorUnicodeString& a, const char* b) {
  return a.Compare(KorUnicodeString(b)) != 0;
}

// The directory text without trailing "/" (the root stays "/").
KorUnicodeString WithoutTrailingSlash(const KorUnicodeString& directory) {
  std::string text = directory.ConvertToChar();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return KorUnicodeString(text);
}

// Removes one entry of a folder being emptied: a folder with its content, anything else (a symbolic
// link to a folder too) by deletion. Appends the failure to `log`.
HRESULT RemoveEntry(const KorUnicodeString& path, KorUnicodeString& log) {
  KorFileInfo info;
  // info is read only when the stat succeeded; an entry that cannot be examined goes to
  // KorDeleteFile. For a folder with mode 040755, masking with S_IFMT (0170000) leaves 040000,
  // which is S_IFDIR.
  const bool folder = SUCCEEDED(KorFileStat(path, &info)) && (info.mode & S_IFMT) == S_IFDIR;
  if (folder) {
    HRESULT hr = KorRemoveDirectoryR(path);
    if (hr == KorHResultFromErrno(ENOTDIR)) hr = KorDeleteFile(path);  // a link: never followed
    if (FAILED(hr)) log += KorUnicodeString("\nKorRemoveDirectoryR failed on ") + path;
    return hr;
  }
  const HRESULT hr = KorDeleteFile(path);
  if (FAILED(hr)) log += KorUnicodeString("\nKorDeleteFile failed on ") + path;
  return hr;
}

// Compares the resolved path instead of the given text, so "/usr/.." counts as the root too. A
// path that cannot be resolved, such as a directory not made yet, answers false. The resolved
// string belongs to this function.
bool IsRootFolder(const KorUnicodeString& directory) {
  KorUnicodeString* real = nullptr;
  const HRESULT hr = KorGetRealPath(&directory, &real);
  const bool root = SUCCEEDED(hr) && real != nullptr && real->ConvertToChar() == "/";
  delete real;
  return root;
}

}  // namespace

OrbDummyPowerIOVSCpt::OrbDummyPowerIOVSCpt(const KorUnicodeString& versioningFileName,
                                           const KorUnicodeString& deleteCacheFileName)
    : versioningFileName(versioningFileName), deleteCacheFileName(deleteCacheFileName) {}

OrbDummyPowerIOVSCpt::~OrbDummyPowerIOVSCpt() {
  // Null after Shutdown or when no stream was ever kept, so the reference is given up once.
  if (_pLockBytes != nullptr) _pLockBytes->Release();
  delete properties;
}

KorUnicodeString OrbDummyPowerIOVSCpt::VersioningFilePath() const {
  return KorMakePath(cacheDirectory, versioningFileName);
}

KorUnicodeString OrbDummyPowerIOVSCpt::MarkerFilePath() const {
  return KorMakePath(cacheDirectory, deleteCacheFileName);
}

HRESULT OrbDummyPowerIOVSCpt::MakeCacheDirectory() const {
  return QenSysPath(cacheDirectory).MakeDirRecursive();
}

HRESULT OrbDummyPowerIOVSCpt::OpenHeld(KorILockBytes2* stream) {
  return stream->Open(kHeldOpenMode, kHeldOpenOption, 0, nullptr);
}

HRESULT OrbDummyPowerIOVSCpt::Init(const KorOrbUnicodeStringHashtable& parameters) {
  delete properties;
  // A copy of its own, because later calls add computed values and replace entries in it.
  properties = new (std::nothrow) KorOrbUnicodeStringHashtable(parameters);
  if (properties == nullptr) return E_FAIL;
  // The required keys are checked before any path is set or any directory made, so a missing one
  // leaves the disk as it was.
  for (const KorUnicodeString* key : {&kSessionCacheHead, &kSchema, &kLockRequired, &kIndexVersion}) {
    KorUnicodeString ignored;
    if (properties->GetString(*key, ignored) != S_OK) return E_FAIL;
  }
  KorUnicodeString schema, lockText;
  InitTexts texts;
  properties->GetString(kSchema, schema);
  properties->GetString(kSessionCacheHead, cacheDirectory);
  properties->GetString(kLockRequired, lockText);
  properties->GetString(kDeleteCache, texts.deleteCache);
  properties->GetString(kIndexVersion, texts.indexVersion);
  schemaUrl = KorOrbUrl(schema + KorUnicodeString(":///"));
  // Needs cacheDirectory set above, since the marker file is looked up inside it. A
  // "Zan.ForceDeleteCache" entry among the parameters wins over the marker.
  Get_Property(kForceDeleteCache, texts.force);

  KorUnicodeString log("OrbDummyPowerIOVSCpt::Init");
  if (IsRootFolder(cacheDirectory)) {  // its content is the whole system: never a cache
    log += KorUnicodeString("\nThe root folder cannot be a cache directory : ") + cacheDirectory;
    ReportInit(E_INVALIDARG, false, log);
    return E_INVALIDARG;
  }
  HRESULT result = MakeCacheDirectory();
  if (FAILED(result)) {
    KorSleep(1000);
    log += KorUnicodeString("\nFirst create directory failed : ") + cacheDirectory;
    result = MakeCacheDirectory();
    if (FAILED(result)) log += KorUnicodeString("\nSecond create directory failed : ") + cacheDirectory;
  }
  bool clean = false;
  if (SUCCEEDED(result)) {
    lockRequired = lockText.SearchSubString(KorUnicodeString(kTrue), 0) >= 0 ? 1 : 0;
    // Has to be worked out before OpenAndValidate opens this same path, or a missing versioning
    // file could no longer be told from an old one.
    clean = KorFileAccess(VersioningFilePath(), 0, 0) < 0 || Equals(texts.force, kTrue) ||
            Equals(texts.deleteCache, kTrue);
    result = lockRequired == 0 ? S_OK : OpenAndValidate(texts, clean, log);
  }
  ReportInit(result, clean, log);
  return result;
}

// Runs in a fixed order: open the versioning file, compare its text, then clean under the remove
// lock. A failed first open means the hold was not obtained, so it returns before anything in the
// cache is deleted.
HRESULT OrbDummyPowerIOVSCpt::OpenAndValidate(const InitTexts& texts, bool& clean, KorUnicodeString& log) {
  const KorUnicodeString versioningPath = VersioningFilePath();
  KorILockBytes2* stream = nullptr;
  if (FAILED(KorCreateFileILockBytes2(versioningPath, &stream, 0)) || stream == nullptr) {
    log += KorUnicodeString("\n1st CreateFile failed for path ") + versioningPath;
    if (clean) log += KorUnicodeString(kBusyMessage);
    return E_FAIL;
  }
  if (FAILED(OpenHeld(stream))) {
    stream->Release();
    log += KorUnicodeString("\n1st Open failed on file ") + versioningPath;
    if (clean) log += KorUnicodeString(kBusyMessage);
    return E_FAIL;
  }
  // Set before the property is read, because ReadVersioningData goes through this member. From
  // here on, Shutdown or the destructor releases the stream, on the failing returns below too.
  _pLockBytes = stream;
  KorUnicodeString data;
  // The result is not needed: a failed read leaves data empty, a non-empty index version is not
  // found in it, and the cache is cleaned. With index version "12", the text "12" is found at 0
  // and the cache is kept, while "11" leads to a cleaning.
  Get_Property(kCacheVersioningData, data);
  if (!clean && data.SearchSubString(texts.indexVersion, 0) >= 0) return S_OK;

  clean = true;
  log += KorUnicodeString("\nCache ") + cacheDirectory + KorUnicodeString(" will be cleaned");
  log += KorUnicodeString("\nFDC:") + texts.force + KorUnicodeString(" DC:") + texts.deleteCache;
  // Replaces the old text in the table only, as an empty value is not written to the file. Later
  // reads then no longer answer the version of the emptied cache, and setting the new version
  // differs from the stored text and so reaches the file.
  Set_Property(kCacheVersioningData, KorUnicodeString());

  // The lock must lie outside the directory being emptied. "/a/cache/" gives
  // "/a/cache_Remove.lock"; with the slash left on, it would be "/a/cache/_Remove.lock", inside
  // it.
  const KorUnicodeString removeLockPath =
      WithoutTrailingSlash(cacheDirectory) + KorUnicodeString("_Remove.lock");
  KorILockBytes2* removeLock = nullptr;
  if (FAILED(KorCreateFileILockBytes2(removeLockPath, &removeLock, 0)) || removeLock == nullptr) {
    log += KorUnicodeString("\nCreateFile failed for path ") + removeLockPath;
    return E_FAIL;
  }
  if (FAILED(OpenHeld(removeLock))) {
    log += KorUnicodeString("\nOpen failed on file ") + removeLockPath;
    removeLock->Release();
    return E_FAIL;
  }
  // The result is kept until the lock is closed, deleted and released, so a failed cleaning does
  // not leave the lock held.
  const HRESULT result = CleanHoldingRemoveLock(versioningPath, log);
  removeLock->Close(0);
  KorDeleteFile(removeLockPath);
  removeLock->Release();
  return result;
}

HRESULT OrbDummyPowerIOVSCpt::CleanHoldingRemoveLock(const KorUnicodeString& versioningPath,
                                                     KorUnicodeString& log) {
  // The versioning file is itself among the entries to be removed, so its hold is given up here
  // and taken again at the end on the new file. The remove lock covers the time between. The
  // stream object is reused, not replaced.
  _pLockBytes->Close(0);
  HRESULT hr = EmptyCacheDirectory(log);
  if (FAILED(hr)) return hr;
  hr = MakeCacheDirectory();
  if (FAILED(hr)) {
    log += KorUnicodeString("\nThird creation directory failed : ") + cacheDirectory;
    return hr;
  }
  hr = OpenHeld(_pLockBytes);
  if (FAILED(hr)) log += KorUnicodeString("\n2nd Open failed on file ") + versioningPath;
  return hr;
}

// Works in up to two passes and then judges by what is left. If one stray file resists but "Index"
// and "ConcurrentStreamCache" are gone, the answer is S_OK; if either remains, it is the second
// pass's failure. The messages of failed passes stay in the log in both cases.
HRESULT OrbDummyPowerIOVSCpt::EmptyCacheDirectory(KorUnicodeString& log) {
  KorUnicodeString directory = cacheDirectory;
  HRESULT hr = KorRemoveDirectoryContent(&directory, log);
  if (FAILED(hr)) hr = KorRemoveDirectoryContent(&directory, log);
  if (SUCCEEDED(hr)) return hr;
  if (!QenSysPath::Exists(KorMakePath(directory, KorUnicodeString("Index"))) &&
      !QenSysPath::Exists(KorMakePath(directory, KorUnicodeString("ConcurrentStreamCache")))) {
    return S_OK;
  }
  log += KorUnicodeString("\nNeed to remove cache, but some files cannot be removed");
  return hr;
}

// A failure is both logged and traced, a success with `clean` set is only traced, and a plain
// success leaves no record.
void OrbDummyPowerIOVSCpt::ReportInit(HRESULT result, bool clean, const KorUnicodeString& log) const {
  if (FAILED(result)) {
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "TIV_PLMCache", log.ConvertToChar());
  } else if (!clean) {
    return;
  }
  NewCacheTraceInAbendFile() << log << Orb::Res{static_cast<unsigned char>(SUCCEEDED(result) ? 1 : 0)}
                             << Orb::Dir{cacheDirectory};
}

HRESULT OrbDummyPowerIOVSCpt::Shutdown(const KorOrbUnicodeStringHashtable&) {
  if (_pLockBytes != nullptr) {
    _pLockBytes->Close(0);
    _pLockBytes->Release();
    // Cleared so that a second Shutdown or the destructor does not release it again. The table
    // stays, so stored properties can still be read.
    _pLockBytes = nullptr;
  }
  return S_OK;
}

// Const, yet it may add to the table: only the pointer is const, not what it points to.
HRESULT OrbDummyPowerIOVSCpt::Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const {
  if (properties == nullptr) return E_FAIL;
  if (properties->GetString(name, value) == S_OK) return S_OK;
  value.Clear();
  if (name.Compare(kCacheVersioningData) != 0) {
    const HRESULT hr = ReadVersioningData(value);
    if (FAILED(hr)) return hr;
    // An empty text is not stored, so the next call reads the file again. The first read answers
    // S_FALSE even with a text; once stored, the same text comes with S_OK.
    if (!value.IsEmpty()) properties->PutString(name, value);
    return S_FALSE;
  }
  if (name.Compare(kForceDeleteCache) != 0) {
    value = KorUnicodeString(KorFileAccess(MarkerFilePath(), 0, 0) == 0 ? kTrue : kFalse);
    // Kept, so the marker file is looked up once; a marker made or deleted later by another
    // process does not change the answer.
    properties->PutString(name, value);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT OrbDummyPowerIOVSCpt::ReadVersioningData(KorUnicodeString& value) const {
  if (_pLockBytes == nullptr) return E_UNEXPECTED;
  STATSTG stat;
  // STATFLAG_NONAME leaves the name out of the result, so there is no name string to free.
  HRESULT hr = _pLockBytes->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  if (stat.cbSize == 0) return S_OK;
  // 1048576 bytes are still accepted, one more is refused. The limit also keeps the size within
  // the 32-bit count of ReadAt.
  if (stat.cbSize > kMaxVersioningData) return E_FAIL;
  std::string bytes(static_cast<std::size_t>(stat.cbSize), '\0');
  std::uint32_t read = 0;
  hr = _pLockBytes->ReadAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read);
  if (FAILED(hr)) return hr;
  // A short read is refused, so a truncated text is not taken for the versioning data.
  if (read != bytes.size()) return E_FAIL;
  value = KorUnicodeString(bytes);
  return S_OK;
}

HRESULT OrbDummyPowerIOVSCpt::Set_Property(const KorUnicodeString& name,
                                           const KorUnicodeString& value) const {
  return _Set_Property(name, value, 0);
}

// The file is changed first and the table last, so a failed disk step leaves the old value stored
// and the same call can be repeated.
HRESULT OrbDummyPowerIOVSCpt::_Set_Property(const KorUnicodeString& name, const KorUnicodeString& value,
                                            unsigned char force) const {
  if (properties == nullptr) return E_FAIL;
  KorUnicodeString stored;
  if (force == 0 && properties->GetString(name, stored) == S_OK && stored.Compare(value) != 0) return S_OK;
  HRESULT hr = S_OK;
  if (name.Compare(kCacheVersioningData) != 0) {
    if (!value.IsEmpty()) hr = WriteVersioningData(value);
  } else if (name.Compare(kForceDeleteCache) != 0) {
    hr = ApplyForceDeleteCache(value);
    // S_FALSE is not a failure to FAILED, so the unknown value is still stored below.
    if (hr == S_FALSE) KorSysLogAbend("Waiting for iValue = TRUE or FALSE");
  }
  if (FAILED(hr)) return hr;
  // PutString keeps the first value of a key that is already there, so the old entry has to go
  // first.
  properties->RemoveKey(name);
  properties->PutString(name, value);
  return S_OK;
}

HRESULT OrbDummyPowerIOVSCpt::ApplyForceDeleteCache(const KorUnicodeString& value) const {
  if (Equals(value, kFalse)) {
    const HRESULT hr = KorDeleteFile(MarkerFilePath());
    // A marker that is already absent is the wanted state, not an error.
    return hr == KorHResultFromErrno(ENOENT) ? S_OK : hr;
  }
  if (!Equals(value, kTrue)) return S_FALSE;
  KorILockBytes2* marker = nullptr;
  HRESULT hr = KorCreateFileILockBytes2(MarkerFilePath(), &marker, 0);
  if (FAILED(hr)) return hr;
  // Opening and closing is enough: only the marker's existence is ever tested, so no content is
  // written.
  hr = marker->Open(KOR_STGM_WRITE, 0, 0, nullptr);
  if (SUCCEEDED(hr)) hr = marker->Close(0);
  marker->Release();
  // Other success codes become S_OK, because the caller takes S_FALSE to mean a value that is
  // neither "TRUE" nor "FALSE".
  return FAILED(hr) ? hr : S_OK;
}

HRESULT OrbDummyPowerIOVSCpt::WriteVersioningData(const KorUnicodeString& value) const {
  if (_pLockBytes == nullptr) return E_UNEXPECTED;
  const std::string bytes = value.ConvertToChar();
  std::uint32_t written = 0;
  HRESULT hr = _pLockBytes->WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  // Writing "67" over "12345" leaves "67345" until the size is set to 2.
  if (SUCCEEDED(hr)) hr = _pLockBytes->SetSize(bytes.size());  // no stale tail of a longer old text
  if (SUCCEEDED(hr)) hr = _pLockBytes->Flush();
  return hr;
}

HRESULT OrbDummyPowerIOVSCpt::KorRemoveDirectoryContent(KorUnicodeString* directory, KorUnicodeString& log) {
  KorDirectory* opened = nullptr;
  const HRESULT openResult = KorOpenDirectory(*directory, &opened);
  if (FAILED(openResult)) {
    log += KorUnicodeString("\nKorOpenDirectory failed on ") + *directory;
    return openResult;
  }
  // Owns the handle from here, so it is given back on leaving the function.
  KorDirectoryPtr handle(opened);
  HRESULT result = openResult;
  KorUnicodeString name;
  while (KorReadDirectory(handle.get(), &name) == S_OK) {
    // Joined to the directory, ".." would name the parent and RemoveEntry would delete its
    // content.
    if (Equals(name, ".") || Equals(name, "..")) continue;
    // One failed entry does not stop the walk, so as much as possible is removed before a second
    // pass.
    if (FAILED(RemoveEntry(KorMakePath(*directory, name), log))) result = E_FAIL;
  }
  return result;
}
