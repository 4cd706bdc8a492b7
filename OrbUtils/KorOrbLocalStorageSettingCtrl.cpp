/*
 * Keeps the local storage folder setting in step with the folder really used. GetTheController
 * makes the single instance under a mutex, and InitLSCurrentPath then fills defaultPath and
 * customPath, on which the later reads depend. Both path getters go through GetLSPathInternal,
 * which picks the custom, default or stored folder. The setters work in the opposite direction:
 * the storage is moved first, and the setting changes only after the move answered S_OK. Reset,
 * rollback and save run the base operation and then tell subscribers through Notify.
 */
#include "OrbUtils/KorOrbLocalStorageSettingCtrl.h"

#include <mutex>
#include <new>

#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbFileDescriptionServices.h"
#include "OrbUtils/KorOrbUtils.h"
#include "ProtectedInterfaces/KorIOrbLocalStorageSettingAtt.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorArkUTF8String.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorFileServices.h"
#include "platform/sysbase0/KorICreateInstance.h"
#include "platform/sysbase0/KorISysSettingController.h"
#include "platform/sysbase0/KorSettingInfo.h"
#include "platform/sysbase0/KorSysParamMap.h"

KOR_IMPLEMENT_CLASS(KorOrbLocalStorageSettingCtrl, KorSysSettingController,
                    KorGuid("ddca944e-ac99-426f-afd8-2e47304f7ef8"), "KorOrbSystem")
KOR_IMPLEMENT_CLASS(KorOrbLocalStorageSettingCtrlExt, KorBaseUnknown,
                    KorGuid("6b0d8f3e-2a41-4c7d-9e15-83f2a6c4b710"), "KorOrbSystem")
KOR_IMPLEMENT_CLASS(KorOrbLocalStorageSettingCtrlUpdatedEvt, KorNotification,
                    KorGuid("6b0d8f3e-2a41-4c7d-9e15-83f2a6c4b711"), "KorOrbSystem")
KOR_REGISTER_TIE(KorICreateInstance, KorOrbLocalStorageSettingCtrlExt)
KOR_REGISTER_EXTENSION(KorOrbLocalStorageSettingCtrlExt, "KorOrbLocalStorageSettingCtrl")
KOR_REGISTER_TIE(KorISysSettingController, KorOrbLocalStorageSettingCtrl)
KOR_REGISTER_TIE(KorIOrbLocalStorageSettingAtt, KorOrbLocalStorageSettingCtrl)

KorOrbLocalStorageSettingCtrl* KorOrbLocalStorageSettingCtrl::_TheCtrl = nullptr;

namespace {

constexpr const char* kRepository = "LocalStorage";
constexpr const char* kAttribute = "LSManagedPath";
constexpr const char* kSymbolicDefault = "CSIDL_LOCAL_APPDATA";
constexpr HRESULT kInvalidAccess = KorHResultFromWin32(12);  // a relative folder

// The parameter map of the controller, built at load: the attribute under its
// own name.
const char* const kParameterNames[] = {kAttribute, kAttribute};
const KorSysParamMap kParameters(kParameterNames, 2);

// A function-local static is built on first use, so the mutex is ready even when another file's
// static initialisation asks for the controller.
std::mutex& CreationMutex() {
  static std::mutex mutex;
  return mutex;
}

// Judges the expanded text, on a copy: a path that starts with an environment reference to an
// absolute folder counts as absolute, although its written form does not look so.
bool IsRelativeFolder(const KorUnicodeString& path) {
  KorUnicodeString written = path;
  KorExpandString(&written);
  return QenSysPath(written).IsRelative();
}

}  // namespace

KorOrbLocalStorageSettingCtrl::KorOrbLocalStorageSettingCtrl(const char* repositoryName)
    : KorSysSettingController(repositoryName) {
  InitLSCurrentPath();
}

KorOrbLocalStorageSettingCtrl::~KorOrbLocalStorageSettingCtrl() = default;

