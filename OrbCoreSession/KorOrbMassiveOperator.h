// KorOrbMassiveOperator: one vault site's batch of a massive transfer. It holds the site's massive copier
// (a source-side, "get" operator) or massive sender (a target-side, "send" operator), when the site gives
// one, and the positions of the items filed for it in the transfer's arrays; the transfer hands the whole
// batch to that copier or sender in one call. An operator without interface (the site gives none, or the
// fallback operator, which has no component) has its items copied one by one.
//
// The URLs are not copied while items are filed, and positions that follow one another are kept as one
// run (a batch of every item in order holds no per-item record). Gather() makes the batch's arrays when
// the batch runs: the transfer's own arrays when the batch is all of them, in order; else copies into a
// scratch shared by the transfer's operators (KorOrbMassiveScratch), which run one at a time, so that a
// transfer of many groups holds one group's copies at a time and reuses their storage from group to group.
//
// Invariant: after Gather(), Sources(), Targets() and Digests() have Size() items (Digests() only for an
// operator with a sender; empty otherwise); position j of the three is one item. An operator never has
// both a copier and a sender.
//
// Reference counted (KorArkSharable); made with KorArkMakeSharable and held through KorArkSR / KorArkList.
// Internal to the library: not installed, not exported.
#pragma once

#include "OrbCoreSession/KorOrbItemPositions.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorArkSharable.h"

class KorOrbTransaction;

// The arrays of one massive transfer as its caller gave them (digests null: every digest unknown). Item
// positions index them. REQUIRES: sources, targets and (when given) digests of the same size.
struct KorOrbMassiveItems {
  const KorArkArray<KorOrbUrl>& sources;
  const KorArkArray<KorOrbUrl>& targets;
  const KorArkArray<KorMD5>* digests;
};

// Storage for the copies of one batch at a time, reused by the next batch (assigning a URL over an
// earlier copy keeps its strings' room). One per transfer (or run of transfers); one thread at a time.
struct KorOrbMassiveScratch {
  KorArkArray<KorOrbUrl> sources;
  KorArkArray<KorOrbUrl> targets;
  KorArkArray<KorMD5> digests;
};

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

  // Files the item at position `item` of the transfer's arrays. REQUIRES: item >= 0.
  void Append(int item) { items_.Append(item); }
  int Size() const { return items_.Size(); }
  // The position of the batch's item j. REQUIRES: 0 <= j < Size().
  int Item(int j) const { return items_[j]; }

  // Makes the batch's arrays from `all`, which must hold every filed position and outlive the use of
  // Sources(), Targets() and Digests(), as must `scratch`, until DropArrays(). Digests are made only for an
  // operator with a sender. `scratch` is overwritten unless the batch is all of `all`, in order.
  void Gather(const KorOrbMassiveItems& all, KorOrbMassiveScratch& scratch);
  // Forgets the arrays Gather() made (the filed positions stay; the scratch keeps its storage).
  void DropArrays();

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
  KorOrbItemPositions items_;
  // The arrays in use: the transfer's own, or the scratch's.
  const KorArkArray<KorOrbUrl>* sources_ = nullptr;
  const KorArkArray<KorOrbUrl>* targets_ = nullptr;
  const KorArkArray<KorMD5>* digests_ = nullptr;
  const KorArkArray<KorMD5> noDigests_;  // Digests() of an operator without sender
};
