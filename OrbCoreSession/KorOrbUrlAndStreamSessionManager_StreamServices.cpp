// Single-stream services of the session manager: byte-stream and URL copies, stream sizes, digests and
// integrity checks, and the size behind an open connection.
#include <algorithm>
#include <memory>
#include <vector>

#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager_Routing.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorFatal.h"

using KorOrbRouting::CallSite;
using KorOrbRouting::QueryOf;

namespace {

// Copies byte streams, and asks vault sites for stream sizes, digests and integrity. CopyUrlToUrl
// obtains its two streams through OpenConnection and TakeStream; like CopyILB2ToILB2, it opens
// them and leaves the bytes to CopyILBtoILB_internal, which neither opens nor closes anything.
// Both callers close the target before the source and discard the target when the copy failed. The
// site queries find the component in charge of a URL and ask it for the interface they need; a
// component without that interface counts as a failure.
constexpr const char* kModule = "KorOrbUrlAndStreamSessionManager_StreamServices";

// Largest number of bytes moved per read/write pair (decimal by design).
constexpr std::uint32_t kCopyChunk = 300000;
// The code a copy step keeps in error messages when it never ran (E_PENDING).
constexpr HRESULT kNotRun = E_PENDING;

constexpr std::uint32_t kCopySourceMode = 0x80008000;
// CopyILB2ToILB2 adds two bits of its caller's mode to this value.
constexpr std::uint32_t kCopyTargetMode = 0x80008002;
// Tried first by CopyUrlToUrl when its flag is 0; kUrlSourceMode is used otherwise, or when this
// attempt fails.
constexpr std::uint32_t kUrlSourceShareMode = 0x80008040;
constexpr std::uint32_t kUrlSourceMode = 0x80008000;
constexpr std::uint32_t kUrlTargetMode = 0x80008001;
constexpr std::uint32_t kUrlOpenOption = 0x800000;

// The byte stream of `connection`, or E_FAIL when the site gave the connection none.
HRESULT TakeStream(const KorOrbURLConnection& connection, KorArkSR<KorILockBytes2>& stream) {
  KorILockBytes2* raw = nullptr;
  const HRESULT hr = connection.GetILockBytes2(raw);
  // The pointer is wrapped before the code is tested, so a stream handed out together with a
  // failure still has an owner.
  stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  if (FAILED(hr)) return hr;
  // Turning a null stream into E_FAIL lets callers dereference the stream after any success.
  return stream ? S_OK : E_FAIL;
}

// Writes " | Source open RC = <a> | Target open RC = <b> | CopyILBtoILB_internal RC = <c>".
void WriteCopyCodes(KorArkTextStream& text, HRESULT sourceOpen, HRESULT targetOpen, HRESULT copy) {
  text << " | Source open RC = " << sourceOpen << " | Target open RC = " << targetOpen
       << " | CopyILBtoILB_internal RC = " << copy;
}

}  // namespace

// Both streams must already be open. The size is read once at the start, so bytes added to the
// source during the copy are not taken. An empty source answers S_FALSE, which is a success code:
// callers then close the target normally and keep it.
HRESULT KorOrbUrlAndStreamSessionManager::CopyILBtoILB_internal(KorILockBytes2* source,
                                                                KorILockBytes2* target) {
  KOR_ASSERT(source && target, "SourceStream && TargetStream");
  STATSTG stat;
  const HRESULT statResult = source->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(statResult)) return statResult;
  const std::uint64_t size = stat.cbSize;
  if (size == 0) return S_FALSE;

  // The buffer has the size of the first chunk, which suffices because chunks only get smaller: a
  // 1000-byte stream allocates 1000 bytes, not 300000.
  std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kCopyChunk));
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunk]);
  std::uint64_t offset = 0;
  HRESULT result = S_OK;
  do {
    std::uint32_t read = 0;
    result = source->ReadAt(offset, buffer.get(), chunk, &read);
    if (SUCCEEDED(result)) {
      // A short read is an error, not a reason to retry: the size came from Stat, so fewer bytes
      // mean that the source does not hold what it announced. The same holds for a short write
      // below.
      if (read != chunk) {
        result = E_FAIL;
      } else {
        std::uint32_t written = 0;
        result = target->WriteAt(offset, buffer.get(), chunk, &written);
        if (SUCCEEDED(result) && written != chunk) result = E_FAIL;
      }
    }
    offset += chunk;
    // The last chunk shrinks to what is left and becomes 0 at the end, which stops the loop. For
    // 650000 bytes the chunks are 300000, 300000 and 50000; for exactly 600000 the second stays at
    // 300000 and the next is 0.
    if (size - offset < kCopyChunk) chunk = static_cast<std::uint32_t>(size - offset);
  } while (chunk != 0 && SUCCEEDED(result));
  return result;
}

