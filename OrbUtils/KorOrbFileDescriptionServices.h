// KorOrbFileDescriptionServices: the user's local storage folder (the *managed
// directory*) and the file descriptions that live in it. Static operations
// only.
//
// Managed directory. The folder that holds the local copies of stored streams,
// their descriptions and the lock table "lstorinfo.log". By default
// "PLM_LocalResult" in "<local application data>/Norvale/"
// ($XDG_DATA_HOME, else ~/.local/share), unless a folder "LocalResult" of an
// earlier layout still exists under "KorTemp" (then that one, with a warning);
// the setting "LSManagedPath" of the repository "LocalStorage"
// (KorOrbLocalStorageSettingCtrl) names another folder. The first
// RetrieveManagedDirectory of a process selects the folder and makes it the
// lock engine's current folder; it does not change afterwards unless several
// folders are allowed (RUX_MANAGE_MULTIPLE_LS_FOLDERS in a development stage).
// A folder is *empty* when every entry in it is a file with the extension
// "log".
//
// File descriptions. A small record (KorOrbFileDescriptionRecord.h) that lets
// one stream stand for another: the pointed URL, the owner's UUID (version '2')
// and a behaviour. A managed description (FD::FileDescriptionManaged) points to
// a copy of the data made in the managed directory under a new name
// "<uuid>.fd".
//
// Paths on this system: the folders are native paths with "/"; where the
// managed-directory operations turn "/" into "\" on Windows they leave the path
// as it is here ("\" is an ordinary character of a Linux name), and a network
// folder is one on a network or FUSE file system (KorGetDriveType).
//
// Threads: no lock is taken; the local storage is driven from one thread at a
// time. The one-time values (application-data folder, "KorTemp") are made
// safely on first use.
#pragma once

