// orb cache: an administrator's view of a session cache directory ("PW" and "AW" sites): 'init' registers
// the cache site on it and shows the outcome, 'clean' empties it through the delete-cache marker.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "platform/KorSysTS/QenSysDirectoryIterator.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "sites/KorOrbCacheFileVaultSite.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbJson.h"
#include "tools/orb/OrbLibrary.h"

namespace orb_cache {
namespace {

// Checks the command line, then either registers a cache site on a folder and prints its
// properties, or makes the site empty the folder. Cache does the argument checks and only then
// starts the library and calls Init or Clean. Both reach the site through the vault site registry,
// by the index found after registration. The kind of registration decides about the lock:
// KorOrbRegisterCacheSite with a version takes it, ForcePowerIORegistration does not.
constexpr const char* kName = "cache";
// The versioning text recorded by a cleaning of a cache that had none.
constexpr const char* kNoVersion = "NO_NEED_TO_CHECK";

struct State {
  std::vector<std::string> words;
  std::string schema = "PW";
  std::string indexVersion;
  bool json = false;
};

// The result code of the query is not passed on, so callers see only the text and cannot tell a
// failed query from a property that has that text.
std::string Property(int index, const char* name) {
  KorUnicodeString value;
  KorOrbPLMAndVaultSiteManager().GetVaultSiteProperty(index, KorUnicodeString(name), value);
  return value.ConvertToChar();
}

// Prints what the site registered at `index` answers about its cache.
void ShowSite(int index, const std::string& head, bool locked, bool json) {
  using namespace orb;
  KorUnicodeString name, component, version;
  KorOrbPLMAndVaultSiteManager().GetVaultSiteInformations(index, name, component, version);
  std::vector<std::string> prefixes;
  KorListPtrKorOrbUrl urls;
  KorOrbUrlAndStreamManager().GetVaultSiteUrlPrefixes(index, urls, nullptr);
  // The list counts from 1, so the last URL is at Size() itself.
  for (int i = 1; i <= urls.Size(); ++i) {
    if (urls[i] != nullptr) prefixes.push_back(lib::Text(*urls[i]));
  }
  // Frees the URLs that the list was filled with. Their text forms are already in `prefixes`, so
  // the output below does not need them.
  urls.RemoveAll(KorCollec::FreeMemory);
  // The versioning text is asked for only when the site was taken with its lock. Otherwise it
  // stays empty: the JSON object still has the member, while the text form leaves the line out.
  const std::string versioning = locked ? Property(index, "Zan.CacheVersioningData") : "";
  const bool marker = Property(index, "Zan.ForceDeleteCache") == "TRUE";
  if (json) {
    cli::PrintJson(cli::Json{{"site", name.ConvertToChar()},
                             {"index", index},
                             {"component", component.ConvertToChar()},
                             {"version", version.ConvertToChar()},
                             {"prefixes", prefixes},
                             {"directory", head},
                             {"locked", locked},
                             {"versioning", versioning},
                             {"cleaningForced", marker}});
    return;
  }
  std::printf("site        %s (index %d)\n", name.ConvertToChar().c_str(), index);
  std::printf("component   %s %s\n", component.ConvertToChar().c_str(), version.ConvertToChar().c_str());
  for (const std::string& prefix : prefixes) std::printf("prefix      %s\n", prefix.c_str());
  std::printf("directory   %s\n", head.c_str());
  std::printf("lock        %s\n", locked ? "held while this command runs" : "not required");
  if (locked) std::printf("versioning  %s\n", versioning.c_str());
  std::printf("marker      %s\n",
              marker ? "present: the next start with the lock cleans the cache" : "absent");
}

// True when `head` holds what a session cache directory holds: its versioning file, or both content
// folders (a cache used without the lock has no versioning file). A folder that merely holds an "Index"
// is not taken for a cache: starting the site with the lock would empty it.
bool LooksLikeCache(const std::string& head) {
  const auto in = [&head](const char* name) { return KorUnicodeString(head + "/" + name); };
  return QenSysPath::IsRegularFile(in(KorOrbCacheFileVaultSite::kVersioningFileName)) ||
         (QenSysPath::IsDirectory(in("Index")) && QenSysPath::IsDirectory(in("ConcurrentStreamCache")));
}

// True when `head` is missing or a readable, empty folder.
bool IsMissingOrEmpty(const std::string& head) {
  const QenSysPath path{KorUnicodeString(head)};
  if (!path.Exists()) return true;
  const QenSysDirectoryIterator entries(path);
  // The open result is checked because a folder that cannot be read would otherwise look like one
  // without entries. Such a folder, like a plain file, counts as not empty, and Init then refuses
  // it unless it looks like a cache.
  return path.IsDirectory() && SUCCEEDED(entries.GetOpenResult()) && entries == QenSysDirectoryIterator();
}

int Init(const State& state, const std::string& word, const std::string& head) {
  using namespace orb;
  const KorUnicodeString schema(state.schema), directory(head);
  // Applies only with --index-version, since only that path takes the lock. A missing or empty
  // folder has nothing to lose and an existing cache is meant to be taken; a folder of other files
  // is refused before any site is registered on it.
  if (!state.indexVersion.empty() && !IsMissingOrEmpty(head) && !LooksLikeCache(head)) {
    return cli::Failure(kName, word + ": holds files but no cache (no " +
                                   KorOrbCacheFileVaultSite::kVersioningFileName +
                                   ", or Index and ConcurrentStreamCache): taking it with the lock would "
                                   "empty it");
  }
  int index = 0;
  HRESULT hr;
  if (state.indexVersion.empty()) {
    // The registration works on its own copies, so `schema` is still the name as given when the
    // index is looked up by it. The lookup is needed because this registration does not hand back
    // an index.
    KorUnicodeString name = schema, cacheHead = directory;
    hr = KorOrbPLMAndVaultSiteManager().ForcePowerIORegistration(name, cacheHead);
    if (SUCCEEDED(hr)) hr = KorOrbPLMAndVaultSiteManager().FindIndexOfVaultSiteFromName(schema, index);
  } else {
    hr = KorOrbRegisterCacheSite(schema, directory, KorUnicodeString(state.indexVersion), index);
  }
  // Only S_OK counts as registered. Another success code, such as S_FALSE, would pass SUCCEEDED,
  // so it is turned into E_FAIL to keep the error line from reporting a success code.
  if (hr != S_OK) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    return lib::Failure(kName, word, hr);
  }
  ShowSite(index, head, !state.indexVersion.empty(), state.json);
  return cli::kExitOk;
}

// The versioning text of the cache (kept across the cleaning), or kNoVersion.
std::string VersioningText(const std::string& head) {
  std::string text;
  if (std::FILE* file =
          std::fopen((head + "/" + KorOrbCacheFileVaultSite::kVersioningFileName).c_str(), "rbe")) {
    char buffer[4096];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    text.assign(buffer, n);
    std::fclose(file);
  }
  // A file that is missing, cannot be opened or is empty leaves `text` empty, so Clean has a
  // non-empty version to register with in each of these cases.
  return text.empty() ? kNoVersion : text;
}

// Registers the site twice. The first registration, without the lock, only gives an index through
// which the marker can be set; the second, with a version, starts the site with the lock, and that
// start does the cleaning. The folder must look like a cache before either is made.
int Clean(const State& state, const std::string& word, const std::string& head) {
  using namespace orb;
  if (!LooksLikeCache(head)) {
    return cli::Failure(kName, word + ": not a cache directory (no " +
                                   KorOrbCacheFileVaultSite::kVersioningFileName +
                                   ", or Index and ConcurrentStreamCache)");
  }
  // Read before anything is registered, because the cleaning empties the folder and the text could
  // not be read afterwards.
  const KorUnicodeString version(VersioningText(head));
  KorOrbPLMAndVaultSiteManager registry;
  KorUnicodeString name(state.schema), cacheHead(head);
  int index = 0;
  HRESULT hr = registry.ForcePowerIORegistration(name, cacheHead);
  if (SUCCEEDED(hr)) hr = registry.FindIndexOfVaultSiteFromName(name, index);
  if (hr != S_OK) return lib::Failure(kName, word, FAILED(hr) ? hr : E_FAIL);
  if (registry.SetVaultSiteProperty(index, KorUnicodeString("Zan.ForceDeleteCache"),
                                    KorUnicodeString("TRUE")) != 0)
    return cli::Failure(kName, word + ": the delete-cache marker cannot be written");
  // Drops the registration made without the lock, so that the next line starts the site anew; the
  // marker takes effect at a start with the lock, not in a site that is already registered.
  registry.UnregisterVaultSiteDescriptor(index);
  hr = KorOrbRegisterCacheSite(name, cacheHead, version, index);
  if (FAILED(hr)) {
    return lib::Failure(kName, word,
                        "not cleaned: another process holds the cache, or some of its files cannot be "
                        "removed; it is cleaned at its next start with the lock",
                        hr);
  }
  if (state.json) {
    cli::PrintJson(cli::Json{{"directory", head}, {"cleaned", true}});
  } else {
    std::printf("cleaned  %s\n", head.c_str());
  }
  return cli::kExitOk;
}

// The checks run from the action to its operands, so a mistyped action is named as such even when
// the folder is missing too. A wrong command line returns before lib::Start() and touches no site.
int Cache(const State& state) {
  using namespace orb;
  if (state.words.empty()) return cli::UsageError(kName, "missing action (init or clean)");
  const std::string& action = state.words[0];
  if (action != "init" && action != "clean") return cli::UsageError(kName, "unknown action '" + action + "'");
  if (state.words.size() != 2) return cli::UsageError(kName, action + " takes one HEAD folder");
  if (state.schema != "PW" && state.schema != "AW") return cli::UsageError(kName, "--schema takes PW or AW");
  if (action == "clean" && !state.indexVersion.empty())
    return cli::UsageError(kName, "--index-version goes with init");
  const std::string head = lib::AbsolutePath(state.words[1]);
  // Compares the absolute path, the one that Init and Clean work on, and not the word as typed.
  if (head == "/")
    return cli::Failure(kName, state.words[1] + ": the root folder is never a cache directory");
  lib::Start();
  const std::string& word = state.words[1];
  return action == "init" ? Init(state, word, head) : Clean(state, word, head);
}

}  // namespace
}  // namespace orb_cache

