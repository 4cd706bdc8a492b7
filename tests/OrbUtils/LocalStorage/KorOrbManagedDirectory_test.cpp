// The managed directory: the default folder and its old layout, the check of a
// candidate folder, the choice between the current and a wanted folder, the
// folder of a process and the change of folder. Each case runs in a process of
// its own on temporary per-user folders (KorLocalStorageChild.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "platform/os/KorSysCalls.h"
#include "tests/support/KorLocalStorageChild.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"

namespace {

using Services = KorOrbFileDescriptionServices;
// Win32 error numbers wrapped as HRESULTs: the low 16 bits hold 3, 12 and 50, and the set top bit
// makes each one a failure. The cast brings the unsigned literal to the type the service returns,
// so the comparisons below are between equal types.
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);
constexpr HRESULT kInvalidAccess = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032u);
// Goes into the child's environment wherever a case sets a RUX_ switch or the pair KOR_TEST_NAME
// and KOR_TEST_CONTEXT. The cases on plain default behaviour leave it out.
const KorEnvChange kDevelopment{"KOR_DEVELOPMENT_STAGE", "1"};

std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

// Asks the process-wide locker for its folder. The tests compare it with the folder a retrieval or
// change hands back, which shows that the locks moved along with the answer, or stayed put when a
// change was refused.
KorUnicodeString CurrentLockFolder() {
  return KorOrbLocalStorageStreamLocker::GetStreamLocker()->GetLockDirectory();
}

TEST(ManagedDirectory, TheDefaultFolderIsInTheUsersDataFolder) {
  // The checks run in the child, so they add to a list of failures whose text the lambda returns,
  // instead of using GoogleTest assertions there. The later cases follow the same pattern.
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    KorUnicodeString app;
    KorExpectEq(failures, Services::GetNorvaleAppdataDefaultPath(app), S_OK, "app-data code");
    KorExpectEq(failures, U8(app), f.data + "/Norvale/", "app-data folder");
    failures.Expect(KorPathExists(f.data + "/Norvale"), "the Norvale folder is made");
    // Starts after the app-data call, so the empty log speaks for GetDefaultManagedDirectory
    // alone.
    KorLogCapture log;
    KorExpectEq(failures, U8(Services::GetDefaultManagedDirectory()), f.DefaultManaged(), "default folder");
    failures.Expect(log.Records().empty(), "no warning without an old layout");
    return failures.Text();
  });
}

TEST(ManagedDirectory, ALowIntegrityTemporaryFolderIsUsedAsIsOnEveryCall) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    // The folder has to exist and be named by TMPDIR before the first call. The answer is then
    // that folder plus a slash, with S_FALSE in place of S_OK, so callers can tell it from the
    // data folder.
    const std::string low = f.MakeFolder("AppData/Local/Temp/Low");
    setenv("TMPDIR", low.c_str(), 1);
    // The second round guards against an answer that differs once the first call has been made:
    // both the code and the folder must repeat.
    for (int call = 0; call < 2; ++call) {
      KorUnicodeString app;
      KorExpectEq(failures, Services::GetNorvaleAppdataDefaultPath(app), S_FALSE, "code");
      KorExpectEq(failures, U8(app), low + "/", "folder");
    }
    failures.Expect(!KorPathExists(f.data + "/Norvale"), "the data folder is not used");
    return failures.Text();
  });
}

