// KorSysSettingController: the base of the controller of one settings repository
// (platform/sysbase0/KorSettingRepository.h). It reads and writes the repository's attributes, locks
// them, gives their administration information, and commits, rolls back, resets and saves the
// repository; a derived controller overrides the virtual operations to add its own work (for example
// a notification through its callback manager). The object model answers KorISysSettingController for
// a derived controller through the tie its class registers.
//
// Thread-safety is the repository's: the controller adds no state of its own beyond the parameter map
// pointer, which is set by the thread that drives the settings.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorCallbackManager.h"
#include "platform/sysbase0/KorMetaClass.h"

class KorSettingInfo;
class KorSettingRepository;
class KorSysParamMap;

class KOR_ORB_API KorSysSettingController : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  // Binds the controller to the process-wide repository `repository` (GetRepository). A name that is
  // not a repository name leaves it unbound: reads answer 0 and the operations E_UNEXPECTED.
  explicit KorSysSettingController(const char* repository);
  // Binds it to `repository` (not owned). REQUIRES: repository outlives the controller.
  explicit KorSysSettingController(KorSettingRepository* repository);

  // Writes the repository's changes: the repository's Commit (S_OK written, S_FALSE nothing changed).
  // `flags` is 0.
  virtual HRESULT Commit(int flags);
  // Forgets the changes not written: the repository's Rollback.
  virtual HRESULT Rollback();
  // The repository's ResetToAdminValues (in memory; Commit or SaveRepository stores it).
  virtual HRESULT ResetToAdminValues(char** attributes, int count);
  // Writes the repository `name` (the controller's own when null or its name): the repository's Save.
  // E_INVALIDARG for a name that is not a repository name.
  virtual HRESULT SaveRepository(const char* name);
  // Prepares the controller after its creation; the base has nothing to prepare (S_OK).
  virtual HRESULT Initialize();
  // Writes the repository's values in force to standard output (text form of the settings file).
  virtual HRESULT Dump();

  // 1 when the attribute's text value was read into *value, else 0 (absent, another type, null args).
  int ReadAttr(const char* name, KorUnicodeString* value);
  // 1 when *value was written (in memory), else 0 (refused: locked, bad name, null args).
  int WriteAttr(const char* name, KorUnicodeString* value);
  HRESULT Lock(const char* name);
  HRESULT Unlock(const char* name);
  // Fills *info (see KorSettingRepository::GetInfo). `flags` is 0.
  HRESULT GetInfo(const char* name, KorSettingInfo* info, int flags);

  // The map of the parameter names under which tools present this controller's attributes (not owned;
  // null until set).
  void SetParamMap(const KorSysParamMap* map) { paramMap_ = map; }
  const KorSysParamMap* GetParamMap() const { return paramMap_; }

  KorSettingRepository* GetRepository() const { return repository_; }
  // The callbacks of this controller's events.
  KorCallbackManager& GetCallbackManager() { return callbacks_; }

 protected:
  ~KorSysSettingController() override;

 private:
  KorSettingRepository* repository_;
  const KorSysParamMap* paramMap_ = nullptr;
  KorCallbackManager callbacks_;
};

// The callback manager of `controller` (its own), or null for a null controller.
KOR_ORB_API KorCallbackManager* GetDefaultCallbackManager(KorSysSettingController* controller);
