/*
 * Merges a user table and an administrator table, each parsed from a text file, into the value and
 * locks in force for an attribute, and writes the user table back. Lookup decides precedence for
 * reads, writes and locks; changes touch only user_ and set dirty_. LoadLocked replaces both
 * tables and clears that flag, while WriteLocked clears it after a successful write. These three
 * helpers do not take mutex_ themselves: the caller must hold it, and since std::mutex is not
 * recursive, they must not call the public methods that lock it.
 */
#include "platform/sysbase0/KorSettingRepository.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/KorArk/KorArkLog.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "platform/os/KorUserFolders.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorSettingInfo.h"

namespace {

constexpr const char* kModule = "KorSettingRepository";
constexpr const char* kMessageId = "KOR_SETTINGS";
// 1048576 bytes. A file of exactly that size is accepted, because both size checks in
// ReadWholeFile use a strict comparison.
constexpr std::size_t kMaxFileSize = 1u << 20;
constexpr HRESULT kFileTooLarge = KorHResultFromWin32(223);  // ERROR_FILE_TOO_LARGE

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// --- file access (through the system-call table) ---

// Reads the whole file: S_OK with *bytes, S_FALSE when nothing is at the path (ENOENT, ENOTDIR), else
// the failure.
HRESULT ReadWholeFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  KorOs::Fd fd(KorOs::Open(path.c_str(), O_RDONLY));
  if (!fd.IsOpen()) return errno == ENOENT || errno == ENOTDIR ? S_FALSE : KorHResultFromLastErrno();
  struct stat st {};
  if (KorOs::FStat(fd.Get(), &st) != 0) return KorHResultFromLastErrno();
  // Opening a folder with O_RDONLY succeeds on POSIX systems, so the file kind has to be checked
  // here rather than left to Open.
  if (!S_ISREG(st.st_mode)) return KorHResultFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) return kFileTooLarge;
  // One byte more than the limit tells a file that grew past it since the status.
  std::string buffer(kMaxFileSize + 1, '\0');
  const ssize_t n = KorOs::ReadFull(fd.Get(), buffer.data(), buffer.size());
  if (n < 0) return KorHResultFromLastErrno();
  if (static_cast<std::size_t>(n) > kMaxFileSize) return kFileTooLarge;
  // Cuts the zero-filled buffer down to the bytes really read; otherwise the parser would be given
  // the padding as well.
  buffer.resize(static_cast<std::size_t>(n));
  *bytes = std::move(buffer);
  return S_OK;
}

// Replaces the file at `path` by `bytes` whole (the old file stays intact on failure), making the
// missing folders; the content and the new name reach the disk before success is answered.
HRESULT WriteFileAtomically(const std::string& path, const std::string& bytes) {
  KorAtomicFile::Options options;
  options.durability = KorAtomicFile::Durability::kAlways;
  options.syncFolder = true;
  options.createFolders = true;
  return KorWriteFileAtomically(path, bytes.data(), bytes.size(), options);
}

// --- reading a file into a table ---

struct LoadedFile {
  // WriteLocked later refuses to write when this is a failure for the user file.
  HRESULT result = S_OK;  // S_OK (also when absent) or the reading failure
  KorSettingTable table;
  // The raw bytes, set only when the parser skipped at least one line.
  std::optional<std::string> damagedBytes;
};

LoadedFile LoadFile(const std::string& path) {
  LoadedFile loaded;
  // An empty path means that no such file is configured, which counts as a successful load of an
  // empty table.
  if (path.empty()) return loaded;
  std::string bytes;
  HRESULT hr = ReadWholeFile(path, &bytes);
  // S_FALSE for an absent file is not a failure: the empty text is parsed, the table stays empty
  // and result stays S_OK.
  if (FAILED(hr)) {
    loaded.result = hr;
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, kMessageId,
                     "settings file " + path + " cannot be read (" + Hex(hr) + "): its values are not used");
    return loaded;
  }
  KorSettingParseResult parse = KorParseSettings(bytes, &loaded.table);
  if (parse.damagedLines > 0) {
    loaded.damagedBytes = std::move(bytes);
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, kMessageId,
                     "damaged settings file " + path + ": " + std::to_string(parse.damagedLines) +
                         " line(s) skipped, the first one line " + std::to_string(parse.firstDamagedLine));
  }
  return loaded;
}

// The pointer leads into the table itself, so it may be used only while the mutex is held and
// until the entry is erased or the table replaced.
const KorSettingAttribute* Find(const KorSettingTable& table, const std::string& name) {
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

// Folder "/etc/kor" and name "LocalStorage" give "/etc/kor/LocalStorage.settings"; an empty folder
// gives an empty path, which LoadFile and WriteLocked treat as no file.
std::string FileOf(const std::string& folder, const std::string& name) {
  return folder.empty() ? std::string() : folder + "/" + name + ".settings";
}

}  // namespace

