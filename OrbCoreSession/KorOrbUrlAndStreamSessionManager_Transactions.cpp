// Transactions of the session manager. A transaction is known by its ident only; for each started one the
// map keeps the registry indexes of the vault sites already told of it, in the order they were told.
// Not locked: a transaction is not started or ended while its operations run on other threads.
#include <unordered_map>

#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager_Routing.h"
#include "OrbUtils/KorOrbTransaction.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"

using KorOrbRouting::QueryOf;

namespace {

using TransactionMap = std::unordered_map<KorUuid, KorArkArray<int>>;

TransactionMap& Transactions() {
  static TransactionMap map;
  return map;
}

}  // namespace

HRESULT KorOrbUrlAndStreamSessionManager::StartTransaction(KorOrbTransaction* transaction) {
  if (transaction != nullptr) Transactions()[transaction->GetIdent()] = KorArkArray<int>();
  return S_OK;
}

HRESULT KorOrbUrlAndStreamSessionManager::StartTransactionOnSingleVault(KorOrbTransaction* transaction,
                                                                        int index) {
  if (transaction == nullptr) return S_OK;
  auto entry = Transactions().find(transaction->GetIdent());
  if (entry == Transactions().end() || entry->second.Locate(index) >= 0) return S_OK;
  KorArkSR<KorIOrbSoftComponentTransactionManager> site =
      QueryOf<KorIOrbSoftComponentTransactionManager>(GetVaultSiteComponent(index));
  if (!site) return S_OK;  // not recorded: asked again by the next operation
  site->StartTransaction(transaction);
  entry->second.Append(index);
  return S_OK;
}

HRESULT KorOrbUrlAndStreamSessionManager::EndTransaction(KorOrbTransaction* transaction) {
  if (transaction == nullptr) return S_OK;
  auto entry = Transactions().find(transaction->GetIdent());
  if (entry == Transactions().end()) return S_OK;
  // Detached first, so that a site starting or ending transactions from its own EndTransaction finds a
  // consistent map.
  const KorArkArray<int> told = std::move(entry->second);
  Transactions().erase(entry);
  for (int index : told) {
    KorArkSR<KorIOrbSoftComponentTransactionManager> site =
        QueryOf<KorIOrbSoftComponentTransactionManager>(GetVaultSiteComponent(index));
    if (site) site->EndTransaction(transaction);
  }
  return S_OK;
}
