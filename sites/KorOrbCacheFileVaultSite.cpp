/*
 * Stores each stream as a file whose path is computed from its URL alone, so no table has to be
 * kept or locked. Init settles the root folder, and StreamPathOf then turns a URL into a path for
 * all the other operations. Those that hand out a stream go through PrepareStream, which also
 * makes the folder and the index entry; queries, sizes and digests only compute the path and leave
 * the cache as it is. Failures travel as HRESULT, where S_FALSE is a success code that often means
 * "not there" or "already there".
 */
#include "sites/KorOrbCacheFileVaultSite.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorOrbStreamSize.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "platform/KorSysTS/KorIntSHA_256.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorPosix.h"
#include "sites/KorOrbNativeFile.h"

const char KorOrbCacheFileVaultSite::kVersioningFileName[] = "CacheVersioning.txt";
const char KorOrbCacheFileVaultSite::kDeleteCacheFileName[] = "DeleteCache.marker";

namespace {

const char kIndexFolder[] = "Index";
const char kStreamFolder[] = "ConcurrentStreamCache";
// 67 characters: two hex digits, a slash and the 64 digits of the digest. IndexEntryOf cuts this
// tail off a stream path, so it must change together with the layout built in StreamPathOf.
constexpr std::size_t kStreamNameLength = 2 + 1 + 64;

// The lower-case hex SHA-256 of `text` (as sha256sum writes it); empty when the digest cannot be made.
std::string Sha256Hex(const std::string& text) {
  std::uint32_t words[8];
  // The digest function takes its length as an int, so a longer text is refused before the cast
  // could make it negative.
  if (text.size() > static_cast<std::size_t>(INT_MAX) ||
      FAILED(KorIntSHA_256(text.data(), static_cast<int>(text.size()), words)))
    return {};
  unsigned char digest[sizeof words];
  std::memcpy(digest, words, sizeof words);  // the words' memory is the digest's bytes
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte gives two digits, high half first: 0xAF becomes "af". The unsigned type keeps both
  // table indexes within 0 to 15.
  for (const unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

// Expects a path with a slash, as StreamPathOf builds; without one, the whole text would come
// back.
std::string ParentOf(const std::string& path) {
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace

// Only the pointer componentName is kept, so the text must outlive the site; a string literal
// does.
KorOrbCacheFileVaultSite::KorOrbCacheFileVaultSite(const char* componentName, bool exposesPaths)
    : OrbDummyPowerIOVSCpt(KorUnicodeString(kVersioningFileName), KorUnicodeString(kDeleteCacheFileName)),
      componentName_(componentName),
      exposesPaths_(exposesPaths) {}

KorUnicodeString KorOrbCacheFileVaultSite::Get_ComponentName() const {
  return KorUnicodeString(componentName_);
}

KorUnicodeString KorOrbCacheFileVaultSite::Get_Version() const {
  return KorUnicodeString("1.0");
}

HRESULT KorOrbCacheFileVaultSite::Init(const KorOrbUnicodeStringHashtable& initParameters) {
  // The base class goes first, because the cache directory and the lock setting are read from it
  // below.
  HRESULT hr = OrbDummyPowerIOVSCpt::Init(initParameters);
  if (FAILED(hr)) return hr;
  // Stream paths are handed out and turned into "file" URLs: they must not depend on the current folder.
  std::string root = CacheDirectory().ConvertToChar(), current;
  if (QenSysPath(CacheDirectory()).IsRelative() && KorOs::CurrentFolder(current)) root = current + "/" + root;
  root = QenSysPath(KorUnicodeString(root)).GetAsString().ConvertToChar();
  for (const char* folder : {kIndexFolder, kStreamFolder}) {
    hr = kor_vault_sites::CreateNativeFolders(root + "/" + folder);
    if (FAILED(hr)) return hr;
  }
  if (LockRequired() != 0) {
    hr = RecordIndexVersion();
    if (FAILED(hr)) return hr;
  }
  SetPrefixUrl(SchemaUrl());
  // Set last: when a step of a first Init fails, root_ stays empty and StreamPathOf goes on
  // answering E_UNEXPECTED.
  root_ = root;
  return S_OK;
}

HRESULT KorOrbCacheFileVaultSite::RecordIndexVersion() {
  KorUnicodeString version, data;
  Get_Property(KorUnicodeString("Zan.IndexVersion"), version);
  const HRESULT hr = Get_Property(KorUnicodeString("Zan.CacheVersioningData"), data);
  if (FAILED(hr)) return hr;
  if (data.SearchSubString(version, 0) >= 0) return S_OK;
  return Set_Property(KorUnicodeString("Zan.CacheVersioningData"), version);
}

HRESULT KorOrbCacheFileVaultSite::StreamPathOf(const KorOrbUrl& url, std::string& path) const {
  if (root_.empty()) return E_UNEXPECTED;
  if (!url.IsSet() || url.GetProtocol().Compare(SchemaUrl().GetProtocol()) == 0) return E_INVALIDARG;
  const std::string key = Sha256Hex(url.ToUnicodeString().ConvertToChar());
  if (key.empty()) return E_FAIL;
  // A digest starting with "ab12" gives "<root>/ConcurrentStreamCache/ab/ab12...": the first two
  // digits spread the files over at most 256 folders and are repeated in the file name.
  path = root_ + "/" + kStreamFolder + "/" + key.substr(0, 2) + "/" + key;
  return S_OK;
}

std::string KorOrbCacheFileVaultSite::IndexEntryOf(const std::string& streamPath) const {
  // Needs a path made by StreamPathOf: with fewer than 67 characters the subtraction would wrap
  // and substr would throw.
  const std::size_t name = streamPath.size() - kStreamNameLength;  // "<2 hex>/<64 hex>"
  return root_ + "/" + kIndexFolder + "/" + streamPath.substr(name);
}

HRESULT KorOrbCacheFileVaultSite::PrepareStream(const KorOrbUrl& url, std::string& path) const {
  HRESULT hr = StreamPathOf(url, path);
  if (FAILED(hr)) return hr;
  hr = kor_vault_sites::CreateNativeFolders(ParentOf(path));
  if (FAILED(hr)) return hr;
  const std::string entry = IndexEntryOf(path);
  // An entry that is already there is kept, since its name comes from the very URL text it would
  // hold.
  if (KorOs::Access(entry.c_str(), F_OK) == 0) return S_OK;
  const std::string text = url.ToUnicodeString().ConvertToChar() + "\n";
  KorAtomicFile::Options options;
  // Init makes only "Index" itself, so the two-digit folder below it may still be missing here.
  options.createFolders = true;
  return KorWriteFileAtomically(entry, text.data(), text.size(), options);
}

HRESULT KorOrbCacheFileVaultSite::OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                                 KorOrbTransaction*) {
  std::string path;
  HRESULT hr = PrepareStream(url, path);
  if (FAILED(hr)) return hr;
  KorILockBytes2* stream = nullptr;
  hr = KorCreateFileILockBytes2(KorUnicodeString(path), &stream);
  if (FAILED(hr)) return hr;
  connection.InitWith(url, stream);
  stream->Release();
  return S_OK;
}

HRESULT KorOrbCacheFileVaultSite::AddSize(const KorOrbUrl& url, KorOrbStreamSizes& sizes) const {
  std::string path;
  std::int64_t bytes = 0;
  HRESULT hr = StreamPathOf(url, path);
  if (SUCCEEDED(hr)) hr = kor_vault_sites::NativeFileSize(path, bytes);
  if (FAILED(hr)) return hr;
  auto* size = new KorOrbStreamSize(bytes, url, 0);
  // After S_OK the record is left to `sizes`; otherwise this function still owns it and must
  // release it.
  if (sizes.PutStreamSize(size) == S_OK) return S_OK;
  size->Release();  // listed twice: measured once
  return S_FALSE;
}

HRESULT KorOrbCacheFileVaultSite::GetSizeOfStreams(KorListPtrKorOrbUrl& urls,
                                                   KorOrbStreamSizes& sizes) const {
  HRESULT result = S_OK;
  // These lists count from 1, hence the inclusive bound. A null element counts as E_INVALIDARG and
  // the loop goes on; the S_FALSE of a repeated URL is no failure and leaves the result alone.
  for (int i = 1; i <= urls.Size(); ++i) {
    const HRESULT hr = urls[i] == nullptr ? E_INVALIDARG : AddSize(*urls[i], sizes);
    if (FAILED(hr)) result = hr;
  }
  return result;
}

HRESULT KorOrbCacheFileVaultSite::GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const {
  return OnStreamFile(
      url, [&](const std::string& path) { return kor_vault_sites::NativeFileMD5(path, false, digest); });
}

HRESULT KorOrbCacheFileVaultSite::CheckStreamIntegrity(const KorOrbUrl& url) const {
  // OnStreamFile uses StreamPathOf and not PrepareStream, so checking an unknown URL leaves no
  // folder or index entry behind.
  return OnStreamFile(url, kor_vault_sites::CheckNativeFile);
}

HRESULT KorOrbCacheFileVaultSite::QueryUrl(const KorOrbUrl& url, KorOrbTransaction*) {
  return OnStreamFile(url, kor_vault_sites::QueryNativeFile);
}

HRESULT KorOrbCacheFileVaultSite::ReleaseURL(const KorOrbUrl& url, KorOrbTransaction*) {
  std::string path;
  HRESULT hr = StreamPathOf(url, path);
  if (FAILED(hr)) return hr;
  // The stream goes before its index entry: if it cannot be deleted, the entry stays to tell which
  // URL the file belongs to. A missing stream gives S_FALSE, which passes the test below, so a
  // leftover entry is still removed.
  hr = kor_vault_sites::DeleteNativeFile(path);
  if (FAILED(hr)) return hr;
  const HRESULT indexed = kor_vault_sites::DeleteNativeFile(IndexEntryOf(path));
  return FAILED(indexed) ? indexed : hr;
}

HRESULT KorOrbCacheFileVaultSite::CheckURLs(const KorListPtrKorOrbUrl& urls,
                                            KorListValKorOrbReport& reports) {
  HRESULT result = S_OK;
  for (int i = 1; i <= urls.Size(); ++i) {
    // One Append is enough, as i grows by one each turn. Reports beyond the number of URLs are
    // left as they were.
    if (reports.Size() < i) reports.Append(KorOrbReport());
    KorOrbReport& report = reports[i];
    std::string path;
    const KorOrbUrl* url = urls[i];
    HRESULT hr = E_INVALIDARG;
    if (url != nullptr) hr = exposesPaths_ ? PrepareStream(*url, path) : StreamPathOf(*url, path);
    report._streamPath = KorUnicodeString(SUCCEEDED(hr) && exposesPaths_ ? path : std::string());
    // Compared with S_OK and not tested with SUCCEEDED, because a missing stream answers S_FALSE,
    // also a success code. A bad or null URL skips the query and shows up only as Flag 0, with
    // S_FALSE as the overall result.
    report.Flag = SUCCEEDED(hr) && kor_vault_sites::QueryNativeFile(path) == S_OK ? 1 : 0;
    if (report.Flag == 0) result = S_FALSE;
  }
  return result;
}

HRESULT KorOrbRegisterCacheSite(const KorUnicodeString& schema, const KorUnicodeString& head,
                                const KorUnicodeString& indexVersion, int& index) {
  auto* descriptor = new (std::nothrow) KorOrbVaultSiteDescriptorDefinition(schema);
  if (descriptor == nullptr) return E_OUTOFMEMORY;
  const std::pair<const char*, KorUnicodeString> properties[] = {
      {"Zan.SessionCacheHead", head},
      {"Zan.Schema", schema},
      {"Zan.LockRequired", KorUnicodeString("TRUE")},
      {"Zan.DeleteCache", KorUnicodeString("FALSE")},
      {"Zan.IndexVersion", indexVersion}};
  HRESULT hr = S_OK;
  for (const auto& property : properties) {
    // The first failure sticks: later properties and the component declaration are skipped, and
    // the descriptor is deleted below.
    if (SUCCEEDED(hr)) hr = descriptor->DeclareProperty(KorUnicodeString(property.first), property.second);
  }
  const bool archive = schema.Compare(KorUnicodeString("AW")) != 0;
  if (SUCCEEDED(hr)) {
    hr = descriptor->DeclareComponentImplementingVaultBehavior(
        KorUnicodeString(archive ? "KorZansessionCacheFileInFileVSCpt" : "KorZanPowerIOCacheFileVSCpt"));
  }
  if (FAILED(hr)) {
    delete descriptor;
    return hr;
  }
  // From here on the descriptor is in the manager's hands, whatever the result; this function does
  // not touch it again.
  return KorOrbPLMAndVaultSiteManager().RegisterVaultSiteDescriptorDefinition(descriptor, index);
}
