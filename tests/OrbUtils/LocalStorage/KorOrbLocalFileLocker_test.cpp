// Locking local files: lock and unlock by lock id, by recorded contexts and by a whole context, the
// state queries, deletion of the last unlocked file through the "file" vault site, and their traces.
#include "OrbUtils/KorOrbLocalFileLocker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "tests/OrbUtils/LocalStorage/LockTableTestSupport.h"

namespace {

using lstest::Id;
using Locks = std::vector<KorOrbLocalStorageLockId>;

// kP and kQ serve as locking components, kC1 and kC2 as contexts; a lock id is a pair of the two.
const KorUuid kP = Id(0x11), kQ = Id(0x22), kC1 = Id(0xC1), kC2 = Id(0xC2);

// Gives each test its own temporary folder and its own engine, with that folder opened as the
// current lock folder. A test can then look straight into the lock table and reset its modified
// mark.
class Locking : public testing::Test {
 protected:
  explicit Locking(KorOrbLocalStorageStreamLocker::Switches switches = {}) : t_(switches) {}
  // A fatal failure in SetUp keeps the test body from running, so the bodies may count on an open
  // table.
  void SetUp() override { ASSERT_EQ(engine().OpenLockFolder(KorUnicodeString(dir_.Root())), S_OK); }

  KorOrbLocalStorageStreamLocker& engine() { return t_.engine; }
  KorRuxLSharedLockTable& table() { return *engine().GetStorageLockTable(KorUnicodeString(dir_.Root())); }
  // A local file of the folder and its URL.
  KorOrbUrl File(const std::string& name) { return lstest::UrlOf(dir_.Write(name, "data of " + name)); }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_.Path(name)); }
  // An unknown URL and an entry with no locks both give an empty list; a test that must tell them
  // apart asks entries.Contains.
  Locks LocksOf(const KorOrbUrl& url) {
    const KorOrbLocalStorageLockSet* set = table().entries.Find(url);
    return set ? Locks(set->begin(), set->end()) : Locks();
  }

  // Declared before the engine and hence destroyed after it: the folder is still there while the
  // engine shuts down.
  lstest::Folder dir_;
  lstest::TracedEngine t_;
};

void ExpectError(const KorArkSR<KorError>& error, const char* id, const std::string& parameter) {
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->GetMessageId(), id);
  EXPECT_STREQ(error->GetCatalogName(), "KorOrbError");
  EXPECT_EQ(error->GetNLSParameterCount(), 1);
  EXPECT_EQ(error->GetNLSParameter(1).ConvertToChar(), parameter);
  EXPECT_EQ(error->GetInformationOnErrorType(), 3);
  EXPECT_TRUE(error->IsAKindOf("KorInternalError"));
}

TEST_F(Locking, LockingTwiceWithOneIdKeepsOneLock) {
  const KorOrbUrl a = File("a.fd");
  EXPECT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  EXPECT_EQ(table().modified, 1);
  // Cleared by hand so that the repeated lock can show that it does not mark the table as changed.
  table().modified = 0;
  EXPECT_EQ(engine().LockLocalFile(a, kP, kC1), S_FALSE);
  EXPECT_EQ(table().modified, 0);
  EXPECT_EQ(LocksOf(a), (Locks{{kP, kC1}}));
  EXPECT_EQ(engine().LockLocalFile(a, kP, KorUuid()), S_OK);  // a null context is a context
  EXPECT_EQ(LocksOf(a).size(), 2u);
}

