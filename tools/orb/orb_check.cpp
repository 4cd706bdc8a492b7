// orb check: asks the vault sites whether the streams of URLs are there and intact.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_check {
namespace {

// Puts two questions to the vault sites for each URL and joins the answers into one verdict,
// printed as a line of text or a JSON object. Each URL is checked on its own, so a failure changes
// the exit code but does not stop the loop.
constexpr const char* kName = "check";

int Check(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd)) return cmd.exit;
  KorOrbUrlAndStreamManager streams;
  for (lib::UrlArg& arg : cmd.urls) {
    if (!arg.ok) continue;
    KorListPtrKorOrbUrl list;
    // The list gets the address of the command's own URL, so the URL must not be freed through the
    // list.
    list.Append(&arg.url);
    KorListValKorOrbReport reports;
    const HRESULT checked = streams.CheckURLs(list, reports);
    const HRESULT integrity = streams.CheckStreamIntegrity(arg.url);
    // Reports count from 1. When the site gives none, a default one stands in.
    const KorOrbReport report = reports.Size() > 0 ? reports[1] : KorOrbReport();
    // Only S_OK passes, so S_FALSE fails the check too.
    const bool ok = checked == S_OK && integrity == S_OK && report.Flag != 0;
    if (cmd.Json()) {
      cli::Json line = lib::UrlObject(arg.url);
      line["ok"] = ok;
      line["path"] = report._streamPath.ConvertToChar();
      line["flag"] = report.Flag;
      line["integrity"] = lib::ResultText(integrity);
      cli::PrintJson(line);
      // JSON output writes no error line; the failure shows in "ok" and the exit code.
      if (!ok) cmd.exit = cli::kExitFailure;
      continue;
    }
    if (ok) {
      std::printf("ok  %s  %s\n", arg.word.c_str(), report._streamPath.ConvertToChar().c_str());
    } else {
      // E_FAIL covers a check that failed without an error code, for example a report whose Flag
      // is 0.
      const HRESULT failure = FAILED(checked) ? checked : (FAILED(integrity) ? integrity : E_FAIL);
      cmd.exit = lib::Failure(kName, arg.word, failure, &arg.url);
    }
  }
  return cmd.exit;
}

}  // namespace
}  // namespace orb_check

orb::Run orb::AddCheck(CLI::App& orb) {
  using namespace orb_check;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "check that streams are there and intact")
          .Usage("orb check [--json] URL...")
          .About("Checks each URL (or path) with its vault site (CheckURLs, then CheckStreamIntegrity) and prints\n"
                 "\"ok  NAME  PATH\" (PATH: the local file holding the stream, when the site names one); a stream\n"
                 "that is missing or damaged gives an error line. Exit status 1 when any check fails.");
  cmd.add_flag("--json", state->json, "one JSON object per URL and line: url, ok, path, flag, integrity");
  cmd.add_option("URL", state->words);
  return [state] { return Check(*state); };
}
