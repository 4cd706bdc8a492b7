/*
 * Moves batches of items into, out of and within S3. The copier's Copy and Send overloads reduce
 * their arguments to two arrays plus optional hex digests and pass them to Run, which calls
 * TransferBatch. That function lets several threads draw item indices from one shared counter, and
 * TransferOne picks the route for each item: server-side copy, direct upload or stream copy.
 * Results come back as one code per item, and Run folds them into a single HRESULT. The copier is
 * reference counted and keeps its site alive for as long as it lives.
 */
#include "sites/s3/KorS3MassiveTransfer.h"

#include <algorithm>
#include <thread>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/KorOrbFileMassiveCopier.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "sites/KorOrbNativeFile.h"
#include "sites/s3/KorOrbS3VaultSite.h"
#include "sites/s3/KorS3Errors.h"
#include "sites/s3/KorS3Upload.h"

namespace kor_s3 {

std::string Md5Text(const KorMD5& digest) {
  char hex[33] = {};
  return SUCCEEDED(digest.ConvertToHexaString(hex, sizeof hex)) ? std::string(hex) : std::string();
}

namespace {

// On success `bytes` is the size of the copied object.
HRESULT ServerCopy(const Client& client, const KorOrbS3VaultSite& site, const std::string& fromBucket,
                   const std::string& fromKey, const std::string& toBucket, const std::string& toKey,
                   std::uint64_t& bytes) {
  ObjectInfo info;
  HRESULT hr = client.Head(fromBucket, fromKey, info);
  if (FAILED(hr)) return hr;
  bytes = info.size;
  std::string etag;
  if (info.size <= kMaxCopySize) return client.Copy(fromBucket, fromKey, toBucket, toKey, etag);
  PartUploader uploader(client, toBucket, toKey, site.PartExecutor(), client.Settings().partThreads);
  Metadata metadata;
  // A stored MD5 wins; the ETag stands in only when it has the form of an MD5. With neither, the
  // new object gets no md5 entry.
  const std::string md5 = !info.md5.empty() ? info.md5 : (IsMd5Etag(info.etag) ? info.etag : "");
  if (!md5.empty()) metadata["md5"] = md5;
  hr = uploader.Start(metadata);
  // Every part comes from the version measured above: a source replaced meanwhile fails the copy
  // instead of mixing two versions.
  const std::uint64_t part = PartSizeFor(info.size);
  // Ranges are inclusive at both ends, hence the -1: a size of 25 with parts of 10 would give 0-9,
  // 10-19 and 20-24. A failed Start or part ends the loop through the test on hr.
  for (std::uint64_t first = 0; SUCCEEDED(hr) && first < info.size; first += part)
    hr = uploader.AddCopy(fromBucket, fromKey, info.etag, first, std::min(info.size, first + part) - 1);
  return SUCCEEDED(hr) ? uploader.Finish(etag) : hr;  // the uploader aborts on failure
}

// On success `bytes` is the size of the uploaded file.
HRESULT UploadFile(const Client& client, const KorOrbS3VaultSite& site, const std::string& path,
                   const std::string& bucket, const std::string& key, std::string md5, std::uint64_t& bytes) {
  std::int64_t size = 0;
  HRESULT hr = kor_vault_sites::NativeFileSize(path, size);
  if (FAILED(hr)) return hr;
  bytes = static_cast<std::uint64_t>(size);
  // Hashing reads the whole file once more, so it is done only for a file above the multipart
  // threshold or when the caller gave a digest to check. Otherwise md5 stays empty.
  if (static_cast<std::uint64_t>(size) > client.Settings().multipartThreshold || !md5.empty()) {
    KorMD5 digest;
    hr = kor_vault_sites::NativeFileMD5(path, false, digest);
    if (FAILED(hr)) return hr;
    const std::string actual = Md5Text(digest);
    // A plain text comparison, so the caller's digest must be lower-case hex as Md5Text writes it.
    // A mismatch returns before anything is uploaded.
    if (!md5.empty() && md5 != actual) return kBadDigest;  // the file is not what the caller knows
    md5 = actual;
  }
  KorArkSR<KorILockBytes2> file;
  hr = KorCreateFileILockBytes2(KorUnicodeString(path), file.Put());
  if (SUCCEEDED(hr)) hr = file->Open(KOR_STGM_READ, 0, 0, nullptr);
  if (FAILED(hr)) return hr;
  KorILockBytes2* stream = file.get();
  // Fills the whole buffer or fails, since ReadAt may return fewer bytes than asked. The lambda
  // borrows the raw stream pointer, so it must not outlive `file`.
  const RandomRead read = [stream](std::uint64_t offset, char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      // ReadAt counts in 32 bits, so one call asks for at most 1 GiB; a 2.5 GiB request takes at
      // least three calls.
      const auto ask = static_cast<std::uint32_t>(std::min<std::size_t>(count - done, 1u << 30));
      std::uint32_t got = 0;
      const HRESULT r = stream->ReadAt(offset + done, buffer + done, ask, &got);
      if (FAILED(r)) return r;
      // Without this test a read at the end of the file would repeat forever, because `done` would
      // no longer grow.
      if (got == 0) return E_FAIL;  // the file shrank
      done += got;
    }
    return S_OK;
  };
  // Uses the size measured at the top, so bytes appended to the file since then are not read. The
  // file is closed only after the upload has returned.
  hr = UploadFrom(client, bucket, key, static_cast<std::uint64_t>(size), read, md5, site.PartExecutor());
  file->Close(0);
  return hr;
}

}  // namespace