TEST_F(Locking, RefusesUrlsThatAreNotLocalFilesAndNullComponents) {
  const KorOrbUrl a = File("a.fd");
  struct Case {
    const char* what;
    KorOrbUrl url;
    KorUuid component;
  } cases[] = {
      {"pel URL", KorOrbUrl(KorUnicodeString("pel://site/a.fd")), kP},
      {"unset URL", KorOrbUrl(), kP},
      {"FileNoCache URL", KorOrbUrl(KorUnicodeString("FileNoCache:///tmp/a.fd")), kP},
      {"null component", a, KorUuid()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorArkSR<KorError> error;
    // Starts at 1, so that the 0 expected below proves that the query writes its output even when
    // it refuses.
    unsigned char removable = 1;
    EXPECT_EQ(engine().LockLocalFile(c.url, c.component, kC1), E_INVALIDARG);
    EXPECT_EQ(engine().UnlockLocalFile(c.url, c.component, kC1, error), E_INVALIDARG);
    EXPECT_FALSE(error);
    if (!c.url.IsSet() || c.component.IsNull()) {
      EXPECT_EQ(engine().IsLocalFileRemovable(c.url, c.component, kC1, removable), E_INVALIDARG);
      EXPECT_EQ(removable, 0);
    }
  }
  EXPECT_TRUE(table().entries.IsEmpty());
}

TEST_F(Locking, TheLastUnlockDeletesTheFile) {
  const KorOrbUrl a = File("a.fd"), b = File("b.fd");
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  ASSERT_EQ(engine().LockLocalFile(a, kQ, kC1), S_OK);
  ASSERT_EQ(engine().LockLocalFile(b, kP, kC1), S_OK);
  KorArkSR<KorError> error;
  // One of two locks goes: the file and the other lock stay. The next unlock empties the set,
  // which deletes the file and drops the entry.
  EXPECT_EQ(engine().UnlockLocalFile(a, kP, kC1, error), S_OK);
  EXPECT_TRUE(Exists("a.fd"));
  EXPECT_EQ(LocksOf(a), (Locks{{kQ, kC1}}));
  EXPECT_EQ(engine().UnlockLocalFile(a, kQ, kC1, error), S_OK);
  EXPECT_FALSE(error);
  EXPECT_FALSE(Exists("a.fd"));
  EXPECT_FALSE(table().entries.Contains(a));
  ASSERT_EQ(engine().StreamToLockFile(1), S_OK);
  // The lock file is read back into a fresh table, so the checks see what was written to disk and
  // not the engine's table in memory.
  auto onDisk = KorArkMakeSharable<KorRuxLSharedLockTable>();
  ASSERT_EQ(engine().ReadLockTable(dir_.LockFile(), onDisk.get()), S_OK);
  EXPECT_FALSE(onDisk->entries.Contains(a));
  EXPECT_TRUE(onDisk->entries.Contains(b));
}

TEST_F(Locking, UnlockingWhatIsNotLockedAnswersSFalseWithAnError) {
  const KorOrbUrl a = File("a.fd"), b = File("b.fd");
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  table().modified = 0;
  KorArkSR<KorError> error;
  // There are two kinds of miss: b has no entry at all, while a has one that lacks the given pair.
  // The last call shows that a matching component is not enough; the context must match too.
  EXPECT_EQ(engine().UnlockLocalFile(b, kP, kC1, error), S_FALSE);
  ExpectError(error, "ERR_LocalStorageLock.UnlockEntryNotFound", dir_.Path("b.fd"));
  EXPECT_EQ(engine().UnlockLocalFile(a, kQ, kC1, error), S_FALSE);  // replaces the first error
  ExpectError(error, "ERR_LocalStorageLock.EntryNotLocked", dir_.Path("a.fd"));
  EXPECT_EQ(engine().UnlockLocalFile(a, kP, kC2, error), S_FALSE);
  EXPECT_EQ(LocksOf(a), (Locks{{kP, kC1}}));
  EXPECT_EQ(table().modified, 0);
}

TEST_F(Locking, AFileThatCannotBeDeletedKeepsItsLock) {
  // A directory that still has something in it is not removed by a plain delete, which provokes
  // the failed deletion.
  std::filesystem::create_directory(dir_.Path("d.fd"));
  dir_.Write("d.fd/inside", "x");
  const KorOrbUrl d = lstest::UrlOf(dir_.Path("d.fd"));
  ASSERT_EQ(engine().LockLocalFile(d, kP, kC1), S_OK);
  KorArkSR<KorError> error;
  // The lock is kept when the deletion fails, so the table still accounts for the file. The error
  // object carries a failing code as well.
  EXPECT_TRUE(FAILED(engine().UnlockLocalFile(d, kP, kC1, error)));
  ExpectError(error, "ERR_LocalStorageLock.UnableToDeleteFile", dir_.Path("d.fd"));
  EXPECT_TRUE(FAILED(error->GetReturnCode()));
  EXPECT_EQ(LocksOf(d), (Locks{{kP, kC1}}));
  EXPECT_TRUE(Exists("d.fd/inside"));
}

TEST_F(Locking, RecordedContextsLockAndUnlockTogether) {
  const KorOrbUrl a = File("a.fd");
  EXPECT_EQ(engine().LockLocalFileToContexts(a, kP), S_OK);  // none recorded: nothing locked
  EXPECT_FALSE(table().entries.Contains(a));
  engine().RecordLockingContext(kC1);
  engine().RecordLockingContext(kC2);
  // Recorded a second time, yet kC1 is locked and reported only once below: a context is kept
  // once.
  engine().RecordLockingContext(kC1);
  lstest::StderrCapture err;
  EXPECT_EQ(engine().LockLocalFileToContexts(a, kP), S_OK);
  // These lines go to stderr even without traces. The number in brackets stays 0 until lock traces
  // are on; the traced test below gets 1 and 2.
  EXPECT_EQ(err.Take(), "LockToContext asked for contextId[0]:" + kC1.ToString() +
                            "\nLockToContext asked for contextId[0]:" + kC2.ToString() + "\n");
  EXPECT_EQ(LocksOf(a), (Locks{{kP, kC1}, {kP, kC2}}));
  // The list gets one element per context, null where the unlock raised no error. It is appended
  // to and not cleared, so the second call makes it 4 long, with its own errors from index 2.
  KorArkList<KorError> errors;
  EXPECT_EQ(engine().UnlockLocalFileFromContexts(a, kP, errors), S_OK);
  ASSERT_EQ(errors.Size(), 2);
  EXPECT_EQ(errors[0], nullptr);
  EXPECT_EQ(errors[1], nullptr);
  EXPECT_FALSE(Exists("a.fd"));
  // S_OK although nothing is locked any more: the misses are told only through the list, whereas a
  // single unlock answers S_FALSE.
  EXPECT_EQ(engine().UnlockLocalFileFromContexts(a, kP, errors), S_OK);
  ASSERT_EQ(errors.Size(), 4);
  ExpectError(KorArkSR<KorError>(errors[2]), "ERR_LocalStorageLock.UnlockEntryNotFound", dir_.Path("a.fd"));
}

class TracedLocking : public Locking {
 protected:
  TracedLocking() : Locking(lstest::AllTraces()) {}
};

TEST_F(TracedLocking, ContextLinesCountWhileLockTracesAreOn) {
  const KorOrbUrl a = File("a.fd");
  engine().RecordLockingContext(kC1);
  engine().RecordLockingContext(kC2);
  lstest::StderrCapture err;
  EXPECT_EQ(engine().LockLocalFileToContexts(a, kP), S_OK);
  EXPECT_EQ(err.Take(), "LockToContext asked for contextId[1]:" + kC1.ToString() +
                            "\nLockToContext asked for contextId[2]:" + kC2.ToString() + "\n");
}

TEST_F(TracedLocking, LockOperationsTraceTheirPathAndLock) {
  const KorOrbUrl a = File("a.fd");
  const std::string path = dir_.Path("a.fd");
  const std::string line = "   (Component PhysicalId: " + kP.ToString() + " | ContextId: " + kC1.ToString() + ")\n";
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  std::string text = t_.trace.Text();
  EXPECT_NE(text.find("Locking LocalStorage path: " + path + " with Lock ID:\n" + line), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(50, '-') + "> LS lock table after lock\n 1 entry\n"), std::string::npos) << text;
  EXPECT_EQ(engine().IsLocalFileLocked(a), 1);
  EXPECT_NE(t_.trace.Text().find(" LocalStorage path: " + path + " is locked by:\n" + line), std::string::npos);
  const KorOrbUrl b = File("b.fd");
  EXPECT_EQ(engine().IsLocalFileLocked(b), 0);
  EXPECT_NE(t_.trace.Text().find(" LocalStorage path: " + dir_.Path("b.fd") + " not referenced in table\n"),
            std::string::npos);
  // An entry without locks is put in by hand. The query answers 0 just as for an unknown URL, and
  // only the trace tells the two apart.
  table().entries.Put(b, {});
  EXPECT_EQ(engine().IsLocalFileLocked(b), 0);
  EXPECT_NE(t_.trace.Text().find(" LocalStorage path: " + dir_.Path("b.fd") +
                                 " locked by nothing but still in table !\n"),
            std::string::npos);
  // An unset URL has no file path, so the trace prints its empty parts as (,,) in a failure line.
  engine().TraceLockOperation(KorOrbUrl(), "x", "y", nullptr);
  EXPECT_NE(t_.trace.Text().find(" failed converting Url (,,) to a file path!\n"), std::string::npos);
}

