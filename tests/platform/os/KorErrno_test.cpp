#include "platform/os/KorErrno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(KorErrnoTest, TranslationTable) {
  struct Case {
    int err;
    HRESULT hr;
  } cases[] = {
      {ENOENT, static_cast<HRESULT>(0x80070002u)},
      {ENOTDIR, static_cast<HRESULT>(0x80070003u)},
      {ENAMETOOLONG, static_cast<HRESULT>(0x800700CEu)},
      {ELOOP, static_cast<HRESULT>(0x80070781u)},
      {EACCES, E_ACCESSDENIED},
      {EPERM, E_ACCESSDENIED},
      {ENOMEM, E_OUTOFMEMORY},
      {EEXIST, static_cast<HRESULT>(0x80070050u)},
      {ENOSPC, static_cast<HRESULT>(0x80070070u)},
      {EINVAL, E_INVALIDARG},
      {EBADF, E_HANDLE},
      {EAGAIN, static_cast<HRESULT>(0x80070020u)},
      {EISDIR, static_cast<HRESULT>(0x8007010Bu)},
      {EXDEV, E_FAIL},
      {0, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(KorHResultFromErrno(c.err), c.hr);
    EXPECT_TRUE(FAILED(KorHResultFromErrno(c.err)));
  }
}

TEST(KorErrnoTest, LastErrnoIsReadAtTheCall) {
  errno = ENOENT;
  EXPECT_EQ(KorHResultFromLastErrno(), static_cast<HRESULT>(0x80070002u));
}

TEST(KorResultTest, NamesOfKnownCodes) {
  EXPECT_STREQ(KorResultName(E_FAIL), "E_FAIL");
  EXPECT_STREQ(KorResultName(E_INVALIDARG), "E_INVALIDARG");
  EXPECT_STREQ(KorResultName(S_FALSE), "S_FALSE");
  EXPECT_EQ(KorResultName(static_cast<HRESULT>(0x8123ABCDu)), nullptr);
}

// The network sites' codes read as plain reasons in the tool's messages.
TEST(KorResultTest, NetworkCodesHaveNamesAndReasons) {
  struct Case {
    unsigned win32;
    const char* name;
    const char* reason;
  };
  const Case cases[] = {{1225, "HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED)", "connection refused"},
                        {1460, "HRESULT_FROM_WIN32(ERROR_TIMEOUT)", "timed out"},
                        {23, "HRESULT_FROM_WIN32(ERROR_CRC)", "the data does not match its digest"},
                        {1006, "HRESULT_FROM_WIN32(ERROR_FILE_INVALID)", "changed while being read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(KorResultName(KorHResultFromWin32(c.win32)), c.name);
    EXPECT_STREQ(KorResultDescription(KorHResultFromWin32(c.win32)), c.reason);
  }
}

}  // namespace
