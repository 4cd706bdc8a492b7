// The lock table file "lstorinfo.log": bytes written against files encoded by hand, both versions read,
// damaged and truncated files, and writes interrupted half-way.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "platform/os/KorErrno.h"
#include "tests/OrbUtils/LocalStorage/LockTableTestSupport.h"
#include "tests/support/KorSysFaults.h"

namespace {

using lstest::Bytes;
using lstest::Id;

using Locks = std::vector<KorOrbLocalStorageLockId>;

// The order of the given locks does not matter, since the set sorts them itself.
KorOrbLocalStorageLockSet SetOf(const Locks& locks) {
  KorOrbLocalStorageLockSet set;
  for (const auto& l : locks) set.Insert(l);
  return set;
}

// Copies in the order of the set, so comparing the result with a list also checks that the locks
// are ascending.
Locks LocksOf(const KorOrbLocalStorageLockSet& set) {
  return Locks(set.begin(), set.end());
}

// One version 2 entry encoded by hand.
Bytes& EntryV2(Bytes& b, const std::u16string& protocol, const std::u16string& site, const std::u16string& id,
               const Locks& locks) {
  // Each text is a count of UTF-16 units followed by the units, and each lock is the component id
  // before the context id. The version and the entry count are the caller's to write first.
  b.Text(protocol).Text(site).Text(id).Int(static_cast<std::int32_t>(locks.size()));
  for (const auto& l : locks) b.Uuid(l.componentPhysicalId).Uuid(l.contextId);
  return b;
}

// The standard SHA-256 digest of the text, as a version 1 entry names a file.
std::string Sha256(const std::string& text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The raw 32 bytes are needed, since the entry has no room for a length or for hexadecimal text.
  EVP_Digest(text.data(), text.size(), out, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), size);
}

// The tests call the engine directly on a lock table file in a folder of their own, with tables
// that live as long as the fixture.
class LockTableFile : public testing::Test {
 protected:
  KorRuxLSharedLockTable* NewTable() {
    // The list holds the reference that keeps the table alive, so the plain pointer returned stays
    // valid until the test ends.
    tables_.push_back(KorArkMakeSharable<KorRuxLSharedLockTable>());
    return tables_.back().get();
  }
  // Goes through a real file, so each call replaces the lstorinfo.log in the folder. A test that
  // needs other content there has to write it again afterwards.
  HRESULT Read(const std::string& bytes, KorRuxLSharedLockTable* table) {
    dir_.Write("lstorinfo.log", bytes);
    return t_.engine.ReadLockTable(dir_.LockFile(), table);
  }

  lstest::Folder dir_;
  lstest::TracedEngine t_;
  std::vector<KorArkSR<KorRuxLSharedLockTable>> tables_;
  // This id sorts before p2c2_, because the component is compared first. Expected lists rely on
  // it.
  const KorOrbLocalStorageLockId p1c1_{Id(0x11), Id(0xC1)};
  const KorOrbLocalStorageLockId p2c2_{Id(0x22), Id(0xC2)};
};

TEST_F(LockTableFile, Version2BytesAreTheFormatTable) {
  KorRuxLSharedLockTable* table = NewTable();
  const KorOrbUrl url(KorUnicodeString("file:///C:/LS/a.fd"));
  // The locks are handed over in descending order to show that the file does not follow the order
  // of insertion.
  table->entries.Put(url, SetOf({p2c2_, p1c1_}));
  table->modified = 1;
  // The last argument decides whether a successful write clears the modified flag. With 0 the flag
  // stays as it was.
  ASSERT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_OK);
  EXPECT_EQ(table->modified, 0);
  Bytes golden;
  // The whole file has 116 bytes: 8 for the head, 12 for "file", 4 for the empty site, 24 for the
  // ten units of the identifier, 4 for the lock count and 64 for two locks.
  golden.Int(2).Int(1);
  EntryV2(golden, u"file", u"", u"C:/LS/a.fd", {p1c1_, p2c2_});  // locks ascending
  EXPECT_EQ(dir_.Read("lstorinfo.log"), golden.str());

  KorRuxLSharedLockTable* back = NewTable();
  ASSERT_EQ(t_.engine.ReadLockTable(dir_.LockFile(), back), S_OK);
  ASSERT_EQ(back->entries.Size(), 1);
  const auto& [readUrl, readLocks] = *back->entries.begin();
  EXPECT_TRUE(readUrl == url);
  EXPECT_TRUE(readUrl.GetSearchPart().IsEmpty());
  EXPECT_EQ(LocksOf(readLocks), (Locks{p1c1_, p2c2_}));
  // Filling a table from a file is no modification, so a table just read does not ask to be saved.
  EXPECT_EQ(back->modified, 0);
}

