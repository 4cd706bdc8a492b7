#include "OrbNetBase/KorOrbURLConnectionSharable.h"

#include <new>

KorOrbURLConnectionSharable::KorOrbURLConnectionSharable() = default;

KorOrbURLConnectionSharable::KorOrbURLConnectionSharable(const KorOrbURLConnection& connection)
    : m_connection(connection.Clone()) {}

KorOrbURLConnectionSharable::~KorOrbURLConnectionSharable() {
  delete m_connection;
}

// The new connection takes its reference on `stream` before the old one is destroyed: the old
// connection may hold the only reference on that very stream.
HRESULT KorOrbURLConnectionSharable::InitWith(const KorOrbUrl& url, KorILockBytes2* stream) {
  KorOrbURLConnection* next = new (std::nothrow) KorOrbURLConnection();
  HRESULT hr = next != nullptr ? next->InitWith(url, stream) : E_FAIL;
  delete m_connection;
  m_connection = next;
  return hr;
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