// Opens both streams, copies and closes both. The three codes start as kNotRun, so the log line
// shows which steps were never reached.
HRESULT KorOrbUrlAndStreamSessionManager::CopyILB2ToILB2(KorILockBytes2* source, KorILockBytes2* target,
                                                         std::uint32_t mode) {
  KOR_ASSERT(source && target, "iSourceILB2&&iTargetILB2");
  HRESULT targetOpen = kNotRun;
  HRESULT copy = kNotRun;
  HRESULT result = kNotRun;
  // The source is opened first, so a source that cannot be read leaves the target untouched.
  const HRESULT sourceOpen = source->Open(kCopySourceMode, 0, 0, nullptr);
  if (FAILED(sourceOpen)) {
    result = sourceOpen;
  } else {
    // Just two bits of `mode` pass into the target's open mode, and bit 0x2 travels separately as
    // the second argument. A mode of 0x802 opens the target with 0x80008802 and 0x2.
    const std::uint32_t targetMode = kCopyTargetMode | (mode & 0x800u) | (mode & 0x800000u);
    targetOpen = target->Open(targetMode, mode & 0x2u, 0, nullptr);
    if (FAILED(targetOpen)) {
      source->Close(0);
      result = targetOpen;
    } else {
      copy = CopyILBtoILB_internal(source, target);
      // A failed copy gives up the target: a stream that publishes at Close keeps its old content.
      const HRESULT targetClose = target->Close(FAILED(copy) ? KOR_CLOSE_DISCARD : 0);
      const HRESULT sourceClose = source->Close(0);
      // The earliest cause wins: a copy failure hides close failures, and the target's close comes
      // before the source's. Unlike CopyUrlToUrl, a failed close of the source makes the whole
      // call fail.
      result = copy;
      if (SUCCEEDED(result) && FAILED(targetClose)) result = targetClose;
      if (SUCCEEDED(result) && FAILED(sourceClose)) result = sourceClose;
      if (SUCCEEDED(result)) return result;
    }
  }
  KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "ORB_001", [&](KorArkTextStream& text) {
    text << "Error during execution of KorOrbUrlAndStreamSessionManager::CopyILB2ToILB2";
    WriteCopyCodes(text, sourceOpen, targetOpen, copy);
  });
  return result;
}

