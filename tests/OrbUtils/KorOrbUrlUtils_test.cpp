// Conversions of KorOrbUrlUtils that need no vault site: paths to URLs and back, vault ids, merges,
// comparison, hash and the simple-hash-table callbacks.
#include "OrbUtils/KorOrbUrlUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorSysSimpleHashTable.h"
#include "platform/sysbase0/KorUuid.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

KorOrbUrl Url(const char* text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// A URL that no conversion produces, to see that failures leave the output alone.
const KorOrbUrl& Sentinel() {
  static const KorOrbUrl url = Url("sentinel://untouched/id?k=v");
  return url;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

struct PathCase {
  const char* path;
  const char* protocol;  // the argument
  const char* wantProtocol;
  const char* site;
  const char* identifier;
};

TEST(KorOrbUrlUtilsTest, RecognisesEveryPathForm) {
  const PathCase cases[] = {
      // drive paths, either separator
      {"C:\\dir\\a.txt", "file", "file", "C:", "dir/a.txt"},
      {"C:\\dir\\a.txt", "xyz", "xyz", "C:", "dir/a.txt"},
      {"C:/dir/a.txt", "file", "file", "C:", "dir/a.txt"},
      {"D:\\", "file", "file", "D:", ""},
      // UNC paths
      {"\\\\server\\share\\dir\\a.txt", "file", "file", "server", "share/dir/a.txt"},
      {"\\\\server\\", "file", "file", "server", ""},
      // long-path prefix removed wherever it is
      {"\\\\?\\C:\\dir\\a.txt", "file", "file", "C:", "dir/a.txt"},
      {"\\\\?\\UNC\\server\\share\\a.txt", "file", "file", "server", "share/a.txt"},
      {"C:\\dir\\\\?\\a.txt", "file", "file", "C:", "dira.txt"},
      // slash paths: backslashes read as slashes, doubled slashes reduced
      {"/home//user/a.txt", "file", "file", "home", "user/a.txt"},
      {"/korurlutils-none\\x\\y", "p", "p", "korurlutils-none", "x/y"},
      {"/korurlutils-none/", "file", "file", "korurlutils-none", ""},
      // ISTO paths: no separator converted
      {"ISTO:abc", "file", "file", "ISTO:", "abc"},
      {"ISTO:a\\b/c", "file", "file", "ISTO:", "a\\b/c"},
      {"ISTO:", "file", "file", "ISTO:", ""},
      // server references: protocol "pel" whatever the argument, no separator converted
      {"pel://srv/dir/x", "file", "pel", "srv", "dir/x"},
      {"pel://srv/dir/x", "other", "pel", "srv", "dir/x"},
      {"pel://srv/dir\\x", "file", "pel", "srv", "dir\\x"},
      // remains of a long UNC path, either case
      {"UNC\\server\\share\\a.txt", "file", "file", "server", "share/a.txt"},
      {"unc\\server\\a", "file", "file", "server", "a"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    KorOrbUrl url = Sentinel();
    ASSERT_EQ(KorOrbUrlUtils::CreateUrlFromPath(KorUnicodeString(c.path), KorUnicodeString(c.protocol), url),
              S_OK);
    EXPECT_EQ(U8(url.GetProtocol()), c.wantProtocol);
    EXPECT_EQ(U8(url.GetSite()), c.site);
    EXPECT_EQ(U8(url.GetIdentifier()), c.identifier);
    EXPECT_EQ(U8(url.GetSearchPart()), "");
    EXPECT_EQ(url.GetUsePolicy(), 0);
  }
}

TEST(KorOrbUrlUtilsTest, FileProtocolThroughNativePathConversion) {
  KorOrbUrl url;
  ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString("C:\\dir\\a.txt"), url), S_OK);
  EXPECT_EQ(U8(url.ToUnicodeString()), "file://C:/dir/a.txt");
  ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString("pel://srv/x/y"), url), S_OK);
  EXPECT_EQ(U8(url.ToUnicodeString()), "pel://srv/x/y");
}

