// The element tree the S3 client reads its answers through, and the client reading answers shaped as a
// real store writes them (default namespace, XML declaration, entities, several per-key errors).
#include "sites/s3/KorS3Xml.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sites/s3/KorS3Client.h"
#include "sites/s3/KorS3Errors.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

using namespace kor_s3;

// name="text"(child,child): text and children shown only when present.
std::string Outline(const XmlElement& element) {
  std::string out = element.name;
  if (!element.text.empty()) out += "=\"" + element.text + "\"";
  if (element.children.empty()) return out;
  out += "(";
  for (std::size_t i = 0; i < element.children.size(); ++i)
    out += (i ? "," : "") + Outline(element.children[i]);
  return out + ")";
}

std::string Nested(std::size_t depth) {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += "<d" + std::to_string(i) + ">";
    close = "</d" + std::to_string(i) + ">" + close;
  }
  return open + "x" + close;
}

std::string NestedOutline(std::size_t depth) {
  std::string out = "x";
  for (std::size_t i = depth; i-- > 0;) {
    out = (i + 1 == depth ? "d" + std::to_string(i) + "=\"" + out + "\""
                          : "d" + std::to_string(i) + "(" + out + ")");
  }
  return out;
}

// Ten levels of ten references each: 10^10 expansions of "lol" when nothing stops it.
std::string BillionLaughs() {
  std::string body = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    body += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) body += "&lol" + std::to_string(level - 1) + ";";
    body += "\">";
  }
  return body + "]><lolz>&lol10;</lolz>";
}

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct TreeCase {
  const char* label;
  std::string body;
  bool parses;
  std::string outline;  // the tree when it parses
};