TEST(ManagedDirectory, AnOldLocalResultFolderStaysTheDefaultWithAWarningAtEachCall) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    // Having this folder on disk is enough to make it the default. The answer is the old path
    // itself, and the new PLM_LocalResult path appears only in the message.
    const std::string old = f.MakeFolder("temp/LocalResult");
    KorLogCapture log;
    for (int call = 0; call < 2; ++call)
      KorExpectEq(failures, U8(Services::GetDefaultManagedDirectory()), old, "default");
    // The same text is expected twice per call: as the text of the stream line and as the value of
    // the record's single field.
    const std::string message =
        "LocalResult Storage | FYR \nLocal Storage directory still is in "
        "KorTemp directory (" +
        f.temp + "LocalResult) , please delete it or move it to " + f.data + "/Norvale/PLM_LocalResult";
    // Lines and records are counted apart because one call must give one of each. Two calls
    // therefore give 2 and 2; a warning given once per process would give 1 and 1. Log entries of
    // other kinds are passed over.
    int lines = 0, records = 0;
    for (const KorLogRecord& r : log.Records()) {
      if (r.kind == KorLogKind::kStream) {
        ++lines;
        KorExpectEq(failures, r.level, 'W', "level");
        KorExpectEq(failures, r.tag, std::string("FYR"), "tag");
        KorExpectEq(failures, r.text, message, "logerr text");
      } else if (r.kind == KorLogKind::kRecord) {
        ++records;
        KorExpectEq(failures, r.messageId, std::string("WAR_FYR_LR_Storage"), "record id");
        KorExpectEq(failures, r.severity, 2, "record severity");
        KorExpectEq(failures, r.tag, std::string("FYR"), "record tag");
        // The size is tested first, so a record without fields fails the check instead of reading
        // past the end. The field has an empty name and carries the whole message.
        failures.Expect(r.fields.size() == 1 && r.fields[0].first.empty() && r.fields[0].second == message,
                        "record field");
      }
    }
    KorExpectEq(failures, lines, 2, "logerr lines");
    KorExpectEq(failures, records, 2, "records");
    return failures.Text();
  });
}

TEST(ManagedDirectory, TestRunsUseKorTempAndTheirOwnOldLayout) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    // The variable only switches the layout: the expected folder lies under the temp folder, and
    // the testtmp folder named here does not show up in it.
    setenv("KOR_TEST_TEMPORARY_FOLDER", f.MakeFolder("testtmp").c_str(), 1);
    KorExpectEq(failures, U8(Services::GetDefaultManagedDirectory()), f.temp + "/PLM_LocalResult",
                "test folder");
    return failures.Text();
  });
  // Needs a second child because the name and context of the test must be in the environment from
  // the start, and the variable set in the first child must not be there.
  KorExpectLocalStorageInChild(
      {kDevelopment, {"KOR_TEST_NAME", "t"}, {"KOR_TEST_CONTEXT", "c"}}, [](const KorLocalStorageFolders& f) {
        KorChildFailures failures;
        f.MakeFolder("temp/LocalResult");  // not the base of a test context
        // Both old folders exist here, so the result shows which base is searched: with a test
        // name and context it is KorTemp inside the data folder, and the LocalResult of the
        // ordinary temp folder is ignored.
        const std::string old = f.MakeFolder("data/Norvale/KorTemp/LocalResult");
        KorLogCapture log;
        KorExpectEq(failures, U8(Services::GetDefaultManagedDirectory()), old, "old");
        return failures.Text();
      });
}

TEST(ManagedDirectory, CheckingACandidateFolder) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string folder = f.MakeFolder("ls");
    const std::string file = f.WriteFile("file", "x");
    // Gives the "$KOR_T_LS" row something to expand to; the check must hand back the expanded
    // folder, not the variable.
    setenv("KOR_T_LS", folder.c_str(), 1);
    chdir(f.root.c_str());
    // The path is both input and output of the check, so a row holds the text expected afterwards
    // as well as the code. Accepted paths come back expanded and tidied, for instance root/./ls/
    // as root/ls, while the refused ones in this table come back as given.
    struct Case {
      std::string path;
      HRESULT code;
      std::string after;
    };
    const std::vector<Case> cases = {
        {folder, S_OK, folder},
        {"$KOR_T_LS", S_OK, folder},
        {f.root + "/./ls/", S_OK, folder},
        {file, kInvalidAccess, file},
        {f.root + "/missing", kPathNotFound, f.root + "/missing"},
        {"", E_INVALIDARG, ""},        // the expansion refuses an empty path
        {"ls", kInvalidAccess, "ls"},  // relative, though it exists from the working folder
        {"\\\\server\\share", kPathNotFound, "\\\\server\\share"},
    };
    for (const Case& c : cases) {
      // A new string for each row, since the check may rewrite it and the next row must not start
      // from that result.
      KorUnicodeString path(c.path);
      KorExpectEq(failures, Services::CheckManagedDirectory(path), c.code, "check of " + c.path);
      KorExpectEq(failures, U8(path), c.after, "path after " + c.path);
    }
    {
      KorSysCallOverride calls;
      // The test folder is an ordinary local one, so the system call is replaced to report another
      // file system type. The same folder gave S_OK in the table above, which leaves the reported
      // type as the sole reason for the refusal.
      calls.Table().statfs = [](const char*, struct statfs* info) {
        *info = {};
        info->f_type = 0x6969;  // NFS
        return 0;
      };
      KorUnicodeString path(folder);
      KorExpectEq(failures, Services::CheckManagedDirectory(path), kNotSupported, "network folder");
    }
    return failures.Text();
  });
}

