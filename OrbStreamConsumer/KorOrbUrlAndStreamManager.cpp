// The URL and stream facade: forwarding to the session manager, and the facade's own operations.
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"

#include <chrono>
#include <thread>

#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/OrbConversions.h"
#include "platform/KorSysTS/KorILockBytes2.h"

namespace {

using Session = KorOrbUrlAndStreamSessionManager;

// Runs `call` on the session manager, or answers E_FAIL when there is none.
template <class Call>
HRESULT Forward(Call&& call) {
  // Looked up on every call and never kept, so callers hold no pointer to the session manager
  // between operations. The callable runs before Forward returns, which is why the lambdas below
  // can capture their arguments by reference.
  Session* session = Session::GetSessionManager();
  if (session == nullptr) return E_FAIL;
  return call(*session);
}

// Append opens the stream for writing (0x1) with the platform flags 0x800 and 0x800000, option 2.
constexpr std::uint32_t kAppendMode = 0x800801;
constexpr std::uint32_t kAppendOption = 2;
// How long an append waits for a stream that another append holds, and its first pause.
constexpr auto kAppendWait = std::chrono::seconds(5);
constexpr auto kAppendFirstPause = std::chrono::milliseconds(1);

// The same conflict can arrive as a Win32 error (32 is a sharing violation, 33 a lock violation)
// or as its storage counterpart, so both forms are tested. Only these codes make OpenForAppend try
// again.
bool IsSharingFailure(HRESULT hr) {
  return hr == KorHResultFromWin32(32) || hr == KorHResultFromWin32(33) || hr == STG_E_SHAREVIOLATION ||
         hr == STG_E_LOCKVIOLATION;
}

// Opens the stream for an append (exclusive hold); while another holder has it, tries again with
// growing pauses for at most kAppendWait, then answers the sharing failure.
HRESULT OpenForAppend(KorILockBytes2& stream) {
  // A steady clock keeps the limit correct when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + kAppendWait;
  auto pause = kAppendFirstPause;
  for (;;) {
    const HRESULT hr = stream.Open(kAppendMode, kAppendOption, 0, nullptr);
    // The next pause is counted before sleeping, so the loop gives up early rather than sleep past
    // the deadline. Success and failures other than sharing ones return at once.
    if (!IsSharingFailure(hr) || std::chrono::steady_clock::now() + pause > deadline) return hr;
    std::this_thread::sleep_for(pause);
    // The pauses run 1, 2, 4, 8, 16, 32 and 64 ms and then stay at 64, because 32 is still below
    // 50 and is doubled once more.
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
}

const KorUnicodeString& ArchiveProtocol() {
  static const KorUnicodeString aw("AW");
  return aw;
}

}  // namespace

// The name is not read; the operations below find the session manager through Forward.
KorOrbUrlAndStreamManager::KorOrbUrlAndStreamManager(const KorUnicodeString& /*name*/) {}

HRESULT KorOrbUrlAndStreamManager::OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                                  KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.OpenConnection(url, connection, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.QueryUrl(url, transaction); });
}
// The index is passed on as given; its range is not checked here.
HRESULT KorOrbUrlAndStreamManager::QueryUrl(int index, const KorOrbUrl& url, KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.QueryUrl(index, url, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.ReleaseURL(url, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::CloneURL(int index, const KorOrbUrl& source, const KorOrbUrl& pattern,
                                            KorOrbUrl& created, KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.CloneURL(index, source, pattern, created, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                                           KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.CreateUrlFromUrlPattern(pattern, created, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::CreateUrlFromUrlPattern(int index, const KorOrbUrl& pattern,
                                                           KorOrbUrl& created,
                                                           KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.CreateUrlFromUrlPattern(index, pattern, created, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::CreateUrlForUrlInCache(const KorOrbUrl& url, int index, KorOrbUrl& created,
                                                          KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.CreateUrlForUrlInCache(url, index, created, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::ComputeURLForLargeFileAccess(const KorOrbUrl& url,
                                                                KorOrbUrl& largeFileUrl) {
  return Forward([&](Session& s) { return s.ComputeURLForLargeFileAccess(url, largeFileUrl); });
}
HRESULT KorOrbUrlAndStreamManager::ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path) {
  return Forward([&](Session& s) { return s.ConvertHardLinkUrlToPath(url, path); });
}
HRESULT KorOrbUrlAndStreamManager::CreateHardLinkW(const KorOrbUrl& source, const KorOrbUrl& target,
                                                   KorOrbUrl& created) {
  return Forward([&](Session& s) { return s.CreateHardLinkW(source, target, created); });
}
HRESULT KorOrbUrlAndStreamManager::SupportLargeFile(const KorOrbUrl& url) {
  return Forward([&](Session& s) { return s.SupportLargeFile(url); });
}
HRESULT KorOrbUrlAndStreamManager::GetVaultSiteUrlPrefixes(int index, KorListPtrKorOrbUrl& prefixes,
                                                           KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.GetVaultSiteUrlPrefixes(index, prefixes, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::CheckURLs(const KorListPtrKorOrbUrl& urls,
                                             KorListValKorOrbReport& reports) {
  return Forward([&](Session& s) { return s.CheckURLs(urls, reports); });
}

// The pointer goes on unchecked, null included. Nothing here pairs a start with its end, so that
// is up to the caller.
HRESULT KorOrbUrlAndStreamManager::StartTransaction(KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.StartTransaction(transaction); });
}
HRESULT KorOrbUrlAndStreamManager::EndTransaction(KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.EndTransaction(transaction); });
}

HRESULT KorOrbUrlAndStreamManager::CheckStreamIntegrity(const KorOrbUrl& url) const {
  return Forward([&](Session& s) { return s.CheckStreamIntegrity(url); });
}
HRESULT KorOrbUrlAndStreamManager::GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const {
  return Forward([&](Session& s) { return s.GetStreamMD5(url, digest); });
}
HRESULT KorOrbUrlAndStreamManager::GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes) {
  return Forward([&](Session& s) { return s.GetSizeOfAWStream(url, sizes); });
}
HRESULT KorOrbUrlAndStreamManager::GetSizeOfStreams(const KorArkArray<KorOrbUrl>& urls,
                                                    KorOrbStreamSizes& sizes,
                                                    KorOrbTransaction* transaction) {
  return Forward([&](Session& s) { return s.GetSizeOfStreams(urls, sizes, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes,
                                                    KorOrbTransaction* transaction) {
  // The session manager works on an array, so the list is converted first and both overloads end
  // in the same operation. The array is a local that lives until the call is over.
  const KorArkArray<KorOrbUrl> array = Orb::Sys2Ark_Urls(urls);
  return Forward([&](Session& s) { return s.GetSizeOfStreams(array, sizes, transaction); });
}
HRESULT KorOrbUrlAndStreamManager::CopyUrlToUrl(const KorOrbUrl& source, const KorOrbUrl& target,
                                                KorOrbTransaction* transaction, unsigned char flag) {
  return Forward([&](Session& s) { return s.CopyUrlToUrl(source, target, transaction, flag); });
}
HRESULT KorOrbUrlAndStreamManager::CopyILB2ToILB2(KorILockBytes2* source, KorILockBytes2* target,
                                                  unsigned long mode) {
  // Tested before the session manager is looked up, so a null stream gives E_INVALIDARG even when
  // there is no session manager.
  if (source == nullptr || target == nullptr) return E_INVALIDARG;
  // Where unsigned long has 64 bits, the cast keeps only the low 32 bits of the mode: 0x100000002
  // would arrive as 2.
  return Forward(
      [&](Session& s) { return s.CopyILB2ToILB2(source, target, static_cast<std::uint32_t>(mode)); });
}

// S_OK for the listed protocols and S_FALSE for others. Both are success codes, so callers must
// compare with S_FALSE, as AppendBufferInUrl does, and not use SUCCEEDED.
HRESULT KorOrbUrlAndStreamManager::SupportFileAccess(const KorOrbUrl& url) const {
  static const KorUnicodeString kFileProtocols[] = {"file", "FileNoCache", "QuiltVS", "PW"};
  for (const KorUnicodeString& protocol : kFileProtocols) {
    // A non-zero Compare is a match here, and the first one ends the search.
    if (url.GetProtocol().Compare(protocol) != 0) return S_OK;
  }
  return S_FALSE;
}

// Opens a connection on the URL, opens its stream with an exclusive hold, writes the buffer at the
// current end and closes the stream. The steps work on one session pointer instead of going
// through Forward, since the stream must stay in hand between them.
HRESULT KorOrbUrlAndStreamManager::AppendBufferInUrl(const KorOrbUrl& url, char* buffer, unsigned int count) {
  if (SupportFileAccess(url) == S_FALSE && url.GetProtocol().Compare(ArchiveProtocol()) != 2)
    return E_INVALIDARG;
  // A null buffer is accepted only with a count of 0.
  if (buffer == nullptr && count != 0) return E_INVALIDARG;
  Session* session = Session::GetSessionManager();
  if (session == nullptr) return E_FAIL;

  KorOrbURLConnection connection;
  HRESULT result = session->OpenConnection(url, connection, nullptr);
  if (FAILED(result)) return result;
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  // GetILockBytes2 has already added a reference for this caller. Adopt takes that one over
  // without adding another, so each return below releases it exactly once.
  const KorArkSR<KorILockBytes2> stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  if (!stream) return E_FAIL;

  // A stream that was there before the call is never released: only what this call made may be.
  STATSTG before;
  // Has to be asked before OpenForAppend: afterwards, a stream made by this call could not be told
  // from an older one. STATFLAG_NONAME leaves the name out, so there is no string to free.
  const bool existed = SUCCEEDED(stream->Stat(&before, STATFLAG_NONAME));
  result = OpenForAppend(*stream);
  if (SUCCEEDED(result)) {
    STATSTG stat;
    // The size is read again under the exclusive hold, because another append may have lengthened
    // the stream during the wait. This value is both the write position and the length to go back
    // to.
    result = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(result)) {
      std::uint32_t written = 0;
      result = stream->WriteAt(stat.cbSize, buffer, count, &written);
      // A short write can still report success. With 100 bytes present, 20 to add and 12 written,
      // the result becomes E_FAIL and the next line cuts the stream back to 100.
      if (SUCCEEDED(result) && written < count) result = E_FAIL;
      if (FAILED(result)) stream->SetSize(stat.cbSize);  // no part of the bytes stays: all or nothing
    }
    // Runs after a failed write too, so that the hold is given up. A Close failure is reported
    // only when nothing failed earlier; the first error is kept.
    const HRESULT closed = stream->Close(0);
    if (SUCCEEDED(result) && FAILED(closed)) result = closed;
  }
  // Comes after Close, so the stream is no longer held open by this call when its URL is released.
  // The answer of ReleaseURL is dropped so that the caller sees the failure that caused it.
  if (FAILED(result) && result != E_INVALIDARG && !existed) ReleaseURL(url, nullptr);
  return result;
}
