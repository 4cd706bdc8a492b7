// KorOrbURLConnection: what opening a URL hands back, the URL and the byte stream through which its
// stream is read or written. The vault site fills it (InitWith); the caller takes the byte stream
// (GetILockBytes2), opens, uses and closes it. The connection holds one reference on its byte stream;
// copies and clones share the same stream, which lives as long as its last holder.
//
// A copyable value with virtual operations, so that vault sites can derive richer connections; the
// connections of caching vault sites answer asCacheConnection. Not thread-safe: one holder at a time.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// The connection of a caching vault site (defined by the vault sites that make them).
class KorRuxPowerIOURLCachedConnection;

class KOR_ORB_API KorOrbURLConnection {
 public:
  // Empty URL, no stream.
  KorOrbURLConnection();
  // Copies the URL and shares the stream (one more reference).
  KorOrbURLConnection(const KorOrbURLConnection& other);
  // Copies the URL and shares the other's stream, dropping the previous one; self-assignment changes
  // nothing.
  KorOrbURLConnection& operator=(const KorOrbURLConnection& other);
  // Releases the stream.
  virtual ~KorOrbURLConnection();

  // A new connection made by copy, owned by the caller (delete it).
  virtual KorOrbURLConnection* Clone() const;
  // S_OK. Closing the stream is the business of whoever opened it.
  virtual HRESULT Close();
  // The caching connection behind this one; null for a plain connection.
  virtual KorRuxPowerIOURLCachedConnection* asCacheConnection();

  // Stores a copy of `url` and holds `stream` (one reference of its own; null is allowed), releasing
  // the previous stream. Always S_OK.
  HRESULT InitWith(const KorOrbUrl& url, KorILockBytes2* stream);
  // `stream` receives the stream with one more reference for the caller (who releases it), or null when
  // there is none. Always S_OK.
  HRESULT GetILockBytes2(KorILockBytes2*& stream) const;
  // Copies the URL out (all five fields). Always S_OK.
  HRESULT GetUrl(KorOrbUrl& url) const;
  // Connections offer no property: E_NOTIMPL with `value` set to null.
  HRESULT GetProperty(const KorUnicodeString& name, KorUnicodeString*& value);

 private:
  KorOrbUrl m_url;
  KorILockBytes2* m_stream = nullptr;
};
