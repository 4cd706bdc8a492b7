/*
 * Checks error objects from creation to the text shown to a user. An error is reference counted;
 * GetReturn publishes it as the calling thread's last error and turns it into an HRESULT, while
 * raise() throws a smart pointer that holds it. The later tests cover copying, class identity and
 * messages, which are looked up by id in a catalog and filled with the error's parameters. The
 * last error outlives a single test, so the fixture clears it before and after each one.
 */
#include "platform/sysbase0/KorError.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/KorChildProcess.h"

namespace {

// A new error already counts one reference. Adopt takes that one over without adding another,
// which the exact counts in the tests below depend on.
KorArkSR<KorError> NewError(const char* id, const char* catalog = "KorOrbError") {
  return KorArkSR<KorError>::Adopt(new KorError(id, catalog));
}

class KorErrorLastErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { KorError::ClearLastError(); }
  void TearDown() override { KorError::ClearLastError(); }
};

// A caller that publishes an error must never get a success code back, so a code that is missing
// or is S_OK or S_FALSE becomes E_FAIL. Real failure codes pass through unchanged.
TEST_F(KorErrorLastErrorTest, GetReturnAnswersTheFailureCodeOfTheError) {
  struct Case {
    const char* name;
    bool setCode;
    HRESULT code;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no return code", false, S_OK, E_FAIL},
      {"success code S_OK", true, S_OK, E_FAIL},
      {"success code S_FALSE", true, S_FALSE, E_FAIL},
      {"failure E_INVALIDARG", true, E_INVALIDARG, E_INVALIDARG},
      {"failure STG_E_FILENOTFOUND", true, STG_E_FILENOTFOUND, STG_E_FILENOTFOUND},
      {"failure E_FAIL", true, E_FAIL, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto error = NewError("ERR_UrlAndStreamManager.InternalError");
    if (c.setCode) error->SetReturnCode(c.code);
    EXPECT_EQ(KorError::GetReturn(2, error.get(), nullptr, "module", 7), c.expected);
    // The very same object is published, not a copy.
    EXPECT_EQ(KorError::GetLastError().get(), error.get());
  }
}

// Follows the counts through a replacement: the creator holds one reference and the thread a
// second, and publishing another error takes the thread's reference from the old one and gives it
// to the new one.
TEST_F(KorErrorLastErrorTest, TheThreadHoldsOneReferenceAndReleasesReplacedErrors) {
  auto first = NewError("first");
  auto second = NewError("second");
  KorError::GetReturn(2, first.get(), nullptr, "m", 1);
  EXPECT_EQ(first->RefCount(), 2u);
  KorError::GetReturn(2, first.get(), nullptr, "m", 1);  // the same error again: still one reference
  EXPECT_EQ(first->RefCount(), 2u);
  KorError::GetReturn(2, second.get(), nullptr, "m", 2);
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_EQ(second->RefCount(), 2u);
  {
    // The returned pointer holds a reference of its own, so the count is 3 until this block ends.
    KorArkSR<KorError> last = KorError::GetLastError();
    EXPECT_EQ(last.get(), second.get());
    EXPECT_EQ(second->RefCount(), 3u);
  }
  // Publishing null still answers E_FAIL, but it also empties the thread's slot and releases what
  // was there.
  EXPECT_EQ(KorError::GetReturn(2, nullptr, nullptr, "m", 3), E_FAIL);
  EXPECT_EQ(KorError::GetLastError().get(), nullptr);
  EXPECT_EQ(second->RefCount(), 1u);
}

TEST_F(KorErrorLastErrorTest, ThePublishedErrorSurvivesItsCreatorsRelease) {
  KorError* error = new KorError("ERR_X", "KorOrbError");
  error->SetReturnCode(E_ACCESSDENIED);
  EXPECT_EQ(KorError::GetReturn(2, error, nullptr, "m", 1), E_ACCESSDENIED);
  // Gives up the creator's only reference; from here on the thread's reference alone keeps the
  // error alive.
  error->Release();
  KorArkSR<KorError> last = KorError::GetLastError();
  ASSERT_NE(last.get(), nullptr);
  EXPECT_STREQ(last->GetMessageId(), "ERR_X");
  EXPECT_EQ(last->GetReturnCode(), E_ACCESSDENIED);
}

// The place where an error was raised says more than the place that passed it on, so a position
// given by Setup is kept, and the one given to GetReturn only fills a gap.
TEST_F(KorErrorLastErrorTest, GetReturnRecordsThePositionOnlyWhenNoneIsSet) {
  auto plain = NewError("a");
  KorError::GetReturn(2, plain.get(), nullptr, "Publisher.cpp", 41);
  EXPECT_STREQ(plain->GetSourceFile(), "Publisher.cpp");
  EXPECT_EQ(plain->GetSourceLine(), 41);

  auto placed = NewError("b");
  // Setup answers the object itself, which lets it be chained onto the creation.
  EXPECT_EQ(placed->Setup("Raiser.cpp", 9), placed.get());
  KorError::GetReturn(2, placed.get(), nullptr, "Publisher.cpp", 41);
  EXPECT_STREQ(placed->GetSourceFile(), "Raiser.cpp");
  EXPECT_EQ(placed->GetSourceLine(), 9);
}

TEST_F(KorErrorLastErrorTest, EachThreadKeepsItsOwnLastError) {
  auto mine = NewError("main thread");
  KorError::GetReturn(2, mine.get(), nullptr, "m", 1);
  std::vector<KorArkSR<KorError>> errors;
  errors.push_back(NewError("thread 1"));
  errors.push_back(NewError("thread 2"));
  // Without the latch one thread could finish before the other publishes, and a slot shared by
  // mistake could go unnoticed.
  std::latch published(2);
  bool sawOwn[2] = {false, false};  // separate objects: written from two threads at once
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      // The main thread has already published its error, so null here shows that a new thread does
      // not inherit it.
      EXPECT_EQ(KorError::GetLastError().get(), nullptr);
      KorError::GetReturn(2, errors[i].get(), nullptr, "m", i);
      published.arrive_and_wait();  // both threads hold their error at the same time
      sawOwn[i] = KorError::GetLastError().get() == errors[i].get();
    });
  }
  // The joins must come before the checks below: they make the flags visible here, and a thread
  // gives up its last error only as it ends.
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(sawOwn[0]);
  EXPECT_TRUE(sawOwn[1]);
  EXPECT_EQ(KorError::GetLastError().get(), mine.get());
  // A finished thread gives its reference back.
  EXPECT_EQ(errors[0]->RefCount(), 1u);
  EXPECT_EQ(errors[1]->RefCount(), 1u);
}

