// KorOrbPLMAndVaultSiteSessionManager: the process-wide registry of vault sites.
//
// It keeps one entry per registered vault site (its descriptor, owned, and one reference on its running
// component) in a table whose 1-based positions are the sites' indexes, maps URL prefix texts to
// entries, and answers which component is in charge of a URL. Slots are emptied at unregistration and
// never reused, so an index stays valid for the life of the process.
//
// Routing (GetVaultSiteComponentInChargeOf) costs one hash lookup of a text key per level of the URL's
// path, whatever the number of registered sites; the keys are hashed in one pass over the URL's text and
// looked up in place, without building a string per level.
//
// No lock: registration and unregistration must not run concurrently with lookups. The first call of
// GetSessionManager is thread-safe; a component that calls it from its Init while the built-in sites
// are being registered gets the instance being filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KorIOrbSoftComponent;
class KorListValKorUnicodeString;
class KorOrbUrl;
class KorOrbVaultSiteDescriptorDefinition;

// What a run of routing lookups over URLs of a few folders learns: the sites in charge of the last
// folders routed (a folder is a URL's text up to its last "/"), a handful of them at a time, so that URLs
// of folders met in turn (items of several sites interleaved) are still routed once per folder. One per
// run and caller (massive transfers keep one for their sources and one for their targets); holds no
// reference; forgets what it knew when the registry changes. Not copyable; one thread at a time.
class KOR_ORB_API KorOrbRouteMemo {
 public:
  KorOrbRouteMemo();
  ~KorOrbRouteMemo();
  KorOrbRouteMemo(const KorOrbRouteMemo&) = delete;
  KorOrbRouteMemo& operator=(const KorOrbRouteMemo&) = delete;

 private:
  friend class KorOrbPLMAndVaultSiteSessionManager;
  struct Folder;                     // one folder and its site (the registry's source file)
  std::unique_ptr<Folder[]> folders_;  // made at the first use
  std::uint64_t generation_ = 0;       // the registry's generation when filled; 0: empty
};

class KOR_ORB_API KorOrbPLMAndVaultSiteSessionManager {
 public:
  // The process-wide registry. The first call creates it and registers the built-in vault sites "File",
  // "FileNoCache", "FileLF" and, unless "NO_RUX_PAVO" is set, "Pavo"; a built-in site whose component
  // cannot be made is logged and left out. Never destroyed by the library.
  static KorOrbPLMAndVaultSiteSessionManager* GetSessionManager();

  // An empty registry without built-in sites (the process-wide one is made by GetSessionManager; tests
  // and tools make their own).
  KorOrbPLMAndVaultSiteSessionManager();
  // Unregisters the file, file-without-cache and large-file sites (the only path that may remove the
  // file site), then frees every remaining entry: descriptors deleted, component references released.
  ~KorOrbPLMAndVaultSiteSessionManager();
  // The table owns its entries: a copy sharing them would free them twice.
  KorOrbPLMAndVaultSiteSessionManager(const KorOrbPLMAndVaultSiteSessionManager&) = delete;
  KorOrbPLMAndVaultSiteSessionManager& operator=(const KorOrbPLMAndVaultSiteSessionManager&) = delete;

  // S_OK; nothing else.
  HRESULT Init();

  // Registers the built-in sites into their index fields, in this order: "File", "FileNoCache",
  // "FileLF" and, when the "NO_RUX_PAVO" switch is off, "Pavo". Results are not checked: a site that
  // fails is logged and missing, its index keeps its initial value. GetSessionManager does this once.
  void RegisterBuiltInVaultSites();

