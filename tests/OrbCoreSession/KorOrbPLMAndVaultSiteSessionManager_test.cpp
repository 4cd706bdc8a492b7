// The vault-site registry: registration, routing, unregistration and lookups, over fake components
// created by class name.
#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorError.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeVaultSite.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Registry = KorOrbPLMAndVaultSiteSessionManager;
using Component = KorArkSR<KorIOrbSoftComponent>;

// The registry publishes several different failures under this id, so the tests also compare the
// return code where it tells cases apart.
constexpr const char* kInternalError = "ERR_PLMAndVaultSiteManager.InternalError";
constexpr const char* kInitFailureText = "Could not initialize the ORB soft component, pObject is null!!";

// Builds a descriptor on the heap; a null `componentClass` leaves the class undeclared. The tests
// hand the pointer straight to the registration and do not touch it afterwards.
KorOrbVaultSiteDescriptorDefinition* Descriptor(
    const char* name, const char* componentClass,
    std::vector<std::pair<const char*, const char*>> properties = {}) {
  auto* d = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString(name));
  if (componentClass != nullptr)
    d->DeclareComponentImplementingVaultBehavior(KorUnicodeString(componentClass));
  for (const auto& p : properties) d->DeclareProperty(KorUnicodeString(p.first), KorUnicodeString(p.second));
  return d;
}

KorOrbUrl Url(const char* text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// The message id and return code of the thread's last published error ("" / 0 without one).
std::pair<std::string, HRESULT> LastError() {
  // An error left by an earlier case could satisfy a later check, so the looping tests that read
  // it clear it before the call they examine.
  KorArkSR<KorError> error = KorError::GetLastError();
  if (!error) return {"", 0};
  return {error->GetMessageId(), error->GetReturnCode()};
}

// Gives a test a new registry, a call log and a place for its fake component classes, and checks
// at the end that no component leaked. Components are created by class name, so a class has to be
// defined before a descriptor naming it is registered.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KorError::ClearLastError();
    // Taken before the test body creates components, so that TearDown compares with the state at
    // the start rather than with zero.
    baseline_ = KorFakeVaultSite::LiveInstances();
  }
  void TearDown() override {
    // The registry goes first, letting go of its components while their classes still exist. The
    // count is read after both steps.
    registry_.reset();
    classes_.clear();
    EXPECT_EQ(KorFakeVaultSite::LiveInstances(), baseline_) << "every component released exactly once";
  }

  // A component class answering the life cycle and the URL life cycle, logging to log_.
  KorFakeVaultSiteConfig Site() const {
    // Both interfaces are needed for a working site: without the life cycle the registration is
    // refused, and without the URL life cycle no prefix is mapped.
    return KorFakeVaultSiteConfig()
        .Answer({IID_KorIOrbSoftComponentLifeCycle, IID_KorIOrbVaultUrlLifeCycleManager})
        .Log(log_);
  }
  void Define(const std::string& className, KorFakeVaultSiteConfig config) {
    // The class object is kept until TearDown, so it outlasts the registry that creates components
    // from it.
    classes_.push_back(std::make_unique<KorFakeVaultSiteClass>(className, std::move(config)));
  }
  // Defines `className` with the prefixes and registers it as `name`; answers the index (asserting).
  int Register(const char* name, const char* className, std::vector<const char*> prefixes) {
    KorFakeVaultSiteConfig config = Site().Named(std::string("component of ") + name);
    for (const char* p : prefixes) config.Prefix(p);
    Define(className, config);
    int index = 0;
    // ASSERT_EQ cannot be used in a function that answers an int, so a failure is recorded and the
    // test goes on with whatever `index` holds, 0 if the registry left it alone.
    EXPECT_EQ(registry_->RegisterVaultSiteDescriptorDefinition(Descriptor(name, className), index), S_OK);
    return index;
  }
  // The descriptor name of the site in charge of `url`, or "none".
  std::string InCharge(const char* url) const {
    // The registry hands out a raw pointer that carries a reference for the caller. Adopt takes
    // that reference over without adding another; otherwise the live count in TearDown would not
    // return to the baseline.
    Component c = Component::Adopt(registry_->GetVaultSiteComponentInChargeOf(Url(url)));
    if (!c) return "none";
    int index = 0;
    // Goes from component to index to descriptor name, so a routing check covers these two lookups
    // as well.
    EXPECT_EQ(registry_->GetVaultSiteIndexForComponent(c.get(), index), S_OK);
    KorUnicodeString name, componentName, version;
    EXPECT_EQ(registry_->GetVaultSiteInformations(index, name, componentName, version), S_OK);
    return name.ConvertToChar();
  }

  // The same through a routing memo.
  std::string InCharge(const char* url, KorOrbRouteMemo& memo) const {
    // The memo is changed by the lookup and carries over to the next call, so the tests pass the
    // same one for a whole sequence of URLs.
    Component c = Component::Adopt(registry_->GetVaultSiteComponentInChargeOf(Url(url), memo));
    if (!c) return "none";
    int index = 0;
    EXPECT_EQ(registry_->GetVaultSiteIndexForComponent(c.get(), index), S_OK);
    KorUnicodeString name, componentName, version;
    EXPECT_EQ(registry_->GetVaultSiteInformations(index, name, componentName, version), S_OK);
    return name.ConvertToChar();
  }

  // Members are destroyed in reverse order, so the registry goes before the classes and the log
  // even without the resets in TearDown.
  std::shared_ptr<KorFakeVaultSiteCallLog> log_ = std::make_shared<KorFakeVaultSiteCallLog>();
  std::vector<std::unique_ptr<KorFakeVaultSiteClass>> classes_;
  std::unique_ptr<Registry> registry_ = std::make_unique<Registry>();
  int baseline_ = 0;
};

