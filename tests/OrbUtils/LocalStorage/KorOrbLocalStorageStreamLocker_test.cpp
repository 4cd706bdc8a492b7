// The lock engine's folders and tables, writing the modified tables, its release, times, digests and
// table dumps.
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "OrbUtils/KorOrbLocalFileLocker.h"
#include "tests/OrbUtils/LocalStorage/LockTableTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"

namespace {

using lstest::Bytes;
using lstest::Id;
using lstest::kReleaseKey;

// Switches for an engine that may hold the tables of several folders at once; the remaining
// switches keep their defaults.
KorOrbLocalStorageStreamLocker::Switches MultipleFolders() {
  KorOrbLocalStorageStreamLocker::Switches s;
  s.manageMultipleFolders = 1;
  return s;
}

// Builds the bytes of a lock file with one entry. The second Int is the entry count, in bytes 4 to
// 7, which the damaged file case overwrites. The three texts are the parts of the entry's URL, and
// the two ids form its single lock.
std::string OneEntryFile(const std::u16string& identifier) {
  return Bytes()
      .Int(2)
      .Int(1)
      .Text(u"file")
      .Text(u"")
      .Text(identifier)
      .Int(1)
      .Uuid(Id(1))
      .Uuid(Id(2))
      .str();
}

TEST(LockEngineFolders, FolderWithoutLockFileOpensEmptyAndWritesNothing) {
  lstest::Folder dir;
  lstest::TracedEngine t;
  EXPECT_TRUE(t.engine.GetLockDirectory().IsEmpty());
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(dir.Root())), S_OK);
  EXPECT_EQ(t.engine.GetLockDirectory(), KorUnicodeString(dir.Root()));
  // The lock file's path is known as soon as the folder is open, even though no such file exists
  // yet.
  EXPECT_EQ(t.engine.GetLockFilePath(), dir.LockFile());
  KorRuxLSharedLockTable* table = t.engine.GetStorageLockTable(KorUnicodeString(dir.Root()));
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->entries.IsEmpty());
  // An untouched table is skipped with S_FALSE, while StreamToLockFile reports S_OK for the whole
  // run; neither creates the file.
  EXPECT_EQ(t.engine.WriteLockTable(dir.LockFile(), table, 1), S_FALSE);
  EXPECT_EQ(t.engine.StreamToLockFile(1), S_OK);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lstorinfo.log")));
}

TEST(LockEngineFolders, UnusableFoldersAreRefusedAndTheCurrentOneStays) {
  lstest::Folder dir;
  lstest::TracedEngine t;
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(dir.Root())), S_OK);
  const std::string file = dir.Write("plain", "x");
  // A missing folder, a regular file and an empty path. Only failure is required, not a particular
  // code, and the folder opened before must remain current.
  for (const std::string& bad : {dir.Path("missing"), file, std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(FAILED(t.engine.OpenLockFolder(KorUnicodeString(bad))));
    EXPECT_EQ(t.engine.GetLockDirectory(), KorUnicodeString(dir.Root()));
  }
  // The preset text shows that a failing LocateLockTableFile leaves its output argument alone.
  KorUnicodeString located("untouched");
  EXPECT_EQ(t.engine.LocateLockTableFile(KorUnicodeString(dir.Path("missing")), located), E_INVALIDARG);
  EXPECT_EQ(located, KorUnicodeString("untouched"));
}

TEST(LockEngineFolders, OpeningTheCurrentFolderAgainDoesNotRereadIt) {
  lstest::Folder dir;
  dir.Write("lstorinfo.log", OneEntryFile(u"a"));
  lstest::TracedEngine t;
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(dir.Root())), S_OK);
  // These bytes hold no entry, so a second read could not yield the one entry still expected at
  // the end.
  dir.Write("lstorinfo.log", Bytes().Int(3).str());
  std::filesystem::create_symlink(dir.Root(), dir.Path("link"));
  // The same folder as first written, with a trailing slash and through a symbolic link: the
  // engine must recognise the folder itself, not its spelling.
  for (const std::string& again : {dir.Root(), dir.Root() + "/", dir.Path("link")}) {
    SCOPED_TRACE(again);
    EXPECT_EQ(t.engine.OpenLockFolder(KorUnicodeString(again)), S_OK);
  }
  EXPECT_EQ(t.engine.GetStorageLockTable(KorUnicodeString(dir.Root()))->entries.Size(), 1);
}

