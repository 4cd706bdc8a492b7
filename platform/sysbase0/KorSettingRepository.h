// KorSettingRepository: one named settings repository: typed attributes with the user's values, the
// administrator's values and locks, kept in memory and stored in files.
//
// Files (text form: platform/sysbase0/KorSettingFile.h):
//   user           $XDG_CONFIG_HOME/KorOrbSystem/<name>.settings (else ~/.config/...): the user's values
//                  and locks; read when the repository is made and by Rollback, written whole by Commit
//                  and Save, atomically (a new file renamed over the old one, so a crash leaves the old
//                  or the new file, never a part).
//   administrator  $KOR_ADMIN_SETTINGS_DIR/<name>.settings when that variable is set: values and locks
//                  that the administrator imposes; read, never written.
//
// What a read gives: an attribute locked by the administrator has the administrator's value (or none);
// otherwise the user's value when there is one, else the administrator's, else none.
// Locks: an attribute locked by the administrator cannot be written or unlocked here. Lock and Unlock
// set the user's own lock, stored in the user file: a locked attribute keeps its value (writes are
// refused and ResetToAdminValues keeps it) until it is unlocked.
//
// Damaged files never stop the repository: lines that cannot be understood are skipped and logged
// (message id "KOR_SETTINGS"); the first write afterwards keeps the damaged user file beside the new
// one as "<file>.damaged", so what it held is not lost. A user file that exists but cannot be read
// (permissions, not a file) is never overwritten: Commit and Save answer the reading failure.
//
// Thread-safe: every operation takes the repository's own lock.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorSettingFile.h"

class KorSettingInfo;
class KorSysSettingController;

class KOR_ORB_API KorSettingRepository {
 public:
  // The process-wide repository `name`, made (and its files read) on the first call for that name and
  // kept until the process ends. Null when `name` is not a repository name (IsRepositoryName).
  // `level`, `accessType` and `controller` select, on other platforms, an environment level, an access
  // mode and a serving controller; this platform has one user level and gives every caller the same
  // read-write repository, so they are accepted for callers that pass them and change nothing.
  // Thread-safe.
  static KorSettingRepository* GetRepository(const char* name, int level = 0, int accessType = 1,
                                             KorSysSettingController* controller = nullptr);
  // True for 1 to 128 characters among letters, digits, '_', '-' and '.', not starting with '.': a
  // name that is also a safe file name.
  static bool IsRepositoryName(const char* name);

  // A repository stored in the given files (either may be empty: none). Reads them now.
  KorSettingRepository(std::string name, std::string userFile, std::string adminFile);
  KorSettingRepository(const KorSettingRepository&) = delete;
  KorSettingRepository& operator=(const KorSettingRepository&) = delete;

  const std::string& GetName() const { return name_; }
  const std::string& GetUserFile() const { return userFile_; }
  const std::string& GetAdminFile() const { return adminFile_; }
  // S_OK when the user file was read (or is absent); its reading failure otherwise.
  HRESULT GetLoadResult() const;

  // Non-zero when `attribute` has a value of type `type` (any type when `type` is null), else 0.
  int IsPresent(const char* attribute, const char* type) const;
  // 1 with *value set when `attribute` has a text value ("KorUnicodeString"); else 0, *value unchanged.
  int ReadSetting(const char* attribute, KorUnicodeString* value) const;
  // Sets the user's text value of `attribute` in memory (stored by Commit or Save). 1 when written; 0
  // when refused: null arguments, a name the file cannot hold (KorIsSettingName), a locked attribute.
  int WriteSetting(const char* attribute, const KorUnicodeString* value);
  // User lock: S_OK when set / removed, S_FALSE when there was nothing to change, E_INVALIDARG for a bad
  // name; Unlock of an attribute locked by the administrator: E_ACCESSDENIED.
  HRESULT Lock(const char* attribute);
  HRESULT Unlock(const char* attribute);
  // Fills *info with what is known of `attribute` (also when it has no value). S_OK; E_INVALIDARG for a
  // null info or a bad name.
  HRESULT GetInfo(const char* attribute, KorSettingInfo* info) const;

  // Drops the user's values of the named attributes (all of them when `attributes` is null or `count`
  // is 0), except the locked ones, so that reads give the administrator's values. In memory. S_OK;
  // E_INVALIDARG for a negative count. Null names in the list are skipped.
  HRESULT ResetToAdminValues(char** attributes, int count);
  // Writes the user file when something changed since it was last read or written: S_OK when written,
  // S_FALSE when nothing changed, the failure otherwise (the changes stay, to be written later).
  HRESULT Commit();
  // Writes the user file whatever changed. S_OK or the failure (as Commit).
  HRESULT Save();
  // Forgets the changes not written and reads both files again. S_OK, or the user file's reading
  // failure (the repository then holds no user values and refuses to write).
  HRESULT Rollback();
  // Writes the values in force, in the file's text form, to `out`. S_OK; E_INVALIDARG for null.
  HRESULT Dump(std::FILE* out) const;

 private:
  struct Effective;
  Effective Lookup(const std::string& attribute) const;
  void LoadLocked();
  HRESULT WriteLocked();

  const std::string name_;
  const std::string userFile_;
  const std::string adminFile_;
  mutable std::mutex mutex_;
  KorSettingTable user_;
  KorSettingTable admin_;
  HRESULT userLoad_ = S_OK;
  std::optional<std::string> damaged_;  // bytes of a damaged user file, kept aside at the next write
  bool dirty_ = false;
};
