// The massive copier and sender of the S3 site. Item i of the sources goes to item i of the targets:
// - s3 to s3: a server-side copy (CopyObject up to 5 GiB, UploadPartCopy ranges above), metadata kept;
// - a local file to s3: an upload read straight from the file, its MD5 computed first and stored as
//   x-amz-meta-md5 when the object is multipart; a given digest (Send2) must match the file's;
// - anything else (s3 to a local file, to another site): the library's stream copy (CopyUrlToUrl),
//   reading through the S3 stream's read-ahead.
// Items run in parallel, at most S3.Threads at once. Every item is tried (unless the caller asks to
// stop at the first failure); a failed item leaves no object behind, writes one error-log line (id
// "ORB_S3") and its code; the result is S_OK or the code of the last failed item.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend2.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"

class KorOrbS3VaultSite;

namespace kor_s3 {

// The 32 lower-case hex digits of a digest.
std::string Md5Text(const KorMD5& digest);

// Moves one item; `md5` a known MD5 of the source (hex) or empty.
HRESULT TransferOne(const KorOrbS3VaultSite& site, const KorOrbUrl& source, const KorOrbUrl& target,
                    const std::string& md5);
// Moves every item on at most the site's S3.Threads threads; the code of each item, in item order
// (E_ABORT for items not tried after a failure when `stopOnError`).
std::vector<HRESULT> TransferBatch(const KorOrbS3VaultSite& site, const KorArkArray<KorOrbUrl>& sources,
                                   const KorArkArray<KorOrbUrl>& targets, const std::vector<std::string>& md5s,
                                   bool stopOnError);

}  // namespace kor_s3

class KorS3MassiveCopier final : public KorIOrbMassiveCopy2, public KorIOrbMassiveSend2 {
 public:
  // A copier holding a reference on `site`, with one reference for the caller.
  static KorS3MassiveCopier* Create(KorOrbS3VaultSite* site);

  // Answers IID_KorIOrbMassiveCopy, IID_KorIOrbMassiveCopy2, IID_KorIOrbMassiveSend, IID_KorIOrbMassiveSend2.
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  unsigned long AddRef() override;
  unsigned long Release() override;

  // E_INVALIDARG for lists of different sizes; S_OK for none; else as TransferBatch (behaviour 0 stops
  // at the first failure).
  HRESULT Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveCopy::ErrorBehavior behaviour) override;
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
               const KorOrbMassiveCopyStatus* status, unsigned char behaviour) override;
  HRESULT Send(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveSend::ErrorBehavior behaviour) override;
  // Known digests (not the unknown 0x46 pattern) are checked against the uploaded bytes.
  HRESULT Send(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorMD5>& digests,
               const KorArkArray<KorOrbUrl>& targets, KorOrbObserver& observer, unsigned char flag,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveSend::ErrorBehavior behaviour) override;

 private:
  explicit KorS3MassiveCopier(KorOrbS3VaultSite* site);
  ~KorS3MassiveCopier();
  HRESULT Run(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
              const std::vector<std::string>& md5s, bool stopOnError);

  std::atomic<unsigned long> refs_{1};
  KorOrbS3VaultSite* const site_;
};