std::vector<TreeCase> TreeCases() {
  const std::string ns = " xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"";
  return {
      {"list page with contents and common prefixes",
       kDeclaration + ("<ListBucketResult" + ns) +
           "><Name>b</Name><Prefix>p/</Prefix><KeyCount>3</KeyCount><IsTruncated>true</IsTruncated>"
           "<NextContinuationToken>tok+/=</NextContinuationToken>"
           "<Contents><Key>p/a</Key><ETag>&quot;0cc175b9c0f1b6a831c399e269772661&quot;</ETag><Size>1</Size>"
           "</Contents><Contents><Key>p/b "
           "c</Key><ETag>&quot;e1-2&quot;</ETag><Size>12345678901</Size></Contents>"
           "<CommonPrefixes><Prefix>p/d1/</Prefix></CommonPrefixes>"
           "<CommonPrefixes><Prefix>p/d2/</Prefix></CommonPrefixes></ListBucketResult>",
       true,
       "ListBucketResult(Name=\"b\",Prefix=\"p/\",KeyCount=\"3\",IsTruncated=\"true\","
       "NextContinuationToken=\"tok+/=\","
       "Contents(Key=\"p/a\",ETag=\"\"0cc175b9c0f1b6a831c399e269772661\"\",Size=\"1\"),"
       "Contents(Key=\"p/b c\",ETag=\"\"e1-2\"\",Size=\"12345678901\"),"
       "CommonPrefixes(Prefix=\"p/d1/\"),CommonPrefixes(Prefix=\"p/d2/\"))"},
      {"multipart uploads",
       kDeclaration + ("<ListMultipartUploadsResult" + ns) +
           "><Bucket>b</Bucket><Upload><Key>k1</Key><UploadId>u-1</UploadId><Initiator><ID>me</ID>"
           "</Initiator></Upload><Upload><Key>k2</Key><UploadId>u-2</UploadId></Upload>"
           "</ListMultipartUploadsResult>",
       true,
       "ListMultipartUploadsResult(Bucket=\"b\",Upload(Key=\"k1\",UploadId=\"u-1\",Initiator(ID=\"me\")),"
       "Upload(Key=\"k2\",UploadId=\"u-2\"))"},
      {"error body",
       kDeclaration + std::string("<Error><Code>NoSuchKey</Code><Message>The specified key does not exist."
                                  "</Message><Key>a&amp;b</Key><RequestId>r1</RequestId></Error>"),
       true,
       "Error(Code=\"NoSuchKey\",Message=\"The specified key does not "
       "exist.\",Key=\"a&b\",RequestId=\"r1\")"},
      {"delete result with several errors",
       kDeclaration + ("<DeleteResult" + ns) +
           "><Deleted><Key>ok</Key></Deleted><Error><Key>k1</Key><Code>AccessDenied</Code></Error>"
           "<Error><Key>k2</Key><Code>InternalError</Code><Message>m</Message></Error></DeleteResult>",
       true,
       "DeleteResult(Deleted(Key=\"ok\"),Error(Key=\"k1\",Code=\"AccessDenied\"),"
       "Error(Key=\"k2\",Code=\"InternalError\",Message=\"m\"))"},
      {"entities, character references and CDATA",
       "<K>a&amp;b&lt;c&gt;d&quot;e&apos;f&#x263A;&#233;<![CDATA[<raw>&amp;]]></K>", true,
       "K=\"a&b<c>d\"e'f\xE2\x98\xBA\xC3\xA9<raw>&amp;\""},
      {"text around a child and across lines", "<a>one\r\ntwo<b/>three\nfour</a>", true,
       "a=\"one\ntwothree\nfour\"(b)"},
      {"spaces kept", "<Key>  spaced key  </Key>", true, "Key=\"  spaced key  \""},
      {"prefixed names kept as written", "<s3:Error xmlns:s3=\"urn:x\"><s3:Code>C</s3:Code></s3:Error>", true,
       "s3:Error(s3:Code=\"C\")"},
      {"attributes, comments and instructions dropped", "<a x=\"1\"><!-- note --><?pi data?>t<b y='2'/></a>",
       true, "a=\"t\"(b)"},
      {"internal entity", "<!DOCTYPE a [<!ENTITY e \"ex\">]><a>&e;&e;</a>", true, "a=\"exex\""},
      {"deepest nesting accepted", Nested(kXmlMaxDepth), true, NestedOutline(kXmlMaxDepth)},
      {"one level too deep", Nested(kXmlMaxDepth + 1), false, ""},
      {"empty", "", false, ""},
      {"blank", " \n\t", false, ""},
      {"declaration only", kDeclaration, false, ""},
      {"plain text", "Service Unavailable", false, ""},
      {"unclosed element", "<ListBucketResult><Contents>", false, ""},
      {"mismatched end tag", "<Error><Code>X</code></Error>", false, ""},
      {"second root", "<a/><b/>", false, ""},
      {"junk after the root", "<a/>junk", false, ""},
      {"html page", "<html><body><p>Bad gateway<br></body></html>", false, ""},
      {"undefined entity", "<a>&nbsp;</a>", false, ""},
      {"invalid UTF-8", "<a>\xC3\x28</a>", false, ""},
      {"entity expansion blow-up", BillionLaughs(), false, ""},
  };
}

TEST(S3Xml, ParsesBodiesIntoTrees) {
  for (const TreeCase& c : TreeCases()) {
    // Byte by byte and in odd pieces, character data reaches the tree in many callbacks.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.label) + ", chunk " + std::to_string(chunk));
      XmlElement root{"stale", "stale text", {XmlElement{"stale child", "", {}}}};
      ASSERT_EQ(ParseXml(c.body, root, chunk), c.parses);
      if (c.parses) {
        EXPECT_EQ(Outline(root), c.outline);
      } else {
        EXPECT_TRUE(root.name.empty() && root.text.empty() && root.children.empty()) << Outline(root);
      }
    }
  }
}

TEST(S3Xml, ExternalEntitiesAreNeverRead) {
  KorTestTempFolder temp;
  const std::string secret = temp.WriteFile("secret", "top-secret-bytes");
  const std::string bodies[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>[&e;]</a>",
      "<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a>[]</a>",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    XmlElement root;
    ASSERT_TRUE(ParseXml(body, root));
    EXPECT_EQ(Outline(root), "a=\"[]\"");
  }
}

