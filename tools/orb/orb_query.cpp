// orb query: what the vault site of a URL answers about it (QueryUrl).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_query {
namespace {

// Registers the query subcommand and, when it runs, turns the vault site's HRESULT for one URL
// into a word or a JSON object. AddQuery binds the options to a shared UrlCommand and returns a
// closure over it; Query reads that state, so it may run only after the command line has been
// parsed.
constexpr const char* kName = "query";

int Query(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kOne, cmd)) return cmd.exit;
  // StartUrls can succeed although the operand itself was not usable, so the URL's own flag is
  // tested before the URL is used.
  if (!cmd.urls[0].ok) return cmd.exit;
  const HRESULT hr = KorOrbUrlAndStreamManager().QueryUrl(cmd.urls[0].url, nullptr);
  if (FAILED(hr)) return lib::Failure(kName, cmd.urls[0].word, hr, &cmd.urls[0].url);
  // S_FALSE is a success code and passes the FAILED test above, so an absent stream still ends
  // with kExitOk. Callers must read the word, not the exit status.
  const std::string answer = hr == S_OK ? "present" : (hr == S_FALSE ? "absent" : lib::ResultText(hr));
  if (cmd.Json()) {
    cli::Json line = lib::UrlObject(cmd.urls[0].url);
    line["answer"] = answer;
    line["code"] = lib::ResultText(hr);
    cli::PrintJson(line);
  } else {
    std::printf("%s  %s\n", answer.c_str(), cmd.urls[0].word.c_str());
  }
  return cli::kExitOk;
}

}  // namespace
}  // namespace orb_query

orb::Run orb::AddQuery(CLI::App& orb) {
  using namespace orb_query;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "ask a stream's vault site about it")
          .Usage("orb query [--json] URL")
          .About("Asks the vault site of URL (or path) about it and prints its answer: \"present\" (S_OK: the stream\n"
                 "is there), \"absent\" (S_FALSE: nothing is there) or the success code it gave. A failure of the\n"
                 "query (for example a folder where a file is expected) is an error, exit status 1.");
  cmd.add_flag("--json", state->json, "one JSON object: url, answer, code");
  cmd.add_option("URL", state->words);
  return [state] { return Query(*state); };
}
