// KorZanPavoVaultSite: the remote fetch vault site ("Pavo"), made by the registry by class name. It takes
// the prefix "pavo:///" and so every "pavo" URL, whose identifier is the HTTP(S) address of a remote
// object (the access key in its query; platform/PavoURLServices/README.md gives the exchanges).
//
// Opening a "pavo" URL asks the fetch service for a ticket in one request, downloads the ticket's
// content into an anonymous file in "KorTemp" and hands back a read-only byte stream over it
// (sites/KorOrbTempContentStream.h); the connection holds it only once the whole content has arrived.
// An object that is empty by nature gives an empty stream. An object whose content the service does not
// hold is read from its "pel" URL, through the vault site the registry puts in charge of it (that site's
// own byte stream). Anything else fails with a code, logged (id "ORB_PAVO") with the URL without its
// query: no ticket (STG_E_FILENOTFOUND), an HTTP refusal, a timeout, a malformed answer.
//
// Properties (from the descriptor at Init or Set_Property), each falling back on an environment
// variable, then on a default:
//   "Pavo.FetchService"   PAVO_FETCH_SERVICE    root URL of the fetch service (default: the origin,
//                                               scheme://host:port, of each address)
//   "Pavo.CAFile"         PAVO_CA_FILE          trusted certificates (PEM) for https (default: the
//                                               system's store); peers are always verified
//   "Pavo.ConnectTimeout" PAVO_CONNECT_TIMEOUT  seconds to connect, 1..300 (10)
//   "Pavo.Timeout"        PAVO_TIMEOUT          seconds for one whole exchange, 1..86400 (600)
//   "Pavo.StallTimeout"   PAVO_STALL_TIMEOUT    seconds without a byte that end an exchange, 1..3600 (30)
// A value that is not a whole number in its range counts as unset.
//
// Interfaces (through ties): KorIOrbSoftComponent, KorIOrbSoftComponentLifeCycle, KorIOrbVaultAccess,
// KorIOrbVaultQuery and KorIOrbVaultUrlLifeCycleManager. Thread-safe once Init has returned.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "sites/KorOrbPavoFetch.h"

class KorZanPavoVaultSite : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  KorZanPavoVaultSite();
  ~KorZanPavoVaultSite() override;

  // ---- KorIOrbSoftComponent
  // "KorZanPavoVaultSite" and "1.0".
  KorUnicodeString Get_ComponentName() const;
  KorUnicodeString Get_Version() const;
  // The properties received at Init and set since: S_OK with the value; S_FALSE (value unchanged) for
  // an unknown name.
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const;
  // Stores the property, S_OK; it counts from the next exchange on.
  HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const;

  // ---- KorIOrbSoftComponentLifeCycle
  // Keeps the table's string properties; S_OK. Nothing is reached over the network.
  HRESULT Init(const KorOrbUnicodeStringHashtable& initParameters);
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable& shutdownParameters);

  // ---- KorIOrbVaultAccess
  // See the header comment. E_INVALIDARG for a URL that is not a "pavo" URL; `connection` is filled
  // only on success.
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                         KorOrbTransaction* transaction);
  // A new KorOrbPavoMassiveCopier with the site's current settings.
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction* transaction) const;
  // Not offered: E_NOTIMPL with a null copier.
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid& identifier) const;
  // Not offered by the fetch service: E_NOTIMPL.
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const;
  HRESULT GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const;
  HRESULT CheckStreamIntegrity(const KorOrbUrl& url) const;

  // ---- KorIOrbVaultQuery
  // One fetch request: S_OK when the service has the object's content (a ticket), knows it empty or
  // names its server; S_FALSE when it has no ticket for it; the exchange's failure otherwise.
  HRESULT QueryUrl(const KorOrbUrl& url, KorOrbTransaction* transaction);

  // ---- KorIOrbVaultUrlLifeCycleManager
  // Remote objects are neither made nor cloned here: E_NOTIMPL.
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction);
  HRESULT CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                   KorOrbTransaction* transaction);
  // Nothing is held for a URL: S_FALSE.
  HRESULT ReleaseURL(const KorOrbUrl& url, KorOrbTransaction* transaction);
  // Appends "pavo:///" (a new URL the caller frees).
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes);

  // The settings of the next exchange, from the properties, the environment and the defaults.
  kor_vault_sites::PavoSettings Settings() const;

 private:
  // Fills `connection` with the stream of the fallback `item.pelUrl` of `url`.
  HRESULT OpenFallback(const KorOrbUrl& url, const kor_vault_sites::PavoItem& item,
                       KorOrbURLConnection& connection, KorOrbTransaction* transaction);
  std::string Property(const std::string& name) const;

  mutable std::mutex mutex_;                               // guards properties_
  mutable std::map<std::string, std::string> properties_;  // UTF-8 name -> value
};