TEST_F(Locking, AContextUnlockReleasesItsLocksAndForgetsIt) {
  const KorOrbUrl a = File("a.fd"), b = File("b.fd");
  const KorUuid x = Id(0xAA);
  engine().RecordLockingContext(x);
  engine().RecordLockingContext(kC1);
  // The context x holds the only lock on a and one of two on b. Releasing it therefore deletes a
  // together with its entry, but leaves b with the lock of kQ.
  ASSERT_EQ(engine().LockLocalFile(a, kP, x), S_OK);
  ASSERT_EQ(engine().LockLocalFile(b, kP, x), S_OK);
  ASSERT_EQ(engine().LockLocalFile(b, kQ, kC1), S_OK);
  KorArkList<KorError> errors;
  EXPECT_EQ(engine().UnlockLocalFilesFromContext(x, errors), S_OK);
  // Unlike the unlock by recorded contexts, this one adds nothing to the list for a success.
  EXPECT_TRUE(errors.IsEmpty());
  EXPECT_FALSE(Exists("a.fd"));
  EXPECT_FALSE(table().entries.Contains(a));
  EXPECT_EQ(LocksOf(b), (Locks{{kQ, kC1}}));
  EXPECT_TRUE(Exists("b.fd"));
  EXPECT_EQ(std::vector<KorUuid>(engine().LockingContexts().begin(), engine().LockingContexts().end()),
            std::vector<KorUuid>{kC1});
}

