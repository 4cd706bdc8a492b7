// Dumps of lock table files, the version 1 update and the path rebasing of the migration test (the last
// two in child processes that run as a development-stage test run).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OrbUtils/KorOrbLocalFileLocker.h"
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "tests/OrbUtils/LocalStorage/LockTableTestSupport.h"
#include "tests/support/KorChildProcess.h"

namespace {

using lstest::Bytes;
using lstest::Id;

// In lock ids kP and kQ stand as components, kC0 and kC1 as contexts. The update tests name kC0 as
// the creation context, so its locks are released there, while locks on kC1 survive.
const KorUuid kP = Id(0x11), kQ = Id(0x22), kC0 = Id(0xC0), kC1 = Id(0xC1);
// The dump frames its entries with this line above and below. The tests compare it literally, so
// its length counts.
const std::string kDashes(50, '-');

// Gives the 32 raw digest bytes rather than hexadecimal text, because a version 1 entry stores
// them in that form.
std::string Sha256(const std::string& text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), out, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), size);
}

// Mirrors one printed lock to the character: the three leading blanks and the newline take part in
// exact comparisons.
std::string LockLine(const KorUuid& component, const KorUuid& context) {
  return "   (Component PhysicalId: " + component.ToString() + " | ContextId: " + context.ToString() + ")\n";
}

// The head that ReadLockTable traces, with the times matched loosely.
std::string HeadPattern(const std::string& file, int version) {
  // The path enters the pattern unescaped, so a dot in it matches any character. The brackets are
  // escaped because the dump prints them literally.
  return "\nDump LS lock table from " + file + "\n \\[utc [0-9.-]+\\]  \\[table version " +
         std::to_string(version) + "\\]\n";
}

// Each test starts with a folder whose version 2 table has one entry, a.fd locked by kP in kC1,
// and with an engine that has its traces switched on and captured. Output files go to a second
// folder, apart from the table.
class Dumps : public testing::Test {
 protected:
  void SetUp() override {
    t_.engine.SetTraceStream(t_.trace.Stream());
    // The file is written first because the table entry below needs its URL.
    a_ = lstest::UrlOf(dir_.Write("a.fd", "a"));
    dir_.Write("lstorinfo.log", Bytes().Int(2).Int(1).Entry(a_, {{kP, kC1}}).str());
  }
  // The dump names a file by protocol, site and identifier joined with bars, and this builds the
  // same text from the URL.
  std::string Key() const {
    return "file|" + a_.GetSite().ConvertToChar() + "|" + a_.GetIdentifier().ConvertToChar();
  }

  lstest::Folder dir_, out_;
  lstest::TracedEngine t_{lstest::AllTraces()};
  KorOrbUrl a_;
};

TEST_F(Dumps, DumpLockFileWritesTheReadableTableToTheOutput) {
  const std::string output = out_.Path("dump.txt");
  EXPECT_EQ(t_.engine.DumpLockFile(KorUnicodeString(dir_.Root()), KorUnicodeString(output)), 0);
  const std::string text = out_.Read("dump.txt");
  // The part without a time is compared exactly. The head before it contains the time of the table
  // and has to be matched by a pattern.
  const std::string body = kDashes + "\n 1 entry\nLocalStorage path " + Key() + " locked by:\n" + LockLine(kP, kC1) +
                           kDashes + "\n\n";
  // Without this stop a shorter text would make the unsigned subtraction below wrap around, and
  // substr would throw instead of reporting a failed test.
  ASSERT_GE(text.size(), body.size());
  EXPECT_EQ(text.substr(text.size() - body.size()), body);
  // The anchors turn the partial match into a match of the whole front part, so nothing may stand
  // before the head or between head and body.
  EXPECT_TRUE(testing::internal::RE::PartialMatch(text.substr(0, text.size() - body.size()),
                                                  "^" + HeadPattern(dir_.Path("lstorinfo.log"), 2) + "$"))
      << text;
  // A dump to a file leaves the engine on stderr, not on the stream given in SetUp. A caller who
  // wants more traces in that stream has to set it again.
  EXPECT_EQ(t_.engine.GetTraceStream(), stderr);
  EXPECT_EQ(t_.engine.TraceLocks(), 0);  // off afterwards, whatever they were
  EXPECT_EQ(t_.engine.TraceLockTable(), 0);
  // The earlier stream received nothing, so the dump went to the file alone.
  EXPECT_TRUE(t_.trace.Text().empty());
}

