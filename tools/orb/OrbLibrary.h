// Shared helpers of the orb subcommands that work on streams: starting the library the way the tool
// needs it, turning command-line words into URLs, and the one-line error of a failed operation.
#pragma once

#include <string>

#include <cstdint>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorResult.h"

namespace orb::lib {

// Prepares the library for a subcommand; call once before the first URL operation:
// - the remote fetch site, which this tool does not ship, is switched off ("NO_RUX_PAVO") unless the
//   caller set that variable;
// - the library's error and abend log lines are not shown, unless KOR_ERROR_LOG or KOR_ABEND_LOG names
//   where they go (KOR_ERROR_LOG=/dev/stderr shows them);
// - the registry is made (with the built-in sites of the linked KorOrbVaultSites library) and the
//   temporary cache site "TemporaryCacheFile" is registered.
void Start();

// `word` as a URL: a text "scheme://..." is parsed as a URL; anything else is a native path, made
// absolute from the current folder and normalised, then turned into a "file" URL
// (KorOrbUrlUtils::FromNativeFilePathToUrl; a path holding a backslash, an ordinary character of a file
// name here, is made into the URL of that very file). On failure answers false with a one-line `error`.
bool ToUrl(const std::string& word, KorOrbUrl& url, std::string& error);

// True when `word` is written as a URL ("scheme://...").
bool LooksLikeUrl(const std::string& word);

// The absolute, normalised form of a native path (relative to the current folder).
std::string AbsolutePath(const std::string& path);

// The URL's text form.
std::string Text(const KorOrbUrl& url);

// "0x80070002 (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))"; without the name for codes that have none.
std::string ResultText(HRESULT hr);

// True when a local file goes to another kind of store (a "file" URL to any other protocol): such a
// transfer is an upload, carried by the target site's sender (UploadUrls), not the file site's copier.
bool IsUpload(const KorOrbUrl& source, const KorOrbUrl& target);

// Writes "orb <command>: <operation> <what>: <code>" to standard error and answers kExitFailure.
int OperationFailure(const std::string& command, const std::string& operation, const std::string& what,
                     HRESULT hr);

// Opens the stream of `url` through its vault site's connection, with `mode` (KOR_STGM_* flags).
// On success answers kExitOk with the open stream in `stream` (the caller closes it); on failure writes
// the error line of the step that failed ("OpenConnection" or "open") and answers kExitFailure.
int OpenStream(const std::string& command, const KorOrbUrl& url, std::uint32_t mode,
               KorArkSR<KorILockBytes2>& stream);

}  // namespace orb::lib
