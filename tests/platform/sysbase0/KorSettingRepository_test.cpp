/*
 * Checks the settings repository, which layers a user file over an administrator file. Reads and
 * writes work on values in memory; Commit writes pending changes to the user file, Rollback drops
 * them, and Save writes even when nothing is pending. Most tests open a repository on a temporary
 * folder, change it, and then look at the file or open a second repository to see what was stored.
 * Locks, damaged or unreadable files and failing system calls are covered as well, and the last
 * test goes through the process-wide lookup by name.
 */
#include "platform/sysbase0/KorSettingRepository.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sysbase0/KorSettingInfo.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// Gives a readable mark for a missing setting. Had the repository reported success without filling
// the value, the result would be the word untouched, which no test expects.
std::string Read(KorSettingRepository& r, const char* name) {
  KorUnicodeString value("untouched");
  return r.ReadSetting(name, &value) == 1 ? value.ConvertToChar() : "<absent>";
}

// Returns 1 when the repository takes the value and 0 when it refuses, as for a locked setting or
// a bad name.
int Write(KorSettingRepository& r, const char* name, const char* text) {
  KorUnicodeString value(text);
  return r.WriteSetting(name, &value);
}

class KorSettingRepositoryTest : public testing::Test {
 protected:
  // Every call builds a new repository on the same two paths, so a second one knows only what the
  // first has committed. The user folder is not made here: Commit has to create it, and tests that
  // plant a user file make the folder themselves.
  std::unique_ptr<KorSettingRepository> Open() {
    return std::make_unique<KorSettingRepository>("Repo", dir_.Path("user/Repo.settings"),
                                                  dir_.Path("admin/Repo.settings"));
  }
  void Admin(const std::string& text) {
    std::filesystem::create_directories(dir_.Path("admin"));
    dir_.WriteFile("admin/Repo.settings", text);
  }
  std::string UserFile() const { return dir_.ReadFile("user/Repo.settings"); }
  bool UserFileExists() const { return std::filesystem::exists(dir_.Path("user/Repo.settings")); }

  KorTestTempFolder dir_;
};

TEST_F(KorSettingRepositoryTest, ValuesLiveInMemoryUntilCommitAndAreReadBackByANewRepository) {
  auto r = Open();
  // Neither file exists yet, and that counts as a successful load of nothing.
  EXPECT_EQ(r->GetLoadResult(), S_OK);
  EXPECT_EQ(Read(*r, "Path"), "<absent>");
  EXPECT_EQ(r->IsPresent("Path", "KorUnicodeString"), 0);
  // S_FALSE means that nothing was pending, and then no file is created either.
  EXPECT_EQ(r->Commit(), S_FALSE);
  EXPECT_FALSE(UserFileExists());

  EXPECT_EQ(Write(*r, "Path", "/data/ls"), 1);
  EXPECT_EQ(Read(*r, "Path"), "/data/ls");
  EXPECT_NE(r->IsPresent("Path", "KorUnicodeString"), 0);
  // A null type asks for the name alone, while a type that is given must match the stored one.
  EXPECT_NE(r->IsPresent("Path", nullptr), 0);
  EXPECT_EQ(r->IsPresent("Path", "int"), 0);
  EXPECT_FALSE(UserFileExists());

  EXPECT_EQ(r->Commit(), S_OK);
  EXPECT_EQ(UserFile(),
            "# KorOrbSystem settings repository \"Repo\"\n[Path]\ntype = KorUnicodeString\n"
            "value = \"/data/ls\"\n");
  EXPECT_EQ(r->Commit(), S_FALSE);
  EXPECT_EQ(Write(*r, "Path", "/data/ls"), 1);  // the same value changes nothing
  EXPECT_EQ(r->Commit(), S_FALSE);

  auto again = Open();
  EXPECT_EQ(Read(*again, "Path"), "/data/ls");
  // Nothing but the file is left in the folder: the atomic write cleans up after itself.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path("user"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(KorSettingRepositoryTest, RollbackForgetsWhatWasNotWrittenAndSaveAlwaysWrites) {
  auto r = Open();
  Write(*r, "A", "one");
  ASSERT_EQ(r->Commit(), S_OK);
  Write(*r, "A", "two");
  Write(*r, "B", "new");
  // Goes back to the last committed state: A returns to one, and B, which was not in the file,
  // disappears.
  EXPECT_EQ(r->Rollback(), S_OK);
  EXPECT_EQ(Read(*r, "A"), "one");
  EXPECT_EQ(Read(*r, "B"), "<absent>");
  EXPECT_EQ(r->Commit(), S_FALSE);

  // With the file gone and nothing pending, a Commit would return S_FALSE and leave it missing;
  // Save has to write it from memory.
  std::filesystem::remove(dir_.Path("user/Repo.settings"));
  EXPECT_EQ(r->Save(), S_OK);
  EXPECT_NE(UserFile().find("value = \"one\""), std::string::npos);
}

