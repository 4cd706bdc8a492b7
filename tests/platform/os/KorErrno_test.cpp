/*
 * Pins how errno values become HRESULTs, and which names and descriptions results have. In the
 * 0x8007xxxx codes the low 16 bits are a Win32 error number: ENOENT gives 0x80070002, Win32 error
 * 2.
 */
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
    // Holds for errno 0 as well, which gives E_FAIL: translating after a failure that set no errno
    // must not produce a success code.
    EXPECT_TRUE(FAILED(KorHResultFromErrno(c.err)));
  }
}

TEST(KorErrnoTest, LastErrnoIsReadAtTheCall) {
  // Set directly before the call, since a library call in between could change errno.
  errno = ENOENT;
  EXPECT_EQ(KorHResultFromLastErrno(), static_cast<HRESULT>(0x80070002u));
}

TEST(KorResultTest, NamesOfKnownCodes) {
  EXPECT_STREQ(KorResultName(E_FAIL), "E_FAIL");
  EXPECT_STREQ(KorResultName(E_INVALIDARG), "E_INVALIDARG");
  EXPECT_STREQ(KorResultName(S_FALSE), "S_FALSE");
  // A code without an entry gives null and no substitute text, so a caller has to check before
  // printing it.
  EXPECT_EQ(KorResultName(static_cast<HRESULT>(0x8123ABCDu)), nullptr);
}

TEST(KorResultTest, DescriptionsOfRemoteExchangeFailures) {
  struct Case {
    HRESULT code;
    const char* description;
  };
  const Case cases[] = {
      {KorHResultFromWin32(13), "malformed data"},
      {KorHResultFromWin32(59), "network error"},
      {KorHResultFromWin32(1225), "connection refused"},
      {KorHResultFromWin32(1460), "timed out"},
      {KorHResultFromWin32(11001), "host not found"},
      {static_cast<HRESULT>(0x800B0109u), "certificate not trusted"},
      {KorHResultFromWin32(64), "the connection was reset"},
      {KorHResultFromWin32(23), "the data does not match its digest"},
      {KorHResultFromWin32(1006), "changed while being read"},
      {KorHResultFromWin32(170), "busy, try again later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_STREQ(KorResultDescription(c.code), c.description);
    // A described code must have a name too; without this check, a missing name would go unnoticed
    // here.
    EXPECT_NE(KorResultName(c.code), nullptr);
  }
}

}  // namespace
