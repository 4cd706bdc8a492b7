/*
 * Keeps the registry of vault sites and routes a URL to the component of the site in charge of it.
 * Registration turns a descriptor into an Entry: it creates and initialises the component, files
 * the entry in table_ under a 1-based index and enters the component's URL prefixes into
 * prefixes_. A lookup tries the URL's text, then shorter and shorter parents of it, against those
 * prefixes, optionally helped by a memo of answers per folder. Changes to the prefixes raise
 * generation_, which voids older memo answers. Unregistering empties a slot but keeps its place,
 * so the other indexes stay valid.
 */
#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "OrbCoreSession/KorOrbPrefixTable.h"
#include "OrbCoreSession/KorOrbUrlTextPieces.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbPublishError.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorArk/KorArkPerfProbe.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorLog.h"

namespace {
constexpr const char* kModule = "KorOrbPLMAndVaultSiteSessionManager";
constexpr const char* kInternalError = "ERR_PLMAndVaultSiteManager.InternalError";
constexpr const char* kAlreadyShutdown = "ERR_PLMAndVaultSiteManager.ComponentAlreadyShutdown";
constexpr const char* kNotAuthorized = "ERR_PLMAndVaultSiteManager.OperationNotAuthorized";
constexpr const char* kFileComponentClass = "KorZanfileVaultSiteComponent";

// The protocols whose bare-protocol site wins over any longer prefix.
bool IsBareProtocolFirst(const std::u16string& protocol) {
  return protocol == u"PW" || protocol == u"AW" || protocol == u"pel" || protocol == u"pavo";
}

// The parent of a key in the prefix walk: its first `length` units, followed by one "/" when `slash`.
struct Parent {
  std::size_t length;
  bool slash;
};

// One step of the prefix walk: none when `text` ends with ":///" or holds no "/"; a text ending with "/"
// loses its trailing "/" characters; another is cut just after its last "/", and a cut ending with "://"
// gains one "/".
std::optional<Parent> ParentOf(std::u16string_view text) {
  if (text.ends_with(u":///")) return std::nullopt;
  if (!text.empty() && text.back() == u'/') {
    std::size_t length = text.size();
    while (length > 0 && text[length - 1] == u'/') --length;
    return Parent{length, false};
  }
  std::size_t slash = text.rfind(u'/');
  if (slash == std::u16string_view::npos) return std::nullopt;
  return Parent{slash + 1, text.substr(0, slash + 1).ends_with(u"://")};
}

// Frees every URL of a prefix list and clears its slots.
void FreeUrls(KorListPtrKorOrbUrl& urls) {
  // The list counts from 1. Its URLs belong to the caller of this function, and a null slot does
  // no harm to the delete.
  for (int i = 1; i <= urls.Size(); ++i) {
    delete urls[i];
    urls[i] = nullptr;
  }
}

// ---- the routing memo ----------------------------------------------------------------------------------

// Folders a memo keeps (a power of two): URLs are filed by their folder's protocol, site, length and last
// name unit, so that folders met in turn mostly sit in different places.
constexpr std::size_t kMemoFolders = 16;

// Where the memo files a URL whose text does not end with "/": its folder (the text up to its last "/") is
// protocol "://" site "/" and the identifier's first `folderUnits` units; `folderLength` and `textLength`
// are the lengths of the folder's and the whole text. None for an unset URL, a text ending with "/" and a
// search part holding a "/" (the folder would end inside it).
struct MemoKey {
  std::size_t folderUnits;
  std::size_t folderLength;
  std::size_t textLength;
  std::size_t slot;
};

std::optional<MemoKey> MemoKeyOf(const KorOrbUrl& url) {
  if (!url.IsSet()) return std::nullopt;
  const std::u16string& identifier = url.GetIdentifier().Units();
  const std::u16string& search = url.GetSearchPart().Units();
  if (search.empty() ? (identifier.empty() || identifier.back() == u'/')
                     : search.find(u'/') != std::u16string::npos) {
    return std::nullopt;
  }
  const std::size_t slash = identifier.rfind(u'/');
  MemoKey key;
  key.folderUnits = slash == std::u16string::npos ? 0 : slash + 1;
  const std::size_t site = url.GetSite().Units().size();
  const std::size_t head = url.GetProtocol().Units().size() + 3 + site + 1;  // protocol "://" site "/"
  key.folderLength = head + key.folderUnits;
  key.textLength = head + identifier.size() + (search.empty() ? 0 : 1 + search.size());
  std::uint32_t mixed = url.GetProtocolKeyString().GetHashKey();
  mixed = mixed * 31u + static_cast<std::uint32_t>(site);
  mixed = mixed * 31u + static_cast<std::uint32_t>(key.folderUnits);
  // The unit at folderUnits - 1 is the "/", so the one before it ends the folder's name: "b" for
  // "dir/sub/". With fewer than 2 units there is no such unit to read.
  if (key.folderUnits >= 2) mixed = mixed * 31u + identifier[key.folderUnits - 2];
  // The multiplication carries the low bits upwards, so the slot is taken from bits 16 to 19. The
  // mask gives 0 to 15 only because kMemoFolders is a power of two. Two folders may share a slot;
  // the later one then replaces the earlier.
  key.slot = ((mixed * 0x9E3779B1u) >> 16) & (kMemoFolders - 1);
  return key;
}

}  // namespace

