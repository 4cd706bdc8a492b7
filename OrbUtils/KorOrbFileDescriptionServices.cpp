// The file-description operations of KorOrbFileDescriptionServices (the
// managed-directory ones are in KorOrbManagedDirectory.cpp).
#include "OrbUtils/KorOrbFileDescriptionServices.h"

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbFileDescriptionRecord.h"
#include "OrbUtils/KorOrbLocalFileLocker.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "OrbUtils/KorOrbUtils.h"
#include "platform/KorArk/KorArkEnv.h"
#include "platform/KorArk/KorArkFilePath.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorFileServices.h"

// One flag for the whole process, not one per thread, which relies on local storage being driven
// from one thread at a time.
unsigned char KorOrbFileDescriptionServices::_GetDataInternal = 0;

namespace {

constexpr const char* kModule = "KorOrbFileDescriptionServices";
constexpr const char* kMigrationTestName = "KorLuneLocalStorageMigrateLockTable_PLM1";

// The byte stream of a URL's connection: S_OK with `stream` (possibly null), or
// the failure.
HRESULT OpenStream(const KorOrbUrl& url, KorArkSR<KorILockBytes2>& stream) {
  KorOrbURLConnection connection;
  HRESULT hr = KorOrbUrlAndStreamManager().OpenConnection(url, connection, nullptr);
  if (FAILED(hr)) return hr;
  KorILockBytes2* raw = nullptr;
  hr = connection.GetILockBytes2(raw);
  // Adopted before the result is looked at, so a pointer handed out together with a failure is
  // still owned. Success may come with a null stream, which callers test separately.
  stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  return hr;
}

// True when the native path of `url` lies directly in `folder`.
bool LiesIn(const KorOrbUrl& url, const KorUnicodeString& folder) {
  KorArkFilePath path;
  // A URL without a native path cannot lie in the folder, so its data may be copied.
  if (FAILED(KorOrbUtils::FromUrlToPath(url, path))) return false;
  // Both sides pass through QenSysPath so that they are compared in the same form. Only the direct
  // parent counts: for the folder "/a/b", "/a/b/x.fd" matches and "/a/b/c/x.fd" does not.
  const KorUnicodeString parent = QenSysPath(path.GetFolder().ToUnicodeString()).GetAsString();
  return !parent.IsEmpty() && parent == QenSysPath(folder).GetAsString();
}

// The URL of a new "<uuid>.fd" name in the managed directory.
HRESULT NewManagedUrl(KorOrbUrl& target) {
  KorUnicodeString folder;
  HRESULT hr = KorOrbFileDescriptionServices::RetrieveManagedDirectory(folder);
  if (FAILED(hr)) return hr;
  // A fresh UUID for each call gives every copy its own name, so two descriptions of the same
  // source do not share one copy.
  KorUnicodeString name = KorUuid::Generate().UUID_to_chaine(0);
  name += KorUnicodeString(".fd");
  return KorOrbUrlUtils::FromNativeFilePathToUrl(KorMakePath(folder, name), target);
}

// Sets KorOrbFileDescriptionServices::_GetDataInternal for the life of the
// object.
class InternalRead {
 public:
  InternalRead() { KorOrbFileDescriptionServices::_GetDataInternal = 1; }
  // Clears the flag instead of restoring an earlier value, so two of these objects must not be
  // nested: the end of the inner one would close access for the outer one.
  ~InternalRead() { KorOrbFileDescriptionServices::_GetDataInternal = 0; }
  InternalRead(const InternalRead&) = delete;
  InternalRead& operator=(const InternalRead&) = delete;
};

bool InTestContext() {
  const KorArkEnv& ark = ark_env();
  return !ark.testContextText.IsEmpty() && !ark.testName.IsEmpty();
}

bool InMigrationTest() {
  const KorArkEnv& ark = ark_env();
  return KorDevelopmentStage(0) != 0 && ark.TestRun() && ark.testName == KorUnicodeString(kMigrationTestName);
}

// The pointed URL of the lock table migration test: the record's URL rebased
// onto the test's temporary folder.
HRESULT MigrationTestUrl(const KorOrbUrl& recorded, KorOrbUrl& pointed) {
  KorArkFilePath path;
  HRESULT hr = KorOrbUtils::FromUrlToPath(recorded, path);
  if (FAILED(hr)) return hr;
  // The caller passes in the recorded URL as the starting value; it is unset here so that only the
  // rebased one can come out.
  pointed = KorOrbUrl();
  return KorOrbLocalFileLocker().UpdateTmpTestPath(path.ToUnicodeString(), ark_env().testTemporaryFolder,
                                                   pointed);
}

void LogPath(const std::string& text) {
  // Each message logged through here carries this same line number, so the text is what tells the
  // cases apart.
  KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "LSFDPATH01", text);
}

}  // namespace

