/*
 * Serves local files through the vault interfaces: an operation on a URL turns it into a native
 * path with NativePathOf, hands back a failure of that step, and then works on the file by its
 * path. Init stores the string properties before it runs the derived site's start, and copiers and
 * digests read them when they are made. The property map and the lazily made thread pool share one
 * mutex, which is not held while files are touched. Derived sites steer this code through the
 * protocol, the settings and the virtual URL methods.
 */
#include "sites/KorZanfileVaultSiteComponent.h"

#include <set>
#include <utility>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSize.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "platform/sysbase0/KorTie.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "sites/KorOrbNativeFile.h"

namespace kor_vault_sites {
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorZanfileVaultSiteComponent, KorBaseUnknown,
                    KorGuid("5b0f3f4e-2a61-4c8e-9d1a-6f0e1c2b3a01"), kor_vault_sites::kModuleName)
KOR_REGISTER_TIE(KorIOrbSoftComponent, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbVaultAccess, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbVaultAccessAsync, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbVaultQuery, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbVaultCheck, KorZanfileVaultSiteComponent)
KOR_REGISTER_TIE(KorIOrbHardLinkManager, KorZanfileVaultSiteComponent)
KOR_REGISTER_CREATE_FUNCTION(KorZanfileVaultSiteComponent)

using kor_vault_sites::NativePathOf;

namespace {

const char kDisableCachingProperty[] = "Zan.DisableCaching";

// The identifier with a new UUID leaf.
KorUnicodeString WithNewLeaf(const KorUnicodeString& identifier) {
  KorUnicodeString out = identifier;
  // Adds a separator only where one is missing: "a/b" and "a/b/" both give "a/b/" plus the UUID,
  // while an empty identifier gives the bare UUID with no leading slash.
  if (!out.IsEmpty() && out[out.GetLengthInChar() - 1] != u'/') out += u'/';
  out += KorUuid::Generate().ToUnicodeString();
  return out;
}

bool EndsWithSlash(const KorUnicodeString& text) {
  return !text.IsEmpty() && text[text.GetLengthInChar() - 1] == u'/';
}

}  // namespace

KorZanfileVaultSiteComponent::KorZanfileVaultSiteComponent()
    : KorZanfileVaultSiteComponent(kor_vault_sites::kFileProtocol, "KorZanfileVaultSiteComponent") {}

// Both pointers are kept as they are, without copying the text, so a derived site must pass
// strings that outlive the object, such as literals.
KorZanfileVaultSiteComponent::KorZanfileVaultSiteComponent(const char* protocol, const char* componentName)
    : protocol_(protocol), componentName_(componentName) {}

KorZanfileVaultSiteComponent::~KorZanfileVaultSiteComponent() = default;

KorUnicodeString KorZanfileVaultSiteComponent::Get_ComponentName() const {
  return KorUnicodeString(componentName_);
}

KorUnicodeString KorZanfileVaultSiteComponent::Get_Version() const {
  return KorUnicodeString("1.0");
}