// `used` with a null `entry` is a real answer, that no site is in charge of the folder, and
// differs from a slot never filled.
struct KorOrbRouteMemo::Folder {
  KorArkKeyString protocol;
  std::u16string site;
  std::u16string identifierFolder;  // the identifier up to its last "/" (empty: none)
  const void* entry = nullptr;      // the registry's entry in charge of the folder, or null
  bool used = false;
};

// Constructor and destructor are defined after Folder because destroying the memo's array of
// folders needs the complete type.
KorOrbRouteMemo::KorOrbRouteMemo() = default;
KorOrbRouteMemo::~KorOrbRouteMemo() = default;

struct KorOrbPLMAndVaultSiteSessionManager::Entry {
  KorOrbVaultSiteDescriptorDefinition* descriptor = nullptr;  // owned
  KorIOrbSoftComponent* component = nullptr;                  // one owned reference
  std::vector<std::u16string> keys;                           // prefix keys that map to this entry
};

// Entry holds raw pointers and has no destructor of its own, so this deleter gives up both.
// Release drops the registry's reference only: a component that a caller still holds lives on.
void KorOrbPLMAndVaultSiteSessionManager::EntryDeleter::operator()(Entry* entry) const {
  if (entry == nullptr) return;
  delete entry->descriptor;
  if (entry->component != nullptr) entry->component->Release();
  delete entry;
}

KorOrbPLMAndVaultSiteSessionManager* KorOrbPLMAndVaultSiteSessionManager::_instance = nullptr;

KorOrbPLMAndVaultSiteSessionManager* KorOrbPLMAndVaultSiteSessionManager::GetSessionManager() {
  static std::atomic<KorOrbPLMAndVaultSiteSessionManager*> filled{nullptr};
  // The acquire load pairs with the release store below, so a thread that sees the pointer here
  // also sees the built-in sites registered before it was stored.
  if (KorOrbPLMAndVaultSiteSessionManager* registry = filled.load(std::memory_order_acquire)) return registry;
  // The instance exists before the built-in sites are registered, so that a component calling back
  // from its Init on this thread gets it; other threads wait until it is filled.
  static std::recursive_mutex creating;
  // The mutex is recursive because a component's Init may call this function on the same thread.
  // That inner call finds `filled` still null and _instance set, and gets the registry while it is
  // partly filled.
  std::lock_guard<std::recursive_mutex> lock(creating);
  if (_instance == nullptr) {
    _instance = new KorOrbPLMAndVaultSiteSessionManager;
    _instance->RegisterBuiltInVaultSites();
    filled.store(_instance, std::memory_order_release);
  }
  return _instance;
}