HRESULT KorOrbFileDescriptionServices::CreateFileDescription(KorOrbUrl& url,
                                                             FD::FileDescriptionBehavior behaviour,
                                                             KorILockBytes2& description) {
  return CreateFileDescriptionInternal('1', KorUuid(), url, behaviour, description);
}

HRESULT KorOrbFileDescriptionServices::CreateFileDescription(const KorUuid& owner, KorOrbUrl& url,
                                                             FD::FileDescriptionBehavior behaviour,
                                                             KorILockBytes2& description) {
  // Tested here so that a null owner answers E_FAIL; the common function would answer
  // E_INVALIDARG.
  if (owner.IsNull()) return E_FAIL;
  return CreateFileDescriptionInternal('2', owner, url, behaviour, description);
}

HRESULT KorOrbFileDescriptionServices::CreateFileDescriptionInternal(char version, const KorUuid& owner,
                                                                     KorOrbUrl& url,
                                                                     FD::FileDescriptionBehavior behaviour,
                                                                     KorILockBytes2& description) {
  // The version decides whether the owner is stored, so a '1' with an owner would lose it and a
  // '2' without one would store a null UUID.
  const bool consistent = (version == '2' && !owner.IsNull()) || (version == '1' && owner.IsNull());
  if (!consistent) return E_INVALIDARG;
  // Works on a copy, which leaves the caller's URL unchanged when a managed description is
  // redirected to the new file. For the other behaviours this is the URL recorded.
  KorOrbUrl target = url;
  const bool managed = behaviour == FD::FileDescriptionManaged;
  if (managed) {
    KorUnicodeString folder;
    HRESULT hr = RetrieveManagedDirectory(folder);
    if (FAILED(hr)) return hr;
    if (LiesIn(url, folder)) return E_FAIL;  // the data is not copied onto itself
    if (FAILED(hr = NewManagedUrl(target))) return hr;
    if (FAILED(hr = KorOrbUrlAndStreamManager().CopyUrlToUrl(url, target, nullptr, 1))) return hr;
  }
  const HRESULT hr =
      WriteFileDescriptionRecord(FileDescriptionRecord::Make(version, owner, target, behaviour), description);
  // No description names the copy now, so nothing could find it later to delete it. The writing's
  // failure is still what the caller gets, whatever the release answers.
  if (FAILED(hr) && managed) KorOrbUrlAndStreamManager().ReleaseURL(target, nullptr);
  return hr;
}

HRESULT KorOrbFileDescriptionServices::CreateDescriptorFile(const KorUuid& owner, KorOrbUrl& url,
                                                            FD::FileDescriptionBehavior behaviour,
                                                            KorILockBytes2& description) {
  // The record will say managed although nothing is copied here, so the caller must have put the
  // data at `url` already; DeleteFileDescription may later release that data.
  if (owner.IsNull() || behaviour != FD::FileDescriptionManaged) return E_INVALIDARG;
  return WriteFileDescriptionRecord(FileDescriptionRecord::Make('2', owner, url, behaviour), description);
}

HRESULT KorOrbFileDescriptionServices::DeleteFileDescription(KorOrbUrl& descriptionUrl) {
  KorOrbUrlAndStreamManager manager;
  // Compared with S_OK rather than tested with FAILED, so that S_FALSE is refused as well.
  if (manager.QueryUrl(descriptionUrl, nullptr) != S_OK) return E_INVALIDARG;
  KorArkSR<KorILockBytes2> stream;
  HRESULT hr = OpenStream(descriptionUrl, stream);
  if (FAILED(hr)) return hr;
  if (!stream) return E_UNEXPECTED;
  FileDescriptionRecord record;
  // Read before anything is released: the record is what names the copy, and it is kept in memory
  // in case the description has to be written again.
  hr = ReadFileDescriptionRecord(*stream, &record);
  stream->Close(0);  // the read opened it; closed before the stream goes or is
                     // written again
  if (FAILED(hr)) return hr;

  hr = manager.ReleaseURL(descriptionUrl, nullptr);
  // Any answer other than S_OK, even another success code, leaves the copy in place, since the
  // description may still exist and point to it.
  if (hr == S_OK && record.behaviour == FD::FileDescriptionManaged && KorOrbEnv::env().deleteManaged) {
    hr = manager.ReleaseURL(record.url, nullptr);
    // The stream object is still held, so it can take the record again. The result of this writing
    // is dropped, and the caller gets the release's answer.
    if (hr != S_OK) WriteFileDescriptionRecord(record, *stream);  // it still names its copy
  }
  return hr;
}

