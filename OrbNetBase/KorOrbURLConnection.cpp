/*
 * Pairs a URL with one counted reference on a byte stream. Every change of the held stream goes
 * through ReplaceStream, which keeps the count balanced for copying, assignment, InitWith and
 * destruction alike.
 */
#include "OrbNetBase/KorOrbURLConnection.h"

namespace {
// Holds `next` and gives up `held`; taking the new reference first keeps a shared stream alive.
void ReplaceStream(KorILockBytes2*& held, KorILockBytes2* next) {
  // With the same stream on both sides and a count of 1, the count goes to 2 and back to 1;
  // releasing first would reach 0 and destroy it.
  if (next != nullptr) next->AddRef();
  KorILockBytes2* previous = held;
  held = next;
  if (previous != nullptr) previous->Release();
}
}  // namespace

KorOrbURLConnection::KorOrbURLConnection() = default;

// m_stream starts null from its member initialiser, so there is nothing to release here.
KorOrbURLConnection::KorOrbURLConnection(const KorOrbURLConnection& other) : m_url(other.m_url) {
  ReplaceStream(m_stream, other.m_stream);
}

KorOrbURLConnection& KorOrbURLConnection::operator=(const KorOrbURLConnection& other) {
  if (this != &other) {
    m_url = other.m_url;
    ReplaceStream(m_stream, other.m_stream);
  }
  return *this;
}

KorOrbURLConnection::~KorOrbURLConnection() {
  ReplaceStream(m_stream, nullptr);
}

KorOrbURLConnection* KorOrbURLConnection::Clone() const {
  return new KorOrbURLConnection(*this);
}

HRESULT KorOrbURLConnection::Close() {
  return S_OK;
}

KorRuxPowerIOURLCachedConnection* KorOrbURLConnection::asCacheConnection() {
  return nullptr;
}

HRESULT KorOrbURLConnection::InitWith(const KorOrbUrl& url, KorILockBytes2* stream) {
  m_url = url;
  ReplaceStream(m_stream, stream);
  return S_OK;
}

HRESULT KorOrbURLConnection::GetILockBytes2(KorILockBytes2*& stream) const {
  stream = m_stream;
  // This reference belongs to the caller and outlives the connection.
  if (stream != nullptr) stream->AddRef();
  return S_OK;
}

HRESULT KorOrbURLConnection::GetUrl(KorOrbUrl& url) const {
  url = m_url;
  return S_OK;
}

HRESULT KorOrbURLConnection::GetProperty(const KorUnicodeString&, KorUnicodeString*& value) {
  value = nullptr;
  return E_NOTIMPL;
}