orb::Run orb::AddCache(CLI::App& orb) {
  using namespace orb_cache;
  // The options write into this object when the command line is parsed, after this function has
  // returned. The returned Run shares ownership of it, which keeps the fields alive until Cache
  // has read them.
  auto state = std::make_shared<State>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "set up or clean a session cache directory (PW, AW)")
          .Usage("orb cache init [--schema PW|AW] [--index-version VERSION] [--json] HEAD")
          .Usage("orb cache clean [--schema PW|AW] [--json] HEAD")
          .About(
              "init registers the session cache site of the schema (default PW) on the cache directory "
              "HEAD,\n"
              "as applications do, and shows the outcome: the site, its URL prefix, the directory and\n"
              "whether a cleaning is forced. HEAD and its folders are made when missing. With\n"
              "--index-version, the site takes the cache with its lock as a running session does: a cache "
              "of\n"
              "another index version is emptied, and the version is recorded.\n"
              "\n"
              "clean empties the cache directory HEAD: it writes the delete-cache marker, then starts the\n"
              "site with the lock, which empties the cache and keeps its index version. A cache that "
              "another\n"
              "process holds is not touched (exit status 1); the marker stays, so it is cleaned at its next\n"
              "start. HEAD must hold a cache (CacheVersioning.txt, or Index and ConcurrentStreamCache);\n"
              "init --index-version refuses a HEAD that holds files but no cache.")
          .Notes("Set KOR_ERROR_LOG=/dev/stderr to see the cache site's own log lines.");
  cmd.add_option("--schema", state->schema, "the URL protocol of the cache: PW (default) or AW")
      ->type_name("PW|AW");
  cmd.add_option("--index-version", state->indexVersion,
                 "init: take the cache with its lock at this index version")
      ->type_name("VERSION");
  cmd.add_flag(
      "--json", state->json,
      "one JSON object: init: site, index, component, version, prefixes, directory, locked, versioning,\n"
      "cleaningForced; clean: directory, cleaned");
  // The action and HEAD arrive in one list, as in {"init", "/tmp/c"}, which is why Cache checks
  // their number and order itself.
  cmd.add_option("OPERAND", state->words);
  return [state] { return Cache(*state); };
}