// Texts of no form, forms missing their site or separator, and degenerate inputs: refused, output
// untouched, never a crash.
TEST(KorOrbUrlUtilsTest, RefusesPathsOfNoUsableForm) {
  const char* cases[] = {
      "/x",
      "C:",
      "\\\\server",
      "relative\\a.txt",
      "",
      "a",
      "/",
      "\\",
      ":",
      "//",
      "///",
      "\\\\",
      "\\\\\\x",
      "\\\\?\\",
      "\\\\?\\\\\\?\\",
      "\\\\?\\C:",
      "pel",
      "pel:",
      "pel://srv",
      "pel/",
      "UNC",
      "UNC\\",
      "UNC\\server",
      "unc",
      "?",
      "x:",
  };
  for (const char* path : cases) {
    SCOPED_TRACE(std::string("path: '") + path + "'");
    KorOrbUrl url = Sentinel();
    EXPECT_EQ(KorOrbUrlUtils::CreateUrlFromPath(KorUnicodeString(path), KorUnicodeString("file"), url),
              E_FAIL);
    EXPECT_TRUE(url == Sentinel());
  }
}

struct NativeCase {
  const char* url;
  unsigned short os;
  const char* path;
};

TEST(KorOrbUrlUtilsTest, BuildsNativePathsOfBothForms) {
  const NativeCase cases[] = {
      {"file://home/user/a.txt", 0, "/home/user/a.txt"},
      {"file://home/user/a.txt?k=v", 0, "/home/user/a.txt?k=v"},
      {"pel://srv/dir/x", 0, "/srv/dir/x"},
      {"file://C:/dir/a.txt", 1, "C:\\dir\\a.txt"},
      {"file://C:/dir/a.txt?k=v", 1, "C:\\dir\\a.txt%3fk=v"},
      {"file://server/share/a.txt?k=a/b", 1, "\\\\server\\share\\a.txt%3fk=a\\b"},
      {"file://server/share/dir/a.txt", 1, "\\\\server\\share\\dir\\a.txt"},
      {"file://ISTO:/abc", 1, "ISTO:abc"},
  };
  for (const NativeCase& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " os " + std::to_string(c.os));
    KorUnicodeString path("untouched");
    EXPECT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url(c.url), path, c.os), S_OK);
    EXPECT_EQ(U8(path), c.path);
  }
}

TEST(KorOrbUrlUtilsTest, SiteStartingWithSlashGetsNoSecondSlash) {
  const KorOrbUrl url(KorArkKeyString("file"), KorArkKeyString("/abs"), KorUnicodeString("x/y"));
  KorUnicodeString path;
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0), S_OK);
  EXPECT_EQ(U8(path), "/abs/x/y");
}

TEST(KorOrbUrlUtilsTest, OtherOperatingSystemCodesLeaveThePathAlone) {
  for (unsigned short os : {2, 3, 0xFFFF}) {
    SCOPED_TRACE(os);
    KorUnicodeString path("untouched");
    EXPECT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("file://C:/dir/a.txt"), path, os), S_OK);
    EXPECT_EQ(U8(path), "untouched");
  }
}

// Windows paths go to a URL and back as pure text, whatever system runs the test.
TEST(KorOrbUrlUtilsTest, WindowsFormRoundTrips) {
  struct Case {
    const char* path;
    const char* back;
  } cases[] = {
      {"C:\\dir\\a.txt", "C:\\dir\\a.txt"},
      {"C:/dir/a.txt", "C:\\dir\\a.txt"},
      {"\\\\server\\share\\dir\\a.txt", "\\\\server\\share\\dir\\a.txt"},
      {"\\\\?\\C:\\dir\\a.txt", "C:\\dir\\a.txt"},
      {"\\\\?\\UNC\\server\\share\\a.txt", "\\\\server\\share\\a.txt"},
      {"ISTO:abc", "ISTO:abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KorOrbUrl url;
    ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(c.path), url), S_OK);
    KorUnicodeString path;
    ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 1), S_OK);
    EXPECT_EQ(U8(path), c.back);
    // Drive and ISTO paths are what the platform path class makes of them.
    if (url.GetSite().SearchChar(u':') >= 0) {
      EXPECT_EQ(path, QenSysPath(KorUnicodeString(c.back)).GetAsString());
    }
  }
}

