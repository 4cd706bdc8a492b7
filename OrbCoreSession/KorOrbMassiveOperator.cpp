/*
 * Asks a vault site's component for its massive copier or sender, then lines up the arrays which
 * that interface is to receive. The constructor settles the interface once; Gather() later points
 * sources_, targets_ and digests_ either at the transfer's own arrays or at copies in the shared
 * scratch. The pointers own nothing, so they are valid only while those arrays live.
 */
#include "OrbCoreSession/KorOrbMassiveOperator.h"

#include "ProtectedInterfaces/KorIOrbMassiveGetExtFactory.h"
#include "ProtectedInterfaces/KorIOrbMassiveSendExtFactory.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"

namespace {

template <class Interface>
KorArkSR<Interface> QueryOf(KorIOrbSoftComponent* component) {
  KorArkSR<Interface> answer;
  component->QueryInterface(Interface::ClassId(), answer.PutVoid());
  return answer;
}

}  // namespace

KorOrbMassiveOperator::KorOrbMassiveOperator(KorIOrbSoftComponent* component, Side side,
                                             KorOrbTransaction* transaction)
    : component_(component) {
  if (!component) return;
  if (side == kGet) {
    if (KorArkSR<KorIOrbVaultAccess> access = QueryOf<KorIOrbVaultAccess>(component)) {
      access->CreateCopy(*copier_.Put(), transaction);
    } else if (KorArkSR<KorIOrbMassiveGetExtFactory> factory =
                   QueryOf<KorIOrbMassiveGetExtFactory>(component)) {
      factory->CreateCopy(*copier_.Put(), transaction);
    }
    return;
  }
  if (KorArkSR<KorIOrbMassiveSendExtFactory> factory = QueryOf<KorIOrbMassiveSendExtFactory>(component)) {
    factory->CreateSend(*sender_.Put(), transaction);
  }
}

KorOrbMassiveOperator::~KorOrbMassiveOperator() = default;

void KorOrbMassiveOperator::Gather(const KorOrbMassiveItems& all, KorOrbMassiveScratch& scratch) {
  DropArrays();
  const bool whole = items_.IsEveryItemInOrder(all.sources.Size());
  // With three items in the transfer, positions 0, 1, 2 use its arrays directly, while 0, 2 or 2,
  // 1, 0 are copied into the scratch.
  if (whole) {
    sources_ = &all.sources;
    targets_ = &all.targets;
  } else {
    KorOrbGatherItems(items_, KorOrbGatherTask{all.sources, scratch.sources},
                      KorOrbGatherTask{all.targets, scratch.targets});
    sources_ = &scratch.sources;
    targets_ = &scratch.targets;
  }
  digests_ = &noDigests_;
  if (!sender_) return;
  if (all.digests == nullptr) {
    scratch.digests.Resize(Size());
    // The scratch may still hold the digests of the preceding batch, and Resize alone need not
    // clear them, so each one is set back to a default KorMD5.
    for (KorMD5& digest : scratch.digests) digest = KorMD5();
    digests_ = &scratch.digests;
  } else if (whole) {
    digests_ = all.digests;
  } else {
    KorOrbGatherItems(items_, KorOrbGatherTask{*all.digests, scratch.digests});
    digests_ = &scratch.digests;
  }
}

void KorOrbMassiveOperator::DropArrays() {
  sources_ = targets_ = nullptr;
  digests_ = nullptr;
}