TEST_F(Dumps, AnOutputThatCannotBeWrittenLeavesTheDumpOnTheTraceStream) {
  // The folder "no" does not exist, so the output cannot be opened. The dump still counts as done,
  // with result 0, and the missing folder is not created.
  EXPECT_EQ(t_.engine.DumpLockFile(KorUnicodeString(dir_.Root()), KorUnicodeString(out_.Path("no/dump.txt"))), 0);
  EXPECT_NE(t_.trace.Text().find(" 1 entry\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out_.Path("no")));
}

TEST_F(Dumps, TheLockTableItselfIsNeverTheOutput) {
  const std::string table = dir_.Read("lstorinfo.log");
  // A hard link has another name in another folder but is the same file. Comparing paths as text
  // would miss it, and opening it for writing would empty the table.
  std::filesystem::create_hard_link(dir_.Path("lstorinfo.log"), out_.Path("link.log"));
  const std::string names[] = {dir_.Path("lstorinfo.log"), dir_.Root() + "/./lstorinfo.log", out_.Path("link.log")};
  for (const std::string& output : names) {
    SCOPED_TRACE(output);
    // A fresh engine for each name starts with an empty trace, so the text found below belongs to
    // this name and not to an earlier round.
    lstest::TracedEngine t{lstest::AllTraces()};
    using Dump = int (KorOrbLocalStorageStreamLocker::*)(const KorUnicodeString&, const KorUnicodeString&);
    // Both dumps open an output, so both need the check. Outside a test run the version 1 dump
    // prints no entry, hence the " 1 entry" found below comes from DumpLockFile.
    for (Dump dump : {&KorOrbLocalStorageStreamLocker::DumpLockFile, &KorOrbLocalStorageStreamLocker::DumpV1LockFile}) {
      EXPECT_EQ((t.engine.*dump)(KorUnicodeString(dir_.Root()), KorUnicodeString(output)), 0);
      EXPECT_EQ(dir_.Read("lstorinfo.log"), table) << "the table stays whole";
    }
    EXPECT_NE(t.trace.Text().find(" 1 entry\n"), std::string::npos) << "the dump went to the trace stream";
  }
  // An output that does not exist yet is not the lock file, so an ordinary new dump file is not
  // turned away.
  EXPECT_FALSE(KorOrbLocalStorageStreamLocker::IsLockFileOf(KorUnicodeString(out_.Path("none.txt")),
                                                            KorUnicodeString(dir_.Root())));
}

TEST_F(Dumps, ABareOutputNameLiesInTheWorkingFolder) {
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(out_.Root().c_str()), 0);
  // The result is kept and checked after the return to the old folder. The working folder belongs
  // to the whole process, and an assertion failing in between would leave later tests in a
  // temporary folder.
  const int result = t_.engine.DumpLockFile(KorUnicodeString(dir_.Root()), KorUnicodeString("bare.txt"));
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out_.Read("bare.txt").find(" 1 entry\n"), std::string::npos);
}

TEST_F(Dumps, FailuresEndWithTheirLineAndOne) {
  lstest::Folder empty;
  // An empty output name means that the dump stays on the trace stream.
  EXPECT_EQ(t_.engine.DumpLockFile(KorUnicodeString(empty.Root()), KorUnicodeString()), 1);
  EXPECT_EQ(t_.trace.Text(), "lock table file not found: " + empty.Path("lstorinfo.log") + "\n");
  // The head announces four entries and then the file ends, so the read fails at the first of
  // them.
  empty.Write("lstorinfo.log", Bytes().Int(2).Int(4).str());
  lstest::TracedEngine damaged{lstest::AllTraces()};
  EXPECT_EQ(damaged.engine.DumpLockFile(KorUnicodeString(empty.Root()), KorUnicodeString()), 1);
  const std::string text = damaged.trace.Text();
  // The table is printed even though the read failed, with what was read so far, here nothing. The
  // error line comes in addition and the result is 1.
  EXPECT_NE(text.find(kDashes + "\n No entry\n"), std::string::npos) << text;
  EXPECT_NE(text.find("error when reading lock table file: " + empty.Path("lstorinfo.log") + "\n"), std::string::npos);
}