// The bytes of a hexadecimal text (spaces ignored).
std::string Hex(const char* text) {
  // Takes two digits at a time, so each group between blanks needs an even number of them. "0a00"
  // becomes the bytes 0x0A and 0x00.
  std::string bytes;
  for (const char* p = text; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    p += 2;
  }
  return bytes;
}

// A UUID of sixteen bytes counting up from `first`.
KorUuid Counting(unsigned char first) {
  unsigned char bytes[16];
  // Sixteen different bytes make a changed byte order inside an id visible. Counting(0xA0) runs
  // from A0 to AF.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(first + i);
  return KorUuid(bytes);
}

TEST_F(LockTableFile, TwoEntriesOfTwoLocksAreTheseBytes) {
  const KorUuid p = Counting(0x00), q = Counting(0x10), c = Counting(0xA0), d = Counting(0xB0);
  KorRuxLSharedLockTable* table = NewTable();
  // Locks are added out of order: the file holds them ascending (component, then context).
  table->entries[KorOrbUrl(KorUnicodeString("file:///C:/LS/a.fd"))].Insert({q, c});
  table->entries[KorOrbUrl(KorUnicodeString("file:///C:/LS/a.fd"))].Insert({p, d});
  table->entries[KorOrbUrl(KorUnicodeString("file://srv/x/\u00e9.fd"))].Insert({p, d});
  table->entries[KorOrbUrl(KorUnicodeString("file://srv/x/\u00e9.fd"))].Insert({p, c});
  table->modified = 1;
  ASSERT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_OK);
  // These bytes are spelled out without the Bytes helper, so a mistake in that helper cannot hide
  // one in the writer. Numbers have the low byte first: "02000000" is 2 and "6600" is the letter
  // f.
  const std::string expected = Hex(
      "02000000 02000000"
      // file:///C:/LS/a.fd: "file", "", "C:/LS/a.fd", 2 locks (P, D) then (Q, C)
      "04000000 66006900 6c006500"
      "00000000"
      "0a000000 43003a00 2f004c00 53002f00 61002e00 66006400"
      "02000000"
      "00010203 04050607 08090a0b 0c0d0e0f b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf"
      "10111213 14151617 18191a1b 1c1d1e1f a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf"
      // file://srv/x/\u00e9.fd: "file", "srv", "x/\u00e9.fd" (U+00E9 one unit), 2 locks (P, C) then (P, D)
      "04000000 66006900 6c006500"
      "03000000 73007200 7600"
      "06000000 78002f00 e9002e00 66006400"
      "02000000"
      "00010203 04050607 08090a0b 0c0d0e0f a0a1a2a3 a4a5a6a7 a8a9aaab acadaeaf"
      "00010203 04050607 08090a0b 0c0d0e0f b0b1b2b3 b4b5b6b7 b8b9babb bcbdbebf");
  EXPECT_EQ(dir_.Read("lstorinfo.log"), expected);

  KorRuxLSharedLockTable* back = NewTable();
  ASSERT_EQ(t_.engine.ReadLockTable(dir_.LockFile(), back), S_OK);
  ASSERT_EQ(back->entries.Size(), 2);
  EXPECT_TRUE(back->entries.begin()->first == KorOrbUrl(KorUnicodeString("file:///C:/LS/a.fd")));
  EXPECT_EQ(LocksOf(*back->entries.Find(KorOrbUrl(KorUnicodeString("file://srv/x/\u00e9.fd")))),
            (Locks{{p, c}, {p, d}}));
}