TEST_F(Locking, AContextUnlockThatCannotDeleteKeepsAnEmptyEntry) {
  std::filesystem::create_directory(dir_.Path("d.fd"));
  dir_.Write("d.fd/inside", "x");
  const KorOrbUrl d = lstest::UrlOf(dir_.Path("d.fd"));
  ASSERT_EQ(engine().LockLocalFile(d, kP, kC1), S_OK);
  KorArkList<KorError> errors;
  EXPECT_EQ(engine().UnlockLocalFilesFromContext(kC1, errors), E_UNEXPECTED);
  ASSERT_EQ(errors.Size(), 1);
  ExpectError(KorArkSR<KorError>(errors[0]), "ERR_LocalStorageLock.UnableToDeleteFile", dir_.Path("d.fd"));
  ASSERT_TRUE(table().entries.Contains(d));
  // The lock is gone although the deletion failed, in contrast to a single unlock, which keeps it;
  // the empty entry is what still records the file.
  EXPECT_TRUE(LocksOf(d).empty());
  // Errors the caller passes in make the next context unlock fail too.
  EXPECT_EQ(engine().UnlockLocalFilesFromContext(kC2, errors), E_UNEXPECTED);
}

TEST_F(Locking, StateQueriesTellWhoHoldsTheLocks) {
  const KorOrbUrl a = File("a.fd"), free = File("free.fd");
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  // The component decides first: kP matches in spite of another context. Next comes the context,
  // and a lock that shares neither gives LockedByOthers.
  struct Case {
    const char* what;
    KorOrbUrl url;
    KorUuid component, context;
    LocalFile::LockState state;
  } cases[] = {
      {"the locking component", a, kP, kC2, LocalFile::LockedByComponent},
      {"another component, same context", a, kQ, kC1, LocalFile::LockedInContext},
      {"both different", a, kQ, kC2, LocalFile::LockedByOthers},
      {"unlocked file", free, kP, kC1, LocalFile::NotLocked},
      {"unset URL", KorOrbUrl(), kP, kC1, LocalFile::LockStateUnknown},
      {"file of another folder", lstest::UrlOf("/elsewhere/x.fd"), kP, kC1, LocalFile::LockStateUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(engine().IsLocalFileLockedByComponent(c.url, c.component, c.context), c.state);
  }
  EXPECT_EQ(engine().IsLocalFileLocked(a), 1);
  EXPECT_EQ(engine().IsLocalFileLocked(free), 0);
  // An entry with no locks counts as not locked; a context unlock that cannot delete its file
  // leaves such an entry behind.
  table().entries.Put(free, {});
  EXPECT_EQ(engine().IsLocalFileLocked(free), 0);
  EXPECT_EQ(engine().IsLocalFileLockedByComponent(free, kP, kC1), LocalFile::NotLocked);
}

TEST_F(Locking, RemovableOnlyWhenThePairIsTheSingleLock) {
  const KorOrbUrl a = File("a.fd"), b = File("b.fd");
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  unsigned char removable = 9;
  EXPECT_EQ(engine().IsLocalFileRemovable(a, kP, kC1, removable), S_OK);
  EXPECT_EQ(removable, 1);
  EXPECT_EQ(engine().IsLocalFileRemovable(a, kP, kC2, removable), S_OK);
  EXPECT_EQ(removable, 0);
  // A second lock makes the answer 0 even for a pair that holds one, since kQ still needs the
  // file.
  ASSERT_EQ(engine().LockLocalFile(a, kQ, kC1), S_OK);
  EXPECT_EQ(engine().IsLocalFileRemovable(a, kP, kC1, removable), S_OK);
  EXPECT_EQ(removable, 0);
  removable = 9;
  EXPECT_EQ(engine().IsLocalFileRemovable(b, kP, kC1, removable), S_FALSE);
  EXPECT_EQ(removable, 0);
  EXPECT_EQ(engine().IsLocalFileRemovable(lstest::UrlOf("/elsewhere/x.fd"), kP, kC1, removable), E_UNEXPECTED);
}

TEST_F(Locking, RemovingAnObsoleteLockKeepsTheFile) {
  const KorOrbUrl a = File("a.fd");
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  ASSERT_EQ(engine().LockLocalFile(a, kQ, kC2), S_OK);
  table().modified = 0;
  // Drops the entry with both of its locks at once, without asking for a component or a context.
  EXPECT_EQ(engine().RemoveObsoleteFileLock(a), S_OK);
  EXPECT_FALSE(table().entries.Contains(a));
  EXPECT_EQ(table().modified, 1);
  EXPECT_TRUE(Exists("a.fd"));
  EXPECT_EQ(engine().RemoveObsoleteFileLock(lstest::UrlOf("/elsewhere/x.fd")), E_INVALIDARG);
}

TEST_F(Locking, FilesOfOtherFoldersLockInTheCurrentTableButDoNotUnlock) {
  lstest::Folder other;
  const KorOrbUrl x = lstest::UrlOf(other.Write("x.fd", "x"));
  // Without the move context, a file of another folder is locked in the current folder's table.
  // Unlock and the query do not accept it there: they answer E_INVALIDARG and 0 although the entry
  // exists.
  EXPECT_EQ(engine().LockLocalFile(x, kP, kC1), S_OK);
  EXPECT_EQ(LocksOf(x), (Locks{{kP, kC1}}));
  KorArkSR<KorError> error;
  EXPECT_EQ(engine().UnlockLocalFile(x, kP, kC1, error), E_INVALIDARG);
  EXPECT_EQ(engine().IsLocalFileLocked(x), 0);
}

class InhibitedLocking : public Locking {
 protected:
  // Static, because it runs to build the argument of the base constructor, before any part of the
  // object exists.
  static KorOrbLocalStorageStreamLocker::Switches Inhibited() {
    KorOrbLocalStorageStreamLocker::Switches s;
    s.inhibitRemoval = 1;
    return s;
  }
  InhibitedLocking() : Locking(Inhibited()) {}
};

TEST_F(InhibitedLocking, UnlocksNeverDeleteFiles) {
  const KorOrbUrl a = File("a.fd"), b = File("b.fd"), c = File("c.fd");
  ASSERT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);
  KorArkSR<KorError> error;
  // inhibitRemoval stops only the deletion: locks and entries are released as usual, and the files
  // remain on disk.
  EXPECT_EQ(engine().UnlockLocalFile(a, kP, kC1, error), S_OK);
  EXPECT_FALSE(table().entries.Contains(a));
  EXPECT_TRUE(Exists("a.fd"));
  ASSERT_EQ(engine().LockLocalFile(b, kP, kC1), S_OK);
  ASSERT_EQ(engine().LockLocalFile(c, kP, kC1), S_OK);
  ASSERT_EQ(engine().LockLocalFile(c, kQ, kC2), S_OK);
  KorArkList<KorError> errors;
  EXPECT_EQ(engine().UnlockLocalFilesFromContext(kC1, errors), S_OK);
  EXPECT_FALSE(table().entries.Contains(b));
  EXPECT_TRUE(Exists("b.fd"));
  EXPECT_EQ(LocksOf(c), (Locks{{kQ, kC2}}));
}

