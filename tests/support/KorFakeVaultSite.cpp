/*
 * Provides a scriptable component for tests: a class name is bound to a configuration, and objects
 * created under that name log their calls and answer as configured. Define stores the
 * configuration and registers CreateFake for the name; CreateFake later copies the configuration
 * into a new object. QueryInterface then exposes just the interfaces the configuration lists,
 * besides two basic ones. Most operations follow one pattern: record the arguments as text, run
 * the matching hook if there is one, otherwise return the result configured under the operation's
 * name. Classes and logs are shared between objects, each behind its own mutex.
 */
#include "tests/support/KorFakeVaultSite.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbHistoryToggle.h"
#include "ProtectedInterfaces/KorIOrbMassiveGetExtFactory.h"
#include "ProtectedInterfaces/KorIOrbMassiveSendExtFactory.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbURLStreamHandler.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorTie.h"

// Ties exist for all the interfaces, whatever a configuration offers; QueryInterface does the
// filtering. A new interface needs a tie here and, for AnswerAll to offer it, an entry in
// kAllInterfaces.
KOR_IMPLEMENT_CLASS(KorFakeVaultSite, KorBaseUnknown, KorGuid("c0ffee00-7e57-4a11-9f00-fa4e5a17e000"),
                    "KorOrbTestSupport")
KOR_REGISTER_TIE(KorIOrbSoftComponent, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentTransactionManager, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultAccess, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultAccessAsync, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultQuery, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbHardLinkManager, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultCheck, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbHistoryToggle, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbArchiveFileAccess, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbMassiveGetExtFactory, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbMassiveSendExtFactory, KorFakeVaultSite)
KOR_REGISTER_TIE(KorIOrbURLStreamHandler, KorFakeVaultSite)

namespace {

std::mutex& ClassesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Callers must hold ClassesMutex while they use the returned reference. The map is never deleted,
// so it can still be used while static objects are being destroyed.
std::map<std::string, KorFakeVaultSiteConfig>& Classes() {
  static auto* classes = new std::map<std::string, KorFakeVaultSiteConfig>;
  return *classes;
}
// Raised in the constructor and lowered in the destructor, so a test can compare the count before
// and after to find objects that were not released.
std::atomic<int> liveInstances{0};

// Returns null for a name that is not defined. The configuration is copied under the lock, so a
// later Define or Undefine does not alter objects that already exist.
KorBaseUnknown* CreateFake(const char* className) {
  KorFakeVaultSiteConfig config;
  {
    std::lock_guard<std::mutex> lock(ClassesMutex());
    auto it = Classes().find(className);
    if (it == Classes().end()) return nullptr;
    config = it->second;
  }
  return new KorFakeVaultSite(className, std::move(config));
}

std::string Text(const KorUnicodeString& s) {
  return s.ConvertToChar();
}
std::string Text(const KorOrbUrl& url) {
  return url.ToUnicodeString().ConvertToChar();
}
// Logs only whether a transaction was passed, which keeps the expected text free of pointer
// values.
std::string Text(const KorOrbTransaction* transaction) {
  return transaction ? "transaction" : "null";
}

std::string Text(const KorListPtrKorOrbUrl& urls) {
  std::string out;
  // These lists count from 1. A null entry is written as "null" so that its position shows: two
  // URLs around a null read "u1 null u2".
  for (int i = 1; i <= urls.Size(); ++i) {
    if (i > 1) out += " ";
    const KorOrbUrl* url = urls[i];
    out += url ? Text(*url) : "null";
  }
  return out;
}

// Writes the table as "key=value" entries joined by ';'. An entry that GetString does not return
// with S_OK appears as "<object>".
std::string Text(const KorOrbUnicodeStringHashtable& table) {
  KorListValKorUnicodeString keys;
  table.Keys(keys);
  std::vector<std::string> entries;
  for (int i = 1; i <= keys.Size(); ++i) {
    KorUnicodeString value;
    if (table.GetString(keys[i], value) == S_OK) {
      entries.push_back(Text(keys[i]) + "=" + Text(value));
    } else {
      entries.push_back(Text(keys[i]) + "=<object>");
    }
  }
  // Sorting makes the text independent of the order in which the table lists its keys: b=2 and a=1
  // always read "a=1;b=2".
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& e : entries) out += (out.empty() ? "" : ";") + e;
  return out;
}