// Connects both URLs, opens both streams and copies. Every step runs only if the previous ones
// succeeded, while the closing and logging at the end serve success and failure alike.
HRESULT KorOrbUrlAndStreamSessionManager::CopyUrlToUrl(const KorOrbUrl& source, const KorOrbUrl& target,
                                                       KorOrbTransaction* transaction, unsigned char flag) {
  // Copying a URL onto itself would open one stream for reading and writing at once, so it is
  // answered as already done.
  if (source == target) return S_OK;

  KorOrbURLConnection sourceConnection;
  KorOrbURLConnection targetConnection;
  KorArkSR<KorILockBytes2> sourceStream;
  KorArkSR<KorILockBytes2> targetStream;
  // Both connections and streams are obtained before either stream is opened, so a target without
  // a site is discovered before the source is opened.
  HRESULT result = OpenConnection(source, sourceConnection, transaction);
  if (SUCCEEDED(result)) result = TakeStream(sourceConnection, sourceStream);
  if (SUCCEEDED(result)) result = OpenConnection(target, targetConnection, transaction);
  if (SUCCEEDED(result)) result = TakeStream(targetConnection, targetStream);

  HRESULT sourceOpen = kNotRun;
  HRESULT targetOpen = kNotRun;
  HRESULT copy = kNotRun;
  if (SUCCEEDED(result)) {
    if (flag == 0) sourceOpen = sourceStream->Open(kUrlSourceShareMode, kUrlOpenOption, 0, nullptr);
    // With flag 0 this is the second attempt, and its code replaces that of the first, so only the
    // second one shows in the log.
    if (flag != 0 || FAILED(sourceOpen))
      sourceOpen = sourceStream->Open(kUrlSourceMode, kUrlOpenOption, 0, nullptr);
    result = sourceOpen;
    if (SUCCEEDED(sourceOpen)) {
      targetOpen = targetStream->Open(kUrlTargetMode, kUrlOpenOption, 0, nullptr);
      result = targetOpen;
      if (SUCCEEDED(targetOpen))
        result = copy = CopyILBtoILB_internal(sourceStream.get(), targetStream.get());
    }
  }
  // The target's Close publishes what was copied (a whole-file replacement renames it into place), so
  // its failure is the copy's failure; after a failed copy it gives the target up.
  if (targetStream) {
    // Any failure so far selects the discard. An empty source gave S_FALSE, which is no failure,
    // so its empty target is published.
    const HRESULT targetClose = targetStream->Close(FAILED(result) ? KOR_CLOSE_DISCARD : 0);
    if (SUCCEEDED(result) && SUCCEEDED(targetOpen) && FAILED(targetClose)) result = targetClose;
  }
  // The source was only read, so its close cannot spoil the copy and the code is ignored.
  if (sourceStream) sourceStream->Close(0);

  if (FAILED(result)) {
    KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "ORB_001", [&](KorArkTextStream& text) {
      text << "Error during copy from " << KorOrbUrlForLog(source) << " to " << KorOrbUrlForLog(target);
      WriteCopyCodes(text, sourceOpen, targetOpen, copy);
    });
  }
  return result;
}

HRESULT KorOrbUrlAndStreamSessionManager::GetSizeOfStreams(const KorArkArray<KorOrbUrl>& urls,
                                                           KorOrbStreamSizes& sizes,
                                                           KorOrbTransaction* /*transaction*/) {
  // `sizes` must come in empty because success is judged at the end by comparing its count with
  // the number of URLs.
  if (sizes.Size() != 0 || urls.IsEmpty()) return E_INVALIDARG;

  // Group the URLs per vault site, sites told apart by component name, in order of first appearance.
  // A URL without a site ends the grouping: it and the URLs after it are not measured.
  std::vector<KorUnicodeString> siteNames;
  // Runs parallel to siteNames: the same position describes the same site.
  std::vector<KorArkSR<KorIOrbVaultAccess>> siteAccesses;
  std::vector<int> siteOfUrl(static_cast<std::size_t>(urls.Size()), -1);
  for (int i = 0; i < urls.Size(); ++i) {
    KorArkSR<KorIOrbSoftComponent> component = GetVaultSiteComponentInChargeOf(urls[i]);
    if (!component) break;
    const KorUnicodeString name = component->Get_ComponentName();
    auto known = std::find(siteNames.begin(), siteNames.end(), name);
    if (known == siteNames.end()) {
      siteNames.push_back(name);
      // A component that does not answer the interface still adds a null entry, which keeps the
      // two vectors aligned; the loop below skips it.
      siteAccesses.push_back(QueryOf<KorIOrbVaultAccess>(component));
      known = siteNames.end() - 1;
    }
    // URLs on sites A, B, A yield 0, 1, 0, so A is asked once for two URLs and B once for one.
    // URLs that were not grouped keep -1 and match no site.
    siteOfUrl[static_cast<std::size_t>(i)] = static_cast<int>(known - siteNames.begin());
  }

  // The sites see copies of the caller's URLs (the list hands out non-const pointers).
  KorArkArray<KorOrbUrl> copies(urls);
  for (std::size_t site = 0; site < siteAccesses.size(); ++site) {
    if (!siteAccesses[site]) continue;
    KorListPtrKorOrbUrl list;
    for (int i = 0; i < copies.Size(); ++i) {
      if (siteOfUrl[static_cast<std::size_t>(i)] == static_cast<int>(site)) list.Append(&copies[i]);
    }
    KorOrbStreamSizes siteSizes;
    // Sizes are added site by site, not in the order of `urls`. A failing site adds nothing, and
    // the others are still asked.
    if (SUCCEEDED(siteAccesses[site]->GetSizeOfStreams(list, siteSizes))) sizes.AddStreamSizes(siteSizes);
  }
  // Any URL left unmeasured makes the call fail, yet the sizes already gathered stay in `sizes`.
  return sizes.Size() == static_cast<unsigned int>(urls.Size()) ? S_OK : E_FAIL;
}