// Result of Lookup. Its pointers refer to entries of user_ and admin_, so it must not outlive the
// caller's hold on the mutex.
struct KorSettingRepository::Effective {
  const KorSettingAttribute* value = nullptr;  // the attribute whose value is in force, or null
  const KorSettingAttribute* admin = nullptr;
  bool lockedByAdmin = false;
  bool lockedByUser = false;
};

KorSettingRepository* KorSettingRepository::GetRepository(const char* name, int, int,
                                                          KorSysSettingController*) {
  // Checked before the name becomes part of a path; '/' is not among the accepted characters, so
  // the name cannot lead to another folder.
  if (!IsRepositoryName(name)) return nullptr;
  static std::mutex mutex;
  // Never destroyed: controllers that outlive static destruction may still reach their repository.
  static auto* repositories = new std::map<std::string, std::unique_ptr<KorSettingRepository>>;
  std::lock_guard<std::mutex> lock(mutex);
  // The first call for a name creates an empty slot. The mutex stays held while the files are
  // read, so two threads asking for the same new name get one object.
  std::unique_ptr<KorSettingRepository>& slot = (*repositories)[name];
  if (!slot) {
    std::string config;
    if (SUCCEEDED(KorGetConfigFolder(&config))) config += "/KorOrbSystem";
    std::optional<std::string> admin = KorGetEnv("KOR_ADMIN_SETTINGS_DIR");
    slot = std::make_unique<KorSettingRepository>(name, FileOf(config, name),
                                                  FileOf(admin ? *admin : std::string(), name));
  }
  return slot.get();
}

bool KorSettingRepository::IsRepositoryName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
  std::size_t length = 0;
  for (const char* p = name; *p; ++p, ++length) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    // Here length counts the characters before this one: at the 129th it is 128 and the name is
    // refused, so 128 characters still pass.
    if (!ok || length >= 128) return false;
  }
  return true;
}

KorSettingRepository::KorSettingRepository(std::string name, std::string userFile, std::string adminFile)
    : name_(std::move(name)), userFile_(std::move(userFile)), adminFile_(std::move(adminFile)) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked();
}

// Replaces all loaded state, including damaged bytes not yet set aside. Only the user file's
// result is kept, since that is the file WriteLocked would replace.
void KorSettingRepository::LoadLocked() {
  LoadedFile user = LoadFile(userFile_);
  LoadedFile admin = LoadFile(adminFile_);
  user_ = std::move(user.table);
  userLoad_ = user.result;
  damaged_ = std::move(user.damagedBytes);
  admin_ = std::move(admin.table);
  dirty_ = false;
}

HRESULT KorSettingRepository::GetLoadResult() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userLoad_;
}

KorSettingRepository::Effective KorSettingRepository::Lookup(const std::string& attribute) const {
  Effective e;
  const KorSettingAttribute* user = Find(user_, attribute);
  e.admin = Find(admin_, attribute);
  e.lockedByAdmin = e.admin && e.admin->locked;
  e.lockedByUser = user && user->locked;
  // If the user has "B" and the administrator "A", the result is "B" without an administrator lock
  // and "A" with one. With such a lock but no administrator value, the result is null, even though
  // "B" exists.
  if (!e.lockedByAdmin && user && user->value) {
    e.value = user;
  } else if (e.admin && e.admin->value) {
    e.value = e.admin;
  }
  return e;
}

