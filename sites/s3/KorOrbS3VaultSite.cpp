/*
 * Serves s3 URLs through the vault-site interfaces by splitting each URL into bucket and key and
 * passing the work to a shared S3 client. Init merges the properties, loads a configuration and
 * calls Start, which installs the client; until then, operations that need it answer E_UNEXPECTED.
 * An operation takes its own reference to the client under the mutex and then talks to the store
 * without holding the lock. Queries over a list of URLs share one parallel HEAD helper, and their
 * results are gathered afterwards on the calling thread.
 */
#include "sites/s3/KorOrbS3VaultSite.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSize.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "ProtectedInterfaces/KorIOrbMassiveSendExtFactory.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorTie.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbMd5.h"
#include "sites/s3/KorS3CurlTransport.h"
#include "sites/s3/KorS3Errors.h"
#include "sites/s3/KorS3MassiveTransfer.h"
#include "sites/s3/KorS3Stream.h"

namespace kor_vault_sites {
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorOrbS3VaultSite, KorBaseUnknown, KorGuid("3c9d2b7e-51f4-4a0e-8f63-2d1e9b7c4a55"),
                    kor_vault_sites::kModuleName)
KOR_REGISTER_TIE(KorIOrbSoftComponent, KorOrbS3VaultSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, KorOrbS3VaultSite)
KOR_REGISTER_TIE(KorIOrbVaultAccess, KorOrbS3VaultSite)
KOR_REGISTER_TIE(KorIOrbVaultQuery, KorOrbS3VaultSite)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, KorOrbS3VaultSite)
KOR_REGISTER_TIE(KorIOrbVaultCheck, KorOrbS3VaultSite)
KOR_REGISTER_TIE(KorIOrbMassiveSendExtFactory, KorOrbS3VaultSite)
KOR_REGISTER_CREATE_FUNCTION(KorOrbS3VaultSite)

using namespace kor_s3;

namespace {

// Runs fn(i) for i in [0, count) on at most `threads` threads.
void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& fn) {
  // fetch_add gives each index to exactly one thread, so fn may write element i of a presized
  // vector without a lock.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) fn(i);
  };
  std::vector<std::thread> workers;
  // Counting starts at 1 because the calling thread works too: with count 3 and threads 8 the
  // bound is 3, so two workers start. A `threads` of zero or less is raised to 1, which leaves all
  // the work to the caller.
  for (std::size_t t = 1; t < std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1))); ++t)
    workers.emplace_back(work);
  work();
  // The workers hold references to this frame, so they must end before it does; only after the
  // joins may the caller read the results.
  for (std::thread& worker : workers) worker.join();
}

// Feeds a GET's body to an MD5 digest.
class Md5Sink final : public BodySink {
 public:
  bool Write(const char* data, std::size_t size) override {
    md5_.Update(data, size);
    return true;
  }
  // A retried GET sends the body again from its first byte, so the bytes of the broken attempt
  // must leave the digest.
  bool Reset() override {
    md5_.Reset();
    return true;
  }
  KorMD5 Digest() { return md5_.Final(); }

 private:
  KorOrbMd5 md5_;
};

const char kSiteClass[] = "KorOrbS3VaultSite";

// A HEAD of every URL of `urls` (in parallel): codes[i] and infos[i] for the URL at position i + 1
// (E_INVALIDARG for a null or non-s3 URL).
void HeadEach(const kor_s3::Client& client, const KorListPtrKorOrbUrl& urls, std::vector<HRESULT>& codes,
              std::vector<ObjectInfo>& infos) {
  const std::size_t count = static_cast<std::size_t>(urls.Size());
  // Both vectors get their full size before the threads start, so nothing reallocates while they
  // write. E_INVALIDARG remains for the URLs that never reach Head.
  codes.assign(count, E_INVALIDARG);
  infos.assign(count, ObjectInfo{});
  ParallelFor(count, client.Settings().threads, [&](std::size_t i) {
    std::string bucket, key;
    // The URL list counts from 1, the vectors from 0.
    const KorOrbUrl* url = urls[static_cast<int>(i) + 1];
    if (url && SUCCEEDED(KorOrbS3VaultSite::Split(*url, bucket, key))) codes[i] = client.Head(bucket, key, infos[i]);
  });
}

}  // namespace

