/*
 * Builds error objects, turns them into message text and remembers one last error per thread.
 * GetNLSMessage looks its text up through KorFindCatalogText, which loads the named catalog on
 * first use into a process-wide cache, and then has the parameters put in; without a text it falls
 * back to the message id. GetReturn fills the thread's slot, which GetLastError reads and
 * ClearLastError empties. The catalog cache is shared between threads under a mutex, while the
 * slot is thread-local and needs no lock.
 */
#include "platform/sysbase0/KorError.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorErrorCatalog.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorLibraryLocation.h"

KOR_IMPLEMENT_CLASS(KorError, KorBaseUnknown, KorGuid("6f0c8a2e-41d7-4b7e-9a53-2c1e0d9b7a10"), "sysbase0")
KOR_IMPLEMENT_CLASS(KorInternalError, KorError, KorGuid("6f0c8a2e-41d7-4b7e-9a53-2c1e0d9b7a11"), "sysbase0")

namespace {

// ---- message catalogs ----

using KorCatalog = KorCatalogMessages;

// Lists the folders in search order. Empty parts are dropped, so "/a::/b" gives "/a", "/b", then
// the shipped folders.
std::vector<std::string> CatalogFolders() {
  std::vector<std::string> folders;
  if (std::optional<std::string> path = KorGetEnv("KOR_CATALOG_PATH")) {
    std::string_view rest = *path;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view folder = rest.substr(0, colon);
      if (!folder.empty()) folders.emplace_back(folder);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string& folder : KorShippedCatalogFolders()) folders.push_back(std::move(folder));
  return folders;
}

// The name becomes part of a file path, so separators and a leading dot are refused to keep the
// lookup directly inside a catalog folder.
bool IsSafeCatalogName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos;
}

// The catalog of that name, read from the first folder that holds its file (empty when none does).
const KorCatalog& LoadedCatalog(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const KorCatalog>, std::less<>> catalogs;
  // Held through the file read, so two threads asking for the same new catalog read it once.
  // Entries are not changed or erased afterwards, so the returned reference stays valid once the
  // lock is released.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = catalogs.find(name);
  if (found != catalogs.end()) return *found->second;
  auto catalog = std::make_unique<KorCatalog>();
  // The first readable file wins; folders are not merged. When none is found the empty catalog is
  // cached too, so a file added later goes unseen by this process.
  for (const std::string& folder : CatalogFolders()) {
    if (KorReadCatalogFile(folder + "/" + name + ".msg", *catalog)) break;
  }
  return *catalogs.emplace(name, std::move(catalog)).first->second;
}

// ---- the thread's last error ----

KorArkSR<KorError>& LastErrorSlot() {
  thread_local KorArkSR<KorError> slot;
  return slot;
}

}  // namespace

bool KorFindCatalogText(const char* catalogName, const char* messageId, std::string& text) {
  if (catalogName == nullptr || messageId == nullptr || !IsSafeCatalogName(catalogName)) return false;
  const KorCatalog& catalog = LoadedCatalog(catalogName);
  auto found = catalog.find(std::string_view(messageId));
  if (found == catalog.end()) return false;
  text = found->second;
  return true;
}

// ---- KorError ----

KorError::ThrowSmartPtr::ThrowSmartPtr(KorError* error) : error_(error) {
  KOR_ASSERT(error != nullptr, "ThrowSmartPtr needs an error");
}

KorError::KorError() = default;
KorError::KorError(unsigned int errorNumber) : errorNumber_(errorNumber) {}
KorError::KorError(unsigned int errorNumber, const char* messageId, const char* catalogName)
    : errorNumber_(errorNumber),
      messageId_(messageId ? messageId : ""),
      catalogName_(catalogName ? catalogName : "") {}
KorError::KorError(const char* messageId, const char* catalogName) : KorError(0u, messageId, catalogName) {}
KorError::KorError(const KorError& other) = default;
KorError::KorError(KorError&& other) noexcept = default;
KorError& KorError::operator=(const KorError& other) = default;
KorError& KorError::operator=(KorError&& other) noexcept = default;
KorError::~KorError() = default;

int KorError::IsA(const char* className) const {
  return KorBaseUnknown::IsA(className);
}
int KorError::IsAKindOf(const char* className) const {
  return KorBaseUnknown::IsAKindOf(className);
}

KorError* KorError::CloneSelf() const {
  return new KorError(*this);
}

void KorError::raise() {
  throw ThrowSmartPtr(this);
}

void KorError::GetErrorTable(unsigned int& count, const KorErrDsc*& table) const {
  count = 0;
  table = nullptr;
}

KorError* KorError::Setup(const char* file, int line) {
  sourceFile_ = file ? file : "";
  sourceLine_ = line;
  return this;
}

void KorError::CheckParameterCount(int declared, int given) {
  KOR_ASSERT(declared == given, "SetNLSParameters count differs from the number of parameters");
}

KorUnicodeString KorError::GetNLSParameter(int position) const {
  // Positions start at 1: with two parameters, 1 and 2 answer, while 0 and 3 give an empty text.
  if (position < 1 || position > GetNLSParameterCount()) return {};
  return nlsParameters_[static_cast<std::size_t>(position - 1)];
}

KorUnicodeString KorError::GetNLSMessage() const {
  std::string text;
  if (KorFindCatalogText(catalogName_.c_str(), messageId_.c_str(), text)) {
    return KorFormatCatalogText(text, nlsParameters_);
  }
  // Id "E1" with parameters "a" and "b" becomes "E1: a, b".
  KorUnicodeString fallback(messageId_);
  for (std::size_t i = 0; i < nlsParameters_.size(); ++i) {
    fallback += KorUnicodeString(i == 0 ? ": " : ", ");
    fallback += nlsParameters_[i];
  }
  return fallback;
}

HRESULT KorError::GetReturn(int, KorError* error, void*, const char* module, int line) {
  KorArkSR<KorError>& slot = LastErrorSlot();
  if (error == nullptr) {
    slot.Reset();
    return E_FAIL;
  }
  // A position recorded earlier is kept; only an error with neither file nor line takes this one.
  if (error->sourceFile_.empty() && error->sourceLine_ == 0) error->Setup(module, line);
  slot = KorArkSR<KorError>(error);
  HRESULT code = error->GetReturnCode();
  // An error whose code is still S_OK must not look like success to the caller.
  return FAILED(code) ? code : E_FAIL;
}

KorArkSR<KorError> KorError::GetLastError() {
  return LastErrorSlot();
}

void KorError::ClearLastError() {
  LastErrorSlot().Reset();
}

// ---- KorInternalError ----

KorError* KorInternalError::CloneSelf() const {
  // Needs its own override: the base version would copy the object as a plain KorError.
  return new KorInternalError(*this);
}

void KorInternalError::raise() {
  // The unqualified name means KorInternalError's own ThrowSmartPtr here, so handlers for either
  // type catch it.
  throw ThrowSmartPtr(this);
}
