// Shared helpers of the orb subcommands that work on streams: starting the library the way the tool
// needs it, turning command-line words into URLs, and the error line of a failed operation.
//
// Paths and "file" URLs. A word that is not written as a URL is a path: made absolute from the current
// folder and normalised lexically ("." and ".." removed, symbolic links are not followed: the URL names
// the link itself, as cp and rm name it), then written in the one "file" URL form of the library,
// file://FIRST/REST for /FIRST/REST, the form KorOrbUrlUtils::CreateUrlFromPath gives. A file directly
// under "/" has no first folder: its URL is file:///NAME (an empty site), which the file sites open as
// /NAME. A word written as a local-file URL ("file", "FileNoCache", "FileLF") is taken in the same form:
// file:///FIRST/REST and file://localhost/FIRST/REST both become file://FIRST/REST. A path ending with
// "/" or "/." names a folder, as for the system: refused ("not a folder") when it names a file, and
// following a symbolic link it ends with ("link/" is the folder the link names).
#pragma once

#include <cstdint>
#include <string>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorResult.h"

namespace orb::lib {

// Prepares the library for a subcommand; call once before the first URL operation:
// - the library's error and abend log lines are not shown, unless KOR_ERROR_LOG or KOR_ABEND_LOG names
//   where they go (KOR_ERROR_LOG=/dev/stderr shows them);
// - the registry is made (with the built-in sites of the linked KorOrbVaultSites library) and the
//   temporary cache site "TemporaryCacheFile" is registered.
void Start();

// `word` as a URL, as the comment at the top of this file says. On failure answers false with the plain
// reason in `error` ("an empty argument names no stream", "not a URL", kNotAFolder).
inline constexpr const char* kNotAFolder = "not a folder";
bool ToUrl(const std::string& word, KorOrbUrl& url, std::string& error);

// True when `word` is written as a URL ("scheme://...").
bool LooksLikeUrl(const std::string& word);

// The absolute, lexically normalised form of a native path (relative to the current folder, read once
// a run); no trailing '/' except for "/" itself.
std::string AbsolutePath(const std::string& path);

// The "file" URL of an absolute, normalised path (the form described at the top of this file).
KorOrbUrl FileUrlOfPath(const std::string& path);

// True when `url` is set and its protocol is one of the local-file sites' ("file", "FileNoCache", "FileLF").
bool IsLocalFileUrl(const KorOrbUrl& url);

// On success `path` is the native path of the file behind the local-file URL `url`; E_INVALIDARG for
// another URL, else the conversion's code (`path` unchanged on failure).
HRESULT NativePathOf(const KorOrbUrl& url, std::string& path);

// A local-file URL written with an empty site (file:///a/b) or the site "localhost" (file://localhost/a/b)
// in the library's form (file://a/b); any other URL unchanged.
KorOrbUrl InLibraryForm(const KorOrbUrl& url);

// The URL's text form.
std::string Text(const KorOrbUrl& url);

// "0x80070002 (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))"; without the name for codes that have none.
// The form of the JSON members that carry a code.
std::string ResultText(HRESULT hr);

// True when a local file goes to another kind of store (a local-file URL to a URL of another site). Such
// a transfer goes as an upload (UploadUrls): the target site's sender reads the file itself (the S3 site
// sends parts in parallel and stores the file's digest), where the file site's copier (CopyUrlsToUrls)
// would copy it through streams.
bool IsUpload(const KorOrbUrl& source, const KorOrbUrl& target);

// The plain reason of a failure code, as the Unix tools say it (KorResultDescription: "no such file or
// folder", "is a folder", "permission denied", ...; "failed" for a code without a plainer word). With
// `url`, a failure on a URL that no registered vault site takes says so.
std::string Reason(HRESULT hr, const KorOrbUrl* url = nullptr);

// Writes "orb <command>: <word>: <reason> (<code> <name>)" to standard error and answers kExitFailure;
// `word` is the argument as it was typed.
int Failure(const std::string& command, const std::string& word, HRESULT hr, const KorOrbUrl* url = nullptr);
// The line of Failure for `what` (a URL text or an argument as typed). Kept for subcommands written
// against the former form, which named the library operation: error lines name arguments and reasons,
// so `operation` is not shown.
int OperationFailure(const std::string& command, const std::string& operation, const std::string& what,
                     HRESULT hr);
// The same line with the reason given.
int Failure(const std::string& command, const std::string& word, const std::string& reason, HRESULT hr);

// "(0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))": the code as error lines end.
std::string CodeText(HRESULT hr);

// Opens the stream of `url` through its vault site's connection, with `mode` (KOR_STGM_* flags).
// On success answers S_OK with the open stream in `stream` (the caller closes it); on failure the code of
// the step that failed, `stream` empty or unopened.
HRESULT OpenStream(const KorOrbUrl& url, std::uint32_t mode, KorArkSR<KorILockBytes2>& stream);

}  // namespace orb::lib