  // Registers the vault site that `descriptor` declares, taking ownership of the descriptor in every
  // case (null aside). Results:
  //   S_OK with `index` of the earlier site when the name is already registered (the new descriptor is
  //     destroyed, whatever class it declares); S_OK with the file site's index when the descriptor
  //     declares the file component under another name than "File"/"FileNoCache";
  //   the result of the component's UrlPrefixToRegister, with `index` set, after a new registration;
  //   a published "ERR_PLMAndVaultSiteManager.InternalError" failure for a null descriptor, and (return
  //     code E_FAIL, table unchanged, `index` unchanged) when the component cannot be made or
  //     initialised; the same error with the prefix call's result when the site's prefixes cannot be
  //     had: the site then stays registered, with `index` set, reachable by index and name only.
  HRESULT RegisterVaultSiteDescriptorDefinition(KorOrbVaultSiteDescriptorDefinition* descriptor, int& index);

  // Build and register the descriptor of one built-in site; `index` receives the site's index on
  // success. E_OUTOFMEMORY when the descriptor cannot be made; on a failed declaration or registration,
  // logs "Unable to register <site> vault Site" (id "ORB_001") and answers the failure.
  HRESULT RegisterVaultSiteFile(int& index);
  HRESULT RegisterVaultSiteFileNoCache(int& index);
  // The property "Zan.SessionCacheHead" is the "KorTemp" folder followed by "/LargeFileWorkingDir".
  HRESULT RegisterVaultSiteLargeFile(int& index);
  HRESULT RegisterVaultSitePavo(int& index);

  // Shuts the site of `index` down and empties its slot. Published failures:
  //   "ERR_PLMAndVaultSiteManager.InternalError" for an index outside 1..count or an entry without
  //     descriptor; the same with the component's result when its prefixes cannot be had (the slot is
  //     emptied, the component is released without Shutdown) or Shutdown fails;
  //   "ERR_PLMAndVaultSiteManager.ComponentAlreadyShutdown" for an empty slot;
  //   "ERR_PLMAndVaultSiteManager.OperationNotAuthorized" for the file site while the registry lives.
  // Otherwise the result of the component's Shutdown (S_OK without a life-cycle interface).
  HRESULT UnregisterVaultSiteDescriptor(int index);

  // The component in charge of `url`, with a reference for the caller, or null. For the protocols "PW",
  // "AW", "pel" and "pavo" the site registered under protocol + ":///" wins; otherwise the longest
  // registered prefix of the URL's text, walking up one path level at a time (RemoveElementofPath), then
  // protocol + ":///".
  KorIOrbSoftComponent* GetVaultSiteComponentInChargeOf(const KorOrbUrl& url) const;

  // The same answer as GetVaultSiteComponentInChargeOf(url). A URL of a folder the memo knows is routed
  // without hashing its text when no prefix is as long as its text (else by its own text first); another
  // updates the memo. REQUIRES: no registration runs during the call.
  KorIOrbSoftComponent* GetVaultSiteComponentInChargeOf(const KorOrbUrl& url, KorOrbRouteMemo& memo) const;
  // The component of `index` with a reference for the caller; null outside 1..count or for an empty slot.
  KorIOrbSoftComponent* GetVaultSiteComponent(int index) const;
  // S_FALSE when no site is in charge of `url`; else GetVaultSiteIndexForComponent's result.
  HRESULT FindIndexOfVaultSiteInChargeofUrl(const KorOrbUrl& url, int& index) const;
  // E_FAIL for a null component; else `index` = -1, then the first entry whose component has the same
  // implementation (GetImpl(0)) gives the index and S_OK; E_FAIL when none does.
  HRESULT GetVaultSiteIndexForComponent(const KorIOrbSoftComponent* component, int& index) const;
  // S_OK with the index of the first site of that name (platform comparison); S_FALSE, `index`
  // unchanged, when none.
  HRESULT FindIndexOfVaultSiteFromName(const KorUnicodeString& name, int& index) const;
  // Appends the name of every registered site in index order, S_OK. E_INVALIDARG, list unchanged, when
  // the list is not empty; a failure to read a name empties the list and is answered.
  HRESULT GetRegisteredVaultSites(KorListValKorUnicodeString& names) const;
  // For a registered index: the descriptor name, the component's name and version, S_OK. E_INVALIDARG
  // otherwise (`name` may already have been written).
  HRESULT GetVaultSiteInformations(int index, KorUnicodeString& name, KorUnicodeString& componentName,
                                   KorUnicodeString& version) const;

