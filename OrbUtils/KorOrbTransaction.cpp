/*
 * Gives each new transaction a freshly generated identifier, while copies and assignments take
 * over type and identifier and so compare equal to their source.
 */
#include "OrbUtils/KorOrbTransaction.h"

KorOrbTransaction::KorOrbTransaction() : m_type(eUndefinedTransaction), m_ident(KorUuid::Generate()) {}

KorOrbTransaction::KorOrbTransaction(const KorOrbTransaction& other)
    : m_type(other.m_type), m_ident(other.m_ident) {}

KorOrbTransaction& KorOrbTransaction::operator=(const KorOrbTransaction& other) {
  m_type = other.m_type;
  m_ident = other.m_ident;
  return *this;
}

KorOrbTransaction::~KorOrbTransaction() {
  m_ident.SetNull();
}
