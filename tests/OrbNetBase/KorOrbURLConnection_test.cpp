/*
 * Checks who holds a byte stream when connections are filled, copied, cloned, wrapped and
 * destroyed. Nearly every test gives a connection a URL and a counted memory stream, then reads
 * the stream's reference count: one for the test itself plus one for each connection holding it. A
 * sharable wrapper keeps its own clone of a connection, so later changes to the source do not
 * reach it, and filling the wrapper anew replaces that clone. Streams obtained from a connection
 * carry a reference of their own, which the test must release before the counts add up again.
 */
#include "OrbNetBase/KorOrbURLConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrbNetBase/KorOrbURLConnectionSharable.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"

// A caching vault site's connection, as such a site would define it.
class KorRuxPowerIOURLCachedConnection : public KorOrbURLConnection {
 public:
  // Copies through the derived type. Without this override a clone made through the base class
  // would be a plain connection, and asCacheConnection on it would answer null.
  KorOrbURLConnection* Clone() const override { return new KorRuxPowerIOURLCachedConnection(*this); }
  KorRuxPowerIOURLCachedConnection* asCacheConnection() override { return this; }
};

namespace {

KorOrbUrl Url(const char* text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// A memory stream the test holds one reference on; its count shows what connections hold.
struct Stream {
  // Adopt takes over the reference that Create returns instead of adding one, so the count starts
  // at 1 and the expected numbers in the tests can be added up from there.
  Stream(const char* bytes = "")
      : object(KorArkSR<KorMemoryILockBytes2>::Adopt(KorMemoryILockBytes2::Create(bytes))) {}
  KorILockBytes2* get() const { return object.get(); }
  unsigned long Refs() const { return object->RefCount(); }
  KorArkSR<KorMemoryILockBytes2> object;
};

// Reads at most 64 bytes from the start, which is enough for the short texts used here. The string
// is built from the count reported by ReadAt, not from a terminating zero, and the stream is
// closed again so that it can be reopened.
std::string ReadAll(KorILockBytes2* stream) {
  char buffer[64] = {};
  std::uint32_t read = 0;
  EXPECT_EQ(stream->Open(KOR_STGM_READ, 0, 0, nullptr), S_OK);
  EXPECT_EQ(stream->ReadAt(0, buffer, sizeof buffer, &read), S_OK);
  EXPECT_EQ(stream->Close(0), S_OK);
  return std::string(buffer, read);
}

TEST(KorOrbURLConnectionTest, FreshConnectionHasNoStream) {
  KorOrbURLConnection connection;
  // A non-null pointer that is no stream: the call has to overwrite it with null and must not try
  // to release it.
  KorILockBytes2* stream = reinterpret_cast<KorILockBytes2*>(&connection);
  EXPECT_EQ(connection.GetILockBytes2(stream), S_OK);
  EXPECT_EQ(stream, nullptr);
  KorOrbUrl url = Url("file://h/a");
  EXPECT_EQ(connection.GetUrl(url), S_OK);
  // The call succeeds and still replaces the preset URL with an unset one, so callers have to test
  // IsSet rather than the result code.
  EXPECT_FALSE(url.IsSet());
  EXPECT_EQ(connection.Close(), S_OK);
  EXPECT_EQ(connection.asCacheConnection(), nullptr);
  KorUnicodeString text("x");
  KorUnicodeString* value = &text;
  EXPECT_EQ(connection.GetProperty("size", value), E_NOTIMPL);
  // The output pointer is cleared although the call fails, so a caller cannot go on using its old
  // value by mistake.
  EXPECT_EQ(value, nullptr);
}

TEST(KorOrbURLConnectionTest, InitWithHoldsOneReferenceAndReplacesThePreviousStream) {
  Stream first("one");
  Stream second("two");
  {
    KorOrbURLConnection connection;
    // The use policy 3 is checked apart from the comparison with ==, to show that it travels with
    // the URL.
    KorOrbUrl url(KorArkKeyString("file"), KorArkKeyString("host"), KorUnicodeString("dir/f"), 3);
    ASSERT_EQ(connection.InitWith(url, first.get()), S_OK);
    EXPECT_EQ(first.Refs(), 2u);

    KorOrbUrl got;
    ASSERT_EQ(connection.GetUrl(got), S_OK);
    EXPECT_TRUE(got == url);
    EXPECT_EQ(got.GetUsePolicy(), 3);

    KorILockBytes2* taken = nullptr;
    ASSERT_EQ(connection.GetILockBytes2(taken), S_OK);
    EXPECT_EQ(taken, first.get());
    // Three holders: the test, the connection, and the reference just handed to the caller.
    EXPECT_EQ(first.Refs(), 3u);
    taken->Release();

    // Setting the stream it already holds must leave the count at 2: neither a leaked extra
    // reference nor a lost one.
    ASSERT_EQ(connection.InitWith(url, first.get()), S_OK);  // the same stream again
    EXPECT_EQ(first.Refs(), 2u);
    ASSERT_EQ(connection.InitWith(Url("file://h/b"), second.get()), S_OK);
    EXPECT_EQ(first.Refs(), 1u);
    EXPECT_EQ(second.Refs(), 2u);
    // A null stream is accepted and simply drops the previous one.
    ASSERT_EQ(connection.InitWith(Url("file://h/c"), nullptr), S_OK);
    EXPECT_EQ(second.Refs(), 1u);
    // Fills the connection once more, so that its destruction at the end of the block has a stream
    // to release.
    ASSERT_EQ(connection.InitWith(Url("file://h/b"), second.get()), S_OK);
  }
  EXPECT_EQ(second.Refs(), 1u);  // released with the connection
}

TEST(KorOrbURLConnectionTest, CopiesShareTheStream) {
  Stream shared("shared bytes");
  Stream other("other");
  auto source = std::make_unique<KorOrbURLConnection>();
  source->InitWith(Url("pel://site/id"), shared.get());

  KorOrbURLConnection copy(*source);
  EXPECT_EQ(shared.Refs(), 3u);
  KorOrbURLConnection assigned;
  assigned.InitWith(Url("file://h/x"), other.get());
  // Assignment drops the target's old stream, so other falls to 1, and takes a share in the new
  // one: test, source, copy and assigned make 4.
  assigned = *source;
  EXPECT_EQ(other.Refs(), 1u);
  EXPECT_EQ(shared.Refs(), 4u);
  KorOrbURLConnection& self = assigned;
  // Self-assignment must neither drop nor add a reference.
  assigned = self;
  EXPECT_EQ(shared.Refs(), 4u);

  source.reset();
  // Of the four references, the source's and the test's are now gone. The read below works only if
  // the copies hold real references of their own.
  shared.object.Reset();  // only the two connections hold the stream now
  KorILockBytes2* stream = nullptr;
  ASSERT_EQ(copy.GetILockBytes2(stream), S_OK);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream), "shared bytes");
  stream->Release();
  KorOrbUrl url;
  assigned.GetUrl(url);
  EXPECT_TRUE(url == Url("pel://site/id"));
}

