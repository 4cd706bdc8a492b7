// The signer against AWS's published Signature Version 4 examples for S3 (access key
// AKIAIOSFODNN7EXAMPLE, 24 May 2013, us-east-1, bucket examplebucket), byte for byte.
#include "sites/s3/KorS3SigV4.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kor_s3;

const SigningCredentials kExample{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(SigV4, AwsPublishedExamplesSignByteForByte) {
  struct Case {
    const char* name;
    SignRequest request;
    const char* signature;
  };
  const Case cases[] = {
      {"GET Object with a range",
       {"GET", "/test.txt", {}, {{"Host", "examplebucket.s3.amazonaws.com"}, {"Range", "bytes=0-9"},
         {"x-amz-content-sha256", kEmpty}, {"x-amz-date", "20130524T000000Z"}}, kEmpty, "20130524T000000Z", "us-east-1"},
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT Object",
       {"PUT", "/" + UriEncode("test$file.text", true), {},
        {{"Host", "examplebucket.s3.amazonaws.com"}, {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
         {"x-amz-date", "20130524T000000Z"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
         {"x-amz-content-sha256", Sha256Hex("Welcome to Amazon S3.")}},
        Sha256Hex("Welcome to Amazon S3."), "20130524T000000Z", "us-east-1"},
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"GET Bucket lifecycle",
       {"GET", "/", {{"lifecycle", ""}}, {{"Host", "examplebucket.s3.amazonaws.com"},
         {"x-amz-content-sha256", kEmpty}, {"x-amz-date", "20130524T000000Z"}}, kEmpty, "20130524T000000Z", "us-east-1"},
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"GET Bucket (list objects)",
       {"GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}, {{"Host", "examplebucket.s3.amazonaws.com"},
         {"x-amz-content-sha256", kEmpty}, {"x-amz-date", "20130524T000000Z"}}, kEmpty, "20130524T000000Z", "us-east-1"},
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SignV4(c.request, kExample).signature, c.signature);
  }
}

TEST(SigV4, GetObjectExampleShowsItsIntermediateTexts) {
  SignRequest request{"GET", "/test.txt", {}, {{"Range", "bytes=0-9"}, {"Host", "examplebucket.s3.amazonaws.com"},
      {"x-amz-date", "20130524T000000Z"}, {"x-amz-content-sha256", kEmpty}}, kEmpty, "20130524T000000Z", "us-east-1"};
  const Signature s = SignV4(request, kExample);
  EXPECT_EQ(s.canonicalRequest,
            "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\nx-amz-content-sha256:" +
                std::string(kEmpty) + "\nx-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n" +
                kEmpty);
  EXPECT_EQ(s.stringToSign,
            "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
            "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
  EXPECT_EQ(s.authorization,
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

// RFC 4231's test cases 1, 2 and 6 (a key longer than the 64-byte block is hashed first), a key of exactly
// one block, and the empty key and text.
TEST(SigV4, HmacSha256MatchesTheStandardVectors) {
  struct Case {
    const char* name;
    std::string key;
    std::string data;
    const char* mac;
  };
  const Case cases[] = {
      {"20-byte key", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"short key", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"131-byte key", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"64-byte key", std::string(64, 'k'), "", "83026a325aaee70e36cfe607536aa1054104ad1077c36134810d4ccded1ccd3b"},
      {"empty key and text", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(HmacSha256(c.key, c.data)), c.mac);
  }
  EXPECT_EQ(Sha256Hex(""), kEmpty);
}

TEST(SigV4, UriEncodingAndCanonicalQuery) {
  struct Case {
    const char* text;
    bool keepSlash;
    const char* encoded;
  };
  const Case cases[] = {
      {"a/b c+d%e", true, "a/b%20c%2Bd%25e"}, {"a/b", false, "a%2Fb"}, {"A-z_0.9~", true, "A-z_0.9~"},
      {"\xc3\xbc\xe2\x82\xac", true, "%C3%BC%E2%82%AC"}, {"=&?", true, "%3D%26%3F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UriEncode(c.text, c.keepSlash), c.encoded);
  }
  EXPECT_EQ(CanonicalQuery({{"prefix", "a/b c"}, {"list-type", "2"}, {"continuation-token", "x+y="}}),
            "continuation-token=x%2By%3D&list-type=2&prefix=a%2Fb%20c");
  EXPECT_EQ(AmzDate(1369353600), "20130524T000000Z");
}

}  // namespace
