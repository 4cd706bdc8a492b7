/*
 * Checks how a URL text is split into protocol, site, identifier and search part and joined again,
 * and how the resulting values are copied, moved, compared and hashed. The parsing tests feed
 * texts in and read the parts back through the getters and both printing calls. The comparison
 * tests then fix which parts count: equality and the hash include the search part, the order
 * leaves it out, and the use policy takes part in none of them. Later tests read the search part
 * as a key/value table, print from several threads and put URLs into arrays, which rely on that
 * same order and hash.
 */
#include "OrbUtils/KorOrbUrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbReport.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrlKey.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/KorArk/KorArkArray.h"

namespace {

// Gives narrow text, so that expectations can be written as char literals and a failure prints
// readable strings.
std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

// One text with the parts expected from it. `set` being false does not mean that the parts are
// empty: "://x/y" has no protocol and so is unset, yet yields site "x" and identifier "y".
// `textForm` is "fail" for an unset URL.
struct ParseCase {
  const char* text;
  bool set;
  const char* protocol;
  const char* site;
  const char* identifier;
  const char* search;
  const char* textForm;
};

TEST(KorOrbUrlTest, ParsesTextForm) {
  const ParseCase cases[] = {
      {"pel://site1/a/b/c.txt?v=2&x=y", true, "pel", "site1", "a/b/c.txt", "v=2&x=y",
       "pel://site1/a/b/c.txt?v=2&x=y"},
      {"file:///C:/dir/a.txt", true, "file", "", "C:/dir/a.txt", "", "file:///C:/dir/a.txt"},
      {"pel://server", true, "pel", "", "", "", "pel:///"},
      {"pel://", true, "pel", "", "", "", "pel:///"},
      {"p:///", true, "p", "", "", "", "p:///"},
      {"", false, "", "", "", "", "fail"},
      {"no-protocol/a/b?x=1", false, "", "", "", "", "fail"},
      {"pel:/", false, "", "", "", "", "fail"},
      {"pel:", false, "", "", "", "", "fail"},
      {":", false, "", "", "", "", "fail"},
      {"://", false, "", "", "", "", "fail"},
      {"://x/y", false, "", "x", "y", "", "fail"},
      {"?", false, "", "", "", "", "fail"},
      {"p://s/id?", true, "p", "s", "id", "", "p://s/id"},
      {"p://s/?", true, "p", "s", "", "", "p://s/"},
      {"p://s/id?a=1?b=2", true, "p", "s", "id", "a=1?b=2", "p://s/id?a=1?b=2"},
      {"p://s?x/id?k", true, "p", "s?x", "id", "k", "p://s?x/id?k"},
      {"p://s?x", true, "p", "", "", "", "p:///"},
      {"a://b://c/d", true, "a", "b:", "/c/d", "", "a://b://c/d"},
      {"a:/://s/i", true, "a:/", "s", "i", "", "a:/://s/i"},
      {"p://s/i%20d?k=%26", true, "p", "s", "i%20d", "k=%26", "p://s/i%20d?k=%26"},
      {"p://s\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x98\x80?\xC3\xBC=1", true, "p", "s\xC3\xA9",
       "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xBC=1", "p://s\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x98\x80?\xC3\xBC=1"},
      // Remote-fetch addresses become "pavo" URLs whose identifier is the whole text.
      {"https://apavo1/objects/1?k=v", true, "pavo", "", "https://apavo1/objects/1?k=v", "k=v",
       "pavo:///https://apavo1/objects/1?k=v?k=v"},
      {"http://pavo/objects/1", true, "pavo", "", "http://pavo/objects/1", "",
       "pavo:///http://pavo/objects/1"},
      {"https://abc1/objects/1?k=v", true, "https", "abc1", "objects/1", "k=v", "https://abc1/objects/1?k=v"},
      {"HTTPS://apavo1/o", true, "HTTPS", "apavo1", "o", "", "HTTPS://apavo1/o"},
      {"ftp://apavo1/o", true, "ftp", "apavo1", "o", "", "ftp://apavo1/o"},
      {"https://x/pavo", true, "https", "x", "pavo", "", "https://x/pavo"},
      {"https://pavo", true, "https", "", "", "", "https:///"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    KorOrbUrl url{KorUnicodeString(c.text)};
    EXPECT_EQ(url.IsSet(), c.set ? 1 : 0);
    EXPECT_EQ(U8(url.GetProtocol()), c.protocol);
    EXPECT_EQ(U8(url.GetProtocolKeyString().asCUS()), c.protocol);
    EXPECT_EQ(U8(url.GetSite()), c.site);
    EXPECT_EQ(U8(url.GetIdentifier()), c.identifier);
    EXPECT_EQ(U8(url.GetSearchPart()), c.search);
    EXPECT_EQ(url.GetUsePolicy(), 0);
    // The old content shows that the output is overwritten even when the answer is S_FALSE.
    // S_FALSE counts as success for SUCCEEDED(), so a caller testing only for failure would take
    // "fail" for a URL text.
    KorUnicodeString out("stale");
    EXPECT_EQ(url.ConvertToString(out), c.set ? S_OK : S_FALSE);
    EXPECT_EQ(U8(out), c.textForm);
    EXPECT_EQ(U8(url.ToUnicodeString()), c.textForm);
  }
}

// The text's buffer may hold stale characters after its end; the parser must not see them.
TEST(KorOrbUrlTest, NeverReadsPastTheEndOfTheText) {
  using namespace std::string_literals;
  struct Case {
    std::u16string buffer;
    int length;
    const char* site;
    const char* identifier;
  } cases[] = {
      {u"pel://server\0/identifier?k=v"s, 12, "", ""},
      {u"pel://site/id\0?k=v/more"s, 13, "site", "id"},
      {u"pel://\0x/y?z/more/text"s, 6, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Works on its own copy because the table is const. Shrinking writes a zero at the new end and
    // leaves the later units in the buffer; the move below hands that buffer on, whereas a copy
    // would hold only the shortened text.
    std::u16string units(c.buffer);
    units.resize(static_cast<std::size_t>(c.length));
    KorOrbUrl url{KorUnicodeString(std::move(units))};
    EXPECT_EQ(U8(url.GetProtocol()), "pel");
    EXPECT_EQ(U8(url.GetSite()), c.site);
    EXPECT_EQ(U8(url.GetIdentifier()), c.identifier);
    EXPECT_EQ(U8(url.GetSearchPart()), "");
  }
}

// Every prefix of these texts, parsed from a buffer that still holds the rest of the text behind the
// terminating zero, gives the same URL as a clean copy of the prefix.
TEST(KorOrbUrlTest, EveryPrefixParsesAsItsCleanCopy) {
  const char16_t* texts[] = {u"pel://site1/a/b/c.txt?v=2&x=y", u"file:///C:/dir/a.txt",
                             u"https://apavo1/objects/1?k=v", u"a://b://c/d?e?f", u"://x/y?z"};
  for (const char16_t* text : texts) {
    const std::u16string full(text);
    // The bounds take in both the empty prefix and the whole text, so each separator is also cut
    // in the middle, as in "pel:/".
    for (std::size_t length = 0; length <= full.size(); ++length) {
      SCOPED_TRACE(U8(KorUnicodeString(full.substr(0, length))));
      std::u16string stale(full);
      stale.resize(length);  // keeps the buffer: the rest of the text stays behind the zero
      KorOrbUrl parsed{KorUnicodeString(std::move(stale))};
      KorOrbUrl clean{KorUnicodeString(full.substr(0, length))};
      // No literal expectations here: the clean copy is the reference, so a difference can come
      // only from what lies behind the terminating zero.
      EXPECT_EQ(parsed.IsSet(), clean.IsSet());
      EXPECT_EQ(U8(parsed.GetProtocol()), U8(clean.GetProtocol()));
      EXPECT_EQ(U8(parsed.GetSite()), U8(clean.GetSite()));
      EXPECT_EQ(U8(parsed.GetIdentifier()), U8(clean.GetIdentifier()));
      EXPECT_EQ(U8(parsed.GetSearchPart()), U8(clean.GetSearchPart()));
    }
  }
}

TEST(KorOrbUrlTest, ProtocolIsInterned) {
  KorOrbUrl a{KorUnicodeString("pel://s/a")};
  KorOrbUrl b{KorUnicodeString("pel://t/b")};
  EXPECT_TRUE(a.GetProtocolKeyString() == b.GetProtocolKeyString());
  EXPECT_TRUE(a.GetProtocolKeyString() == KorArkKeyString("pel"));
  EXPECT_TRUE(a.GetSiteKeyString() == KorArkKeyString("s"));
  // A URL built from nothing has the null key string as its protocol, and its site can still be
  // asked for its length, which is 0.
  EXPECT_TRUE(KorOrbUrl().GetProtocolKeyString() == KorArkKeyString::null());
  EXPECT_EQ(KorOrbUrl().GetSiteKeyString().length(), 0);
}

TEST(KorOrbUrlTest, ConstructorsFromParts) {
  KorOrbUrl withSearch(KorArkKeyString("pel"), KorArkKeyString("s1"), "a/b", "k=v");
  EXPECT_EQ(U8(withSearch.ToUnicodeString()), "pel://s1/a/b?k=v");
  EXPECT_EQ(withSearch.GetUsePolicy(), 0);

  KorOrbUrl plain(KorArkKeyString("pel"), KorArkKeyString("s1"), "a/b");
  EXPECT_EQ(U8(plain.ToUnicodeString()), "pel://s1/a/b");
  EXPECT_EQ(U8(plain.GetSearchPart()), "");

  // The cast keeps the fourth argument away from the constructor that takes a search text in that
  // place. The policy is not part of the printed text, and a null site prints as nothing, hence
  // three slashes.
  KorOrbUrl withPolicy(KorArkKeyString("pel"), KorArkKeyString::null(), "a", static_cast<unsigned char>(7));
  EXPECT_EQ(withPolicy.GetUsePolicy(), 7);
  EXPECT_EQ(U8(withPolicy.ToUnicodeString()), "pel:///a");

  KorOrbUrl unset;
  EXPECT_EQ(unset.IsSet(), 0);
  EXPECT_EQ(U8(unset.ToUnicodeString()), "fail");
  // The protocol alone decides whether a URL is set; a site and an identifier do not make up for a
  // null one.
  KorOrbUrl noProtocol(KorArkKeyString::null(), KorArkKeyString("s"), "id");
  EXPECT_EQ(noProtocol.IsSet(), 0);
  EXPECT_EQ(U8(noProtocol.ToUnicodeString()), "fail");
}

TEST(KorOrbUrlTest, CopyAndAssignmentKeepTheUsePolicy) {
  // 200 lies above 127, so a policy passed through a signed 8-bit type on the way would come back
  // as -56.
  KorOrbUrl original(KorArkKeyString("pel"), KorArkKeyString("s"), "id", static_cast<unsigned char>(200));
  KorOrbUrl copy(original);
  EXPECT_EQ(copy.GetUsePolicy(), 200);
  EXPECT_TRUE(copy == original);
  // The target starts with a search part of its own. Assignment has to replace that too, or the
  // text below would end in "?y=1".
  KorOrbUrl assigned{KorUnicodeString("file:///x?y=1")};
  assigned = original;
  EXPECT_EQ(assigned.GetUsePolicy(), 200);
  EXPECT_EQ(U8(assigned.ToUnicodeString()), "pel://s/id");
}

// Arrays of these values grow by moving their elements, never by copying them.
static_assert(std::is_nothrow_move_constructible_v<KorOrbUrl> && std::is_nothrow_move_assignable_v<KorOrbUrl>);
// Growth code in the style of std::move_if_noexcept falls back to copying when a move may throw.
// These checks stop the build if a new member takes the guarantee away.
static_assert(std::is_nothrow_move_constructible_v<KorOrbUrlKey>);
static_assert(std::is_nothrow_move_constructible_v<KorOrbReport>);
static_assert(std::is_nothrow_move_constructible_v<KorOrbStreamDownloadError>);
static_assert(std::is_nothrow_move_constructible_v<KorMD5>);

TEST(KorOrbUrlTest, MovesTakeTheStringsOver) {
  // The texts are long on purpose: a string class may keep short ones inside the object, where the
  // characters change address with each move and the pointer checks below would fail.
  const std::string id(100, 'i'), search(100, 's');
  KorOrbUrl url(KorUnicodeString("pel://" + std::string(50, 'h') + "/" + id + "?" + search));
  // The addresses are noted before the move. EXPECT_EQ on char16_t pointers compares addresses,
  // not characters, so it proves that the buffer itself changed owner.
  const char16_t* identifier = url.GetIdentifier().ConvertToWChar();
  const char16_t* searchPart = url.GetSearchPart().ConvertToWChar();
  KorOrbUrl moved(std::move(url));
  EXPECT_EQ(moved.GetIdentifier().ConvertToWChar(), identifier);
  EXPECT_EQ(moved.GetSearchPart().ConvertToWChar(), searchPart);
  KorOrbUrl assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.GetIdentifier().ConvertToWChar(), identifier);
  EXPECT_EQ(assigned.ToUnicodeString().ConvertToChar(), "pel://" + std::string(50, 'h') + "/" + id + "?" + search);

  // The array grows without copying its URLs.
  KorArkArray<KorOrbUrl> urls;
  urls.Append(std::move(assigned));
  // A hundred further elements force the array to grow; the first URL must still own the buffer
  // noted at the start.
  for (int i = 0; i < 100; ++i) urls.Append(KorOrbUrl());
  EXPECT_EQ(urls[0].GetIdentifier().ConvertToWChar(), identifier);
}

TEST(KorOrbUrlTest, SiteTextConstructorTakesTheIdentifierOver) {
  KorUnicodeString identifier(std::string(80, 'n'));
  const char16_t* units = identifier.ConvertToWChar();
  // The site comes as plain text here instead of a key string. The comparison below shows that the
  // result equals the URL built with an interned site.
  const KorOrbUrl url(KorArkKeyString("file"), KorUnicodeString("home"), std::move(identifier));
  EXPECT_EQ(url.GetIdentifier().ConvertToWChar(), units);
  EXPECT_EQ(url.ToUnicodeString().ConvertToChar(), "file://home/" + std::string(80, 'n'));
  EXPECT_EQ(url, KorOrbUrl(KorArkKeyString("file"), KorArkKeyString("home"), KorUnicodeString(std::string(80, 'n'))));
  EXPECT_EQ(url.GetUsePolicy(), 0);
  EXPECT_TRUE(url.GetSearchPart().IsEmpty());
}

// Two URLs that differ only in policy count as the same value, so a collection keyed by URL does
// not tell them apart.
TEST(KorOrbUrlTest, UsePolicyTakesNoPartInComparisons) {
  KorOrbUrl a(KorArkKeyString("pel"), KorArkKeyString("s"), "id", static_cast<unsigned char>(1));
  KorOrbUrl b(KorArkKeyString("pel"), KorArkKeyString("s"), "id", static_cast<unsigned char>(9));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_EQ(a.Compare(b), 0);
  EXPECT_EQ(a.Hash(), b.Hash());
}

// Compare() answering 0 therefore cannot stand in for ==: "v=1" and "v=2" compare as 0 and are
// still unequal.
TEST(KorOrbUrlTest, SearchPartCountsForEqualityButNotForOrder) {
  KorOrbUrl a{KorUnicodeString("pel://s/id?v=1")};
  KorOrbUrl b{KorUnicodeString("pel://s/id?v=2")};
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  EXPECT_EQ(a.Compare(b), 0);
  // The hash is a sum in which the other three terms are equal here, so the totals differ exactly
  // when the search hashes do. This precondition must hold for the next line to mean anything.
  ASSERT_NE(a.GetSearchPart().ComputeHashKey(), b.GetSearchPart().ComputeHashKey());
  EXPECT_NE(a.Hash(), b.Hash());
}

TEST(KorOrbUrlTest, DifferentUrlsAreUnequalAndOrdered) {
  // No text has a search part, because Compare leaves it out and two such URLs would come out as 0
  // without being the same. The empty text brings an unset URL into the order.
  const char* texts[] = {
      "pel://s/id", "file://s/id", "pel://t/id", "pel://s/id2", "pel:///id", "pel://s/Id", ""};
  for (const char* x : texts) {
    for (const char* y : texts) {
      SCOPED_TRACE(std::string(x) + " vs " + y);
      // Braces are needed: with parentheses this line would declare a function taking a parameter
      // named `x`.
      KorOrbUrl a{KorUnicodeString(x)};
      KorOrbUrl b{KorUnicodeString(y)};
      // One side must be a std::string; comparing the two char pointers would compare addresses.
      const bool same = std::string(x) == y;
      EXPECT_EQ(a == b, same ? 1 : 0);
      EXPECT_EQ(a != b, same ? 0 : 1);
      EXPECT_EQ(a.Compare(b) == 0, same);
      // Only the opposite signs are checked, since which of two sites or protocols comes first
      // depends on their key strings.
      EXPECT_EQ(a.Compare(b) < 0, b.Compare(a) > 0);
      if (same) {
        EXPECT_EQ(a.Hash(), b.Hash());
      }
    }
  }
}

// Reduces a comparison result to -1, 0 or 1, as Compare is relied on for its sign and not for its
// size.
int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(KorOrbUrlTest, OrderIsIdentifierThenSiteThenProtocol) {
  // The identifier decides before site and protocol.
  KorOrbUrl a{KorUnicodeString("zz://zz/a")};
  KorOrbUrl b{KorUnicodeString("aa://aa/b")};
  EXPECT_LT(a.Compare(b), 0);
  EXPECT_GT(b.Compare(a), 0);

  // Equal identifiers: sites in the order of their interned key strings, then protocols likewise.
  const std::pair<const char*, const char*> sites[] = {
      {"a", "b"}, {"b", "a"}, {"", "x"}, {"site1", "site2"}, {"long-site-name", "s"}, {"x", "x"}};
  for (const auto& [s1, s2] : sites) {
    SCOPED_TRACE(std::string(s1) + " / " + s2);
    KorOrbUrl u1(KorArkKeyString("zz"), KorArkKeyString(s1), "id");
    KorOrbUrl u2(KorArkKeyString("aa"), KorArkKeyString(s2), "id");
    // The expected order is asked of the key strings rather than written down, because it need not
    // be alphabetical. For the pair "x", "x" the sites tie and the protocols "zz" and "aa" decide.
    // The result is used without Sign(), so HashCompare has to answer exactly -1, 0 or 1.
    const int siteOrder = KorArkKeyString::HashCompare(KorArkKeyString::put(s1), KorArkKeyString::put(s2));
    const int expected = siteOrder != 0 ? siteOrder : KorArkKeyString::HashCompare("zz", "aa");
    EXPECT_EQ(Sign(u1.Compare(u2)), expected);
    EXPECT_EQ(Sign(u2.Compare(u1)), -expected);
  }
}

TEST(KorOrbUrlTest, HashIsTheWrappingSumOfTheFieldHashes) {
  const char* texts[] = {"pel://site1/a/b/c.txt?v=2&x=y", "file:///C:/dir/a.txt", "", "://x/y"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    KorOrbUrl url{KorUnicodeString(text)};
    // Unsigned addition wraps round without error, so the order of the terms does not matter. The
    // protocol's term is the hash held by its key string; the use policy has no term, which keeps
    // URLs that compare equal on equal hashes.
    const unsigned int expected = url.GetSearchPart().ComputeHashKey() +
                                  url.GetIdentifier().ComputeHashKey() + url.GetSite().ComputeHashKey() +
                                  url.GetProtocolKeyString().GetHashKey();
    EXPECT_EQ(url.Hash(), expected);
  }
}

// Lists the table as sorted "key=value" texts, so that expectations do not depend on the table's
// own order. The key list counts from 1, unlike the arrays further down. A key without a value
// shows as "flag=", and an empty key sorts first because "=" comes before the letters.
std::vector<std::string> TableEntries(const KorOrbUnicodeStringHashtable& table) {
  KorListValKorUnicodeString keys;
  table.Keys(keys);
  std::vector<std::string> entries;
  for (int i = 1; i <= keys.Size(); ++i) {
    KorUnicodeString value;
    EXPECT_EQ(table.GetString(keys[i], value), S_OK);
    entries.push_back(U8(keys[i]) + "=" + U8(value));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(KorOrbUrlTest, SearchPartAsTable) {
  // Pieces are separated by "&" and empty ones are skipped, so "a=1&&b=2&" gives two entries. For
  // a repeated key the first value stays: "a=1&a=2" gives "a=1". Nothing is decoded, so "%20"
  // remains as written.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"p://s/id?v=2&x=y", {"v=2", "x=y"}},
      {"p://s/id", {}},
      {"p://s/id?", {}},
      {"p://s/id?a=1&b=x%20y", {"a=1", "b=x%20y"}},
      {"p://s/id?a=1&a=2", {"a=1"}},
      {"p://s/id?a=1&&b=2&", {"a=1", "b=2"}},
      {"p://s/id?&a=1", {"a=1"}},
      {"p://s/id?flag&k=v", {"flag=", "k=v"}},
      {"p://s/id?a=b=c", {"a=b=c"}},
      {"p://s/id?a=1?b=2", {"a=1?b=2"}},
      {"p://s/id?a=1&=b&b=2", {"=b", "a=1", "b=2"}},  // an empty key stays empty
      {"p://s/id?=", {"="}},
      {"https://apavo1/objects/1?k=v", {"k=v"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // A new table for each row, because entries already present would be kept and mix with the
    // next result.
    KorOrbUnicodeStringHashtable table;
    EXPECT_EQ(KorOrbUrl(KorUnicodeString(text)).GetSearchPartAsHashtable(table), S_OK);
    EXPECT_EQ(TableEntries(table), expected);
  }
}

// An existing key wins over the URL's value: "a" stays "old" and only "b" is added. A caller
// wanting just the URL's entries must pass an empty table.
TEST(KorOrbUrlTest, SearchPartKeepsEntriesTheTableAlreadyHolds) {
  KorOrbUnicodeStringHashtable table;
  ASSERT_EQ(table.PutString("a", "old"), S_OK);
  EXPECT_EQ(KorOrbUrl(KorUnicodeString("p://s/id?a=1&b=2")).GetSearchPartAsHashtable(table), S_OK);
  EXPECT_EQ(TableEntries(table), (std::vector<std::string>{"a=old", "b=2"}));
}

TEST(KorOrbUrlTest, SeparatorsAreCreatedOnce) {
  // Compares addresses: both calls must return a reference to the same object.
  EXPECT_EQ(&KorOrbUrl::ProtocolSeparator(), &KorOrbUrl::ProtocolSeparator());
  EXPECT_EQ(U8(KorOrbUrl::ProtocolSeparator()), "://");
  EXPECT_EQ(U8(KorOrbUrl::SiteSeparator()), "/");
  EXPECT_EQ(U8(KorOrbUrl::SearchSeparator()), "?");
}

TEST(KorOrbUrlTest, ParsesAndPrintsFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while threads run. Each thread writes
    // only its own element of `mismatches`, so no lock is needed.
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 200; ++i) {
        // The 17 protocol names are shared by the threads, so the same key strings are requested
        // at the same time, while the site differs per thread.
        const std::string text = "proto" + std::to_string(i % 17) + "://site" + std::to_string(t) + "/id" +
                                 std::to_string(i) + "?k=" + std::to_string(i);
        KorOrbUrl url{KorUnicodeString(text)};
        if (url.ToUnicodeString().ConvertToChar() != text) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  // Joining comes before the counts are read, and also keeps `mismatches` alive for as long as a
  // thread refers to it.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(KorOrbUrlTest, ArraysUseTheUrlOrderAndHash) {
  KorArkArray<KorOrbUrl> urls{KorOrbUrl(KorUnicodeString("pel://s/a")),
                              KorOrbUrl(KorUnicodeString("pel://s/b?x=1"))};
  // Locate goes through Compare, which ignores the search part.
  EXPECT_EQ(urls.Locate(KorOrbUrl(KorUnicodeString("pel://s/b?x=2"))), 1);
  // Another site makes another URL in the order, and a missing element is answered with -1.
  EXPECT_EQ(urls.Locate(KorOrbUrl(KorUnicodeString("pel://t/b"))), -1);
  EXPECT_EQ(KorArkDefaultCollecManager<KorOrbUrl>::Hash(urls[1]), urls[1].Hash());
  EXPECT_EQ(Sign(KorArkDefaultCollecManager<KorOrbUrl>::Compare(urls[0], urls[1])),
            Sign(urls[0].Compare(urls[1])));

  KorArkArray<KorOrbUrl> same(urls);
  // Holds just the first element of `urls`; an array that is the beginning of another sorts before
  // it.
  KorArkArray<KorOrbUrl> shorter{urls[0]};
  using ArrayManager = KorArkDefaultCollecManager<KorArkArray<KorOrbUrl>>;
  EXPECT_EQ(ArrayManager::Compare(urls, same), 0);
  EXPECT_EQ(ArrayManager::Hash(urls), ArrayManager::Hash(same));
  EXPECT_LT(ArrayManager::Compare(shorter, urls), 0);
  EXPECT_GT(ArrayManager::Compare(urls, shorter), 0);
  EXPECT_NE(ArrayManager::Hash(urls), ArrayManager::Hash(shorter));

  KorArkArray<KorArkArray<KorOrbUrl>> arrays{shorter, urls};
  // `same` is a separate copy, so finding it at index 1 shows that nested arrays are matched by
  // content and not by address.
  EXPECT_EQ(arrays.Locate(same), 1);
}

}  // namespace