KorOrbS3VaultSite::KorOrbS3VaultSite() = default;
KorOrbS3VaultSite::~KorOrbS3VaultSite() = default;

// An empty key passes, since it names the bucket itself; callers that need an object must check
// the key. For another protocol the two outputs are left untouched.
HRESULT KorOrbS3VaultSite::Split(const KorOrbUrl& url, std::string& bucket, std::string& key) {
  std::string protocol = url.GetProtocol().ConvertToChar();
  // Taking the character as unsigned char keeps tolower defined for bytes above 127.
  std::transform(protocol.begin(), protocol.end(), protocol.begin(), [](unsigned char c) { return std::tolower(c); });
  if (protocol != "s3") return E_INVALIDARG;
  bucket = url.GetSite().ConvertToChar();
  key = url.GetIdentifier().ConvertToChar();
  return bucket.empty() ? E_INVALIDARG : S_OK;
}

// Swaps the client as a whole: operations already running keep the one they took from Client(). A
// pool that PartExecutor has already made keeps its size.
HRESULT KorOrbS3VaultSite::Start(const Config& config, std::shared_ptr<Transport> transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  client_ = std::make_shared<const kor_s3::Client>(config, std::move(transport));
  return S_OK;
}

// The copy of the pointer is made under the lock, so the caller's client stays alive even if Start
// installs another one meanwhile.
std::shared_ptr<const kor_s3::Client> KorOrbS3VaultSite::Client() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_;
}

// Makes the pool at the first call, with a thread for each part that may be in flight: partThreads
// times threads, at most 64. Without a client that is 4 * 8 = 32; settings of 10 and 8 would give
// 80 and are cut to 64.
KorArkSR<KorIAsyncExecutor> KorOrbS3VaultSite::PartExecutor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pool_) {
    const int parts = client_ ? client_->Settings().partThreads : 4;
    const int threads = client_ ? client_->Settings().threads : 8;
    pool_ = KorAsyncThreadPoolExecutor::Create(static_cast<std::size_t>(std::min(64, parts * threads)));
  }
  return KorArkSR<KorIAsyncExecutor>(pool_);
}

KorUnicodeString KorOrbS3VaultSite::Get_ComponentName() const { return KorUnicodeString(kSiteClass); }
KorUnicodeString KorOrbS3VaultSite::Get_Version() const { return KorUnicodeString("1.0"); }

HRESULT KorOrbS3VaultSite::Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const {
  const std::string key = name.ConvertToChar();
  // Tested before the map is searched, because Init and Set_Property store these names like any
  // other.
  if (key == "S3.SecretAccessKey" || key == "S3.SessionToken") return S_FALSE;
  std::lock_guard<std::mutex> lock(mutex_);
  // The running client is asked first, as its configuration may come from sources other than the
  // stored properties. Before Start these names fall through to the map.
  if (client_ && (key == "S3.Endpoint" || key == "S3.Region" || key == "S3.AddressingStyle")) {
    const Config& config = client_->Settings();
    value = KorUnicodeString(key == "S3.Endpoint"  ? config.endpoint
                             : key == "S3.Region" ? config.region
                                                  : (config.pathStyle ? "path" : "virtual"));
    return S_OK;
  }
  auto it = properties_.find(key);
  if (it == properties_.end()) return S_FALSE;
  value = KorUnicodeString(it->second);
  return S_OK;
}

// Can write from a const method because properties_ is mutable; the client in use does not change.
HRESULT KorOrbS3VaultSite::Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  properties_[name.ConvertToChar()] = value.ConvertToChar();
  return S_OK;
}