  // The no-history record (the null UUID until set). Both answer S_OK.
  HRESULT GetNoHistoryUuidRecord(KorUuid& uuid) const;
  HRESULT SetNoHistoryUuidRecord(KorUuid uuid);

  // One step of the prefix walk: `parent` is the prefix one level above `path`, S_OK; E_FAIL (parent
  // unchanged) when there is none: `path` ends with ":///" or holds no "/". A path ending with "/" loses
  // its trailing "/" characters; another is cut just after its last "/", and a cut ending with "://"
  // gains one "/".
  static HRESULT RemoveElementofPath(const KorUnicodeString& path, KorUnicodeString& parent);

  // Indexes of the built-in sites: 0 (-1 for "Pavo") while not registered.
  int FileVaultSiteIndex() const { return fileIndex_; }
  int FileNoCacheVaultSiteIndex() const { return fileNoCacheIndex_; }
  int LargeFileVaultSiteIndex() const { return largeFileIndex_; }
  int PavoVaultSiteIndex() const { return pavoIndex_; }
  // Number of table slots (occupied or not): the highest index given so far.
  int VaultSiteCount() const { return static_cast<int>(table_.size()); }
  // Number of prefix keys currently mapped.
  int PrefixCount() const;

 private:
  struct Entry;
  struct Prefixes;  // the prefix map (OrbCoreSession/KorOrbPrefixTable.h, internal)
  struct EntryDeleter {
    void operator()(Entry* entry) const;
  };
  using EntryPtr = std::unique_ptr<Entry, EntryDeleter>;

  // Creates and initialises the component of a new entry; null when it cannot.
  static KorIOrbSoftComponent* CreateComponent(const KorOrbVaultSiteDescriptorDefinition& descriptor);
  // Collects the prefixes of a freshly appended entry into the prefix map.
  HRESULT RegisterPrefixes(Entry* entry);
  // Removes the prefixes the component answers, then any key still mapped to the entry.
  HRESULT UnregisterPrefixes(Entry* entry);
  // Builds a built-in site's descriptor, registers it, and logs `failureText` on failure.
  HRESULT RegisterBuiltIn(const char* name, const char* componentClass,
                          const std::vector<std::pair<KorUnicodeString, KorUnicodeString>>& properties,
                          const char* failureText, int& index);
  // The entry mapped to the key head + tail, or null.
  Entry* FindEntryForKey(std::u16string_view head, std::u16string_view tail) const;
  // The entry of the first mapped key of the walk up from the first `length` units of `text` (that key,
  // then each parent), or null; hashes[i] is the hash of the first i units.
  Entry* FindEntryWalkingUp(std::u16string_view text, const std::uint64_t* hashes, std::size_t length) const;
  // The entry of the walk up from the first `length` units of the text of `url` (all of it: `length` is
  // npos), then of the bare protocol key; or null.
  Entry* FindEntryWalkingUp(const KorOrbUrl& url, std::size_t length) const;
  // The entry in charge of `url` (the routing rule of GetVaultSiteComponentInChargeOf), or null.
  Entry* FindEntryInChargeOf(const KorOrbUrl& url, KorOrbRouteMemo* memo) const;
  Entry* EntryAt(int index) const;

  std::vector<EntryPtr> table_;         // slot i-1 holds index i; null when empty
  std::unique_ptr<Prefixes> prefixes_;  // prefix text -> entry (not owned)
  std::uint64_t generation_ = 1;       // grows at each change of the table or the prefix map
  int shuttingDown_ = 0;
  int fileIndex_ = 0;
  int largeFileIndex_ = 0;
  int fileNoCacheIndex_ = 0;
  int pavoIndex_ = -1;
  KorUuid noHistoryUuid_;

  static KorOrbPLMAndVaultSiteSessionManager* _instance;
};