// IID_KorIOrbSoftComponent is left out because Answers accepts it without a listing.
const IID* const kAllInterfaces[] = {
    &IID_KorIOrbSoftComponentLifeCycle,
    &IID_KorIOrbSoftComponentTransactionManager,
    &IID_KorIOrbVaultAccess,
    &IID_KorIOrbVaultAccessAsync,
    &IID_KorIOrbVaultQuery,
    &IID_KorIOrbVaultUrlLifeCycleManager,
    &IID_KorIOrbHardLinkManager,
    &IID_KorIOrbVaultCheck,
    &IID_KorIOrbHistoryToggle,
    &IID_KorIOrbArchiveFileAccess,
    &IID_KorIOrbMassiveGetExtFactory,
    &IID_KorIOrbMassiveSendExtFactory,
    &IID_KorIOrbURLStreamHandler,
};

}  // namespace

// ---- call log

void KorFakeVaultSiteCallLog::Record(KorFakeVaultSiteCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy, which later calls and Clear do not change.
std::vector<KorFakeVaultSiteCall> KorFakeVaultSiteCallLog::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> KorFakeVaultSiteCallLog::Operations(const std::string& className) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const KorFakeVaultSiteCall& c : calls_) {
    if (className.empty() || c.className == className) out.push_back(c.operation);
  }
  return out;
}

// The operation must match the recorded name exactly, suffix included: "CreateCopy" does not find
// "CreateCopy.Ext". An empty class name matches all classes.
std::vector<KorFakeVaultSiteCall> KorFakeVaultSiteCallLog::CallsOf(const std::string& operation,
                                                                   const std::string& className) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<KorFakeVaultSiteCall> out;
  for (const KorFakeVaultSiteCall& c : calls_) {
    if (c.operation == operation && (className.empty() || c.className == className)) out.push_back(c);
  }
  return out;
}

void KorFakeVaultSiteCallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

// ---- configuration

KorFakeVaultSiteConfig& KorFakeVaultSiteConfig::AnswerAll() {
  // Appends to what is already listed. Duplicates do no harm, since Answers only looks for a
  // match.
  for (const IID* iid : kAllInterfaces) interfaces.push_back(*iid);
  return *this;
}

// The key is the name under which the operation is logged. An operation without an entry succeeds,
// so a test lists only the results it wants to differ.
HRESULT KorFakeVaultSiteConfig::ResultOf(const std::string& operation) const {
  auto it = results.find(operation);
  return it == results.end() ? S_OK : it->second;
}

bool KorFakeVaultSiteConfig::Answers(const IID& iid) const {
  if (iid == IID_KorBaseUnknown || iid == IID_KorIOrbSoftComponent) return true;
  return std::find(interfaces.begin(), interfaces.end(), iid) != interfaces.end();
}

// ---- class definitions

void KorFakeVaultSite::Define(const std::string& className, KorFakeVaultSiteConfig config) {
  {
    // The configuration goes in before the name is registered; the other way round, an object
    // requested in between would find no configuration and CreateFake would return null. The lock
    // ends before the dictionary call, so the dictionary never runs under ClassesMutex. Defining a
    // name again replaces its configuration for objects created later.
    std::lock_guard<std::mutex> lock(ClassesMutex());
    Classes()[className] = std::move(config);
  }
  KorFillDictionary(className.c_str(), &CreateFake);
}

