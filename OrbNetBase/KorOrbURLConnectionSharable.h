// KorOrbURLConnectionSharable: one connection wrapped in a reference-counted object (KorArkSharable), so
// that it can be kept and shared through KorArkSR. It owns the connection it holds, or holds none.
#pragma once

#include "OrbNetBase/KorOrbURLConnection.h"
#include "platform/KorArk/KorArkSharable.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbURLConnectionSharable : public KorArkSharable {
 public:
  // No connection.
  KorOrbURLConnectionSharable();
  // Holds `connection.Clone()` (a derived connection keeps its kind).
  explicit KorOrbURLConnectionSharable(const KorOrbURLConnection& connection);
  KorOrbURLConnectionSharable(const KorOrbURLConnectionSharable&) = delete;
  KorOrbURLConnectionSharable& operator=(const KorOrbURLConnectionSharable&) = delete;

  // Destroys the held connection, makes a new plain one and initialises it (KorOrbURLConnection::
  // InitWith). E_FAIL when the new connection cannot be allocated (no connection is held then).
  HRESULT InitWith(const KorOrbUrl& url, KorILockBytes2* stream);
  // E_FAIL with `stream` set to null without a connection; else the held connection's answer.
  HRESULT GetILockBytes2(KorILockBytes2*& stream) const;
  // E_FAIL without a connection (`url` unchanged); else copies the held connection's URL, S_OK.
  HRESULT GetUrl(KorOrbUrl& url) const;
  // Null without a connection; else the held connection's asCacheConnection().
  KorRuxPowerIOURLCachedConnection* asCacheConnection() const;

 protected:
  // Destroys the held connection (the last Release deletes the object).
  ~KorOrbURLConnectionSharable() override;

 private:
  KorOrbURLConnection* m_connection = nullptr;
};