TEST_F(RegistryTest, RegistrationCreatesInitialisesAndMapsPrefixes) {
  Define("FakeSiteA", Site().Named("SiteA component", "2.5").Prefix("file:///C:/data/"));
  int index = 0;
  ASSERT_EQ(registry_->RegisterVaultSiteDescriptorDefinition(
                Descriptor("SiteA", "FakeSiteA", {{"Zan.Mode", "fast"}}), index),
            S_OK);
  // Indexes start at 1, which leaves 0 free to mean that no site was registered.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(registry_->VaultSiteCount(), 1);
  // Init has to come first: the component is asked for its prefixes only once it has been
  // initialised.
  EXPECT_EQ(log_->Operations("FakeSiteA"), (std::vector<std::string>{"Init", "UrlPrefixToRegister"}));
  // The component sees its name and properties, never its class.
  EXPECT_EQ(log_->CallsOf("Init").at(0).arguments.at(0), "System.Name=SiteA;Zan.Mode=fast");

  EXPECT_EQ(InCharge("file:///C:/data/x/y.bin"), "SiteA");
  EXPECT_EQ(InCharge("file:///C:/other"), "none");
  KorUnicodeString name, componentName, version;
  EXPECT_EQ(registry_->GetVaultSiteInformations(1, name, componentName, version), S_OK);
  EXPECT_EQ(name, KorUnicodeString("SiteA"));
  EXPECT_EQ(componentName, KorUnicodeString("SiteA component"));
  EXPECT_EQ(version, KorUnicodeString("2.5"));
  int found = 0;
  EXPECT_EQ(registry_->FindIndexOfVaultSiteFromName(KorUnicodeString("SiteA"), found), S_OK);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(registry_->FindIndexOfVaultSiteInChargeofUrl(Url("file:///C:/data/z"), found), S_OK);
  EXPECT_EQ(found, 1);
}

TEST_F(RegistryTest, ComponentThatCannotBeKeptLeavesTableUnchanged) {
  struct Case {
    const char* what;
    bool defined;
    bool lifeCycle;
    HRESULT initResult;
  };
  const Case cases[] = {
      {"class unknown to the dictionary", false, true, S_OK},
      {"no life-cycle interface", true, false, S_OK},
      {"Init answers E_FAIL", true, true, E_FAIL},
      {"Init answers E_ACCESSDENIED", true, true, E_ACCESSDENIED},
  };
  // A site registered beforehand shows that a refusal leaves the table as it was: the count must
  // stay at 1.
  Register("Keeper", "FakeKeeper", {"file:///keep/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorFakeVaultSiteConfig config = KorFakeVaultSiteConfig().Log(log_).Result("Init", c.initResult);
    // The URL interface and a prefix are present in each case, so the refusal comes from the
    // class, the life cycle or Init, and a key mapped too early would show in the routing check
    // below.
    config.Answer({IID_KorIOrbVaultUrlLifeCycleManager});
    if (c.lifeCycle) config.Answer({IID_KorIOrbSoftComponentLifeCycle});
    config.Prefix("file:///refused/");
    KorFakeVaultSiteClass refused("FakeRefused", config);
    // The class object above has just defined the name, so the first case takes it away again to
    // make the creation fail.
    if (!c.defined) KorFakeVaultSite::Undefine("FakeRefused");
    KorLogCapture capture;
    KorError::ClearLastError();
    // Read with Keeper already in place, so an equal number afterwards means that a component made
    // and then dropped was released.
    int live = KorFakeVaultSite::LiveInstances();
    // No index the registry gives out is negative, so finding -7 again proves that a refusal does
    // not write the output.
    int index = -7;
    HRESULT hr =
        registry_->RegisterVaultSiteDescriptorDefinition(Descriptor("Refused", "FakeRefused"), index);
    EXPECT_TRUE(FAILED(hr));
    // The published code is E_FAIL in each case. An E_ACCESSDENIED from Init does not reach the
    // published error.
    EXPECT_EQ(LastError(), std::make_pair(std::string(kInternalError), E_FAIL));
    EXPECT_EQ(index, -7);
    EXPECT_EQ(registry_->VaultSiteCount(), 1);
    EXPECT_EQ(InCharge("file:///refused/x"), "none");
    EXPECT_EQ(capture.ErrorTexts("TIV_PLMCache"), std::vector<std::string>{kInitFailureText});
    for (const KorLogRecord& record : capture.Records()) {
      if (record.messageId == "TIV_PLMCache") {
        EXPECT_EQ(record.severity, 1);
      }
    }
    EXPECT_EQ(KorFakeVaultSite::LiveInstances(), live) << "a dropped component is released";
  }
}

TEST_F(RegistryTest, NullDescriptorIsAnInternalError) {
  int index = 3;
  EXPECT_TRUE(FAILED(registry_->RegisterVaultSiteDescriptorDefinition(nullptr, index)));
  EXPECT_EQ(LastError().first, kInternalError);
  EXPECT_EQ(index, 3);
}

TEST_F(RegistryTest, NameAlreadyRegisteredKeepsEarlierSiteWhateverTheClass) {
  ASSERT_EQ(Register("Shared", "FakeFirst", {"file:///first/"}), 1);
  Define("FakeSecond", Site().Prefix("file:///second/"));
  for (const char* componentClass : {"FakeFirst", "FakeSecond"}) {
    SCOPED_TRACE(componentClass);
    // Drops the calls of earlier registrations, so an empty log means that the second descriptor
    // led to no component call.
    log_->Clear();
    int index = 0;
    EXPECT_EQ(registry_->RegisterVaultSiteDescriptorDefinition(Descriptor("Shared", componentClass), index),
              S_OK);
    // The name decides: a second descriptor called Shared gets S_OK and the earlier index 1,
    // whether it declares the same class or another one.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(registry_->VaultSiteCount(), 1);
    EXPECT_TRUE(log_->Calls().empty()) << "no component is created for the second descriptor";
  }
  // The class was defined with this prefix, but no component of it was created to be asked for it,
  // so the key was not mapped.
  EXPECT_EQ(InCharge("file:///second/x"), "none");
}

// A failure code from the registration does not mean that nothing was registered. The component
// passed Init, so it keeps its slot and its index is written; the code reports that its prefixes
// could not be read.
TEST_F(RegistryTest, SiteWithoutPrefixesIsReachableByIndexAndNameOnly) {
  struct Case {
    const char* what;
    bool urlInterface;
    HRESULT prefixResult;
    HRESULT expectedCode;
  };
  const Case cases[] = {
      {"no URL life-cycle interface", false, S_OK, E_FAIL},
      {"prefix list refused", true, E_NOTIMPL, E_NOTIMPL},
  };
  int expectedIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text serves as both class and site name and must differ per case, since a repeated name
    // would answer the earlier site. The counter also gives the index to expect: 1, then 2.
    std::string className = std::string("FakeNoPrefix") + std::to_string(++expectedIndex);
    KorFakeVaultSiteConfig config = KorFakeVaultSiteConfig()
                                        .Answer({IID_KorIOrbSoftComponentLifeCycle})
                                        .Prefix("file:///unreachable/")
                                        .Result("UrlPrefixToRegister", c.prefixResult)
                                        .Log(log_);
    // Only the second case gets as far as asking for the list and so meets E_NOTIMPL; the first
    // stops at the absent interface with E_FAIL.
    if (c.urlInterface) config.Answer({IID_KorIOrbVaultUrlLifeCycleManager});
    Define(className, config);
    KorError::ClearLastError();
    int index = 0;
    HRESULT hr = registry_->RegisterVaultSiteDescriptorDefinition(
        Descriptor(className.c_str(), className.c_str()), index);
    EXPECT_EQ(hr, c.expectedCode);
    EXPECT_EQ(LastError(), std::make_pair(std::string(kInternalError), c.expectedCode));
    EXPECT_EQ(index, expectedIndex);
    Component byIndex = Component::Adopt(registry_->GetVaultSiteComponent(index));
    EXPECT_TRUE(byIndex);
    int byName = 0;
    EXPECT_EQ(registry_->FindIndexOfVaultSiteFromName(KorUnicodeString(className), byName), S_OK);
    EXPECT_EQ(byName, index);
    EXPECT_EQ(InCharge("file:///unreachable/x"), "none");
    EXPECT_EQ(registry_->PrefixCount(), 0);
  }
}

