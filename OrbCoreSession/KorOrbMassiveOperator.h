// KorOrbMassiveOperator: one vault site's batch of a massive transfer. It holds the site's massive copier
// (a source-side, "get" operator) or massive sender (a target-side, "send" operator), when the site gives
// one, and the positions of the items filed for it in the transfer's arrays; the transfer hands the whole
// batch to that copier or sender in one call. An operator without interface (the site gives none, or the
// fallback operator, which has no component) has its items copied one by one.
//
// The URLs are not copied while items are filed: Gather() makes the batch's arrays when the batch runs
// (the transfer's own arrays when the batch is all of them, in order), DropArrays() drops them again, so a
// transfer of many groups holds one group's copies at a time.
//
// Invariant: after Gather(), Sources(), Targets() and Digests() have Size() items (Digests() only for an
// operator with a sender; empty otherwise); position j of the three is one item. An operator never has
// both a copier and a sender.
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

#include <vector>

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

  // Files the item at position `item` of the transfer's arrays.
  void Append(int item) { items_.push_back(item); }
  // Room for `count` items.
  void Reserve(int count) { items_.reserve(static_cast<std::size_t>(count)); }

  // Makes the batch's arrays from the transfer's `sources`, `targets` and `digests` (null: every digest
  // unknown), which must hold every filed position and outlive the use of Sources(), Targets() and
  // Digests() until DropArrays(). Digests are made only for an operator with a sender.
  void Gather(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
              const KorArkArray<KorMD5>* digests);
  // Drops the arrays Gather() made (the filed positions stay).
  void DropArrays();

  int Size() const { return static_cast<int>(items_.size()); }
  bool HasInterface() const { return copier_ || sender_; }
  KorIOrbMassiveCopy* Copier() const { return copier_.get(); }
  KorIOrbMassiveSend* Sender() const { return sender_.get(); }
  KorIOrbSoftComponent* Component() const { return component_.get(); }
  // REQUIRES: Gather() was called since the last DropArrays().
  const KorArkArray<KorOrbUrl>& Sources() const { return *sources_; }
  const KorArkArray<KorOrbUrl>& Targets() const { return *targets_; }
  const KorArkArray<KorMD5>& Digests() const { return *digests_; }

 private:
  KorArkSR<KorIOrbMassiveCopy> copier_;
  KorArkSR<KorIOrbMassiveSend> sender_;
  KorArkSR<KorIOrbSoftComponent> component_;
  std::vector<int> items_;
  // The arrays in use: the transfer's own, or the copies below.
  const KorArkArray<KorOrbUrl>* sources_ = nullptr;
  const KorArkArray<KorOrbUrl>* targets_ = nullptr;
  const KorArkArray<KorMD5>* digests_ = nullptr;
  KorArkArray<KorOrbUrl> ownSources_;
  KorArkArray<KorOrbUrl> ownTargets_;
  KorArkArray<KorMD5> ownDigests_;
};
