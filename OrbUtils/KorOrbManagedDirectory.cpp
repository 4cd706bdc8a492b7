// The managed-directory operations of KorOrbFileDescriptionServices: the
// default folder, the check of a candidate, the choice between the current and
// a wanted folder, the folder of this process and the change of folder.
#include <mutex>
#include <optional>
#include <string>

#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkEnv.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/os/KorDriveType.h"
#include "platform/os/KorUserFolders.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorLogStream.h"
#include "platform/sysbase0/KorSettingRepository.h"
#include "platform/sysbase0/KorSysErrLogEx.h"

namespace {

constexpr const char* kModule = "KorOrbFileDescriptionServices";
constexpr HRESULT kPathNotFound = KorHResultFromWin32(3);    // ERROR_PATH_NOT_FOUND
constexpr HRESULT kInvalidAccess = KorHResultFromWin32(12);  // ERROR_INVALID_ACCESS
constexpr HRESULT kNotSupported = KorHResultFromWin32(50);   // ERROR_NOT_SUPPORTED

// A wanted folder with this text means the default folder, not a path.
const KorUnicodeString kSymbolicDefault("CSIDL_LOCAL_APPDATA");

// The application-data folder, computed once (again while still empty), with
// its code.
struct AppData {
  // Guards both fields below; GetNorvaleAppdataDefaultPath holds it while it computes and copies
  // them.
  std::mutex mutex;
  KorUnicodeString folder;
  // Stays S_FALSE when the temporary folder had to stand in. It is stored so that later calls
  // report the same code as the first.
  HRESULT code = S_FALSE;
};

// A local static, so it is built at the first call and does not depend on the order in which other
// globals are set up.
AppData& TheAppData() {
  static AppData appData;
  return appData;
}

KorUnicodeString WithFinalSlash(KorUnicodeString folder) {
  if (folder.IsEmpty() || folder[folder.GetLengthInChar() - 1] != u'/') folder += u'/';
  return folder;
}

// The value of "KorTemp", read once.
const KorUnicodeString& KorTemp() {
  static const KorUnicodeString value(KorGetEnv("KorTemp").value_or(std::string()));
  return value;
}

bool InTestContext() {
  const KorArkEnv& ark = ark_env();
  return !ark.testContextText.IsEmpty() && !ark.testName.IsEmpty();
}

// The warning that the local storage still lives in the "LocalResult" folder of
// an earlier layout.
void WarnOldLayout(const KorUnicodeString& app) {
  const KorUnicodeString message = KorUnicodeString(
                                       "LocalResult Storage | FYR \nLocal Storage directory "
                                       "still is in KorTemp directory (") +
                                   KorTemp() +
                                   KorUnicodeString("LocalResult) , please delete it or move it to ") + app +
                                   KorUnicodeString("PLM_LocalResult");
  logerr('W', "FYR") << message << std::endl;
  KorSysErrLogExHandle record;
  KorSysErrLogExBegin("WAR_FYR_LR_Storage", 2, "", "FYR", record, 0);
  KorSysErrLogExAddField(record, "", message);
  KorSysErrLogExEnd(record);
}

// True when `path` names a folder on a network or FUSE file system.
bool IsNetworkFolder(const KorUnicodeString& path) {
  // Two leading backslashes settle it from the text alone, before the drive type is asked for.
  if (path.GetLengthInChar() >= 2 && path[0] == u'\\' && path[1] == u'\\') return true;
  return KorGetDriveType(path.ConvertToChar()) == KorDriveRemote;
}

// The content tests of the selection. An entry counts as "nothing" when it is a
// file named *.log.
bool IsLogFile(const QenSysDirectoryEntry& entry) {
  const QenSysPath& path = entry.GetPath();
  return path.IsValid() && path.Exists(1) && !path.IsDirectory(1) &&
         path.GetExtension() == KorUnicodeString("log");
}

// Scans a wanted folder: *usable false at a sub-folder or an entry that cannot
// be had; *empty false at the first file that is not a ".log" file.
void ScanWanted(const KorUnicodeString& folder, bool* usable, bool* empty) {
  QenSysPath path(folder);
  // The first deciding entry ends the scan, so a folder with both a sub-folder and a plain file is
  // reported by whichever comes first. The caller must set both results to true beforehand,
  // because a folder that is empty or holds only logs leaves them untouched.
  for (QenSysDirectoryIterator it = path.Begin(); it != path.End(); ++it) {
    const QenSysPath& entry = it->GetPath();
    if (!entry.IsValid() || !entry.Exists(1) || entry.IsDirectory(1)) {
      *usable = false;
      *empty = true;
      return;
    }
    if (!IsLogFile(*it)) {
      *empty = false;
      return;
    }
  }
}

// True when every entry of `folder` is a ".log" file (sub-folders are not).
bool HoldsOnlyLogFiles(const KorUnicodeString& folder) {
  // A folder without entries also gives true.
  QenSysPath path(folder);
  for (QenSysDirectoryIterator it = path.Begin(); it != path.End(); ++it) {
    if (!IsLogFile(*it)) return false;
  }
  return true;
}

// The folder named by the setting "LSManagedPath", or empty.
KorUnicodeString SettingFolder() {
  KorUnicodeString wanted;
  KorSettingRepository* repository = KorSettingRepository::GetRepository("LocalStorage", 0, 1, nullptr);
  if (repository && repository->IsPresent("LSManagedPath", "KorUnicodeString")) {
    repository->ReadSetting("LSManagedPath", &wanted);
  }
  return wanted;
}

KorOrbLocalStorageStreamLocker& Engine() {
  return *KorOrbLocalStorageStreamLocker::GetStreamLocker();
}

}  // namespace