class MovingLocking : public Locking {
 protected:
  static KorOrbLocalStorageStreamLocker::Switches Multiple() {
    KorOrbLocalStorageStreamLocker::Switches s;
    s.manageMultipleFolders = 1;
    return s;
  }
  MovingLocking() : Locking(Multiple()) {}
};

TEST_F(MovingLocking, TheMoveContextWorksInTheFilesOwnFolder) {
  lstest::Folder other;
  const KorOrbUrl x = lstest::UrlOf(other.Write("x.fd", "x"));
  // With the move context on, lock and unlock work in the table of the folder that holds the file
  // and then return to the current one, which is why the lock shows up in the other table only.
  engine().SetMoveContext(1);
  EXPECT_EQ(engine().LockLocalFile(x, kP, kC1), S_OK);
  EXPECT_EQ(engine().GetLockDirectory(), KorUnicodeString(dir_.Root()));  // switched back
  EXPECT_FALSE(table().entries.Contains(x));
  KorRuxLSharedLockTable* otherTable = engine().GetStorageLockTable(KorUnicodeString(other.Root()));
  ASSERT_NE(otherTable, nullptr);
  EXPECT_TRUE(otherTable->entries.Contains(x));
  KorArkSR<KorError> error;
  EXPECT_EQ(engine().UnlockLocalFile(x, kP, kC1, error), S_OK);
  EXPECT_FALSE(std::filesystem::exists(other.Path("x.fd")));
  EXPECT_EQ(engine().GetLockDirectory(), KorUnicodeString(dir_.Root()));
}