TEST(ManagedDirectory, AFolderThatCannotBeWrittenIsRefused) {
  // Root may write whatever the mode bits say, so the refusal could not be provoked. The skip
  // stands before the child is started.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not refuse root";
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string folder = f.MakeFolder("readonly");
    // Read and search stay allowed and only writing is taken away, so the folder still exists and
    // can be listed. That separates E_ACCESSDENIED from the codes for a path that is absent or not
    // a folder.
    chmod(folder.c_str(), 0555);
    KorUnicodeString path(folder);
    KorExpectEq(failures, Services::CheckManagedDirectory(path), E_ACCESSDENIED, "not writable");
    KorExpectEq(failures, U8(path), folder, "unchanged");
    // Gives the owner write access back, so that nothing later in the run meets a read-only
    // folder.
    chmod(folder.c_str(), 0755);
    return failures.Text();
  });
}

TEST(ManagedDirectory, ANetworkFolderIsAcceptedWhenItsCheckIsSwitchedOff) {
  // The counterpart of the kNotSupported check above: the file system again reports a network
  // type, but with the switch set the answer is S_OK.
  KorExpectLocalStorageInChild(
      {kDevelopment, {"RUX_NO_LS_FOLDER_NETPATH_CHECK", "1"}}, [](const KorLocalStorageFolders& f) {
        KorChildFailures failures;
        KorSysCallOverride calls;
        calls.Table().statfs = [](const char*, struct statfs* info) {
          *info = {};
          info->f_type = 0xFF534D42;  // CIFS
          return 0;
        };
        KorUnicodeString path(f.MakeFolder("ls"));
        KorExpectEq(failures, Services::CheckManagedDirectory(path), S_OK, "network folder accepted");
        return failures.Text();
      });
}