// Slash paths of real files and folders: the URL names the resolved path, and comes back as it.
TEST(KorOrbUrlUtilsTest, SlashFormRoundTripsAgainstRealFolders) {
  KorTestTempFolder dir;
  ASSERT_EQ(::mkdir(dir.Path("sub").c_str(), 0700), 0);
  dir.WriteFile("sub/a.txt", "x");
  ASSERT_EQ(::symlink(dir.Path("sub/a.txt").c_str(), dir.Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("loop").c_str(), dir.Path("loop").c_str()), 0);
  const std::string realFile = RealPath(dir.Path("sub/a.txt"));
  const std::string realFolder = RealPath(dir.Path("sub"));
  ASSERT_FALSE(realFile.empty());

  struct Case {
    std::string path;
    std::string back;
  } cases[] = {
      {dir.Path("sub/a.txt"), realFile},
      {dir.Path("sub"), realFolder},
      {dir.Path("sub//a.txt"), realFile},
      {dir.Path("sub/./../sub/a.txt"), realFile},
      {dir.Path("link"), realFile},
      // a path the platform cannot resolve (a link to itself) is taken as given
      {dir.Path("loop"), dir.Path("loop")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KorOrbUrl url;
    ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(c.path), url), S_OK);
    const std::string::size_type second = c.back.find('/', 1);
    EXPECT_EQ(U8(url.GetSite()), c.back.substr(1, second - 1));
    EXPECT_EQ(U8(url.GetIdentifier()), c.back.substr(second + 1));
    KorUnicodeString path;
    ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0), S_OK);
    EXPECT_EQ(U8(path), c.back);
  }
}

// A child URL made from its folder's URL and the entry's name is the URL of the child's own path, and
// names the same native bytes, whatever the name holds.
TEST(KorOrbUrlUtilsTest, ChildUrlIsTheUrlOfTheChildPath) {
  KorTestTempFolder dir;
  ASSERT_EQ(::mkdir(dir.Path("sub").c_str(), 0700), 0);
  const std::string folderPath = RealPath(dir.Path("sub"));
  ASSERT_FALSE(folderPath.empty());
  KorOrbUrl folder;
  ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(folderPath), folder), S_OK);
  const char* names[] = {
      "plain.txt",  "with space", "100%",          "%41%2F",        "a#b",    "q?x=1",  ".hidden",
      "trailing.",  "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF\xFE-latin", "\xC3", "\xED\xA0\x80",
      "tab\there",  "a;b=c&d",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = folderPath + "/" + name;
    ASSERT_EQ(::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    KorOrbUrl expected;
    ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), expected), S_OK);
    const KorOrbUrl child = KorOrbUrlUtils::ChildUrl(folder, name);
    EXPECT_TRUE(child == expected) << U8(child.ToUnicodeString()) << " vs " << U8(expected.ToUnicodeString());
    KorUnicodeString back;
    ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(child, back, 0), S_OK);
    std::string native;
    ASSERT_TRUE(back.ToNative(native));
    EXPECT_EQ(native, path) << "the name comes back byte for byte";
  }
}

// The identifier is joined with one "/", the protocol and site are kept and the search part dropped;
// a backslash is an ordinary byte of a name.
TEST(KorOrbUrlUtilsTest, ChildUrlJoinsTheIdentifier) {
  struct Case {
    const char* folder;
    const char* name;
    const char* child;
  } cases[] = {
      {"s3://bucket/dir", "a.txt", "s3://bucket/dir/a.txt"},
      {"s3://bucket/dir/", "a.txt", "s3://bucket/dir/a.txt"},
      {"s3://bucket/", "a.txt", "s3://bucket/a.txt"},
      {"s3://bucket/dir?versions=1", "a", "s3://bucket/dir/a"},
      {"file://top/dir", "back\\slash", "file://top/dir/back\\slash"},
      {"FileNoCache://top/dir", "x", "FileNoCache://top/dir/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const KorOrbUrl child = KorOrbUrlUtils::ChildUrl(Url(c.folder), c.name);
    EXPECT_EQ(U8(child.ToUnicodeString()), c.child);
    EXPECT_TRUE(child == Url(c.child));
    EXPECT_TRUE(child.GetSearchPart().IsEmpty());
  }
}

// Slash paths of nothing on disk go to a URL and back as text, doubled slashes reduced.
TEST(KorOrbUrlUtilsTest, SlashFormRoundTripsAsText) {
  struct Case {
    const char* path;
    const char* back;
  } cases[] = {
      {"/home//user/a.txt", "/home/user/a.txt"},
      {"/korurlutils-none\\x\\y", "/korurlutils-none/x/y"},
      {"/korurlutils-none//", "/korurlutils-none/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KorOrbUrl url;
    ASSERT_EQ(KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(c.path), url), S_OK);
    KorUnicodeString path;
    ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0), S_OK);
    EXPECT_EQ(U8(path), c.back);
  }
}