HRESULT TransferOne(const KorOrbS3VaultSite& site, const KorOrbUrl& source, const KorOrbUrl& target,
                    const std::string& md5) {
  const std::shared_ptr<const Client> client = site.Client();
  std::uint64_t bytes = 0;
  std::string fromBucket, fromKey, toBucket, toKey;
  const bool fromS3 = SUCCEEDED(KorOrbS3VaultSite::Split(source, fromBucket, fromKey));
  const bool toS3 = SUCCEEDED(KorOrbS3VaultSite::Split(target, toBucket, toKey));
  HRESULT hr = S_OK;
  std::string path;
  // An item copied onto itself succeeds without any transfer, even when the site has no client,
  // and is recorded with 0 bytes.
  if (source == target) {
    hr = S_OK;
  } else if (!client) {
    hr = E_UNEXPECTED;
  } else if (fromS3 && toS3) {
    hr = ServerCopy(*client, site, fromBucket, fromKey, toBucket, toKey, bytes);
  } else if (toS3 && kor_vault_sites::IsLocalFileUrl(source) &&
             SUCCEEDED(kor_vault_sites::NativePathOf(source, path))) {
    hr = UploadFile(*client, site, path, toBucket, toKey, md5, bytes);
  } else {
    hr = kor_vault_sites::CopyThroughStreams(source, target, bytes);
  }
  // Reached on every route, so failures and self-copies are recorded as well as real transfers.
  KorOrbFileCopyProgress::Get().Record(source, target, hr, bytes);
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    KorArk::LogError(1, "KorOrbS3VaultSite", __LINE__, "ORB_S3",
                     "S3 copy from " + KorOrbUrlForLog(source).ConvertToChar() + " to " +
                         KorOrbUrlForLog(target).ConvertToChar() + " failed [" + code + "]");
  }
  return hr;
}

std::vector<HRESULT> TransferBatch(const KorOrbS3VaultSite& site, const KorArkArray<KorOrbUrl>& sources,
                                   const KorArkArray<KorOrbUrl>& targets, const std::vector<std::string>& md5s,
                                   bool stopOnError) {
  const std::size_t count = static_cast<std::size_t>(sources.Size());
  // Prefilled with E_ABORT, so an item that no thread picks up after a stop already holds its
  // final code.
  std::vector<HRESULT> codes(count, E_ABORT);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    // The stop flag is tested before an index is claimed, so each claimed item is carried through
    // and gets its own code. fetch_add hands out an index only once, so threads write to different
    // elements of `codes` and need no lock. Items already running when the flag is set still
    // finish.
    for (std::size_t i; !stop.load() && (i = next.fetch_add(1)) < count;) {
      codes[i] = TransferOne(site, sources[static_cast<int>(i)], targets[static_cast<int>(i)],
                             i < md5s.size() ? md5s[i] : std::string());
      if (FAILED(codes[i]) && stopOnError) stop.store(true);
    }
  };
  const auto client = site.Client();
  // With no items this is 0: no worker starts and the call to work() below ends at once. Without a
  // client one thread is enough, as TransferOne then fails every item but self-copies.
  const std::size_t threads = std::min<std::size_t>(count, client ? client->Settings().threads : 1);
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread also works: a limit of 8 gives 7 extra threads.
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  // The workers use this function's locals by reference, so all must end before it returns.
  for (std::thread& worker : workers) worker.join();
  return codes;
}

}  // namespace kor_s3

