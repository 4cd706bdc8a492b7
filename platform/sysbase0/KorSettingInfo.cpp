/*
 * Copies one attribute's state into this object, and lets SetLock change the lock through the
 * registered function and then reload that state through Refresh.
 */
#include "platform/sysbase0/KorSettingInfo.h"

void KorSettingInfo::Fill(const std::string& name, const std::string& type, const KorUnicodeString* value,
                          const KorUnicodeString* adminValue, bool locked, bool lockedByAdmin) {
  name_ = name;
  // With no value the type is dropped too, even if the caller passed one.
  type_ = value ? type : std::string();
  hasValue_ = value != nullptr;
  value_ = value ? *value : KorUnicodeString();
  hasAdminValue_ = adminValue != nullptr;
  adminValue_ = adminValue ? *adminValue : KorUnicodeString();
  locked_ = locked;
  lockedByAdmin_ = lockedByAdmin;
}

HRESULT KorSettingInfo::Refresh() {
  if (!infoFunction_) return E_UNEXPECTED;
  // A copy: the function may register functions on this information again while it runs.
  std::function<HRESULT(KorSettingInfo*)> info = infoFunction_;
  return info(this);
}

HRESULT KorSettingInfo::SetLock(unsigned char lock) {
  if (!lockFunction_) return E_UNEXPECTED;
  std::function<HRESULT(unsigned char)> function = lockFunction_;
  HRESULT hr = function(lock);
  if (FAILED(hr)) return hr;
  HRESULT refreshed = Refresh();
  // The lock function's own success code survives, so S_FALSE still reaches the caller after a
  // good refresh.
  return FAILED(refreshed) ? refreshed : hr;
}