HRESULT KorOrbFileDescriptionServices::GetPointedData(KorILockBytes2* description,
                                                      KorArkSR<FileDescriptionData>& data) {
  // This gate comes before the null test, so a call from outside answers E_NOTIMPL even for a null
  // stream.
  if (_GetDataInternal != 1 && !InTestContext()) {
    KorArk::LogError(KorArk::kLogSeverityInfo, kModule, __LINE__, "LSPNDATA01",
                     "Trying to access LocalStorage pointed data out of "
                     "infrastructure dedicated API");
    return E_NOTIMPL;
  }
  if (description == nullptr) return E_FAIL;
  FileDescriptionRecord record;
  HRESULT hr = ReadFileDescriptionRecord(*description, &record);
  if (FAILED(hr)) return hr;
  KorOrbUrl pointed = record.url;
  // Outside the migration test the recorded URL is used as it stands; inside it, a failed rebasing
  // ends the read with `data` untouched.
  if (InMigrationTest() && FAILED(hr = MigrationTestUrl(record.url, pointed))) return hr;
  auto* made = new (std::nothrow) FileDescriptionData(record.owner, pointed);
  if (made == nullptr) return E_OUTOFMEMORY;
  data = KorArkSR<FileDescriptionData>::Adopt(made);
  return S_OK;
}

HRESULT KorOrbFileDescriptionServices::GetPointedUrl(KorILockBytes2* description, KorOrbUrl& pointedUrl,
                                                     int* access) {
  pointedUrl = KorOrbUrl();
  KorArkSR<FileDescriptionData> data;
  HRESULT hr;
  {
    // The inner block ends the permission as soon as the read returns, before the checks and
    // logging below.
    InternalRead internal;
    hr = GetPointedData(description, data);
  }
  if (FAILED(hr)) return hr;
  if (!data) return E_UNEXPECTED;
  // Handed out before the checks, so a caller told that the file is missing still learns which URL
  // was recorded.
  pointedUrl = data->GetLocalUrl();
  if (!pointedUrl.IsSet()) {
    LogPath("File path unset");
    return LS_E_POINTED_URL_UNSET;
  }
  KorUnicodeString path;
  // When either test fails, control drops to the end of the method and the URL is reported as not
  // being a file path.
  if (KorOrbUrlAndStreamManager().SupportFileAccess(pointedUrl) == S_OK &&
      SUCCEEDED(KorOrbUrlUtils::FromUrlToNativeFilePath(pointedUrl, path, KorGetOperatingSystem()))) {
    if (KorFileAccess(path, 0) != 0) {
      LogPath("File not found: " + path.ConvertToChar());
      return LS_E_POINTED_FILE_NOT_FOUND;
    }
    if (access != nullptr) {
      int answer = 0;
      // `*access` is both question and answer. Asking 6 for a readable file that is not writable
      // gives 4; asking 4 for a writable one gives at most 4, because bit 2 was not asked. On the
      // failure paths it keeps the caller's question.
      if ((*access & 4) && KorFileAccess(path, 4) == 0) answer |= 4;
      if ((*access & 2) && KorArkFilePath(path).IsWritable()) answer |= 2;
      *access = answer;
    }
    return LS_S_POINTED_FILE;
  }
  LogPath("Not a file path: " + KorOrbUrlForLog(pointedUrl).ConvertToChar());
  return LS_E_NOT_A_FILE_PATH;
}

HRESULT KorOrbFileDescriptionServices::GetPointedUrl(KorOrbUrl& descriptionUrl, KorOrbUrl& pointedUrl,
                                                     int* access) {
  KorArkSR<KorILockBytes2> stream;
  HRESULT hr = OpenStream(descriptionUrl, stream);
  // A connection without a stream returns its success code here, so only LS_S_POINTED_FILE tells
  // the caller that `pointedUrl` was filled and checked.
  if (FAILED(hr) || !stream) return hr;
  hr = GetPointedUrl(stream.get(), pointedUrl, access);
  stream->Close(0);  // this stream is ours: the read left it open
  return hr;
}