// When the configuration is at fault, the merged properties stay stored, but a client from an
// earlier Init is kept and goes on serving.
HRESULT KorOrbS3VaultSite::Init(const KorOrbUnicodeStringHashtable& initParameters) {
  KorListValKorUnicodeString keys;
  initParameters.Keys(keys);
  std::map<std::string, std::string> properties;
  for (int i = 1; i <= keys.Size(); ++i) {
    KorUnicodeString value;
    if (initParameters.GetString(keys[i], value) == S_OK) properties[keys[i].ConvertToChar()] = value.ConvertToChar();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The table wins over a value stored earlier under the same name, and names it lacks keep
    // theirs. The merged copy taken next lets LoadConfig work after the lock is released; Start
    // also needs it released, because it locks the same non-recursive mutex.
    for (const auto& [name, value] : properties) properties_[name] = value;
    properties = properties_;
  }
  Config config;
  std::string error;
  const HRESULT hr = LoadConfig(properties, config, error);
  if (FAILED(hr)) {
    KorArk::LogError(1, kSiteClass, __LINE__, "ORB_S3", "S3 site configuration: " + error);
    return hr;
  }
  TransportSettings settings;
  settings.caFile = config.caFile;
  settings.connectTimeoutMs = config.connectTimeoutMs;
  settings.lowSpeedSeconds = config.lowSpeedSeconds;
  return Start(config, MakeCurlTransport(settings));
}

// Leaves the client and the pool in place, so operations still work after it.
HRESULT KorOrbS3VaultSite::Shutdown(const KorOrbUnicodeStringHashtable&) { return S_OK; }

HRESULT KorOrbS3VaultSite::OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                          KorOrbTransaction*) {
  std::string bucket, key;
  HRESULT hr = Split(url, bucket, key);
  if (FAILED(hr)) return E_INVALIDARG;
  // A bucket or a key ending with '/' names a folder of the store (what `mcp` walks), as a local folder
  // answers "is a folder".
  if (key.empty() || key.back() == '/') return KorHResultFromErrno(EISDIR);
  const auto client = Client();
  if (!client) return E_UNEXPECTED;
  KorS3Stream* stream = KorS3Stream::Create(client, PartExecutor(), bucket, key);
  connection.InitWith(url, stream);
  // Gives up the reference that came from Create; from here the connection's hold keeps the stream
  // alive.
  stream->Release();
  return S_OK;
}

HRESULT KorOrbS3VaultSite::CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction*) const {
  copier = KorS3MassiveCopier::Create(const_cast<KorOrbS3VaultSite*>(this));
  return S_OK;
}

HRESULT KorOrbS3VaultSite::CreateSend(KorIOrbMassiveSend*& sender, KorOrbTransaction*) {
  // The upcast goes by way of KorIOrbMassiveSend2, which fixes the base subobject the caller
  // receives. The class that serves CreateCopy also does the sending.
  sender = static_cast<KorIOrbMassiveSend2*>(KorS3MassiveCopier::Create(this));
  return S_OK;
}

HRESULT KorOrbS3VaultSite::CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid&) const {
  copier = nullptr;
  return E_NOTIMPL;
}

HRESULT KorOrbS3VaultSite::GetSizeOfStreams(KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) const {
  const auto client = Client();
  if (!client) return E_UNEXPECTED;
  const std::size_t count = static_cast<std::size_t>(urls.Size());
  std::vector<HRESULT> codes;
  std::vector<ObjectInfo> infos;
  HeadEach(*client, urls, codes, infos);
  HRESULT result = S_OK;
  for (std::size_t i = 0; i < count; ++i) {
    // A failure does not stop the loop, and "last" means last in list order, not in order of
    // arrival. For the codes S_OK, kNotFound, S_OK the result is kNotFound, and both measured
    // objects are still offered to `sizes`.
    if (FAILED(codes[i])) {
      result = codes[i];
      continue;
    }
    // The record's first reference passes to `sizes` when PutStreamSize answers S_OK; otherwise it
    // is released here.
    auto* size = new KorOrbStreamSize(static_cast<std::int64_t>(infos[i].size), *urls[static_cast<int>(i) + 1], 0);
    if (sizes.PutStreamSize(size) != S_OK) size->Release();  // listed twice: measured once
  }
  return result;
}

