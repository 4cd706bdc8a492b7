#include "OrbUtils/KorOrbError.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OrbUtils/KorOrbPublishError.h"

namespace {

TEST(KorOrbErrorTest, MetaClassIsRegisteredUnderTheLibrary) {
  const KorMetaClass* meta = KorFindMetaClass("KorOrbError");
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta, KorOrbError::MetaObject());
  ASSERT_NE(meta->Base(), nullptr);
  EXPECT_STREQ(meta->Base()->Name(), "KorError");
  EXPECT_STREQ(meta->Module(), "KorOrbSystem");

  KorOrbError error("ERR_UrlAndStreamManager.UrlCloneFailed", "KorOrbError");
  EXPECT_EQ(error.GetMetaObject(), meta);
  EXPECT_EQ(error.IsA("KorOrbError"), 1);
  EXPECT_EQ(error.IsA("KorError"), 0);
  EXPECT_EQ(error.IsAKindOf("KorError"), 1);
  EXPECT_EQ(error.IsAKindOf("KorInternalError"), 0);
  EXPECT_EQ(KorOrbError::CreateItself(), nullptr);
}

TEST(KorOrbErrorTest, ErrorTableIsEmpty) {
  KorOrbError error(5u);
  unsigned int count = 7;
  KorErrDsc dummy{1, "x"};
  const KorErrDsc* table = &dummy;
  error.GetErrorTable(count, table);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(KorOrbError::errorTableLength, 0u);
  EXPECT_EQ(KorOrbError::errorTable, nullptr);
}

TEST(KorOrbErrorTest, RaiseIsCaughtByEitherHandler) {
  auto error =
      KorArkSR<KorOrbError>::Adopt(new KorOrbError("ERR_UrlAndStreamManager.InternalError", "KorOrbError"));
  error->SetReturnCode(E_INVALIDARG);
  try {
    error->raise();
    ADD_FAILURE() << "raise returned";
  } catch (const KorError::ThrowSmartPtr& thrown) {
    EXPECT_EQ(thrown.get(), error.get());
    EXPECT_EQ(thrown->GetReturnCode(), E_INVALIDARG);
    EXPECT_EQ(error->RefCount(), 2u);
  }
  EXPECT_EQ(error->RefCount(), 1u);
  // Raised through the base class's virtual operation, it is still the library's own type.
  KorError* asBase = error.get();
  EXPECT_THROW(asBase->raise(), KorOrbError::ThrowSmartPtr);
  EXPECT_EQ(error->RefCount(), 1u);
}

TEST(KorOrbErrorTest, CloneAndSetupKeepTheClass) {
  KorOrbError error(3u, "ERR_LocalStorageLock.EntryNotLocked", "KorOrbError");
  EXPECT_EQ(error.Self(), &error);
  KorOrbError* placed = error.Setup("site.cpp", 12);
  EXPECT_EQ(placed, &error);
  auto clone = KorArkSR<KorError>::Adopt(error.CloneSelf());
  EXPECT_EQ(clone->IsA("KorOrbError"), 1);
  EXPECT_STREQ(clone->GetMessageId(), "ERR_LocalStorageLock.EntryNotLocked");
  EXPECT_STREQ(clone->GetSourceFile(), "site.cpp");
  EXPECT_EQ(clone->GetErrorNumber(), 3u);
}

TEST(KorOrbErrorTest, MessageTextComesFromTheLibraryCatalog) {
  KorOrbError error("ERR_UrlAndStreamManager.UrlCloneFailed", "KorOrbError");
  std::string text = error.GetNLSMessage().ConvertToChar();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "ERR_UrlAndStreamManager.UrlCloneFailed");
}

class KorOrbPublishErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { KorError::ClearLastError(); }
  void TearDown() override { KorError::ClearLastError(); }
};

TEST_F(KorOrbPublishErrorTest, PublishedErrorIsTheThreadsLastError) {
  struct Case {
    const char* name;
    bool withCause;
    HRESULT cause;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no cause", false, S_OK, E_FAIL},
      {"failure cause", true, STG_E_ACCESSDENIED, STG_E_ACCESSDENIED},
      {"success cause", true, S_FALSE, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int line = 0;
    HRESULT hr = S_OK;
    if (c.withCause) {
      line = __LINE__ + 1;
      hr = KOR_ORB_PUBLISH_ERROR_CAUSE("ERR_UrlAndStreamManager.UrlReleaseFailed", c.cause);
    } else {
      line = __LINE__ + 1;
      hr = KOR_ORB_PUBLISH_ERROR("ERR_UrlAndStreamManager.UrlReleaseFailed");
    }
    EXPECT_EQ(hr, c.expected);
    KorArkSR<KorError> last = KorError::GetLastError();
    ASSERT_NE(last.get(), nullptr);
    EXPECT_EQ(last->IsA("KorOrbError"), 1);
    EXPECT_STREQ(last->GetMessageId(), "ERR_UrlAndStreamManager.UrlReleaseFailed");
    EXPECT_STREQ(last->GetCatalogName(), "KorOrbError");
    EXPECT_EQ(last->GetReturnCode(), c.withCause ? c.cause : S_OK);
    EXPECT_STREQ(last->GetSourceFile(), __FILE__);
    EXPECT_EQ(last->GetSourceLine(), line);
    // The thread's slot holds the only other reference: the creator's was given back.
    EXPECT_EQ(last->RefCount(), 2u);
  }
}

TEST(KorOrbPublishErrorDeathTest, MessageIdIsRequired) {
  EXPECT_DEATH(KOR_ORB_PUBLISH_ERROR(nullptr), "an error needs a message id");
}

}  // namespace
