// The local storage setting: first use and seeding, the folder in force and its
// symbolic form, moving the local storage, locks, notifications, and how the
// controller is reached through the object model. Each case runs in a process
// of its own on temporary per-user folders (KorLocalStorageChild.h).
#include "OrbUtils/KorOrbLocalStorageSettingCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "ProtectedInterfaces/KorIOrbLocalStorageSettingAtt.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorICreateInstance.h"
#include "platform/sysbase0/KorISysSettingController.h"
#include "platform/sysbase0/KorSettingInfo.h"
#include "platform/sysbase0/KorSettingRepository.h"
#include "platform/sysbase0/KorSysParamMap.h"
#include "tests/support/KorLocalStorageChild.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Ctrl = KorOrbLocalStorageSettingCtrl;
// The cases that use one of the RUX_ folder switches pass this change along with it; the remaining
// cases run without either.
const KorEnvChange kDevelopment{"KOR_DEVELOPMENT_STAGE", "1"};
const KorEnvChange kMultiple{"RUX_MANAGE_MULTIPLE_LS_FOLDERS", "1"};

// Copies the converted text into a std::string, so a result taken from a temporary can be kept and
// compared by content.
std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

// The controller's own class, through GetTheController (one reference released
// at once: the instance lives for the process).
Ctrl* TheController(KorChildFailures& failures) {
  KorBaseUnknown* out = nullptr;
  const HRESULT hr = Ctrl::GetTheController(IID_KorBaseUnknown, &out);
  KorExpectEq(failures, hr, S_OK, "GetTheController");
  // KorExpectEq only records a failure and carries on, so callers must test for null themselves
  // and return the failure text before using the controller.
  if (out == nullptr) return nullptr;
  out->Release();
  return static_cast<Ctrl*>(out->GetImpl());
}

// Folds the result code and the path into one string, so a single comparison checks both. A call
// that succeeds without setting its argument shows up as "untouched", and a failing call as
// "failed" with its code. A nonzero symbolic asks for the stored form instead of the real folder.
std::string Path(Ctrl* c, int symbolic) {
  KorUnicodeString path("untouched");
  HRESULT hr = symbolic ? c->GetLocalStoragePathSymb(path) : c->GetLocalStoragePath(path);
  return SUCCEEDED(hr) ? U8(path) : "failed " + KorShow(hr);
}

// Replaces the whole settings file with a single parameter. The value goes between the quotes
// unescaped, so it must not contain a double quote. Cases call this before they first obtain the
// controller, so that its first use finds a stored value and does not seed one.
void WriteSetting(const KorLocalStorageFolders& f, const std::string& value) {
  f.WriteFile("config/KorOrbSystem/LocalStorage.settings", "[LSManagedPath]\nvalue = \"" + value + "\"\n");
}

// Counts the controller's update events.
struct EventCounter {
  // The callback keeps a pointer to this object and no destructor removes it, so a counter must
  // not be copied or moved and must outlive the last event. Cases create it after the controller,
  // which keeps the first-use seeding out of the count.
  explicit EventCounter(Ctrl* c) {
    GetDefaultCallbackManager(c)->AddCallback(Ctrl::Updated(),
                                              [this](const char* event, KorNotification* n, KorBaseUnknown*) {
                                                auto* notif = static_cast<KorSettingNotif*>(n);
                                                // An event is counted only when its name matches the
                                                // one subscribed to and its text is empty. One that
                                                // carried a text would leave the count too low and
                                                // fail the case.
                                                if (notif->GetName() == event && notif->GetText().empty())
                                                  ++count;
                                              });
  }
  int count = 0;
};

// No settings file is written beforehand and nothing is saved explicitly, so whatever the file and
// the lock engine hold afterwards comes from the first GetTheController call alone.
TEST(LocalStorageSetting, FirstUseSeedsTheSettingWithTheSelectedFolder) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    Ctrl* c = TheController(failures);
    if (!c) return failures.Text();
    KorExpectEq(failures, Path(c, 0), f.DefaultManaged(), "path");
    // Seeding stores the literal folder, not CSIDL_LOCAL_APPDATA, so both forms are equal here.
    // After SetDefaultLocalStoragePath they differ, as the case with several folders shows.
    KorExpectEq(failures, Path(c, 1), f.DefaultManaged(), "symbolic form: the seeded folder");
    const std::string file = KorReadFileBytes(f.SettingsFile());
    failures.Expect(file.find("value = \"" + f.DefaultManaged() + "\"") != std::string::npos,
                    "seeded and committed: " + file);
    KorExpectEq(failures, U8(KorOrbLocalStorageStreamLocker::GetStreamLocker()->GetLockDirectory()),
                f.DefaultManaged(), "the lock folder is opened");
    failures.Expect(TheController(failures) == c, "one instance");
    failures.Expect(c->GetParamMap() && c->GetParamMap()->FindAttribute("LSManagedPath") != nullptr,
                    "parameter map");
    KorExpectEq(failures, Ctrl::GetTheController(IID_KorBaseUnknown, nullptr), E_FAIL, "null out");
    return failures.Text();
  });
}

