// Fetch tickets of "pavo" URLs: request building per transaction, answer parsing into tickets and
// fallback lists, and the log lines of each refusal.
#include "OrbUtils/KorOrbPavoServicesAccess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/PavoURLServices/PavoURLServices.h"
#include "platform/sysbase0/KorFatal.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"

namespace {

// The address becomes the URL's identifier, which is read back through GetIdentifier; the middle
// part is left null.
KorOrbUrl Pavo(const std::string& address) {
  return KorOrbUrl(KorArkKeyString("pavo"), KorArkKeyString::null(), KorUnicodeString(address));
}

// An answer with the given "tickets" and "missing" array texts.
KorUnicodeString Answer(const std::string& tickets, const std::string& missing) {
  // Both texts are pasted in unescaped, so a caller passes complete JSON objects joined by commas;
  // an empty text gives an empty array.
  return KorUnicodeString(R"({"version": 1, "tickets": [)" + tickets + R"(], "missing": [)" + missing + "]}");
}

// The id is written as a JSON string, not a number, so callers can also send ids such as "abc" or
// "2x" that no list position matches.
std::string Missing(const std::string& correlationId, const std::string& reason) {
  return R"({"correlationId": ")" + correlationId + R"(", "emptyReason": ")" + reason + R"("})";
}

// The four lists the parser appends to. tickets[i] and keys[i] form a pair; the two URL lists
// receive the requested URLs that came back without content.
struct Outputs {
  KorArkArray<KorUnicodeString> tickets;
  KorArkArray<KorUnicodeString> keys;
  KorArkArray<KorOrbUrl> fallback;
  KorArkArray<KorOrbUrl> noFallback;
};

// The answer names objects by correlation id alone, so the transaction is needed to find the
// recorded URL list those ids point into.
HRESULT Parse(const KorUuid& transaction, const KorUnicodeString& answer, Outputs& out) {
  return KorOrbPavoServicesAccess::ParseTicketAnswer(transaction, answer, out.tickets, out.keys, out.fallback,
                                                     out.noFallback);
}

class PavoServicesTest : public ::testing::Test {
 protected:
  // Builds the request of `urls` for a new transaction; answers it.
  KorUuid Build(const KorArkArray<KorOrbUrl>& urls, HRESULT expected = S_OK) {
    // A new identifier for each request, because an identifier that already has URLs recorded is
    // refused.
    const KorUuid transaction = KorUuid::Generate();
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning KorUuid cannot do.
    EXPECT_EQ(KorOrbPavoServicesAccess::ParsePavoURLAndCorrelationIdForTicket(transaction, urls, requestUrl_,
                                                                              requestBody_),
              expected);
    return transaction;
  }