TEST(LockEngineFolders, ADamagedFileStaysOpenWithWhatWasRead) {
  lstest::Folder dir;
  std::string bytes = OneEntryFile(u"a");
  // Overwrites the entry count, 1 becoming 2. The reader takes the first entry, finds no bytes for
  // the second and reports STG_E_READFAULT.
  bytes.replace(4, 4, Bytes().Int(2).str());  // two entries announced, one there
  dir.Write("lstorinfo.log", bytes);
  lstest::TracedEngine t;
  EXPECT_EQ(t.engine.OpenLockFolder(KorUnicodeString(dir.Root())), STG_E_READFAULT);
  // A failed result does not mean the folder was left closed: it is current, and its table holds
  // the entries read before the damage.
  EXPECT_EQ(t.engine.GetLockDirectory(), KorUnicodeString(dir.Root()));
  KorRuxLSharedLockTable* table = t.engine.GetStorageLockTable(KorUnicodeString(dir.Root()));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->entries.Size(), 1);
}

TEST(LockEngineFolders, TablesOfOtherFoldersNeedSeveralFoldersAllowed) {
  lstest::Folder a, b;
  lstest::TracedEngine single;
  ASSERT_EQ(single.engine.OpenLockFolder(KorUnicodeString(a.Root())), S_OK);
  {
    // The inner block ends this capture before the second one starts. With a single folder, asking
    // for another folder's table returns null without a message.
    KorLogCapture log;
    EXPECT_EQ(single.engine.GetStorageLockTable(KorUnicodeString(b.Root())), nullptr);
    EXPECT_TRUE(log.Records().empty());
  }
  // Switching to the current folder is a success with nothing to do; switching to a second one is
  // refused in this mode.
  EXPECT_EQ(single.engine.SwitchLockFolder(KorUnicodeString(a.Root())), S_FALSE);
  EXPECT_EQ(single.engine.SwitchLockFolder(KorUnicodeString(b.Root())), E_UNEXPECTED);

  lstest::TracedEngine multiple(MultipleFolders());
  ASSERT_EQ(multiple.engine.OpenLockFolder(KorUnicodeString(a.Root())), S_OK);
  KorLogCapture log;
  // Several folders are allowed but this one was never opened. The result is still null, and now
  // the lookup logs which path has no table.
  EXPECT_EQ(multiple.engine.GetStorageLockTable(KorUnicodeString(b.Root())), nullptr);
  EXPECT_EQ(log.ErrorTexts("LSLOCKTAB01"),
            std::vector<std::string>{"no LS lock table registered for path " + b.Root()});
  EXPECT_EQ(log.Records().at(0).severity, 2);
}

TEST(LockEngineFolders, SwitchingBackKeepsUnsavedChanges) {
  lstest::Folder a, b;
  a.Write("lstorinfo.log", OneEntryFile(u"a"));
  lstest::TracedEngine t(MultipleFolders());
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(a.Root())), S_OK);
  KorRuxLSharedLockTable* tableA = t.engine.GetStorageLockTable(KorUnicodeString(a.Root()));
  // The second entry exists only in memory and is never streamed, while the file keeps one. A
  // final size of 2 therefore proves that the table was not read again.
  tableA->entries.Put(lstest::UrlOf(a.Path("new.fd")), {});
  tableA->modified = 1;
  EXPECT_EQ(t.engine.SwitchLockFolder(KorUnicodeString(b.Root())), S_OK);  // opened on the way
  EXPECT_EQ(t.engine.GetLockDirectory(), KorUnicodeString(b.Root()));
  EXPECT_EQ(t.engine.SwitchLockFolder(KorUnicodeString(a.Root())), S_OK);
  EXPECT_EQ(t.engine.OpenLockFolder(KorUnicodeString(b.Root())), S_OK);
  EXPECT_EQ(t.engine.OpenLockFolder(KorUnicodeString(a.Root())), S_OK);
  // The same pointer comes back after two round trips by SwitchLockFolder and OpenLockFolder, so a
  // folder's table stays registered while another folder is current.
  EXPECT_EQ(t.engine.GetStorageLockTable(KorUnicodeString(a.Root())), tableA);
  EXPECT_EQ(tableA->entries.Size(), 2);
}

TEST(LockEngineFolders, EveryFolderMadeCurrentByOpeningIsDumped) {
  lstest::Folder a, b;
  KorOrbLocalStorageStreamLocker::Switches s = lstest::AllTraces();
  s.manageMultipleFolders = 1;
  lstest::TracedEngine t(s);
  const std::string title = std::string(50, '-') + "> from current lstorinfo.log\n";
  // The trace text keeps growing, so the expected number of titles is cumulative: 1 after a, 2
  // after b and 3 after returning to a, although a was opened before.
  int dumps = 0;
  for (const lstest::Folder* folder : {&a, &b, &a}) {
    ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(folder->Root())), S_OK);
    const std::string text = t.trace.Text();
    int found = 0;
    // Searching again from at + 1 moves past the title just found; starting at the same position
    // would loop forever.
    for (std::size_t at = text.find(title); at != std::string::npos; at = text.find(title, at + 1)) ++found;
    EXPECT_EQ(found, ++dumps) << text;
  }
}

