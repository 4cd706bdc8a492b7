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

namespace {

// True when `items` is 0, 1, ..., count - 1.
bool IsEveryItemInOrder(const std::vector<int>& items, int count) {
  if (static_cast<int>(items.size()) != count) return false;
  for (int i = 0; i < count; ++i) {
    if (items[static_cast<std::size_t>(i)] != i) return false;
  }
  return true;
}

template <class T>
void GatherInto(const KorArkArray<T>& all, const std::vector<int>& items, KorArkArray<T>& out) {
  out.Reserve(static_cast<int>(items.size()));
  for (int item : items) out.Append(all[item]);
}

}  // namespace

void KorOrbMassiveOperator::Gather(const KorArkArray<KorOrbUrl>& sources,
                                   const KorArkArray<KorOrbUrl>& targets,
                                   const KorArkArray<KorMD5>* digests) {
  DropArrays();
  const bool whole = IsEveryItemInOrder(items_, sources.Size());
  if (whole) {
    sources_ = &sources;
    targets_ = &targets;
  } else {
    GatherInto(sources, items_, ownSources_);
    GatherInto(targets, items_, ownTargets_);
    sources_ = &ownSources_;
    targets_ = &ownTargets_;
  }
  digests_ = &ownDigests_;
  if (!sender_) return;
  if (digests == nullptr) {
    ownDigests_.Reserve(Size());
    for (int i = 0; i < Size(); ++i) ownDigests_.Append(KorMD5());
  } else if (whole) {
    digests_ = digests;
  } else {
    GatherInto(*digests, items_, ownDigests_);
  }
}

void KorOrbMassiveOperator::DropArrays() {
  sources_ = targets_ = nullptr;
  digests_ = nullptr;
  ownSources_ = KorArkArray<KorOrbUrl>();
  ownTargets_ = KorArkArray<KorOrbUrl>();
  ownDigests_ = KorArkArray<KorMD5>();
}
