// "pel" URLs from server records, and physical URLs of URLs that need no vault site.
#include "OrbUtils/KorOrbUrlExposedServices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

// The parameters follow the record's element order, in which part 3 comes before part 2.
// Record("a", "b", "c", ...) therefore sets PlmIdPart3 to "b" and PlmIdPart2 to "c", and the URL,
// written in numeric order, reads (a,c,b,...).
KorPelUrlData Record(const char* p1, const char* p3, const char* p2, const char* p4, const char* p5,
                     const char* site, const char* tail) {
  KorPelUrlData data;
  data.PlmIdPart1 = p1;
  data.PlmIdPart3 = p3;
  data.PlmIdPart2 = p2;
  data.PlmIdPart4 = p4;
  data.PlmIdPart5 = p5;
  data.Site = site;
  data.Tail = tail;
  return data;
}

TEST(KorPelUrlDataTest, DefaultIsEmptyAndCopiesAndMovesTakeEveryField) {
  const KorPelUrlData empty;
  for (const KorUnicodeString* field : {&empty.PlmIdPart1, &empty.PlmIdPart3, &empty.PlmIdPart2,
                                        &empty.PlmIdPart4, &empty.PlmIdPart5, &empty.Site, &empty.Tail}) {
    EXPECT_TRUE(field->IsEmpty());
  }
  const KorPelUrlData original = Record("1", "3", "2", "4", "5", "s", "t");
  KorPelUrlData copy(original);
  KorPelUrlData assigned;
  // The assignment has to come before the move below, which may leave the copy without its values.
  assigned = copy;
  KorPelUrlData moved(std::move(copy));
  for (const KorPelUrlData* data : {&assigned, &moved}) {
    // Each field holds a different character, so a field that is lost or swapped changes the
    // joined text.
    EXPECT_EQ(U8(data->PlmIdPart1 + data->PlmIdPart3 + data->PlmIdPart2 + data->PlmIdPart4 +
                 data->PlmIdPart5 + data->Site + data->Tail),
              "13245st");
  }
}

// The built URL is checked as whole text and again by its parts. The site ends at the first "/"
// after "://", and the identifier ends at "?", so the tail "x?y=1" gives an identifier ending in
// "/x" and the search part "y=1".
TEST(KorOrbUrlExposedServicesTest, BuildsPelUrlsFromRecords) {
  struct Case {
    KorPelUrlData data;
    const char* text;
    const char* site;
    const char* identifier;
    const char* search;
  } cases[] = {
      // the record's second field (third element) is written third, its third field second
      {Record("a", "b", "c", "d", "e", "srv", "f.bin"), "pel://srv/PLMIDv2(a,c,b,d,e)/f.bin", "srv",
       "PLMIDv2(a,c,b,d,e)/f.bin", ""},
      {Record("a", "b", "c", "d", "e", "srv", "x?y=1"), "pel://srv/PLMIDv2(a,c,b,d,e)/x?y=1", "srv",
       "PLMIDv2(a,c,b,d,e)/x", "y=1"},
      {Record("a", "b", "c", "d", "e", "", "t"), "pel:///PLMIDv2(a,c,b,d,e)/t", "", "PLMIDv2(a,c,b,d,e)/t",
       ""},
      {Record("", "", "", "", "", "srv", ""), "pel://srv/PLMIDv2(,,,,)/", "srv", "PLMIDv2(,,,,)/", ""},
      // nothing is escaped: a "/" in a field moves the site boundary
      {Record("a", "b", "c", "d", "e", "s/t", "u"), "pel://s/t/PLMIDv2(a,c,b,d,e)/u", "s",
       "t/PLMIDv2(a,c,b,d,e)/u", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The target starts with a protocol, site, identifier and search part of its own, so a part
    // that is not replaced would show up, such as a leftover "z" in the search part.
    KorOrbUrl url(KorUnicodeString("old://x/y?z"));
    ASSERT_EQ(KorOrbUrlExposedServices().CreatePelUrlFromData(c.data, url), S_OK);
    EXPECT_EQ(U8(url.ToUnicodeString()), c.text);
    EXPECT_EQ(U8(url.GetProtocol()), "pel");
    EXPECT_EQ(U8(url.GetSite()), c.site);
    EXPECT_EQ(U8(url.GetIdentifier()), c.identifier);
    EXPECT_EQ(U8(url.GetSearchPart()), c.search);
  }
}

TEST(KorOrbUrlExposedServicesTest, UrlsOtherThanPWAreTheirOwnPhysicalUrl) {
  // The protocol must be exactly "PW" to need a site: the lower-case "pw" and the longer "PWX" are
  // passed through too.
  for (const char* protocol : {"file", "pw", "PWX", "AW", "pel"}) {
    SCOPED_TRACE(protocol);
    KorOrbUrl url(KorArkKeyString(protocol), KorArkKeyString("C:"), KorUnicodeString("dir/a.txt"), 3);
    KorOrbUrl physical(KorUnicodeString("stale://x/y"));
    // S_FALSE is still a success code; it tells the caller that the output is just a copy of the
    // input.
    EXPECT_EQ(KorOrbUrlExposedServices().GetPhysicalUrlPath(url, physical), S_FALSE);
    EXPECT_TRUE(physical == url);
    // The policy is checked by itself because it does not appear in the URL's text.
    EXPECT_EQ(physical.GetUsePolicy(), 3);
  }
}

}  // namespace
