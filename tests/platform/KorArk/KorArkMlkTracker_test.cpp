/*
 * Registers records for a test class, sends creation notifications through an installed hook and
 * collects the report through a print callback. The callbacks write to g_created and g_lines,
 * which tests share, so each test resets the one it measures. The records are static, so their
 * addresses stay valid after the test that registered them returns.
 */
#include "platform/KorArk/KorArkMlkTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
void Print(const char* text) {
  g_lines.push_back(text);
}
const KorArkMlkTracker::Callbacks kCallbacks{&Print};
const KorMetaClass kMeta(KorGuid("3a1f0e2d-4c5b-6a79-8897-a6b5c4d3e2f1"), nullptr, "TrackedThing", "tests");

int g_created = 0;
void OnCreation(const void*, const KorMetaClass* meta, int created) {
  // The count is net and limited to kMeta: two creations and one destruction give 1 + 1 - 1 = 1.
  if (meta == &kMeta) g_created += created ? 1 : -1;
}

TEST(KorArkMlkTracker, RegistrationKeepsTheFirstDescriptionAndHooksReachLaterRecords) {
  static KorArkMlkTracker::Record early;
  static KorArkMlkTracker::Record late;
  KorArkMlkTracker::Register(&early, &kMeta, "tests", &kCallbacks, 4);
  KorArkMlkTracker::Register(&early, nullptr, "other", nullptr, 0);  // already entered: ignored
  EXPECT_EQ(early.meta, &kMeta);
  EXPECT_EQ(early.option, 4);

  // The early record was registered before this call, yet its notification must count too;
  // otherwise the total would be 0.
  KorArkMlkTracker::InstallHooks(&OnCreation, nullptr);
  KorArkMlkTracker::Register(&late, &kMeta, "tests", &kCallbacks, 4);
  g_created = 0;
  KorArkMlkTracker::NotifyCreation(early, &early, 1);
  KorArkMlkTracker::NotifyCreation(late, &late, 1);
  KorArkMlkTracker::NotifyCreation(late, &late, 0);
  EXPECT_EQ(g_created, 1);
  KorArkMlkTracker::RemoveHooks();
  KorArkMlkTracker::NotifyCreation(early, &early, 1);  // no hook: nothing
  EXPECT_EQ(g_created, 1);
  EXPECT_TRUE(KorArkMlkTracker::IsRegistered(&late));
}

TEST(KorArkMlkTracker, ReportPrintsThroughEachClassCallback) {
  static KorArkMlkTracker::Record record;
  record.constructions = 3;
  KorArkMlkTracker::Register(&record, &kMeta, "tests", &kCallbacks, 4);
  g_lines.clear();
  KorArkMlkTracker::Report();
  bool found = false;
  // Looks for one line instead of comparing the whole report, because records registered by other
  // tests can print lines as well.
  for (const std::string& line : g_lines) found = found || line == "tests TrackedThing: 3 constructed";
  EXPECT_TRUE(found);
}

}  // namespace
