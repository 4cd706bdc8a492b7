// orb lstor: the local storage: its folder and the setting that names it (path, set-path), the lock
// table of a folder (dump, dump-v1) and the locks on one local file (status, lock, unlock).
//
// Each subcommand of lstor is one function AddLstorNAME(lstor) that adds it to `lstor` (cli::AddCommand),
// declares its options on the command it gets back and answers the function that runs it, and one line
// of kLstorCommands at the end of this file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "OrbUtils/KorOrbLocalFileLocker.h"
#include "OrbUtils/KorOrbLocalStorageSettingCtrl.h"
#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkHex.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorSettingInfo.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_lstor {
namespace {

using orb::Run;
using orb::cli::Command;
using orb::cli::Json;

// ---- shared pieces ---------------------------------------------------------------------------------

const char* StateName(LocalFile::LockState state) {
  // status prints these names as they are, as its text line and as the JSON field "state". A value
  // outside the four cases gets the default name, so the result is never null.
  switch (state) {
    case LocalFile::NotLocked:
      return "NotLocked";
    case LocalFile::LockedByComponent:
      return "LockedByComponent";
    case LocalFile::LockedInContext:
      return "LockedInContext";
    case LocalFile::LockedByOthers:
      return "LockedByOthers";
    default:
      return "LockStateUnknown";
  }
}

Json LocksJson(const KorOrbLocalStorageLockSet& locks) {
  // Starting from an explicit array makes an empty lock set come out as an empty list, so readers
  // of the JSON find a list in every case.
  Json array = Json::array();
  for (const KorOrbLocalStorageLockId& lock : locks) {
    array.push_back(
        Json{{"component", lock.componentPhysicalId.ToString()}, {"context", lock.contextId.ToString()}});
  }
  return array;
}

// One JSON line per entry of `table`: url, path (when the URL has one), locks.
void PrintEntriesJson(const KorRuxLSharedLockTable& table) {
  for (const auto& [url, locks] : table.entries) {
    Json line = orb::lib::UrlObject(url);
    KorArkFilePath path;
    // An entry whose URL cannot be turned into a path is still printed, just without the "path"
    // field, so no locks drop out of the listing.
    if (SUCCEEDED(KorOrbUtils::FromUrlToPath(url, path))) line["path"] = path.GetPath().str();
    line["locks"] = LocksJson(locks);
    orb::cli::PrintJson(line);
  }
}

// ---- dump, dump-v1 ---------------------------------------------------------------------------------

struct DumpState {
  std::vector<std::string> words;
  // Empty and "-" both mean standard output.
  std::string output;
  bool json = false;
  // Not an option of the command line: AddDumpCommand sets it, and it chooses the reader in Dump
  // and DumpJson.
  bool version1 = false;
};

// The dump's output file: empty for standard output (none given, or "-"); otherwise the absolute path,
// which must be writable (the library would fall back to its trace stream) and must not be the lock
// table of `folder` itself (writing the dump there would destroy the table).
bool OutputOf(const std::string& name, const std::string& given, const std::string& folder,
              std::string& output) {
  // Cleared first so that an empty string is the answer for standard output. When the result is
  // false the message is out already and `output` is not to be used.
  output.clear();
  if (given.empty() || given == "-") return true;
  output = orb::lib::AbsolutePath(given);
  // This test has to come before the file is opened below, and it works on the absolute path, so a
  // relative name for the table is checked in its full form.
  if (KorOrbLocalStorageStreamLocker::IsLockFileOf(KorUnicodeString(output), KorUnicodeString(folder))) {
    orb::cli::Failure(name, given + ": is the lock table being dumped; give another output file");
    return false;
  }
  // Append mode tests that the file can be written without emptying one that exists. A missing
  // file is created empty by the test.
  std::FILE* probe = KorFOpen(KorUnicodeString(output), "a");
  if (probe == nullptr) {
    orb::lib::Failure(name, given, KorHResultFromLastErrno());
    return false;
  }
  KorFClose(probe);
  return true;
}

int DumpJson(const std::string& name, const DumpState& state, const std::string& file) {
  // Reads through an engine of its own with default switches, not the shared one of
  // GetStreamLocker, and into a table made here, so the entries can be listed directly instead of
  // going through the trace stream.
  KorOrbLocalStorageStreamLocker engine{KorOrbLocalStorageStreamLocker::Switches()};
  auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
  const HRESULT hr = state.version1
                         ? engine.ReadV1LockTableForUpdate(KorUnicodeString(file), KorUuid(), table.get())
                         : engine.ReadLockTable(KorUnicodeString(file), table.get());
  // Printed before `hr` is tested, so that the entries read ahead of the damage still reach the
  // output; the failing exit code follows.
  PrintEntriesJson(*table);
  if (FAILED(hr)) return orb::lib::Failure(name, file, "damaged lock table", hr);
  return orb::cli::kExitOk;
}

int Dump(const std::string& name, const DumpState& state) {
  if (state.words.size() != 1) return orb::cli::UsageError(name, "needs one FOLDER");
  // "--json -o -" passes, because "-" is standard output anyway, while "--json -o out.txt" is
  // refused instead of having its -o ignored.
  if (state.json && !state.output.empty() && state.output != "-") {
    return orb::cli::UsageError(name, "--json writes to standard output; redirect it instead of -o");
  }
  // Made absolute once, then used for the table's path, the comparison in OutputOf and the dump
  // itself: for /data/ls the table is /data/ls/lstorinfo.log.
  const std::string folder = orb::lib::AbsolutePath(state.words[0]);
  const std::string file = folder + "/" + KorOrbLocalStorageStreamLocker::kLockFileName;
  // Mode 0 asks only whether the file exists. A folder without a table thus ends in a failure that
  // says so, before either way of dumping begins.
  if (KorFileAccess(KorUnicodeString(file), 0) != 0) {
    return orb::cli::Failure(name, state.words[0] + ": no lock table (" + file + " is missing)");
  }
  if (state.json) return DumpJson(name, state, file);
  std::string output;
  // OutputOf has printed its own message, so only the exit code is left to return.
  if (!OutputOf(name, state.output, folder, output)) return orb::cli::kExitFailure;
  // Without an output file the dump goes to the engine's trace stream: standard output here (itself, not
  // a new opening of it, which would start a redirected file anew).
  KorOrbLocalStorageStreamLocker* engine = KorOrbLocalStorageStreamLocker::GetStreamLocker();
  // The stream is set on the shared engine, so the setting would outlast this dump; it is set to
  // stderr again below, before the result is looked at, so that both outcomes pass through there.
  engine->SetTraceStream(stdout);
  KorOrbLocalFileLocker locker;
  const int result = state.version1
                         ? locker.DumpV1LockFile(KorUnicodeString(folder), KorUnicodeString(output))
                         : locker.DumpLockFile(KorUnicodeString(folder), KorUnicodeString(output));
  engine->SetTraceStream(stderr);
  // The dump functions answer a plain number, where anything but 0 is a failure; SUCCEEDED and
  // FAILED do not apply to it.
  if (result != 0) return orb::cli::Failure(name, file + ": damaged lock table (see the dump's last line)");
  return orb::cli::kExitOk;
}

// Builds both dump and dump-v1, which share options and the function Dump and differ in `version1`
// and in their texts. `path`, such as "lstor dump-v1", serves the usage line and is the command
// name in messages.
Run AddDumpCommand(Command& lstor, const char* name, bool version1) {
  auto state = std::make_shared<DumpState>();
  state->version1 = version1;
  const std::string path = std::string("lstor ") + name;
  Command& cmd = orb::cli::AddCommand(lstor, name,
                                      version1 ? "print a version 1 lock table (test runs only)"
                                               : "print the lock table of a local storage folder");
  cmd.Usage("orb " + path + " [-o FILE] [--json] FOLDER");
  if (version1) {
    cmd.About(
        "Prints the version 1 lock table file FOLDER/lstorinfo.log the way the version 1 update reads it.\n"
        "Such files are read this way only in a development-stage test run (KOR_DEVELOPMENT_STAGE set and\n"
        "bit 16 of KOR_ARK_FLAGS); elsewhere the table shows empty. 'orb lstor dump' reads both versions.");
  } else {
    cmd.About(
        "Prints the lock table file FOLDER/lstorinfo.log (version 1 or 2) in readable form: the file, the\n"
        "time, the version, then each local file with the locks held on it (component physical id and\n"
        "context id). A version 1 table names its files through the \".fd\" files of FOLDER.");
  }
  cmd.Notes(
      "Exit status 1 when FOLDER holds no lock table or the table could not be read whole (what was\n"
      "read is printed first).");
  cmd.add_option("-o,--output", state->output,
                 "write the dump to FILE ('-': standard output, the default; not with --json)")
      ->type_name("FILE");
  cmd.add_flag("--json", state->json,
               "one JSON object per local file and line: url, path, locks (component, context)");
  cmd.add_option("FOLDER", state->words);
  // The copies of `state` and `path` keep the bound fields and the name alive after this function
  // has returned.
  return [state, path] { return Dump(path, *state); };
}

Run AddLstorDump(Command& lstor) {
  return AddDumpCommand(lstor, "dump", false);
}

Run AddLstorDumpV1(Command& lstor) {
  return AddDumpCommand(lstor, "dump-v1", true);
}

// ---- status, lock, unlock --------------------------------------------------------------------------

struct LockState {
  std::vector<std::string> words;
  // Kept as typed until StartLock converts them; an empty string means that the option was not
  // given.
  std::string component, context;
  // Bound for status only, so it stays false for lock and unlock.
  bool json = false;
};

// What status, lock and unlock work with: the URL, its file's path, the lock id, and the engine with
// the file's folder open.
struct LockTarget {
  orb::lib::UrlArg arg;
  KorArkFilePath path;
  // `context` is left as constructed when --context is missing; the command's help gives the null
  // UUID as that default.
  KorUuid component, context;
};

bool UuidOption(const std::string& name, const char* option, const std::string& text, bool required,
                KorUuid& uuid) {
  // An optional value that is missing is a success and leaves `uuid` untouched. So a missing
  // --context passes, a missing --component fails as needed, and text that does not parse fails
  // for either option.
  if (text.empty() && !required) return true;
  // The comma drops the code UsageError answers and returns false; StartLock answers kExitUsage
  // itself.
  if (text.empty()) return orb::cli::UsageError(name, std::string("needs ") + option + " UUID"), false;
  if (SUCCEEDED(KorArk::HexToUuid(text.c_str(), uuid, 0))) return true;
  orb::cli::UsageError(name, std::string("option '") + option + "': '" + text + "' is not a UUID");
  return false;
}

// The URL of a local file as the local storage names it: a path is resolved (its real path) the way the
// library names the files it locks (KorOrbUrlUtils::FromNativeFilePathToUrl).
bool LocalFileUrl(const std::string& word, KorOrbUrl& url, std::string& error) {
  if (orb::lib::LooksLikeUrl(word)) {
    if (!orb::lib::ToUrl(word, url, error)) return false;
    // A typed URL is brought into the library's form, since the lock table is searched by URL and
    // a different spelling of the same file could miss its entry. The path branch below gets that
    // form from the conversion itself.
    url = orb::lib::InLibraryForm(url);
  } else if (word.empty() || FAILED(KorOrbUrlUtils::FromNativeFilePathToUrl(
                                 KorUnicodeString(orb::lib::AbsolutePath(word)), url))) {
    error = "names no local file";
    return false;
  }
  // Both branches end in this test: a word can be a well-formed URL of another protocol, and locks
  // are kept for files in local folders only.
  if (url.GetProtocolKeyString() == "file") return true;
  error = "not a local file (\"file\" URL)";
  return false;
}

// Checks the command line, then opens the lock table of the file's folder. Answers kExitOk to go on.
int StartLock(const std::string& name, const LockState& state, LockTarget& target) {
  // On kExitOk `target` is complete and the shared engine has the folder's lock table open.
  // Status, Lock, Unlock and Save rely on that and do not name the folder again, so this must run
  // before any of them touches a lock.
  if (state.words.size() != 1) return orb::cli::UsageError(name, "needs one URL");
  std::string error;
  if (!LocalFileUrl(state.words[0], target.arg.url, error)) {
    return orb::cli::UsageError(name, "'" + state.words[0] + "': " + error);
  }
  target.arg.word = state.words[0];
  // The first bad option ends the check, so one message is printed even when both are wrong.
  if (!UuidOption(name, "--component", state.component, true, target.component) ||
      !UuidOption(name, "--context", state.context, false, target.context)) {
    return orb::cli::kExitUsage;
  }
  orb::lib::Start();
  if (HRESULT hr = KorOrbUtils::FromUrlToPath(target.arg.url, target.path); FAILED(hr)) {
    return orb::lib::Failure(name, target.arg.word, hr, &target.arg.url);
  }
  // The lock table belongs to the folder of the file, not to the local storage in use: a lock on
  // /data/ls/a.fd is looked up in the table of /data/ls.
  const KorUnicodeString folder = target.path.GetFolder().ToUnicodeString();
  if (HRESULT hr = KorOrbLocalStorageStreamLocker::GetStreamLocker()->OpenLockFolder(folder); FAILED(hr)) {
    // These two codes are taken as a table that cannot be read properly and get their own wording;
    // other codes are worded by Reason.
    const bool damaged = hr == STG_E_READFAULT || hr == E_UNEXPECTED;
    return orb::lib::Failure(name, folder.ConvertToChar(),
                             damaged ? "damaged lock table" : orb::lib::Reason(hr), hr);
  }
  return orb::cli::kExitOk;
}

// Reads only: there is no call to Save, so the table on disk stays as it was.
int Status(const std::string& name, const LockState& state) {
  LockTarget target;
  if (int exit = StartLock(name, state, target); exit != orb::cli::kExitOk) return exit;
  KorOrbLocalFileLocker locker;
  const LocalFile::LockState lock =
      locker.IsLocalFileLockedByComponent(target.arg.url, target.component, target.context);
  // The text output is the state's name alone; the further questions below are asked for the JSON
  // object only.
  if (!state.json) {
    std::printf("%s\n", StateName(lock));
    return orb::cli::kExitOk;
  }
  // Starts at 0 so that "removable" comes out false when the call does not set it.
  unsigned char removable = 0;
  locker.IsLocalFileRemovable(target.arg.url, target.component, target.context, removable);
  KorOrbLocalStorageStreamLocker* engine = KorOrbLocalStorageStreamLocker::GetStreamLocker();
  const KorRuxLSharedLockTable* table = engine->GetStorageLockTable(engine->GetLockDirectory());
  // Null both when the engine has no table for the folder and when the table has no entry for this
  // file; either way "locks" becomes an empty list below. The pointer leads into the engine's own
  // table, so it must be used before anything changes that table.
  const KorOrbLocalStorageLockSet* locks = table ? table->entries.Find(target.arg.url) : nullptr;
  Json line = orb::lib::UrlObject(target.arg.url);
  line["path"] = target.path.GetPath().str();
  line["state"] = StateName(lock);
  // The library answers with a number; comparing it with 1 makes the field a JSON boolean.
  line["locked"] = locker.IsLocalFileLocked(target.arg.url) == 1;
  line["removable"] = removable == 1;
  line["locks"] = locks ? LocksJson(*locks) : Json::array();
  orb::cli::PrintJson(line);
  return orb::cli::kExitOk;
}

// Writes the changed table; answers the exit code.
int Save(const std::string& name) {
  // Works on the shared engine and the folder that StartLock opened there. The lock calls change
  // the table in memory, and without this step the change would end with the process.
  KorOrbLocalStorageStreamLocker* engine = KorOrbLocalStorageStreamLocker::GetStreamLocker();
  if (HRESULT hr = engine->StreamToLockFile(1); FAILED(hr)) {
    return orb::lib::Failure(name, engine->GetLockFilePath().ConvertToChar(), hr);
  }
  return orb::cli::kExitOk;
}

int Lock(const std::string& name, const LockState& state) {
  LockTarget target;
  if (int exit = StartLock(name, state, target); exit != orb::cli::kExitOk) return exit;
  // A failure returns before Save and leaves the table file as it was. Every success code goes on
  // to Save, so the table is also written when the lock was there before.
  const HRESULT hr = KorOrbLocalFileLocker().LockLocalFile(target.arg.url, target.component, target.context);
  if (FAILED(hr)) return orb::lib::Failure(name, target.arg.word, hr, &target.arg.url);
  return Save(name);
}

int Unlock(const std::string& name, const LockState& state) {
  LockTarget target;
  if (int exit = StartLock(name, state, target); exit != orb::cli::kExitOk) return exit;
  KorArkSR<KorError> error;
  // Releasing the last lock deletes the file within this call, so the deletion comes before the
  // table is written. Of the three outcomes (failure, S_FALSE, other success) only the last one
  // reaches Save.
  const HRESULT hr =
      KorOrbLocalFileLocker().UnlockLocalFile(target.arg.url, target.component, target.context, error);
  if (FAILED(hr)) {  // the file could not be deleted: the lock stays
    return orb::lib::Failure(name, target.arg.word, "the file could not be deleted", hr);
  }
  // S_FALSE counts as a success for FAILED and needs this test of its own; without it, releasing a
  // lock that is not held would exit with 0.
  if (hr == S_FALSE) {  // nothing to unlock: the error object says why
    // The error object may be empty, hence the fallback text.
    return orb::cli::Failure(
        name, target.arg.word + ": " +
                  (error ? error->GetNLSMessage().ConvertToChar() : std::string("not locked")));
  }
  return Save(name);
}

// Gives status, lock and unlock the same options and leaves the work to `run`. `json` decides both
// whether the usage line shows --json and whether the flag exists, so the two cannot drift apart.
Run AddLockCommand(Command& lstor, const char* name, const char* summary, const char* about,
                   int (*run)(const std::string&, const LockState&), bool json) {
  auto state = std::make_shared<LockState>();
  const std::string path = std::string("lstor ") + name;
  Command& cmd = orb::cli::AddCommand(lstor, name, summary);
  cmd.Usage("orb " + path + " --component UUID [--context UUID]" + (json ? " [--json]" : "") + " URL");
  cmd.About(about);
  cmd.add_option("--component", state->component, "the component physical id of the lock")->type_name("UUID");
  cmd.add_option("--context", state->context, "the context id of the lock (default: the null UUID)")
      ->type_name("UUID");
  if (json) {
    cmd.add_flag("--json", state->json, "one JSON object: url, path, state, locked, removable, locks");
  }
  cmd.add_option("URL", state->words);
  // Everything is captured by copy: `state` keeps the fields bound to the options alive, and
  // `path` is the command name that `run` puts in its messages.
  return [state, path, run] { return run(path, *state); };
}

Run AddLstorStatus(Command& lstor) {
  return AddLockCommand(
      lstor, "status", "show how a local file is locked",
      "Prints how the lock (component, context) stands to the locks on the local file URL (or path) in the\n"
      "lock table of the file's folder: NotLocked, LockedByComponent (a lock of the component),\n"
      "LockedInContext (no lock of the component, one of the context) or LockedByOthers. Changes nothing.",
      Status, true);
}

Run AddLstorLock(Command& lstor) {
  return AddLockCommand(
      lstor, "lock", "lock a local file for a component and context",
      "Adds the lock (component, context) to the local file URL (or path) in the lock table of the\n"
      "file's folder, and writes the table. Locking again with the same lock changes nothing.",
      Lock, false);
}

Run AddLstorUnlock(Command& lstor) {
  return AddLockCommand(
      lstor, "unlock", "release a lock on a local file (the last one deletes the file)",
      "Removes the lock (component, context) from the local file URL (or path) in the lock table of the\n"
      "file's folder, and writes the table. Releasing the file's last lock deletes the file, unless\n"
      "ORB_INHIBATE_LOCAL_STORAGE_REMOVAL is set. Exit status 1 when the file does not hold that lock.",
      Unlock, false);
}

// ---- path, set-path --------------------------------------------------------------------------------

constexpr const char* kSettingAttribute = "LSManagedPath";

// Shared by path and set-path. `useDefault` is bound by set-path only, and for path `words` serves
// to refuse operands.
struct PathState {
  std::vector<std::string> words;
  bool json = false;
  bool useDefault = false;
};

// Why the local storage folder of this process cannot be chosen (the answer of its selection).
std::string StartRefusal(HRESULT hr) {
  // MoveRefusal words the same codes for set-path. Here the wanted folder is the one the setting
  // names, so the texts point to the setting; there it is the one the user asked for.
  switch (hr) {
    case LS_E_CURRENT_DIRECTORY_NOT_EMPTY:
      return "the local storage folder cannot be chosen: the default folder holds local files and the "
             "setting LSManagedPath names another folder";
    // Both codes share one text that lists the possible causes, since either way the setting's
    // folder is what has to be put right.
    case LS_E_WANTED_DIRECTORY_NOT_EMPTY:
    case LS_E_WANTED_DIRECTORY_UNUSABLE:
      return "the local storage folder cannot be chosen: the folder of the setting LSManagedPath is "
             "missing, not a writable local folder, or holds a sub-folder";
    default:
      return "the local storage folder cannot be chosen: " + orb::lib::Reason(hr);
  }
}

// The local storage setting's controller (made, and the folder chosen, by the first call of the process).
KorOrbLocalStorageSettingCtrl* SettingController(const std::string& name, int& exit) {
  KorBaseUnknown* out = nullptr;
  const HRESULT hr = KorOrbLocalStorageSettingCtrl::GetTheController(IID_KorBaseUnknown, &out);
  // A success without an object is treated as a failure as well and reported as E_FAIL, so a null
  // answer from this function always comes with `exit` set.
  if (FAILED(hr) || out == nullptr) {
    exit = orb::lib::Failure(name, "LocalStorage", "the local storage setting cannot be read",
                             FAILED(hr) ? hr : E_FAIL);
    return nullptr;
  }
  out->Release();  // the controller lives for the process
  // The controller was asked for by its base interface, so GetImpl and the cast lead back to the
  // class that has the path functions. The pointer carries no reference of its own: callers must
  // not release it.
  return static_cast<KorOrbLocalStorageSettingCtrl*>(out->GetImpl());
}

// kExitOk when this process has its local storage folder; else says why it has none (the setting, shown
// anyway, is then what to mend) and answers kExitFailure.
int UsableOrSaysWhy(const std::string& name) {
  // Only the result code counts here; ShowPath has already printed the folder as the setting
  // controller gives it.
  KorUnicodeString folder;
  const HRESULT hr = KorOrbFileDescriptionServices::RetrieveManagedDirectory(folder);
  if (SUCCEEDED(hr)) return orb::cli::kExitOk;
  // Pushes out the lines printed so far, so that they come before the failure message when both
  // streams go to the same place.
  std::fflush(stdout);
  return orb::lib::Failure(name, "LocalStorage", StartRefusal(hr), hr);
}

// Prints the setting first and checks afterwards whether the storage is usable, so a broken
// setting is still shown. The exit code is that of UsableOrSaysWhy.
int ShowPath(const std::string& name, const PathState& state) {
  if (!state.words.empty()) return orb::cli::UsageError(name, "takes no operand");
  orb::lib::Start();
  int exit = orb::cli::kExitOk;
  KorOrbLocalStorageSettingCtrl* controller = SettingController(name, exit);
  if (controller == nullptr) return exit;
  KorUnicodeString folder, symbolic;
  HRESULT hr = controller->GetLocalStoragePath(folder);
  // Asked only when the first call worked, so `hr` keeps the first failure. `folder` is the real
  // path, `symbolic` the setting's own value, which may be a name such as CSIDL_LOCAL_APPDATA.
  if (SUCCEEDED(hr)) hr = controller->GetLocalStoragePathSymb(symbolic);
  if (FAILED(hr))
    return orb::lib::Failure(name, "LocalStorage", "the local storage folder cannot be had", hr);
  KorSettingInfo info;
  controller->GetInfo(kSettingAttribute, &info, 0);
  if (state.json) {
    orb::cli::PrintJson(Json{{"path", folder.ConvertToChar()},
                             {"setting", symbolic.ConvertToChar()},
                             {"locked", info.IsLocked() != 0},
                             {"lockedByAdministrator", info.IsLockedByAdmin() != 0}});
    return UsableOrSaysWhy(name);
  }
  // The administrator's lock is tested first, so the more precise label wins when both tests hold.
  // The JSON output gives the two as separate fields instead.
  const char* lock = info.IsLockedByAdmin() ? " (locked by the administrator)"
                     : info.IsLocked()      ? " (locked)"
                                            : "";
  std::printf("path     %s\n", folder.ConvertToChar().c_str());
  std::printf("setting  %s%s\n", symbolic.ConvertToChar().c_str(), lock);
  return UsableOrSaysWhy(name);
}

// Why the local storage cannot move to the wanted folder.
std::string MoveRefusal(HRESULT hr) {
  // The codes are kept apart here, unlike in StartRefusal, so that the user learns whether the
  // folder in use or the wanted one stands in the way.
  switch (hr) {
    case LS_E_CURRENT_DIRECTORY_NOT_EMPTY:
      return "the local storage in use holds local files (only .log files may stay behind)";
    case LS_E_WANTED_DIRECTORY_NOT_EMPTY:
      return "the folder holds files other than .log files";
    case LS_E_WANTED_DIRECTORY_UNUSABLE:
      return "the folder is missing, not a writable local folder, or holds a sub-folder";
    default:
      return orb::lib::Reason(hr);
  }
}

// Stores the setting for the next start, after the checks of a move of the local storage: the folder in
// use holds no local file, the new one is a usable local folder without other files. A process moves its
// local storage only when several folders are allowed; the setting names the folder of the next starts.
int SetPath(const std::string& name, const PathState& state) {
  // These three tests leave exactly two forms: --default alone or one FOLDER alone. From here on
  // words[0] may be read whenever useDefault is false.
  if (state.useDefault && !state.words.empty())
    return orb::cli::UsageError(name, "--default takes no FOLDER");
  if (!state.useDefault && state.words.empty())
    return orb::cli::UsageError(name, "needs a FOLDER or --default");
  if (state.words.size() > 1) return orb::cli::UsageError(name, "takes one FOLDER");
  orb::lib::Start();
  int exit = orb::cli::kExitOk;
  KorOrbLocalStorageSettingCtrl* controller = SettingController(name, exit);
  if (controller == nullptr) return exit;
  KorUnicodeString current;
  controller->GetLocalStoragePath(current);
  // A relative FOLDER is resolved now, because the stored value is read by later processes that
  // may start in another current folder.
  const KorUnicodeString wanted = state.useDefault
                                      ? KorOrbFileDescriptionServices::GetDefaultManagedDirectory()
                                      : KorUnicodeString(orb::lib::AbsolutePath(state.words[0]));
  // Messages name what the user typed, not the absolute path made from it.
  const std::string shown = state.useDefault ? std::string("--default") : state.words[0];
  KorUnicodeString selected;
  // Called for its verdict on the move from `current` to `wanted`. It must come before the setting
  // is touched, so that a refused folder leaves the stored value alone.
  HRESULT hr = KorOrbFileDescriptionServices::SelectManagedDirectory(current, wanted, 1, 0, selected);
  if (FAILED(hr)) return orb::lib::Failure(name, shown, MoveRefusal(hr), hr);
  if (state.useDefault) {
    // Going back to the default resets the setting to the administrator's value instead of writing
    // the default folder's path into it.
    hr = controller->ResetToAdminValues(nullptr, 0);
  } else {
    // A copy that is not const, because WriteAttr takes a plain pointer to the value.
    KorUnicodeString value = wanted;
    // WriteAttr answers 1 for success and not an HRESULT. Any other answer is reported as a locked
    // setting, and the return comes before SaveRepository, so nothing is stored.
    if (controller->WriteAttr(kSettingAttribute, &value) != 1) {
      return orb::lib::Failure(name, shown, "the setting LSManagedPath is locked", E_ACCESSDENIED);
    }
  }
  // After WriteAttr `hr` still holds the success of SelectManagedDirectory, so both branches meet
  // here. Until this call the change lives only in the controller; without it the next start would
  // not see the new folder.
  if (SUCCEEDED(hr)) hr = controller->SaveRepository(nullptr);
  if (FAILED(hr)) return orb::lib::Failure(name, shown, "the setting cannot be stored", hr);
  KorUnicodeString symbolic;
  // Read again after the change, so that "setting" shows the value as it stands now and not the
  // one from before.
  controller->GetLocalStoragePathSymb(symbolic);
  if (state.json) {
    orb::cli::PrintJson(Json{{"path", wanted.ConvertToChar()},
                             {"setting", symbolic.ConvertToChar()},
                             {"current", current.ConvertToChar()}});
  } else if (wanted == current) {
    // When the wanted folder is the current one there is no move to announce. The setting has been
    // stored all the same.
    std::printf("path     %s (in use already)\n", current.ConvertToChar().c_str());
  } else {
    std::printf("path     %s (from the next start on; in use now: %s)\n", wanted.ConvertToChar().c_str(),
                current.ConvertToChar().c_str());
  }
  return orb::cli::kExitOk;
}

Run AddLstorPath(Command& lstor) {
  auto state = std::make_shared<PathState>();
  const std::string path = "lstor path";
  Command& cmd = orb::cli::AddCommand(lstor, "path", "show the local storage folder and its setting");
  cmd.Usage("orb lstor path [--json]")
      .About(
          "Prints the local storage folder in force (path) and the value of the setting LSManagedPath that\n"
          "names it (setting): a folder, or CSIDL_LOCAL_APPDATA for the default folder\n"
          "($XDG_DATA_HOME/Norvale/PLM_LocalResult, else ~/.local/share/Norvale/PLM_LocalResult).");
  cmd.add_flag("--json", state->json, "one JSON object: path, setting, locked, lockedByAdministrator");
  // Declared so that a stray operand reaches ShowPath and gets its message "takes no operand".
  cmd.add_option("OPERAND", state->words);
  return [state, path] { return ShowPath(path, *state); };
}

Run AddLstorSetPath(Command& lstor) {
  auto state = std::make_shared<PathState>();
  const std::string path = "lstor set-path";
  Command& cmd = orb::cli::AddCommand(lstor, "set-path", "set the local storage folder of the next starts");
  cmd.Usage("orb lstor set-path [--json] FOLDER")
      .Usage("orb lstor set-path [--json] --default")
      .About(
          "Stores FOLDER (made absolute from the current folder) in the setting LSManagedPath, or with\n"
          "--default the default folder (the setting goes back to the administrator's value). The local\n"
          "storage moves there at the next start of each application: the folder in use must hold no\n"
          "local file (.log files aside) and FOLDER must be an existing, writable local folder holding no\n"
          "file other than .log files.")
      .Notes("Exit status 1, and nothing stored, when a check fails or the setting is locked.");
  cmd.add_flag("--default", state->useDefault, "the default folder");
  cmd.add_flag("--json", state->json, "one JSON object: path, setting, current");
  cmd.add_option("FOLDER", state->words);
  return [state, path] { return SetPath(path, *state); };
}

// ---- the table of lstor subcommands ----------------------------------------------------------------

constexpr Run (*kLstorCommands[])(Command& lstor) = {
    AddLstorPath, AddLstorSetPath, AddLstorDump, AddLstorDumpV1, AddLstorStatus, AddLstorLock, AddLstorUnlock,
};

}  // namespace
}  // namespace orb_lstor