struct KorOrbPLMAndVaultSiteSessionManager::Prefixes : KorOrbPrefixTable<Entry*> {};

KorOrbPLMAndVaultSiteSessionManager::KorOrbPLMAndVaultSiteSessionManager()
    : prefixes_(std::make_unique<Prefixes>()) {}

int KorOrbPLMAndVaultSiteSessionManager::PrefixCount() const {
  return static_cast<int>(prefixes_->Size());
}

KorOrbPLMAndVaultSiteSessionManager::~KorOrbPLMAndVaultSiteSessionManager() {
  // Without this flag UnregisterVaultSiteDescriptor refuses sites of the file component class.
  shuttingDown_ = 1;
  for (int index : {fileIndex_, fileNoCacheIndex_, largeFileIndex_}) {
    if (EntryAt(index) != nullptr) UnregisterVaultSiteDescriptor(index);
  }
  ++generation_;
  // The prefix table points into entries that table_ owns, so it is emptied first. Sites still in
  // table_ are then released without a call to their Shutdown.
  prefixes_->Clear();
  table_.clear();
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::Init() {
  return S_OK;
}

void KorOrbPLMAndVaultSiteSessionManager::RegisterBuiltInVaultSites() {
  // A built-in site whose class is missing (no sites library, no pavo site) is a notice for a log that
  // was asked for, not a line on every application's standard error.
  KorLogQuietScope quiet;
  // The file site goes first because fileIndex_ is what later descriptors of the file class are
  // answered with. The results are not looked at: a site that fails to register does not keep the
  // next ones from being tried.
  RegisterVaultSiteFile(fileIndex_);
  RegisterVaultSiteFileNoCache(fileNoCacheIndex_);
  RegisterVaultSiteLargeFile(largeFileIndex_);
  if (KorOrbEnv::env().pavoEnabled) RegisterVaultSitePavo(pavoIndex_);
}

KorOrbPLMAndVaultSiteSessionManager::Entry* KorOrbPLMAndVaultSiteSessionManager::EntryAt(int index) const {
  // Callers get null both for an index out of range and for a site already unregistered, whose
  // slot stays in the table, empty.
  if (index < 1 || index > VaultSiteCount()) return nullptr;
  return table_[static_cast<std::size_t>(index - 1)].get();
}

// Returns a component with one reference that the caller owns, or null if its class cannot be
// created, it has no life cycle interface or its Init fails. On the failing paths after creation
// the smart reference releases the component; Shutdown is not called.
KorIOrbSoftComponent* KorOrbPLMAndVaultSiteSessionManager::CreateComponent(
    const KorOrbVaultSiteDescriptorDefinition& descriptor) {
  KorUnicodeString componentClass;
  descriptor.ReadComponentImplementingVaultBehavior(componentClass);
  KorArkSR<KorIOrbSoftComponent> component;
  if (FAILED(KorCreateClassInstance(componentClass.ConvertToChar().c_str(), nullptr, 0,
                                    IID_KorIOrbSoftComponent, component.PutVoid()))) {
    return nullptr;
  }
  KorOrbUnicodeStringHashtable initParameters(KorUnicodeString("initParam"), 10);
  descriptor.CloneResource(initParameters);
  KorArkSR<KorIOrbSoftComponentLifeCycle> lifeCycle;
  if (FAILED(component->QueryInterface(IID_KorIOrbSoftComponentLifeCycle, lifeCycle.PutVoid())))
    return nullptr;
  if (FAILED(lifeCycle->Init(initParameters))) return nullptr;
  return component.Detach();
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterVaultSiteDescriptorDefinition(
    KorOrbVaultSiteDescriptorDefinition* descriptor, int& index) {
  if (descriptor == nullptr) return KOR_ORB_PUBLISH_ERROR(kInternalError);
  EntryPtr entry(new Entry);
  entry->descriptor = descriptor;  // owned from here on, whatever happens

  KorUnicodeString name;
  descriptor->ReadComponentName(name);
  // On this return `entry` goes out of scope and destroys the descriptor, so the caller must not
  // use it afterwards, although the call succeeded. `index` is the one the lookup found.
  if (!name.IsEmpty() && FindIndexOfVaultSiteFromName(name, index) == S_OK) return S_OK;

  KorUnicodeString componentClass;
  descriptor->ReadComponentImplementingVaultBehavior(componentClass);
  // A descriptor of the file component class under a name other than "File" or "FileNoCache" makes
  // no site of its own: the caller gets the built-in file site's index, and the descriptor is
  // destroyed.
  if (componentClass.Compare(kFileComponentClass) == 2 && name.Compare("File") != 2 &&
      name.Compare("FileNoCache") != 2) {
    index = fileIndex_;
    return S_OK;
  }

  entry->component = CreateComponent(*descriptor);
  if (entry->component == nullptr) {
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "TIV_PLMCache",
                     std::string("Could not initialize the ORB soft component, pObject is null!!"));
    return KOR_ORB_PUBLISH_ERROR_CAUSE(kInternalError, E_FAIL);
  }
  // The raw pointer is taken before the move empties `entry`. It stays valid when table_ grows,
  // because the table moves the owning pointers and not the entries; prefixes_ relies on this.
  Entry* registered = entry.get();
  table_.push_back(std::move(entry));
  index = VaultSiteCount();

  HRESULT hr = RegisterPrefixes(registered);
  if (FAILED(hr)) return KOR_ORB_PUBLISH_ERROR_CAUSE(kInternalError, hr);
  return hr;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterPrefixes(Entry* entry) {
  // Raised before anything else, so that memo answers found under the earlier prefixes are dropped
  // even if the registration then fails.
  ++generation_;
  KorArkSR<KorIOrbVaultUrlLifeCycleManager> urls;
  if (FAILED(entry->component->QueryInterface(IID_KorIOrbVaultUrlLifeCycleManager, urls.PutVoid()))) {
    return E_FAIL;
  }
  KorListPtrKorOrbUrl list;
  HRESULT hr = urls->UrlPrefixToRegister(list);
  if (SUCCEEDED(hr)) {
    for (int i = 1; i <= list.Size(); ++i) {
      // A null entry names no prefix; nor does an unset URL, whose text "fail" would otherwise catch
      // every URL without protocol.
      if (list[i] == nullptr || !list[i]->IsSet()) continue;
      std::u16string key = list[i]->ToUnicodeString().Units();
      // Only a key that Insert accepts is recorded, so entry->keys names the prefixes this entry
      // itself brought into the table.
      if (prefixes_->Insert(key, entry)) entry->keys.push_back(std::move(key));
    }
  }
  // Runs after a failed call too, since the component may have put some URLs in the list before
  // failing.
  FreeUrls(list);
  return hr;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::UnregisterPrefixes(Entry* entry) {
  ++generation_;
  KorArkSR<KorIOrbVaultUrlLifeCycleManager> urls;
  HRESULT hr = entry->component->QueryInterface(IID_KorIOrbVaultUrlLifeCycleManager, urls.PutVoid());
  if (SUCCEEDED(hr)) {
    KorListPtrKorOrbUrl list;
    hr = urls->UrlPrefixToRegister(list);
    if (SUCCEEDED(hr)) {
      for (int i = 1; i <= list.Size(); ++i) {
        if (list[i] != nullptr) prefixes_->Erase(list[i]->ToUnicodeString().Units());
      }
    }
    FreeUrls(list);
  } else {
    hr = E_FAIL;
  }
  // Keys this entry registered and the component no longer answers must not outlive the entry.
  for (const std::u16string& key : entry->keys) {
    Entry* const* mapped = prefixes_->Find(key);
    // The comparison spares a key that now maps to another entry.
    if (mapped != nullptr && *mapped == entry) prefixes_->Erase(key);
  }
  return hr;
}

// Takes a site out of service: its slot and prefixes go first, then its component is shut down and
// released. The index is not used again, and a second call for it answers kAlreadyShutdown. Sites
// of the file component class are refused except while the registry is being destroyed.
HRESULT KorOrbPLMAndVaultSiteSessionManager::UnregisterVaultSiteDescriptor(int index) {
  if (index < 1 || index > VaultSiteCount()) return KOR_ORB_PUBLISH_ERROR(kInternalError);
  EntryPtr& slot = table_[static_cast<std::size_t>(index - 1)];
  if (slot == nullptr) return KOR_ORB_PUBLISH_ERROR(kAlreadyShutdown);
  if (slot->descriptor == nullptr) return KOR_ORB_PUBLISH_ERROR_CAUSE(kInternalError, E_FAIL);
  KorUnicodeString componentClass;
  HRESULT read = slot->descriptor->ReadComponentImplementingVaultBehavior(componentClass);
  if (componentClass.Compare(kFileComponentClass) == 2 && shuttingDown_ == 0) {
    return KOR_ORB_PUBLISH_ERROR_CAUSE(kNotAuthorized, read);
  }

  ++generation_;
  // Moving the entry out first means that a component calling back during Shutdown no longer finds
  // its site by index. It also ends the use of `slot`, a reference into table_ that would dangle
  // if a callback registered a site and the vector grew.
  EntryPtr entry = std::move(slot);  // the slot is empty from here on
  HRESULT hr = UnregisterPrefixes(entry.get());
  // On this path the component is released by `entry` without having been shut down.
  if (FAILED(hr)) return KOR_ORB_PUBLISH_ERROR_CAUSE(kInternalError, hr);

  KorOrbUnicodeStringHashtable shutdownParameters(KorUnicodeString("shutdownParam"), 10);
  entry->descriptor->CloneResource(shutdownParameters);
  KorArkSR<KorIOrbSoftComponentLifeCycle> lifeCycle;
  hr = S_OK;
  if (SUCCEEDED(entry->component->QueryInterface(IID_KorIOrbSoftComponentLifeCycle, lifeCycle.PutVoid()))) {
    hr = lifeCycle->Shutdown(shutdownParameters);
  }
  // The life cycle reference is dropped before the entry gives up its own, so it does not prolong
  // the component's life. The entry goes even when Shutdown failed; the failure is only reported.
  lifeCycle.Reset();
  entry.reset();
  if (FAILED(hr)) return KOR_ORB_PUBLISH_ERROR_CAUSE(kInternalError, hr);
  return hr;
}

// Builds a descriptor, declares its component class and properties, and registers it; the first
// failure skips the remaining steps and is logged with `failureText`. The descriptor is deleted
// here only if it was never handed over, since RegisterVaultSiteDescriptorDefinition owns it from
// the call on, even when it fails.
HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterBuiltIn(
    const char* name, const char* componentClass,
    const std::vector<std::pair<KorUnicodeString, KorUnicodeString>>& properties, const char* failureText,
    int& index) {
  auto* descriptor = new (std::nothrow) KorOrbVaultSiteDescriptorDefinition(KorUnicodeString(name));
  if (descriptor == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString(componentClass));
  for (const auto& property : properties) {
    if (FAILED(hr)) break;
    hr = descriptor->DeclareProperty(property.first, property.second);
  }
  if (SUCCEEDED(hr)) {
    hr = RegisterVaultSiteDescriptorDefinition(descriptor, index);  // takes the descriptor
  } else {
    delete descriptor;
  }
  if (FAILED(hr)) {
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "ORB_001", std::string(failureText));
  }
  return hr;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterVaultSiteFile(int& index) {
  return RegisterBuiltIn("File", kFileComponentClass, {}, "Unable to register File vault Site", index);
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterVaultSiteFileNoCache(int& index) {
  return RegisterBuiltIn("FileNoCache", "KorZanfileNoCacheVaultSiteComponent",
                         {{"LocalAccess", "Yes"}, {"Zan.DisableCaching", "ZanDisableCaching"}},
                         "Unable to register NoCache vault Site", index);
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterVaultSiteLargeFile(int& index) {
  // With KorTemp set to "/tmp" the property is "/tmp/LargeFileWorkingDir"; with KorTemp unset it
  // is "/LargeFileWorkingDir".
  KorUnicodeString head(KorGetEnv("KorTemp").value_or(""));
  head += KorUnicodeString("/LargeFileWorkingDir");
  return RegisterBuiltIn("FileLF", "KorOrbLargeFileTestVaultSite", {{"Zan.SessionCacheHead", head}},
                         "Unable to register LargeFile vault Site", index);
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RegisterVaultSitePavo(int& index) {
  return RegisterBuiltIn("Pavo", "KorZanPavoVaultSite", {}, "Unable to register Pavo vault Site", index);
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::RemoveElementofPath(const KorUnicodeString& path,
                                                                 KorUnicodeString& parent) {
  const std::u16string& text = path.Units();
  std::optional<Parent> step = ParentOf(text);
  if (!step) return E_FAIL;
  // substr makes a copy and `step` holds only numbers, so `path` and `parent` may be the same
  // object. When there is no parent, `parent` is left as it was.
  std::u16string units = text.substr(0, step->length);
  if (step->slash) units.push_back(u'/');
  parent = KorUnicodeString(std::move(units));
  return S_OK;
}

KorOrbPLMAndVaultSiteSessionManager::Entry* KorOrbPLMAndVaultSiteSessionManager::FindEntryForKey(
    std::u16string_view head, std::u16string_view tail) const {
  Entry* const* found = prefixes_->Find(
      head, tail, KorOrbPrefixHashMore(KorOrbPrefixHashMore(kKorOrbPrefixHashSeed, head), tail));
  return found == nullptr ? nullptr : *found;
}

// Tries the first `length` units of `text`, then each parent in turn, and returns the entry of the
// first key found, which makes the longest registered prefix win. REQUIRES: hashes[k] is the hash
// of the first k units, for every k up to `length`; a step then costs a lookup and no new hashing.
KorOrbPLMAndVaultSiteSessionManager::Entry* KorOrbPLMAndVaultSiteSessionManager::FindEntryWalkingUp(
    std::u16string_view text, const std::uint64_t* hashes, std::size_t length) const {
  std::u16string_view key = text.substr(0, length);
  for (;;) {
    if (Entry* const* found = prefixes_->Find(key, {}, hashes[key.size()])) return *found;
    std::optional<Parent> parent = ParentOf(key);
    if (!parent) return nullptr;
    key = key.substr(0, parent->length);
    if (parent->slash) {
      // A "/" after "://" is no prefix of the text; that key ends with ":///" and is the walk's last.
      return FindEntryForKey(key, u"/");
    }
  }
}

KorOrbPLMAndVaultSiteSessionManager::Entry* KorOrbPLMAndVaultSiteSessionManager::FindEntryWalkingUp(
    const KorOrbUrl& url, std::size_t length) const {
  // The URL's text in a buffer of this call, and the hashes of its prefixes in one pass: every key of the
  // walk but possibly the last is a prefix of the text.
  const KorOrbUrlTextPieces pieces(url);
  const std::size_t n = pieces.size();
  // npos, the request for the whole text, becomes n here. A smaller length starts the walk at a
  // folder, and only that many units are hashed.
  if (length > n) length = n;
  constexpr std::size_t kOnStack = 512;
  char16_t unitsOnStack[kOnStack];
  std::uint64_t hashesOnStack[kOnStack + 1];
  std::vector<char16_t> unitsOnHeap;
  std::vector<std::uint64_t> hashesOnHeap;
  char16_t* units = unitsOnStack;
  std::uint64_t* hashes = hashesOnStack;
  // A text of 512 units still fits on the stack; 513 go to the heap. The hash arrays have one
  // element more than the text because the empty prefix has a hash too.
  if (n > kOnStack) {
    unitsOnHeap.resize(n);
    hashesOnHeap.resize(n + 1);
    units = unitsOnHeap.data();
    hashes = hashesOnHeap.data();
  }
  pieces.CopyTo(units);
  const std::u16string_view text(units, n);
  hashes[0] = kKorOrbPrefixHashSeed;
  for (std::size_t i = 0; i < length; ++i) hashes[i + 1] = KorOrbPrefixHashUnit(hashes[i], text[i]);
  if (Entry* found = FindEntryWalkingUp(text, hashes, length)) return found;
  const std::u16string& protocol = url.GetProtocol().Units();
  // The text form of the URL made of the protocol alone: protocol + ":///" ("fail" without protocol).
  return protocol.empty() ? FindEntryForKey(u"fail", {}) : FindEntryForKey(protocol, u":///");
}

KorOrbPLMAndVaultSiteSessionManager::Entry* KorOrbPLMAndVaultSiteSessionManager::FindEntryInChargeOf(
    const KorOrbUrl& url, KorOrbRouteMemo* memo) const {
  const std::u16string& protocol = url.GetProtocol().Units();
  if (IsBareProtocolFirst(protocol)) {
    if (Entry* found = FindEntryForKey(protocol, u":///")) return found;
  }
  // The walk from a text that is no key and does not end with "/" goes on from its folder, so the answer
  // for the folder, once known, serves every later URL of the same folder.
  if (memo != nullptr) {
    const std::optional<MemoKey> key = MemoKeyOf(url);
    // If some registered key is as long as this text, the URL itself might be that key and belong
    // to another site than its folder, so the memo is passed over and the full walk runs.
    if (key && !prefixes_->HoldsKeyOfLength(key->textLength)) {
      if (!memo->folders_) memo->folders_ = std::make_unique<KorOrbRouteMemo::Folder[]>(kMemoFolders);
      // Folder entries are raw pointers that may refer to an unregistered site once the generation
      // has moved on, so the slots are voided before any of them is read.
      if (memo->generation_ != generation_) {
        for (std::size_t i = 0; i < kMemoFolders; ++i) memo->folders_[i].used = false;
        memo->generation_ = generation_;
      }
      KorOrbRouteMemo::Folder& folder = memo->folders_[key->slot];
      const std::u16string_view identifierFolder =
          std::u16string_view(url.GetIdentifier().Units()).substr(0, key->folderUnits);
      if (folder.used && folder.protocol == url.GetProtocolKeyString() && folder.site == url.GetSite().Units() &&
          folder.identifierFolder == identifierFolder) {
        // Null is returned from the memo as well: a folder known to have no site is not walked
        // again. The cast only removes the const that the field's type adds.
        return static_cast<Entry*>(const_cast<void*>(folder.entry));
      }
      Entry* found = FindEntryWalkingUp(url, key->folderLength);
      folder.protocol = url.GetProtocolKeyString();
      folder.site.assign(url.GetSite().Units());
      folder.identifierFolder.assign(identifierFolder);
      // The slot is filled whatever it held before, and `used` is set last, once the other fields
      // describe the new folder.
      folder.entry = found;
      folder.used = true;
      return found;
    }
  }
  return FindEntryWalkingUp(url, std::u16string_view::npos);
}

KorIOrbSoftComponent* KorOrbPLMAndVaultSiteSessionManager::GetVaultSiteComponentInChargeOf(
    const KorOrbUrl& url) const {
  KorArkPerfProbe probe("GetVaultSiteComponentInChargeOf");
  Entry* found = FindEntryInChargeOf(url, nullptr);
  if (found == nullptr || found->component == nullptr) return nullptr;
  // The reference taken here is the caller's to release, so the component outlives an
  // unregistration of its site for as long as the caller keeps it.
  found->component->AddRef();
  return found->component;
}

KorIOrbSoftComponent* KorOrbPLMAndVaultSiteSessionManager::GetVaultSiteComponentInChargeOf(
    const KorOrbUrl& url, KorOrbRouteMemo& memo) const {
  KorArkPerfProbe probe("GetVaultSiteComponentInChargeOf");
  Entry* found = FindEntryInChargeOf(url, &memo);
  if (found == nullptr || found->component == nullptr) return nullptr;
  found->component->AddRef();
  return found->component;
}

KorIOrbSoftComponent* KorOrbPLMAndVaultSiteSessionManager::GetVaultSiteComponent(int index) const {
  Entry* entry = EntryAt(index);
  if (entry == nullptr || entry->component == nullptr) return nullptr;
  entry->component->AddRef();
  return entry->component;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::FindIndexOfVaultSiteInChargeofUrl(const KorOrbUrl& url,
                                                                               int& index) const {
  // Adopt takes over the reference that the lookup returned, without adding one. With no site in
  // charge the answer is S_FALSE and `index` is not written.
  KorArkSR<KorIOrbSoftComponent> component =
      KorArkSR<KorIOrbSoftComponent>::Adopt(GetVaultSiteComponentInChargeOf(url));
  if (!component) return S_FALSE;
  return GetVaultSiteIndexForComponent(component.get(), index);
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::GetVaultSiteIndexForComponent(
    const KorIOrbSoftComponent* component, int& index) const {
  if (component == nullptr) return E_FAIL;
  index = -1;
  // One component can be reached through different interface pointers, so sites are matched by the
  // object GetImpl(0) returns and not by pointer. The lowest matching index wins; `index` is -1
  // when none matches, but untouched for a null component.
  KorBaseUnknown* impl = const_cast<KorIOrbSoftComponent*>(component)->GetImpl(0);
  for (int i = 1; i <= VaultSiteCount(); ++i) {
    Entry* entry = EntryAt(i);
    if (entry != nullptr && entry->component != nullptr && entry->component->GetImpl(0) == impl) {
      index = i;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::FindIndexOfVaultSiteFromName(const KorUnicodeString& name,
                                                                          int& index) const {
  for (int i = 1; i <= VaultSiteCount(); ++i) {
    Entry* entry = EntryAt(i);
    if (entry == nullptr || entry->descriptor == nullptr) continue;
    KorUnicodeString entryName;
    entry->descriptor->ReadComponentName(entryName);
    if (entryName.IsEmpty()) continue;
    if (entryName.Compare(name) != 0) {
      index = i;
      return S_OK;
    }
  }
  // S_FALSE passes a SUCCEEDED test, so callers must compare with S_OK, as the registration does.
  // `index` is then unchanged.
  return S_FALSE;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::GetRegisteredVaultSites(
    KorListValKorUnicodeString& names) const {
  // The list must come in empty, so that clearing it after a failure cannot lose names of the
  // caller's.
  if (names.Size() != 0) return E_INVALIDARG;
  for (int i = 1; i <= VaultSiteCount(); ++i) {
    Entry* entry = EntryAt(i);
    if (entry == nullptr || entry->descriptor == nullptr) continue;
    KorUnicodeString name;
    HRESULT hr = entry->descriptor->ReadComponentName(name);
    if (FAILED(hr)) {
      names.RemoveAll();
      return hr;
    }
    // Unregistered sites are skipped, so a position in the list is not a site index: with site 2
    // of 3 gone, the second name is that of site 3.
    names.Append(name);
  }
  return S_OK;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::GetVaultSiteInformations(int index, KorUnicodeString& name,
                                                                      KorUnicodeString& componentName,
                                                                      KorUnicodeString& version) const {
  Entry* entry = EntryAt(index);
  // An unregistered or out-of-range index is refused before any of the three outputs is written.
  if (entry == nullptr || entry->descriptor == nullptr) return E_INVALIDARG;
  entry->descriptor->ReadComponentName(name);
  if (entry->component == nullptr) return E_INVALIDARG;
  componentName = entry->component->Get_ComponentName();
  version = entry->component->Get_Version();
  return S_OK;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::GetNoHistoryUuidRecord(KorUuid& uuid) const {
  uuid = noHistoryUuid_;
  return S_OK;
}

HRESULT KorOrbPLMAndVaultSiteSessionManager::SetNoHistoryUuidRecord(KorUuid uuid) {
  noHistoryUuid_ = uuid;
  return S_OK;
}
