// Shared pieces of the benchmark programs: the operations that every fake vault site of a benchmark
// answers the same way. A site class derives from KorBaseUnknown and from these; its ties reach the
// inherited members through the site class like its own.
#pragma once

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbTransaction.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

namespace bench {

// Component and life-cycle operations of a site with nothing to set up: version "1", no settable
// property, Init and Shutdown succeed, no URL is made from a pattern or cloned.
struct IdleSiteOperations {
  KorUnicodeString Get_Version() const { return "1"; }
  HRESULT Set_Property(const KorUnicodeString&, const KorUnicodeString&) const { return E_NOTIMPL; }
  HRESULT Init(const KorOrbUnicodeStringHashtable&) { return S_OK; }
  HRESULT Shutdown(const KorOrbUnicodeStringHashtable&) { return S_OK; }
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl&, KorOrbUrl&, KorOrbTransaction*) { return E_NOTIMPL; }
  HRESULT CloneURL(const KorOrbUrl&, const KorOrbUrl&, KorOrbUrl&, KorOrbTransaction*) { return E_NOTIMPL; }
};

// Vault-access operations a benchmark site does not offer: no asynchronous copier (`copier` is set to
// null), no sizes, digests or integrity checks; each answers E_NOTIMPL.
struct IdleAccessOperations {
  HRESULT CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid&) const {
    copier = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetSizeOfStreams(KorListPtrKorOrbUrl&, KorOrbStreamSizes&) const { return E_NOTIMPL; }
  HRESULT GetStreamMD5(const KorOrbUrl&, KorMD5&) const { return E_NOTIMPL; }
  HRESULT CheckStreamIntegrity(const KorOrbUrl&) const { return E_NOTIMPL; }
};

}  // namespace bench