TEST_F(RegistryTest, NullEntryInPrefixListIsSkipped) {
  Define("FakeWithHole",
         Site().Prefix("file:///a/").Prefix(KorFakeVaultSiteConfig::kNullPrefix).Prefix("file:///b/"));
  int index = 0;
  EXPECT_EQ(registry_->RegisterVaultSiteDescriptorDefinition(Descriptor("Holes", "FakeWithHole"), index),
            S_OK);
  EXPECT_EQ(InCharge("file:///a/x"), "Holes");
  EXPECT_EQ(InCharge("file:///b/x"), "Holes");
  EXPECT_EQ(registry_->PrefixCount(), 2);
  EXPECT_EQ(registry_->UnregisterVaultSiteDescriptor(index), S_OK);
  // Unregistration asks the component for its list again and has to step over the null entry too,
  // or the second key would stay behind.
  EXPECT_EQ(registry_->PrefixCount(), 0);
}

TEST(RemoveElementofPathTest, WalksTheExamplesKeyByKey) {
  struct Case {
    const char* url;
    std::vector<std::string> keys;  // the text form, then each parent, up to the bare protocol
  };
  const Case cases[] = {
      {"pel://host/vault/a/b.txt",
       {"pel://host/vault/a/b.txt", "pel://host/vault/a/", "pel://host/vault/a", "pel://host/vault/",
        "pel://host/vault", "pel://host/", "pel://host", "pel:///"}},
      {"file:///C:/d/x.txt",
       {"file:///C:/d/x.txt", "file:///C:/d/", "file:///C:/d", "file:///C:/", "file:///C:", "file:///"}},
      {"vault://s/a//b",
       {"vault://s/a//b", "vault://s/a//", "vault://s/a", "vault://s/", "vault://s", "vault:///"}},
      // A site ending with ":" cut after "://" gains a "/" that is no prefix of the text.
      {"a://b://c", {"a://b://c", "a://b:///"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> walked;
    // Starts from the text form the URL object gives, not from the literal.
    KorUnicodeString key = Url(c.url).ToUnicodeString();
    for (;;) {
      walked.push_back(key.ConvertToChar());
      // A marker that shows, after the last step, that a failing call leaves the output as it was.
      KorUnicodeString parent("untouched");
      if (FAILED(Registry::RemoveElementofPath(key, parent))) {
        EXPECT_EQ(parent, KorUnicodeString("untouched"));
        break;
      }
      key = parent;
    }
    EXPECT_EQ(walked, c.keys);
  }
}

TEST(RemoveElementofPathTest, TextsWithoutParent) {
  for (const char* text : {"file:///", "fail", "", "pel:///"}) {
    SCOPED_TRACE(text);
    KorUnicodeString parent;
    EXPECT_EQ(Registry::RemoveElementofPath(KorUnicodeString(text), parent), E_FAIL);
  }
}

TEST_F(RegistryTest, WalkFindsEachKeyOfTheExamples) {
  // Every key of the walk that a URL can be registered under (a URL always has "/" after its site).
  struct Case {
    std::string url;
    std::string key;
  };
  // One path level of 300 characters, so the walk is also checked with keys far longer than those
  // of the other examples.
  const std::string longLevel = "file:///long/" + std::string(300, 'x');
  const Case cases[] = {
      {"pel://host/vault/a/b.txt", "pel://host/vault/a/b.txt"},
      {"pel://host/vault/a/b.txt", "pel://host/vault/a/"},
      {"pel://host/vault/a/b.txt", "pel://host/vault/a"},
      {"pel://host/vault/a/b.txt", "pel://host/vault/"},
      {"pel://host/vault/a/b.txt", "pel://host/vault"},
      {"pel://host/vault/a/b.txt", "pel://host/"},
      {"pel://host/vault/a/b.txt", "pel:///"},
      {"file:///C:/d/x.txt", "file:///C:/d/x.txt"},
      {"file:///C:/d/x.txt", "file:///C:/d/"},
      {"file:///C:/d/x.txt", "file:///C:/d"},
      {"file:///C:/d/x.txt", "file:///C:/"},
      {"file:///C:/d/x.txt", "file:///C:"},
      {"file:///C:/d/x.txt", "file:///"},
      {"a://b://c", "a://b:///"},
      {"a://b://c", "a:///"},
      {longLevel + "/y/z.bin", longLevel + "/"},
      {longLevel + "/y/z.bin", longLevel},
      {longLevel + "/y/z.bin", "file:///long/"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 40) + " under " + c.key.substr(0, 40));
    // A new registry per case holds one key, so a hit can come from that key alone. The class name
    // changes as well, because the fixture keeps the earlier classes until TearDown.
    registry_ = std::make_unique<Registry>();
    std::string className = "FakeWalk" + std::to_string(++n);
    Register("Walker", className.c_str(), {c.key.c_str()});
    EXPECT_EQ(InCharge(c.url.c_str()), "Walker");
    // The host and path equal those of the pel cases, so a match here would mean that the protocol
    // was ignored.
    EXPECT_EQ(InCharge("other://host/vault/a/b.txt"), "none");
  }
}

TEST_F(RegistryTest, MemoAnswersAsTheWalkForEveryUrlInTurn) {
  Register("Data", "FakeMemoData", {"file:///C:/data/"});
  Register("Root", "FakeMemoRoot", {"file:///"});
  // A key for one file inside a folder that Data serves. A memo that remembered just the folder
  // would answer Data for this file after having met a.bin beside it.
  Register("Exact", "FakeMemoExact", {"file:///C:/data/x/special.bin"});
  Register("Server", "FakeMemoServer", {"pel:///", "vault://s/"});
  // The search part belongs to the key: q.bin?v=1 goes to Query, while q.bin?v=2 shortens to its
  // folder and goes to Data.
  Register("Query", "FakeMemoQuery", {"file:///C:/data/x/q.bin?v=1"});
  const std::string longFolder = "file:///C:/data/" + std::string(600, 'l') + "/";
  // In this order, the memo meets a folder again, a file with a key of its own inside a known folder,
  // other folders, texts ending with "/", search parts, unset URLs and texts longer than the hash stack.
  const std::string urls[] = {
      "file:///C:/data/x/a.bin",     "file:///C:/data/x/special.bin", "file:///C:/data/x/b.bin",
      "file:///C:/database/x",       "file:///C:/data/x/",            "file:///C:/data/x/c.bin",
      "file:///C:/data/x/q.bin?v=1", "file:///C:/data/x/q.bin?v=2",   "file:///C:/data/x/q.bin",
      "://x/y",                      "no protocol",                   "pel://h/v/a",
      "vault://s/a/b",               "vault://t/a/b",                 "vault://t/a/c",
      "file:///C:/data",             "file://",                       "file:///",
      longFolder + "a",              longFolder + "b",                "file:///C:/data/x/d.bin",
  };
  KorOrbRouteMemo memo;
  // The lookup without memo serves as the reference, so a URL can be added to the list without
  // writing down its expected site.
  for (const std::string& url : urls) {
    SCOPED_TRACE(url.substr(0, 60));
    EXPECT_EQ(InCharge(url.c_str(), memo), InCharge(url.c_str()));
  }
  EXPECT_EQ(InCharge("file:///C:/data/x/b.bin", memo), "Data");

  // A registration after the memo was filled is seen at once.
  Register("Deeper", "FakeMemoDeeper", {"file:///C:/data/x/"});
  // Just before, the memo answered Data for a file of this same folder. If it did not notice that
  // the table had changed, it would say Data again.
  EXPECT_EQ(InCharge("file:///C:/data/x/e.bin", memo), "Deeper");
  int deeper = 0;
  ASSERT_EQ(registry_->FindIndexOfVaultSiteFromName(KorUnicodeString("Deeper"), deeper), S_OK);
  EXPECT_EQ(InCharge("file:///C:/data/x/f.bin", memo), "Deeper");
  ASSERT_EQ(registry_->UnregisterVaultSiteDescriptor(deeper), S_OK);
  // A removal must be noticed too: the memo last answered Deeper for this folder, and that slot is
  // now empty.
  EXPECT_EQ(InCharge("file:///C:/data/x/g.bin", memo), "Data");
}

// The memo keeps several folders at once: URLs of many folders met in turn (items of several sites
// interleaved), folders whose names differ only inside, search parts holding "/" and texts as long as a
// key all get the walk's answer.
TEST_F(RegistryTest, MemoOfManyFoldersMetInTurnAnswersAsTheWalk) {
  Register("Data", "FakeTurnData", {"file:///C:/data/"});
  // The names f5 and f15 sit among f0 to f22, so a memo that mixed up similar folder names would
  // route some of them wrongly.
  Register("Five", "FakeTurnFive", {"file:///C:/data/f5/", "file:///C:/data/f15/"});
  Register("Odd", "FakeTurnOdd", {"file:///C:/data/x/k.bin?p=/"});
  Register("Server", "FakeTurnServer", {"vault://s/", "vault://t/a/"});
  Register("Exact", "FakeTurnExact", {"file:///C:/data/f7/n7"});
  KorOrbRouteMemo memo;
  std::vector<std::string> urls;
  for (int i = 0; i < 300; ++i) {
    // 7 and 23 share no factor, so the folders come in mixed order, 0, 7, 14, 21, 5 and so on, and
    // two consecutive rounds use different ones. A memo holding just the last folder would hardly
    // be put to use.
    const int folder = (i * 7) % 23;
    urls.push_back("file:///C:/data/f" + std::to_string(folder) + "/n" + std::to_string(i % 40));
    if (i % 3 == 0) urls.push_back(std::string(i % 2 ? "vault://s/a/" : "vault://t/a/") + std::to_string(i));
    // A slash inside the search part counts as a level for the walk: k.bin?p=/11 shortens to
    // k.bin?p=/, the key of Odd. The next line leaves the slash out, so k.bin?p=13 shortens to the
    // folder and goes to Data.
    if (i % 11 == 0) urls.push_back("file:///C:/data/x/k.bin?p=/" + std::to_string(i));
    if (i % 13 == 0) urls.push_back("file:///C:/data/x/k.bin?p=" + std::to_string(i));
    if (i % 17 == 0) urls.push_back("file:///C:/data/" + std::to_string(i) + "/f5/n");
  }
  int differing = 0;
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const std::string plain = InCharge(url.c_str());
    EXPECT_EQ(InCharge(url.c_str(), memo), plain);
    if (plain != "Data") ++differing;
  }
  // Guards the test itself: if nearly every URL went to Data, a memo that answered Data blindly
  // would hardly be caught.
  EXPECT_GT(differing, 50) << "the sequence meets several sites";
  // n7 and n8 lie in one folder but belong to different sites, so the key for the full text has to
  // win over what the memo holds for the folder.
  EXPECT_EQ(InCharge("file:///C:/data/f7/n7", memo), "Exact");
  EXPECT_EQ(InCharge("file:///C:/data/f7/n8", memo), "Data");
  EXPECT_EQ(InCharge("file:///C:/data/x/k.bin?p=/z", memo), "Odd");
  EXPECT_EQ(InCharge("file:///C:/data/x/k.bin?p=z", memo), "Data");
}

