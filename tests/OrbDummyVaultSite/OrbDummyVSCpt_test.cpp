// The dummy vault site: its object-model registration, its own operations, and its behaviour once a
// descriptor of its class is registered.
#include "OrbDummyVaultSite/OrbDummyVSCpt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbHistoryToggle.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorUuid.h"

namespace {

// Returns an owned std::string, so that EXPECT_EQ against a literal compares contents rather than
// pointers, and a failed check prints readable text.
std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

KorOrbUrl Url(const char* text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// Used where an identifier is freshly generated and so cannot be compared with a literal. The
// length is tested first and the parse second, so uuid is inspected only after FromText has filled
// it; a well-formed but null UUID counts as a failure too.
bool IsUuidText(const KorUnicodeString& text) {
  KorUuid uuid;
  return text.GetLengthInChar() == KorUuid::kTextLength && KorUuid::FromText(text, &uuid) && !uuid.IsNull();
}

// A dummy made by class name, as the registry makes it, held through its soft-component interface.
KorArkSR<KorIOrbSoftComponent> CreateByName() {
  // The raw out-pointer goes straight into the smart pointer, which then owns the reference that
  // creation hands out. The check is EXPECT rather than ASSERT because ASSERT needs a function
  // returning void; after a failure the caller may therefore get an empty pointer.
  KorArkSR<KorIOrbSoftComponent> component;
  EXPECT_EQ(
      KorCreateClassInstance("OrbDummyVSCpt", nullptr, 0, IID_KorIOrbSoftComponent, component.PutVoid()),
      S_OK);
  return component;
}

// Goes from the interface to the implementing object, so that tests can call members the interface
// lacks, such as PrefixUrl. The cast is unchecked: pass only a component made from class
// OrbDummyVSCpt. No reference is taken, so the result is usable only while the caller keeps its
// component.
OrbDummyVSCpt* Impl(KorIOrbSoftComponent* component) {
  return static_cast<OrbDummyVSCpt*>(component->GetImpl(0));
}

TEST(OrbDummyVSCptTest, MetaClassNamesItsBaseAndModule) {
  const KorMetaClass* meta = KorFindMetaClass("OrbDummyVSCpt");
  ASSERT_NE(meta, nullptr);
  // A pointer comparison: the lookup by name and the static accessor must lead to the same meta
  // object, not to two equal ones.
  EXPECT_EQ(meta, OrbDummyVSCpt::MetaObject());
  EXPECT_EQ(meta->Base(), KorBaseUnknown::MetaObject());
  EXPECT_STREQ(meta->Module(), "KorOrbSystem");
  // Direct creation answers null, which is why CreateByName goes through KorCreateClassInstance
  // and the class name.
  EXPECT_EQ(OrbDummyVSCpt::CreateItself(), nullptr);
}

TEST(OrbDummyVSCptTest, AnswersExactlySixVaultSiteInterfaces) {
  KorArkSR<KorIOrbSoftComponent> component = CreateByName();
  ASSERT_TRUE(component);
  EXPECT_EQ(U8(component->Get_ComponentName()), "DummyVaultSite");
  EXPECT_EQ(U8(component->Get_Version()), "1.1.1.1");
  struct Case {
    const char* name;
    // A reference member is enough here, since the IID constants it binds to outlive the table.
    const IID& iid;
    bool answered;
  } cases[] = {
      {"KorIOrbSoftComponent", IID_KorIOrbSoftComponent, true},
      {"KorIOrbSoftComponentLifeCycle", IID_KorIOrbSoftComponentLifeCycle, true},
      {"KorIOrbVaultAccess", IID_KorIOrbVaultAccess, true},
      {"KorIOrbVaultQuery", IID_KorIOrbVaultQuery, true},
      {"KorIOrbVaultUrlLifeCycleManager", IID_KorIOrbVaultUrlLifeCycleManager, true},
      {"KorIOrbHardLinkManager", IID_KorIOrbHardLinkManager, true},
      {"KorIOrbVaultCheck", IID_KorIOrbVaultCheck, false},
      {"KorIOrbVaultAccessAsync", IID_KorIOrbVaultAccessAsync, false},
      {"KorIOrbSoftComponentTransactionManager", IID_KorIOrbSoftComponentTransactionManager, false},
      {"KorIOrbHistoryToggle", IID_KorIOrbHistoryToggle, false},
      {"KorIOrbArchiveFileAccess", IID_KorIOrbArchiveFileAccess, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null dummy value. A refused query has to write null itself; had out started
    // as null, a QueryInterface that forgot to clear it would still pass the check below.
    void* out = reinterpret_cast<void*>(1);
    const HRESULT hr = component->QueryInterface(c.iid, &out);
    EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(out != nullptr, c.answered);
    if (out != nullptr) {
      // The untyped result is viewed as KorBaseUnknown, so one loop body can call GetImpl and
      // Release whatever interface was asked for.
      auto* object = static_cast<KorBaseUnknown*>(out);
      // Whichever interface was obtained, it must resolve to the same implementing object as the
      // component it was asked from.
      EXPECT_EQ(object->GetImpl(0), component->GetImpl(0));
      // A successful query hands out a reference. Without this release the dummy would outlive the
      // test, once for each answered interface.
      object->Release();
    }
  }
}

TEST(OrbDummyVSCptTest, InitSetsTheCachePrefixAndEachPrefixListEntryIsANewUrl) {
  KorArkSR<KorIOrbSoftComponent> component = CreateByName();
  OrbDummyVSCpt* dummy = Impl(component.get());
  // The prefix is unset until Init runs, so Init has to come before any call that depends on the
  // prefix.
  EXPECT_FALSE(dummy->PrefixUrl().IsSet());
  KorOrbUnicodeStringHashtable table;
  table.PutString(KorUnicodeString("ignored"), KorUnicodeString("value"));
  ASSERT_EQ(dummy->Init(table), S_OK);
  EXPECT_EQ(U8(dummy->PrefixUrl().GetProtocol()), "cache");
  EXPECT_EQ(U8(dummy->PrefixUrl().GetSite()), "cache");
  // The identifier is empty, so the text form checked next stops right after the slash that
  // follows the site.
  EXPECT_EQ(U8(dummy->PrefixUrl().GetIdentifier()), "");
  EXPECT_EQ(U8(dummy->PrefixUrl().ToUnicodeString()), "cache://cache/");

  KorListPtrKorOrbUrl first;
  KorListPtrKorOrbUrl second;
  ASSERT_EQ(dummy->UrlPrefixToRegister(first), S_OK);
  ASSERT_EQ(dummy->UrlPrefixToRegister(second), S_OK);
  ASSERT_EQ(first.Size(), 1);
  ASSERT_EQ(second.Size(), 1);
  // The list counts from 1, so [1] is its first and here its sole entry. Both lists spell the same
  // URL, but the objects must differ, because each list frees its own entry below.
  EXPECT_NE(first[1], second[1]);
  // The entry must not be the dummy's own member either; FreeMemory would then delete a part of
  // the object.
  EXPECT_NE(first[1], &dummy->PrefixUrl());
  EXPECT_EQ(U8(first[1]->ToUnicodeString()), "cache://cache/");
  EXPECT_EQ(U8(second[1]->ToUnicodeString()), "cache://cache/");
  // The lists hold plain pointers, so the caller has to ask for the entries to be deleted along
  // with the list nodes.
  first.RemoveAll(KorCollec::FreeMemory);
  second.RemoveAll(KorCollec::FreeMemory);
  EXPECT_EQ(dummy->Shutdown(table), S_OK);
}

TEST(OrbDummyVSCptTest, EveryStreamOperationIsNotImplemented) {
  OrbDummyVSCpt dummy;
  const KorOrbUnicodeStringHashtable table;
  dummy.Init(table);
  const KorOrbUrl url = Url("cache://cache/x");
  // Recognisable starting values for the output arguments. The checks after the loop use them to
  // show that an operation answering E_NOTIMPL has not written to its outputs on the way.
  KorOrbUrl out = Url("untouched://u/u");
  KorUnicodeString text("untouched");
  KorOrbURLConnection connection;
  KorIOrbMassiveCopy* copier = nullptr;
  KorIOrbMassiveCopyAsync* asyncCopier = nullptr;
  KorUuid identifier;
  KorListPtrKorOrbUrl urls;
  KorOrbStreamSizes sizes;
  KorMD5 digest;
  // The operations run while this array is being initialised, in the order of the rows; the loop
  // afterwards only compares the stored results. A crash inside one operation would therefore
  // carry no trace with its name.
  struct Case {
    const char* name;
    HRESULT hr;
  } cases[] = {
      {"Get_Property", dummy.Get_Property(KorUnicodeString("k"), text)},
      {"Set_Property", dummy.Set_Property(KorUnicodeString("k"), KorUnicodeString("v"))},
      {"OpenConnection", dummy.OpenConnection(url, connection, nullptr)},
      {"CreateCopy", dummy.CreateCopy(copier, nullptr)},
      {"CreateCopyAsync", dummy.CreateCopyAsync(asyncCopier, identifier)},
      {"GetSizeOfStreams", dummy.GetSizeOfStreams(urls, sizes)},
      {"GetStreamMD5", dummy.GetStreamMD5(url, digest)},
      {"CheckStreamIntegrity", dummy.CheckStreamIntegrity(url)},
      {"QueryUrl", dummy.QueryUrl(url, nullptr)},
      {"CloneURL", dummy.CloneURL(url, url, out, nullptr)},
      {"ReleaseURL", dummy.ReleaseURL(url, nullptr)},
      {"SupportLargeFile", dummy.SupportLargeFile(url)},
      {"ComputeURLForLargeFileAccess", dummy.ComputeURLForLargeFileAccess(KorUnicodeString("x"), out)},
      {"ConvertHardLinkUrlToPath", dummy.ConvertHardLinkUrlToPath(url, text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.hr, E_NOTIMPL);
  }
  EXPECT_EQ(U8(out.ToUnicodeString()), "untouched://u/u");
  EXPECT_EQ(U8(text), "untouched");
  EXPECT_EQ(urls.Size(), 0);
}

TEST(OrbDummyVSCptTest, CreatesUrlsUnderItsPrefix) {
  OrbDummyVSCpt dummy;
  dummy.Init(KorOrbUnicodeStringHashtable());
  struct Case {
    const char* pattern;
    const char* identifier;  // null: a bare UUID
  } cases[] = {
      {"cache://cache/", nullptr},
      {"other://site/", nullptr},
      {"other://site/a/b",
       nullptr},  // under an empty prefix identifier a pattern without "/" first gives a leaf
      {"other://site//a/b", "/a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    KorOrbUrl created;
    // The plain dummy answers E_NOTIMPL to QueryUrl. That does not count as a taken URL, so the
    // first candidate stands and the result is S_OK rather than S_FALSE.
    EXPECT_EQ(dummy.CreateUrlFromUrlPattern(Url(c.pattern), created, nullptr), S_OK);
    EXPECT_EQ(U8(created.GetProtocol()), "cache");
    EXPECT_EQ(U8(created.GetSite()), "cache");
    if (c.identifier == nullptr) {
      EXPECT_TRUE(IsUuidText(created.GetIdentifier())) << U8(created.GetIdentifier());
    } else {
      EXPECT_EQ(U8(created.GetIdentifier()), c.identifier);
    }
  }
}

// A derived site that answers QueryUrl: a taken URL (0) makes CreateUrlFromUrlPattern start over from an
// empty identifier and answer S_FALSE.
class QueryingSite : public OrbDummyVSCpt {
 public:
  explicit QueryingSite(HRESULT answer) : answer_(answer) {}
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction*) override {
    // Records the identifier before answering, so a test can see which candidates were checked and
    // how often.
    asked.push_back(U8(url.GetIdentifier()));
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  HRESULT answer_;
};

TEST(OrbDummyVSCptTest, ATakenUrlIsReplacedByAFreshLeaf) {
  // This site reports every URL as taken, including any replacement, which makes it the hardest
  // case for the retry.
  QueryingSite taken(0);
  taken.Init(KorOrbUnicodeStringHashtable());
  KorOrbUrl created;
  EXPECT_EQ(taken.CreateUrlFromUrlPattern(Url("p://s//a/b"), created, nullptr), S_FALSE);
  // Exactly one question was asked, about "/a/b". The fresh leaf is not checked in turn; with a
  // site that always answers taken, a check repeated until success would not end.
  ASSERT_EQ(taken.asked, std::vector<std::string>{"/a/b"});
  EXPECT_EQ(U8(created.GetProtocol()), "cache");
  EXPECT_TRUE(IsUuidText(created.GetIdentifier())) << U8(created.GetIdentifier());

  // S_FALSE means that the URL is not in use, so the identifier taken from the pattern survives.
  QueryingSite free(S_FALSE);
  free.Init(KorOrbUnicodeStringHashtable());
  // created still holds the UUID URL of the first half, so the check after this call also shows
  // that an earlier value is overwritten.
  EXPECT_EQ(free.CreateUrlFromUrlPattern(Url("p://s//a/b"), created, nullptr), S_OK);
  EXPECT_EQ(U8(created.GetIdentifier()), "/a/b");
}

// A descriptor of class "OrbDummyVSCpt" puts the dummy in charge of cache://cache/ URLs.
class RegisteredDummyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Passed to the registry as a plain pointer and not deleted by the fixture. The component
    // class is declared before registration, because that declaration ties the descriptor to the
    // dummy.
    auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString("DummyUnderTest"));
    ASSERT_EQ(descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString("OrbDummyVSCpt")), S_OK);
    ASSERT_EQ(KorOrbPLMAndVaultSiteManager().RegisterVaultSiteDescriptorDefinition(descriptor, index_), S_OK);
    // Registered sites have positive indexes. That leaves 0 free to mean "not registered", which
    // TearDown relies on.
    ASSERT_GT(index_, 0);
  }
  void TearDown() override {
    // googletest runs TearDown even when an ASSERT in SetUp has failed, hence the test on the
    // index. The registration has to be undone, as the next test of this fixture registers the
    // same name and class again.
    if (index_ > 0) KorOrbPLMAndVaultSiteManager().UnregisterVaultSiteDescriptor(index_);
  }
  int index_ = 0;
};

TEST_F(RegisteredDummyTest, RoutesCacheUrlsToTheDummy) {
  // Tries the bare prefix, a single leaf, and a path with a query part; all three start with the
  // registered prefix.
  for (const char* text : {"cache://cache/", "cache://cache/x", "cache://cache/a/b?k=v"}) {
    SCOPED_TRACE(text);
    // A value no registered site has, so a lookup that leaves the index unwritten cannot pass.
    int index = -1;
    EXPECT_EQ(KorOrbPLMAndVaultSiteManager().FindIndexOfVaultSiteInChargeofUrl(Url(text), index), S_OK);
    EXPECT_EQ(index, index_);
  }
  KorUnicodeString name, componentName, version;
  ASSERT_EQ(KorOrbPLMAndVaultSiteManager().GetVaultSiteInformations(index_, name, componentName, version),
            S_OK);
  // The same texts the component gives when asked directly, so the registry reports the
  // component's own name and version and not the descriptor name "DummyUnderTest".
  EXPECT_EQ(U8(componentName), "DummyVaultSite");
  EXPECT_EQ(U8(version), "1.1.1.1");
}

TEST_F(RegisteredDummyTest, CallersReceiveTheDummysAnswers) {
  KorOrbUrlAndStreamManager streams;
  KorOrbUrl created;
  EXPECT_EQ(streams.CreateUrlFromUrlPattern(Url("cache://cache/"), created, nullptr), S_OK);
  EXPECT_EQ(U8(created.GetProtocol()), "cache");
  EXPECT_EQ(U8(created.GetSite()), "cache");
  EXPECT_TRUE(IsUuidText(created.GetIdentifier())) << U8(created.GetIdentifier());
  KorOrbUrl byIndex;
  // This overload names the site by index instead of finding it through the URL. Both routes end
  // in the same dummy, and two calls with the same pattern must still give different identifiers.
  EXPECT_EQ(streams.CreateUrlFromUrlPattern(index_, Url("cache://cache/"), byIndex, nullptr), S_OK);
  EXPECT_TRUE(IsUuidText(byIndex.GetIdentifier()));
  EXPECT_NE(byIndex.GetIdentifier(), created.GetIdentifier());

  KorOrbURLConnection connection;
  EXPECT_EQ(streams.OpenConnection(created, connection, nullptr), E_NOTIMPL);
  EXPECT_EQ(streams.QueryUrl(created, nullptr), E_NOTIMPL);
  EXPECT_EQ(streams.ReleaseURL(created, nullptr), E_NOTIMPL);
  EXPECT_EQ(streams.SupportLargeFile(created), E_NOTIMPL);
  KorMD5 digest;
  EXPECT_EQ(streams.GetStreamMD5(created, digest), E_NOTIMPL);

  // The dummy has no URL checks: the session manager finds no interface to ask.
  KorListPtrKorOrbUrl urls;
  // The list borrows the address of a local variable, so its entries must not be freed with
  // FreeMemory.
  urls.Append(&created);
  KorListValKorOrbReport reports;
  EXPECT_EQ(streams.CheckURLs(urls, reports), E_FAIL);
}

}  // namespace