// Gives the application-data folder with S_OK, or the temporary folder with S_FALSE when the
// former cannot be had or the process runs with a "Temp/Low/" temporary folder. Either result ends
// with a slash, and callers append names to it directly.
HRESULT KorOrbFileDescriptionServices::GetNorvaleAppdataDefaultPath(KorUnicodeString& path) {
  AppData& appData = TheAppData();
  std::lock_guard<std::mutex> lock(appData.mutex);
  if (appData.folder.IsEmpty()) {
    // The final slash lets a folder ending in "Temp/Low" match the search for "Temp/Low/" below.
    const KorUnicodeString temporary = WithFinalSlash(KorGetTemporaryDirectory());
    std::string data;
    const bool lowIntegrity = temporary.SearchSubString(KorUnicodeString("Temp/Low/")) >= 0;
    if (!lowIntegrity && SUCCEEDED(KorGetLocalAppDataFolder(true, &data))) {
      appData.folder = KorUnicodeString(data + "/Norvale/");
      appData.code = S_OK;
    }
    if (appData.code == S_FALSE) appData.folder = temporary;
    KorFileInfo info;
    if (FAILED(KorGetFileInfo(appData.folder, &info)) || (info.mode & 0x4000) == 0) {
      KorCreateDirectory(appData.folder);
    }
  }
  path = appData.folder;
  return appData.code;
}

// Tries three places in order: "PLM_LocalResult" under KorTemp when a test temporary folder is
// set; an existing "LocalResult" folder of the earlier layout, with a warning; and otherwise
// "PLM_LocalResult" in the application-data folder. An old folder therefore stays in use as long
// as it exists.
const KorUnicodeString KorOrbFileDescriptionServices::GetDefaultManagedDirectory() {
  const KorUnicodeString& korTemp = KorTemp();
  if (!ark_env().testTemporaryFolder.IsEmpty()) return KorMakePath(korTemp, "PLM_LocalResult");
  KorUnicodeString app;
  GetNorvaleAppdataDefaultPath(app);
  const KorUnicodeString base =
      KorDevelopmentStage(0) != 0 && InTestContext() ? app + KorUnicodeString("KorTemp") : korTemp;
  const KorUnicodeString old = KorMakePath(base, "LocalResult");
  if (QenSysPath(old).Exists(1)) {
    WarnOldLayout(app);
    return old;
  }
  return KorMakePath(app, "PLM_LocalResult");
}