TEST(S3Xml, FindsChildrenByName) {
  XmlElement root;
  ASSERT_TRUE(ParseXml("<r><a>1</a><b>x</b><a>2</a><c/><a>3</a></r>", root));
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // of every child of that name, in order
  };
  const Case cases[] = {{"a", {"1", "2", "3"}}, {"b", {"x"}}, {"c", {""}}, {"d", {}}, {"", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (const XmlElement& child : root.Children(c.name)) texts.push_back(child.text);
    EXPECT_EQ(texts, c.texts);
    const XmlElement* first = root.Child(c.name);
    ASSERT_EQ(first != nullptr, !c.texts.empty());
    if (first) {
      EXPECT_EQ(first, &*root.Children(c.name).begin());
    }
    EXPECT_EQ(ChildText(&root, c.name), c.texts.empty() ? "" : c.texts.front());
  }
  EXPECT_EQ(ChildText(nullptr, "a"), "");
  EXPECT_EQ(ChildText(root.Child("a"), "a"), "");  // a leaf has no children
}

TEST(S3Xml, ErrorBodiesGiveCodeAndMessage) {
  struct Case {
    const char* label;
    std::string body;
    std::string code, message;
  };
  const Case cases[] = {
      {"full", std::string(kDeclaration) + "<Error><Code>SlowDown</Code><Message>a &lt; b</Message></Error>",
       "SlowDown", "a < b"},
      {"no message", "<Error><Code>X</Code></Error>", "X", ""},
      {"another root", "<ListBucketResult><Code>X</Code></ListBucketResult>", "", ""},
      {"malformed", "<Error><Code>X</Code>", "", ""},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string code = "old", message = "old";
    ParseS3Error(c.body, code, message);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, c.message);
  }
}

// Answers every request with one status, body and set of headers.
class CannedTransport final : public Transport {
 public:
  CannedTransport(long status, std::string body, std::map<std::string, std::string> headers)
      : status_(status), body_(std::move(body)), headers_(std::move(headers)) {}
  void Send(const HttpRequest& /*request*/, HttpResponse& response) override {
    response = HttpResponse{};
    response.status = status_;
    response.body = body_;
    response.headers = headers_;
  }

 private:
  long status_;
  std::string body_;
  std::map<std::string, std::string> headers_;
};

Client CannedClient(long status, std::string body, std::map<std::string, std::string> headers = {}) {
  Config config;
  config.accessKey = "AKID";
  config.secretKey = "secret";
  config.endpoint = "http://127.0.0.1:9";
  config.pathStyle = true;
  config.maxAttempts = 1;
  return Client(config, std::make_shared<CannedTransport>(status, std::move(body), std::move(headers)));
}

TEST(S3Xml, ClientReadsStoreAnswers) {
  const std::string ns = " xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"";
  {
    SCOPED_TRACE("ListObjectsV2");
    const Client client = CannedClient(
        200, kDeclaration + ("<ListBucketResult" + ns) +
                 "><IsTruncated>true</IsTruncated><NextContinuationToken>t&amp;1</NextContinuationToken>"
                 "<Contents><Key>a&amp;b</Key><ETag>&quot;e1&quot;</ETag><Size>42</Size></Contents>"
                 "<CommonPrefixes><Prefix>d/</Prefix></CommonPrefixes></ListBucketResult>");
    ListPage page;
    ASSERT_EQ(client.List("b", "", "/", "", 1000, page), S_OK);
    ASSERT_EQ(page.objects.size(), 1u);
    EXPECT_EQ(page.objects[0].key, "a&b");
    EXPECT_EQ(page.objects[0].etag, "e1");
    EXPECT_EQ(page.objects[0].size, 42u);
    EXPECT_EQ(page.prefixes, std::vector<std::string>{"d/"});
    EXPECT_EQ(page.nextToken, "t&1");
  }
  {
    SCOPED_TRACE("ListMultipartUploads");
    const Client client = CannedClient(200, ("<ListMultipartUploadsResult" + ns) +
                                                "><Upload><Key>k1</Key><UploadId>u1</UploadId></Upload>"
                                                "<Upload><Key>k2</Key><UploadId>u2</UploadId></Upload>"
                                                "</ListMultipartUploadsResult>");
    std::vector<std::pair<std::string, std::string>> uploads;
    ASSERT_EQ(client.ListUploads("b", "", uploads), S_OK);
    EXPECT_EQ(uploads, (std::vector<std::pair<std::string, std::string>>{{"k1", "u1"}, {"k2", "u2"}}));
  }
  {
    SCOPED_TRACE("DeleteObjects with errors");
    const Client client = CannedClient(200, ("<DeleteResult" + ns) +
                                                "><Error><Key>k1</Key><Code>AccessDenied</Code></Error>"
                                                "<Error><Key>k&amp;2</Key><Code>AccessDenied</Code></Error>"
                                                "</DeleteResult>");
    std::vector<std::string> failed;
    EXPECT_EQ(client.DeleteMany("b", {"k0", "k1", "k&2"}, failed), MapS3Error(500, "AccessDenied"));
    EXPECT_EQ(failed, (std::vector<std::string>{"k1", "k&2"}));
  }
}