TEST(KorOrbURLConnectionTest, CloneIsAnOwnedCopyOfTheSameKind) {
  Stream stream("s");
  KorRuxPowerIOURLCachedConnection cached;
  cached.InitWith(Url("cache://c/1"), stream.get());
  // Called through the base type on purpose: the virtual call has to choose the derived Clone.
  std::unique_ptr<KorOrbURLConnection> clone(static_cast<const KorOrbURLConnection&>(cached).Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone.get(), &cached);
  EXPECT_EQ(clone->asCacheConnection(), clone.get());
  EXPECT_EQ(stream.Refs(), 3u);
  clone.reset();
  EXPECT_EQ(stream.Refs(), 2u);

  KorOrbURLConnection plain;
  std::unique_ptr<KorOrbURLConnection> plainClone(plain.Clone());
  EXPECT_EQ(plainClone->asCacheConnection(), nullptr);
}

TEST(KorOrbURLConnectionSharableTest, EmptySharableAnswersFailures) {
  auto sharable = KorArkMakeSharable<KorOrbURLConnectionSharable>();
  KorOrbUrl url = Url("file://h/keep");
  EXPECT_EQ(sharable->GetUrl(url), E_FAIL);
  EXPECT_TRUE(url == Url("file://h/keep"));
  // The two getters treat their output differently on an empty wrapper: the URL above keeps its
  // value, while the stream pointer is set to null.
  KorILockBytes2* stream = reinterpret_cast<KorILockBytes2*>(&url);
  EXPECT_EQ(sharable->GetILockBytes2(stream), E_FAIL);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(sharable->asCacheConnection(), nullptr);
}

