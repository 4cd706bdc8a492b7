// KorOrbUrlUtils::MergeUrlFromReference: places a pattern's identifier under a reference URL.
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkPerfProbe.h"
#include "platform/sysbase0/KorUuid.h"

namespace {

const char16_t kSlash = u'/';

bool EndsWithSlash(const KorUnicodeString& text) {
  return !text.IsEmpty() && text[text.GetLengthInChar() - 1] == kSlash;
}

// Appends a new UUID's text, after a "/" unless the identifier is empty or already ends with one. An
// empty identifier takes the bare UUID text: under a prefix whose identifier is empty (cache://cache/)
// the new URL's identifier is the 36-character UUID itself, not "/" and the UUID.
void AppendLeaf(KorUnicodeString& identifier) {
  if (!identifier.IsEmpty() && !EndsWithSlash(identifier)) identifier += kSlash;
  identifier += KorUuid::Generate().UUID_to_chaine(KorUuid::kTextLength);
}

// `pattern` with every run of "/" reduced to one and the leading and trailing ones dropped.
KorUnicodeString CollapsedInner(const KorUnicodeString& pattern) {
  std::u16string out;
  for (char16_t c : pattern.Units()) {
    if (c == kSlash && (out.empty() || out.back() == kSlash)) continue;
    out += c;
  }
  if (!out.empty() && out.back() == kSlash) out.pop_back();
  return KorUnicodeString(std::move(out));
}

// The identifier when the pattern's identifier P starts with the reference's identifier R.
KorUnicodeString UnderOwnPrefix(const KorUnicodeString& p, const KorUnicodeString& r) {
  const int after = r.GetLengthInChar();
  KorUnicodeString identifier;
  if (after >= p.GetLengthInChar() || p[after] != kSlash) {
    identifier = r;
  } else if (EndsWithSlash(p)) {
    identifier = p;
  } else if (r.IsEmpty() && p.SearchChar(kSlash, 1) < 0) {
    identifier = r;
  } else {
    return p;
  }
  AppendLeaf(identifier);
  return identifier;
}

// The identifier when P does not start with R: R "/" P, tidied.
KorUnicodeString Appended(const KorUnicodeString& p, const KorUnicodeString& r) {
  KorUnicodeString identifier = r;
  const KorUnicodeString inner = CollapsedInner(p);
  if (!r.IsEmpty() || (!p.IsEmpty() && p[0] == kSlash)) identifier += kSlash;
  identifier += inner;
  if (p.IsEmpty() || EndsWithSlash(p)) AppendLeaf(identifier);
  return identifier;
}

}  // namespace

HRESULT KorOrbUrlUtils::MergeUrlFromReference(const KorOrbUrl& pattern, const KorOrbUrl& reference,
                                              KorOrbUrl& out) {
  KorArkPerfProbe probe(
      "HRESULT KorOrbUrlUtils::MergeUrlFromReference(const KorOrbUrl&, const KorOrbUrl&, KorOrbUrl&)");
  const KorUnicodeString& p = pattern.GetIdentifier();
  const KorUnicodeString& r = reference.GetIdentifier();
  KorUnicodeString identifier = p.SearchSubString(r) == 0 ? UnderOwnPrefix(p, r) : Appended(p, r);
  out = KorOrbUrl(reference.GetProtocolKeyString(), reference.GetSiteKeyString(), identifier);
  return S_OK;
}