// The count starts at 1, so the caller owns the returned object without an AddRef and gives it up
// with Release.
KorS3MassiveCopier* KorS3MassiveCopier::Create(KorOrbS3VaultSite* site) { return new KorS3MassiveCopier(site); }

KorS3MassiveCopier::KorS3MassiveCopier(KorOrbS3VaultSite* site) : site_(site) { site_->AddRef(); }

KorS3MassiveCopier::~KorS3MassiveCopier() { site_->Release(); }

// The casts matter: the object has two interface bases at different addresses, and the caller must
// get the pointer of the one it asked for. A successful answer adds a reference that the caller
// must release.
HRESULT KorS3MassiveCopier::QueryInterface(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_KorIOrbMassiveCopy || iid == IID_KorIOrbMassiveCopy2) {
    *out = static_cast<KorIOrbMassiveCopy2*>(this);
  } else if (iid == IID_KorIOrbMassiveSend || iid == IID_KorIOrbMassiveSend2) {
    *out = static_cast<KorIOrbMassiveSend2*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

unsigned long KorS3MassiveCopier::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

unsigned long KorS3MassiveCopier::Release() {
  // acq_rel makes writes by threads that released earlier visible to the one that deletes. The
  // count is returned from the local, since the object may be gone by then.
  const unsigned long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT KorS3MassiveCopier::Run(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                                const std::vector<std::string>& md5s, bool stopOnError) {
  // Checked before anything moves, because TransferBatch indexes both arrays by the size of the
  // sources alone.
  if (sources.Size() != targets.Size()) return E_INVALIDARG;
  HRESULT result = S_OK;
  for (HRESULT hr : kor_s3::TransferBatch(*site_, sources, targets, md5s, stopOnError)) {
    // Goes by item order, not by time: S_OK, kNotFound, kBusy, S_OK gives kBusy.
    if (FAILED(hr)) result = hr;
  }
  return result;
}

// The empty digest list means that no item is checked against a known MD5. The status argument is
// not used.
HRESULT KorS3MassiveCopier::Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                                 const KorOrbMassiveCopyStatus*, KorIOrbMassiveCopy::ErrorBehavior behaviour) {
  return Run(KorOrbUrlArrayOf(sources), KorOrbUrlArrayOf(targets), {},
             behaviour == KorIOrbMassiveCopy::kStopOnError);
}

HRESULT KorS3MassiveCopier::Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
                                 const KorOrbMassiveCopyStatus*, unsigned char behaviour) {
  return Run(sources, targets, {}, behaviour == KorIOrbMassiveCopy::kStopOnError);
}

HRESULT KorS3MassiveCopier::Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
                                 const KorOrbMassiveCopyStatus*, KorIOrbMassiveSend::ErrorBehavior behaviour) {
  return Run(KorOrbUrlArrayOf(sources), KorOrbUrlArrayOf(targets), {},
             behaviour == KorIOrbMassiveSend::kStopOnError);
}

HRESULT KorS3MassiveCopier::Send(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorMD5>& digests,
                                 const KorArkArray<KorOrbUrl>& targets, KorOrbObserver&, unsigned char,
                                 const KorOrbMassiveCopyStatus*, KorIOrbMassiveSend::ErrorBehavior behaviour) {
  if (digests.Size() != sources.Size()) return E_INVALIDARG;
  std::vector<std::string> md5s;
  for (int i = 0; i < digests.Size(); ++i) {
    // An unknown digest still adds an empty string, which keeps md5s[i] in step with sources[i]
    // and turns off the check for that item.
    md5s.push_back(digests[i].IsEqual(KorMD5::DEFAULT_KorMD5) ? std::string() : kor_s3::Md5Text(digests[i]));
  }
  return Run(sources, targets, md5s, behaviour == KorIOrbMassiveSend::kStopOnError);
}