TEST(ManagedDirectory, TheSelectionTable) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    // One row describes two folders on disk, the arguments of the call and the expected outcome.
    // An entry ending in a slash is made as a folder, any other as a small file.
    struct Case {
      const char* what;
      std::vector<std::string> current;  // entries of the current folder ("dir/"
                                         // a folder), or none: missing
      bool currentExists;
      std::vector<std::string> wanted;
      // Says whether the wanted folder is made on disk. With an explicit change its path is passed
      // even when this is false, which is how a wish for an absent folder is expressed.
      bool wantedGiven;
      // Separates a requested change from a choice at start-up. With x.fd in the current folder, 1
      // gives the error LS_E_CURRENT_DIRECTORY_NOT_EMPTY, while the row with 0 here and 1 in
      // prechecked gives the success code LS_S_CURRENT_DIRECTORY_KEPT.
      unsigned char explicitChange;
      unsigned char prechecked;
      HRESULT code;
      const char* selected;  // "current", "wanted" or ""
    };
    // Plain .log files do not count as content on either side: a.log alone lets the current folder
    // be left and the wanted one be taken. A folder named d.log does count. In the wanted folder a
    // sub-folder makes it unusable, whereas a file such as data.bin makes it not empty, and the
    // two have different codes. The current folder stays selected in all the failing rows.
    const std::vector<Case> cases = {
        {"only .log files here, wanted empty", {"a.log"}, true, {}, true, 1, 0, S_OK, "wanted"},
        {"a description here", {"x.fd"}, true, {}, true, 1, 0, LS_E_CURRENT_DIRECTORY_NOT_EMPTY, "current"},
        {"a description here, custom wanted",
         {"x.fd"},
         true,
         {},
         true,
         0,
         1,
         LS_S_CURRENT_DIRECTORY_KEPT,
         "current"},
        {"a sub-folder here", {"sub/"}, true, {}, true, 1, 0, LS_E_CURRENT_DIRECTORY_NOT_EMPTY, "current"},
        {"a folder named .log here",
         {"d.log/"},
         true,
         {},
         true,
         1,
         0,
         LS_E_CURRENT_DIRECTORY_NOT_EMPTY,
         "current"},
        {"wanted holds a sub-folder",
         {},
         true,
         {"sub/"},
         true,
         1,
         0,
         LS_E_WANTED_DIRECTORY_UNUSABLE,
         "current"},
        {"wanted holds data.bin",
         {},
         true,
         {"data.bin"},
         true,
         1,
         0,
         LS_E_WANTED_DIRECTORY_NOT_EMPTY,
         "current"},
        {"wanted holds .log files only", {}, true, {"a.log", "b.log"}, true, 1, 0, S_OK, "wanted"},
        {"start-up without a wish", {"x.fd"}, true, {}, false, 0, 0, S_OK, "current"},
        {"start-up, default missing", {}, false, {}, false, 0, 0, S_OK, "current"},
        {"default missing, wanted usable", {}, false, {}, true, 0, 0, S_OK, "wanted"},
        {"default missing, wanted not empty",
         {},
         false,
         {"data.bin"},
         true,
         1,
         0,
         LS_E_WANTED_DIRECTORY_NOT_EMPTY,
         "current"},
        {"default missing, wanted missing",
         {},
         false,
         {},
         false,
         1,
         0,
         LS_E_WANTED_DIRECTORY_UNUSABLE,
         "current"},
    };
    int n = 0;
    for (const Case& c : cases) {
      // Rows get folders of their own, case0, case1 and so on, so files written for one cannot
      // make another look non-empty.
      const std::string base = "case" + std::to_string(n++);
      const std::string current = f.root + "/" + base + "/current";
      const std::string wanted = f.root + "/" + base + "/wanted";
      // The parent is made even if neither child folder will be. In the row "start-up, default
      // missing" it is the only thing on disk, and the call itself has to create the current
      // folder.
      f.MakeFolder(base);
      if (c.currentExists) f.MakeFolder(base + "/current");
      for (const std::string& e : c.current) {
        // Reading the last character requires that no entry in the table is an empty string.
        // "d.log/" becomes a folder and "a.log" a file.
        if (e.back() == '/')
          f.MakeFolder(base + "/current/" + e);
        else
          f.WriteFile(base + "/current/" + e, "x");
      }
      if (c.wantedGiven) f.MakeFolder(base + "/wanted");
      for (const std::string& e : c.wanted) {
        if (e.back() == '/')
          f.MakeFolder(base + "/wanted/" + e);
        else
          f.WriteFile(base + "/wanted/" + e, "x");
      }
      // An empty wish stands for start-up without a setting. The last row has no wanted folder but
      // an explicit change, so it passes a path that does not exist and expects
      // LS_E_WANTED_DIRECTORY_UNUSABLE.
      const std::string wish = c.wantedGiven || c.explicitChange ? wanted : "";
      // The starting text matches neither folder, so the comparison below fails if the call leaves
      // its output alone, also in the rows that end with an error.
      KorUnicodeString selected("untouched");
      const HRESULT hr = Services::SelectManagedDirectory(KorUnicodeString(current), KorUnicodeString(wish),
                                                          c.explicitChange, c.prechecked, selected);
      KorExpectEq(failures, hr, c.code, std::string(c.what) + ": code");
      const std::string want = std::string(c.selected) == "wanted" ? wanted : current;
      KorExpectEq(failures, U8(selected), want, std::string(c.what) + ": selected");
      // Holds for failures too: with the default missing and data.bin in the wanted folder, the
      // call returns an error and still has to create the current folder. When the wanted folder
      // is selected, nothing is asked of the current one.
      failures.Expect(KorPathExists(current) || std::string(c.selected) == "wanted",
                      std::string(c.what) + ": the current folder is made when it is kept");
    }
    KorUnicodeString selected("untouched");
    // An empty current folder is an error of the caller, even with a wanted folder named; it is
    // not read as "take the wanted one".
    KorExpectEq(
        failures,
        Services::SelectManagedDirectory(KorUnicodeString(""), KorUnicodeString("/x"), 0, 0, selected),
        E_UNEXPECTED, "empty current");
    // The wish differs from the current path only by "/.", so the two must be compared as folders
    // and not as text. S_FALSE reports that there is nothing to change, and the selected path
    // comes back without the suffix.
    const std::string same = f.MakeFolder("same");
    KorExpectEq(failures,
                Services::SelectManagedDirectory(KorUnicodeString(same), KorUnicodeString(same + "/."), 1, 0,
                                                 selected),
                S_FALSE, "wanted is current");
    KorExpectEq(failures, U8(selected), same, "selected current");
    return failures.Text();
  });
}

