// The network sites' libcurl is loaded at first use: the real library gives every function, and each way
// the load can fail (no library, a failed open, a missing function) answers kHttpNoTransport with the
// loader's reason, which the sessions of the "pavo" site hand on.
#include "sites/KorOrbCurl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sites/KorOrbHttpClient.h"
#include "tests/support/KorSysFaults.h"

namespace kor_vault_sites {
namespace {

TEST(KorOrbCurlTest, TheInstalledLibraryGivesEveryFunction) {
  KorOrbCurlApi api;
  std::string reason;
  ASSERT_EQ(KorOrbLoadCurl(kKorOrbCurlLibrary, api, reason), S_OK) << reason;
#define KOR_EXPECT_BOUND(name) EXPECT_NE(api.name, nullptr) << #name;
  KOR_ORB_CURL_FUNCTIONS(KOR_EXPECT_BOUND)
#undef KOR_EXPECT_BOUND
  EXPECT_STREQ(api.easy_strerror(CURLE_OK), "No error");

  std::string why;
  const KorOrbCurlApi* process = KorOrbCurl(why);
  ASSERT_NE(process, nullptr) << why;
  EXPECT_EQ(process, KorOrbCurl(why)) << "loaded once";
  EXPECT_EQ(process->easy_init, api.easy_init) << "the same library";
}

TEST(KorOrbCurlTest, EachFailedStepAnswersNoTransportWithTheReason) {
  struct Case {
    const char* name;
    const char* library;
    KorSysCall failing;  // kCount: no fault
    std::size_t nth;
    const char* reason;  // the start of the reason
  };
  const Case cases[] = {
      {"no such library", "libKorOrbNoSuchCurl.so.4", KorSysCall::kCount, 0, "cannot load libKorOrbNoSuchCurl.so.4: "},
      {"the open fails", kKorOrbCurlLibrary, KorSysCall::kDlOpen, 1, "cannot load libcurl.so.4: "},
      {"the first function is missing", kKorOrbCurlLibrary, KorSysCall::kDlSym, 1,
       "no curl_global_init in libcurl.so.4: "},
      {"the last function is missing", kKorOrbCurlLibrary, KorSysCall::kDlSym, 10,
       "no curl_slist_free_all in libcurl.so.4: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorSysFaultInjector faults;
    if (c.failing != KorSysCall::kCount) faults.FailNthOf(c.failing, c.nth, ENOENT);
    KorOrbCurlApi api;
    std::string reason;
    faults.Arm();
    const HRESULT hr = KorOrbLoadCurl(c.library, api, reason);
    faults.Disarm();
    EXPECT_EQ(hr, kHttpNoTransport);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    EXPECT_GT(reason.size(), std::string(c.reason).size()) << "the loader's words follow";
    EXPECT_EQ(api.easy_init, nullptr) << "nothing handed out";
  }
}

}  // namespace
}  // namespace kor_vault_sites