// With a value already stored, the symbolic form returns it unchanged and the path form resolves
// it. A child whose root is /tmp/x expects $KOR_T_BASE/ls to give /tmp/x/ls.
TEST(LocalStorageSetting, TheStoredValueGivesTheFolderAndItsSymbolicForm) {
  struct Case {
    const char* what;
    std::string value;
    std::string symbolic;
    std::string path;  // "<default>" for the default folder
  };
  const std::vector<Case> cases = {
      {"the symbolic default", "CSIDL_LOCAL_APPDATA", "CSIDL_LOCAL_APPDATA", "<default>"},
      {"the symbol in lower case is a folder name", "csidl_local_appdata", "csidl_local_appdata",
       "csidl_local_appdata"},
      {"environment references", "$KOR_T_BASE/ls", "$KOR_T_BASE/ls", "<base>/ls"},
  };
  // The controller lives as long as its process and reads the setting on first use, so these
  // values cannot share one child.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorExpectLocalStorageInChild({}, [&c](const KorLocalStorageFolders& f) {
      KorChildFailures failures;
      // The variable has to exist before the controller resolves the stored value.
      setenv("KOR_T_BASE", f.root.c_str(), 1);
      WriteSetting(f, c.value);
      Ctrl* ctrl = TheController(failures);
      if (!ctrl) return failures.Text();
      // The real folders are known only inside the child, so the placeholders are replaced here.
      // "<base>" has six characters, hence substr(6) keeps "/ls".
      std::string path = c.path == "<default>" ? f.DefaultManaged() : c.path;
      if (path.rfind("<base>", 0) == 0) path = f.root + path.substr(6);
      KorExpectEq(failures, Path(ctrl, 1), c.symbolic, "symbolic form");
      KorExpectEq(failures, Path(ctrl, 0), path, "path");
      return failures.Text();
    });
  }
}

TEST(LocalStorageSetting, AHonouredCustomFolderHidesTheRepository) {
  KorExpectLocalStorageInChild({kDevelopment}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    const std::string custom = f.MakeFolder("custom");
    // The "/./" makes the switch's text differ from the folder it names, so the two checks below
    // can tell the raw text from the retrieved path. It is set here because it needs the child's
    // root, and before the controller is first used.
    setenv("RUX_CUSTOM_LS_FOLDER_PATH", (f.root + "/./custom").c_str(), 1);
    // A second, valid folder in the repository proves that the custom one wins; without it the
    // case would also pass if the repository were never consulted.
    WriteSetting(f, f.MakeFolder("other"));
    Ctrl* c = TheController(failures);
    if (!c) return failures.Text();
    KorExpectEq(failures, Path(c, 1), f.root + "/./custom", "symbolic: the switch's text");
    KorExpectEq(failures, Path(c, 0), custom, "path: the retrieved folder");
    KorUnicodeString same(custom);
    KorExpectEq(failures, c->SetLocalStoragePath(same), S_FALSE, "a custom folder in force changes nothing");
    return failures.Text();
  });
}

