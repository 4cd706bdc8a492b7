// KorFakeVaultSite: a configurable vault-site component for tests, made by class name through the real
// object model (KorCreateClassInstance).
//
// A test defines a class name with a configuration (KorFakeVaultSiteConfig): which interfaces the
// component answers, the result of each operation, the URL prefixes it registers, its name, version
// and properties, optional hooks that fill out-parameters, and the call log that receives every call.
// Any number of class names may be defined at once, each with its own configuration; every component
// created under a name takes a copy of that name's configuration at creation.
//
//   auto log = std::make_shared<KorFakeVaultSiteCallLog>();
//   KorFakeVaultSiteClass site("TestSiteA", KorFakeVaultSiteConfig()
//                                               .Answer({IID_KorIOrbSoftComponentLifeCycle,
//                                                        IID_KorIOrbVaultUrlLifeCycleManager})
//                                               .Prefix("file:///C:/data/")
//                                               .Result("Init", S_OK)
//                                               .Log(log));
//   ... KorCreateClassInstance("TestSiteA", nullptr, 0, IID_KorIOrbSoftComponent, &out) ...
//   EXPECT_EQ(log->Operations(), (std::vector<std::string>{"Init", "UrlPrefixToRegister"}));
//
// Every component answers KorBaseUnknown and KorIOrbSoftComponent; the others only when configured.
// Operations without a hook answer the configured result (S_OK when none is configured) and leave
// their out-parameters alone, except for these defaults:
//   Get_ComponentName / Get_Version  the configured texts;
//   Get_Property                     the stored property (S_OK) or S_FALSE when unknown (value unchanged);
//   Set_Property                     stores the property in this component;
//   UrlPrefixToRegister              appends one new KorOrbUrl per configured prefix (a null pointer for
//                                    a NullPrefix entry), whatever the configured result;
//   CreateCopy / CreateSend / CreateCopyAsync  set the out-pointer to null.
// With a hook set, the hook's answer is the operation's result (the configured result is not used).
//
// Operation names are the interfaces' operation names, except for the two operations that share a name
// with another: KorIOrbVaultAccess::CreateCopyAsync is "CreateCopyAsync.Access" and
// KorIOrbMassiveGetExtFactory::CreateCopy is "CreateCopy.Ext" (for results and in the log).
//
// Calls are recorded before they are answered, in order, as (class name, operation, argument texts).
// Argument texts: a URL is its text form ("fail" when unset); a URL list is its URL texts joined by
// " " ("null" for a null entry); a property table is its "key=value" entries sorted by key and joined by
// ";" (an object entry shows as "key=<object>"); a transaction pointer is "null" or "transaction";
// strings are their UTF-8 text; other values their decimal text. Operations without arguments record
// none.
//
// Extending: a new interface needs a tie line in KorFakeVaultSite.cpp and the member operations below;
// a new kind of fake object (massive copier, sender, asynchronous copier) goes in a header of its own in
// tests/support and is handed out by the matching hook (createCopy, createSend, createCopyAsync).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"

// One recorded call.
struct KorFakeVaultSiteCall {
  std::string className;               // the class name the component was created under
  std::string operation;               // the operation's name, e.g. "Init", "OpenConnection"
  std::vector<std::string> arguments;  // argument texts, see the header comment
};

// A thread-safe, ordered record of calls; several components (and other fakes) may share one.
class KorFakeVaultSiteCallLog {
 public:
  void Record(KorFakeVaultSiteCall call);
  std::vector<KorFakeVaultSiteCall> Calls() const;
  // Operation names in call order; with a class name, only that class's calls.
  std::vector<std::string> Operations(const std::string& className = "") const;
  // Calls of one operation (optionally of one class), in order.
  std::vector<KorFakeVaultSiteCall> CallsOf(const std::string& operation,
                                            const std::string& className = "") const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<KorFakeVaultSiteCall> calls_;
};

// The configuration of one fake class name. Setters answer *this so that a configuration is one
// expression.
struct KorFakeVaultSiteConfig {
  // Marks a null entry in the prefix list handed out by UrlPrefixToRegister.
  static constexpr const char* kNullPrefix = nullptr;

  std::vector<IID> interfaces;             // answered besides KorBaseUnknown and KorIOrbSoftComponent
  std::map<std::string, HRESULT> results;  // per operation name; S_OK when absent
  std::vector<std::optional<std::string>> prefixes;  // URL texts; nullopt gives a null list entry
  std::string componentName = "KorFakeVaultSite";
  std::string version = "1.0";
  std::map<std::string, std::string> properties;  // initial properties of Get_Property / Set_Property
  std::shared_ptr<KorFakeVaultSiteCallLog> log;   // where calls go; a private log when null

  // Hooks for operations whose out-parameters a test wants filled, or whose side effects it needs (init:
  // a component that consults the registry while it starts); the hook's answer is the result.
  std::function<HRESULT(const KorOrbUnicodeStringHashtable&)> init;
  std::function<HRESULT(const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*)> openConnection;
  std::function<HRESULT(KorIOrbMassiveCopy*&, KorOrbTransaction*)> createCopy;  // both CreateCopy
  std::function<HRESULT(KorIOrbMassiveSend*&, KorOrbTransaction*)> createSend;
  std::function<HRESULT(KorIOrbMassiveCopyAsync*&)> createCopyAsync;  // both CreateCopyAsync
  std::function<HRESULT(KorListPtrKorOrbUrl&, KorOrbStreamSizes&)> getSizeOfStreams;
  std::function<HRESULT(const KorOrbUrl&, KorMD5&)> getStreamMD5;
  std::function<HRESULT(const KorOrbUrl&, KorOrbStreamSizes&)> getSizeOfAWStream;
  std::function<HRESULT(const KorOrbUrl&, KorOrbUrl&)> createUrlFromUrlPattern;
  std::function<HRESULT(const KorOrbUrl&, const KorOrbUrl&, KorOrbUrl&)> cloneURL;
  std::function<HRESULT(const KorUnicodeString&, KorOrbUrl&)> computeURLForLargeFileAccess;
  std::function<HRESULT(const KorOrbUrl&, KorUnicodeString&)> convertHardLinkUrlToPath;
  std::function<HRESULT(const KorListPtrKorOrbUrl&, KorListValKorOrbReport&)> checkURLs;
  std::function<HRESULT(const KorOrbUrl&, KorILockBytes2*&)> openStream;