TEST_F(RegistryTest, UnsetPrefixUrlMapsNoKey) {
  // "no protocol" parses to an unset URL, whose text is "fail", like that of every URL without protocol.
  Register("Careless", "FakeCareless", {"no protocol", "file:///ok/"});
  // Two prefixes are listed but one key is mapped. If fail were stored as a key, the two unset
  // URLs below would both be routed to Careless.
  EXPECT_EQ(registry_->PrefixCount(), 1);
  EXPECT_EQ(InCharge("file:///ok/x"), "Careless");
  EXPECT_EQ(InCharge("://x/y"), "none");
  EXPECT_EQ(InCharge("no protocol"), "none");
}

TEST_F(RegistryTest, LongestPrefixWinsAndPartialNamesDoNotMatch) {
  Register("Data", "FakeData", {"file:///C:/data/"});
  Register("Root", "FakeRoot", {"file:///"});
  EXPECT_EQ(InCharge("file:///C:/data/x/y.bin"), "Data");
  EXPECT_EQ(InCharge("file:///C:/database/x"), "Root") << "prefixes match whole path levels";
  EXPECT_EQ(InCharge("file:///D:/x"), "Root");
  EXPECT_EQ(InCharge("vault://s/x"), "none");
  EXPECT_EQ(InCharge("://x/y"), "none") << "a URL without protocol has the text \"fail\"";
}

