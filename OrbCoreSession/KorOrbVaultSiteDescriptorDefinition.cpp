/*
 * Describes a vault site as a table of string keys, with the site's name and component class held
 * as ordinary entries under two fixed keys. The constructor stores the name, the declaring methods
 * add entries, and CloneResource hands the table on without the class. The base table does all the
 * storing and its result codes are passed through.
 */
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"

const KorUnicodeString& KorOrbVaultSiteDescriptorDefinition::NameKey() {
  // Built on the first call and never deleted, so the reference stays valid for static objects
  // destroyed later.
  static const KorUnicodeString* key = new KorUnicodeString("System.Name");
  return *key;
}

const KorUnicodeString& KorOrbVaultSiteDescriptorDefinition::ComponentClassKey() {
  static const KorUnicodeString* key = new KorUnicodeString("System.ComponentClass");
  return *key;
}

const KorUnicodeString& KorOrbVaultSiteDescriptorDefinition::Name =
    KorOrbVaultSiteDescriptorDefinition::NameKey();
const KorUnicodeString& KorOrbVaultSiteDescriptorDefinition::ComponentClass =
    KorOrbVaultSiteDescriptorDefinition::ComponentClassKey();

KorOrbVaultSiteDescriptorDefinition::KorOrbVaultSiteDescriptorDefinition(const KorUnicodeString& name)
    : KorOrbUnicodeStringHashtable(KorUnicodeString("Values"), 10) {
  // Stored first, so a later DeclareProperty on "System.Name" cannot replace it.
  PutString(NameKey(), name);
}

HRESULT KorOrbVaultSiteDescriptorDefinition::DeclareComponentImplementingVaultBehavior(
    const KorUnicodeString& className) {
  return PutString(ComponentClassKey(), className);
}

HRESULT KorOrbVaultSiteDescriptorDefinition::DeclareProperty(const KorUnicodeString& key,
                                                             const KorUnicodeString& value) {
  return PutString(key, value);
}

HRESULT KorOrbVaultSiteDescriptorDefinition::DeclareAResource(const KorUnicodeString& key,
                                                              KorBaseUnknown* object) {
  return PutIUnknown(key, object);
}

HRESULT KorOrbVaultSiteDescriptorDefinition::ReadComponentName(KorUnicodeString& name) const {
  return GetString(NameKey(), name);
}

HRESULT KorOrbVaultSiteDescriptorDefinition::ReadComponentImplementingVaultBehavior(
    KorUnicodeString& className) const {
  return GetString(ComponentClassKey(), className);
}

HRESULT KorOrbVaultSiteDescriptorDefinition::CloneResource(KorOrbUnicodeStringHashtable& target) const {
  target = *this;
  // Removed from the copy only; this descriptor keeps its class name.
  target.RemoveKey(ComponentClassKey());
  return S_OK;
}