TEST_F(LockTableFile, HandMadeVersion2FileReadsAndWritesBackByteForByte) {
  Bytes file;
  file.Int(2).Int(3);
  EntryV2(file, u"file", u"srv", u"ls/z.fd", {p2c2_});
  // The identifier has 9 units for 8 characters, because U+1F600 takes a surrogate pair. A count
  // in characters would end the text too early.
  EntryV2(file, u"file", u"", u"\u00e9t\u00e9/\U0001F600.fd", {p1c1_, p2c2_});  // non-ASCII: UTF-16 units
  // An entry without locks is accepted on reading and kept on writing. The writer just reports it
  // on stderr.
  EntryV2(file, u"file", u"", u"ls/none.fd", {});
  KorRuxLSharedLockTable* table = NewTable();
  ASSERT_EQ(Read(file.str(), table), S_OK);
  ASSERT_EQ(table->entries.Size(), 3);
  // The entry with site "srv" stays in front of those with an empty site: entries keep the order
  // of the file, unlike locks, which are sorted. Writing back byte for byte depends on this.
  EXPECT_TRUE(table->entries.begin()->first == KorOrbUrl(KorUnicodeString("file://srv/ls/z.fd")));

  lstest::Folder other;
  lstest::StderrCapture err;
  // Writing into another folder leaves the input alone, so the comparison below cannot succeed by
  // reading the input again.
  ASSERT_EQ(t_.engine.WriteLockTable(other.LockFile(), table, 0), S_OK);
  EXPECT_EQ(err.Take(), "LocalStorage ID locked by nothing but still in table !\n");
  EXPECT_EQ(other.Read("lstorinfo.log"), file.str());
}

TEST_F(LockTableFile, EmptyTableDeletesTheFileAndAnswersSFalse) {
  KorRuxLSharedLockTable* table = NewTable();
  table->modified = 1;
  // S_FALSE tells that there is no file now, and it is a success code. With 0 as last argument the
  // flag stays set although the write succeeded.
  EXPECT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 0), S_FALSE);  // nothing there: nothing made
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("lstorinfo.log")));
  EXPECT_EQ(table->modified, 1);
  // A file with zero entries is valid, yet an empty table is not written like that: the file is
  // removed.
  dir_.Write("lstorinfo.log", Bytes().Int(2).Int(0).str());
  EXPECT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_FALSE);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("lstorinfo.log")));
  EXPECT_EQ(table->modified, 0);
}

TEST_F(LockTableFile, AnEmptyTableWhoseFileCannotBeDeletedIsAFailureAndStaysModified) {
  for (int err : {EIO, EPERM, EROFS}) {
    SCOPED_TRACE(err);
    const std::string old = Bytes().Int(2).Int(0).str();
    dir_.Write("lstorinfo.log", old);
    KorRuxLSharedLockTable* table = NewTable();
    table->modified = 1;
    // Declared outside the block so that the injector is gone before the checks touch the folder.
    HRESULT hr;
    {
      KorSysFaultInjector faults;
      // The first unlink fails with the given error, so the old table file has to remain.
      faults.FailNthOf(KorSysCall::kUnlink, 1, err);
      faults.Arm();
      hr = t_.engine.WriteLockTable(dir_.LockFile(), table, 1);
      faults.Disarm();
    }
    // The cause is passed on as its own code and not replaced by a general failure.
    EXPECT_EQ(hr, KorHResultFromErrno(err));
    EXPECT_EQ(dir_.Read("lstorinfo.log"), old);
    EXPECT_EQ(table->modified, 1);  // written again at the next save
    // Without the fault the same table goes through: the file is deleted and the flag cleared.
    EXPECT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_FALSE);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("lstorinfo.log")));
    EXPECT_EQ(table->modified, 0);
  }
}

TEST_F(LockTableFile, WriteKeepsThePermissionBitsOfTheOldFile) {
  dir_.Write("lstorinfo.log", "old");
  // Replacing a file by a new one would give it the mode of the new one, so the writer has to
  // carry the old bits over.
  ASSERT_EQ(::chmod(dir_.Path("lstorinfo.log").c_str(), 0640), 0);
  KorRuxLSharedLockTable* table = NewTable();
  table->entries.Put(lstest::UrlOf(dir_.Path("a.fd")), SetOf({p1c1_}));
  ASSERT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_OK);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.Path("lstorinfo.log").c_str(), &st), 0);
  // The mask removes the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LockTableFile, Version1ResolvesDigestsThroughTheFdFiles) {
  const KorOrbUrl a = lstest::UrlOf(dir_.Write("a.fd", "x"));
  // The upper-case extension counts as well: the entry for this file must be found below.
  const KorOrbUrl b = lstest::UrlOf(dir_.Write("B.FD", "y"));
  dir_.Write("c.txt", "z");
  Bytes file;
  file.Int(1).Int(2);
  // A version 1 entry holds a digest and no name. The reader gets the URL by hashing the
  // identifiers of the .fd files in the folder until one fits, whatever order the entries have.
  file.Raw(Sha256(b.GetIdentifier().ConvertToChar())).Int(1).Uuid(p1c1_.componentPhysicalId).Uuid(p1c1_.contextId);
  file.Raw(Sha256(a.GetIdentifier().ConvertToChar())).Int(0);
  KorRuxLSharedLockTable* table = NewTable();
  ASSERT_EQ(Read(file.str(), table), S_OK);
  ASSERT_EQ(table->entries.Size(), 2);
  EXPECT_EQ(LocksOf(*table->entries.Find(b)), (Locks{p1c1_}));
  // A digest with zero locks still gives an entry, just as in version 2.
  EXPECT_TRUE(table->entries.Find(a)->IsEmpty());
  EXPECT_EQ(table->modified, 0);  // rewritten in version 2 only at the next write
}

