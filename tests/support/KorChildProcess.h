// Checks that must run in a process of their own: records read once per process (environment switches,
// catalogs) are first read there, after the check has set the environment it needs.
//
// KorExpectInChild runs `check` in a fresh run of the test program (GoogleTest's "threadsafe" death-test
// style re-executes the program for the current test only), so nothing the parent process has read or
// built is seen by the child. `check` answers an empty text when everything holds, else a description of
// what did not; the calling test fails with that description. Call it from the test body itself (not
// from another thread). Folders the child made with KorTestTempFolder are removed when it has ended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

void KorExpectInChild(const std::function<std::string()>& check);

// One environment change: a value to set, or no value to unset the variable.
using KorEnvChange = std::pair<std::string, std::optional<std::string>>;
// Applies the changes to the process environment (meant for the child of KorExpectInChild).
void KorApplyEnv(const std::vector<KorEnvChange>& changes);

// Collects mismatches inside a child check: Expect(ok, what) appends `what` when ok is false.
class KorChildFailures {
 public:
  void Expect(bool ok, const std::string& what) {
    if (!ok) text_ += (text_.empty() ? "" : "; ") + what;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};
