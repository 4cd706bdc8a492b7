// The URL operands of an orb subcommand, each with the word it was given as, and the common start
// of the subcommands that take them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "tools/orb/OrbCli.h"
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

// A subcommand over URL operands after its common start.
struct UrlCommand {
  cli::ParsedArgs parsed;
  std::vector<UrlArg> urls;  // every operand as a URL, in order
  int exit = cli::kExitOk;   // the exit code so far
  // True when "--json" was given.
  bool Json() const { return parsed.flags.count("json") != 0; }
};

// The common start of a subcommand over URL operands: cli::Begin, the operand count, every operand
// as a URL, then Start(). Answers true when the subcommand goes on with `command`; otherwise false
// with the exit code in `command.exit` (the help or a usage error was written).
inline bool BeginUrlCommand(const std::string& name, const std::vector<std::string>& args,
                            std::initializer_list<cli::OptionSpec> options, void (*printHelp)(),
                            UrlOperands operands, UrlCommand& command) {
  if (!cli::Begin(name, args, options, printHelp, command.parsed, command.exit)) return false;
  const std::vector<std::string>& words = command.parsed.operands;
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
inline cli::JsonObject UrlObject(const KorOrbUrl& url) {
  cli::JsonObject object;
  object.AddString("url", std::string_view(Text(url)));
  return object;
}

// Writes `object` and a line feed to standard output.
inline void PrintLine(const cli::JsonObject& object) {
  std::printf("%s\n", object.Text().c_str());
}

}  // namespace orb::lib