#include "OrbUtils/KorOrbFileDescriptionData.h"
#include "OrbUtils/KorOrbLocalStorageResults.h"
#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KOR_ORB_API KorOrbFileDescriptionServices {
 public:
  // ---- managed directory
  // ------------------------------------------------------------------------------

  // The suite's folder in the per-user local application data, ending with "/":
  // "<data home>/Norvale/" (made when missing). S_OK; S_FALSE when the
  // temporary folder was used instead (a temporary folder whose text holds
  // "Temp/Low/", or no data home): then `path` is the temporary folder with a
  // final "/". Computed once per process (while it is empty, again at each
  // call).
  static HRESULT GetNorvaleAppdataDefaultPath(KorUnicodeString& path);

  // The default managed directory (never empty while "KorTemp" is set, which
  // the platform ensures):
  //   - with a test temporary folder (KOR_TEST_TEMPORARY_FOLDER): "KorTemp"
  //   joined with "PLM_LocalResult";
  //   - when the folder "LocalResult" of an earlier layout exists under the
  //   base ("KorTemp", or in a
  //     development stage with a test name and context, the application-data
  //     folder followed by the text "KorTemp"): that folder, and the warning
  //     "FYR" is written to logerr and as the record "WAR_FYR_LR_Storage" at
  //     each call;
  //   - otherwise the application-data folder joined with "PLM_LocalResult".
  static const KorUnicodeString GetDefaultManagedDirectory();

  // Checks a candidate folder; on success `path` becomes its expanded form
  // (KorOrbUtils::ExpandPath).
  //   0x80070003 missing (or an empty text), 0x8007000C not a folder or a
  //   relative path, 0x80070032 a network folder (unless
  //   RUX_NO_LS_FOLDER_NETPATH_CHECK), E_ACCESSDENIED not readable and
  //   writable, or the expansion's failure; `path` unchanged on failure.
  static HRESULT CheckManagedDirectory(KorUnicodeString& path);

  // Chooses between the current (or default) folder and a wanted one; see the
  // result codes of KorOrbLocalStorageResults.h. `explicitChange`: the caller
  // asks for a change (not a start-up choice); `wantedPrechecked`: the wanted
  // folder is the custom one, already checked (its content is not looked at).
  // `selected` receives the folder to use (when the answer says one).
  static HRESULT SelectManagedDirectory(const KorUnicodeString& current, const KorUnicodeString& wanted,
                                        unsigned char explicitChange, unsigned char wantedPrechecked,
                                        KorUnicodeString& selected);

  // The managed directory of this process in `folder`. The first call (or each
  // call under a test context in a development stage) selects it from
  // RUX_CUSTOM_LS_FOLDER_PATH or the setting "LSManagedPath" against the
  // default, and opens its lock table (the lock engine's OpenLockFolder).
  // Answers the selection's or opening's failure (`folder` unchanged when the
  // selection fails), LS_S_CURRENT_DIRECTORY_KEPT when the custom folder was
  // refused for a non-empty current one, else the opening's result.
  static HRESULT RetrieveManagedDirectory(KorUnicodeString& folder);

  // Moves the local storage to `newFolder` ("CSIDL_LOCAL_APPDATA": the default)
  // when allowed and possible; `selected` receives the folder in use. S_FALSE:
  // nothing to do (the same folder, or a custom folder in force); E_UNEXPECTED
  // with the error-log line "LSLOCKTAB02" when several folders are not allowed;
  // otherwise the selection's result, then the opening's.
  static HRESULT ChangeManagedDirectory(const KorUnicodeString& newFolder, KorUnicodeString& selected);

  // ---- file descriptions
  // ------------------------------------------------------------------------------

  // Writes into `description` a version '1' description (no owner) of `url`
  // with `behaviour`. A managed behaviour first copies the data of `url` into
  // the managed directory and points to the copy. `url` is not modified. See
  // CreateFileDescriptionInternal for the results.
  static HRESULT CreateFileDescription(KorOrbUrl& url, FD::FileDescriptionBehavior behaviour,
                                       KorILockBytes2& description);
  // The same with version '2' and `owner`; E_FAIL for the null owner.
  static HRESULT CreateFileDescription(const KorUuid& owner, KorOrbUrl& url,
                                       FD::FileDescriptionBehavior behaviour, KorILockBytes2& description);
  // The common work. E_INVALIDARG unless (version '2', a non-null owner) or
  // (version '1', the null owner). Managed: the managed directory's failure;
  // E_FAIL when the data already lies in the managed directory (nothing is
  // copied onto itself); the path conversion's or copy's failure. Then the
  // writing's result (KorOrbFileDescriptionRecord.h); a managed copy made for a
  // description that could not be written is released again.
  static HRESULT CreateFileDescriptionInternal(char version, const KorUuid& owner, KorOrbUrl& url,
                                               FD::FileDescriptionBehavior behaviour,
                                               KorILockBytes2& description);
  // Writes a version '2' description pointing to `url` as it is (nothing
  // copied). E_INVALIDARG for the null owner or a behaviour other than managed;
  // else the writing's result.
  static HRESULT CreateDescriptorFile(const KorUuid& owner, KorOrbUrl& url,
                                      FD::FileDescriptionBehavior behaviour, KorILockBytes2& description);

  // Deletes the description stream of `descriptionUrl` (ReleaseURL) and, when
  // it is managed and the switch RUX_DELETE_MANAGED is set, its copy too; when
  // the copy cannot be released the description is written again, so that it
  // still names its copy. E_INVALIDARG when the URL's stream does not exist
  // (QueryUrl not S_OK); the connection's failure; E_UNEXPECTED for a
  // connection without stream; the reading's failure; else the result of the
  // last ReleaseURL.
  static HRESULT DeleteFileDescription(KorOrbUrl& descriptionUrl);

  // Reads the pointed URL of the description stream of `descriptionUrl` (see
  // the stream form). The connection's failure; its non-negative code with
  // `pointedUrl` unchanged when it has no stream.
  static HRESULT GetPointedUrl(KorOrbUrl& descriptionUrl, KorOrbUrl& pointedUrl, int* access);
  // Reads the pointed URL of `description` and checks that it is an existing
  // local file.
  //   LS_S_POINTED_FILE: an existing local file; with `access` non-null,
  //   *access receives 4 when the
  //     caller asked bit 4 and the file is readable, | 2 when it asked bit 2
  //     and the file is writable;
  //   LS_E_POINTED_URL_UNSET ("File path unset"), LS_E_NOT_A_FILE_PATH ("Not a
  //   file path: " URL), LS_E_POINTED_FILE_NOT_FOUND ("File not found: " path):
  //   error-log lines "LSFDPATH01"; the reading's failure. `pointedUrl` is
  //   unset first and holds the description's URL from then on.
  // The stream is opened for reading and left open (the caller closes it).
  static HRESULT GetPointedUrl(KorILockBytes2* description, KorOrbUrl& pointedUrl, int* access);
  // The owner and pointed URL of `description`, for the library's own use:
  // outside GetPointedUrl (and a test context) it answers E_NOTIMPL with the
  // error-log line "LSPNDATA01". E_FAIL for a null stream; the reading's
  // failure; E_OUTOFMEMORY. `data` is replaced on success. The stream is left
  // open.
  static HRESULT GetPointedData(KorILockBytes2* description, KorArkSR<FileDescriptionData>& data);

  // 1 while GetPointedUrl reads through GetPointedData.
  static unsigned char _GetDataInternal;
};
