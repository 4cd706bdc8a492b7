#include "OrbNetBase/KorOrbURLConnectionSharable.h"

#include <new>

KorOrbURLConnectionSharable::KorOrbURLConnectionSharable() = default;

KorOrbURLConnectionSharable::KorOrbURLConnectionSharable(const KorOrbURLConnection& connection)
    : m_connection(connection.Clone()) {}

KorOrbURLConnectionSharable::~KorOrbURLConnectionSharable() {
  delete m_connection;
}

HRESULT KorOrbURLConnectionSharable::InitWith(const KorOrbUrl& url, KorILockBytes2* stream) {
  delete m_connection;
  m_connection = new (std::nothrow) KorOrbURLConnection();
  if (m_connection == nullptr) return E_FAIL;
  return m_connection->InitWith(url, stream);
}

HRESULT KorOrbURLConnectionSharable::GetILockBytes2(KorILockBytes2*& stream) const {
  if (m_connection == nullptr) {
    stream = nullptr;
    return E_FAIL;
  }
  return m_connection->GetILockBytes2(stream);
}

HRESULT KorOrbURLConnectionSharable::GetUrl(KorOrbUrl& url) const {
  if (m_connection == nullptr) return E_FAIL;
  return m_connection->GetUrl(url);
}

KorRuxPowerIOURLCachedConnection* KorOrbURLConnectionSharable::asCacheConnection() const {
  return m_connection ? m_connection->asCacheConnection() : nullptr;
}
