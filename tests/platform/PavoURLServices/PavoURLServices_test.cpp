// The fetch format: request building, strict answer decoding and the key form of addresses.
#include "platform/PavoURLServices/PavoURLServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using Services = PavoURLServices<std::string>;
using UServices = PavoURLServices<KorUnicodeString>;
using Media = PelMedia<std::string>;
using Object = FetchObject<std::string>;

TEST(PavoKeyForm, DropsAccessKeysAndNormalisesCaseAndPorts) {
  struct Case {
    const char* address;
    const char* key;  // null: no key form
  };
  // A port is dropped when it is the default of its own scheme: 80 goes for http but stays for
  // https. An empty port counts as none, and a missing path becomes "/". Refused are other
  // schemes, an empty host, a port that is not a number or is too long, a second colon outside
  // brackets, a bad bracketed address, and a space or quote in the host.
  const Case cases[] = {
      {"HTTPS://Host.Example:443/objects/42?key=K#x", "https://host.example/objects/42"},
      {"http://user:pw@127.0.0.1:8080?key=K", "http://127.0.0.1:8080/"},
      {"http://h:80/a/B?x", "http://h/a/B"},
      {"https://h:80/a", "https://h:80/a"},
      {"http://[::1]:80/o", "http://[::1]/o"},
      {"http://[::1]:9/o", "http://[::1]:9/o"},
      {"http://h#frag", "http://h/"},
      {"http://h:/p", "http://h/p"},
      {"ftp://h/p", nullptr},
      {"http:///p", nullptr},
      {"http://h:8x/p", nullptr},
      {"http://h:123456/p", nullptr},
      {"http://[::1/p", nullptr},
      {"http://a b/p", nullptr},
      {"http://a:b:1/p", nullptr},
      {"http://[x]/p", nullptr},
      {"http://a\"b/p", nullptr},
      {"h/p", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::string key = "untouched";
    const HRESULT hr = Services::GetAccessKeyFromURL(c.address, key);
    // Null is sorted out first, since comparing a std::string with a null pointer is undefined.
    if (c.key == nullptr) {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_EQ(key, "untouched");
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(key, c.key);
    }
  }
}

// Addresses and ids are paired by position. The address goes out with its query, so the access key
// that the key form drops is still sent here. The second address carries a two-byte UTF-8
// character, which must survive the way through KorUnicodeString and JSON.
TEST(PavoFetchRequest, ListsAddressesWithCorrelationIdsInOrder) {
  KorUnicodeString url;
  KorUnicodeString body;
  ASSERT_EQ(UServices::CreateFetchURLAndBody({"https://h/o/1?key=A", "http://h/o/\xC3\xA9"}, {"1", "2"}, url,
                                             body, FetchOptions{}),
            S_OK);
  EXPECT_EQ(url, KorUnicodeString("/v1/fetch"));
  const nlohmann::json json = nlohmann::json::parse(body.ConvertToChar());
  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["flags"], 0);
  // Asserted, not just expected, because indexing a const JSON array past its end is undefined.
  ASSERT_EQ(json["objects"].size(), 2u);
  EXPECT_EQ(json["objects"][0]["address"], "https://h/o/1?key=A");
  EXPECT_EQ(json["objects"][0]["correlationId"], "1");
  EXPECT_EQ(json["objects"][1]["address"], "http://h/o/\xC3\xA9");
  EXPECT_EQ(json["objects"][1]["correlationId"], "2");
}

TEST(PavoFetchRequest, EmptyListsAskForNothing) {
  std::string url;
  std::string body;
  ASSERT_EQ(Services::CreateFetchURLAndBody({}, {}, url, body, FetchOptions{}), S_OK);
  // The member must be present as an empty array; if it were left out, the lookup would give null
  // and the comparison would fail.
  EXPECT_EQ(nlohmann::json::parse(body)["objects"], nlohmann::json::array());
}