TEST_F(KorSettingRepositoryTest, AdministratorValuesAndLocks) {
  // Three administrator cases: a value the user may override, a value that is locked, and a lock
  // without any value.
  Admin("[Default]\nvalue = \"admin-d\"\n[Forced]\nvalue = \"admin-f\"\nlocked = 1\n[Frozen]\nlocked = 1\n");
  std::filesystem::create_directories(dir_.Path("user"));
  dir_.WriteFile("user/Repo.settings", "[Forced]\nvalue = \"user-f\"\n[Default]\nvalue = \"user-d\"\n");
  auto r = Open();

  EXPECT_EQ(Read(*r, "Default"), "user-d");  // the user's value wins over a free administrator value
  EXPECT_EQ(Read(*r, "Forced"), "admin-f");  // a locked one is imposed
  // The lock alone supplies no value, yet it still keeps the user from writing one below.
  EXPECT_EQ(Read(*r, "Frozen"), "<absent>");
  EXPECT_EQ(Write(*r, "Forced", "x"), 0);
  EXPECT_EQ(Write(*r, "Frozen", "x"), 0);
  // A user cannot lift an administrator's lock, and locking what is already locked changes
  // nothing, hence S_FALSE.
  EXPECT_EQ(r->Unlock("Forced"), E_ACCESSDENIED);
  EXPECT_EQ(r->Lock("Forced"), S_FALSE);

  KorSettingInfo info;
  ASSERT_EQ(r->GetInfo("Forced", &info), S_OK);
  EXPECT_EQ(info.GetName(), "Forced");
  EXPECT_EQ(info.HasValue(), 1);
  EXPECT_EQ(info.GetValue().ConvertToChar(), "admin-f");
  EXPECT_EQ(info.GetType(), "KorUnicodeString");
  EXPECT_EQ(info.HasAdminValue(), 1);
  EXPECT_EQ(info.IsLocked(), 1);
  EXPECT_EQ(info.IsLockedByAdmin(), 1);

  // A null list with count 0 means every setting. The user's value for Default goes, so the
  // administrator's shows through, and the committed user file is left with its header only.
  EXPECT_EQ(r->ResetToAdminValues(nullptr, 0), S_OK);
  EXPECT_EQ(Read(*r, "Default"), "admin-d");
  ASSERT_EQ(r->Commit(), S_OK);
  EXPECT_EQ(UserFile(), "# KorOrbSystem settings repository \"Repo\"\n");  // the admin file is never written
  EXPECT_NE(dir_.ReadFile("admin/Repo.settings").find("admin-f"), std::string::npos);
}

TEST_F(KorSettingRepositoryTest, AUserLockFreezesTheValueUntilUnlockedAndIsStored) {
  auto r = Open();
  Write(*r, "A", "kept");
  Write(*r, "B", "dropped");
  EXPECT_EQ(r->Lock("A"), S_OK);
  EXPECT_EQ(r->Lock("A"), S_FALSE);
  EXPECT_EQ(Write(*r, "A", "other"), 0);
  char a[] = "A";
  char b[] = "B";
  // The null entry in the middle must be passed over without ending the loop, or B behind it would
  // keep its value. A is named too, but its lock protects it from the reset.
  char* names[] = {a, nullptr, b};
  EXPECT_EQ(r->ResetToAdminValues(names, 3), S_OK);
  EXPECT_EQ(Read(*r, "A"), "kept");
  EXPECT_EQ(Read(*r, "B"), "<absent>");
  EXPECT_EQ(r->ResetToAdminValues(names, -1), E_INVALIDARG);
  ASSERT_EQ(r->Commit(), S_OK);

  auto again = Open();
  KorSettingInfo info;
  // The lock came back from the user file, so it is reported as set but not as the
  // administrator's, and Unlock may remove it.
  ASSERT_EQ(again->GetInfo("A", &info), S_OK);
  EXPECT_EQ(info.IsLocked(), 1);
  EXPECT_EQ(info.IsLockedByAdmin(), 0);
  EXPECT_EQ(again->Unlock("A"), S_OK);
  EXPECT_EQ(again->Unlock("A"), S_FALSE);
  EXPECT_EQ(Write(*again, "A", "other"), 1);
}