void KorFakeVaultSite::Undefine(const std::string& className) {
  // Reverses the order of Define: the name leaves the dictionary first, then its configuration
  // goes. Existing objects carry on with their own copies.
  KorRemoveFromDictionary(className.c_str());
  std::lock_guard<std::mutex> lock(ClassesMutex());
  Classes().erase(className);
}

int KorFakeVaultSite::LiveInstances() {
  return liveInstances.load();
}

// Gives a test access to the fake behind an interface pointer. The class check guards the
// static_cast, so an object of another class yields null, as does a null argument.
KorFakeVaultSite* KorFakeVaultSite::From(KorBaseUnknown* object) {
  if (object == nullptr) return nullptr;
  KorBaseUnknown* impl = object->GetImpl(0);
  return impl->IsA("KorFakeVaultSite") ? static_cast<KorFakeVaultSite*>(impl) : nullptr;
}

KorFakeVaultSiteClass::KorFakeVaultSiteClass(std::string className, KorFakeVaultSiteConfig config)
    : className_(std::move(className)) {
  // Uses the member because the parameter has already been moved from. The definition lasts as
  // long as this object; two of them must not share a name, since the first one destroyed would
  // undefine it for both.
  KorFakeVaultSite::Define(className_, std::move(config));
}

KorFakeVaultSiteClass::~KorFakeVaultSiteClass() {
  KorFakeVaultSite::Undefine(className_);
}

// ---- the component

KorFakeVaultSite::KorFakeVaultSite(std::string className, KorFakeVaultSiteConfig config)
    : className_(std::move(className)), config_(std::move(config)), properties_(config_.properties) {
  // Guarantees a log, so Record needs no null check. A log set in the configuration is shared by
  // the objects made from it; without one, each object gets a log of its own. properties_ is a
  // separate working copy as well, so Set_Property affects this object alone.
  if (!config_.log) config_.log = std::make_shared<KorFakeVaultSiteCallLog>();
  ++liveInstances;
}

KorFakeVaultSite::~KorFakeVaultSite() {
  --liveInstances;
}

HRESULT KorFakeVaultSite::QueryInterface(const IID& iid, void** out) {
  KOR_ASSERT(out != nullptr, "out");
  // Refuses an interface before the ties are asked, so a test can present a component that lacks,
  // say, IID_KorIOrbVaultCheck although the class implements it.
  if (!config_.Answers(iid)) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return QueryInterfaceThroughTies(iid, out);
}

void KorFakeVaultSite::Record(const char* operation, std::vector<std::string> arguments) const {
  config_.log->Record(KorFakeVaultSiteCall{className_, operation, std::move(arguments)});
}

KorUnicodeString KorFakeVaultSite::Get_ComponentName() const {
  Record("Get_ComponentName");
  return KorUnicodeString(config_.componentName);
}

KorUnicodeString KorFakeVaultSite::Get_Version() const {
  Record("Get_Version");
  return KorUnicodeString(config_.version);
}

// An unknown name gives S_FALSE and leaves value untouched, unless a result is configured for
// "Get_Property". For a known name value is filled in first, so a configured failure still comes
// with the text.
HRESULT KorFakeVaultSite::Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const {
  Record("Get_Property", {Text(name)});
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  auto it = properties_.find(Text(name));
  if (it == properties_.end())
    return config_.results.count("Get_Property") ? config_.ResultOf("Get_Property") : S_FALSE;
  value = KorUnicodeString(it->second);
  return config_.ResultOf("Get_Property");
}

HRESULT KorFakeVaultSite::Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const {
  Record("Set_Property", {Text(name), Text(value)});
  HRESULT hr = config_.ResultOf("Set_Property");
  // A configured failure leaves the stored value unchanged, as a component that rejects the
  // property would.
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> lock(propertiesMutex_);
    properties_[Text(name)] = Text(value);
  }
  return hr;
}