int KorSettingRepository::IsPresent(const char* attribute, const char* type) const {
  if (attribute == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Effective e = Lookup(attribute);
  // The type is compared with that of the value in force, so a user value of another type hides a
  // matching administrator value.
  return e.value && (type == nullptr || e.value->type == type) ? 1 : 0;
}

int KorSettingRepository::ReadSetting(const char* attribute, KorUnicodeString* value) const {
  if (attribute == nullptr || value == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Effective e = Lookup(attribute);
  // Lookup sets e.value only for an entry that holds a value, so the second dereference below
  // needs no check of its own.
  if (!e.value || e.value->type != kKorSettingTextType) return 0;
  *value = KorUnicodeString(*e.value->value);
  return 1;
}

int KorSettingRepository::WriteSetting(const char* attribute, const KorUnicodeString* value) {
  if (attribute == nullptr || value == nullptr || !KorIsSettingName(attribute)) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  Effective e = Lookup(attribute);
  if (e.lockedByAdmin || e.lockedByUser) return 0;
  KorSettingAttribute& a = user_[attribute];
  std::string text = value->ConvertToChar();
  // Writing the same text and type again leaves dirty_ alone, so a following Commit can answer
  // S_FALSE. The comparison is with the user's entry only: text equal to the administrator's is
  // still stored as a user value.
  if (!a.value || *a.value != text || a.type != kKorSettingTextType) {
    a.type = kKorSettingTextType;
    a.value = std::move(text);
    dirty_ = true;
  }
  return 1;
}

HRESULT KorSettingRepository::Lock(const char* attribute) {
  if (attribute == nullptr || !KorIsSettingName(attribute)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  Effective e = Lookup(attribute);
  if (e.lockedByAdmin || e.lockedByUser) return S_FALSE;
  // May create an entry with a lock and no value. Reads then still fall back to the
  // administrator's value, while WriteSetting refuses.
  user_[attribute].locked = true;
  dirty_ = true;
  return S_OK;
}

HRESULT KorSettingRepository::Unlock(const char* attribute) {
  if (attribute == nullptr || !KorIsSettingName(attribute)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  Effective e = Lookup(attribute);
  if (e.lockedByAdmin) return E_ACCESSDENIED;
  if (!e.lockedByUser) return S_FALSE;
  // The entry must exist, because lockedByUser was true and the mutex is still held.
  auto it = user_.find(attribute);
  it->second.locked = false;
  // An entry without value or lock carries nothing, and KorFormatSettings would leave it out
  // anyway.
  if (!it->second.value) user_.erase(it);
  dirty_ = true;
  return S_OK;
}

HRESULT KorSettingRepository::GetInfo(const char* attribute, KorSettingInfo* info) const {
  if (info == nullptr || attribute == nullptr || !KorIsSettingName(attribute)) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  Effective e = Lookup(attribute);
  // These locals own the converted texts while Fill copies them through the pointers; an empty
  // optional becomes a null pointer, meaning no value.
  std::optional<KorUnicodeString> value, admin;
  if (e.value) value = KorUnicodeString(*e.value->value);
  if (e.admin && e.admin->value) admin = KorUnicodeString(*e.admin->value);
  info->Fill(attribute, e.value ? e.value->type : std::string(), value ? &*value : nullptr,
             admin ? &*admin : nullptr, e.lockedByUser, e.lockedByAdmin);
  return S_OK;
}

HRESULT KorSettingRepository::ResetToAdminValues(char** attributes, int count) {
  if (count < 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  // Names are gathered first because erasing from user_ while a range loop walks it would
  // invalidate the loop's iterator.
  std::vector<std::string> names;
  if (attributes == nullptr || count == 0) {
    for (const auto& entry : user_) names.push_back(entry.first);
  } else {
    for (int i = 0; i < count; ++i) {
      if (attributes[i] != nullptr) names.emplace_back(attributes[i]);
    }
  }
  for (const std::string& name : names) {
    auto it = user_.find(name);
    // Also covers a name listed twice: the second time it is no longer found and is skipped.
    if (it == user_.end() || it->second.locked || !it->second.value) continue;
    user_.erase(it);
    dirty_ = true;
  }
  return S_OK;
}

HRESULT KorSettingRepository::WriteLocked() {
  // An unread user file left user_ empty, so writing now would replace the file's contents with
  // almost nothing.
  if (FAILED(userLoad_)) return userLoad_;
  if (userFile_.empty()) return E_UNEXPECTED;  // no settings folder is known
  if (damaged_) {
    const std::string aside = userFile_ + ".damaged";
    // The copy must succeed before userFile_ is replaced. On failure damaged_ stays set, and the
    // next write tries again.
    HRESULT hr = WriteFileAtomically(aside, *damaged_);
    if (FAILED(hr)) return hr;
    KorArk::LogError(KorArk::kLogSeverityInfo, kModule, __LINE__, kMessageId,
                     "damaged settings file " + userFile_ + " kept as " + aside);
    damaged_.reset();
  }
  HRESULT hr = WriteFileAtomically(userFile_, KorFormatSettings(name_, user_));
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

HRESULT KorSettingRepository::Commit() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Skipped lines alone do not set dirty_, so Commit leaves a damaged file as it is until a
  // setting changes; Save rewrites it at once.
  if (!dirty_) return S_FALSE;
  return WriteLocked();
}

HRESULT KorSettingRepository::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  return WriteLocked();
}

HRESULT KorSettingRepository::Rollback() {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked();
  // A failed reading of the administrator file is not reported here.
  return userLoad_;
}

HRESULT KorSettingRepository::Dump(std::FILE* out) const {
  if (out == nullptr) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  KorSettingTable effective;
  // Both tables are walked to catch names found in only one. A name in both is looked up twice
  // with the same result.
  for (const KorSettingTable* table : {&admin_, &user_}) {
    for (const auto& entry : *table) {
      Effective e = Lookup(entry.first);
      KorSettingAttribute a;
      if (e.value) a = *e.value;
      // Replaces the copied flag: a user value can be in force while only the administrator's
      // entry exists with its own lock state, and either lock counts.
      a.locked = e.lockedByAdmin || e.lockedByUser;
      effective[entry.first] = a;
    }
  }
  const std::string text = KorFormatSettings(name_, effective);
  std::fwrite(text.data(), 1, text.size(), out);
  return S_OK;
}