// For pel, PW, AW and pavo a site registered under the bare protocol goes before a longer matching
// prefix. The comparison heeds case, so Pel is an ordinary protocol for which the longest prefix
// wins, as for vault.
TEST_F(RegistryTest, BareProtocolSiteWinsForPriorityProtocols) {
  struct Case {
    const char* protocol;
    bool bareWins;
  };
  const Case cases[] = {{"pel", true},  {"PW", true},     {"AW", true},
                        {"pavo", true}, {"vault", false}, {"Pel", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    registry_ = std::make_unique<Registry>();
    std::string p = c.protocol;
    std::string bare = p + ":///", longer = p + "://host/vault/";
    // Registered before Bare, so that Bare cannot owe its win to having come first.
    Register("Longer", ("FakeLonger" + p).c_str(), {longer.c_str()});
    Register("Bare", ("FakeBare" + p).c_str(), {bare.c_str()});
    EXPECT_EQ(InCharge((p + "://host/vault/a/b.txt").c_str()), c.bareWins ? "Bare" : "Longer");
    // No longer prefix covers this host, so Bare answers for both kinds of protocol, which shows
    // that its key is in place in each case.
    EXPECT_EQ(InCharge((p + "://elsewhere/b.txt").c_str()), "Bare");
  }
}

TEST_F(RegistryTest, UnregistrationShutsDownRemovesPrefixesAndIsRefusedTwice) {
  Define("FakeGone", Site().Prefix("file:///gone/").Prefix("pel:///"));
  int index = 0;
  ASSERT_EQ(
      registry_->RegisterVaultSiteDescriptorDefinition(Descriptor("Gone", "FakeGone", {{"k", "v"}}), index),
      S_OK);
  log_->Clear();
  EXPECT_EQ(registry_->UnregisterVaultSiteDescriptor(index), S_OK);
  // The list is asked for before Shutdown, while the component is still running, to learn which
  // keys to remove.
  EXPECT_EQ(log_->Operations(), (std::vector<std::string>{"UrlPrefixToRegister", "Shutdown"}));
  // Shutdown receives the same name and properties as Init did.
  EXPECT_EQ(log_->CallsOf("Shutdown").at(0).arguments.at(0), "System.Name=Gone;k=v");
  EXPECT_EQ(InCharge("file:///gone/x"), "none");
  EXPECT_EQ(InCharge("pel://h/x"), "none");
  EXPECT_EQ(registry_->PrefixCount(), 0);
  EXPECT_FALSE(Component::Adopt(registry_->GetVaultSiteComponent(index)));
  EXPECT_EQ(registry_->VaultSiteCount(), 1) << "slots are never removed";
  int found = 0;
  EXPECT_EQ(registry_->FindIndexOfVaultSiteFromName(KorUnicodeString("Gone"), found), S_FALSE);

  EXPECT_TRUE(FAILED(registry_->UnregisterVaultSiteDescriptor(index)));
  EXPECT_EQ(LastError().first, "ERR_PLMAndVaultSiteManager.ComponentAlreadyShutdown");
  // The table has one slot, so 0 and -1 lie before the first index and 2 after the last. These get
  // the general error, whereas an emptied slot gets ComponentAlreadyShutdown.
  for (int outside : {0, -1, 2}) {
    SCOPED_TRACE(outside);
    KorError::ClearLastError();
    EXPECT_TRUE(FAILED(registry_->UnregisterVaultSiteDescriptor(outside)));
    EXPECT_EQ(LastError().first, kInternalError);
  }
  // A new registration takes a new index.
  EXPECT_EQ(Register("Gone", "FakeGoneAgain", {"file:///gone/"}), 2);
}

TEST_F(RegistryTest, FailingShutdownOrPrefixListStillEmptiesTheSlot) {
  struct Case {
    const char* what;
    const char* operation;
    HRESULT result;
    bool shutdownCalled;
  };
  const Case cases[] = {
      {"Shutdown fails", "Shutdown", E_ACCESSDENIED, true},
      {"prefix list refused at unregistration", "UrlPrefixToRegister", E_NOTIMPL, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string className = "FakeStubborn" + std::to_string(++n);
    int index = Register(className.c_str(), className.c_str(), {"file:///stubborn/"});
    Component component = Component::Adopt(registry_->GetVaultSiteComponent(index));
    // Set on the live component after registration, because the prefix list is asked for during
    // registration as well and would fail there already.
    KorFakeVaultSite::From(component.get())->Configure().results[c.operation] = c.result;
    // Gives up the test's own reference, so that the component does not outlive the registry's
    // hold on it.
    component.Reset();
    log_->Clear();
    KorError::ClearLastError();
    EXPECT_EQ(registry_->UnregisterVaultSiteDescriptor(index), c.result);
    EXPECT_EQ(LastError(), std::make_pair(std::string(kInternalError), c.result));
    // A refused prefix list ends the orderly course before Shutdown is called. The slot is emptied
    // all the same, and the caller gets the component's own code.
    EXPECT_EQ(log_->CallsOf("Shutdown").size(), c.shutdownCalled ? 1u : 0u);
    EXPECT_FALSE(Component::Adopt(registry_->GetVaultSiteComponent(index)));
    // In the second case the component does not name its prefixes, so the site has to stop being
    // routed to without its help.
    EXPECT_EQ(InCharge("file:///stubborn/x"), "none") << "no key outlives its entry";
  }
}

// Late registers with S_OK but does not take the key from Early. Unregistering goes by the texts
// in the leaving site's list, so it removes the shared key, and the URL then reaches no site
// although Early is still registered.
TEST_F(RegistryTest, OverlappingPrefixKeepsEarlierSiteAndLaterUnregistrationRemovesIt) {
  Register("Early", "FakeEarly", {"file:///shared/"});
  int later = Register("Late", "FakeLate", {"file:///shared/"});
  EXPECT_EQ(InCharge("file:///shared/x"), "Early");
  EXPECT_EQ(registry_->UnregisterVaultSiteDescriptor(later), S_OK);
  EXPECT_EQ(InCharge("file:///shared/x"), "none");
}

TEST_F(RegistryTest, RegisteredSitesListsOccupiedSlotsAndRefusesNonEmptyList) {
  Register("One", "FakeOne", {});
  int two = Register("Two", "FakeTwo", {});
  Register("Three", "FakeThree", {});
  ASSERT_EQ(registry_->UnregisterVaultSiteDescriptor(two), S_OK);

  KorListValKorUnicodeString names;
  EXPECT_EQ(registry_->GetRegisteredVaultSites(names), S_OK);
  ASSERT_EQ(names.Size(), 2);
  // Positions in the list start at 1. The emptied slot of Two is passed over, so Three is second
  // here although its index is 3.
  EXPECT_EQ(names[1], KorUnicodeString("One"));
  EXPECT_EQ(names[2], KorUnicodeString("Three"));

  KorListValKorUnicodeString busy;
  busy.Append(KorUnicodeString("already here"));
  // A list that already holds something is refused and left untouched, so the caller has to pass
  // an empty one.
  EXPECT_EQ(registry_->GetRegisteredVaultSites(busy), E_INVALIDARG);
  ASSERT_EQ(busy.Size(), 1);
  EXPECT_EQ(busy[1], KorUnicodeString("already here"));
}

TEST_F(RegistryTest, LookupsOfMissingSites) {
  int index = Register("Present", "FakePresent", {"file:///present/"});
  KorUnicodeString name("n"), componentName("c"), version("v");
  // 0 and -3 lie before the first index, and index + 1 is just past the last one.
  for (int missing : {0, index + 1, -3}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(registry_->GetVaultSiteInformations(missing, name, componentName, version), E_INVALIDARG);
    EXPECT_FALSE(Component::Adopt(registry_->GetVaultSiteComponent(missing)));
  }
  // A search that ends with S_FALSE leaves the output alone, so 42 survives.
  // GetVaultSiteIndexForComponent differs: it writes -1 when it fails, as checked below.
  int found = 42;
  EXPECT_EQ(registry_->FindIndexOfVaultSiteFromName(KorUnicodeString("Absent"), found), S_FALSE);
  EXPECT_EQ(found, 42);
  EXPECT_EQ(registry_->FindIndexOfVaultSiteInChargeofUrl(Url("file:///absent/x"), found), S_FALSE);
  EXPECT_EQ(registry_->GetVaultSiteIndexForComponent(nullptr, found), E_FAIL);

  // A component of the same class that the registry does not hold has no index.
  Component stranger;
  // Made directly from the class, outside the registry, so the lookup has to compare the component
  // itself and not its class.
  ASSERT_EQ(KorCreateClassInstance("FakePresent", nullptr, 0, IID_KorIOrbSoftComponent, stranger.PutVoid()),
            S_OK);
  EXPECT_EQ(registry_->GetVaultSiteIndexForComponent(stranger.get(), found), E_FAIL);
  EXPECT_EQ(found, -1);

  Component registered = Component::Adopt(registry_->GetVaultSiteComponent(index));
  EXPECT_EQ(registry_->GetVaultSiteIndexForComponent(registered.get(), found), S_OK);
  EXPECT_EQ(found, index);
}

TEST_F(RegistryTest, NoHistoryRecordStartsNullAndKeepsWhatIsSet) {
  // Starts with a generated id, so a null result proves that the call wrote it.
  KorUuid record = KorUuid::Generate();
  EXPECT_EQ(registry_->GetNoHistoryUuidRecord(record), S_OK);
  EXPECT_TRUE(record.IsNull());
  KorUuid set = KorUuid::Generate();
  EXPECT_EQ(registry_->SetNoHistoryUuidRecord(set), S_OK);
  EXPECT_EQ(registry_->GetNoHistoryUuidRecord(record), S_OK);
  EXPECT_EQ(record, set);
}

// ---- built-in sites

class BuiltInSitesTest : public RegistryTest {
 protected:
  // The class names have to match the ones RegisterBuiltInVaultSites asks for. The prefixes
  // differ, so that a URL leads to one site.
  void DefineBuiltIns() {
    Define("KorZanfileVaultSiteComponent", Site().Named("file").Prefix("file:///"));
    Define("KorZanfileNoCacheVaultSiteComponent", Site().Named("nocache").Prefix("nocache:///"));
    Define("KorOrbLargeFileTestVaultSite", Site().Named("largefile").Prefix("lf:///"));
    Define("KorZanPavoVaultSite", Site().Named("pavo").Prefix("pavo:///"));
  }
};

TEST_F(BuiltInSitesTest, RegisteredInOrderWithTheirProperties) {
  DefineBuiltIns();
  registry_->RegisterBuiltInVaultSites();
  EXPECT_EQ(registry_->FileVaultSiteIndex(), 1);
  EXPECT_EQ(registry_->FileNoCacheVaultSiteIndex(), 2);
  EXPECT_EQ(registry_->LargeFileVaultSiteIndex(), 3);
  EXPECT_EQ(registry_->PavoVaultSiteIndex(), 4);
  std::vector<std::string> inits;
  for (const KorFakeVaultSiteCall& call : log_->CallsOf("Init")) inits.push_back(call.arguments.at(0));
  // Built from the same environment variable as the registered property; when KorTemp is unset,
  // the path starts at /LargeFileWorkingDir.
  const std::string head = KorGetEnv("KorTemp").value_or("") + "/LargeFileWorkingDir";
  EXPECT_EQ(inits, (std::vector<std::string>{
                       "System.Name=File",
                       "LocalAccess=Yes;System.Name=FileNoCache;Zan.DisableCaching=ZanDisableCaching",
                       "System.Name=FileLF;Zan.SessionCacheHead=" + head, "System.Name=Pavo"}));
  EXPECT_EQ(InCharge("file:///C:/x"), "File");
  EXPECT_EQ(InCharge("pavo://anything/x"), "Pavo");
}

TEST_F(BuiltInSitesTest, OtherNameDeclaringTheFileClassSharesTheFileSite) {
  DefineBuiltIns();
  registry_->RegisterBuiltInVaultSites();
  int before = KorFakeVaultSite::LiveInstances();
  int index = 0;
  EXPECT_EQ(registry_->RegisterVaultSiteDescriptorDefinition(
                Descriptor("Other", "KorZanfileVaultSiteComponent"), index),
            S_OK);
  // Here the class decides and not the name: a descriptor with a new name that declares the file
  // site's class gets the file site's index and no slot of its own.
  EXPECT_EQ(index, registry_->FileVaultSiteIndex());
  EXPECT_EQ(registry_->VaultSiteCount(), 4);
  EXPECT_EQ(KorFakeVaultSite::LiveInstances(), before) << "no component is created";
}

TEST_F(BuiltInSitesTest, FileSiteIsRemovedOnlyWithTheRegistry) {
  DefineBuiltIns();
  registry_->RegisterBuiltInVaultSites();
  int file = registry_->FileVaultSiteIndex();
  // The refusal comes before anything is changed: the site still routes URLs and its component is
  // still held.
  EXPECT_TRUE(FAILED(registry_->UnregisterVaultSiteDescriptor(file)));
  EXPECT_EQ(LastError(),
            std::make_pair(std::string("ERR_PLMAndVaultSiteManager.OperationNotAuthorized"), S_OK));
  EXPECT_EQ(InCharge("file:///C:/x"), "File");
  EXPECT_TRUE(Component::Adopt(registry_->GetVaultSiteComponent(file)));

  log_->Clear();
  // Destroying the registry shuts down the file, no-cache and large-file sites in index order. The
  // Pavo component gets no Shutdown call, but TearDown still expects it to be released.
  registry_.reset();
  std::vector<std::string> shutdowns;
  for (const KorFakeVaultSiteCall& call : log_->CallsOf("Shutdown")) shutdowns.push_back(call.className);
  EXPECT_EQ(shutdowns,
            (std::vector<std::string>{"KorZanfileVaultSiteComponent", "KorZanfileNoCacheVaultSiteComponent",
                                      "KorOrbLargeFileTestVaultSite"}));
}

TEST_F(BuiltInSitesTest, MissingClassesAreLoggedAndLeaveInitialIndexes) {
  KorLogCapture capture;
  registry_->RegisterBuiltInVaultSites();
  EXPECT_EQ(capture.ErrorTexts("ORB_001"),
            (std::vector<std::string>{
                "Unable to register File vault Site", "Unable to register NoCache vault Site",
                "Unable to register LargeFile vault Site", "Unable to register Pavo vault Site"}));
  // A missing class leaves two records: this one from the registration and one under ORB_001 that
  // names the built-in site.
  EXPECT_EQ(capture.ErrorTexts("TIV_PLMCache").size(), 4u);
  EXPECT_EQ(registry_->FileVaultSiteIndex(), 0);
  EXPECT_EQ(registry_->FileNoCacheVaultSiteIndex(), 0);
  EXPECT_EQ(registry_->LargeFileVaultSiteIndex(), 0);
  // Pavo starts at -1 while the other three start at 0. Neither is an index the registry gives
  // out, but code that tests for an absent site has to allow for both.
  EXPECT_EQ(registry_->PavoVaultSiteIndex(), -1);
  EXPECT_EQ(registry_->VaultSiteCount(), 0);
}

TEST_F(BuiltInSitesTest, MissingClassesPrintNothingWithoutARequestedLog) {
  const char* asked = std::getenv("KOR_ERROR_LOG");
  // With a log requested, output on stderr would not be a failure, so the check does not apply.
  if (asked != nullptr && *asked != '\0') GTEST_SKIP() << "KOR_ERROR_LOG is set for this run";
  // An array and not a pointer to a literal, since mkstemp writes the chosen name into it.
  char path[] = "/tmp/kor_registry_stderrXXXXXX";
  const int captured = mkstemp(path);
  ASSERT_GE(captured, 0);
  // Sends out what is already buffered, so that it is not counted as output of the registration.
  std::fflush(stderr);
  // Keeps the real stderr reachable, as the dup2 below closes the descriptor it replaces.
  const int saved = dup(STDERR_FILENO);
  dup2(captured, STDERR_FILENO);
  registry_->RegisterBuiltInVaultSites();  // no class is defined: every registration fails
  // Has to come before the switch back; text still buffered would otherwise go to the real stderr
  // and be missed in the file.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The file began empty, so the offset of its end is the number of bytes printed.
  const off_t written = lseek(captured, 0, SEEK_END);
  close(captured);
  unlink(path);
  EXPECT_EQ(written, 0) << "a plain run prints no start-up notice";
  EXPECT_EQ(registry_->FileVaultSiteIndex(), 0);
}

// The process-wide registry, in processes of their own (it is made once per process).
TEST(SessionManagerTest, FirstUseRegistersBuiltInSites) {
  struct Case {
    const char* what;
    // nullopt leaves the variable unset, the one case here in which Pavo is registered; its index
    // is then 4, after the three other sites.
    std::optional<std::string> noPavo;
    int pavoIndex;
  };
  const Case cases[] = {
      {"pavo on", std::nullopt, 4}, {"NO_RUX_PAVO set", "", -1}, {"NO_RUX_PAVO=1", "1", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorExpectInChild([&c] {
      // Must come before the first GetSessionManager call, which registers the built-in sites and
      // decides about Pavo then.
      KorApplyEnv({{"NO_RUX_PAVO", c.noPavo}});
      auto log = std::make_shared<KorFakeVaultSiteCallLog>();
      auto site = [&log](const char* prefix) {
        return KorFakeVaultSiteConfig()
            .Answer({IID_KorIOrbSoftComponentLifeCycle, IID_KorIOrbVaultUrlLifeCycleManager})
            .Prefix(prefix)
            .Log(log);
      };
      // The four classes have to exist before the first GetSessionManager call as well, since that
      // call creates components from them and is not repeated.
      KorFakeVaultSiteClass file("KorZanfileVaultSiteComponent", site("file:///"));
      KorFakeVaultSiteClass noCache("KorZanfileNoCacheVaultSiteComponent", site("nc:///"));
      KorFakeVaultSiteClass large("KorOrbLargeFileTestVaultSite", site("lf:///"));
      KorFakeVaultSiteClass pavo("KorZanPavoVaultSite", site("pavo:///"));
      Registry* registry = Registry::GetSessionManager();
      KorChildFailures failures;
      failures.Expect(registry != nullptr && registry == Registry::GetSessionManager(), "one instance");
      // Leaves with the failure already recorded, because the checks below go through the pointer.
      if (registry == nullptr) return failures.Text();
      failures.Expect(registry->FileVaultSiteIndex() == 1, "file index");
      failures.Expect(registry->FileNoCacheVaultSiteIndex() == 2, "no-cache index");
      failures.Expect(registry->LargeFileVaultSiteIndex() == 3, "large-file index");
      failures.Expect(registry->PavoVaultSiteIndex() == c.pavoIndex,
                      "pavo index " + std::to_string(registry->PavoVaultSiteIndex()));
      // With Pavo switched off, its class must receive no call at all, not even an Init that is
      // undone later.
      failures.Expect(log->Operations("KorZanPavoVaultSite").empty() == (c.pavoIndex < 0),
                      "pavo component made");
      return failures.Text();
    });
  }
}

TEST(SessionManagerTest, ComponentStartingDuringFirstUseReachesTheInstanceBeingFilled) {
  KorExpectInChild([] {
    KorApplyEnv({{"NO_RUX_PAVO", "1"}});
    Registry* seenDuringInit = nullptr;
    // -1 tells an Init that did not run from one that saw an empty table.
    int sitesDuringInit = -1;
    KorFakeVaultSiteConfig config =
        KorFakeVaultSiteConfig()
            .Answer({IID_KorIOrbSoftComponentLifeCycle, IID_KorIOrbVaultUrlLifeCycleManager})
            .Prefix("file:///");
    // Init runs inside the first GetSessionManager call, so the call made here is nested in it. It
    // must answer the instance being filled, neither waiting for the outer call to finish nor
    // making a second registry.
    config.init = [&](const KorOrbUnicodeStringHashtable&) {
      seenDuringInit = Registry::GetSessionManager();
      if (seenDuringInit != nullptr) sitesDuringInit = seenDuringInit->VaultSiteCount();
      return S_OK;
    };
    KorFakeVaultSiteClass file("KorZanfileVaultSiteComponent", config);
    Registry* registry = Registry::GetSessionManager();
    KorChildFailures failures;
    failures.Expect(seenDuringInit != nullptr && seenDuringInit == registry, "the same instance during Init");
    // The slot is added after Init has succeeded, so the count seen from inside is 0 although the
    // site ends up at index 1.
    failures.Expect(sitesDuringInit == 0, "seen before the file site was appended");
    failures.Expect(registry->FileVaultSiteIndex() == 1, "file site registered");
    return failures.Text();
  });
}

TEST(SessionManagerTest, FirstUseWithoutComponentsLogsEachBuiltInSite) {
  KorExpectInChild([] {
    // Unset so that Pavo is tried too, which brings the expected failures to four.
    KorApplyEnv({{"NO_RUX_PAVO", std::nullopt}});
    // In place before the first use, because the built-in sites are registered, and their failures
    // logged, during that one call.
    KorLogCapture capture;
    Registry* registry = Registry::GetSessionManager();
    KorChildFailures failures;
    failures.Expect(capture.ErrorTexts("ORB_001").size() == 4, "four built-in failures logged");
    failures.Expect(registry->VaultSiteCount() == 0, "empty table");
    failures.Expect(registry->PavoVaultSiteIndex() == -1 && registry->FileVaultSiteIndex() == 0,
                    "initial indexes");
    return failures.Text();
  });
}

}  // namespace
