// KorOrbTransaction: the identity that groups URL and stream operations. Callers derive their own
// transactions from it; the library stores and compares transactions by their identifier only and never
// calls the four abstract operations, which are the caller's own protocol.
#pragma once

#include <cstdint>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KOR_ORB_API KorOrbTransaction {
 public:
  // The kind of a transaction. Only 0 is named; the library stores and returns other values unchanged.
  enum eTransactionType : std::int32_t { eUndefinedTransaction = 0 };

  virtual HRESULT Begin() = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Abort() = 0;
  virtual int IsActive() const = 0;
  // Sets the identifier to the null UUID.
  virtual ~KorOrbTransaction();

  // Type 0 and a new unique identifier.
  KorOrbTransaction();
  // Copies type and identifier: a copy is the same transaction.
  KorOrbTransaction(const KorOrbTransaction& other);
  KorOrbTransaction& operator=(const KorOrbTransaction& other);

  KorUuid GetIdent() const { return m_ident; }
  eTransactionType GetTransactionType() const { return m_type; }
  void SetTransactionType(eTransactionType type) { m_type = type; }

  // Transactions are equal when their identifiers are.
  bool operator==(const KorOrbTransaction& other) const { return m_ident == other.m_ident; }
  bool operator!=(const KorOrbTransaction& other) const { return !(*this == other); }

 private:
  eTransactionType m_type = eUndefinedTransaction;
  KorUuid m_ident;
};
