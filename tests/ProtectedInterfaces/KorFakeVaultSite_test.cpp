// The shared fake vault site: made by class name, answering the configured interfaces and results, and
// recording its calls.
#include "tests/support/KorFakeVaultSite.h"

#include <gtest/gtest.h>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbMassiveGetExtFactory.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"

namespace {

// A mismatch is reported with EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value. Callers below use the result as a temporary, so it lives until the end of
// the full expression that makes the call.
template <class I>
KorArkSR<I> Query(KorBaseUnknown* object, const IID& iid) {
  KorArkSR<I> out;
  EXPECT_EQ(object->QueryInterface(iid, out.PutVoid()), S_OK);
  return out;
}

TEST(KorFakeVaultSiteTest, AnswersOnlyConfiguredInterfacesPerClassName) {
  // Only the query interface is configured here, yet the first row below expects
  // KorIOrbSoftComponent to be answered as well.
  KorFakeVaultSiteClass query("FakeQueryOnly", KorFakeVaultSiteConfig().Answer({IID_KorIOrbVaultQuery}));
  KorFakeVaultSiteClass all("FakeEverything", KorFakeVaultSiteConfig().AnswerAll());
  struct Case {
    const char* className;
    const IID& iid;
    HRESULT expected;
  };
  // Two kinds of refusal are told apart: a defined class that lacks the interface gives
  // E_NOINTERFACE, while a class name nobody defined gives E_FAIL.
  const Case cases[] = {
      {"FakeQueryOnly", IID_KorIOrbSoftComponent, S_OK},
      {"FakeQueryOnly", IID_KorIOrbVaultQuery, S_OK},
      {"FakeQueryOnly", IID_KorIOrbVaultAccess, E_NOINTERFACE},
      {"FakeEverything", IID_KorIOrbVaultAccess, S_OK},
      {"FakeEverything", IID_KorIOrbHardLinkManager, S_OK},
      {"NotDefined", IID_KorIOrbSoftComponent, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " " + KorGuidToText(c.iid));
    KorArkSR<KorBaseUnknown> object;
    EXPECT_EQ(KorCreateClassInstance(c.className, nullptr, 0, c.iid, object.PutVoid()), c.expected);
    // A failed creation must leave the smart pointer empty, so the checks on the fake itself run
    // for the S_OK rows only.
    EXPECT_EQ(static_cast<bool>(object), c.expected == S_OK);
    if (object) {
      // From leads from whichever interface pointer was returned back to the fake object, which
      // knows the class name it was created under.
      KorFakeVaultSite* fake = KorFakeVaultSite::From(object.get());
      ASSERT_NE(fake, nullptr);
      EXPECT_EQ(fake->CreatedAs(), c.className);
    }
  }
}

TEST(KorFakeVaultSiteTest, RecordsCallsInOrderAndAnswersConfiguredResults) {
  auto log = std::make_shared<KorFakeVaultSiteCallLog>();
  // Results are keyed by operation name. Two interfaces have a CreateCopy, so the one of
  // KorIOrbMassiveGetExtFactory goes by "CreateCopy.Ext" and can fail while the plain "CreateCopy"
  // still answers S_OK.
  KorFakeVaultSiteClass site("FakeRecorder", KorFakeVaultSiteConfig()
                                                 .AnswerAll()
                                                 .Named("recorder", "9")
                                                 .Prefix("file:///r/")
                                                 .Prefix(KorFakeVaultSiteConfig::kNullPrefix)
                                                 .Result("QueryUrl", E_ACCESSDENIED)
                                                 .Result("CreateCopy.Ext", E_NOTIMPL)
                                                 .Log(log));
  // The count is taken as a baseline, so the checks hold even if other fakes are alive at this
  // point.
  int live = KorFakeVaultSite::LiveInstances();
  {
    KorArkSR<KorIOrbSoftComponent> component;
    ASSERT_EQ(
        KorCreateClassInstance("FakeRecorder", nullptr, 0, IID_KorIOrbSoftComponent, component.PutVoid()),
        S_OK);
    EXPECT_EQ(KorFakeVaultSite::LiveInstances(), live + 1);
    EXPECT_EQ(component->Get_ComponentName(), KorUnicodeString("recorder"));

    KorOrbUnicodeStringHashtable table;
    // The keys go in as b, then a, while the logged argument expected at the end is "a=1;b=2": the
    // record does not follow the order of insertion.
    table.PutString(KorUnicodeString("b"), KorUnicodeString("2"));
    table.PutString(KorUnicodeString("a"), KorUnicodeString("1"));
    EXPECT_EQ(
        Query<KorIOrbSoftComponentLifeCycle>(component.get(), IID_KorIOrbSoftComponentLifeCycle)->Init(table),
        S_OK);
    EXPECT_EQ(Query<KorIOrbVaultQuery>(component.get(), IID_KorIOrbVaultQuery)
                  ->QueryUrl(KorOrbUrl(KorUnicodeString("pel://s/q")), nullptr),
              E_ACCESSDENIED);
    KorListPtrKorOrbUrl prefixes;
    EXPECT_EQ(Query<KorIOrbVaultUrlLifeCycleManager>(component.get(), IID_KorIOrbVaultUrlLifeCycleManager)
                  ->UrlPrefixToRegister(prefixes),
              S_OK);
    // This list is indexed from 1, unlike the KorArkArray results of other tests, so the valid
    // positions are 1 and 2. The entry configured with kNullPrefix arrives as a null pointer.
    ASSERT_EQ(prefixes.Size(), 2);
    EXPECT_EQ(prefixes[1]->ToUnicodeString(), KorUnicodeString("file:///r/"));
    EXPECT_EQ(prefixes[2], nullptr);
    // The list does not own its entries; the URL it received has to be deleted by the caller.
    delete prefixes[1];

    // A non-null marker that is never dereferenced: the check for null after the call then proves
    // that CreateCopy wrote to its out parameter.
    KorIOrbMassiveCopy* copier = reinterpret_cast<KorIOrbMassiveCopy*>(0x1);
    EXPECT_EQ(Query<KorIOrbVaultAccess>(component.get(), IID_KorIOrbVaultAccess)->CreateCopy(copier, nullptr),
              S_OK);
    EXPECT_EQ(copier, nullptr);
    EXPECT_EQ(Query<KorIOrbMassiveGetExtFactory>(component.get(), IID_KorIOrbMassiveGetExtFactory)
                  ->CreateCopy(copier, nullptr),
              E_NOTIMPL);
  }
  // The block above has ended and its smart pointers have released the component, so the count
  // must be back at the baseline.
  EXPECT_EQ(KorFakeVaultSite::LiveInstances(), live);
  // The log outlives the object because the test shares its ownership. QueryInterface calls do not
  // appear in it, and a null argument is recorded as the text "null".
  EXPECT_EQ(log->Operations("FakeRecorder"),
            (std::vector<std::string>{"Get_ComponentName", "Init", "QueryUrl", "UrlPrefixToRegister",
                                      "CreateCopy", "CreateCopy.Ext"}));
  EXPECT_EQ(log->CallsOf("Init").at(0).arguments, std::vector<std::string>{"a=1;b=2"});
  EXPECT_EQ(log->CallsOf("QueryUrl").at(0).arguments, (std::vector<std::string>{"pel://s/q", "null"}));
}

TEST(KorFakeVaultSiteTest, HooksFillOutParametersAndDecideTheResult) {
  KorFakeVaultSiteConfig config = KorFakeVaultSiteConfig().Answer({IID_KorIOrbHardLinkManager});
  // The hook has to be set before the config is handed to the class below. Its S_FALSE, unlike the
  // default S_OK, shows that the hook's own result reaches the caller.
  config.convertHardLinkUrlToPath = [](const KorOrbUrl& url, KorUnicodeString& path) {
    path = KorUnicodeString("/mnt") + url.GetIdentifier();
    return S_FALSE;
  };
  KorFakeVaultSiteClass site("FakeHooked", config);
  KorArkSR<KorIOrbHardLinkManager> links;
  ASSERT_EQ(KorCreateClassInstance("FakeHooked", nullptr, 0, IID_KorIOrbHardLinkManager, links.PutVoid()),
            S_OK);
  KorUnicodeString path;
  EXPECT_EQ(links->ConvertHardLinkUrlToPath(KorOrbUrl(KorUnicodeString("hl://s/x/y")), path), S_FALSE);
  EXPECT_EQ(path, KorUnicodeString("/mntx/y"));
  EXPECT_EQ(links->SupportLargeFile(KorOrbUrl(KorUnicodeString("hl://s/x/y"))), S_OK);
}

}  // namespace
