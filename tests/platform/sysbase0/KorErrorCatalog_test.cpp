/*
 * Checks the message catalog in three steps: parsing "id = text" lines into a map, putting
 * parameters into a text, and reading a whole file. Malformed lines and unknown markers are
 * tolerated without an error; only a file that cannot be read is reported, by a false result.
 */
#include "platform/sysbase0/KorErrorCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/KorTestTempFolder.h"

namespace {

TEST(KorErrorCatalog, ParsesIdTextLinesAndSkipsTheRest) {
  KorCatalogMessages catalog;
  KorParseCatalogText(
      "# comment = not a message\n"
      "  ERR_A =  first text  \r\n"
      "\n"
      "no equals sign\n"
      " = no id\n"
      "ERR_B=a = b\n"
      "ERR_A = second text\n"
      "  # indented comment = x\n"
      "ERR_C =\n"
      "ERR_D = last line without break",
      catalog);
  // Of the two ERR_A lines the first wins. "ERR_B=a = b" is split at the first equals sign only,
  // and ERR_C keeps an empty text, while the line with no id is dropped.
  const KorCatalogMessages expected = {
      {"ERR_A", "first text"}, {"ERR_B", "a = b"}, {"ERR_C", ""}, {"ERR_D", "last line without break"}};
  EXPECT_EQ(catalog, expected);
}

TEST(KorErrorCatalog, FormatsParametersAndPercentSigns) {
  struct Case {
    const char* text;
    const char* out;
  };
  // "%%" is consumed as a pair before a marker is looked for, so "%%1" gives "%1" and not the
  // first parameter. With two parameters "%3" has no value and stays as written.
  const Case cases[] = {
      {"file %1 of %2", "file a.txt of vault"},      {"100%% done", "100% done"},  {"%3 stays", "%3 stays"},
      {"%%1 is not a marker", "%1 is not a marker"}, {"trailing %", "trailing %"}, {"%1%2", "a.txtvault"},
  };
  const std::vector<KorUnicodeString> parameters = {KorUnicodeString("a.txt"), KorUnicodeString("vault")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KorFormatCatalogText(c.text, parameters).ConvertToChar(), c.out);
  }
}

TEST(KorErrorCatalog, ReadsAFileAndReportsAMissingOne) {
  KorCatalogMessages catalog;
  EXPECT_FALSE(KorReadCatalogFile("/nonexistent/folder/none.msg", catalog));
  EXPECT_TRUE(catalog.empty());
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("Test.msg", "ERR_X = x\nERR_Y = %1 y\n");
  EXPECT_TRUE(KorReadCatalogFile(path, catalog));
  const KorCatalogMessages expected = {{"ERR_X", "x"}, {"ERR_Y", "%1 y"}};
  EXPECT_EQ(catalog, expected);
}

}  // namespace