TEST_F(Locking, TheMoveContextNeedsSeveralFolders) {
  lstest::Folder other;
  const KorOrbUrl x = lstest::UrlOf(other.Write("x.fd", "x"));
  engine().SetMoveContext(1);
  // Working in the file's own folder takes a change of folder, which needs manageMultipleFolders;
  // without it the call fails instead of locking in the current table.
  EXPECT_EQ(engine().LockLocalFile(x, kP, kC1), E_UNEXPECTED);
  const KorOrbUrl a = File("a.fd");
  EXPECT_EQ(engine().LockLocalFile(a, kP, kC1), S_OK);  // the current folder: no switch needed
}

TEST(LocalFileLockerFacade, EveryInstanceWorksOnTheOneEngine) {
  lstest::Folder dir;
  const KorOrbUrl a = lstest::UrlOf(dir.Write("a.fd", "a"));
  // The instances below have no engine of their own, so the shared one must have a folder open
  // first. It belongs to the process and not to this test, hence the release at the end.
  ASSERT_EQ(KorOrbLocalStorageStreamLocker::GetStreamLocker()->OpenLockFolder(KorUnicodeString(dir.Root())), S_OK);
  KorOrbLocalFileLocker one, two;
  EXPECT_EQ(one.GetLockDirectory(), KorUnicodeString(dir.Root()));
  one.RecordLockingContext(kC1);
  EXPECT_EQ(two.LockLocalFileToContexts(a, kP), S_OK);
  // Locked through two and seen through one: the context recorded by one was used, and the
  // component matches even though kC2 does not.
  EXPECT_EQ(one.IsLocalFileLockedByComponent(a, kP, kC2), LocalFile::LockedByComponent);
  EXPECT_EQ(two.StreamToLockFile(1), S_OK);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("lstorinfo.log")));
  KorArkList<KorError> errors;
  EXPECT_EQ(one.UnlockLocalFilesFromContext(kC1, errors), S_OK);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("a.fd")));
  ReleaseLocalStorageLocker(&lstest::kReleaseKey);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("lstorinfo.log")));  // the empty table deletes its file
}

}  // namespace