// The path class refuses a text holding a NUL: a drive path answers that refusal and leaves the output
// alone; a server path is not normalised and is built all the same.
TEST(KorOrbUrlUtilsTest, WindowsFormAnswersTheNormalisationFailure) {
  const KorUnicodeString withNul(std::u16string(u"a\0b", 3));
  KorUnicodeString path("untouched");
  const KorOrbUrl drive(KorArkKeyString("file"), KorArkKeyString("C:"), withNul);
  EXPECT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(drive, path, 1), E_INVALIDARG);
  EXPECT_EQ(U8(path), "untouched");
  const KorOrbUrl server(KorArkKeyString("file"), KorArkKeyString("server"), withNul);
  EXPECT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(server, path, 1), S_OK);
  EXPECT_EQ(path, KorUnicodeString("\\\\server\\") + withNul);
}

// A relative path that exists is resolved against the working folder before its form is decided.
TEST(KorOrbUrlUtilsTest, ExistingRelativePathIsResolved) {
  KorTestTempFolder dir;
  dir.WriteFile("rel.txt", "x");
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.Root().c_str()), 0);
  KorOrbUrl url;
  const HRESULT hr = KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString("rel.txt"), url);
  ASSERT_EQ(::chdir(previous), 0);
  ASSERT_EQ(hr, S_OK);
  KorUnicodeString path;
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0), S_OK);
  EXPECT_EQ(U8(path), RealPath(dir.Path("rel.txt")));
}

std::string Bytes(const _SEQUENCE_SEQUENCE_octet& id) {
  return std::string(id.AsText());
}

_SEQUENCE_SEQUENCE_octet Id(const std::string& bytes) {
  return _SEQUENCE_SEQUENCE_octet(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<unsigned int>(bytes.size()));
}

TEST(KorOrbUrlUtilsTest, VaultIdsBothWays) {
  const std::string longIdentifier(300, 'x');
  struct Case {
    KorOrbUrl url;
    std::string bytes;
    const char* site;
    std::string identifier;
  } cases[] = {
      {Url("pel://S1/a/b.txt"), "vault://S1/a/b.txt", "S1", "a/b.txt"},
      // neither the protocol nor the search part is part of the id
      {Url("file://S1/a/b.txt?k=v"), "vault://S1/a/b.txt", "S1", "a/b.txt"},
      {Url("vault://S1/"), "vault://S1/", "S1", ""},
      // non-ASCII text is encoded in UTF-8 and comes back the same
      {Url("p://s\xC3\xA9/\xC3\xBC/\xE2\x82\xAC"), "vault://s\xC3\xA9/\xC3\xBC/\xE2\x82\xAC", "s\xC3\xA9",
       "\xC3\xBC/\xE2\x82\xAC"},
      // ids of any length are converted in full
      {Url(("p://S1/" + longIdentifier).c_str()), "vault://S1/" + longIdentifier, "S1", longIdentifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.url.ToUnicodeString()).substr(0, 40));
    _SEQUENCE_SEQUENCE_octet id = Id("stale bytes");
    ASSERT_EQ(KorOrbUrlUtils::FromUrlToVaultId(c.url, id), S_OK);
    EXPECT_EQ(Bytes(id), c.bytes);
    EXPECT_EQ(id.length(), c.bytes.size());
    KorOrbUrl back;
    ASSERT_EQ(KorOrbUrlUtils::FromVaultIdToUrl(id, back), S_OK);
    EXPECT_EQ(U8(back.GetProtocol()), "vault");
    EXPECT_EQ(U8(back.GetSite()), c.site);
    EXPECT_EQ(U8(back.GetIdentifier()), c.identifier);
    EXPECT_EQ(U8(back.GetSearchPart()), "");
  }
}