TEST(ManagedDirectory, TheFirstRetrievalSelectsAndOpensTheFolderLaterOnesKeepIt) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    KorUnicodeString folder;
    KorExpectEq(failures, Services::RetrieveManagedDirectory(folder), S_OK, "first retrieval");
    KorExpectEq(failures, U8(folder), f.DefaultManaged(), "the default folder");
    failures.Expect(KorPathExists(f.DefaultManaged()), "made");
    // Retrieval does more than compute a path: by the time it returns, the locker already works in
    // the folder.
    KorExpectEq(failures, U8(CurrentLockFolder()), f.DefaultManaged(), "lock folder opened");
    KorExpectEq(failures, Services::RetrieveManagedDirectory(folder), S_OK, "second retrieval");
    KorExpectEq(failures, U8(folder), f.DefaultManaged(), "same folder");
    return failures.Text();
  });
}

TEST(ManagedDirectory, TheSettingNamesTheWantedFolder) {
  // The setting is written as text, while the real folder names are known only inside the child.
  // Value and expected result are therefore symbolic here and are turned into paths there.
  struct Case {
    const char* what;
    const char* value;  // "<wanted>" stands for a new empty folder
    std::vector<KorEnvChange> env;
    const char* expected;  // "default", "wanted", "test"
  };
  const Case cases[] = {
      {"a folder", "<wanted>", {}, "wanted"},
      {"the symbolic default", "CSIDL_LOCAL_APPDATA", {}, "default"},
      {"the symbolic default, its folder not made yet", "CSIDL_LOCAL_APPDATA", {}, "default"},
      {"the symbolic default in a test run",
       "CSIDL_LOCAL_APPDATA",
       {{"KOR_TEST_TEMPORARY_FOLDER", "/tmp"}},
       "test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Capturing the row by reference is fine because the array outlives the loop.
    KorExpectLocalStorageInChild(c.env, [&c](const KorLocalStorageFolders& f) {
      KorChildFailures failures;
      // Made for all rows, so in those with the symbolic default an empty, usable folder stands
      // ready and must still not be chosen.
      const std::string wanted = f.MakeFolder("wanted");
      std::string value = c.value;
      if (value == "<wanted>") value = wanted;
      // Has to be written before the first retrieval, since that call selects the folder and later
      // ones keep it.
      f.WriteFile("config/KorOrbSystem/LocalStorage.settings",
                  "[LSManagedPath]\nvalue = \"" + value + "\"\n");
      KorUnicodeString folder;
      KorExpectEq(failures, Services::RetrieveManagedDirectory(folder), S_OK, "retrieval");
      const std::string expected = std::string(c.expected) == "wanted"    ? wanted
                                   : std::string(c.expected) == "default" ? f.DefaultManaged()
                                                                          : f.temp + "/PLM_LocalResult";
      KorExpectEq(failures, U8(folder), expected, "folder");
      KorExpectEq(failures, U8(CurrentLockFolder()), expected, "lock folder");
      return failures.Text();
    });
  }
}

TEST(ManagedDirectory, ACustomFolderWinsUnlessTheDefaultIsInUse) {
  KorExpectLocalStorageInChild({kDevelopment}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    // The check of the custom folder happens when the switch is read: set
    // it before anything reads it.
    const std::string custom = f.MakeFolder("custom");
    setenv("RUX_CUSTOM_LS_FOLDER_PATH", custom.c_str(), 1);
    // The default folder exists but is empty. Existence alone does not count as being in use, so
    // the custom folder is taken.
    f.MakeFolder("data/Norvale/PLM_LocalResult");
    KorUnicodeString folder;
    KorExpectEq(failures, Services::RetrieveManagedDirectory(folder), S_OK, "custom taken");
    KorExpectEq(failures, U8(folder), custom, "custom folder");
    return failures.Text();
  });
  // The first child has already selected its folder and would keep it, so the opposite case needs
  // a new process.
  KorExpectLocalStorageInChild({kDevelopment}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string custom = f.MakeFolder("custom");
    setenv("RUX_CUSTOM_LS_FOLDER_PATH", custom.c_str(), 1);
    // One file in the default folder is enough to hold it: the retrieval then returns
    // LS_S_CURRENT_DIRECTORY_KEPT, the same result as the "custom wanted" row of the selection
    // table. It is a success code, and the folder handed back is the default one.
    f.WriteFile("data/Norvale/PLM_LocalResult/x.fd", "a local copy");
    KorUnicodeString folder;
    KorExpectEq(failures, Services::RetrieveManagedDirectory(folder), LS_S_CURRENT_DIRECTORY_KEPT,
                "default kept");
    KorExpectEq(failures, U8(folder), f.DefaultManaged(), "default folder");
    return failures.Text();
  });
}