HRESULT KorZanfileVaultSiteComponent::Get_Property(const KorUnicodeString& name,
                                                   KorUnicodeString& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = properties_.find(name.ConvertToChar());
  if (it == properties_.end()) return S_FALSE;
  value = KorUnicodeString(it->second);
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::Set_Property(const KorUnicodeString& name,
                                                   const KorUnicodeString& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  properties_[name.ConvertToChar()] = value.ConvertToChar();
  return S_OK;
}

// Returns a copy made under the lock, so the caller can use it while another thread sets the same
// property. The fallback stands in only for an absent name; a property stored as empty text comes
// back empty.
std::string KorZanfileVaultSiteComponent::Property(const std::string& name,
                                                   const std::string& fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = properties_.find(name);
  return it == properties_.end() ? fallback : it->second;
}

HRESULT KorZanfileVaultSiteComponent::Init(const KorOrbUnicodeStringHashtable& initParameters) {
  KorListValKorUnicodeString keys;
  initParameters.Keys(keys);
  {
    // The lock ends with this block because the mutex is not recursive: an InitSite override that
    // reads a property would otherwise deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    // These lists count from 1 to Size() inclusive. Entries already in the map stay unless the
    // table names them again.
    for (int i = 1; i <= keys.Size(); ++i) {
      KorUnicodeString value;
      if (initParameters.GetString(keys[i], value) == S_OK)
        properties_[keys[i].ConvertToChar()] = value.ConvertToChar();
    }
  }
  return InitSite();
}

HRESULT KorZanfileVaultSiteComponent::Shutdown(const KorOrbUnicodeStringHashtable&) {
  return S_OK;
}

bool KorZanfileVaultSiteComponent::DisableCaching() const {
  const std::string value = Property(kDisableCachingProperty);
  // The match is exact: unset, empty, "No", "no" and "0" leave caching on, and any other text,
  // such as "Yes" or "1", turns it off.
  return !value.empty() && value != "No" && value != "no" && value != "0";
}

kor_vault_sites::FileCopySettings KorZanfileVaultSiteComponent::CopySettings() const {
  kor_vault_sites::FileCopySettings settings;
  settings.threads = 0;  // the default, asked when a batch has several items
  settings.options.dropCache = DisableCaching();
  return settings;
}

KorArkSR<KorIAsyncExecutor> KorZanfileVaultSiteComponent::Pool() const {
  // The lock makes concurrent first callers share one pool, so this must not be called with mutex_
  // already held. The thread count is fixed when the pool is made, and the returned reference lets
  // a copier keep the pool beyond this call.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pool_) pool_ = KorAsyncThreadPoolExecutor::Create(kor_vault_sites::DefaultCopyThreads());
  return KorArkSR<KorIAsyncExecutor>(pool_);
}

HRESULT KorZanfileVaultSiteComponent::OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                                     KorOrbTransaction*) {
  std::string path;
  HRESULT hr = NativePathOf(url, path);
  if (FAILED(hr)) return hr;
  KorILockBytes2* stream = nullptr;
  hr = KorCreateFileILockBytes2(KorUnicodeString(path), &stream);
  if (FAILED(hr)) return hr;
  connection.InitWith(url, stream);
  // Drops the reference received from the create call; from here on the stream lives only through
  // the connection. Failures return earlier, before the connection has been touched.
  stream->Release();
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction*) const {
  copier = KorOrbFileMassiveCopier::Create(CopySettings());
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier,
                                                      KorUuid& identifier) const {
  // CopySettings and Pool each take and release the mutex on their own, one after the other, so
  // the two calls never nest the lock.
  copier = new KorOrbFileMassiveCopyAsync(CopySettings(), Pool());
  identifier = KorUuid::Generate();
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier) {
  copier = new KorOrbFileMassiveCopyAsync(CopySettings(), Pool());
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::GetSizeOfStreams(KorListPtrKorOrbUrl& urls,
                                                       KorOrbStreamSizes& sizes) const {
  // Holds the last failure, and a later success does not reset it. With three URLs of which only
  // the second fails, the first and third are still recorded and the second's code is returned.
  HRESULT result = S_OK;
  for (int i = 1; i <= urls.Size(); ++i) {
    const KorOrbUrl* url = urls[i];
    std::string path;
    std::int64_t bytes = 0;
    // A null entry fails here, before anything dereferences it; past the check below, url is known
    // to be non-null.
    HRESULT hr = url == nullptr ? E_INVALIDARG : NativePathOf(*url, path);
    if (SUCCEEDED(hr)) hr = kor_vault_sites::NativeFileSize(path, bytes);
    if (FAILED(hr)) {
      result = hr;
      continue;
    }
    auto* size = new KorOrbStreamSize(bytes, *url, 0);
    // On S_OK the list takes over the record; on any other answer it is still owned here and must
    // be released, or it would leak.
    if (sizes.PutStreamSize(size) != S_OK) size->Release();  // listed twice: measured once
  }
  return result;
}

HRESULT KorZanfileVaultSiteComponent::GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const {
  std::string path;
  const HRESULT hr = NativePathOf(url, path);
  if (FAILED(hr)) return hr;
  return kor_vault_sites::NativeFileMD5(path, DisableCaching(), digest);
}

HRESULT KorZanfileVaultSiteComponent::CheckStreamIntegrity(const KorOrbUrl& url) const {
  std::string path;
  const HRESULT hr = NativePathOf(url, path);
  if (FAILED(hr)) return hr;
  return kor_vault_sites::CheckNativeFile(path);
}

HRESULT KorZanfileVaultSiteComponent::QueryUrl(const KorOrbUrl& url, KorOrbTransaction*) {
  std::string path;
  const HRESULT hr = NativePathOf(url, path);
  if (FAILED(hr)) return hr;
  return kor_vault_sites::QueryNativeFile(path);
}

HRESULT KorZanfileVaultSiteComponent::CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                                              KorOrbTransaction*) {
  if (!pattern.IsSet()) return E_INVALIDARG;
  KorUnicodeString identifier = pattern.GetIdentifier();
  // The text alone settles the first two cases. The disk is asked only for a non-empty identifier
  // without a final slash, and only when the pattern is a local-file URL, since other URLs have no
  // native path to test.
  bool folder = identifier.IsEmpty() || EndsWithSlash(identifier);
  if (!folder && kor_vault_sites::IsLocalFileUrl(pattern)) {
    std::string path;
    // A pattern without a native path counts as no folder, so its identifier is kept unchanged.
    folder = SUCCEEDED(NativePathOf(pattern, path)) && kor_vault_sites::IsNativeFolder(path);
  }
  if (folder) identifier = WithNewLeaf(identifier);
  // The protocol is the site's own, not the pattern's: a "file" pattern given to the "FileNoCache"
  // site yields a "FileNoCache" URL. Without a new leaf the identifier is reused as given, so the
  // result may name a file that already exists.
  created = KorOrbUrl(KorArkKeyString(protocol_), pattern.GetSiteKeyString(), identifier);
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern,
                                               KorOrbUrl& created, KorOrbTransaction* transaction) {
  if (!kor_vault_sites::IsLocalFileUrl(source)) return E_NOTIMPL;
  // The new URL is built in a local and assigned to the output only after the copy has succeeded,
  // which keeps the output unchanged on every failure.
  KorOrbUrl fresh;
  // This call is virtual, so a derived site's own rule for new URLs also decides where clones go.
  HRESULT hr = CreateUrlFromUrlPattern(pattern, fresh, transaction);
  if (FAILED(hr)) return hr;
  std::string from, to;
  hr = NativePathOf(source, from);
  // From here each step runs only if the one before succeeded, and hr carries the first failure to
  // the single check below.
  if (SUCCEEDED(hr)) hr = NativePathOf(fresh, to);
  std::uint64_t bytes = 0;
  if (SUCCEEDED(hr)) hr = kor_vault_sites::CopyNativeFile(from, to, CopySettings().options, bytes);
  if (FAILED(hr)) return hr;
  created = fresh;
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::ReleaseURL(const KorOrbUrl& url, KorOrbTransaction*) {
  std::string path;
  const HRESULT hr = NativePathOf(url, path);
  if (FAILED(hr)) return hr;
  return kor_vault_sites::DeleteNativeFile(path);
}

HRESULT KorZanfileVaultSiteComponent::UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
  prefixes.Append(new KorOrbUrl(KorUnicodeString(std::string(protocol_) + ":///")));
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::SupportLargeFile(const KorOrbUrl&) {
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to learn whether large files
  // are supported.
  return S_FALSE;
}

HRESULT KorZanfileVaultSiteComponent::ComputeURLForLargeFileAccess(const KorUnicodeString&, KorOrbUrl&) {
  return E_NOTIMPL;
}

HRESULT KorZanfileVaultSiteComponent::ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path) {
  std::string native;
  const HRESULT hr = NativePathOf(url, native);
  if (FAILED(hr)) return hr;
  path = KorUnicodeString(native);
  return S_OK;
}

HRESULT KorZanfileVaultSiteComponent::CheckURLs(const KorListPtrKorOrbUrl& urls,
                                                KorListValKorOrbReport& reports) {
  HRESULT result = S_OK;
  for (int i = 1; i <= urls.Size(); ++i) {
    // Report and path are new for each URL, so an entry without a path cannot show the one before
    // it.
    KorOrbReport report;
    std::string path;
    const bool hasPath = urls[i] != nullptr && SUCCEEDED(NativePathOf(*urls[i], path));
    if (hasPath) report._streamPath = KorUnicodeString(path);
    // Compares with S_OK rather than using SUCCEEDED, because a missing file gives S_FALSE. For an
    // existing file, a null entry and a missing file the flags are 1, 0, 0, and only the null
    // entry has no path.
    report.Flag = hasPath && kor_vault_sites::QueryNativeFile(path) == S_OK ? 1 : 0;
    if (report.Flag == 0) result = S_FALSE;
    // Null and failing entries are appended too, so report i always belongs to URL i. An empty
    // list adds nothing and returns S_OK.
    reports.Append(report);
  }
  return result;
}
