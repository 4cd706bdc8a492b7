// KorOrbPavoMassiveCopier: the massive copier of the remote fetch site (KorIOrbMassiveCopy2; reference
// counting and identifiers come from KorOrbMassiveCopy_Adaptor). A batch of "pavo" sources asks the
// fetch service for all its tickets in one request (one per service when the addresses go to several),
// then, item by item, downloads each ticket's content into an anonymous file and copies it into the
// item's target through the URL and stream services. A target is opened only once its content has fully
// arrived, so a failed download never touches it. Items whose content is read from their server are
// copied from their "pel" URL (CopyUrlToUrl); objects empty by nature give an empty target. Every failed
// item is logged (id "ORB_PAVO", URLs without their query). Each item, done or failed, is added to
// KorOrbFileCopyProgress, so that a tool can name the failed items and count the bytes.
#pragma once

#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"
#include "sites/KorOrbPavoFetch.h"

class KorOrbPavoMassiveCopier final : public KorOrbMassiveCopy_Adaptor {
 public:
  // A copier with one reference for the caller.
  static KorOrbPavoMassiveCopier* Create(kor_vault_sites::PavoSettings settings);

  // E_INVALIDARG for lists or arrays of different sizes (nothing copied); S_OK for none. Otherwise
  // S_OK when every item was copied, else the code of the last failed item. `behaviour` 0 stops at the
  // first failed item (later items are not copied); any other value attempts every item.
  HRESULT Copy(const KorListPtrKorOrbUrl& sources, const KorListPtrKorOrbUrl& targets,
               const KorOrbMassiveCopyStatus* status, KorIOrbMassiveCopy::ErrorBehavior behaviour) override;
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
               const KorOrbMassiveCopyStatus* status, unsigned char behaviour) override;

 private:
  explicit KorOrbPavoMassiveCopier(kor_vault_sites::PavoSettings settings) : settings_(std::move(settings)) {}
  const kor_vault_sites::PavoSettings settings_;
};