// Runs each function of kLstorCommands, pairs the subcommand it added with the function it
// answered, and builds the help list and the dispatch from these pairs. The order of the table is
// thus the order in the help.
orb::Run orb::AddLstor(CLI::App& orb) {
  using namespace orb_lstor;
  Command& lstor =
      cli::AddCommand(orb, "lstor", "the local storage: its folder, lock tables and locks of local files");
  auto runs = std::make_shared<std::vector<std::pair<CLI::App*, Run>>>();
  for (auto add : kLstorCommands) {
    Run run = add(lstor);
    // The filter accepts every subcommand, parsed or not; nothing has been parsed yet at this
    // point. The last one is the one `add` has just added, so each AddLstor function must add
    // exactly one command directly to `lstor`, or the pairs go wrong.
    runs->emplace_back(lstor.get_subcommands([](CLI::App*) { return true; }).back(), std::move(run));
  }
  std::size_t width = 0;
  // The longest name sets the column. With set-path (8 letters) as the longest, "path" is followed
  // by 8 - 4 + 2 = 6 spaces and "set-path" by 2, so the descriptions line up.
  for (const auto& [sub, run] : *runs) width = std::max(width, sub->get_name().size());
  std::string notes = "Commands:\n";
  for (const auto& [sub, run] : *runs) {
    notes += "  " + sub->get_name() + std::string(width - sub->get_name().size() + 2, ' ') +
             sub->get_description() + "\n";
  }
  notes += "Run 'orb lstor COMMAND --help' for a command's arguments and options.";
  lstor.Usage("orb lstor COMMAND [ARGS...]").Notes(notes);
  // Holding `runs` keeps every subcommand's function alive, and through it the state its options
  // are bound to. The first parsed subcommand decides the exit code.
  return [runs] {
    for (const auto& [sub, run] : *runs) {
      if (sub->parsed()) return run();
    }
    // These names are written out by hand, unlike the help list above, so a new line in
    // kLstorCommands needs its name added here as well.
    return cli::UsageError("lstor", "needs a command (path, set-path, dump, dump-v1, status, lock, unlock)");
  };
}