TEST_F(LockTableFile, Version1DigestWithoutFdFileFailsTheRead) {
  const KorOrbUrl a = lstest::UrlOf(dir_.Write("a.fd", "x"));
  Bytes file;
  file.Int(1).Int(2);
  file.Raw(Sha256(a.GetIdentifier().ConvertToChar())).Int(0);
  // The digest is well formed, but gone.fd was never created, so no file in the folder can match
  // it.
  file.Raw(Sha256(lstest::UrlOf(dir_.Path("gone.fd")).GetIdentifier().ConvertToChar())).Int(0);
  lstest::TracedEngine traced(lstest::AllTraces());
  dir_.Write("lstorinfo.log", file.str());
  KorRuxLSharedLockTable* table = NewTable();
  // The first entry resolves and the second does not. The read fails as a whole, and the caller
  // has to expect a partly filled table.
  EXPECT_EQ(traced.engine.ReadLockTable(dir_.LockFile(), table), E_UNEXPECTED);
  EXPECT_EQ(table->entries.Size(), 1);  // what was read stays
  EXPECT_NE(traced.trace.Text().find(" failed locating current Url from V1 lockid (" + dir_.Path("lstorinfo.log") +
                                     ")\n"),
            std::string::npos);
}

TEST_F(LockTableFile, OtherVersionsAreUnexpected) {
  // Versions 1 and 2 are the two that are read. Numbers just beside them, a negative one and the
  // largest one must not pass as either.
  for (std::int32_t version : {3, 0, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(version);
    EXPECT_EQ(Read(Bytes().Int(version).Int(0).str(), NewTable()), E_UNEXPECTED);
  }
}

TEST_F(LockTableFile, ReadTraceNamesTheFileTimeAndVersion) {
  lstest::TracedEngine traced(lstest::AllTraces());
  dir_.Write("lstorinfo.log", Bytes().Int(2).Int(0).str());
  ASSERT_EQ(traced.engine.ReadLockTable(dir_.LockFile(), NewTable()), S_OK);
  const std::string text = traced.trace.Text();
  const std::string head = "\nDump LS lock table from " + dir_.Path("lstorinfo.log") + "\n [utc ";
  // The part with the path is compared literally, so characters of the path have no meaning as a
  // pattern. The assertion also makes sure that the text is long enough for the substr below.
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The time varies and is checked by its form: four groups separated by dots, of which the first
  // may contain dashes.
  EXPECT_TRUE(testing::internal::RE::FullMatch(text.substr(head.size()),
                                               "[0-9-]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\\]  \\[table version 2\\]\n"))
      << text;
}

// A version 2 file of three entries and the offsets where each entry ends.
struct ThreeEntries {
  std::string bytes;
  std::vector<std::size_t> ends;  // ends[i]: the file up to entry i included
};

// With the head of 8 bytes and 70 bytes for an entry with one lock, the ends are 78, 180 and 250.
// The second entry is 32 bytes longer because of its second lock.
ThreeEntries MakeThreeEntries(const KorOrbLocalStorageLockId& a, const KorOrbLocalStorageLockId& b) {
  Bytes file;
  file.Int(2).Int(3);
  ThreeEntries out;
  EntryV2(file, u"file", u"", u"ls/a.fd", {a});
  out.ends.push_back(file.str().size());
  EntryV2(file, u"file", u"", u"ls/b.fd", {a, b});
  out.ends.push_back(file.str().size());
  EntryV2(file, u"file", u"", u"ls/c.fd", {b});
  out.ends.push_back(file.str().size());
  out.bytes = file.str();
  return out;
}

TEST_F(LockTableFile, EveryPrefixFailsAndKeepsTheEntriesRead) {
  const ThreeEntries file = MakeThreeEntries(p1c1_, p2c2_);
  // The loop stops one byte before the full length. The complete file must succeed and is read
  // after it.
  for (std::size_t length = 0; length < file.bytes.size(); ++length) {
    SCOPED_TRACE(length);
    KorRuxLSharedLockTable* table = NewTable();
    EXPECT_TRUE(FAILED(Read(file.bytes.substr(0, length), table)));
    int whole = 0;
    // Counts the entries that fit into the prefix: with 100 bytes the end 78 is reached and 180 is
    // not, so one entry is expected. A cut at exactly 78 fails too, since the head promises three.
    for (std::size_t end : file.ends) whole += end <= length ? 1 : 0;
    EXPECT_EQ(table->entries.Size(), whole);
  }
  EXPECT_EQ(Read(file.bytes, NewTable()), S_OK);
}

TEST_F(LockTableFile, CountsTheFileCannotHoldFailWithoutAllocating) {
  // A count has to be checked against the remaining bytes before memory is reserved: 0x7FFFFFFF
  // locks of 32 bytes would ask for almost 64 GiB. A negative count is a failure as well and not
  // an empty list.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"huge entry count", Bytes().Int(2).Int(0x7FFFFFFF).str()},
      {"negative entry count", Bytes().Int(2).Int(-5).str()},
      {"huge string count", Bytes().Int(2).Int(1).Int(0x7FFFFFFF).str()},
      {"negative string count", Bytes().Int(2).Int(1).Int(-1).str()},
      {"huge lock count", Bytes().Int(2).Int(1).Text(u"file").Text(u"").Text(u"a").Int(0x7FFFFFFF).str()},
      {"negative lock count", Bytes().Int(2).Int(1).Text(u"file").Text(u"").Text(u"a").Int(-1).str()},
      {"huge version 1 count", Bytes().Int(1).Int(0x7FFFFFFF).str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorRuxLSharedLockTable* table = NewTable();
    EXPECT_TRUE(FAILED(Read(c.bytes, table)));
    // In the lock count cases the URL has already been read, and still no entry appears. An entry
    // enters the table only when it is complete.
    EXPECT_TRUE(table->entries.IsEmpty());
  }
}

TEST_F(LockTableFile, RandomAndMutatedBytesGiveAFailureCodeNotACrash) {
  // The fixed seed makes the rounds repeatable, so a failing round number can be run again with
  // the same bytes.
  std::mt19937 random(20240613);
  const std::string valid = MakeThreeEntries(p1c1_, p2c2_).bytes;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    if (round % 2 == 0) {  // random bytes behind a valid version
      // Even rounds alternate between the versions: 0, 4, 8 use version 1 and 2, 6, 10 use version
      // 2. Up to 199 random bytes follow.
      bytes = Bytes().Int(round % 4 == 0 ? 1 : 2).str();
      for (std::size_t n = random() % 200; n > 0; --n) bytes += static_cast<char>(random());
      EXPECT_TRUE(FAILED(Read(bytes, NewTable())));
    } else {  // a valid file with a few bytes changed: any answer but a crash
      bytes = valid;
      // Changes start at offset 8, behind the version and the entry count. The file therefore
      // still announces three entries, which gives the upper bound below.
      for (int k = 0; k < 3; ++k) bytes[8 + random() % (bytes.size() - 8)] = static_cast<char>(random());
      KorRuxLSharedLockTable* table = NewTable();
      // The answer is ignored, because a changed letter in a name can leave a valid file.
      Read(bytes, table);
      EXPECT_LE(table->entries.Size(), 3);
    }
  }
}

