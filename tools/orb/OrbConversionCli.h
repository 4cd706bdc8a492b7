// Shared pieces of the conversion subcommands (path2url, url2path, vaultid, merge): the JSON object of
// a URL, with the members of "orb url --json", and the error line of a refused conversion.
#pragma once

#include <string>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorResult.h"
#include "tools/orb/OrbJson.h"

namespace orb::conversion {

// {"set","protocol","site","identifier","search","text","hash","table"}: whether the URL is set, its
// parts, its text form, KorOrbUrl::Hash and its search pairs as an object sorted by key.
cli::Json UrlJson(const KorOrbUrl& url);

// Writes "orb <command>: <operation> refused '<subject>': <code name> (0x<code>)" to standard error
// and answers the failure exit code.
int Refused(const std::string& command, const char* operation, const std::string& subject, HRESULT hr);

// The exit code of a conversion subcommand: failure when any operand was refused. (Output that cannot be
// written fails every subcommand: orb_main.cpp checks standard output at the end.)
int Finish(const std::string& command, bool anyRefused);

}  // namespace orb::conversion
