// KorOrbVaultSites: the module of the real vault-site components. Each component's source file registers
// its class with the object model from a static initialiser, so loading this library (by linking it or
// through KOR_COMPONENT_MODULES) makes the components creatable by class name.
namespace kor_vault_sites {
// Name of this module, as the components report it in their meta classes.
extern const char kModuleName[] = "KorOrbVaultSites";
}  // namespace kor_vault_sites