TEST_F(Dumps, Version1OutsideATestRunIsAnEmptyTable) {
  // The fixture's table is version 2, which a test run refuses with 1. Here the answer is 0 and no
  // head is traced, only the empty table.
  EXPECT_EQ(t_.engine.DumpV1LockFile(KorUnicodeString(dir_.Root()), KorUnicodeString()), 0);
  EXPECT_EQ(t_.trace.Text(), kDashes + "\n No entry\n" + kDashes + "\n\n");
  lstest::Folder empty;
  // A missing file is still reported outside a test run, so the check for existence does not
  // depend on the environment.
  EXPECT_EQ(t_.engine.DumpV1LockFile(KorUnicodeString(empty.Root()), KorUnicodeString()), 1);
  // The trace now holds the output of both calls, so the line is searched for instead of compared
  // with the whole text.
  EXPECT_NE(t_.trace.Text().find("locking table not found: " + empty.Path("lstorinfo.log") + "\n"), std::string::npos);
}

TEST_F(Dumps, TheFacadeDumpsToo) {
  EXPECT_EQ(KorOrbLocalFileLocker().DumpLockFile(KorUnicodeString(dir_.Root()), KorUnicodeString(out_.Path("f.txt"))),
            0);
  EXPECT_NE(out_.Read("f.txt").find("LocalStorage path " + Key() + " locked by:\n"), std::string::npos);
  KorOrbUrl url;
  // S_FALSE is a success code: a caller testing with FAILED alone does not notice that nothing was
  // rebased and has to look at the url.
  EXPECT_EQ(KorOrbLocalFileLocker().UpdateTmpTestPath(KorUnicodeString("/t/WEX_BRIX_1/a.fd"), KorUnicodeString("/o"), url),
            S_FALSE);  // not a test run
  EXPECT_FALSE(url.IsSet());
}

// ---- in a development-stage test run ---------------------------------------------------------------

// Runs `check` in a child that is a development-stage test run with the extra environment `env`.
void InTestRun(std::vector<KorEnvChange> env, const std::function<void(KorChildFailures&)>& check) {
  KorExpectInChild([&] {
    // The two stage variables are added to those of the test, and the whole set is applied before
    // the check creates an engine, so the engine finds them from its start.
    env.push_back({"KOR_DEVELOPMENT_STAGE", std::string("1")});
    env.push_back({"KOR_ARK_FLAGS", std::string("16")});
    KorApplyEnv(env);
    // Failures are collected as text and returned from the child, which is why the checks use
    // f.Expect and not the gtest macros.
    KorChildFailures f;
    check(f);
    return f.Text();
  });
}

// A version 1 file of `folder`: entries (digest of the URL identifier, locks).
std::string V1File(const std::vector<std::pair<std::string, std::vector<KorOrbLocalStorageLockId>>>& entries) {
  // The layout is the version, the entry count, then per entry a 32-byte digest, a lock count and
  // 32 bytes per lock. One entry with one lock gives 8 + 32 + 4 + 32 = 76 bytes.
  Bytes b;
  b.Int(1).Int(static_cast<std::int32_t>(entries.size()));
  for (const auto& [identifier, locks] : entries) {
    b.Raw(Sha256(identifier)).Int(static_cast<std::int32_t>(locks.size()));
    for (const auto& l : locks) b.Uuid(l.componentPhysicalId).Uuid(l.contextId);
  }
  return b.str();
}