TEST(KorOrbUrlUtilsTest, RefusesTextsThatAreNoVaultId) {
  const std::string cases[] = {
      "",
      "v",
      "vault:",
      "vault:/",
      "vault://",
      "vault:///x",
      "vault://S1",
      "VAULT://S1/x",
      "http://S1/x",
      " vault://S1/x",
      std::string("\0vault://S1/x", 13),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE("id: '" + bytes + "'");
    KorOrbUrl url = Sentinel();
    EXPECT_EQ(KorOrbUrlUtils::FromVaultIdToUrl(Id(bytes), url), E_FAIL);
    EXPECT_TRUE(url == Sentinel());
  }
}

// An identifier that is `prefix` followed by a 36-character UUID text; answers the UUID text.
std::string LeafAfter(const std::string& identifier, const std::string& prefix) {
  EXPECT_EQ(identifier.size(), prefix.size() + KorUuid::kTextLength) << identifier;
  EXPECT_EQ(identifier.substr(0, prefix.size()), prefix) << identifier;
  const std::string leaf = identifier.size() > prefix.size() ? identifier.substr(prefix.size()) : "";
  KorUuid uuid;
  EXPECT_TRUE(KorUuid::FromText(leaf, &uuid)) << identifier;
  EXPECT_FALSE(uuid.IsNull());
  return leaf;
}

struct MergeCase {
  const char* reference;  // identifier of the reference
  const char* pattern;    // identifier of the pattern
  const char* result;     // the identifier, or what precedes the new leaf
  bool leaf;
};

TEST(KorOrbUrlUtilsTest, MergesPatternUnderReference) {
  const MergeCase cases[] = {
      {"root", "x//y/", "root/x/y/", true},
      {"root", "x", "root/x", false},
      {"root", "root/sub", "root/sub", false},
      {"root", "root", "root/", true},
      {"root", "", "root/", true},
      {"root", "/x", "root/x", false},
      {"root", "//x//y", "root/x/y", false},
      {"root", "//x//", "root/x/", true},
      {"root", "/", "root/", true},
      {"root", "root/", "root/", true},
      {"root", "root/a/", "root/a/", true},
      {"root", "rootless", "root/", true},  // starts with the reference's text: a leaf under it
      {"a/b", "a/b/c", "a/b/c", false},
      // an empty reference identifier is found at the start of every pattern
      {"", "", "", true},
      {"", "x", "", true},
      {"", "/x", "", true},
      {"", "/x/y", "/x/y", false},
      {"", "/x/", "/x/", true},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(std::string("reference '") + c.reference + "', pattern '" + c.pattern + "'");
    const KorOrbUrl ref(KorArkKeyString("cache"), KorArkKeyString("site1"), KorUnicodeString(c.reference),
                        KorUnicodeString("r=1"));
    const KorOrbUrl pattern(KorArkKeyString("other"), KorArkKeyString("elsewhere"),
                            KorUnicodeString(c.pattern), KorUnicodeString("p=1"));
    KorOrbUrl out = Sentinel();
    ASSERT_EQ(KorOrbUrlUtils::MergeUrlFromReference(pattern, ref, out), S_OK);
    EXPECT_EQ(U8(out.GetProtocol()), "cache");
    EXPECT_EQ(U8(out.GetSite()), "site1");
    EXPECT_EQ(U8(out.GetSearchPart()), "");
    EXPECT_EQ(out.GetUsePolicy(), 0);
    if (c.leaf) {
      LeafAfter(U8(out.GetIdentifier()), c.result);
    } else {
      EXPECT_EQ(U8(out.GetIdentifier()), c.result);
    }
  }
}

TEST(KorOrbUrlUtilsTest, MergesGiveFreshLeavesEachTime) {
  const KorOrbUrl reference = Url("cache://site1/root");
  const KorOrbUrl pattern = Url("p://s/dir/");
  std::set<std::string> leaves;
  for (int i = 0; i < 8; ++i) {
    KorOrbUrl out;
    KorOrbUrlUtils::MergeUrlFromReference(pattern, reference, out);
    leaves.insert(LeafAfter(U8(out.GetIdentifier()), "root/dir/"));
  }
  EXPECT_EQ(leaves.size(), 8u);
}