TEST(KorOrbURLConnectionSharableTest, HoldsACloneOfTheConnection) {
  Stream first("first");
  Stream second("second");
  KorOrbURLConnection source;
  source.InitWith(Url("file://h/a"), first.get());
  auto sharable = KorArkMakeSharable<KorOrbURLConnectionSharable>(source);
  EXPECT_EQ(first.Refs(), 3u);  // test, source, clone

  source.InitWith(Url("file://h/b"), second.get());
  KorOrbUrl url;
  ASSERT_EQ(sharable->GetUrl(url), S_OK);
  EXPECT_TRUE(url == Url("file://h/a"));
  KorILockBytes2* stream = nullptr;
  ASSERT_EQ(sharable->GetILockBytes2(stream), S_OK);
  EXPECT_EQ(stream, first.get());
  stream->Release();
  // The source has moved on to the second stream, which leaves the test and the wrapper's clone as
  // holders of the first.
  EXPECT_EQ(first.Refs(), 2u);

  sharable.Reset();  // the last reference destroys the held connection
  EXPECT_EQ(first.Refs(), 1u);
}

TEST(KorOrbURLConnectionSharableTest, InitWithReplacesTheHeldConnection) {
  Stream first("first");
  Stream second("second");
  KorRuxPowerIOURLCachedConnection cached;
  cached.InitWith(Url("cache://c/1"), first.get());
  auto sharable = KorArkMakeSharable<KorOrbURLConnectionSharable>(cached);
  ASSERT_NE(sharable->asCacheConnection(), nullptr);
  EXPECT_NE(sharable->asCacheConnection(), &cached);  // its own clone
  EXPECT_EQ(first.Refs(), 3u);

  ASSERT_EQ(sharable->InitWith(Url("file://h/new"), second.get()), S_OK);
  // The cached clone was destroyed with its reference, so the count falls from 3 to 2: the test
  // and the original cached connection.
  EXPECT_EQ(first.Refs(), 2u);
  EXPECT_EQ(second.Refs(), 2u);
  EXPECT_EQ(sharable->asCacheConnection(), nullptr);  // a plain connection now
  KorOrbUrl url;
  ASSERT_EQ(sharable->GetUrl(url), S_OK);
  EXPECT_TRUE(url == Url("file://h/new"));

  // Building a smart pointer from the raw pointer adds a reference, so the wrapper survives the
  // Reset that follows.
  KorArkSR<KorOrbURLConnectionSharable> kept(sharable.get());
  sharable.Reset();
  EXPECT_EQ(second.Refs(), 2u);  // still held through the other reference
  kept.Reset();
  EXPECT_EQ(second.Refs(), 1u);
}

// Re-initialising with the stream the held connection alone keeps alive must not lose that stream.
TEST(KorOrbURLConnectionSharableTest, InitWithTheHeldStreamKeepsItAlive) {
  auto sharable = KorArkMakeSharable<KorOrbURLConnectionSharable>();
  KorMemoryILockBytes2* stream = KorMemoryILockBytes2::Create("kept bytes");
  ASSERT_EQ(sharable->InitWith(Url("file://h/a"), stream), S_OK);
  stream->Release();  // the held connection's reference is the only one now

  // The new holder has to take its reference before the old connection is let go. In the other
  // order the count would reach 0 in between, and the stream would be destroyed before it could be
  // stored again.
  ASSERT_EQ(sharable->InitWith(Url("file://h/b"), stream), S_OK);
  KorILockBytes2* taken = nullptr;
  ASSERT_EQ(sharable->GetILockBytes2(taken), S_OK);
  ASSERT_EQ(taken, static_cast<KorILockBytes2*>(stream));
  EXPECT_EQ(ReadAll(taken), "kept bytes");
  EXPECT_EQ(stream->RefCount(), 2u);  // the connection and this test
  taken->Release();
  KorOrbUrl url;
  ASSERT_EQ(sharable->GetUrl(url), S_OK);
  EXPECT_TRUE(url == Url("file://h/b"));
}

}  // namespace