TEST(Version1Update, ReleasesTheCreationContextAndGivesLocksTheNewComponent) {
  InTestRun({{"LOCK_CTX_AT_LS_CREATION", kC0.ToString()}}, [](KorChildFailures& f) {
    lstest::Folder dir;
    const KorOrbUrl a = lstest::UrlOf(dir.Write("a.fd", "a")), b = lstest::UrlOf(dir.Write("b.fd", "b"));
    const std::string ida = a.GetIdentifier().ConvertToChar(), idb = b.GetIdentifier().ConvertToChar();
    // The only lock on a.fd is in the creation context kC0, and the one on b.fd is in kC1. The
    // first is to be released and the second handed from kP to kQ.
    dir.Write("lstorinfo.log", V1File({{ida, {{kP, kC0}}}, {idb, {{kP, kC1}}}}));
    lstest::TracedEngine t;
    const int result = t.engine.UpdateV1LockFile(KorUnicodeString(dir.Root()), kQ, KorUnicodeString());
    f.Expect(result == 0, "update done, trace: " + t.trace.Text());
    f.Expect(!std::filesystem::exists(dir.Path("a.fd")), "the file of the creation context is deleted");
    // The entry of a.fd disappears with its last lock. That of b.fd keeps digest and context, and
    // just the component changes.
    f.Expect(dir.Read("lstorinfo.log") == V1File({{idb, {{kQ, kC1}}}}), "rewritten in version 1");
    f.Expect(t.engine.V1UpdateInProgress() == 0, "update over");
    // This phrase belongs to the line traced when a version other than the expected one is read.
    f.Expect(t.trace.Text().find(" version read") == std::string::npos, "read as version 1");
  });
}

TEST(Version1Update, WithoutTheCreationContextItStopsBeforeChangingAnything) {
  // The variable for the creation context is left out, so there is no id to compare the locks
  // with.
  InTestRun({}, [](KorChildFailures& f) {
    lstest::Folder dir;
    const KorOrbUrl a = lstest::UrlOf(dir.Write("a.fd", "a"));
    const std::string file = V1File({{a.GetIdentifier().ConvertToChar(), {{kP, kC0}}}});
    dir.Write("lstorinfo.log", file);
    lstest::TracedEngine t;
    f.Expect(t.engine.UpdateV1LockFile(KorUnicodeString(dir.Root()), kQ, KorUnicodeString()) == 1, "failed");
    f.Expect(t.trace.Text().find("error converting Uuid from obsolete LocalSave image in V1 lock table file: " +
                                 dir.Path("lstorinfo.log") + "\n") != std::string::npos,
             "the conversion line");
    // A failed update does not clear its mark, unlike a successful one. The next test checks what
    // that means for a later dump on the same engine.
    f.Expect(t.engine.V1UpdateInProgress() == 1, "the update stays marked");
    f.Expect(dir.Read("lstorinfo.log") == file && std::filesystem::exists(dir.Path("a.fd")), "nothing changed");
  });
}

TEST(Version1Update, ADumpAfterAFailedUpdateChangesNothing) {
  InTestRun({{"LOCK_CTX_AT_LS_CREATION", kC0.ToString()}}, [](KorChildFailures& f) {
    lstest::Folder broken, dir;
    // This folder holds the table and no .fd file, so the digest cannot be matched to a URL and
    // the update stops.
    broken.Write("lstorinfo.log", V1File({{"no such file", {{kP, kC0}}}}));
    lstest::TracedEngine t;
    f.Expect(t.engine.UpdateV1LockFile(KorUnicodeString(broken.Root()), kQ, KorUnicodeString()) == 1,
             "the update fails on a digest without file");
    f.Expect(t.engine.V1UpdateInProgress() == 1, "the update stays marked");
    const KorOrbUrl a = lstest::UrlOf(dir.Write("a.fd", "a"));
    // This is the table an update would act on: the sole lock is in the creation context, so a.fd
    // would be deleted and the entry dropped.
    const std::string file = V1File({{a.GetIdentifier().ConvertToChar(), {{kP, kC0}}}});
    dir.Write("lstorinfo.log", file);
    // The same engine is used on purpose, with its update mark still at 1. A dump that went by
    // this mark would release the lock and delete the file.
    f.Expect(t.engine.DumpV1LockFile(KorUnicodeString(dir.Root()), KorUnicodeString()) == 0, "dumped");
    f.Expect(std::filesystem::exists(dir.Path("a.fd")), "the file of the creation context stays");
    f.Expect(dir.Read("lstorinfo.log") == file, "the table file stays as it was");
  });
}

