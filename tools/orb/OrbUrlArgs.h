// The URL operands of an orb subcommand, each with the word it was given as, and the common start and
// per-operand loop of the subcommands that take them. One bad operand fails that operand only: its error
// line is written, the exit code becomes 1 and the other operands are still worked on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbJson.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbStdStreams.h"

namespace orb::lib {

struct UrlArg {
  std::string word;    // as given on the command line
  KorOrbUrl url;       // the URL it names (unset when `ok` is false or `local` is true)
  bool ok = true;      // false when the word names no URL (its error line was written)
  bool local = false;  // the word names a standard stream or pipe (see OrbStdStreams.h), not a URL
};

// How many URL operands a subcommand takes.
enum class UrlOperands {
  kOne,   // exactly one; else the usage error "needs one URL"
  kSome,  // one or more; else the usage error "needs a URL"
};

// Whether "-" and pipes are standard streams for the subcommand (cat, put, md5, cp) or plain paths.
enum class StdStreams { kNo, kYes };

// The state of a subcommand over URL operands: what its command line gave, then its URLs.
struct UrlCommand {
  std::vector<std::string> words;  // the operands, as given
  bool json = false;               // "--json" was given
  std::vector<UrlArg> urls;        // every operand, in order (after StartUrls)
  int exit = cli::kExitOk;         // the exit code so far
  bool Json() const { return json; }
};

// The common start of a subcommand over URL operands: the operand count (a wrong count is the usage
// error, exit 2), every operand as a URL (a bad one gets its error line and exit code 1), then Start().
// Answers true when the subcommand goes on with `command.urls`; false with the exit code in
// `command.exit` after a usage error.
inline bool StartUrls(const std::string& name, UrlOperands operands, UrlCommand& command,
                      StdStreams streams = StdStreams::kNo) {
  const std::vector<std::string>& words = command.words;
  if (operands == UrlOperands::kOne && words.size() != 1) {
    command.exit = cli::UsageError(name, "needs one URL");
    return false;
  }
  if (words.empty()) {
    command.exit = cli::UsageError(name, "needs a URL");
    return false;
  }
  command.urls.clear();
  command.urls.reserve(words.size());
  for (const std::string& word : words) {
    UrlArg arg{word, KorOrbUrl()};
    std::string error;
    if (streams == StdStreams::kYes && IsStdStream(word)) {
      arg.local = true;
    } else if (!ToUrl(word, arg.url, error)) {
      arg.ok = false;
      command.exit = cli::Failure(name, (word.empty() ? "''" : word) + ": " + error);
    }
    command.urls.push_back(std::move(arg));
  }
  Start();
  return true;
}

// Runs `step(arg, index)` on each operand that names a URL, in order; a step answers the HRESULT of its
// operation on that URL (and prints what it has to on success). A failed step gets the error line
// "orb <command>: <word>: <reason> (<code>)" and the next URL is taken. Answers kExitFailure when any
// step failed or any operand was bad, else kExitOk.
template <class Step>
int ForEachUrl(const std::string& command, const std::vector<UrlArg>& urls, Step step) {
  int exit = cli::kExitOk;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (!urls[i].ok) {
      exit = cli::kExitFailure;
      continue;
    }
    const HRESULT hr = step(urls[i], i);
    if (FAILED(hr)) exit = Failure(command, urls[i].word, hr, &urls[i].url);
  }
  return exit;
}

// A JSON object that begins with the member "url": the URL's text form.
inline cli::Json UrlObject(const KorOrbUrl& url) {
  return cli::Json{{"url", Text(url)}};
}

}  // namespace orb::lib
