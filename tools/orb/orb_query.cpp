// orb query: what the vault site of a URL answers about it (QueryUrl).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "query";

void PrintHelp() {
  std::printf(
      "usage: orb query [--json] URL\n"
      "\n"
      "Asks the vault site of URL (or path) about it and prints its answer: \"present\" (S_OK: the stream\n"
      "is there), \"absent\" (S_FALSE: nothing is there) or the success code it gave. A failure of the\n"
      "query (for example a folder where a file is expected) is an error, exit status 1.\n"
      "\n"
      "Options:\n"
      "  --json      one JSON object: url, answer, code\n"
      "  -h, --help  this help\n");
}

}  // namespace

namespace orb {

int RunQuery(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {{"json", false}}, PrintHelp, lib::UrlOperands::kOne, cmd))
    return cmd.exit;
  const HRESULT hr = KorOrbUrlAndStreamManager().QueryUrl(cmd.urls[0].url, nullptr);
  if (FAILED(hr)) return lib::OperationFailure(kName, "QueryUrl", lib::Text(cmd.urls[0].url), hr);
  const std::string answer = hr == S_OK ? "present" : (hr == S_FALSE ? "absent" : lib::ResultText(hr));
  if (cmd.Json()) {
    lib::PrintLine(lib::UrlObject(cmd.urls[0].url)
                       .AddString("answer", std::string_view(answer))
                       .AddString("code", std::string_view(lib::ResultText(hr))));
  } else {
    std::printf("%s  %s\n", answer.c_str(), cmd.urls[0].word.c_str());
  }
  return cli::kExitOk;
}

}  // namespace orb
