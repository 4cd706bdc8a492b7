// A program that is not linked with KorOrbVaultSites finds the site classes by name once
// KOR_COMPONENT_MODULES names the built library (KOR_VAULT_SITES_LIBRARY, set by the build): the way an
// application that only links the core library gets real vault sites. Registered as a test of its own;
// the component-module list is read once per process, so it is set in main before any lookup.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

#ifndef KOR_VAULT_SITES_LIBRARY
#error "KOR_VAULT_SITES_LIBRARY must name the built KorOrbVaultSites library"
#endif

namespace {

// The file of the loaded module holding the code at `address` (empty when none).
std::string ModuleFileOf(const void* address) {
  Dl_info info;
  return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(VaultSitesModuleTest, SiteClassesAreCreatedByNameFromTheNamedModule) {
  for (const char* className : {"KorZanfileVaultSiteComponent", "KorZanfileNoCacheVaultSiteComponent",
                                "KorOrbLargeFileTestVaultSite", "KorOrbTemporaryCacheFileVaultSite"}) {
    SCOPED_TRACE(className);
    KorArkSR<KorIOrbSoftComponent> component;
    ASSERT_EQ(KorCreateClassInstance(className, nullptr, 0, IID_KorIOrbSoftComponent, component.PutVoid()),
              S_OK);
    ASSERT_TRUE(component);
    EXPECT_EQ(component->Get_ComponentName(), KorUnicodeString(className));
    const KorMetaClass* meta = KorFindMetaClass(className);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->Module(), "KorOrbVaultSites");
    // The object's code comes from the named library, not from this program.
    const void* vtable = *reinterpret_cast<void* const*>(component->GetImpl(0));
    EXPECT_EQ(ModuleFileOf(vtable), std::string(KOR_VAULT_SITES_LIBRARY));
  }
}

TEST(VaultSitesModuleTest, BuiltInSitesOfTheRegistryComeUpWithoutALogLine) {
  KorTestTempFolder dir;
  ::setenv("KorTemp", dir.Root().c_str(), 1);  // the large-file site's working folder goes there
  ::unsetenv("NO_RUX_PAVO");                   // the remote fetch site comes from the module too
  KorLogCapture log;
  KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
  ASSERT_NE(registry, nullptr);
  EXPECT_GT(registry->FileVaultSiteIndex(), 0);
  EXPECT_GT(registry->FileNoCacheVaultSiteIndex(), 0);
  EXPECT_GT(registry->LargeFileVaultSiteIndex(), 0);
  EXPECT_GT(registry->PavoVaultSiteIndex(), 0);
  EXPECT_TRUE(log.Records().empty()) << log.Records().size() << " log lines, first: "
                                     << (log.Records().empty() ? "" : log.Records()[0].text);
  // Creating the remote fetch site does not load the HTTP library: its first exchange does.
  EXPECT_EQ(dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // The premise: nothing of the sites library is in this program before the module is loaded.
  if (KorFindMetaClass("KorZanfileVaultSiteComponent") != nullptr) {
    std::fprintf(stderr, "the site classes are linked into this program; the test proves nothing\n");
    return 1;
  }
  ::setenv("KOR_COMPONENT_MODULES", KOR_VAULT_SITES_LIBRARY, 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