TEST(LockEngineFolders, StreamToLockFileWritesOnlyModifiedTables) {
  lstest::Folder a, b;
  lstest::TracedEngine t(MultipleFolders());
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(a.Root())), S_OK);
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(b.Root())), S_OK);
  KorRuxLSharedLockTable* tableA = t.engine.GetStorageLockTable(KorUnicodeString(a.Root()));
  KorRuxLSharedLockTable* tableB = t.engine.GetStorageLockTable(KorUnicodeString(b.Root()));
  tableA->entries.Put(lstest::UrlOf(a.Path("x.fd")), {});
  tableB->entries.Put(lstest::UrlOf(b.Path("y.fd")), {});
  // Both tables hold an entry but only this one is flagged: the flag decides what is written, not
  // the content.
  tableA->modified = 1;
  lstest::StderrCapture quiet;
  ASSERT_EQ(t.engine.StreamToLockFile(1), S_OK);
  EXPECT_TRUE(std::filesystem::exists(a.Path("lstorinfo.log")));
  EXPECT_FALSE(std::filesystem::exists(b.Path("lstorinfo.log")));
  EXPECT_EQ(tableA->modified, 0);
  // With the file gone and the flag cleared by the first run, a second run would recreate the file
  // only if it ignored the flag.
  std::filesystem::remove(a.Path("lstorinfo.log"));
  ASSERT_EQ(t.engine.StreamToLockFile(1), S_OK);
  EXPECT_FALSE(std::filesystem::exists(a.Path("lstorinfo.log")));  // nothing modified: nothing written
}

TEST(LockEngineFolders, AFailedWriteStaysModifiedForTheNextStream) {
  lstest::Folder a;
  lstest::TracedEngine t;
  ASSERT_EQ(t.engine.OpenLockFolder(KorUnicodeString(a.Root())), S_OK);
  KorRuxLSharedLockTable* table = t.engine.GetStorageLockTable(KorUnicodeString(a.Root()));
  table->entries.Put(lstest::UrlOf(a.Path("x.fd")), {});
  table->modified = 1;
  std::filesystem::create_directory(a.Path("lstorinfo.log"));
  // The child makes the blocking directory non-empty, so it can be neither opened as a file for
  // writing nor replaced by a rename or a plain remove.
  std::filesystem::create_directory(a.Path("lstorinfo.log/busy"));
  lstest::StderrCapture quiet;
  EXPECT_TRUE(FAILED(t.engine.StreamToLockFile(1)));
  // The flag must survive the failure, since it is what makes the next stream try again; the case
  // does not set it a second time.
  EXPECT_EQ(table->modified, 1);
  std::filesystem::remove_all(a.Path("lstorinfo.log"));
  EXPECT_EQ(t.engine.StreamToLockFile(1), S_OK);
  EXPECT_EQ(table->modified, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(a.Path("lstorinfo.log")));
}

TEST(LockEngineRelease, WritesModifiedTablesThenStartsAfresh) {
  lstest::Folder dir;
  dir.Write("data.fd", "d");
  KorOrbLocalStorageStreamLocker* first = KorOrbLocalStorageStreamLocker::GetStreamLocker();
  EXPECT_EQ(KorOrbLocalStorageStreamLocker::GetStreamLocker(), first);
  ASSERT_EQ(first->OpenLockFolder(KorUnicodeString(dir.Root())), S_OK);
  const KorOrbUrl url = lstest::UrlOf(dir.Path("data.fd"));
  // The file locker is given no engine, so it works on the process-wide one, whose current folder
  // was opened just above.
  ASSERT_EQ(KorOrbLocalFileLocker().LockLocalFile(url, Id(1), Id(2)), S_OK);
  // Nothing has been streamed so far; the file compared next is written by this release.
  ReleaseLocalStorageLocker(&kReleaseKey);
  EXPECT_EQ(dir.Read("lstorinfo.log"), Bytes().Int(2).Int(1).Entry(url, {{Id(1), Id(2)}}).str());
  KorOrbLocalStorageStreamLocker* second = KorOrbLocalStorageStreamLocker::GetStreamLocker();
  // The empty directory shows the fresh start. A different address would prove less, since an
  // allocator may hand out the same one again.
  EXPECT_TRUE(second->GetLockDirectory().IsEmpty());
  // Later cases in this process must not inherit this engine.
  ReleaseLocalStorageLocker(&kReleaseKey);
}