TEST(KorOrbUrlUtilsTest, MergeIntoItsOwnArguments) {
  KorOrbUrl url = Url("p://s/x");
  KorOrbUrlUtils::MergeUrlFromReference(url, Url("cache://site1/root"), url);
  EXPECT_EQ(U8(url.ToUnicodeString()), "cache://site1/root/x");
  KorOrbUrl reference = Url("cache://site1/root");
  KorOrbUrlUtils::MergeUrlFromReference(Url("p://s/y"), reference, reference);
  EXPECT_EQ(U8(reference.ToUnicodeString()), "cache://site1/root/y");
}

TEST(KorOrbUrlUtilsTest, CompareOrdersByProtocolFirstAndSeesTheSearchPart) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"a://z/z", "b://a/a", -1},  // protocol decides before site and identifier
      {"p://a/z", "p://b/a", -1},  // then the site
      {"p://s/a", "p://s/b", -1},  // then the identifier
      {"p://s/a?k=1", "p://s/a?k=2", -1}, {"p://s/a?k=1", "p://s/a", 1},
      {"p://s/a?k=1", "p://s/a?k=1", 0},  {"P://s/a", "p://s/a", -1},  // code-unit order, case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int ab = KorOrbUrlUtils::CompareURL(Url(c.a), Url(c.b));
    const int ba = KorOrbUrlUtils::CompareURL(Url(c.b), Url(c.a));
    EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
    EXPECT_EQ((ba > 0) - (ba < 0), -c.sign);
    if (c.sign == 0) {
      EXPECT_EQ(KorOrbUrlUtils::ComputeHashKey(Url(c.a)), KorOrbUrlUtils::ComputeHashKey(Url(c.b)));
    }
  }
  // Unlike the URL's own order, URLs differing only in their search parts are not equal here.
  EXPECT_EQ(Url("p://s/a?k=1").Compare(Url("p://s/a?k=2")), 0);
}

TEST(KorOrbUrlUtilsTest, HashIsTheSumOfTheFourTextHashes) {
  const KorOrbUrl url = Url("pel://site1/a/b?k=v");
  const unsigned int expected =
      KorUnicodeString("k=v").ComputeHashKey() + KorUnicodeString("a/b").ComputeHashKey() +
      KorUnicodeString("site1").ComputeHashKey() + KorUnicodeString("pel").ComputeHashKey();
  EXPECT_EQ(KorOrbUrlUtils::ComputeHashKey(url), expected);
  EXPECT_NE(KorOrbUrlUtils::ComputeHashKey(url), KorOrbUrlUtils::ComputeHashKey(Url("pel://site1/a/b?k=w")));
}

TEST(KorOrbUrlUtilsTest, SimpleHashTableCallbacks) {
  KorOrbUrl a = Url("p://s/a?k=1");
  KorOrbUrl sameAsA = Url("p://s/a?k=1");
  KorOrbUrl otherSearch = Url("p://s/a?k=2");
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTCompareUrl(nullptr, nullptr), 0);
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTCompareUrl(&a, nullptr), 0);
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTCompareUrl(nullptr, &a), 0);
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTCompareUrl(&a, &sameAsA), 1);
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTCompareUrl(&a, &otherSearch), 0);
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTComputeHashKey(nullptr), 0u);
  EXPECT_EQ(KorOrbUrlUtils::SimpleHTComputeHashKey(&a), KorOrbUrlUtils::ComputeHashKey(a));

  // In the table they serve: an equal copy finds the record, a URL differing in its search part does not.
  KorSysSimpleHashTable table(4, &KorOrbUrlUtils::SimpleHTComputeHashKey,
                              &KorOrbUrlUtils::SimpleHTCompareUrl);
  ASSERT_EQ(table.Insert(&a), S_OK);
  EXPECT_EQ(table.Insert(&sameAsA), E_FAIL);
  EXPECT_EQ(table.Insert(&otherSearch), S_OK);
  KorOrbUrl probe = Url("p://s/a?k=1");
  EXPECT_EQ(table.Locate(&probe), &a);
}

}  // namespace
