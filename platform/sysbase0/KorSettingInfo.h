// KorSettingInfo: what administration tools learn about one setting attribute (its value, the
// administrator's value, whether it is locked and by whom), and the two functions through which they
// refresh that information and lock or unlock the attribute.
//
// A settings controller fills it (KorSysSettingController::GetInfo) and may register its functions on
// it (SetFunc); the tool then calls Refresh and SetLock without knowing the controller's class.
// Not thread-safe: one user at a time.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <functional>
#include <string>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorSettingInfo {
 public:
  KorSettingInfo() = default;

  // --- information (filled by the repository) ---
  const std::string& GetName() const { return name_; }
  // Type name of the value in force ("" when the attribute has none).
  const std::string& GetType() const { return type_; }
  // 1 when the attribute has a value in force (what ReadSetting reads), else 0.
  int HasValue() const { return hasValue_ ? 1 : 0; }
  const KorUnicodeString& GetValue() const { return value_; }
  // 1 when the administrator gives the attribute a value, else 0.
  int HasAdminValue() const { return hasAdminValue_ ? 1 : 0; }
  const KorUnicodeString& GetAdminValue() const { return adminValue_; }
  // 1 when the attribute is locked (it cannot be written), else 0.
  int IsLocked() const { return locked_ || lockedByAdmin_ ? 1 : 0; }
  // 1 when the administrator locked it (it cannot be unlocked here), else 0.
  int IsLockedByAdmin() const { return lockedByAdmin_ ? 1 : 0; }

  // Replaces the information (the registered functions are kept).
  void Fill(const std::string& name, const std::string& type, const KorUnicodeString* value,
            const KorUnicodeString* adminValue, bool locked, bool lockedByAdmin);

  // --- functions ---
  // Registers the information and lock functions of `controller` for the attribute `name` (replacing
  // earlier ones). REQUIRES: controller outlives this information or a later SetFunc replaces it.
  template <class Controller>
  void SetFunc(HRESULT (Controller::*info)(KorSettingInfo*), HRESULT (Controller::*lock)(unsigned char),
               Controller* controller, const char* name) {
    infoFunction_ = [controller, info](KorSettingInfo* target) { return (controller->*info)(target); };
    lockFunction_ = [controller, lock](unsigned char value) { return (controller->*lock)(value); };
    functionsName_ = name ? name : "";
  }
  // 1 when functions are registered, else 0.
  int HasFunctions() const { return infoFunction_ ? 1 : 0; }
  // The attribute the functions were registered for.
  const std::string& GetFunctionsName() const { return functionsName_; }

  // Fills this information again through the registered information function and answers its result.
  // E_UNEXPECTED when none is registered.
  HRESULT Refresh();
  // Locks (non-zero) or unlocks (0) the attribute through the registered lock function, then refreshes
  // this information. Answers the lock function's result (a failure skips the refresh); E_UNEXPECTED
  // when no function is registered.
  HRESULT SetLock(unsigned char lock);

 private:
  std::string name_;
  std::string type_;
  bool hasValue_ = false;
  KorUnicodeString value_;
  bool hasAdminValue_ = false;
  KorUnicodeString adminValue_;
  bool locked_ = false;
  bool lockedByAdmin_ = false;

  std::function<HRESULT(KorSettingInfo*)> infoFunction_;
  std::function<HRESULT(unsigned char)> lockFunction_;
  std::string functionsName_;
};