// Limits the size of the files this process writes while alive (the write beyond fails with EFBIG).
class FileSizeLimit {
 public:
  // SIGXFSZ would end the process by default, so it is ignored and the write returns an error
  // instead. The signal stays ignored after the object is gone.
  explicit FileSizeLimit(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
  // To be checked before the limited write: if the limit could not be set, the write would succeed
  // and the test would say nothing about interruption.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
};

// The iterator promises no order, so the result is fit for comparison with a single name, as the
// tests use it.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  return names;
}

TEST_F(LockTableFile, AWriteInterruptedAfterAnyEntryLeavesTheOldFile) {
  const std::string old = "the previous table";
  dir_.Write("lstorinfo.log", old);
  const ThreeEntries expected = MakeThreeEntries(p1c1_, p2c2_);
  KorRuxLSharedLockTable* table = NewTable();
  ASSERT_EQ(Read(expected.bytes, table), S_OK);
  // Reading the expected bytes has overwritten the table file, so the old content is put back
  // before the first cut.
  dir_.Write("lstorinfo.log", old);
  table->modified = 1;
  // The cuts are 0, 8, 78 and 180: before the first byte, after the head and after the first two
  // entries. The last end, 250, is left out because the whole file would fit.
  std::vector<std::size_t> cuts = {0, 8};
  cuts.insert(cuts.end(), expected.ends.begin(), expected.ends.end() - 1);
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    HRESULT hr;
    {
      // The limit ends with this block, so it does not reach the checks or the final write.
      FileSizeLimit limit(cut);
      ASSERT_TRUE(limit.ok());
      hr = t_.engine.WriteLockTable(dir_.LockFile(), table, 1);
    }
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(dir_.Read("lstorinfo.log"), old);
    EXPECT_EQ(table->modified, 1);
    EXPECT_EQ(FolderNames(dir_.Root()), std::vector<std::string>{"lstorinfo.log"});  // no temporary left
  }
  // The same table is written in full after the failed attempts, which shows that they did not
  // alter its entries.
  ASSERT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_OK);
  EXPECT_EQ(dir_.Read("lstorinfo.log"), expected.bytes);
}

