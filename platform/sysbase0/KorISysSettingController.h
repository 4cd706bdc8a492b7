// KorISysSettingController: the operations of a settings controller that administration tools call
// without knowing its class: commit, reset to the administrator's values, roll back, save.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorISysSettingController;

class KOR_ORB_API KorISysSettingController : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  virtual HRESULT Commit(int flags) = 0;
  virtual HRESULT ResetToAdminValues(char** attributes, int count) = 0;
  virtual HRESULT Rollback() = 0;
  virtual HRESULT SaveRepository(const char* name) = 0;
};

// Tie of KorISysSettingController: forwards each operation to the implementation's operation of the
// same name.
template <class Impl>
class KorTieKorISysSettingController : public KorTie<KorISysSettingController, Impl> {
 public:
  using KorTie<KorISysSettingController, Impl>::KorTie;
  HRESULT Commit(int flags) override { return this->Implementation()->Commit(flags); }
  HRESULT ResetToAdminValues(char** attributes, int count) override {
    return this->Implementation()->ResetToAdminValues(attributes, count);
  }
  HRESULT Rollback() override { return this->Implementation()->Rollback(); }
  HRESULT SaveRepository(const char* name) override { return this->Implementation()->SaveRepository(name); }
};