HRESULT KorOrbLocalStorageSettingCtrl::GetTheController(const GUID& iid, KorBaseUnknown** out) {
  if (out == nullptr) return E_FAIL;
  {
    // Two first callers must not make two controllers: the second waits here and then finds
    // _TheCtrl set.
    std::lock_guard<std::mutex> lock(CreationMutex());
    if (_TheCtrl == nullptr) {
      _TheCtrl = new (std::nothrow) KorOrbLocalStorageSettingCtrl(kRepository);
      if (_TheCtrl == nullptr) return E_OUTOFMEMORY;
      if (FAILED(_TheCtrl->Initialize())) return E_FAIL;
      _TheCtrl->Commit(0);
    }
  }
  _TheCtrl->SetParamMap(&kParameters);
  return _TheCtrl->QueryInterface(iid, reinterpret_cast<void**>(out));
}

HRESULT KorOrbLocalStorageSettingCtrl::InitLSCurrentPath() {
  // A filled defaultPath marks this work as done, so Initialize and SetDefaultLocalStoragePath can
  // call in again without selecting a folder anew or touching the setting.
  if (!defaultPath.IsEmpty()) return S_OK;
  defaultPath = KorOrbFileDescriptionServices::GetDefaultManagedDirectory();
  KorUnicodeString dir;
  const HRESULT rc = KorOrbFileDescriptionServices::RetrieveManagedDirectory(dir);
  if (FAILED(rc)) return rc;
  // LS_S_CURRENT_DIRECTORY_KEPT is a success code, yet `dir` is then the old folder and not the
  // custom one. customPath stays empty in that case, which makes GetLSPathInternal ignore the
  // switch and use the setting.
  if (!KorOrbEnv::env().customLsFolderPath.IsEmpty() && rc != LS_S_CURRENT_DIRECTORY_KEPT) customPath = dir;
  KorUnicodeString stored;
  // Only a missing value is filled in. Overwriting an existing one would replace text such as
  // "CSIDL_LOCAL_APPDATA" or an environment reference by the plain folder selected today.
  if (ReadAttr(kAttribute, &stored) != 1) return WriteAttr(kAttribute, &dir) == 1 ? S_OK : E_FAIL;
  return S_OK;
}

HRESULT
KorOrbLocalStorageSettingCtrl::GetLSPathInternal(int symbolic, KorUnicodeString& path) {
  KorUnicodeString symbolicForm;
  KorUnicodeString actual;
  const KorUnicodeString& custom = KorOrbEnv::env().customLsFolderPath;
  // Both tests count: the switch must be set and its folder must have been accepted at
  // initialisation. With a stored "CSIDL_LOCAL_APPDATA" and no switch, the next branch runs:
  // symbolic 1 gives that text, symbolic 0 gives defaultPath expanded.
  if (!custom.IsEmpty() && !customPath.IsEmpty()) {
    symbolicForm = custom;
    actual = customPath;
  } else if (ReadAttr(kAttribute, &symbolicForm) != 1 ||
             KorArkUTF8String(symbolicForm) == KorArkUTF8String(kSymbolicDefault)) {
    symbolicForm = KorUnicodeString(kSymbolicDefault);
    actual = defaultPath;
  } else {
    actual = symbolicForm;
  }
  // Runs for the symbolic form too, so both getters fail alike on a folder that cannot be
  // expanded. `path` is assigned only after it.
  const HRESULT hr = KorOrbUtils::ExpandPath(&actual);
  if (FAILED(hr)) return hr;
  // The folder keeps its "/": the native separator here (Windows turns them
  // into "\").
  path = symbolic ? symbolicForm : actual;
  return S_OK;
}

HRESULT
KorOrbLocalStorageSettingCtrl::GetLocalStoragePath(KorUnicodeString& path) {
  return GetLSPathInternal(0, path);
}

HRESULT
KorOrbLocalStorageSettingCtrl::GetLocalStoragePathSymb(KorUnicodeString& path) {
  return GetLSPathInternal(1, path);
}

HRESULT
KorOrbLocalStorageSettingCtrl::SetLocalStoragePath(KorUnicodeString& path) {
  // The symbolic name is let through first, since as a bare word it would be taken for a relative
  // folder.
  if (path != KorUnicodeString(kSymbolicDefault) && IsRelativeFolder(path)) return kInvalidAccess;
  // The move needs the expanded folder, but the setting must keep the caller's text with its
  // references, so the expansion works on a copy.
  KorUnicodeString copy = path;
  HRESULT hr = KorOrbUtils::ExpandPath(&copy);
  if (FAILED(hr)) return hr;
  KorUnicodeString selected;
  hr = KorOrbFileDescriptionServices::ChangeManagedDirectory(copy, selected);
  // Compared with S_OK and not tested with FAILED: S_FALSE is a success code, but nothing was
  // moved, so the setting must stay as it is.
  if (hr != S_OK) return hr;
  return WriteAttr(kAttribute, &path) == 1 ? S_OK : E_FAIL;
}

