// The native path of a local-file URL is the one KorOrbUrlUtils::FromUrlToNativeFilePath gives, byte for
// byte, for every shape of site, identifier and search part; a URL whose path has no native form, or that
// is no local-file URL, is refused and never names another file.
#include "sites/KorOrbLocalFileUrl.h"

#include <gtest/gtest.h>

#include <string>

#include "OrbUtils/KorOrbUrlUtils.h"

namespace kor_vault_sites {
namespace {

KorUnicodeString Units(std::u16string text) {
  return KorUnicodeString(text.data(), static_cast<int>(text.size()));
}

TEST(KorOrbLocalFileUrlTest, NativePathIsTheUrlUtilsPath) {
  struct Case {
    const char* name;
    const char* protocol;
    std::u16string site;
    std::u16string identifier;
    std::u16string search;
    HRESULT code;
    std::string path;  // when the code is S_OK
  };
  const Case cases[] = {
      {"plain", "file", u"tmp", u"a/b.txt", u"", S_OK, "/tmp/a/b.txt"},
      {"no site", "file", u"", u"x", u"", S_OK, "//x"},
      {"site with a leading slash", "FileNoCache", u"/srv", u"x", u"", S_OK, "/srv/x"},
      {"search part", "FileLF", u"tmp", u"f", u"a=1", S_OK, "/tmp/f?a=1"},
      {"accents and an astral character", "file", u"h\u00E9", u"\u20AC/\xD83D\xDE00", u"", S_OK,
       "/h\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
      {"a byte that is no UTF-8", "file", u"tmp", u"a\xDCFF", u"", S_OK, "/tmp/a\xFF"},
      {"NUL in the identifier", "file", u"tmp", std::u16string(u"a\0b", 3), u"", E_INVALIDARG, ""},
      {"lone surrogate in the site", "file", u"t\xD800", u"x", u"", E_INVALIDARG, ""},
      {"lone surrogate in the search part", "file", u"tmp", u"x", u"\xDC00", E_INVALIDARG, ""},
      {"not a local-file URL", "pavo", u"tmp", u"x", u"", E_INVALIDARG, ""},
      {"a protocol differing in case only", "FILE", u"tmp", u"x", u"", E_INVALIDARG, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KorOrbUrl url(KorArkKeyString(c.protocol), KorArkKeyString(Units(c.site)), Units(c.identifier),
                        Units(c.search));
    std::string path = "unchanged";
    ASSERT_EQ(NativePathOf(url, path), c.code);
    if (FAILED(c.code)) {
      EXPECT_EQ(path, "unchanged");
      continue;
    }
    EXPECT_EQ(path, c.path);
    KorUnicodeString general;
    ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, general, 0), S_OK);
    std::string native;
    ASSERT_TRUE(general.ToNative(native));
    EXPECT_EQ(path, native) << "the same file as the general conversion";
  }
}

}  // namespace
}  // namespace kor_vault_sites