TEST_F(LockTableFile, AFailureAtAnySystemCallLeavesTheOldOrTheNewFileWhole) {
  const std::string old = "the previous table";
  const ThreeEntries expected = MakeThreeEntries(p1c1_, p2c2_);
  KorRuxLSharedLockTable* table = NewTable();
  ASSERT_EQ(Read(expected.bytes, table), S_OK);
  KorSysFaultInjector faults;
  dir_.Write("lstorinfo.log", old);
  // A first run without a failure counts the system calls of one write. The loop then fails each
  // of them in turn.
  faults.Arm();
  ASSERT_EQ(t_.engine.WriteLockTable(dir_.LockFile(), table, 1), S_OK);
  const std::size_t calls = faults.Disarm();
  ASSERT_GT(calls, 3u);
  for (std::size_t n = 1; n <= calls; ++n) {
    dir_.Write("lstorinfo.log", old);
    // A successful round clears the flag, so it is set again for each round. Otherwise the check
    // after a failure would mean nothing.
    table->modified = 1;
    faults.FailNth(n);
    faults.Arm();
    const HRESULT hr = t_.engine.WriteLockTable(dir_.LockFile(), table, 1);
    faults.Disarm();
    SCOPED_TRACE(faults.TraceText());
    const std::string now = dir_.Read("lstorinfo.log");
    // Which of the two is found depends on whether the failing call comes before or after the
    // replacement. A mixture or a shortened file is not allowed.
    EXPECT_TRUE(now == old || now == expected.bytes);
    // A failure keeps the table marked for another save, even if the new file is already in place.
    // A success is allowed only with the new content on disk.
    if (FAILED(hr)) {
      EXPECT_EQ(table->modified, 1);
    } else {
      EXPECT_EQ(now, expected.bytes);
    }
    // Whichever call failed, the temporary file has to be gone.
    EXPECT_EQ(FolderNames(dir_.Root()), std::vector<std::string>{"lstorinfo.log"});
  }
}

TEST_F(LockTableFile, AFailedReplaceLeavesWhatWasThere) {
  // A folder takes the place of the table file, and a file cannot be renamed over a folder. The
  // file inside also keeps the folder from being removed as empty.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.Path("lstorinfo.log")));
  dir_.Write("lstorinfo.log/keep", "k");
  KorRuxLSharedLockTable* table = NewTable();
  table->entries.Put(lstest::UrlOf(dir_.Path("a.fd")), SetOf({p1c1_}));
  table->modified = 1;
  EXPECT_TRUE(FAILED(t_.engine.WriteLockTable(dir_.LockFile(), table, 1)));
  EXPECT_EQ(dir_.Read("lstorinfo.log/keep"), "k");
  EXPECT_EQ(table->modified, 1);
  EXPECT_EQ(FolderNames(dir_.Root()), std::vector<std::string>{"lstorinfo.log"});
}

}  // namespace