HRESULT KorOrbS3VaultSite::GetStreamMD5(const KorOrbUrl& url, KorMD5& digest) const {
  std::string bucket, key;
  HRESULT hr = Split(url, bucket, key);
  const auto client = Client();
  if (FAILED(hr)) return hr;
  if (!client) return E_UNEXPECTED;
  ObjectInfo info;
  hr = client->Head(bucket, key, info);
  if (FAILED(hr)) return hr;
  // IsMd5Etag looks at the form only: a multipart ETag, 32 digits followed by something like "-3",
  // is too long and leads to the download below.
  std::string hex = !info.md5.empty() ? info.md5 : (IsMd5Etag(info.etag) ? info.etag : "");
  if (!hex.empty()) {
    KorMD5 known;
    // Both candidates are 32 digits long, so the length passed is 33.
    hr = known.BuildFromHexaString(hex.data(), static_cast<int>(hex.size()) + 1);  // with its NUL
    if (SUCCEEDED(hr)) digest = known;
    return hr;
  }
  Md5Sink sink;
  // With If-Match, an object replaced since the HEAD makes the GET fail instead of giving the
  // digest of other content. `digest` is assigned only on success.
  hr = client->Get(bucket, key, info.etag, sink);
  if (SUCCEEDED(hr)) digest = sink.Digest();
  return hr;
}

HRESULT KorOrbS3VaultSite::CheckStreamIntegrity(const KorOrbUrl& url) const {
  std::string bucket, key;
  HRESULT hr = Split(url, bucket, key);
  const auto client = Client();
  if (FAILED(hr)) return hr;
  if (!client) return E_UNEXPECTED;
  ObjectInfo info;
  // Asks for the object's headers only; the stored bytes are neither read nor compared with a
  // digest.
  return client->Head(bucket, key, info);
}

HRESULT KorOrbS3VaultSite::QueryUrl(const KorOrbUrl& url, KorOrbTransaction*) {
  std::string bucket, key;
  HRESULT hr = Split(url, bucket, key);
  const auto client = Client();
  if (FAILED(hr)) return hr;
  if (!client) return E_UNEXPECTED;
  ObjectInfo info;
  hr = client->Head(bucket, key, info);
  // Absence is an answer to the question and becomes S_FALSE; other failures pass through, so the
  // caller can tell "not there" from "could not ask".
  return hr == kNotFound || hr == kNoBucket ? S_FALSE : hr;
}

HRESULT KorOrbS3VaultSite::CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                                   KorOrbTransaction*) {
  std::string bucket, key;
  const HRESULT hr = Split(pattern, bucket, key);
  if (FAILED(hr)) return hr;
  // "a/b" and "a/b/" both give "a/b/<UUID>", while an empty key gives the UUID alone, at the top
  // of the bucket. No request is sent: the URL stays a mere name until something is written under
  // it.
  if (!key.empty() && key.back() != '/') key += '/';
  key += KorUuid::Generate().ToUnicodeString().ConvertToChar();
  created = KorOrbUrl(pattern.GetProtocolKeyString(), pattern.GetSiteKeyString(), KorUnicodeString(key));
  return S_OK;
}

HRESULT KorOrbS3VaultSite::CloneURL(const KorOrbUrl& source, const KorOrbUrl& pattern, KorOrbUrl& created,
                                    KorOrbTransaction* transaction) {
  std::string bucket, key;
  if (FAILED(Split(source, bucket, key))) return E_NOTIMPL;
  KorOrbUrl fresh;
  HRESULT hr = CreateUrlFromUrlPattern(pattern, fresh, transaction);
  if (SUCCEEDED(hr)) hr = TransferOne(*this, source, fresh, "");
  // Assigned only after the copy has succeeded, so a failure leaves the caller's URL as it was.
  if (SUCCEEDED(hr)) created = fresh;
  return hr;
}

HRESULT KorOrbS3VaultSite::ReleaseURL(const KorOrbUrl& url, KorOrbTransaction*) {
  std::string bucket, key;
  HRESULT hr = Split(url, bucket, key);
  const auto client = Client();
  // An empty key would turn the request into one on the bucket itself, so it is refused before
  // anything is sent.
  if (FAILED(hr) || key.empty()) return E_INVALIDARG;
  if (!client) return E_UNEXPECTED;
  ObjectInfo info;
  // S3 answers the DELETE of an absent key with success, so this HEAD is what tells S_FALSE from
  // S_OK.
  hr = client->Head(bucket, key, info);
  if (hr == kNotFound || hr == kNoBucket) return S_FALSE;
  if (FAILED(hr)) return hr;
  return client->Delete(bucket, key);
}