TEST(Version1Update, DumpReadsVersion1OnlyAndRefusesVersion2) {
  InTestRun({}, [](KorChildFailures& f) {
    lstest::Folder dir;
    const KorOrbUrl a = lstest::UrlOf(dir.Write("a.fd", "a"));
    dir.Write("lstorinfo.log", V1File({{a.GetIdentifier().ConvertToChar(), {{kP, kC0}}}}));
    lstest::TracedEngine t;
    // A dump needs no creation context, because it prints the locks without converting or
    // releasing them.
    f.Expect(t.engine.DumpV1LockFile(KorUnicodeString(dir.Root()), KorUnicodeString()) == 0, "dumped");
    std::string text = t.trace.Text();
    f.Expect(testing::internal::RE::PartialMatch(text, HeadPattern(dir.Path("lstorinfo.log"), 1)), "head: " + text);
    f.Expect(text.find(LockLine(kP, kC0)) != std::string::npos, "lock kept as read: " + text);
    f.Expect(t.engine.V1UpdateInProgress() == 0, "a dump is no update");
    // An empty but well-formed version 2 table, so the version alone is the reason for the
    // refusal.
    dir.Write("lstorinfo.log", Bytes().Int(2).Int(0).str());
    lstest::TracedEngine v2;
    f.Expect(v2.engine.DumpV1LockFile(KorUnicodeString(dir.Root()), KorUnicodeString()) == 1, "version 2 refused");
    text = v2.trace.Text();
    f.Expect(text.find(" version read (2) is not the expected one (1)\n") != std::string::npos, "version line");
    f.Expect(text.find("error when reading V1 lock table file: " + dir.Path("lstorinfo.log") + "\n") != std::string::npos,
             "error line: " + text);
  });
}

TEST(Version1Update, TmpTestPathRebasesUpToTheBrixFolder) {
  InTestRun({}, [](KorChildFailures& f) {
    lstest::Folder dir;
    std::filesystem::create_directories(dir.Path("WEX_BRIX_12/out"));
    const std::string path = dir.Path("WEX_BRIX_12/out/a.fd");
    KorOrbLocalFileLocker locker;
    // The part of the path up to its BRIX folder is replaced by the old folder cut after its own
    // BRIX folder. "/old/WEX_BRIX_7/tmp" thus gives "/old/WEX_BRIX_7", and "/out/a.fd" is appended
    // from the path.
    struct Case {
      std::string old;
      std::string expected;
    } cases[] = {
        {"/old/WEX_BRIX_7/tmp", "/old/WEX_BRIX_7/out/a.fd"},
        {"/plain/tmp$1", "/plain/tmp$1/out/a.fd"},  // no BRIX folder: the whole of it, "$" as it is
    };
    for (const Case& c : cases) {
      // Each case needs a new url, since one that is already set is refused.
      KorOrbUrl url;
      lstest::StderrCapture err;
      const HRESULT hr = locker.UpdateTmpTestPath(KorUnicodeString(path), KorUnicodeString(c.old), url);
      // The trace line shows the old folder after the cut. Without a BRIX folder nothing is cut
      // and it appears as given.
      const std::string replacement = c.old.find("WEX") != std::string::npos ? "/old/WEX_BRIX_7" : c.old;
      f.Expect(hr == S_OK, "rebased " + c.old);
      f.Expect(err.Take() == "substituting <" + replacement + "> into <" + path + ">\n result <" + c.expected + ">\n",
               "line " + c.old);
      f.Expect(url == lstest::UrlOf(c.expected), "URL of " + c.expected + ": " + url.ToUnicodeString().ConvertToChar());
    }
    KorOrbUrl url;
    lstest::StderrCapture err;
    f.Expect(locker.UpdateTmpTestPath(KorUnicodeString("/no/brix/a.fd"), KorUnicodeString("/old"), url) == E_FAIL,
             "no BRIX folder in the path");
    f.Expect(err.Take() == "failed substituting </old> into </no/brix/a.fd>\n", "failure line");
    f.Expect(!url.IsSet(), "url unset");
    // A path the matcher cannot take whole (its recursion would overflow the stack) rebases nothing.
    {
      // About a million characters stand before the BRIX folder. The path would match by its form,
      // so the length is what makes it fail.
      const std::string huge = "/" + std::string(1 << 20, 'd') + "/WEX_BRIX_12/a.fd";
      lstest::StderrCapture hugeErr;
      f.Expect(locker.UpdateTmpTestPath(KorUnicodeString(huge), KorUnicodeString("/old/WEX_BRIX_7"), url) == E_FAIL,
               "a path too long for the matcher");
      f.Expect(hugeErr.Take() == "failed substituting </old/WEX_BRIX_7> into <" + huge + ">\n", "its failure line");
      f.Expect(!url.IsSet(), "url still unset");
    }
    // The path and the old folder would do, so the set url is the cause of the refusal. The call
    // after it has an unset url and an empty old folder instead.
    url = lstest::UrlOf(path);
    f.Expect(locker.UpdateTmpTestPath(KorUnicodeString(path), KorUnicodeString("/old"), url) == E_UNEXPECTED,
             "a set url");
    KorOrbUrl unset;
    f.Expect(locker.UpdateTmpTestPath(KorUnicodeString(path), KorUnicodeString(), unset) == E_UNEXPECTED,
             "an empty old folder");
  });
}