TEST(LocalStorageSetting, MovingInSingleFolderMode) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    Ctrl* c = TheController(failures);
    if (!c) return failures.Text();
    // Taken after first use, so the seeded value is part of the reference content.
    const std::string before = KorReadFileBytes(f.SettingsFile());
    KorUnicodeString same(f.DefaultManaged());
    // S_FALSE is a success code: SUCCEEDED cannot tell "nothing to do" from a real move, which
    // returns S_OK.
    KorExpectEq(failures, c->SetLocalStoragePath(same), S_FALSE, "the folder in use");
    KorLogCapture log;
    // The folder exists, so the refusal comes from single folder mode and not from a missing
    // target.
    KorUnicodeString other(f.MakeFolder("other"));
    KorExpectEq(failures, c->SetLocalStoragePath(other), E_UNEXPECTED, "another folder");
    KorExpectEq(failures, log.ErrorTexts("LSLOCKTAB02").size(), std::size_t{1}, "the LSLOCKTAB02 message");
    // Saving before the comparison matters: a refused path left in the repository's memory would
    // only reach the file now.
    KorExpectEq(failures, c->SaveRepository(nullptr), S_OK, "save");
    KorExpectEq(failures, KorReadFileBytes(f.SettingsFile()), before, "nothing stored");
    KorUnicodeString relative("relative/ls");
    // The code differs from the E_UNEXPECTED above, so a relative path is turned down for its own
    // sake and not for naming a second folder.
    KorExpectEq(failures, c->SetLocalStoragePath(relative), KorHResultFromWin32(12), "a relative folder");
    KorExpectEq(failures, c->SetDefaultLocalStoragePath(), S_FALSE, "already the default");
    return failures.Text();
  });
}

// Follows one move through its stages: the write changes the folder in force and the lock folder
// at once, the save puts it on disk and publishes the event, and the reset undoes it.
TEST(LocalStorageSetting, MovingWithSeveralFoldersAllowed) {
  KorExpectLocalStorageInChild({kDevelopment, kMultiple}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    Ctrl* c = TheController(failures);
    if (!c) return failures.Text();
    EventCounter events(c);
    setenv("KOR_T_BASE", f.root.c_str(), 1);
    // Created before the move, because the lock engine refuses to open a folder that does not
    // exist.
    f.MakeFolder("other");
    KorUnicodeString other("$KOR_T_BASE/other");
    KorExpectEq(failures, c->SetLocalStoragePath(other), S_OK, "moved");
    KorExpectEq(failures, Path(c, 1), std::string("$KOR_T_BASE/other"), "stored as written");
    KorExpectEq(failures, Path(c, 0), f.root + "/other", "in force");
    KorExpectEq(failures, U8(KorOrbLocalStorageStreamLocker::GetStreamLocker()->GetLockDirectory()),
                f.root + "/other", "lock folder");
    KorExpectEq(failures, events.count, 0, "a write alone publishes nothing");
    KorExpectEq(failures, c->SaveRepository(nullptr), S_OK, "saved");
    KorExpectEq(failures, events.count, 1, "one event for the save");
    // The reference reaches the disk unexpanded, so the stored setting still follows the variable
    // if its value changes.
    failures.Expect(KorReadFileBytes(f.SettingsFile()).find("$KOR_T_BASE/other") != std::string::npos,
                    "on disk");

    // Unlike a move, the reset publishes its event without a separate save.
    KorExpectEq(failures, c->SetDefaultLocalStoragePath(), S_OK, "back to the default");
    KorExpectEq(failures, events.count, 2, "one event for the reset");
    KorExpectEq(failures, Path(c, 1), std::string("CSIDL_LOCAL_APPDATA"), "the repository holds no folder");
    KorExpectEq(failures, Path(c, 0), f.DefaultManaged(), "the default in force");
    return failures.Text();
  });
}

TEST(LocalStorageSetting, LockingTheAttributeThroughItsInformation) {
  // Several folders are allowed so that the failed move below can only be due to the lock; in
  // single folder mode it would end in E_UNEXPECTED.
  KorExpectLocalStorageInChild({kDevelopment, kMultiple}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    Ctrl* c = TheController(failures);
    if (!c) return failures.Text();
    KorSettingInfo info;
    KorExpectEq(failures, c->GetLSManagedPathInfo(&info), S_OK, "information");
    KorExpectEq(failures, info.GetName(), std::string("LSManagedPath"), "name");
    KorExpectEq(failures, info.HasFunctions(), 1, "functions registered");
    KorExpectEq(failures, info.IsLocked(), 0, "unlocked");
    KorExpectEq(failures, c->SetLSManagedPathLock(1), S_OK, "lock");
    // The lock was set on the controller, not through this object, so the information is read
    // again before it is checked.
    KorExpectEq(failures, info.Refresh(), S_OK, "refresh");
    KorExpectEq(failures, info.IsLocked(), 1, "locked");
    KorUnicodeString other(f.MakeFolder("other"));
    KorExpectEq(failures, c->SetLocalStoragePath(other), E_FAIL, "a locked setting is not written");
    KorExpectEq(failures, info.SetLock(0), S_OK, "unlock through the information");
    KorExpectEq(failures, info.IsLocked(), 0, "unlocked again");
    KorExpectEq(failures, c->GetLSManagedPathInfo(nullptr), E_INVALIDARG, "null information");
    return failures.Text();
  });
}