HRESULT KorOrbS3VaultSite::UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
  prefixes.Append(new KorOrbUrl(KorUnicodeString("s3:///")));
  return S_OK;
}

HRESULT KorOrbS3VaultSite::CheckURLs(const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports) {
  const auto client = Client();
  if (!client) return E_UNEXPECTED;
  const std::size_t count = static_cast<std::size_t>(urls.Size());
  std::vector<HRESULT> codes;
  std::vector<ObjectInfo> infos;
  HeadEach(*client, urls, codes, infos);
  HRESULT result = S_OK;
  for (std::size_t i = 0; i < count; ++i) {
    KorOrbReport report;
    report.Flag = SUCCEEDED(codes[i]) ? 1 : 0;
    if (report.Flag) report.SecondText = KorUnicodeString(infos[i].etag);
    // A missing object or unusable URL only lowers S_OK to S_FALSE, while a real failure replaces
    // either and is not lowered again: kNotFound, E_FAIL, kNotFound give S_FALSE, E_FAIL, E_FAIL
    // in turn.
    if (codes[i] == kNotFound || codes[i] == kNoBucket || codes[i] == E_INVALIDARG) {
      if (result == S_OK) result = S_FALSE;
    } else if (FAILED(codes[i])) {
      result = codes[i];
    }
    // Null and failed URLs get a report too, which keeps the reports in step with the URLs.
    reports.Append(report);
  }
  return result;
}

HRESULT KorOrbS3VaultSite::ListUnder(const KorOrbUrl& folder,
                                     std::vector<std::pair<KorOrbUrl, std::uint64_t>>& objects) const {
  std::string bucket, prefix;
  HRESULT hr = Split(folder, bucket, prefix);
  const auto client = Client();
  if (FAILED(hr)) return hr;
  if (!client) return E_UNEXPECTED;
  // The slash keeps "dir" from matching "dir2/x". An empty prefix stays empty and lists the whole
  // bucket.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<ListEntry> entries;
  hr = client->ListAll(bucket, prefix, entries);
  if (FAILED(hr)) return hr;
  for (const ListEntry& entry : entries) {
    if (!entry.key.empty() && entry.key.back() == '/') continue;  // folder markers
    objects.emplace_back(KorOrbUrl(folder.GetProtocolKeyString(), folder.GetSiteKeyString(), KorUnicodeString(entry.key)),
                         entry.size);
  }
  return S_OK;
}

// Null when no site is in charge or when it is of another class. The raw pointer carries no
// reference, as `component` drops its hold on return; it is valid only while something else keeps
// the site alive.
KorOrbS3VaultSite* KorOrbS3SiteInChargeOf(const KorOrbUrl& url) {
  KorArkSR<KorIOrbSoftComponent> component =
      KorOrbUrlAndStreamSessionManager::GetSessionManager()->GetVaultSiteComponentInChargeOf(url);
  return component ? dynamic_cast<KorOrbS3VaultSite*>(component->GetImpl(0)) : nullptr;
}

HRESULT KorOrbS3ListUnder(const KorOrbUrl& folder, std::vector<std::pair<KorOrbUrl, std::uint64_t>>& objects) {
  const KorOrbS3VaultSite* site = KorOrbS3SiteInChargeOf(folder);
  return site ? site->ListUnder(folder, objects) : E_FAIL;
}

HRESULT KorOrbRegisterS3Site(int& index) {
  KorOrbPLMAndVaultSiteManager manager;
  // Makes registration repeatable: a site already known as "S3" just gives its index.
  if (manager.FindIndexOfVaultSiteFromName(KorUnicodeString("S3"), index) == S_OK) return S_OK;
  auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString("S3"));
  const HRESULT hr = descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString(kSiteClass));
  if (FAILED(hr)) {
    // The manager has not been given the descriptor yet, so this function still owns it.
    delete descriptor;
    return hr;
  }
  return manager.RegisterVaultSiteDescriptorDefinition(descriptor, index);
}