  // Correlation ids count from 1 while the array counts from 0: id "1" is three_[0] and id "3" is
  // three_[2].
  const KorArkArray<KorOrbUrl> three_{Pavo("https://h/o/1?key=A"), Pavo("https://h/o/2?key=B"),
                                      Pavo("https://h/o/3")};
  KorUnicodeString requestUrl_;
  KorUnicodeString requestBody_;
};

TEST_F(PavoServicesTest, RequestListsIdentifiersWithTheirPositions) {
  const KorUuid transaction = Build(three_);
  EXPECT_EQ(requestUrl_, KorUnicodeString("/v1/fetch"));
  const nlohmann::json body = nlohmann::json::parse(requestBody_.ConvertToChar());
  ASSERT_EQ(body["objects"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Ids are one-based and sent as strings: the URL at index 0 gets "1", the one at index 2 gets
    // "3".
    EXPECT_EQ(body["objects"][i]["correlationId"], std::to_string(i + 1));
    // The body carries the full address, including the "?key=" part that is kept out of the log.
    EXPECT_EQ(body["objects"][i]["address"], three_[i].GetIdentifier().ConvertToChar());
  }
  Outputs out;
  // S_FALSE means that the transaction was known but no ticket came back; an unrecorded
  // transaction would give E_FAIL.
  EXPECT_EQ(Parse(transaction, Answer("", ""), out), S_FALSE);
}

TEST_F(PavoServicesTest, AnEmptyListIsRecordedToo) {
  const KorUuid transaction = Build({});
  EXPECT_EQ(nlohmann::json::parse(requestBody_.ConvertToChar())["objects"].size(), 0u);
  Outputs out;
  // S_FALSE instead of E_FAIL shows that the empty list was recorded. Id "1" is already past the
  // end of a list of zero URLs, so it adds nothing to the fallback list.
  EXPECT_EQ(Parse(transaction, Answer("", Missing("1", "")), out), S_FALSE);
  EXPECT_TRUE(out.fallback.IsEmpty());
}

TEST_F(PavoServicesTest, RefusalsRecordNothingAndLogWithoutAccessKeys) {
  KorLogCapture log;
  // The counter is compared with its value before the call, so the test does not depend on
  // failures counted earlier in the process.
  const long checks = KorSysCheckFailureCount();
  requestBody_ = "untouched";
  // One URL of another protocol refuses the whole list, although the first URL is acceptable, and
  // leaves the request body as it was.
  const KorUuid wrongProtocol =
      Build({Pavo("https://h/o/1"), KorOrbUrl(KorUnicodeString("file:///a/b"))}, E_INVALIDARG);
  EXPECT_EQ(KorSysCheckFailureCount(), checks + 1);
  EXPECT_EQ(requestBody_, KorUnicodeString("untouched"));

  // The second address has no http scheme, which again refuses both URLs. This path is reported in
  // the log.
  const KorUuid notHttp =
      Build({Pavo("https://u:pw@h/o/1?key=SECRET"), Pavo("h/o/2?key=SECRET")}, E_INVALIDARG);
  EXPECT_EQ(log.ErrorTexts("ORB_Error_001"),
            std::vector<std::string>{"PavoURLServices::CreateFetchURLAndBody returned an error for urls : "
                                     "https://h/o/1h/o/2"});
  Outputs out;
  // E_FAIL is the answer for an unknown transaction, so neither refused request left a record
  // behind.
  EXPECT_EQ(Parse(wrongProtocol, Answer("", ""), out), E_FAIL);
  EXPECT_EQ(Parse(notHttp, Answer("", ""), out), E_FAIL);
}

TEST_F(PavoServicesTest, AReusedTransactionIsRefusedAndKeepsItsFirstUrls) {
  KorLogCapture log;
  const KorUuid transaction = Build(three_);
  const long checks = KorSysCheckFailureCount();
  KorUnicodeString url;
  KorUnicodeString body = "untouched";
  // The URL itself is acceptable, so the refusal can come from the reused transaction alone.
  EXPECT_EQ(KorOrbPavoServicesAccess::ParsePavoURLAndCorrelationIdForTicket(transaction, {Pavo("http://x/y")},
                                                                            url, body),
            E_INVALIDARG);
  EXPECT_EQ(KorSysCheckFailureCount(), checks + 1);
  EXPECT_EQ(body, KorUnicodeString("untouched"));
  Outputs out;
  // Id "3" tells the two lists apart: it exists in the first list of three URLs but would be out
  // of range in the refused list of one.
  EXPECT_EQ(Parse(transaction, Answer("", Missing("3", "")), out), S_FALSE);
  ASSERT_EQ(out.fallback.Size(), 1);
  EXPECT_TRUE(out.fallback[0] == three_[2]);
}

TEST_F(PavoServicesTest, UnknownOrFinishedTransactionsFailWithoutTouchingOutputs) {
  Outputs out;
  out.tickets.Append("kept");
  // The ticket is well formed, but no request was built for this identifier, so the answer is
  // refused as a whole.
  EXPECT_EQ(Parse(KorUuid::Generate(), Answer(R"({"key": "k", "ticket": "http://t/1"})", ""), out), E_FAIL);
  const KorUuid transaction = Build(three_);
  EXPECT_EQ(Parse(transaction, Answer(R"({"key": "k", "ticket": "http://t/1"})", ""), out), S_OK);
  // The successful parse before this one ended the transaction. The second answer therefore fails,
  // and neither its ticket nor its missing object is taken.
  EXPECT_EQ(Parse(transaction, Answer(R"({"key": "k2", "ticket": "http://t/2"})", Missing("1", "")), out),
            E_FAIL);
  EXPECT_EQ(out.tickets.Size(), 2);
  EXPECT_TRUE(out.fallback.IsEmpty());
}

TEST_F(PavoServicesTest, TicketsAreAppendedOncePerPairInAnswerOrder) {
  KorLogCapture log;
  Outputs out;
  // A pair recorded before the call takes part in the duplicate check, just like the pairs of the
  // answer.
  out.tickets.Append("http://t/0");
  out.keys.Append("https://h/o/0");
  const KorUuid transaction = Build(three_);
  // Traced in order: the first entry is new; the second adds nothing and logs nothing; the third
  // has the same ticket but another key, so it is kept; the fourth repeats the first; the fifth
  // repeats the pair recorded beforehand. One earlier pair plus two new ones makes three.
  const std::string tickets = R"({"key": "https://h/o/1", "ticket": "http://t/1?t=SECRET"},
                                 {"key": "", "ticket": ""},
                                 {"key": "https://h/o/2", "ticket": "http://t/1?t=SECRET"},
                                 {"key": "https://h/o/1", "ticket": "http://t/1?t=SECRET"},
                                 {"key": "https://h/o/0", "ticket": "http://t/0"})";
  EXPECT_EQ(Parse(transaction, Answer(tickets, ""), out), S_OK);
  const std::vector<std::string> expectTickets = {"http://t/0", "http://t/1?t=SECRET", "http://t/1?t=SECRET"};
  const std::vector<std::string> expectKeys = {"https://h/o/0", "https://h/o/1", "https://h/o/2"};
  ASSERT_EQ(out.tickets.Size(), 3);
  ASSERT_EQ(out.keys.Size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.tickets[i].ConvertToChar(), expectTickets[i]);
    EXPECT_EQ(out.keys[i].ConvertToChar(), expectKeys[i]);
  }
  const std::vector<std::string> lines = log.ErrorTexts("ORB_Error_002");
  ASSERT_EQ(lines.size(), 2u);  // the repeated pair and the pair recorded before the call
  const std::string prefix =
      "PavoURLServices::DecodeFetchAnswer returned a same ticket on 2 different urls : ";
  EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
  EXPECT_NE(lines[0].find("http://t/1\""), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
}

TEST_F(PavoServicesTest, ObjectsWithoutContentGoToTheirListByReason) {
  KorLogCapture log;
  const KorUuid transaction = Build(three_);
  Outputs out;
  // Ids "1" to "3" match the three URLs. "EmptyDerivedObject" sends the first to noFallback; the
  // other two go to fallback, the third with a log line because "Vanished" is no known reason. The
  // remaining ids are skipped one by one: "0", "4" and "-1" lie outside 1 to 3, "abc" and "2x" are
  // not entirely numeric, and "99999999999" does not fit into 32 bits.
  const std::string missing = Missing("1", "EmptyDerivedObject") + "," + Missing("2", "") + "," +
                              Missing("3", "Vanished") + "," + Missing("0", "") + "," + Missing("abc", "") +
                              "," + Missing("4", "") + "," + Missing("-1", "") + "," + Missing("2x", "") +
                              "," + Missing("99999999999", "");
  EXPECT_EQ(Parse(transaction, Answer("", missing), out), S_FALSE);
  ASSERT_EQ(out.noFallback.Size(), 1);
  EXPECT_TRUE(out.noFallback[0] == three_[0]);
  ASSERT_EQ(out.fallback.Size(), 2);
  EXPECT_TRUE(out.fallback[0] == three_[1]);
  EXPECT_TRUE(out.fallback[1] == three_[2]);
  // ErrorTexts matches the whole identifier: the "ORB_Error_004" lines do not appear under "ORB".
  EXPECT_EQ(log.ErrorTexts("ORB"), std::vector<std::string>{"Undefined EmptyReason for Pavo checkout"});
  // One line for each rejected id, in answer order; a bad id does not stop the entries after it.
  EXPECT_EQ(
      log.ErrorTexts("ORB_Error_004"),
      (std::vector<std::string>{
          "Invalid correlationID for missing object :0", "Invalid correlationID for missing object :abc",
          "Invalid correlationID for missing object :4", "Invalid correlationID for missing object :-1",
          "Invalid correlationID for missing object :2x",
          "Invalid correlationID for missing object :99999999999"}));
}

TEST_F(PavoServicesTest, AMalformedAnswerKeepsTheTransactionForAnotherTry) {
  KorLogCapture log;
  const KorUuid transaction = Build(three_);
  Outputs out;
  // The array is closed but the outer object is not, so the text is invalid JSON although its
  // ticket entry is complete.
  const KorUnicodeString broken(
      R"({"version": 1, "tickets": [{"key": "k", "ticket": "http://t/1?t=SECRET"}])");
  EXPECT_EQ(Parse(transaction, broken, out), PAVO_E_INVALIDDATA);
  // Nothing is taken from a malformed answer, not even the entry that precedes the error.
  EXPECT_TRUE(out.tickets.IsEmpty());
  // The log repeats the answer text as received, except that the ticket loses its "?t=SECRET"
  // part.
  EXPECT_EQ(log.ErrorTexts("ORB_Error_002"),
            std::vector<std::string>{"PavoURLServices::DecodeFetchAnswer returned an error for answer : "
                                     R"({"version": 1, "tickets": [{"key": "k", "ticket": "http://t/1"}])"});
  // A malformed answer does not end the transaction, in contrast to a successful parse, so a
  // second answer is still accepted.
  EXPECT_EQ(Parse(transaction, Answer(R"({"key": "k", "ticket": "http://t/1"})", ""), out), S_OK);
  EXPECT_EQ(out.tickets.Size(), 1);
}

// The switches are read once per process: each setting runs in a child of its own.
TEST(PavoServicesSwitches, FallbackRoutingAndEmptyReasonsCanBeSwitchedOff) {
  struct Case {
    const char* variable;
    int fallback;
    int noFallback;
  };
  // The first switch turns off both lists, hence 0 and 0. The second turns off the distinction by
  // reason alone, so all three objects land in fallback, including the "EmptyDerivedObject" one
  // that otherwise goes to noFallback.
  for (const Case& c : {Case{"NO_RUX_PAVO_FALLBACK", 0, 0}, Case{"NO_RUX_PAVO_EMPTY_FALLBACK", 3, 0}}) {
    SCOPED_TRACE(c.variable);
    KorExpectInChild([&] {
      // This has to come before the first call into the service, because a switch that has been
      // read is not read again.
      KorApplyEnv({{c.variable, std::string()}});
      KorChildFailures f;
      KorLogCapture log;
      const KorArkArray<KorOrbUrl> urls{Pavo("http://h/1"), Pavo("http://h/2"), Pavo("http://h/3")};
      const KorUuid transaction = KorUuid::Generate();
      KorUnicodeString url;
      KorUnicodeString body;
      // Checks in the child are collected as text and handed back by the lambda, which is how they
      // reach the parent process.
      f.Expect(KorOrbPavoServicesAccess::ParsePavoURLAndCorrelationIdForTicket(transaction, urls, url,
                                                                               body) == S_OK,
               "request built");
      Outputs out;
      const std::string missing =
          Missing("1", "EmptyDerivedObject") + "," + Missing("2", "") + "," + Missing("3", "Other");
      f.Expect(Parse(transaction, Answer("", missing), out) == S_FALSE, "parsed");
      f.Expect(out.fallback.Size() == c.fallback, "fallback count " + std::to_string(out.fallback.Size()));
      f.Expect(out.noFallback.Size() == c.noFallback,
               "no-fallback count " + std::to_string(out.noFallback.Size()));
      // "Other" is no known reason and would be logged as undefined if it were looked at; an empty
      // log shows that both settings skip the reason.
      f.Expect(log.ErrorTexts("ORB").empty(), "no reason was read");
      return f.Text();
    });
  }
}

}  // namespace
