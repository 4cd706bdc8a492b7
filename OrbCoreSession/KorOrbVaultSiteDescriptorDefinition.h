// KorOrbVaultSiteDescriptorDefinition: declares a vault site before it exists: its name, the class of
// the component that implements it, and the properties (string entries) and resources (object entries)
// the component receives when it is initialised.
//
// A descriptor is a property table with two reserved keys, "System.Name" and "System.ComponentClass".
// Keys are unique across properties, resources and the reserved keys: a second declaration of a key
// answers S_FALSE and keeps the first value. Once handed to the registry, the registry owns it.
#pragma once

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbVaultSiteDescriptorDefinition : public KorOrbUnicodeStringHashtable {
 public:
  // The reserved keys: "System.Name" (the vault site's name) and "System.ComponentClass" (the class
  // name of its component). Process-wide constants.
  static const KorUnicodeString& Name;
  static const KorUnicodeString& ComponentClass;
  // The same constants, safe to use during the initialisation of other static objects.
  static const KorUnicodeString& NameKey();
  static const KorUnicodeString& ComponentClassKey();

  // An empty table holding `name` under "System.Name".
  explicit KorOrbVaultSiteDescriptorDefinition(const KorUnicodeString& name);
  // Copies every entry; resources gain one reference per copy.
  KorOrbVaultSiteDescriptorDefinition(const KorOrbVaultSiteDescriptorDefinition& other) = default;
  KorOrbVaultSiteDescriptorDefinition& operator=(const KorOrbVaultSiteDescriptorDefinition& other) = default;
  // Releases the resources.
  ~KorOrbVaultSiteDescriptorDefinition() = default;

  // Stores the component's class name under "System.ComponentClass" (S_FALSE when already declared).
  HRESULT DeclareComponentImplementingVaultBehavior(const KorUnicodeString& className);
  // Stores a property (S_FALSE when the key is taken).
  HRESULT DeclareProperty(const KorUnicodeString& key, const KorUnicodeString& value);
  // Stores a resource; the descriptor takes a reference of its own (S_FALSE when the key is taken).
  HRESULT DeclareAResource(const KorUnicodeString& key, KorBaseUnknown* object);
  // Read "System.Name" / "System.ComponentClass": S_OK with the text, S_FALSE with an empty text when
  // missing.
  HRESULT ReadComponentName(KorUnicodeString& name) const;
  HRESULT ReadComponentImplementingVaultBehavior(KorUnicodeString& className) const;

  // The configuration a component receives: `target` becomes a copy of every entry (its former
  // entries are dropped, resources are shared with one more reference), less "System.ComponentClass".
  // Always S_OK.
  HRESULT CloneResource(KorOrbUnicodeStringHashtable& target) const;
};