HRESULT KorFakeVaultSite::Init(const KorOrbUnicodeStringHashtable& initParameters) {
  // The text is kept before the hook runs, so it is available even when initialization fails.
  initParameters_ = Text(initParameters);
  Record("Init", {initParameters_});
  if (config_.init) return config_.init(initParameters);
  return config_.ResultOf("Init");
}

HRESULT KorFakeVaultSite::Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters) {
  Record("Shutdown", {Text(shutdownParameters)});
  return config_.ResultOf("Shutdown");
}

HRESULT KorFakeVaultSite::StartTransaction(KorOrbTransaction* transaction) {
  Record("StartTransaction", {Text(transaction)});
  return config_.ResultOf("StartTransaction");
}

HRESULT KorFakeVaultSite::EndTransaction(KorOrbTransaction* transaction) {
  Record("EndTransaction", {Text(transaction)});
  return config_.ResultOf("EndTransaction");
}

HRESULT KorFakeVaultSite::OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                         KorOrbTransaction* transaction) {
  Record("OpenConnection", {Text(url), Text(transaction)});
  // The hook decides both the connection and the result, and a result configured for this
  // operation is then ignored. Without a hook the connection is left as it came.
  if (config_.openConnection) return config_.openConnection(url, connection, transaction);
  return config_.ResultOf("OpenConnection");
}

// This const overload and the non-const one share the createCopy hook but log and look up results
// under different names, so a test can tell which was called and fail only one: a result for
// "CreateCopy.Ext" does not affect this method.
HRESULT KorFakeVaultSite::CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const {
  Record("CreateCopy", {Text(transaction)});
  if (config_.createCopy) return config_.createCopy(copier, transaction);
  // Without a hook the caller gets a null copier even when the result is S_OK; a test that needs a
  // working copier must set the hook.
  copier = nullptr;
  return config_.ResultOf("CreateCopy");
}

// The ".Access" suffix separates this overload from the one without a KorUuid, while both use the
// createCopyAsync hook. The identifier is neither logged nor passed on.
HRESULT KorFakeVaultSite::CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid&) const {
  Record("CreateCopyAsync.Access");
  if (config_.createCopyAsync) return config_.createCopyAsync(copier);
  copier = nullptr;
  return config_.ResultOf("CreateCopyAsync.Access");
}

HRESULT KorFakeVaultSite::GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const {
  Record("GetSizeOfStreams", {Text(urls)});
  // The sizes are filled in by the hook alone; without it the argument is not touched.
  if (config_.getSizeOfStreams) return config_.getSizeOfStreams(urls, sizes);
  return config_.ResultOf("GetSizeOfStreams");
}

HRESULT KorFakeVaultSite::GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const {
  Record("GetStreamMD5", {Text(url)});
  if (config_.getStreamMD5) return config_.getStreamMD5(url, digest);
  return config_.ResultOf("GetStreamMD5");
}

HRESULT KorFakeVaultSite::CheckStreamIntegrity(const KorOrbUrl& url) const {
  Record("CheckStreamIntegrity", {Text(url)});
  return config_.ResultOf("CheckStreamIntegrity");
}

HRESULT KorFakeVaultSite::CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier) {
  Record("CreateCopyAsync");
  if (config_.createCopyAsync) return config_.createCopyAsync(copier);
  copier = nullptr;
  return config_.ResultOf("CreateCopyAsync");
}

HRESULT KorFakeVaultSite::QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction) {
  Record("QueryUrl", {Text(url), Text(transaction)});
  return config_.ResultOf("QueryUrl");
}

HRESULT KorFakeVaultSite::CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                                  KorOrbTransaction* transaction) {
  Record("CreateUrlFromUrlPattern", {Text(pattern), Text(transaction)});
  // The transaction is logged but not passed to the hook, so the log is the place to check it.
  // CloneURL does the same.
  if (config_.createUrlFromUrlPattern) return config_.createUrlFromUrlPattern(pattern, created);
  return config_.ResultOf("CreateUrlFromUrlPattern");
}

