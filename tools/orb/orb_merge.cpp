// orb merge: a pattern URL placed under a reference URL (KorOrbUrlUtils::MergeUrlFromReference).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbConversionCli.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_merge {
namespace {

// Takes exactly two words from the command line, turns both into URLs, has KorOrbUrlUtils join
// them and prints the result as text or JSON. AddMerge registers the command and returns the
// closure that runs Merge. Option parsing fills the shared state in between, so the closure must
// run only after parsing.
constexpr const char* kName = "merge";

int Merge(const orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (cmd.words.size() != 2) return cli::UsageError(kName, "needs PATTERN and REFERENCE");
  const KorOrbUrl pattern{KorUnicodeString(cmd.words[0])};
  const KorOrbUrl reference{KorUnicodeString(cmd.words[1])};
  // The pattern gets no such check: whatever it holds goes on to MergeUrlFromReference, and a
  // failure code from there is reported with the pattern's text.
  if (!reference.IsSet()) return cli::Failure(kName, "'" + cmd.words[1] + "' is not a URL");
  KorOrbUrl merged;
  const HRESULT hr = KorOrbUrlUtils::MergeUrlFromReference(pattern, reference, merged);
  if (FAILED(hr)) return conversion::Refused(kName, "MergeUrlFromReference", cmd.words[0], hr);
  if (cmd.json) {
    cli::PrintJson(conversion::UrlJson(merged));
  } else {
    std::printf("%s\n", merged.ToUnicodeString().ConvertToChar().c_str());
  }
  return conversion::Finish(kName, false);
}

}  // namespace
}  // namespace orb_merge

orb::Run orb::AddMerge(CLI::App& orb) {
  using namespace orb_merge;
  // The options write into this object during parsing, after AddMerge has returned; the closure's
  // copy of the pointer keeps it alive until then.
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "place a pattern URL under a reference URL")
          .Usage("orb merge [--json] PATTERN REFERENCE")
          .About("Shows the URL made by placing the identifier of the URL PATTERN under the URL REFERENCE: the\n"
                 "reference's protocol and site, and an identifier under the reference's. A pattern identifier that\n"
                 "is empty or ends with \"/\" (or names the reference's identifier itself) gets a new UUID as last\n"
                 "element, so two runs give two URLs.");
  cmd.add_flag("--json", state->json, "a JSON object with the members of 'orb url --json'");
  cmd.add_option("URL", state->words);
  return [state] { return Merge(*state); };
}