// The count is cumulative: it reaches 3 after three successes and must still be 3 after a failed
// reset, a failed save and a failed rollback.
TEST(LocalStorageSetting, EachSuccessfulResetRollbackOrSavePublishesOneEvent) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    Ctrl* c = TheController(failures);
    if (!c) return failures.Text();
    EventCounter events(c);
    KorExpectEq(failures, c->Rollback(), S_OK, "rollback");
    KorExpectEq(failures, events.count, 1, "rollback event");
    KorExpectEq(failures, c->ResetToAdminValues(nullptr, 0), S_OK, "reset");
    KorExpectEq(failures, events.count, 2, "reset event");
    KorExpectEq(failures, c->SaveRepository(nullptr), S_OK, "save");
    KorExpectEq(failures, events.count, 3, "save event");
    KorExpectEq(failures, c->ResetToAdminValues(nullptr, -1), E_INVALIDARG, "failed reset");
    KorExpectEq(failures, c->SaveRepository("bad/name"), E_INVALIDARG, "failed save");
    // A settings file that cannot be read makes the rollback fail.
    std::filesystem::remove(f.SettingsFile());
    // A directory now stands where the file was. The file had to be removed first, since
    // create_directories does not replace a regular file.
    std::filesystem::create_directories(f.SettingsFile());
    failures.Expect(FAILED(c->Rollback()), "failed rollback");
    KorExpectEq(failures, events.count, 3, "no event for a failure");
    return failures.Text();
  });
}

TEST(LocalStorageSetting, TheObjectModelReachesTheControllerOnlyThroughItsExtension) {
  KorExpectLocalStorageInChild({}, [](const KorLocalStorageFolders& f) {
    KorChildFailures failures;
    void* out = nullptr;
    KorExpectEq(failures,
                KorCreateClassInstance("KorOrbLocalStorageSettingCtrl", nullptr, 0, IID_KorBaseUnknown, &out),
                E_FAIL, "not made by class name");
    failures.Expect(Ctrl::CreateItself() == nullptr, "CreateItself");
    KorExpectEq(
        failures,
        KorInstantiateComponent("KorOrbLocalStorageSettingCtrl", IID_KorIOrbLocalStorageSettingAtt, &out),
        S_OK, "through the extension");
    // The cast from void* is valid only because exactly this interface was requested; another IID
    // would need another type here.
    auto* att = static_cast<KorIOrbLocalStorageSettingAtt*>(out);
    if (!att) return failures.Text();
    KorUnicodeString path;
    KorExpectEq(failures, att->GetLocalStoragePath(path), S_OK, "the interface forwards");
    KorExpectEq(failures, U8(path), f.DefaultManaged(), "path");
    void* settings = nullptr;
    KorExpectEq(failures, att->QueryInterface(IID_KorISysSettingController, &settings), S_OK,
                "settings interface");
    if (settings) {
      // Seeding has already committed its value, so there is nothing left to commit and the result
      // is S_FALSE rather than S_OK.
      KorExpectEq(failures, static_cast<KorISysSettingController*>(settings)->Commit(0), S_FALSE,
                  "commit: nothing new");
      // QueryInterface handed out a reference of its own, which is given back separately from the
      // one held by att.
      static_cast<KorISysSettingController*>(settings)->Release();
    }
    const KorMetaClass* meta = att->GetMetaObject();
    KorExpectEq(failures, std::string(meta->Name()), std::string("KorOrbLocalStorageSettingCtrl"),
                "class name");
    KorExpectEq(failures, std::string(meta->Module()), std::string("KorOrbSystem"), "module");
    KorExpectEq(failures, std::string(meta->Base()->Name()), std::string("KorSysSettingController"), "base");
    att->Release();
    KorExpectEq(failures, std::string(Ctrl::Updated()),
                std::string("KorOrbLocalStorageSettingCtrlUpdatedEvt"), "event");
    // The lookup uses the same text that Updated() returns, so the event name doubles as the name
    // of a registered class derived from KorNotification.
    const KorMetaClass* evt = KorFindMetaClass("KorOrbLocalStorageSettingCtrlUpdatedEvt");
    failures.Expect(evt && std::string(evt->Base()->Name()) == "KorNotification", "event class");
    return failures.Text();
  });
}

}  // namespace
