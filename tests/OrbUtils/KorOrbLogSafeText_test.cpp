// Log texts without secrets: URLs that can carry access keys lose their user information, query and
// fragment; every other URL keeps its text form to the byte.
#include "OrbUtils/KorOrbLogSafeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KorOrbUrl Url(const std::string& protocol, const std::string& site, const std::string& identifier,
              const std::string& search = "") {
  return KorOrbUrl(KorArkKeyString(protocol.c_str()),
                   site.empty() ? KorArkKeyString::null() : KorArkKeyString(site.c_str()),
                   KorUnicodeString(identifier), KorUnicodeString(search));
}

TEST(KorOrbUrlForLog, DropsSecretsOfPavoAndHttpUrlsOnly) {
  struct Case {
    const char* name;
    KorOrbUrl url;
    const char* expected;
  };
  const Case cases[] = {
      // A "pavo" URL made from text: the access key rides in the identifier and in the search part.
      {"pavo from https text", KorOrbUrl(KorUnicodeString("https://pavo1.example/o/1?key=SECRET")),
       "pavo:///https://pavo1.example/o/1"},
      {"pavo with key in search part", Url("pavo", "", "https://h/o/1", "key=SECRET"),
       "pavo:///https://h/o/1"},
      {"pavo with user information", Url("pavo", "", "https://u:SECRET@h:8443/o/1#SECRET"),
       "pavo:///https://h:8443/o/1"},
      {"pavo in upper case", Url("PAVO", "", "http://h/o?key=SECRET"), "PAVO:///http://h/o"},
      {"pavo without query", Url("pavo", "", "https://h/o/2"), "pavo:///https://h/o/2"},
      {"https ticket", KorOrbUrl(KorUnicodeString("https://svc.example/content/9?t=SECRET")),
       "https://svc.example/content/9"},
      {"http with user information", KorOrbUrl(KorUnicodeString("http://u:SECRET@abc1/o?k=SECRET")),
       "http://abc1/o"},
      {"HTTPS in upper case", Url("HTTPS", "h", "o", "t=SECRET"), "HTTPS://h/o"},
      // Everything else keeps its text form, search part included.
      {"file with search part", KorOrbUrl(KorUnicodeString("file:///tmp/a b?x=1")), "file:///tmp/a b?x=1"},
      {"pel", KorOrbUrl(KorUnicodeString("pel://srv/PLMIDv2(a,c,b,d,e)/f.bin?y=1")),
       "pel://srv/PLMIDv2(a,c,b,d,e)/f.bin?y=1"},
      {"s3 with @ in the key", KorOrbUrl(KorUnicodeString("s3://bucket/u@x/key")), "s3://bucket/u@x/key"},
      {"unset", KorOrbUrl(), "fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KorOrbUrlForLog(c.url).ConvertToChar(), c.expected);
  }
}

TEST(KorOrbAddressForLog, KeepsSchemeHostAndPath) {
  struct Case {
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"https://u:p@h/o/1?key=K", "https://h/o/1"},
      {"https://h/o/a@b?key=K", "https://h/o/a@b"},  // an "@" of the path is not user information
      {"http://h:80#frag", "http://h:80"},
      {"h/o/2?key=K", "h/o/2"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(KorOrbAddressForLog(KorUnicodeString(c.address)).ConvertToChar(), c.expected);
  }
}

TEST(KorOrbTextWithoutQueries, RemovesEachQueryAndCutsLongTexts) {
  EXPECT_EQ(KorOrbTextWithoutQueries(KorUnicodeString(R"({"ticket": "http://t/1?t=S", "x": 'a?b' c?d e})"))
                .ConvertToChar(),
            R"({"ticket": "http://t/1", "x": 'a' c e})");
  EXPECT_EQ(KorOrbTextWithoutQueries(KorUnicodeString("abcdef"), 4).ConvertToChar(), "abcd...");
  EXPECT_EQ(KorOrbTextWithoutQueries(KorUnicodeString("abcd"), 4).ConvertToChar(), "abcd");
}

}  // namespace
