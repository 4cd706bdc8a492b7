// KorOrbLocalStorageSettingCtrl: the controller of the settings repository
// "LocalStorage", whose one attribute "LSManagedPath" (a "KorUnicodeString")
// names the wanted local storage folder: the text "CSIDL_LOCAL_APPDATA"
// (exactly, case included) for the default managed directory, or a folder path,
// which may hold environment references. The controller turns the setting into
// the folder in force, moves the local storage when asked
// (KorOrbFileDescriptionServices::ChangeManagedDirectory), and publishes the
// event Updated() after each successful reset, rollback and save.
//
// One instance per process, made by the first GetTheController and never
// deleted; it cannot be made by class name (administration tools reach it
// through KorInstantiateComponent, whose extension
// KorOrbLocalStorageSettingCtrlExt calls GetTheController). It answers
// KorISysSettingController and KorIOrbLocalStorageSettingAtt through ties.
//
// Changes are made in memory, like every settings controller's: SaveRepository
// (or Commit) stores them.
//
// Threads: the local storage is driven from one thread at a time; the creation
// of the instance alone is serialised.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorNotification.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorSysSettingController.h"

class KorSettingInfo;

class KOR_ORB_API KorOrbLocalStorageSettingCtrl : public KorSysSettingController {
  KOR_DECLARE_CLASS()

 public:
  // The controller (made and initialised on the first call: the managed
  // directory is selected and, when the repository holds no "LSManagedPath"
  // yet, the selected folder is stored there and committed), queried for `iid`.
  // E_FAIL for a null `out` or a failed initialisation; E_OUTOFMEMORY; else the
  // QueryInterface result (*out with one reference for the caller).
  static HRESULT GetTheController(const GUID& iid, KorBaseUnknown** out);

  // The local storage folder in force: RUX_CUSTOM_LS_FOLDER_PATH's folder while
  // it is honoured, else the setting's folder, the default one for
  // "CSIDL_LOCAL_APPDATA" or no value; expanded. On failure (the expansion's
  // code) `path` is unchanged.
  HRESULT GetLocalStoragePath(KorUnicodeString& path);
  // The same setting as written: the switch's text, "CSIDL_LOCAL_APPDATA", or
  // the stored text.
  HRESULT GetLocalStoragePathSymb(KorUnicodeString& path);
  // Moves the local storage to `path` (expanded for the move) and, when the
  // move answers S_OK, stores `path` as written in "LSManagedPath". A relative
  // folder is refused (0x8007000C) before anything is asked: it would name
  // another folder from another working folder. The expansion's failure, the
  // move's answer other than S_OK (S_FALSE: nothing to do) unchanged, or E_FAIL
  // when the value cannot be stored (a locked attribute): nothing is stored in
  // those cases.
  HRESULT SetLocalStoragePath(KorUnicodeString& path);
  // Moves the local storage back to the default managed directory and, when
  // that answers S_OK, resets the repository to the administrator's values
  // (with the Updated() event). E_UNEXPECTED without a default directory; else
  // the move's answer or the reset's result.
  HRESULT SetDefaultLocalStoragePath();
  // The administration information of "LSManagedPath", with this controller's
  // information and lock functions registered on `info`. GetInfo's result.
  HRESULT GetLSManagedPathInfo(KorSettingInfo* info);
  // Locks (non-zero) or unlocks (0) "LSManagedPath": Lock's or Unlock's result.
  HRESULT SetLSManagedPathLock(unsigned char lock);

  // Runs the first initialisation (see GetTheController); S_OK when it already
  // ran.
  HRESULT Initialize() override;
  // The base operation, then, when it succeeded, the Updated() event.
  // ResetToAdminValues and SaveRepository answer S_OK then, Rollback the base's
  // result.
  HRESULT ResetToAdminValues(char** attributes, int count) override;
  HRESULT Rollback() override;
  HRESULT SaveRepository(const char* name) override;

  // The event name "KorOrbLocalStorageSettingCtrlUpdatedEvt".
  static const char* Updated();
  // Null: the controller is not made by class name.
  static KorBaseUnknown* CreateItself();

 private:
  explicit KorOrbLocalStorageSettingCtrl(const char* repositoryName);
  ~KorOrbLocalStorageSettingCtrl() override;

  HRESULT InitLSCurrentPath();
  HRESULT GetLSPathInternal(int symbolic, KorUnicodeString& path);
  void Notify();

  KorUnicodeString defaultPath;  // the default managed directory, once initialised
  KorUnicodeString customPath;   // the folder of RUX_CUSTOM_LS_FOLDER_PATH when honoured

  static KorOrbLocalStorageSettingCtrl* _TheCtrl;
};

// Extension of the class name "KorOrbLocalStorageSettingCtrl": answers
// KorICreateInstance (through a tie) by handing out the controller's
// KorISysSettingController.
class KOR_ORB_API KorOrbLocalStorageSettingCtrlExt : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  KorOrbLocalStorageSettingCtrlExt() = default;
  // *out = GetTheController(IID_KorISysSettingController). E_FAIL for a null
  // `out`, a failure or a null answer.
  HRESULT CreateInstance(void** out);

 protected:
  ~KorOrbLocalStorageSettingCtrlExt() override = default;
};

// The notification class whose name is the controller's event name.
class KOR_ORB_API KorOrbLocalStorageSettingCtrlUpdatedEvt : public KorNotification {
  KOR_DECLARE_CLASS()

 protected:
  ~KorOrbLocalStorageSettingCtrlUpdatedEvt() override = default;
};