TEST_F(KorSettingRepositoryTest, RefusesNamesTheFileCannotHold) {
  auto r = Open();
  EXPECT_EQ(Write(*r, "a b", "x"), 0);
  EXPECT_EQ(Write(*r, "a]", "x"), 0);
  EXPECT_EQ(r->WriteSetting(nullptr, nullptr), 0);
  EXPECT_EQ(r->ReadSetting("A", nullptr), 0);
  EXPECT_EQ(r->Lock("a b"), E_INVALIDARG);
  EXPECT_EQ(r->Unlock(nullptr), E_INVALIDARG);
  KorSettingInfo info;
  EXPECT_EQ(r->GetInfo("a b", &info), E_INVALIDARG);
  EXPECT_EQ(r->GetInfo("A", nullptr), E_INVALIDARG);
  // None of the refused calls above may leave a pending change behind.
  EXPECT_EQ(r->Commit(), S_FALSE);
}

TEST_F(KorSettingRepositoryTest, ADamagedFileIsReadAsFarAsPossibleAndKeptAsideAtTheNextWrite) {
  const std::string damaged = "[Good]\nvalue = \"kept\"\n[Bad]\nvalue = \"unterminated\n\x01\x02 garbage\n";
  std::filesystem::create_directories(dir_.Path("user"));
  dir_.WriteFile("user/Repo.settings", damaged);
  KorLogCapture log;
  auto r = Open();
  EXPECT_EQ(r->GetLoadResult(), S_OK);
  EXPECT_EQ(Read(*r, "Good"), "kept");
  ASSERT_EQ(log.ErrorTexts("KOR_SETTINGS").size(), 1u);
  EXPECT_NE(log.ErrorTexts("KOR_SETTINGS")[0].find("2 line(s) skipped, the first one line 4"),
            std::string::npos)
      << log.ErrorTexts("KOR_SETTINGS")[0];

  Write(*r, "New", "v");
  ASSERT_EQ(r->Commit(), S_OK);
  // The new file holds only what could be parsed, so the original bytes are kept beside it for
  // whoever wants to recover the rest.
  EXPECT_EQ(dir_.ReadFile("user/Repo.settings.damaged"), damaged);
  EXPECT_NE(UserFile().find("[Good]"), std::string::npos);
  EXPECT_NE(UserFile().find("[New]"), std::string::npos);
}

TEST_F(KorSettingRepositoryTest, AUserFileThatCannotBeReadIsNeverOverwritten) {
  // A folder in the place of the file makes reading fail with something other than a missing file.
  // Treating that as empty settings would let a later commit replace content that was never read.
  std::filesystem::create_directories(dir_.Path("user/Repo.settings/inside"));
  KorLogCapture log;
  auto r = Open();
  EXPECT_LT(r->GetLoadResult(), 0);
  EXPECT_EQ(log.ErrorTexts("KOR_SETTINGS").size(), 1u);
  // Memory still accepts values; only writing to disk is refused, with the same error that the
  // load gave.
  EXPECT_EQ(Write(*r, "A", "x"), 1);
  EXPECT_EQ(r->Commit(), r->GetLoadResult());
  EXPECT_EQ(r->Save(), r->GetLoadResult());
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path("user/Repo.settings/inside")));
  EXPECT_EQ(r->Rollback(), r->GetLoadResult());
}

TEST_F(KorSettingRepositoryTest, AFailedWriteKeepsTheChangesForALaterCommit) {
  dir_.WriteFile("blocker", "a file where the folder should be");
  // The parent of the settings file is itself a regular file, so the folder cannot be made and the
  // commit must fail.
  KorSettingRepository r("Repo", dir_.Path("blocker/Repo.settings"), "");
  Write(r, "A", "x");
  EXPECT_LT(r.Commit(), 0);
  EXPECT_EQ(Read(r, "A"), "x");
  std::filesystem::remove(dir_.Path("blocker"));
  // No second Write is needed: the failed commit left the change pending, and this one also
  // creates the folder.
  EXPECT_EQ(r.Commit(), S_OK);
  EXPECT_NE(dir_.ReadFile("blocker/Repo.settings").find("value = \"x\""), std::string::npos);
}