TEST(LockEngineRelease, AnotherKeyLeavesTheEngineAlone) {
  ReleaseLocalStorageLocker(&kReleaseKey);  // the first call of this program may be this one
  lstest::Folder dir;
  KorOrbLocalStorageStreamLocker* engine = KorOrbLocalStorageStreamLocker::GetStreamLocker();
  ASSERT_EQ(engine->OpenLockFolder(KorUnicodeString(dir.Root())), S_OK);
  // The key is recognised by address, so the variable needs no value; it only has to be a
  // different object from kReleaseKey.
  int otherKey;
  KorLogCapture log;
  ReleaseLocalStorageLocker(&otherKey);
  EXPECT_EQ(log.ErrorTexts("LSLOCKTAB01").size(), 1u);
  EXPECT_EQ(KorOrbLocalStorageStreamLocker::GetStreamLocker(), engine);
  EXPECT_EQ(engine->GetLockDirectory(), KorUnicodeString(dir.Root()));
  ReleaseLocalStorageLocker(&kReleaseKey);
}

// The switches are read when the engine is created, so the environment is set before the first
// GetStreamLocker call, in a child that has no engine yet.
TEST(LockEngineRelease, SwitchesComeFromTheEnvironmentAtCreation) {
  KorExpectInChild([] {
    KorApplyEnv({{"ORB_INHIBATE_LOCAL_STORAGE_REMOVAL", std::string("")},
                 {"ORB_DUMP_LOCAL_STORAGE_LOCK_TABLE", std::string("1")},
                 {"ORB_DUMP_LOCAL_STORAGE_LOCKS", std::string("1")}});
    KorChildFailures f;
    KorOrbLocalStorageStreamLocker* engine = KorOrbLocalStorageStreamLocker::GetStreamLocker();
    f.Expect(engine->InhibitRemoval() == 1, "removal inhibited");
    f.Expect(engine->TraceLockTable() == 1, "table traces");
    f.Expect(engine->TraceLocks() == 1, "lock traces");
    f.Expect(engine->GetTraceStream() == stderr, "traces on standard error");
    return f.Text();
  });
}

TEST(LockEngineTimes, MillisecondsFollowTheSecondsUnpadded) {
  KorUnicodeString utc("prefix ");
  // 1700000000007 ms is 1700000000 s, or 2023-11-14 22:13:20 UTC, plus 7 ms. The rest is written
  // as ".7", not ".007", so these texts do not sort by time: ".7" comes after ".12". The UTC form
  // is appended to the argument, and the local form is returned.
  const KorUnicodeString local = KorOrbLocalStorageStreamLocker::FormatTimes(KorTime(1700000000007), utc);
  EXPECT_EQ(utc, KorUnicodeString("prefix 2023-11-14-22.13.20.7"));
  const std::string text = local.ConvertToChar();
  // The time zone can change the day, hour and minute, but not the seconds, so only those and the
  // milliseconds are fixed here.
  EXPECT_TRUE(testing::internal::RE::FullMatch(text, "2023-11-1[45]-[0-9][0-9]\\.[0-9][0-9]\\.20\\.7")) << text;
  KorUnicodeString now;
  EXPECT_FALSE(KorOrbLocalStorageStreamLocker::GetCurrentTimes(now).IsEmpty());
  EXPECT_FALSE(now.IsEmpty());
}

TEST(LockEngineDigests, LocalStreamIdIsTheDigestOfTheWholeIdentifier) {
  // The last two identifiers have 12 characters but 14 bytes in UTF-8, as each accented letter
  // takes two. Hashing only 12 bytes would stop after the dot and give "fa" and "fb" the same id.
  for (const char* identifier : {"tmp/ls/a.fd", "tmp/ls/\xc3\xa9\xc3\xa9.fa", "tmp/ls/\xc3\xa9\xc3\xa9.fb"}) {
    SCOPED_TRACE(identifier);
    // The first two parts of the URL are filled in but take no part in the expected digest, which
    // covers the identifier alone.
    const KorOrbUrl url(KorArkKeyString("file"), KorArkKeyString("x"), KorUnicodeString(identifier));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(identifier, std::string(identifier).size(), digest, &size, EVP_sha256(), nullptr);
    const KorOrbLocalStreamId id = KorOrbLocalStorageStreamLocker::ComputeLocalStreamId(url);
    EXPECT_EQ(std::string(id.bytes.begin(), id.bytes.end()), std::string(reinterpret_cast<char*>(digest), size));
  }
}

