// Local storage tests in a process of their own, on folders of their own.
//
// The local storage keeps process-wide state (the managed directory chosen
// once, the lock engine's current folder, the settings repository, the
// environment switches read once), so each check runs in a fresh child process
// (KorExpectInChild). Before the check, the child points every per-user folder
// at a new temporary folder, so that no test ever reads or writes the real
// ones:
//   HOME=<root>/home  XDG_DATA_HOME=<root>/data  XDG_CONFIG_HOME=<root>/config
//   KorTemp=<root>/temp
// and the development-stage and test switches are cleared; then `env` is
// applied.
//
//   KorExpectLocalStorageInChild({{"RUX_DELETE_MANAGED", "1"}}, [](const
//   KorLocalStorageFolders& f) {
//     KorChildFailures failures;
//     ... failures.Expect(..., "what");
//     return failures.Text();
//   });
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"
#include "tests/support/KorChildProcess.h"

struct KorLocalStorageFolders {
  std::string root;
  std::string home;
  std::string data;    // XDG_DATA_HOME
  std::string config;  // XDG_CONFIG_HOME
  std::string temp;    // KorTemp
  // <data>/Norvale/PLM_LocalResult: the default managed directory of these
  // folders.
  std::string DefaultManaged() const { return data + "/Norvale/PLM_LocalResult"; }
  // <config>/KorOrbSystem/LocalStorage.settings: the user file of the
  // "LocalStorage" repository.
  std::string SettingsFile() const { return config + "/KorOrbSystem/LocalStorage.settings"; }
  // A new folder <root>/<name> (and its parents); answers its path.
  std::string MakeFolder(const std::string& name) const;
  // Writes a file <root>/<name> (folders made); answers its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;
};

// Runs `check` in a child process set up as above. The calling test fails when
// the check answers a non-empty text (or the child does not end normally).
void KorExpectLocalStorageInChild(const std::vector<KorEnvChange>& env,
                                  const std::function<std::string(const KorLocalStorageFolders&)>& check);

// The bytes of a file ("" when it cannot be read) and whether something is at a
// path.
std::string KorReadFileBytes(const std::string& path);
bool KorPathExists(const std::string& path);

// Texts for the messages of child checks.
std::string KorShow(HRESULT hr);
inline std::string KorShow(const std::string& s) {
  return "\"" + s + "\"";
}
inline std::string KorShow(const char* s) {
  return KorShow(std::string(s));
}
inline std::string KorShow(const KorUnicodeString& s) {
  return KorShow(s.ConvertToChar());
}
template <class T>
std::string KorShow(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// failures.Expect(a == b, what: a != b) with both values shown.
template <class A, class B>
void KorExpectEq(KorChildFailures& failures, const A& actual, const B& expected, const std::string& what) {
  if (!(actual == expected))
    failures.Expect(false, what + ": got " + KorShow(actual) + ", want " + KorShow(expected));
}