HRESULT KorFakeVaultSite::CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                                   KorOrbTransaction* transaction) {
  Record("CloneURL", {Text(source), Text(pattern), Text(transaction)});
  if (config_.cloneURL) return config_.cloneURL(source, pattern, created);
  return config_.ResultOf("CloneURL");
}

HRESULT KorFakeVaultSite::ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction) {
  Record("ReleaseURL", {Text(url), Text(transaction)});
  return config_.ResultOf("ReleaseURL");
}

HRESULT KorFakeVaultSite::UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
  Record("UrlPrefixToRegister");
  // An empty optional appends a null pointer, which lets a test see how its caller copes with such
  // an entry. The prefixes are appended even when the configured result is a failure.
  for (const std::optional<std::string>& text : config_.prefixes) {
    prefixes.Append(text ? new KorOrbUrl(KorUnicodeString(*text)) : nullptr);
  }
  return config_.ResultOf("UrlPrefixToRegister");
}

HRESULT KorFakeVaultSite::SupportLargeFile(const KorOrbUrl& url) {
  Record("SupportLargeFile", {Text(url)});
  return config_.ResultOf("SupportLargeFile");
}

HRESULT KorFakeVaultSite::ComputeURLForLargeFileAccess(const KorUnicodeString& identifier,
                                                       KorOrbUrl& largeFileUrl) {
  Record("ComputeURLForLargeFileAccess", {Text(identifier)});
  if (config_.computeURLForLargeFileAccess)
    return config_.computeURLForLargeFileAccess(identifier, largeFileUrl);
  return config_.ResultOf("ComputeURLForLargeFileAccess");
}

HRESULT KorFakeVaultSite::ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path) {
  Record("ConvertHardLinkUrlToPath", {Text(url)});
  if (config_.convertHardLinkUrlToPath) return config_.convertHardLinkUrlToPath(url, path);
  return config_.ResultOf("ConvertHardLinkUrlToPath");
}

HRESULT KorFakeVaultSite::CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports) {
  Record("CheckURLs", {Text(urls)});
  if (config_.checkURLs) return config_.checkURLs(urls, reports);
  return config_.ResultOf("CheckURLs");
}

HRESULT KorFakeVaultSite::ToggleHistory(unsigned char enabled) {
  // std::to_string takes the value as a number, so 1 is logged as "1" and not as the character
  // with code 1.
  Record("ToggleHistory", {std::to_string(enabled)});
  return config_.ResultOf("ToggleHistory");
}

HRESULT KorFakeVaultSite::GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes) {
  Record("GetSizeOfAWStream", {Text(url)});
  if (config_.getSizeOfAWStream) return config_.getSizeOfAWStream(url, sizes);
  return config_.ResultOf("GetSizeOfAWStream");
}

// The non-const counterpart of CreateCopy, with the same hook and the same null copier when no
// hook is set.
HRESULT KorFakeVaultSite::CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) {
  Record("CreateCopy.Ext", {Text(transaction)});
  if (config_.createCopy) return config_.createCopy(copier, transaction);
  copier = nullptr;
  return config_.ResultOf("CreateCopy.Ext");
}

HRESULT KorFakeVaultSite::CreateSend(KorIOrbMassiveSend*& sender, KorOrbTransaction* transaction) {
  Record("CreateSend", {Text(transaction)});
  if (config_.createSend) return config_.createSend(sender, transaction);
  // As with the copiers, the pointer is cleared when no hook supplies a sender.
  sender = nullptr;
  return config_.ResultOf("CreateSend");
}

HRESULT KorFakeVaultSite::OpenStream(const KorOrbUrl& url, KorILockBytes2*& stream) {
  Record("OpenStream", {Text(url)});
  // Only the hook can supply a stream; the configured result alone leaves the caller's pointer as
  // it was.
  if (config_.openStream) return config_.openStream(url, stream);
  return config_.ResultOf("OpenStream");
}
