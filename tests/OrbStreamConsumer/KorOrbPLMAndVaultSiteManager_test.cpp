// The vault-site manager facade over the process-wide registry. Each test registers sites under names
// of its own, so that tests may share one process.
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeVaultSite.h"

namespace {

// The common starting point: just enough interfaces for registration and URL creation, with calls
// written to the given log. It is returned by value, so each test can chain its own prefix,
// properties or results onto it.
KorFakeVaultSiteConfig Site(const std::shared_ptr<KorFakeVaultSiteCallLog>& log) {
  return KorFakeVaultSiteConfig()
      .Answer({IID_KorIOrbSoftComponentLifeCycle, IID_KorIOrbVaultUrlLifeCycleManager})
      .Log(log);
}

// The descriptor name and the component class are separate arguments because one class can serve
// several sites, as the child-process test does. The caller passes the plain pointer on to
// registration and does not delete it.
KorOrbVaultSiteDescriptorDefinition* Descriptor(const std::string& name, const std::string& componentClass) {
  auto* d = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString(name));
  d->DeclareComponentImplementingVaultBehavior(KorUnicodeString(componentClass));
  return d;
}

// Other tests may have left sites behind, so callers compare this number before and after a step
// instead of expecting a fixed value.
int SiteCount() {
  return KorOrbPLMAndVaultSiteSessionManager::GetSessionManager()->VaultSiteCount();
}

class FacadeTest : public ::testing::Test {
 protected:
  // Gives the properties the site received in its latest Init, as "name=value" pairs joined by
  // semicolons; the expected texts list them in alphabetical order. If the class was never
  // initialised, a marker text comes back instead of a call to back() on an empty list, so the
  // comparison fails with a readable message.
  std::string InitOf(const std::string& className) const {
    auto calls = log_->CallsOf("Init", className);
    return calls.empty() ? "<no Init>" : calls.back().arguments.at(0);
  }

  KorOrbPLMAndVaultSiteManager manager_;
  std::shared_ptr<KorFakeVaultSiteCallLog> log_ = std::make_shared<KorFakeVaultSiteCallLog>();
};

TEST_F(FacadeTest, NullDescriptorIsRefusedAndRegistryUnchanged) {
  int before = SiteCount();
  // An arbitrary value that must survive the refused call, showing that the index is written only
  // when a site was registered.
  int index = 5;
  EXPECT_EQ(manager_.RegisterVaultSiteDescriptorDefinition(nullptr, index), E_INVALIDARG);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(SiteCount(), before);
}

TEST_F(FacadeTest, RegistrationDeclaresHistorizationUnlessAlreadyDeclared) {
  KorFakeVaultSiteClass plain("FacadeHistPlain", Site(log_));
  KorFakeVaultSiteClass own("FacadeHistOwn", Site(log_));
  // The default depends on whether some earlier test in this process already fetched the
  // no-history UUID, so the expectation is read from the current state: non-zero, not yet fetched,
  // gives "yes"; zero gives "no".
  const std::string expected = manager_.CheckNoHistoryUuidRecord() != 0 ? "yes" : "no";
  int index = 0;
  ASSERT_EQ(
      manager_.RegisterVaultSiteDescriptorDefinition(Descriptor("FacadeHistPlain", "FacadeHistPlain"), index),
      S_OK);
  EXPECT_EQ(InitOf("FacadeHistPlain"), "Generic.Historization=" + expected + ";System.Name=FacadeHistPlain");

  auto* declared = Descriptor("FacadeHistOwn", "FacadeHistOwn");
  // A value declared by the descriptor's maker wins: the facade adds its default only when the
  // property is absent.
  declared->DeclareProperty(KorUnicodeString("Generic.Historization"), KorUnicodeString("custom"));
  ASSERT_EQ(manager_.RegisterVaultSiteDescriptorDefinition(declared, index), S_OK);
  EXPECT_EQ(InitOf("FacadeHistOwn"), "Generic.Historization=custom;System.Name=FacadeHistOwn");
}