// A refused request leaves both outputs as they were, so a caller never sees a URL without its
// body.
TEST(PavoFetchRequest, RefusesWhatTheServiceCouldNotRead) {
  struct Case {
    const char* what;
    std::vector<std::string> addresses;
    std::vector<std::string> ids;
    FetchOptions options;
  };
  // The options list flags first and then version: {1, 1} fails for its flags and {0, 2} for its
  // version, while the default, flags 0 and version 1, is accepted. An id must not be empty, and
  // one of 65 characters is too long.
  const Case cases[] = {
      {"sizes differ", {"http://h/a"}, {}, {}},   {"flags", {"http://h/a"}, {"1"}, {1, 1}},
      {"version", {"http://h/a"}, {"1"}, {0, 2}}, {"not http", {"file:///a"}, {"1"}, {}},
      {"empty id", {"http://h/a"}, {""}, {}},     {"long id", {"http://h/a"}, {std::string(65, '1')}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string url = "u";
    std::string body = "b";
    EXPECT_EQ(Services::CreateFetchURLAndBody(c.addresses, c.ids, url, body, c.options), E_INVALIDARG);
    EXPECT_EQ(url, "u");
    EXPECT_EQ(body, "b");
  }
}

// Unknown members such as "extra" and "size" are skipped. A ticket entry with both key and ticket
// empty is valid and keeps its place in the list. The second missing object has no location or
// objectId, and these fields then stay empty and zero.
TEST(PavoFetchAnswer, DecodesTicketsAndObjectsWithoutContent) {
  const std::string answer = R"({"version": 1, "extra": [1, {"a": 2}],
    "tickets": [{"key": "https://h/o/1", "ticket": "https://s/c/9?t=x", "size": 3}, {"key": "", "ticket": ""}],
    "missing": [{"correlationId": "2", "emptyReason": "", "objectId": "0F8E4C1A-5B2D-4E6F-8A9B-1C2D3E4F5A6B",
                 "location": {"plmIdPart1": "a", "plmIdPart2": "b", "plmIdPart3": "c", "plmIdPart4": "d",
                              "plmIdPart5": "e", "site": "srv", "tail": "f.bin"}},
                {"correlationId": "abc", "emptyReason": "EmptyDerivedObject"}]})";
  // Five old elements in each list show that decoding replaces the contents and does not append to
  // them.
  std::vector<Media> medias(5);
  std::vector<Object> objects(5);
  ASSERT_EQ(Services::DecodeFetchAnswer(answer, medias, objects), S_OK);
  ASSERT_EQ(medias.size(), 2u);
  EXPECT_EQ(medias[0].key, "https://h/o/1");
  EXPECT_EQ(medias[0].ticket, "https://s/c/9?t=x");
  EXPECT_EQ(medias[1].key, "");
  ASSERT_EQ(objects.size(), 2u);
  const PavoServerLocation<std::string>& l = objects[0].location;
  // Joining the parts checks in one go that none is swapped with another.
  EXPECT_EQ(l.PlmIdPart1 + l.PlmIdPart2 + l.PlmIdPart3 + l.PlmIdPart4 + l.PlmIdPart5, "abcde");
  EXPECT_EQ(l.Site, "srv");
  EXPECT_EQ(l.Tail, "f.bin");
  EXPECT_EQ(objects[0].correlationId, "2");
  EXPECT_EQ(objects[0].emptyReason, "");
  // The bytes follow the order of the text: "0F8E4C1A" starts with 0x0F at index 0, without the
  // byte swap that some binary GUID layouts use.
  EXPECT_EQ(objects[0].objectId[0], 0x0F);
  EXPECT_EQ(objects[0].objectId[15], 0x6B);
  EXPECT_EQ(objects[1].correlationId, "abc");
  EXPECT_EQ(objects[1].emptyReason, "EmptyDerivedObject");
  EXPECT_EQ(objects[1].location.Site, "");
  EXPECT_EQ(objects[1].objectId, (std::array<unsigned char, 16>{}));
}