HRESULT KorOrbLocalStorageSettingCtrl::SetDefaultLocalStoragePath() {
  if (FAILED(InitLSCurrentPath()) || defaultPath.IsEmpty()) return E_UNEXPECTED;
  KorUnicodeString selected;
  const HRESULT hr = KorOrbFileDescriptionServices::ChangeManagedDirectory(defaultPath, selected);
  if (hr != S_OK) return hr;
  // Comes after the move, so a refused move leaves the setting alone. The call reaches this
  // class's override, which also publishes the event.
  return ResetToAdminValues(nullptr, 0);
}

HRESULT
KorOrbLocalStorageSettingCtrl::GetLSManagedPathInfo(KorSettingInfo* info) {
  const HRESULT hr = GetInfo(kAttribute, info, 0);
  if (SUCCEEDED(hr) && info != nullptr) {
    // Registers the functions together with the instance, so that the holder of `info` can query
    // or lock the attribute through it.
    info->SetFunc(&KorOrbLocalStorageSettingCtrl::GetLSManagedPathInfo,
                  &KorOrbLocalStorageSettingCtrl::SetLSManagedPathLock, _TheCtrl, kAttribute);
  }
  return hr;
}

HRESULT
KorOrbLocalStorageSettingCtrl::SetLSManagedPathLock(unsigned char lock) {
  return lock ? Lock(kAttribute) : Unlock(kAttribute);
}

HRESULT KorOrbLocalStorageSettingCtrl::Initialize() {
  return InitLSCurrentPath();
}

void KorOrbLocalStorageSettingCtrl::Notify() {
  // Adopt takes over the new object's own reference; the smart pointer gives it up when Notify
  // ends, after the dispatch.
  const KorArkSR<KorSettingNotif> notification =
      KorArkSR<KorSettingNotif>::Adopt(new KorSettingNotif(Updated(), ""));
  GetDefaultCallbackManager(this)->DispatchCallbacks(Updated(), notification.get(), this);
}

HRESULT KorOrbLocalStorageSettingCtrl::ResetToAdminValues(char** attributes, int count) {
  const HRESULT hr = KorSysSettingController::ResetToAdminValues(attributes, count);
  if (FAILED(hr)) return hr;
  // Sent only after the base has succeeded, so a subscriber that reads the setting from its
  // callback finds the values already reset.
  Notify();
  return S_OK;
}

HRESULT KorOrbLocalStorageSettingCtrl::Rollback() {
  const HRESULT hr = KorSysSettingController::Rollback();
  if (FAILED(hr)) return hr;
  Notify();
  return hr;
}

HRESULT KorOrbLocalStorageSettingCtrl::SaveRepository(const char* name) {
  const HRESULT hr = KorSysSettingController::SaveRepository(name);
  if (FAILED(hr)) return hr;
  Notify();
  return S_OK;
}

const char* KorOrbLocalStorageSettingCtrl::Updated() {
  // Notify and the subscribers both take the name from here; renaming the event class changes the
  // event.
  return KorOrbLocalStorageSettingCtrlUpdatedEvt::ClassName();
}

KorBaseUnknown* KorOrbLocalStorageSettingCtrl::CreateItself() {
  // An instance made by class name would live beside _TheCtrl with its own defaultPath and
  // customPath.
  return nullptr;
}

HRESULT KorOrbLocalStorageSettingCtrlExt::CreateInstance(void** out) {
  if (out == nullptr) return E_FAIL;
  KorBaseUnknown* controller = nullptr;
  const HRESULT hr =
      KorOrbLocalStorageSettingCtrl::GetTheController(IID_KorISysSettingController, &controller);
  // Every failure becomes E_FAIL, E_OUTOFMEMORY included, and *out is left unwritten. On success
  // the reference taken by QueryInterface passes to the caller.
  if (FAILED(hr) || controller == nullptr) return E_FAIL;
  *out = controller;
  return S_OK;
}
