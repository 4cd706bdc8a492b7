/*
 * Forwards each settings operation to the one repository bound at construction, and enters the tie
 * to the settings interface in the dictionary at load. The repository pointer can be null, so each
 * forwarding method tests it first: those returning HRESULT answer E_UNEXPECTED, while ReadAttr
 * and WriteAttr answer 0. Values written through WriteAttr are held by the repository, not here,
 * until Commit or a save stores them.
 */
#include "platform/sysbase0/KorSysSettingController.h"

#include <cstdio>
#include <cstring>

#include "platform/sysbase0/KorISysSettingController.h"
#include "platform/sysbase0/KorSettingRepository.h"

KOR_IMPLEMENT_CLASS(KorSysSettingController, KorBaseUnknown, KorGuid("84f29fbe-334c-4618-a20a-6fcb86f1d1b5"),
                    "sysbase0")
KOR_IMPLEMENT_INTERFACE(KorISysSettingController, KorBaseUnknown, "ac59888a-3ca6-46a3-af26-441d18d2de28",
                        "sysbase0")
KOR_REGISTER_TIE(KorISysSettingController, KorSysSettingController)

KorSysSettingController::KorSysSettingController(const char* repository)
    : repository_(KorSettingRepository::GetRepository(repository)) {}

KorSysSettingController::KorSysSettingController(KorSettingRepository* repository)
    : repository_(repository) {}

KorSysSettingController::~KorSysSettingController() = default;

HRESULT KorSysSettingController::Commit(int) {
  return repository_ ? repository_->Commit() : E_UNEXPECTED;
}

HRESULT KorSysSettingController::Rollback() {
  return repository_ ? repository_->Rollback() : E_UNEXPECTED;
}

HRESULT KorSysSettingController::ResetToAdminValues(char** attributes, int count) {
  return repository_ ? repository_->ResetToAdminValues(attributes, count) : E_UNEXPECTED;
}

HRESULT KorSysSettingController::SaveRepository(const char* name) {
  // An unbound controller fails here even when `name` is the name of another repository.
  if (!repository_) return E_UNEXPECTED;
  if (name == nullptr || repository_->GetName() == name) return repository_->Save();
  // Another name goes through the process-wide lookup, so this call can save a repository the
  // controller is not bound to.
  KorSettingRepository* other = KorSettingRepository::GetRepository(name);
  return other ? other->Save() : E_INVALIDARG;
}

HRESULT KorSysSettingController::Initialize() {
  return S_OK;
}

HRESULT KorSysSettingController::Dump() {
  if (!repository_) return E_UNEXPECTED;
  HRESULT hr = repository_->Dump(stdout);
  // Flushing even after a failed Dump brings out whatever text was already buffered in stdout.
  std::fflush(stdout);
  return hr;
}

// A 0 does not tell an unbound controller from a failed read; GetRepository() answering null does.
int KorSysSettingController::ReadAttr(const char* name, KorUnicodeString* value) {
  return repository_ ? repository_->ReadSetting(name, value) : 0;
}

int KorSysSettingController::WriteAttr(const char* name, KorUnicodeString* value) {
  return repository_ ? repository_->WriteSetting(name, value) : 0;
}

HRESULT KorSysSettingController::Lock(const char* name) {
  return repository_ ? repository_->Lock(name) : E_UNEXPECTED;
}

HRESULT KorSysSettingController::Unlock(const char* name) {
  return repository_ ? repository_->Unlock(name) : E_UNEXPECTED;
}

HRESULT KorSysSettingController::GetInfo(const char* name, KorSettingInfo* info, int) {
  return repository_ ? repository_->GetInfo(name, info) : E_UNEXPECTED;
}

// The result points into the controller object itself, so it must not be used after the controller
// is gone.
KorCallbackManager* GetDefaultCallbackManager(KorSysSettingController* controller) {
  return controller ? &controller->GetCallbackManager() : nullptr;
}