TEST(PavoFetchAnswer, MalformedAnswersFailAndFillNothing) {
  const std::string ok = R"("tickets": [], "missing": [])";
  // Seventeen nested arrays sit in a member that would otherwise be ignored, so the depth limit
  // covers the whole answer and not just the known members.
  const std::string deep = std::string(17, '[') + std::string(17, ']');
  // The version must be the integer 1, so "1" and 1.5 are refused. Both lists are required even
  // when empty. In a ticket entry, key and ticket must be both filled or both empty, and the
  // ticket needs an http or https address. The optional location and objectId may be absent, but a
  // wrong type or form in them fails the whole answer.
  const char* cases[] = {
      "",
      "not json",
      "[]",
      "null",
      R"({"version": 1, "tickets": []})",
      R"({"version": 1, "missing": []})",
      R"({"tickets": [], "missing": []})",
      R"({"version": 2, "tickets": [], "missing": []})",
      R"({"version": "1", "tickets": [], "missing": []})",
      R"({"version": 1.5, "tickets": [], "missing": []})",
      R"({"version": 1, "tickets": {}, "missing": []})",
      R"({"version": 1, "tickets": [1], "missing": []})",
      R"({"version": 1, "tickets": [{"key": "k"}], "missing": []})",
      R"({"version": 1, "tickets": [{"key": 1, "ticket": "http://s/t"}], "missing": []})",
      R"({"version": 1, "tickets": [{"key": "k", "ticket": "file:///etc/passwd"}], "missing": []})",
      R"({"version": 1, "tickets": [{"key": "", "ticket": "http://s/t"}], "missing": []})",
      R"({"version": 1, "tickets": [{"key": "k", "ticket": ""}], "missing": []})",
      R"({"version": 1, "tickets": [], "missing": [{"emptyReason": ""}]})",
      R"({"version": 1, "tickets": [], "missing": [{"correlationId": "1"}]})",
      R"({"version": 1, "tickets": [], "missing": [{"correlationId": 1, "emptyReason": ""}]})",
      R"({"version": 1, "tickets": [], "missing": [{"correlationId": "1", "emptyReason": "", "location": "x"}]})",
      R"({"version": 1, "tickets": [], "missing": [{"correlationId": "1", "emptyReason": "",
          "location": {"site": 3}}]})",
      R"({"version": 1, "tickets": [], "missing": [{"correlationId": "1", "emptyReason": "", "objectId": "z"}]})",
      R"({"version": 1, "tickets": [], "missing": [], )",
      R"({"version": 1, "tickets": [], "missing": []} trailing)",
  };
  std::vector<std::string> inputs(std::begin(cases), std::end(cases));
  inputs.push_back(R"({"version": 1, )" + ok + R"(, "x": )" + deep + "}");
  // Here the lengths are at fault: an id of 65 characters, and below it an empty reason of 257.
  inputs.push_back(R"({"version": 1, "tickets": [], "missing": [{"correlationId": ")" + std::string(65, '7') +
                   R"(", "emptyReason": ""}]})");
  inputs.push_back(R"({"version": 1, "tickets": [], "missing": [{"correlationId": "1", "emptyReason": ")" +
                   std::string(257, 'r') + R"("}]})");
  // The byte 0xFF cannot occur in UTF-8, so this answer fails although its structure is right.
  inputs.push_back(std::string("{\"version\": 1, \"tickets\": [], \"missing\": [], \"s\": \"\xFF\"}"));
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    // One element in each list lets the size checks notice both clearing and partial filling on
    // failure.
    std::vector<Media> medias(1);
    std::vector<Object> objects(1);
    EXPECT_EQ(Services::DecodeFetchAnswer(input, medias, objects), PAVO_E_INVALIDDATA);
    EXPECT_EQ(medias.size(), 1u);
    EXPECT_EQ(objects.size(), 1u);
  }
  std::vector<Media> medias;
  std::vector<Object> objects;
  // The same fragment without the deep member decodes, which shows that the nesting caused the
  // refusal above.
  EXPECT_EQ(Services::DecodeFetchAnswer(R"({"version": 1, )" + ok + "}", medias, objects), S_OK);
}

// Encodes with the KorUnicodeString variant and decodes with the std::string one, so the two must
// agree on the format.
TEST(PavoFetchAnswer, EncodedAnswersDecodeToTheSameRecords) {
  Object object;
  // The values are assigned by position, and the third part comes before the second in that order:
  // "c" lands in PlmIdPart3 and "b" in PlmIdPart2, as the checks below confirm.
  object.location = {"a", "c", "b", "d", "e", "srv", "x?y=1"};
  object.objectId[3] = 7;
  object.correlationId = "12";
  // The quotes must be escaped in the JSON and come back unchanged.
  object.emptyReason = "Other \"reason\"";
  const std::vector<Media> medias = {{"http://h/o", "http://s/t?t=1"}, {"", ""}};
  KorUnicodeString answer;
  // The records are written out again because this variant takes its own record types, not the
  // std::string ones above.
  ASSERT_EQ(
      UServices::EncodeFetchAnswer(
          {{"http://h/o", "http://s/t?t=1"}, {"", ""}},
          {{{"a", "c", "b", "d", "e", "srv", "x?y=1"}, object.objectId, "12", "Other \"reason\""}}, answer),
      S_OK);
  std::vector<Media> decodedMedias;
  std::vector<Object> decodedObjects;
  ASSERT_EQ(Services::DecodeFetchAnswer(answer.ConvertToChar(), decodedMedias, decodedObjects), S_OK);
  ASSERT_EQ(decodedMedias.size(), 2u);
  EXPECT_EQ(decodedMedias[0].ticket, medias[0].ticket);
  ASSERT_EQ(decodedObjects.size(), 1u);
  const Object& back = decodedObjects[0];
  EXPECT_EQ(back.location.PlmIdPart3, "c");
  EXPECT_EQ(back.location.PlmIdPart2, "b");
  EXPECT_EQ(back.location.Tail, "x?y=1");
  EXPECT_EQ(back.objectId, object.objectId);
  EXPECT_EQ(back.correlationId, "12");
  EXPECT_EQ(back.emptyReason, object.emptyReason);

  std::string untouched = "u";
  // The encoder refuses a ticket address that the decoder would not accept, and leaves its output
  // alone.
  EXPECT_EQ(Services::EncodeFetchAnswer({{"k", "ftp://x"}}, {}, untouched), E_INVALIDARG);
  EXPECT_EQ(untouched, "u");
}

}  // namespace