// The raise goes through a KorError pointer for both classes, and one handler for the base smart
// pointer must catch both.
TEST(KorErrorTest, RaiseThrowsAReferenceHoldingPointerCaughtByTheBaseType) {
  struct Case {
    const char* name;
    KorError* error;
    const char* className;
  };
  const Case cases[] = {
      {"KorError", new KorError("ERR_A", "KorOrbError"), "KorError"},
      {"KorInternalError", new KorInternalError("ERR_B", "KorOrbError"), "KorInternalError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes over the reference made in the table above; each object there must be adopted exactly
    // once, or it would leak.
    auto error = KorArkSR<KorError>::Adopt(c.error);
    bool caught = false;
    try {
      error->raise();
    } catch (const KorError::ThrowSmartPtr& thrown) {
      caught = true;
      EXPECT_EQ(thrown.get(), error.get());
      // One reference belongs to `error` and one to the thrown pointer. Catching by reference adds
      // none, and the second goes away with the exception when the handler ends.
      EXPECT_EQ(error->RefCount(), 2u);
      EXPECT_EQ(thrown->IsA(c.className), 1);
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(error->RefCount(), 1u);
  }
}

// A handler for the derived pointer type must match as well, so callers can treat internal errors
// apart from others.
TEST(KorErrorTest, InternalErrorIsRaisedWithItsOwnType) {
  auto error = KorArkSR<KorInternalError>::Adopt(new KorInternalError("ERR_B", "KorOrbError"));
  EXPECT_THROW(error->raise(), KorInternalError::ThrowSmartPtr);
}

TEST(KorErrorTest, CloneSelfIsAnIndependentCopyOfTheSameClass) {
  // Held through the base type, so CloneSelf is called on a KorError and must still make a
  // KorInternalError.
  auto error = KorArkSR<KorError>::Adopt(new KorInternalError(17u, "ERR_C", "KorOrbError"));
  error->SetReturnCode(E_OUTOFMEMORY);
  error->Setup("f.cpp", 3);
  error->SetInformationOnErrorType(3);
  // The leading number is the count of parameters that follow; narrow and Unicode texts may be
  // mixed.
  error->SetNLSParameters(2, "one", KorUnicodeString("two"));

  auto clone = KorArkSR<KorError>::Adopt(error->CloneSelf());
  ASSERT_NE(clone.get(), error.get());
  EXPECT_EQ(clone->RefCount(), 1u);
  EXPECT_EQ(clone->IsA("KorInternalError"), 1);
  EXPECT_EQ(clone->GetErrorNumber(), 17u);
  EXPECT_STREQ(clone->GetMessageId(), "ERR_C");
  EXPECT_STREQ(clone->GetCatalogName(), "KorOrbError");
  EXPECT_EQ(clone->GetReturnCode(), E_OUTOFMEMORY);
  EXPECT_STREQ(clone->GetSourceFile(), "f.cpp");
  EXPECT_EQ(clone->GetSourceLine(), 3);
  EXPECT_EQ(clone->GetInformationOnErrorType(), 3);
  // Parameters are numbered from 1, like the markers in the catalog texts.
  EXPECT_EQ(clone->GetNLSParameter(2), KorUnicodeString("two"));

  // Changes the copy after cloning. The original keeps its code and its two parameters, which
  // shows that the parameter list is not shared.
  clone->SetReturnCode(E_FAIL);
  clone->AddNLSParameter("three");
  EXPECT_EQ(error->GetReturnCode(), E_OUTOFMEMORY);
  EXPECT_EQ(error->GetNLSParameterCount(), 2);
}

TEST(KorErrorTest, ClassIdentity) {
  KorInternalError internal("ERR", "KorOrbError");
  KorError plain("ERR", "KorOrbError");
  EXPECT_EQ(internal.IsA("KorInternalError"), 1);
  // IsA asks for the exact class, whereas IsAKindOf also accepts base classes.
  EXPECT_EQ(internal.IsA("KorError"), 0);
  EXPECT_EQ(internal.IsAKindOf("KorError"), 1);
  EXPECT_EQ(internal.IsAKindOf("KorBaseUnknown"), 1);
  EXPECT_EQ(plain.IsAKindOf("KorInternalError"), 0);
  // The dictionary must know the class by name and answer the same meta object that the class
  // itself gives.
  EXPECT_EQ(KorFindMetaClass("KorInternalError"), KorInternalError::MetaObject());
  unsigned int count = 99;
  // A non-null address that is never read. Together with the count of 99 it shows that
  // GetErrorTable writes both outputs when a class has no table.
  const KorErrDsc* table = reinterpret_cast<const KorErrDsc*>(&count);
  plain.GetErrorTable(count, table);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(table, nullptr);
}

// Null id and catalog are stored as empty texts, so the getters can be used as C strings without a
// null check, and asking for the message gives an empty text too.
TEST(KorErrorTest, NullTextsAreKeptEmpty) {
  KorError error(nullptr, nullptr);
  EXPECT_STREQ(error.GetMessageId(), "");
  EXPECT_STREQ(error.GetCatalogName(), "");
  EXPECT_EQ(error.GetNLSMessage(), KorUnicodeString(""));
}

TEST(KorErrorDeathTest, ParameterCountMustMatchTheParameters) {
  KorError error("ERR", "KorOrbError");
  // Two parameters are announced and one is given. The process stops instead of going on with a
  // wrong list; the death test runs the call in a child, so the test program itself goes on.
  EXPECT_DEATH(error.SetNLSParameters(2, "only one"), "SetNLSParameters count differs");
}

// Every message of the library's catalog has a text in the shipped catalog file.
TEST(KorErrorCatalogTest, TheShippedCatalogHoldsEveryMessage) {
  const char* ids[] = {
      "ERR_PLMAndVaultSiteManager.InternalError",
      "ERR_PLMAndVaultSiteManager.ComponentAlreadyShutdown",
      "ERR_PLMAndVaultSiteManager.OperationNotAuthorized",
      "ERR_UrlAndStreamManager.InternalError",
      "ERR_UrlAndStreamManager.UrlCreationFailed",
      "ERR_UrlAndStreamManager.UrlCloneFailed",
      "ERR_UrlAndStreamManager.UrlReleaseFailed",
      "ERR_UrlAndStreamManager.LargeFileUrlCreationFailed",
      "ERR_UrlAndStreamManager.UrlAsyncDownloadNotSupported",
      "ERR_LocalStorageLock.UnlockEntryNotFound",
      "ERR_LocalStorageLock.EntryNotLocked",
      "ERR_LocalStorageLock.UnableToDeleteFile",
  };
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    std::string text;
    ASSERT_TRUE(KorFindCatalogText("KorOrbError", id, text));
    EXPECT_FALSE(text.empty());
    // A text that repeats its id would look like the fallback for an entry that is not in the
    // catalog, where the id itself is shown.
    EXPECT_EQ(text.find(id), std::string::npos);
  }
}

TEST(KorErrorCatalogTest, LockErrorsNameTheirFile) {
  const char* ids[] = {"ERR_LocalStorageLock.UnlockEntryNotFound", "ERR_LocalStorageLock.EntryNotLocked",
                       "ERR_LocalStorageLock.UnableToDeleteFile"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    KorInternalError error(id, "KorOrbError");
    error.SetNLSParameters(1, "/home/u/ls/part.bin");
    std::string message = error.GetNLSMessage().ConvertToChar();
    EXPECT_NE(message.find("/home/u/ls/part.bin"), std::string::npos) << message;
    // A marker without a parameter stays in the message as written, so a leftover "%1" would mean
    // that the file name was not put in.
    EXPECT_EQ(message.find("%1"), std::string::npos) << message;
  }
}

// Catalog texts and parameters, read from a catalog folder named by KOR_CATALOG_PATH in a fresh process.
TEST(KorErrorCatalogTest, MessagesAreFormattedFromTheCatalogFile) {
  KorExpectInChild([] {
    char folder[] = "/tmp/kor_catalog_XXXXXX";
    if (mkdtemp(folder) == nullptr) return std::string("mkdtemp failed");
    {
      // The inner block ends the stream's life, which flushes and closes the file before the first
      // lookup reads it.
      std::ofstream out(std::string(folder) + "/KorTestCatalog.msg");
      out << "# comment = not a message\n"
          << "\n"
          << "PLAIN = no parameters\n"
          << "ONE = file %1 is missing\n"
          << "TWO=%2 before %1\n"
          << "PERCENT = 100%% sure of %1\n"
          << "MISSING = needs %2\n"
          << "TRAIL = ends with %\n"
          << "EQUALS = a=b\n"
          << "CRLF = windows line\r\n"
          << "   SPACED   =   trimmed text   \n";
    }
    {
      // A catalog of the same name in the folder of KOR_CATALOG_PATH comes before the shipped one.
      std::ofstream out(std::string(folder) + "/KorOrbError.msg");
      out << "ERR_UrlAndStreamManager.UrlCloneFailed = overridden text\n";
    }
    // The first folder does not exist, so the search has to go on to the second entry of the
    // colon-separated list.
    setenv("KOR_CATALOG_PATH", (std::string("/nonexistent:") + folder).c_str(), 1);

    struct Case {
      const char* catalog;
      const char* id;
      std::vector<const char*> parameters;
      const char* expected;
    };
    // An id that is not found is shown itself, followed by the parameters: "ABSENT" with p and q
    // gives "ABSENT: p, q". An unknown catalog, or a catalog name with a path in it, ends the same
    // way. "TWO" puts y before x because markers choose by number, not by position.
    const Case cases[] = {
        {"KorTestCatalog", "PLAIN", {}, "no parameters"},
        {"KorTestCatalog", "ONE", {"/a/b"}, "file /a/b is missing"},
        {"KorTestCatalog", "TWO", {"x", "y"}, "y before x"},
        {"KorTestCatalog", "PERCENT", {"z"}, "100% sure of z"},
        {"KorTestCatalog", "MISSING", {"a"}, "needs %2"},
        {"KorTestCatalog", "TRAIL", {}, "ends with %"},
        {"KorTestCatalog", "EQUALS", {}, "a=b"},
        {"KorTestCatalog", "CRLF", {}, "windows line"},
        {"KorTestCatalog", "SPACED", {}, "trimmed text"},
        {"KorTestCatalog", "# comment", {}, "# comment"},
        {"KorTestCatalog", "ABSENT", {"p", "q"}, "ABSENT: p, q"},
        {"NoSuchCatalog", "PLAIN", {}, "PLAIN"},
        {"../KorTestCatalog", "PLAIN", {}, "PLAIN"},
        {"KorOrbError", "ERR_UrlAndStreamManager.UrlCloneFailed", {}, "overridden text"},
    };
    KorChildFailures failures;
    for (const Case& c : cases) {
      KorError error(c.id, c.catalog);
      // Appends one parameter at a time, so no count has to be given here.
      for (const char* p : c.parameters) error.AddNLSParameter(p);
      std::string got = error.GetNLSMessage().ConvertToChar();
      // Failures are gathered instead of returned at once, so that the cases all run and the
      // folder is still removed below.
      failures.Expect(got == c.expected, std::string(c.catalog) + "/" + c.id + " gave '" + got + "'");
    }
    std::filesystem::remove_all(folder);
    return failures.Text();
  });
}

}  // namespace
