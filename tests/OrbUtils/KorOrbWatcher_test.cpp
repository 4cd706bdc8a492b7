/*
 * Checks that six callbacks of the watcher base class answer E_NOTIMPL and that an override
 * replaces only its own. One lambda per operation runs against a plain watcher and a derived one,
 * both through a base reference.
 */
#include "OrbUtils/KorOrbWatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Overrides one operation only, so that the others show the base's answer through the same object.
class FileCountingWatcher : public KorOrbWatcher {
 public:
  HRESULT StartFile(KorUnicodeString, std::uint64_t) override {
    ++files;
    return S_OK;
  }
  int files = 0;
};

TEST(KorOrbWatcherTest, EveryOperationAnswersNotImplementedUntilOverridden) {
  KorOrbWatcher plain;
  FileCountingWatcher derived;
  KorUnicodeString name("a.bin");
  KorUnicodeString error("refused");
  struct Case {
    const char* what;
    std::function<HRESULT(KorOrbWatcher&)> call;
  } cases[] = {
      {"Start", [](KorOrbWatcher& w) { return w.Start(10, 2); }},
      {"UpdateStatus", [](KorOrbWatcher& w) { return w.UpdateStatus(50); }},
      {"PushError", [&](KorOrbWatcher& w) { return w.PushError(name, error); }},
      {"EndFile", [](KorOrbWatcher& w) { return w.EndFile(); }},
      {"End", [](KorOrbWatcher& w) { return w.End(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(plain), E_NOTIMPL);
    EXPECT_EQ(c.call(derived), E_NOTIMPL);
  }
  // The call through a base reference proves virtual dispatch: S_OK and a count of 1 can come only
  // from the override, while the plain watcher still refuses.
  KorOrbWatcher& asBase = derived;
  EXPECT_EQ(plain.StartFile(name, 3), E_NOTIMPL);
  EXPECT_EQ(asBase.StartFile(name, 3), S_OK);
  EXPECT_EQ(derived.files, 1);
}

}  // namespace