TEST(Version1Update, TheMigrationTestFindsFilesUnderTheirOldFolder) {
  const std::string old = "/old/WEX_BRIX_7";
  // The three variables work together: the test name selects the migration, the second gives the
  // folder of the old run and the third the context whose locks are released.
  InTestRun({{"KOR_TEST_NAME", std::string("KorLuneLocalStorageMigrateLockTable_PLM1")},
             {"BRIX_TMP_AT_LS_CREATION", old + "/tmp"},
             {"LOCK_CTX_AT_LS_CREATION", kC0.ToString()}},
            [&](KorChildFailures& f) {
              lstest::Folder dir;
              std::filesystem::create_directories(dir.Path("WEX_BRIX_3/ls"));
              const std::string folder = dir.Path("WEX_BRIX_3/ls");
              dir.Write("WEX_BRIX_3/ls/a.fd", "a");
              // The file was recorded under the old run's folder.
              const std::string oldIdentifier = lstest::UrlOf(old + "/ls/a.fd").GetIdentifier().ConvertToChar();
              // The digest was made from "/old/WEX_BRIX_7/ls/a.fd", while the file now lies under
              // WEX_BRIX_3. It is found only if the current path is rebased to the old folder
              // before hashing.
              dir.Write("WEX_BRIX_3/ls/lstorinfo.log", V1File({{oldIdentifier, {{kP, kC1}}}}));
              lstest::TracedEngine t;
              lstest::StderrCapture err;
              const int result = t.engine.UpdateV1LockFile(KorUnicodeString(folder), kQ, KorUnicodeString());
              // Rebasing prints its lines on stderr. They are taken here so that they do not mix
              // with the test output, and the rebasing test checks their wording.
              err.Take();
              f.Expect(result == 0, "migrated: " + t.trace.Text());
              const KorOrbUrl a = lstest::UrlOf(folder + "/a.fd");
              // The rewritten digest comes from the current path, so a later lookup no longer
              // depends on the old folder. The lock is in kC1 and therefore stays, now with
              // component kQ.
              f.Expect(dir.Read("WEX_BRIX_3/ls/lstorinfo.log") ==
                           V1File({{a.GetIdentifier().ConvertToChar(), {{kQ, kC1}}}}),
                       "written under the current name");
            });
}

}  // namespace