HRESULT KorOrbUrlAndStreamSessionManager::GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes) {
  if (sizes.Size() != 0 || !url.IsSet() || url.GetProtocol().Compare(KorUnicodeString("AW")) != 2) {
    return E_INVALIDARG;
  }
  KorArkSR<KorIOrbSoftComponent> component = GetVaultSiteComponentInChargeOf(url);
  if (!component) return E_FAIL;
  const KorUnicodeString name = component->Get_ComponentName();
  // Only components answering the archive interface can measure such a stream. For others an
  // informational line is logged, `sizes` stays empty and the last line answers E_FAIL.
  if (KorArkSR<KorIOrbArchiveFileAccess> archive = QueryOf<KorIOrbArchiveFileAccess>(component)) {
    KorOrbStreamSizes siteSizes;
    if (SUCCEEDED(archive->GetSizeOfAWStream(url, siteSizes))) sizes.AddStreamSizes(siteSizes);
  } else {
    KorArk::LogError(KorArk::kLogSeverityInfo, kModule, __LINE__, "WKN3_GetSingleSteamImpl",
                     [&](KorArkTextStream& text) { text << "GetSingleSteam Not impl for " << name; });
  }
  return sizes.Size() == 1 ? S_OK : E_FAIL;
}

// Answers the site's code as it is, or E_FAIL without a site, whereas CheckStreamIntegrity passes
// its code through CreateOrbErrorIfNecessary.
HRESULT KorOrbUrlAndStreamSessionManager::GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const {
  return CallSite<KorIOrbVaultAccess>(GetVaultSiteComponentInChargeOf(url), [&](KorIOrbVaultAccess& site) {
    return site.GetStreamMD5(url, digest);
  });
}

HRESULT KorOrbUrlAndStreamSessionManager::CheckStreamIntegrity(const KorOrbUrl& url) const {
  const HRESULT result =
      CallSite<KorIOrbVaultAccess>(GetVaultSiteComponentInChargeOf(url),
                                   [&](KorIOrbVaultAccess& site) { return site.CheckStreamIntegrity(url); });
  return CreateOrbErrorIfNecessary(result, nullptr);
}

// Opens the connection's stream in the caller's mode just long enough to read its size. When the
// stream cannot be taken or opened, `size` is left unchanged.
HRESULT Orb::GetSizeOfConnection(const KorOrbURLConnection& connection, std::uint32_t mode,
                                 std::int64_t& size) {
  KorArkSR<KorILockBytes2> stream;
  const HRESULT taken = TakeStream(connection, stream);
  if (FAILED(taken)) return taken;
  const HRESULT opened = stream->Open(mode, 0, 0, nullptr);
  if (FAILED(opened)) return opened;
  STATSTG stat;
  const HRESULT result = stream->Stat(&stat, STATFLAG_NONAME);
  size = static_cast<std::int64_t>(stat.cbSize);
  stream->Close(0);
  return result;
}