TEST_F(KorSettingRepositoryTest, ACommitFailingAtAnyCallLeavesTheOldFileWholeAndTheChangesPending) {
  auto r = Open();
  Write(*r, "A", "old");
  ASSERT_EQ(r->Commit(), S_OK);
  const std::string old = UserFile();
  std::string replaced = old;
  // Both quoted words are 5 characters long, so this gives the exact file expected after a
  // complete write of the new value.
  replaced.replace(replaced.find("\"old\""), 5, "\"new\"");
  Write(*r, "A", "new");

  KorSysFaultInjector faults;
  // Armed without a chosen failure, the injector only counts. The probe opens and commits a
  // similar repository, and its number of calls sets how many rounds the loop below runs.
  faults.Arm();
  {
    KorSettingRepository probe("Repo", dir_.Path("probe/Repo.settings"), "");
    Write(probe, "A", "new");
    ASSERT_EQ(probe.Commit(), S_OK);
  }
  const std::size_t calls = faults.Disarm();
  ASSERT_GT(calls, 3u);
  for (std::size_t n = 1; n <= calls; ++n) {
    // Round n lets the nth call fail, so each step of the commit gets its turn at failing.
    faults.FailNth(n);
    faults.Arm();
    const HRESULT hr = r->Commit();
    faults.Disarm();
    SCOPED_TRACE(faults.TraceText());
    if (SUCCEEDED(hr)) {
      // A failed flush of the folder after the rename is not a failed write: the new file is in place.
      EXPECT_NE(UserFile().find("\"new\""), std::string::npos);
      // Puts the old value back on disk and leaves the new one pending, so that the next round
      // starts from the same state as this one did.
      Write(*r, "A", "old");
      ASSERT_EQ(r->Commit(), S_OK);
      Write(*r, "A", "new");
      continue;
    }
    // The old file whole, or the new one whole when only the flush of the folder after the rename failed.
    EXPECT_TRUE(UserFile() == old || (UserFile() == replaced && faults.FailedCall() != KorSysCall::kRename))
        << UserFile();
    // Whatever the file holds, the change must still be in memory, because the next round commits
    // it again without another Write.
    EXPECT_EQ(Read(*r, "A"), "new");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path("user")))
      entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);  // no temporary file left
  }
  // With no fault armed the change that is still pending goes through, so the earlier failures
  // left nothing stuck.
  EXPECT_EQ(r->Commit(), S_OK);
  EXPECT_NE(UserFile().find("\"new\""), std::string::npos);
}

TEST_F(KorSettingRepositoryTest, ProcessWideRepositoriesLiveInTheUserSettingsFolder) {
  const std::string previousConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
  setenv("KOR_ADMIN_SETTINGS_DIR", dir_.Path("admin").c_str(), 1);
  Admin("[A]\nvalue = \"from admin\"\n");
  KorSettingRepository* r = KorSettingRepository::GetRepository("Repo", 0, 1, nullptr);
  // The environment is put back before the first ASSERT, which would leave the test early on
  // failure. The paths checked below still point into the temporary folder, so they were settled
  // when the repository was made.
  if (previousConfig.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
  unsetenv("KOR_ADMIN_SETTINGS_DIR");

  ASSERT_NE(r, nullptr);
  // The same name gives the same object, so changes made through one pointer are seen through the
  // other.
  EXPECT_EQ(KorSettingRepository::GetRepository("Repo"), r);
  EXPECT_EQ(r->GetUserFile(), dir_.Path("config/KorOrbSystem/Repo.settings"));
  EXPECT_EQ(r->GetAdminFile(), dir_.Path("admin/Repo.settings"));
  EXPECT_EQ(Read(*r, "A"), "from admin");
  Write(*r, "A", "mine");
  ASSERT_EQ(r->Commit(), S_OK);  // the folders are made
  EXPECT_NE(dir_.ReadFile("config/KorOrbSystem/Repo.settings").find("mine"), std::string::npos);

  // The name becomes part of a file name, so a path separator or a leading dot must be refused,
  // and GetRepository then returns null.
  for (const char* bad : {"", ".hidden", "../up", "a/b", "a b", "caf\xC3\xA9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(KorSettingRepository::IsRepositoryName(bad));
    EXPECT_EQ(KorSettingRepository::GetRepository(bad), nullptr);
  }
  EXPECT_EQ(KorSettingRepository::GetRepository(nullptr), nullptr);
  EXPECT_TRUE(KorSettingRepository::IsRepositoryName("Local-Storage_2.v1"));
  EXPECT_FALSE(KorSettingRepository::IsRepositoryName(std::string(129, 'a').c_str()));
}

}  // namespace