// Tests a candidate and, only on success, replaces `path` with its expanded form; on failure
// `path` stays as given. The tests run from existence through kind and network place to access
// rights, so the code returned names the first one that failed.
HRESULT
KorOrbFileDescriptionServices::CheckManagedDirectory(KorUnicodeString& path) {
  KorUnicodeString copy = path;
  HRESULT hr = KorOrbUtils::ExpandPath(&copy);
  if (FAILED(hr)) return hr;
  // The folder as written (references expanded, not resolved): a relative one
  // would name another folder from another working folder.
  KorUnicodeString written = path;
  KorExpandString(&written);
  const QenSysPath folder(copy);
  if (folder.GetAsString().IsEmpty() || !folder.Exists(1)) return kPathNotFound;
  if (!folder.IsDirectory(0) || folder.IsRelative() || QenSysPath(written).IsRelative())
    return kInvalidAccess;
  if (!KorOrbEnv::env().noLsFolderNetpathCheck && IsNetworkFolder(copy)) return kNotSupported;
  if (!folder.CanRead(0) || !folder.CanWrite(0)) return E_ACCESSDENIED;
  path = copy;
  return S_OK;
}

// Chooses between the folder in use and a wanted one. The wanted folder wins if it is usable and
// holds at most log files, and the current one is either unusable or holds at most log files
// itself. S_FALSE means that both are the same folder. A refusal still puts the current folder in
// `selected`, so the code has to be read along with it.
HRESULT KorOrbFileDescriptionServices::SelectManagedDirectory(const KorUnicodeString& current,
                                                              const KorUnicodeString& wanted,
                                                              unsigned char explicitChange,
                                                              unsigned char wantedPrechecked,
                                                              KorUnicodeString& selected) {
  if (current.IsEmpty()) return E_UNEXPECTED;
  KorUnicodeString wantedCopy = wanted;
  // A prechecked folder skips both this check and the content scan, so it counts as usable and
  // empty. It must already be in expanded form, since the comparison below uses it as it is.
  const HRESULT wantedCheck = wantedPrechecked ? S_OK : CheckManagedDirectory(wantedCopy);
  KorUnicodeString currentCopy = current;
  const HRESULT currentCheck = CheckManagedDirectory(currentCopy);
  if (wantedCopy == currentCopy) {
    // The same folder: nothing to choose, but a missing one is made as when it
    // is kept below (else a process that starts without its folder could never
    // open its local storage).
    if (FAILED(currentCheck) && QenSysPath(current).IsValid()) QenSysPath(current).MakeDir();
    selected = current;
    return S_FALSE;
  }
  bool wantedUsable = SUCCEEDED(wantedCheck);
  bool wantedEmpty = true;
  const bool contentChecked = !KorOrbEnv::env().noLsFolderContentCheck;
  if (wantedUsable && contentChecked && !wantedPrechecked)
    ScanWanted(wantedCopy, &wantedUsable, &wantedEmpty);
  const bool wantedTaken = wantedUsable && wantedEmpty;
  // At start-up without a wanted folder nothing was refused, so keeping the current one is
  // reported as S_OK.
  const bool startUpWithoutWish = !explicitChange && wanted.IsEmpty();
  // Files other than logs in the wanted folder give the "not empty" code; a failed check or a
  // sub-folder gives "unusable".
  const HRESULT refused = wantedUsable ? LS_E_WANTED_DIRECTORY_NOT_EMPTY : LS_E_WANTED_DIRECTORY_UNUSABLE;

  // A current folder that fails its check has no content to protect, so a suitable wanted folder
  // is taken without a look into the current one. Otherwise the current one is made and kept.
  if (FAILED(currentCheck)) {
    if (wantedTaken) {
      selected = wanted;
      return S_OK;
    }
    const QenSysPath currentPath(current);
    if (!currentPath.IsValid()) return currentCheck;
    currentPath.MakeDir();
    selected = current;
    return startUpWithoutWish ? S_OK : refused;
  }
  selected = current;
  // With the content check switched off the current folder passes as empty unseen, except against
  // a prechecked wanted folder, for which it is always examined.
  const bool currentEmpty = (!contentChecked && !wantedPrechecked) || HoldsOnlyLogFiles(currentCopy);
  if (currentEmpty && wantedTaken) {
    selected = wantedCopy;
    return S_OK;
  }
  if (startUpWithoutWish) return S_OK;
  // For a prechecked folder this is a success code, so RetrieveManagedDirectory still opens the
  // kept folder and can pass the news on.
  if (!currentEmpty) return wantedPrechecked ? LS_S_CURRENT_DIRECTORY_KEPT : LS_E_CURRENT_DIRECTORY_NOT_EMPTY;
  return refused;
}

