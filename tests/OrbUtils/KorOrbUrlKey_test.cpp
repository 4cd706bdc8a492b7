/*
 * Checks how a URL behaves as a hash map key. The hash is built from the search part and the
 * identifier alone, while equality also looks at protocol and site, so unequal keys may share a
 * hash but equal keys must not differ in it. The use policy takes part in neither, yet the key
 * carries it along with the rest of the URL.
 */
#include "OrbUtils/KorOrbUrlKey.h"

#include <gtest/gtest.h>

namespace {

KorOrbUrlKey Key(const char* text) {
  return KorOrbUrlKey(KorOrbUrl(KorUnicodeString(text)));
}

TEST(KorOrbUrlKeyTest, HashIsShiftedSearchPartPlusIdentifier) {
  // The texts cover an empty search part after "?", a URL with a site only, and identifiers and
  // search parts outside ASCII.
  for (const char* text :
       {"pel://site1/a/b/c.txt?v=2&x=y", "file:///C:/dir/a.txt", "p://s/id?", "pel://server",
        "p://s/"
        "\xE2\x82\xAC"
        "/x?q="
        "\xC3\xA9"}) {
    SCOPED_TRACE(text);
    const KorOrbUrl url{KorUnicodeString(text)};
    // The sum is kept as unsigned int, so overflow wraps around instead of being undefined.
    const unsigned int expected =
        (url.GetSearchPart().ComputeHashKey() << 8) + url.GetIdentifier().ComputeHashKey();
    EXPECT_EQ(KorOrbUrlKey(url).HashFunc(), expected);
  }
}

TEST(KorOrbUrlKeyTest, EqualityTellsApartWhatTheHashIgnores) {
  // The sameHash column is exact in both directions: rows marked false also require that the two
  // hashes do not happen to collide.
  struct Case {
    const char* a;
    const char* b;
    bool sameHash;
    bool equal;
  } cases[] = {
      {"pel://s1/a/b?k=v", "pel://s1/a/b?k=v", true, true},
      {"pel://s1/a/b", "file://s1/a/b", true, false},  // protocol only
      {"pel://s1/a/b", "pel://s2/a/b", true, false},   // site only
      {"pel://s1/a/b", "pel:///a/b", true, false},     // empty site
      {"pel://s1/a/b?k=v", "pel://s1/a/b?k=w", false, false},
      {"pel://s1/a/b?k=v", "pel://s1/a/b", false, false},
      {"pel://s1/a/b", "pel://s1/a/B", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    const KorOrbUrlKey a = Key(c.a), b = Key(c.b);
    EXPECT_EQ(a.HashFunc() == b.HashFunc(), c.sameHash);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a != b, !c.equal);
    // Equality is asked from both sides, so it must be symmetric.
    EXPECT_EQ(b == a, c.equal);
  }
}

TEST(KorOrbUrlKeyTest, UsePolicyIsNotPartOfTheKey) {
  const KorOrbUrl plain(KorArkKeyString("pel"), KorArkKeyString("s1"), KorUnicodeString("a/b"));
  const KorOrbUrl marked(KorArkKeyString("pel"), KorArkKeyString("s1"), KorUnicodeString("a/b"),
                         static_cast<unsigned char>(7));
  const KorOrbUrlKey a(plain), b(marked);
  EXPECT_EQ(a.HashFunc(), b.HashFunc());
  EXPECT_TRUE(a == b);
  EXPECT_EQ(b.GetOrbUrl().GetUsePolicy(), 7) << "the key keeps the URL whole";
}

TEST(KorOrbUrlKeyTest, DefaultAndCopies) {
  const KorOrbUrlKey unset;
  // Two empty parts hash to 0, and 0 shifted plus 0 stays 0.
  EXPECT_EQ(unset.HashFunc(), 0u);
  EXPECT_FALSE(unset.GetOrbUrl().IsSet());
  EXPECT_TRUE(unset == KorOrbUrlKey());

  const KorOrbUrlKey original(KorOrbUrl(KorArkKeyString("pel"), KorArkKeyString("s1"),
                                        KorUnicodeString("x/y"), static_cast<unsigned char>(3)));
  KorOrbUrlKey copy(original);
  KorOrbUrlKey assigned;
  assigned = original;
  // Protocol, site and policy are read back one by one, because an equal hash would not reveal
  // their loss.
  for (const KorOrbUrlKey* k : {&copy, &assigned}) {
    EXPECT_TRUE(*k == original);
    EXPECT_EQ(k->HashFunc(), original.HashFunc());
    EXPECT_EQ(k->GetOrbUrl().GetProtocol(), KorUnicodeString("pel"));
    EXPECT_EQ(k->GetOrbUrl().GetSite(), KorUnicodeString("s1"));
    EXPECT_EQ(k->GetOrbUrl().GetIdentifier(), KorUnicodeString("x/y"));
    EXPECT_EQ(k->GetOrbUrl().GetUsePolicy(), 3);
  }
}

}  // namespace
