// orb merge: a pattern URL placed under a reference URL (KorOrbUrlUtils::MergeUrlFromReference).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbConversionCli.h"

namespace {

constexpr const char* kName = "merge";

void PrintHelp() {
  std::printf(
      "usage: orb merge [--json] PATTERN REFERENCE\n"
      "\n"
      "Shows the URL made by placing the identifier of the URL PATTERN under the URL REFERENCE: the\n"
      "reference's protocol and site, and an identifier under the reference's. A pattern identifier that\n"
      "is empty or ends with \"/\" (or names the reference's identifier itself) gets a new UUID as last\n"
      "element, so two runs give two URLs.\n"
      "\n"
      "Options:\n"
      "  --json      a JSON object with the members of 'orb url --json'\n"
      "  -h, --help  this help\n"
      "  --          ends the options (for a URL that begins with '-')\n");
}

}  // namespace

int orb::RunMerge(const std::vector<std::string>& args) {
  cli::ParsedArgs parsed;
  int exit = cli::kExitOk;
  if (!cli::Begin(kName, args, {{"json", false}}, PrintHelp, parsed, exit)) return exit;
  if (parsed.operands.size() != 2) return cli::UsageError(kName, "needs PATTERN and REFERENCE");
  const KorOrbUrl pattern{KorUnicodeString(parsed.operands[0])};
  const KorOrbUrl reference{KorUnicodeString(parsed.operands[1])};
  if (!reference.IsSet()) return cli::Failure(kName, "'" + parsed.operands[1] + "' is not a URL");
  KorOrbUrl merged;
  const HRESULT hr = KorOrbUrlUtils::MergeUrlFromReference(pattern, reference, merged);
  if (FAILED(hr)) return conversion::Refused(kName, "MergeUrlFromReference", parsed.operands[0], hr);
  const std::string line = parsed.flags.count("json") != 0 ? conversion::UrlJson(merged)
                                                           : merged.ToUnicodeString().ConvertToChar();
  std::printf("%s\n", line.c_str());
  return conversion::Finish(kName, false);
}
