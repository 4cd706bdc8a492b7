// The URL operands of an orb subcommand, each with the word it was given as, and the common start
// of the subcommands that take them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbJson.h"
#include "tools/orb/OrbLibrary.h"

namespace orb::lib {

struct UrlArg {
  std::string word;  // as given on the command line
  KorOrbUrl url;
};

// Every operand as a URL. On failure answers false with the one-line `error` of the first bad operand.
inline bool UrlArgs(const std::vector<std::string>& words, std::vector<UrlArg>& out, std::string& error) {
  out.clear();
  for (const std::string& word : words) {
    UrlArg arg{word, KorOrbUrl()};
    if (!ToUrl(word, arg.url, error)) return false;
    out.push_back(arg);
  }
  return true;
}

// How many URL operands a subcommand takes.
enum class UrlOperands {
  kOne,   // exactly one; else the usage error "needs one URL"
  kSome,  // one or more; else the usage error "needs a URL"
};

// The state of a subcommand over URL operands: what its command line gave, then its URLs.
struct UrlCommand {
  std::vector<std::string> words;  // the operands, as given
  bool json = false;               // "--json" was given
  std::vector<UrlArg> urls;        // every operand as a URL, in order (after StartUrls)
  int exit = cli::kExitOk;         // the exit code so far
  bool Json() const { return json; }
};

// The common start of a subcommand over URL operands: the operand count, every operand as a URL, then
// Start(). Answers true when the subcommand goes on with `command.urls`; otherwise false with the exit
// code in `command.exit` (the usage error was written).
inline bool StartUrls(const std::string& name, UrlOperands operands, UrlCommand& command) {
  const std::vector<std::string>& words = command.words;
  std::string error;
  if (operands == UrlOperands::kOne && words.size() != 1) {
    error = "needs one URL";
  } else if (words.empty()) {
    error = "needs a URL";
  } else if (UrlArgs(words, command.urls, error)) {
    Start();
    return true;
  }
  command.exit = cli::UsageError(name, error);
  return false;
}

// Runs `step(arg, index)` on each URL in order; a step answers the HRESULT of its `operation` on that
// URL (and prints what it has to on success). A failed step gets the line "orb <command>: <operation>
// <url>: <code>" on standard error and the next URL is taken. Answers kExitFailure when any step
// failed, else kExitOk.
template <class Step>
int ForEachUrl(const std::string& command, const char* operation, const std::vector<UrlArg>& urls,
               Step step) {
  int exit = cli::kExitOk;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const HRESULT hr = step(urls[i], i);
    if (FAILED(hr)) exit = OperationFailure(command, operation, Text(urls[i].url), hr);
  }
  return exit;
}

// A JSON object that begins with the member "url": the URL's text form.
inline cli::Json UrlObject(const KorOrbUrl& url) {
  return cli::Json{{"url", Text(url)}};
}

}  // namespace orb::lib