TEST(LockEngineDigests, StreamIdsHashAndOrderByTheirBytesAndBase64) {
  KorOrbLocalStreamId a, b;
  // 0xF8 starts with the bits 111110, or 62, which Base64 writes as "+"; 0x04 starts with 000001,
  // which gives "B". As "+" has the lower character code, a compares greater than b although its
  // first byte is smaller. The other bytes are zero by default.
  b.bytes[0] = 0xF8;  // Base64 "+" sorts before letters, unlike the byte order
  a.bytes[0] = 0x04;  // "B"
  EXPECT_EQ(a.ToBase64(), "BAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
  EXPECT_EQ(b.ToBase64().substr(0, 1), "+");
  EXPECT_GT(a.Compare(b), 0);
  EXPECT_EQ(a.Compare(a), 0);
  EXPECT_NE(a.Hash(), b.Hash());
}

// Only the regular files a.fd and b.Fd count: the extension is matched without regard to case,
// while c.log and the directory sub.fd are passed over.
TEST(LockEngineDigests, MapsTheFdFilesOfTheFolder) {
  lstest::Folder dir;
  const KorOrbUrl a = lstest::UrlOf(dir.Write("a.fd", ""));
  const KorOrbUrl b = lstest::UrlOf(dir.Write("b.Fd", ""));
  dir.Write("c.log", "");
  std::filesystem::create_directory(dir.Path("sub.fd"));
  lstest::TracedEngine t;
  KorOrbLocalStreamIdMap map;
  map.Put(KorOrbLocalStreamId(), a);  // emptied first
  // The method takes the path of the lock file, which need not exist, and scans the folder around
  // it; the engine has no folder open here.
  ASSERT_EQ(t.engine.MapLocalUrlsToV1LockIds(dir.LockFile(), map), S_OK);
  // The entry put in beforehand would make this 3 if the map were not emptied.
  EXPECT_EQ(map.Size(), 2);
  EXPECT_TRUE(*map.Find(KorOrbLocalStorageStreamLocker::ComputeLocalStreamId(a)) == a);
  EXPECT_TRUE(*map.Find(KorOrbLocalStorageStreamLocker::ComputeLocalStreamId(b)) == b);
  EXPECT_EQ(t.engine.MapLocalUrlsToV1LockIds(KorUnicodeString(), map), E_UNEXPECTED);
}

TEST(LockEngineTraces, TableDumpListsEntriesAndLocks) {
  lstest::TracedEngine t(lstest::AllTraces());
  auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
  table->entries.Put(KorOrbUrl(KorUnicodeString("file:///ls/a.fd")), {});
  table->entries[KorOrbUrl(KorUnicodeString("file://s/b.fd"))].Insert(KorOrbLocalStorageLockId(Id(1), Id(2)));
  t.engine.DumpLockTable("title", table.get());
  // The two calls cover both headings: a title follows the dashes after "> ", while an empty title
  // leaves the dashes alone. A null table is dumped as having no entry.
  t.engine.DumpLockTable("", nullptr);
  const std::string dashes(50, '-');
  EXPECT_EQ(t.trace.Text(),
            dashes + "> title\n 2 entries\n" +
                "LocalStorage path file||ls/a.fd locked by nothing but still in table !\n"
                "LocalStorage path file|s|b.fd locked by:\n"
                "   (Component PhysicalId: 01010101-0101-0101-0101-010101010101 | "
                "ContextId: 02020202-0202-0202-0202-020202020202)\n" +
                dashes + "\n\n" + dashes + "\n No entry\n" + dashes + "\n\n");
}

TEST(LockEngineTraces, DumpsNeedBothSwitchesAndTheCurrentTable) {
  struct Case {
    unsigned char locks, table;
    bool dumped;
  } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    // The casts make the switches print as digits; an unsigned char would be streamed as a raw
    // character.
    SCOPED_TRACE(testing::Message() << int(c.locks) << int(c.table));
    KorOrbLocalStorageStreamLocker::Switches s;
    s.traceLocks = c.locks;
    s.traceLockTable = c.table;
    lstest::TracedEngine t(s);
    auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
    t.engine.DumpLockTable("x", table.get());
    // Checked before DumpCurrent, which writes to the same trace and would make it non-empty in
    // all three cases.
    EXPECT_EQ(!t.trace.Text().empty(), c.dumped);
    // With no folder open there is no current table, and the message about it appears even when
    // one of the two switches is off.
    t.engine.DumpCurrent("no folder open");
    EXPECT_NE(t.trace.Text().find(" Lock table cannot be retrieved !\n"), std::string::npos);
  }
}

}  // namespace
