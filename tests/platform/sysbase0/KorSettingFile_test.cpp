/*
 * Checks the text format of setting files in both directions. KorFormatSettings turns a table into
 * sections of type, value and locked lines, and KorParseSettings fills a table from such text
 * while counting the damaged lines and noting the first. The tests cover an exact round trip,
 * lenient reading of files edited by hand, recovery after damage, and the names a section header
 * may hold.
 */
#include "platform/sysbase0/KorSettingFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KorSettingAttribute Text(const std::string& value, bool locked = false) {
  KorSettingAttribute a;
  a.type = kKorSettingTextType;
  a.value = value;
  a.locked = locked;
  return a;
}

// Names are unique within a table, so equal sizes plus a match in b for each entry of a are
// enough; b need not be walked as well.
bool Same(const KorSettingTable& a, const KorSettingTable& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [name, x] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second.type != x.type || it->second.value != x.value ||
        it->second.locked != x.locked)
      return false;
  }
  return true;
}

TEST(KorSettingFile, WritesReadableTextThatReadsBackExactly) {
  KorSettingTable table;
  table["LSManagedPath"] = Text("/home/ann/LS");
  // Holds what the writer has to escape: quotes, backslashes, line ends, a tab and control bytes,
  // which come out as two uppercase hex digits (0x7f as \x7F). The two bytes of the accented
  // letter stay as they are.
  table["Quoted"] = Text("a \"b\" \\c\\ line1\nline2\r\ttab \x01\x7f caf\xC3\xA9");
  table["Empty"] = Text("");
  // Has neither type nor value, so its section must consist of the locked line alone and read back
  // without a value.
  KorSettingAttribute lockOnly;
  lockOnly.locked = true;
  table["LockOnly"] = lockOnly;
  table["Both"] = Text("v", true);
  KorSettingAttribute other;
  other.type = "int";
  other.value = "42";
  table["Other"] = other;

  const std::string text = KorFormatSettings("LocalStorage", table);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the header.
  EXPECT_EQ(text.rfind("# KorOrbSystem settings repository \"LocalStorage\"\n", 0), 0u) << text;
  EXPECT_NE(text.find("[LSManagedPath]\ntype = KorUnicodeString\nvalue = \"/home/ann/LS\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("value = \"a \\\"b\\\" \\\\c\\\\ line1\\nline2\\r\\ttab \\x01\\x7F caf\xC3\xA9\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[LockOnly]\nlocked = 1\n"), std::string::npos) << text;

  KorSettingTable back;
  KorSettingParseResult r = KorParseSettings(text, &back);
  EXPECT_EQ(r.damagedLines, 0);
  EXPECT_TRUE(Same(table, back));
}

TEST(KorSettingFile, HandWrittenFilesAreReadLeniently) {
  const std::string text =
      "; comment\r\n"
      "  # another\r\n"
      "\r\n"
      "[ A ]\r\n"
      "  value   =   \"x\"  \r\n"  // no type: a text
      "future = anything\r\n"      // a newer writer's key
      "[B]\n"
      "locked = yes\n"
      "[A]\n"
      "value = \"y\"\n";  // a section seen again: later keys win
  KorSettingTable table;
  KorSettingParseResult r = KorParseSettings(text, &table);
  EXPECT_EQ(r.damagedLines, 0);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table["A"].type, kKorSettingTextType);
  // The first section gives x and the repeated one y: both fill the same entry, which is why the
  // table has 2 entries and not 3.
  EXPECT_EQ(table["A"].value, "y");
  EXPECT_FALSE(table["B"].value.has_value());
  EXPECT_TRUE(table["B"].locked);
}

TEST(KorSettingFile, DamagedLinesAreSkippedAndTheRestIsKept) {
  struct Case {
    const char* line;
  };
  const Case cases[] = {
      {"value = \"outside any section\""},
      {"[bad name]"},
      {"[unterminated"},
      {"[]"},
      {"value = \"no end"},
      {"value = \"bad \\q escape\""},
      {"value = \"bad \\x4 hex\""},
      {"value = \"x\" trailing"},
      {"value = unquoted"},
      {"locked = maybe"},
      {"type = has space"},
      {"no equals sign"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Only the first case needs to stand before any section; the others follow a good section and
    // the header of another.
    const bool outside = std::string(c.line).rfind("value = \"outside", 0) == 0;
    const std::string text = outside ? std::string(c.line) + "\n[Good]\nvalue = \"kept\"\n"
                                     : std::string("[Good]\nvalue = \"kept\"\n[Other]\n") + c.line + "\n";
    KorSettingTable table;
    KorSettingParseResult r = KorParseSettings(text, &table);
    EXPECT_EQ(r.damagedLines, 1);
    EXPECT_EQ(r.firstDamagedLine, outside ? 1 : 4);
    ASSERT_EQ(table.count("Good"), 1u);
    EXPECT_EQ(table["Good"].value, "kept");
  }
}

TEST(KorSettingFile, KeysAfterABadHeaderAreDamagedToo) {
  KorSettingTable table;
  KorSettingParseResult r = KorParseSettings("[a b]\nvalue = \"x\"\n[c]\nvalue = \"y\"\n", &table);
  EXPECT_EQ(r.damagedLines, 2);
  EXPECT_EQ(r.firstDamagedLine, 1);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table["c"].value, "y");
}

TEST(KorSettingFile, NamesTheFormatCanHold) {
  EXPECT_TRUE(KorIsSettingName("LSManagedPath"));
  EXPECT_TRUE(KorIsSettingName("a.b-c_d/e"));
  // 256 characters is the longest name accepted; the list below starts with the empty name and one
  // of 257.
  EXPECT_TRUE(KorIsSettingName(std::string(256, 'x')));
  for (const std::string& bad : {std::string(), std::string(257, 'x'), std::string("a b"), std::string("a]"),
                                 std::string("[a"), std::string("a=b"), std::string("#a"), std::string("a;"),
                                 std::string("a\""), std::string("a\n"), std::string("caf\xC3\xA9")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(KorIsSettingName(bad));
  }
}

}  // namespace