TEST(ManagedDirectory, ChangingTheFolder) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    KorUnicodeString current;
    // Selects the default folder first, so that the changes below have a current folder to start
    // from.
    Services::RetrieveManagedDirectory(current);
    KorUnicodeString selected;
    KorExpectEq(failures, Services::ChangeManagedDirectory(current, selected), S_FALSE, "same folder");
    KorExpectEq(failures, U8(selected), U8(current), "selected");
    // The symbolic name is resolved here just as in the setting. Since it leads to the folder
    // already in use, the answer is S_FALSE and not the refusal that another folder gets below.
    KorExpectEq(failures, Services::ChangeManagedDirectory(KorUnicodeString("CSIDL_LOCAL_APPDATA"), selected),
                S_FALSE, "the symbolic default is the current folder");
    // Opened after the two calls that change nothing, so the log holds what the refused change
    // writes.
    KorLogCapture log;
    KorExpectEq(failures, Services::ChangeManagedDirectory(KorUnicodeString(f.MakeFolder("other")), selected),
                E_UNEXPECTED, "another folder in single-folder mode");
    const std::vector<std::string> lines = log.ErrorTexts("LSLOCKTAB02");
    // The count is tested before the text, so an empty list fails the check instead of being
    // indexed, and a message given twice fails as well.
    failures.Expect(lines.size() == 1 && lines[0] ==
                                             "Multi local storage folder management restricted: set "
                                             "RUX_MANAGE_MULTIPLE_LS_FOLDERS to test",
                    "the LSLOCKTAB02 message");
    failures.Expect(!log.Records().empty() && log.Records()[0].severity == 2, "severity 2");
    // A refused change must leave the locker where it was, not merely return an error.
    KorExpectEq(failures, U8(CurrentLockFolder()), U8(current), "nothing changed");
    return failures.Text();
  });
  // The switch for several folders is in the environment from the start of this child, so its
  // first retrieval already runs with it.
  KorExpectLocalStorageInChild(
      {kDevelopment, {"RUX_MANAGE_MULTIPLE_LS_FOLDERS", "1"}}, [](const KorLocalStorageFolders& f) {
        KorChildFailures failures;
        KorUnicodeString current;
        Services::RetrieveManagedDirectory(current);
        const std::string other = f.MakeFolder("other");
        KorUnicodeString selected;
        KorExpectEq(failures, Services::ChangeManagedDirectory(KorUnicodeString(other), selected), S_OK,
                    "moved");
        KorExpectEq(failures, U8(selected), other, "selected");
        KorExpectEq(failures, U8(CurrentLockFolder()), other, "lock folder");
        // Turns the folder just entered into one that is in use. The next target is new and empty,
        // so the refusal can only come from the content of the folder being left.
        f.WriteFile("other/x.fd", "a local copy");
        KorExpectEq(failures,
                    Services::ChangeManagedDirectory(KorUnicodeString(f.MakeFolder("third")), selected),
                    LS_E_CURRENT_DIRECTORY_NOT_EMPTY, "a folder with local copies is not left");
        KorExpectEq(failures, U8(CurrentLockFolder()), other, "still there");
        return failures.Text();
      });
}

}  // namespace
