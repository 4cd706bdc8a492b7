// KorOrbMassiveOperator: one vault site's batch of a massive transfer. It holds the site's massive copier
// (a source-side, "get" operator) or massive sender (a target-side, "send" operator), when the site gives
// one, and the items filed for it; the transfer hands the whole batch to that copier or sender in one
// call. An operator without interface (the site gives none, or the fallback operator, which has no
// component) has its items copied one by one.
//
// Invariant: Sources(), Targets() and Digests() always have the same length; position j of the three is
// one item. An operator never has both a copier and a sender.
//
// Reference counted (KorArkSharable); made with KorArkMakeSharable and held through KorArkSR / KorArkList.
// Internal to the library: not installed, not exported.
#pragma once

#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorArkSharable.h"

class KorOrbTransaction;

class KorOrbMassiveOperator : public KorArkSharable {
 public:
  enum Side { kGet, kSend };

  // Takes a reference on `component` (null: the fallback operator, which asks nothing). A get operator
  // asks the component's vault access for a copier (CreateCopy) or, only when it has no vault access, its
  // massive get factory; a send operator asks its massive send factory for a sender (CreateSend). The
  // creations' result codes are not looked at: only whether a pointer came back.
  KorOrbMassiveOperator(KorIOrbSoftComponent* component, Side side, KorOrbTransaction* transaction);
  KorOrbMassiveOperator(const KorOrbMassiveOperator&) = delete;
  KorOrbMassiveOperator& operator=(const KorOrbMassiveOperator&) = delete;
  ~KorOrbMassiveOperator() override;

  // Files one item.
  void Append(const KorOrbUrl& source, const KorMD5& digest, const KorOrbUrl& target);

  int Size() const { return sources_.Size(); }
  bool HasInterface() const { return copier_ || sender_; }
  KorIOrbMassiveCopy* Copier() const { return copier_.get(); }
  KorIOrbMassiveSend* Sender() const { return sender_.get(); }
  KorIOrbSoftComponent* Component() const { return component_.get(); }
  const KorArkArray<KorOrbUrl>& Sources() const { return sources_; }
  const KorArkArray<KorOrbUrl>& Targets() const { return targets_; }
  const KorArkArray<KorMD5>& Digests() const { return digests_; }

 private:
  KorArkSR<KorIOrbMassiveCopy> copier_;
  KorArkSR<KorIOrbMassiveSend> sender_;
  KorArkSR<KorIOrbSoftComponent> component_;
  KorArkArray<KorOrbUrl> sources_;
  KorArkArray<KorOrbUrl> targets_;
  KorArkArray<KorMD5> digests_;
};