TEST(S3Xml, ClientRefusesAnswersItCannotRead) {
  struct Case {
    const char* label;
    std::string body;
  };
  const Case cases[] = {
      {"error in a 200 answer", "<Error><Code>InternalError</Code></Error>"},
      {"malformed", "<ListBucketResult><Contents>"},
      {"empty", ""},
      {"truncated without a token", "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>"},
      {"negative size",
       "<ListBucketResult><Contents><Key>k</Key><Size>-1</Size></Contents></ListBucketResult>"},
      {"size with a tail",
       "<ListBucketResult><Contents><Key>k</Key><Size>12kB</Size></Contents></ListBucketResult>"},
      {"no size", "<ListBucketResult><Contents><Key>k</Key></Contents></ListBucketResult>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ListPage page;
    EXPECT_TRUE(FAILED(CannedClient(200, c.body).List("b", "", "", "", 1000, page)));
  }
  // An object's size bounds its reads: a HEAD answer without a readable one fails, never reads as empty.
  struct HeadCase {
    const char* label;
    std::map<std::string, std::string> headers;
    HRESULT result;
    std::uint64_t size;
  };
  const HeadCase heads[] = {
      {"size", {{"content-length", "42"}, {"etag", "\"e\""}}, S_OK, 42},
      {"zero", {{"content-length", "0"}}, S_OK, 0},
      {"largest", {{"content-length", "18446744073709551615"}}, S_OK, 18446744073709551615ull},
      {"no length", {{"etag", "\"e\""}}, E_FAIL, 0},
      {"negative", {{"content-length", "-5"}}, E_FAIL, 0},
      {"past 64 bits", {{"content-length", "18446744073709551616"}}, E_FAIL, 0},
      {"not a number", {{"content-length", "lots"}}, E_FAIL, 0},
  };
  for (const HeadCase& c : heads) {
    SCOPED_TRACE(std::string("HEAD, ") + c.label);
    KorLogCapture quiet;
    ObjectInfo info;
    EXPECT_EQ(CannedClient(200, "", c.headers).Head("b", "k", info), c.result);
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(info.size, c.size);
    }
  }
  struct DeleteCase {
    const char* label;
    std::string body;
    HRESULT result;
    bool batchFailed;
  };
  const DeleteCase deletes[] = {
      {"error in a 200 answer", "<Error><Code>InternalError</Code></Error>", MapS3Error(500, "InternalError"),
       true},
      {"malformed", "<DeleteResult><Error>", E_FAIL, true},
      {"not XML", "<html>busy", E_FAIL, true},
      {"empty", "", S_OK, false},
      {"quiet success", "<DeleteResult/>", S_OK, false},
  };
  for (const DeleteCase& c : deletes) {
    SCOPED_TRACE(std::string("DeleteObjects, ") + c.label);
    std::vector<std::string> failed;
    EXPECT_EQ(CannedClient(200, c.body).DeleteMany("b", {"k0", "k1"}, failed), c.result);
    EXPECT_EQ(failed, (c.batchFailed ? std::vector<std::string>{"k0", "k1"} : std::vector<std::string>{}));
  }
  KorLogCapture log;
  std::string etag = "old";
  EXPECT_EQ(CannedClient(200, "<Error><Code>InternalError</Code></Error>")
                .Complete("b", "k", "u", {{1, "e"}}, etag),
            MapS3Error(500, "InternalError"));
  EXPECT_EQ(etag, "old");
  EXPECT_EQ(log.ErrorTexts("ORB_S3").size(), 1u);
}

}  // namespace