// Gives the engine's lock directory if it has one; otherwise selects a folder and opens it in the
// engine. So the first successful call settles the folder, and later ones return it without
// choosing again, except in a test context where testOverride is true.
HRESULT KorOrbFileDescriptionServices::RetrieveManagedDirectory(KorUnicodeString& folder) {
  const KorArkEnv& ark = ark_env();
  KorUnicodeString custom = KorOrbEnv::env().customLsFolderPath;
  // The check also expands `custom`, which is why it may be passed as prechecked further down.
  const bool customOk = !custom.IsEmpty() && SUCCEEDED(CheckManagedDirectory(custom));
  const bool testOverride =
      ark.testTemporaryFolder.IsEmpty() && KorDevelopmentStage(0) != 0 && InTestContext();
  const KorUnicodeString current = Engine().GetLockDirectory();
  if (!current.IsEmpty() && !testOverride) {
    folder = current;
    return S_OK;
  }
  // A custom folder that fails its check is dropped without an error, and the setting is used in
  // its place.
  KorUnicodeString wanted = customOk ? custom : SettingFolder();
  const KorUnicodeString defaultFolder = GetDefaultManagedDirectory();
  // With a test temporary folder set, the symbolic default turns into no wish at all, and the
  // default folder is kept.
  if (wanted == kSymbolicDefault)
    wanted = ark.testTemporaryFolder.IsEmpty() ? defaultFolder : KorUnicodeString();
  KorUnicodeString selected;
  const HRESULT rc = SelectManagedDirectory(defaultFolder, wanted, 0, customOk ? 1 : 0, selected);
  if (FAILED(rc)) return rc;
  folder = selected;
  const HRESULT opened = Engine().OpenLockFolder(folder);
  if (FAILED(opened)) return opened;
  // The code of the selection is passed on only when it says that the current folder was kept;
  // otherwise the caller sees the code of the opening.
  return rc == LS_S_CURRENT_DIRECTORY_KEPT ? rc : opened;
}

// Moves this process to another folder on request. `selected` gets the folder in force, and
// S_FALSE says that no change was attempted or needed.
HRESULT KorOrbFileDescriptionServices::ChangeManagedDirectory(const KorUnicodeString& newFolder,
                                                              KorUnicodeString& selected) {
  const KorUnicodeString target = newFolder == kSymbolicDefault ? GetDefaultManagedDirectory() : newFolder;
  KorUnicodeString current;
  // Must come before the selection: it opens a folder if none is open yet, and
  // SelectManagedDirectory refuses an empty current folder.
  HRESULT rc = RetrieveManagedDirectory(current);
  if (FAILED(rc)) return rc;
  const KorOrbEnv& env = KorOrbEnv::env();
  // A configured custom folder in use outranks the request. When the code says that another folder
  // was kept instead, the request may go on.
  if ((!env.customLsFolderPath.IsEmpty() && rc == S_OK) || target == current) {
    selected = current;
    return S_FALSE;
  }
  if (!env.manageMultipleLsFolders) {
    KorArk::LogError(KorArk::kLogSeverityCritical, kModule, __LINE__, "LSLOCKTAB02",
                     "Multi local storage folder management restricted: set "
                     "RUX_MANAGE_MULTIPLE_LS_FOLDERS to test");
    return E_UNEXPECTED;
  }
  // An explicit change without a precheck, so the wanted folder is fully examined and a refusal
  // comes back as its own code.
  rc = SelectManagedDirectory(current, target, 1, 0, selected);
  // S_FALSE passes SUCCEEDED too, so the folder is opened even when both names turn out to mean
  // the same one.
  if (SUCCEEDED(rc)) rc = Engine().OpenLockFolder(selected);
  return rc;
}
