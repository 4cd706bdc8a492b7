// KorOrbUrlUtils: conversions between URLs and the other names of the same stream: native file paths
// (both ways), vault ids (octet sequences), URLs placed under a reference URL, and a local file that
// gives access to any URL's content; and the URL comparison and hash in the forms that the platform's
// containers expect. Static operations only, no state: every operation may run on any thread.
//
// Path forms. A path text is one of
//   slash path        /site/identifier                ("\" read as "/", "//" read as "/")
//   UNC path          \\server\share\rest             (site "server", identifier "share/rest")
//   drive path        C:\dir\a.txt                    (site "C:", identifier "dir/a.txt")
//   ISTO path         ISTO:rest                       (site "ISTO:", identifier "rest", no separator change)
//   server reference  pel://server/rest               (protocol "pel", site "server", identifier "rest")
//   long UNC remains  UNC\server\share\rest           (site "server", identifier "share/rest")
// and the long-path prefix \\?\ is removed wherever it occurs before the form is decided.
//
// Operating-system codes (KorGetOperatingSystem): 0 gives slash paths, 1 Windows paths (built as text,
// whatever the running system).
#pragma once

#include <string_view>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOctetSequence.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorRealPathCache;

class KOR_ORB_API KorOrbUrlUtils {
 public:
  // Name of the vault site that holds temporary local copies (RetrieveFileAccess).
  static constexpr const char* kTemporaryCacheSiteName = "TemporaryCacheFile";

  // Builds the URL of a path. The path is first resolved (KorGetRealPath: an existing path becomes its
  // real path), then the long-path prefix is removed and the form is recognised (see above; a server
  // reference always gives the protocol "pel", every other form takes `protocol`).
  // On success `url` holds protocol, site and identifier (empty search part, use policy 0) and S_OK is
  // answered. A path of no recognised form, or whose form lacks its site or separator ("/x", "C:",
  // "\\server", "relative\a.txt"), answers E_FAIL and leaves `url` untouched.
  static HRESULT CreateUrlFromPath(const KorUnicodeString& path, const KorUnicodeString& protocol,
                                   KorOrbUrl& url);
  // The same URL, the path resolved through `cache` (KorRealPathCache: each parent folder resolved once
  // for the many paths of a walk).
  static HRESULT CreateUrlFromPath(const KorUnicodeString& path, const KorUnicodeString& protocol,
                                   KorOrbUrl& url, KorRealPathCache& cache);
  // CreateUrlFromPath with the protocol "file".
  static HRESULT FromNativeFilePathToUrl(const KorUnicodeString& path, KorOrbUrl& url);

  // The URL of the entry `name` of the folder URL `folder`, made without a path or a lookup: the
  // protocol and site of `folder`, the identifier I "/" name (name alone when I is empty, no second "/"
  // when I ends with one), an empty search part, use policy 0. `name` is the entry's native bytes (one
  // component: no "/"), converted once; bytes that are not UTF-8 become U+DC80..U+DCFF as in any URL
  // made from a native path, so the name comes back byte for byte. For a local-file folder with a site
  // (file://top/dir), the URL FromNativeFilePathToUrl gives for the resolved path /top/dir/name; a folder
  // with an empty site (a folder directly under "/") has no such rule: its children take the path form.
  // Thread-safe.
  static KorOrbUrl ChildUrl(const KorOrbUrl& folder, std::string_view name);

  // The native path of a URL, in the form of `os`.
  //   "AW" URLs have no path of their own: a fixed message goes to the abend log (each time) and the
  //   answer is RetrieveFileAccess's (a local copy).
  //   Other URLs are first replaced by their physical URL (KorOrbUrlExposedServices::GetPhysicalUrlPath;
  //   a "PW" URL whose physical URL cannot be had answers that failure, `path` untouched).
  //   os 0: "/" (unless the site starts with "/"), site, "/", identifier, then "?" search when set.
  //   os 1: drive sites: site "\" identifier (no "\" after an "ISTO:" site) with "/" turned into "\",
  //         normalised by QenSysPath (its failure is answered, `path` untouched); server sites: the same
  //         text after "\\" (a UNC path); then "%3f" and the search part with "/" turned into "\".
  //   other codes: `path` untouched, S_OK.
  static HRESULT FromUrlToNativeFilePath(const KorOrbUrl& url, KorUnicodeString& path, unsigned short os);

  // `id` receives the UTF-8 bytes of "vault://" site "/" identifier, in full and with nothing else
  // (neither the URL's protocol nor its search part). Always S_OK.
  static HRESULT FromUrlToVaultId(const KorOrbUrl& url, _SEQUENCE_SEQUENCE_octet& id);
  // The "vault" URL of a vault id: the bytes read as UTF-8 text "vault://" site "/" identifier. S_OK;
  // E_FAIL (url untouched) when the text does not start with "vault://", has no "/" after the site, or
  // has an empty site.
  static HRESULT FromVaultIdToUrl(const _SEQUENCE_SEQUENCE_octet& id, KorOrbUrl& url);

  // `out` receives the URL placed under `reference`: the reference's protocol and site, an empty search
  // part, use policy 0, and an identifier made from the pattern's identifier P and the reference's R
  // (an empty R counts as found at the start of every P):
  //   - P starts with R, not followed by "/" (P equal to R included): R and a new leaf;
  //   - P starts with R followed by "/" and ends with "/": P and a new leaf;
  //   - P starts with R followed by "/", R is empty and that "/" is the only one of P: a new leaf alone;
  //   - P starts with R followed by "/" otherwise: P as it is;
  //   - else R "/" P, runs of "/" in P reduced to one and trailing ones dropped, and a new leaf when P
  //     is empty or ended with "/".
  // A new leaf is a new UUID's 36-character text, after a "/" unless the identifier is empty or already
  // ends with "/". `out` may be `pattern` or `reference`. Always S_OK.
  static HRESULT MergeUrlFromReference(const KorOrbUrl& pattern, const KorOrbUrl& reference, KorOrbUrl& out);

  // `path` receives a local path that holds the URL's content (slash or Windows form as the running
  // system's KorGetOperatingSystem says). A URL whose vault site offers file access gives its own path;
  // any other URL is first copied into a new URL of the "TemporaryCacheFile" vault site, whose path is
  // given. Answers S_OK, or the first failing step's code (site lookup, cache URL creation, copy, path
  // conversion) with `path` untouched. An "AW" URL is never taken as having file access of its own.
  static HRESULT RetrieveFileAccess(const KorOrbUrl& url, KorUnicodeString& path);

  // Order of two URLs: protocol texts, then sites, identifiers and search parts, each in code-unit
  // order; the first difference decides (negative, 0, positive).
  static int CompareURL(const KorOrbUrl& a, const KorOrbUrl& b);
  // Wrapping 32-bit sum of the string hashes of search part, identifier, site and protocol text (not
  // the same value as KorOrbUrl::Hash). URLs that CompareURL calls equal hash alike.
  static unsigned int ComputeHashKey(const KorOrbUrl& url);

  // Callbacks of KorSysSimpleHashTable over KorOrbUrl records.
  // 1 when both pointers are URLs that CompareURL calls equal, else 0 (also when either is null).
  static int SimpleHTCompareUrl(void* a, void* b);
  // ComputeHashKey of the URL, 0 for a null pointer.
  static unsigned int SimpleHTComputeHashKey(void* url);

  // The message that FromUrlToNativeFilePath writes to the abend log for an "AW" URL.
  static const char* NonFileUrlMessage();
};
