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

void KorOrbMassiveOperator::Append(const KorOrbUrl& source, const KorMD5& digest, const KorOrbUrl& target) {
  sources_.Append(source);
  digests_.Append(digest);
  targets_.Append(target);
}