TEST(FacadeNoHistoryTest, HistorizationIsYesUntilTheNoHistoryUuidIsHandedOut) {
  // Fetching the UUID changes the state of the whole process for good. A child process starts with
  // the UUID not yet fetched, whatever other tests have run, so both the "yes" and the "no" stage
  // can be seen in a fixed order.
  KorExpectInChild([] {
    auto log = std::make_shared<KorFakeVaultSiteCallLog>();
    KorFakeVaultSiteClass site("FacadeHistChild", Site(log));
    KorOrbPLMAndVaultSiteManager manager;
    KorChildFailures failures;
    int index = 0;
    manager.RegisterVaultSiteDescriptorDefinition(Descriptor("BeforeUuid", "FacadeHistChild"), index);
    // Fetching the UUID between the two registrations is the only relevant change: same class,
    // same manager, but the second site is told "no".
    KorUuid uuid;
    failures.Expect(manager.RetrieveNoHistoryUuid(uuid) == S_OK, "retrieve");
    manager.RegisterVaultSiteDescriptorDefinition(Descriptor("AfterUuid", "FacadeHistChild"), index);
    auto inits = log->CallsOf("Init");
    failures.Expect(inits.size() == 2, "two sites initialised");
    // Expect records a failure and carries on, so the size has to be tested again before the
    // entries are indexed.
    if (inits.size() == 2) {
      failures.Expect(inits[0].arguments[0] == "Generic.Historization=yes;System.Name=BeforeUuid",
                      inits[0].arguments[0]);
      failures.Expect(inits[1].arguments[0] == "Generic.Historization=no;System.Name=AfterUuid",
                      inits[1].arguments[0]);
    }
    return failures.Text();
  });
}

TEST_F(FacadeTest, NoHistoryUuidIsMadeOnceAndNeverNull) {
  KorUuid first, second;
  EXPECT_EQ(manager_.RetrieveNoHistoryUuid(first), S_OK);
  EXPECT_FALSE(first.IsNull());
  EXPECT_EQ(manager_.RetrieveNoHistoryUuid(second), S_OK);
  EXPECT_EQ(first, second);
  // Zero means that a record exists, the reverse of what the name may suggest.
  // ForcePowerIORegistration's test reads it the same way.
  EXPECT_EQ(manager_.CheckNoHistoryUuidRecord(), 0);
  KorUuid record;
  // The session manager must hold the same UUID that the facade handed out, not a second one.
  KorOrbPLMAndVaultSiteSessionManager::GetSessionManager()->GetNoHistoryUuidRecord(record);
  EXPECT_EQ(record, first);
}

TEST_F(FacadeTest, PropertiesAreReducedToZeroOrOne) {
  KorFakeVaultSiteClass open("FacadePropOpen", Site(log_).Property("color", "blue"));
  // This site refuses every Set_Property, to show that the particular error code does not get
  // through to the caller.
  KorFakeVaultSiteClass closed("FacadePropClosed",
                               Site(log_).Property("color", "red").Result("Set_Property", E_ACCESSDENIED));
  int openIndex = 0, closedIndex = 0;
  ASSERT_EQ(manager_.RegisterVaultSiteDescriptorDefinition(Descriptor("FacadePropOpen", "FacadePropOpen"),
                                                           openIndex),
            S_OK);
  ASSERT_EQ(manager_.RegisterVaultSiteDescriptorDefinition(Descriptor("FacadePropClosed", "FacadePropClosed"),
                                                           closedIndex),
            S_OK);

  struct Case {
    const char* what;
    int index;
    const char* name;
    HRESULT expected;
    const char* value;  // value after the call, starting from "unchanged"
  };
  // The last two rows use indexes that lead to no component: one past the highest site, and 0, as
  // numbering starts at 1. They fail in the same way as an unknown property, with 1 and the output
  // left alone.
  const Case gets[] = {
      {"known property", openIndex, "color", 0, "blue"},
      {"unknown property", openIndex, "size", 1, "unchanged"},
      {"index without component", SiteCount() + 1, "color", 1, "unchanged"},
      {"index 0", 0, "color", 1, "unchanged"},
  };
  for (const Case& c : gets) {
    SCOPED_TRACE(c.what);
    // Set afresh for every row; otherwise "blue" from the first row would hide a later call that
    // failed to leave the value alone.
    KorUnicodeString value("unchanged");
    EXPECT_EQ(manager_.GetVaultSiteProperty(c.index, KorUnicodeString(c.name), value), c.expected);
    EXPECT_EQ(value, KorUnicodeString(c.value));
  }

  // Setting a property the site did not have creates it. This has to follow the loop above, which
  // expects "size" to be unknown.
  EXPECT_EQ(manager_.SetVaultSiteProperty(openIndex, KorUnicodeString("size"), KorUnicodeString("XL")), 0);
  KorUnicodeString size;
  EXPECT_EQ(manager_.GetVaultSiteProperty(openIndex, KorUnicodeString("size"), size), 0);
  EXPECT_EQ(size, KorUnicodeString("XL"));
  // E_ACCESSDENIED from the site becomes plain 1, so callers learn that it failed but not why.
  EXPECT_EQ(manager_.SetVaultSiteProperty(closedIndex, KorUnicodeString("color"), KorUnicodeString("green")),
            1);
  EXPECT_EQ(manager_.SetVaultSiteProperty(SiteCount() + 1, KorUnicodeString("color"), KorUnicodeString("x")),
            1);
}

