/*
 * Puts a fake site into the process-wide registry for the life of an object and serves fake
 * streams by URL text. Construction defines the class, registers it, fetches the running component
 * and then narrows its interfaces; destruction goes back in the opposite order. The stream table
 * is shared with the hooks made from it, so streams added later are found by earlier hooks too.
 */
#include "tests/support/KorFakeRegisteredSite.h"

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/sysbase0/KorFatal.h"

KorFakeRegisteredSite::KorFakeRegisteredSite(const std::string& className, KorFakeVaultSiteConfig config)
    : className_(className) {
  // Copied before Answer changes the configuration; the registration set below is likewise copied
  // before the configuration is moved away.
  const std::vector<IID> wanted = config.interfaces;
  config.Answer({IID_KorIOrbSoftComponentLifeCycle, IID_KorIOrbVaultUrlLifeCycleManager});
  registrationInterfaces_ = config.interfaces;
  KorFakeVaultSite::Define(className, std::move(config));

  KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
  auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString(className));
  descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString(className));
  const HRESULT hr = registry->RegisterVaultSiteDescriptorDefinition(descriptor, index_);
  // index_ starts at 0 and is filled in by the registration, so 0 counts as not registered.
  KOR_ASSERT(SUCCEEDED(hr) && index_ > 0, "fake vault site registration");
  component_ = KorArkSR<KorIOrbSoftComponent>::Adopt(registry->GetVaultSiteComponent(index_));
  KOR_ASSERT(component_ && KorFakeVaultSite::From(component_.get()) != nullptr, "fake vault site component");
  // Has to come last, because SetInterfaces reaches the configuration through component_.
  SetInterfaces(wanted);
}

KorFakeRegisteredSite::~KorFakeRegisteredSite() {
  // The registry asks the site for its prefixes again to remove them.
  SetInterfaces(registrationInterfaces_);
  // Dropped only now, since SetInterfaces above still needed the component.
  component_.Reset();
  KorOrbPLMAndVaultSiteSessionManager::GetSessionManager()->UnregisterVaultSiteDescriptor(index_);
  KorFakeVaultSite::Undefine(className_);
}

KorFakeUrlStreams::KorFakeUrlStreams() : table_(std::make_shared<Table>()) {}

KorArkSR<KorFakeILockBytes2> KorFakeUrlStreams::Add(const std::string& urlText, std::string_view bytes) {
  KorArkSR<KorFakeILockBytes2> stream = KorFakeILockBytes2::Create(bytes);
  std::lock_guard<std::mutex> lock(table_->mutex);
  // Replacing an entry affects later lookups only; whoever holds the earlier stream keeps it.
  table_->streams[urlText] = stream;
  return stream;
}

KorArkSR<KorFakeILockBytes2> KorFakeUrlStreams::Get(const std::string& urlText) const {
  std::lock_guard<std::mutex> lock(table_->mutex);
  auto it = table_->streams.find(urlText);
  return it == table_->streams.end() ? KorArkSR<KorFakeILockBytes2>() : it->second;
}

std::function<HRESULT(const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*)>
KorFakeUrlStreams::OpenConnectionHook() const {
  std::shared_ptr<Table> table = table_;
  return [table](const KorOrbUrl& url, KorOrbURLConnection& connection, KorOrbTransaction*) -> HRESULT {
    KorArkSR<KorFakeILockBytes2> stream;
    {
      std::lock_guard<std::mutex> lock(table->mutex);
      // The match is on exact text, so the key given to Add must equal what the URL prints.
      auto it = table->streams.find(url.ToUnicodeString().ConvertToChar());
      if (it == table->streams.end()) return E_FAIL;
      // Taking a reference here lets the lock go before InitWith runs, and keeps the stream alive
      // if Add replaces it meanwhile.
      stream = it->second;
    }
    return connection.InitWith(url, stream.get());
  };
}