  KorFakeVaultSiteConfig& Answer(std::initializer_list<IID> iids) {
    interfaces.insert(interfaces.end(), iids.begin(), iids.end());
    return *this;
  }
  // Answers every interface the fake implements.
  KorFakeVaultSiteConfig& AnswerAll();
  KorFakeVaultSiteConfig& Result(const std::string& operation, HRESULT hr) {
    results[operation] = hr;
    return *this;
  }
  KorFakeVaultSiteConfig& Prefix(const char* urlText) {
    if (urlText == nullptr) {
      prefixes.emplace_back(std::nullopt);
    } else {
      prefixes.emplace_back(urlText);
    }
    return *this;
  }
  KorFakeVaultSiteConfig& Named(const std::string& name, const std::string& ver = "1.0") {
    componentName = name;
    version = ver;
    return *this;
  }
  KorFakeVaultSiteConfig& Property(const std::string& name, const std::string& value) {
    properties[name] = value;
    return *this;
  }
  KorFakeVaultSiteConfig& Log(std::shared_ptr<KorFakeVaultSiteCallLog> callLog) {
    log = std::move(callLog);
    return *this;
  }
  // The result configured for an operation (S_OK when none).
  HRESULT ResultOf(const std::string& operation) const;
  bool Answers(const IID& iid) const;
};

// The fake component. Its members are the operations of the vault-site interfaces, bound to them by
// ties; tests reach an instance with From().
class KorFakeVaultSite : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  // Defines (or redefines) a class name; components created afterwards under that name use `config`.
  static void Define(const std::string& className, KorFakeVaultSiteConfig config);
  // Forgets a class name: KorCreateClassInstance fails for it afterwards. Live components stay valid.
  static void Undefine(const std::string& className);
  // Number of fake components alive in the process (all class names).
  static int LiveInstances();
  // The fake behind an interface pointer of one, or null for another object.
  static KorFakeVaultSite* From(KorBaseUnknown* object);

  KorFakeVaultSite(std::string className, KorFakeVaultSiteConfig config);
  ~KorFakeVaultSite() override;

  HRESULT QueryInterface(const IID& iid, void** out) override;
  using KorBaseUnknown::QueryInterface;

  const std::string& CreatedAs() const { return className_; }
  const KorFakeVaultSiteConfig& Config() const { return config_; }
  // This component's own configuration, for a test that changes its behaviour after creation (for
  // example a result that differs at unregistration). REQUIRES: no concurrent call on the component.
  KorFakeVaultSiteConfig& Configure() { return config_; }
  // The text of the table received by Init (see the header comment), empty before Init.
  const std::string& InitParameters() const { return initParameters_; }

  // KorIOrbSoftComponent
  KorUnicodeString Get_ComponentName() const;
  KorUnicodeString Get_Version() const;
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const;
  HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const;
  // KorIOrbSoftComponentLifeCycle
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters);
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters);
  // KorIOrbSoftComponentTransactionManager
  HRESULT StartTransaction(KorOrbTransaction* transaction);
  HRESULT EndTransaction(KorOrbTransaction* transaction);
  // KorIOrbVaultAccess
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction);
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const;
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const;
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const;
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;
  // KorIOrbVaultAccessAsync
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier);
  // KorIOrbVaultQuery
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);
  // KorIOrbVaultUrlLifeCycleManager
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction);
  HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction);
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes);
  // KorIOrbHardLinkManager
  HRESULT SupportLargeFile(const KorOrbUrl& url);
  HRESULT ComputeURLForLargeFileAccess(const KorUnicodeString& identifier, KorOrbUrl& largeFileUrl);
  HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path);
  // KorIOrbVaultCheck
  HRESULT CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports);
  // KorIOrbHistoryToggle
  HRESULT ToggleHistory(unsigned char enabled);
  // KorIOrbArchiveFileAccess
  HRESULT GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes);
  // KorIOrbMassiveGetExtFactory
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction);
  // KorIOrbMassiveSendExtFactory
  HRESULT CreateSend(KorIOrbMassiveSend*& sender, KorOrbTransaction* transaction);
  // KorIOrbURLStreamHandler
  HRESULT OpenStream(const KorOrbUrl& url, KorILockBytes2*& stream);

 private:
  void Record(const char* operation, std::vector<std::string> arguments = {}) const;

  std::string className_;
  KorFakeVaultSiteConfig config_;
  mutable std::mutex propertiesMutex_;
  mutable std::map<std::string, std::string> properties_;
  std::string initParameters_;
};

// Defines a fake class name for the life of the object (Undefine at destruction).
class KorFakeVaultSiteClass {
 public:
  KorFakeVaultSiteClass(std::string className, KorFakeVaultSiteConfig config);
  ~KorFakeVaultSiteClass();
  KorFakeVaultSiteClass(const KorFakeVaultSiteClass&) = delete;
  KorFakeVaultSiteClass& operator=(const KorFakeVaultSiteClass&) = delete;
  const std::string& Name() const { return className_; }

 private:
  std::string className_;
};