TEST_F(FacadeTest, ForcePowerIORegistrationPicksTheClassAndDeclaresTheCacheProperties) {
  // The fakes are registered under the exact class names the facade asks for; with any other name
  // no component could be created. The prefixes have an empty site part, so they cover any site of
  // their protocol.
  KorFakeVaultSiteClass powerIO("KorZanPowerIOCacheFileVSCpt", Site(log_).Prefix("PW:///"));
  KorFakeVaultSiteClass inFile("KorZansessionCacheFileInFileVSCpt", Site(log_).Prefix("AW:///"));
  struct Case {
    const char* name;
    const char* componentClass;
  };
  const Case cases[] = {{"PW", "KorZanPowerIOCacheFileVSCpt"}, {"AW", "KorZansessionCacheFileInFileVSCpt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorUnicodeString name(c.name), head("/cache/head");
    EXPECT_EQ(manager_.ForcePowerIORegistration(name, head), S_OK);
    int index = 0;
    // ForcePowerIORegistration gives back no index, so the new site is looked up by its name.
    ASSERT_EQ(manager_.FindIndexOfVaultSiteFromName(name, index), S_OK);
    const std::string historization =
        "Generic.Historization=" + std::string(manager_.CheckNoHistoryUuidRecord() ? "yes" : "no");
    // The site name appears twice, as System.Name and as Zan.Schema, and the head path is passed
    // on unchanged. For "PW" the text therefore holds System.Name=PW and Zan.Schema=PW.
    EXPECT_EQ(InitOf(c.componentClass), historization + ";System.Name=" + c.name +
                                            ";Zan.DeleteCache=FALSE;Zan.IndexVersion=NO_NEED_TO_CHECK;"
                                            "Zan.LockRequired=FALSE;Zan.Schema=" +
                                            c.name + ";Zan.SessionCacheHead=/cache/head");
    int routed = 0;
    EXPECT_EQ(manager_.FindIndexOfVaultSiteInChargeofUrl(
                  KorOrbUrl(KorUnicodeString(std::string(c.name) + "://s/x")), routed),
              S_OK);
    EXPECT_EQ(routed, index);

    int before = SiteCount();
    // Cleared so that the empty log below proves that the repeated call did not reach the
    // component, even though it answers S_OK.
    log_->Clear();
    EXPECT_EQ(manager_.ForcePowerIORegistration(name, head), S_OK);
    EXPECT_EQ(SiteCount(), before) << "a second registration of the name is dropped";
    EXPECT_TRUE(log_->Calls().empty());
  }
}

TEST_F(FacadeTest, ForcePowerIORegistrationFailsWithoutComponent) {
  int before = SiteCount();
  KorUnicodeString name("FacadeNoCacheClass"), head("/h");
  // No fake class is registered in this test, so the component cannot be made. The failure must
  // leave no half-registered site behind, neither in the count nor under its name.
  HRESULT hr = manager_.ForcePowerIORegistration(name, head);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(SiteCount(), before);
  int index = 0;
  // Not finding a name is reported as S_FALSE. FAILED() is false for that value, so callers must
  // compare with S_OK.
  EXPECT_EQ(manager_.FindIndexOfVaultSiteFromName(name, index), S_FALSE);
}

TEST_F(FacadeTest, ForwardsListingInformationAndUnregistration) {
  KorFakeVaultSiteClass site("FacadeForward", Site(log_).Named("forward component", "3.1").Prefix("fwd:///"));
  int index = 0;
  ASSERT_EQ(
      manager_.RegisterVaultSiteDescriptorDefinition(Descriptor("FacadeForward", "FacadeForward"), index),
      S_OK);
  KorListValKorUnicodeString names;
  EXPECT_EQ(manager_.GetRegisteredVaultSites(names), S_OK);
  // Locate gives a position counted from 1, with 0 for "not found".
  EXPECT_NE(names.Locate(KorUnicodeString("FacadeForward")), 0);
  // The same list is passed again, now holding names, and is refused: the call wants an empty list
  // and does not append to or clear a used one.
  EXPECT_EQ(manager_.GetRegisteredVaultSites(names), E_INVALIDARG);

  KorUnicodeString name, componentName, version;
  EXPECT_EQ(manager_.GetVaultSiteInformations(index, name, componentName, version), S_OK);
  EXPECT_EQ(componentName, KorUnicodeString("forward component"));
  EXPECT_EQ(version, KorUnicodeString("3.1"));

  EXPECT_EQ(manager_.UnregisterVaultSiteDescriptor(index), S_OK);
  // The index is no longer valid after the first call, so unregistering twice is an error and not
  // a silent success.
  EXPECT_TRUE(FAILED(manager_.UnregisterVaultSiteDescriptor(index)));
  int found = 0;
  // The prefix has to go together with the site; otherwise its URLs would be routed to a component
  // that is gone.
  EXPECT_EQ(manager_.FindIndexOfVaultSiteInChargeofUrl(KorOrbUrl(KorUnicodeString("fwd://s/x")), found),
            S_FALSE);
}

}  // namespace
