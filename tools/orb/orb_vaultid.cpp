// orb vaultid: the vault id of a URL, in hexadecimal, and the URL of a vault id
// (KorOrbUrlUtils::FromUrlToVaultId / FromVaultIdToUrl).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkHex.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbConversionCli.h"

namespace {

constexpr const char* kName = "vaultid";

void PrintHelp() {
  std::printf(
      "usage: orb vaultid [--json] URL\n"
      "       orb vaultid [--json] --decode HEX\n"
      "\n"
      "Shows the vault id of URL: the UTF-8 bytes of vault://site/identifier (neither the protocol nor\n"
      "the search part), in lower-case hexadecimal. With --decode, shows the \"vault\" URL of the vault id\n"
      "whose bytes HEX gives; an id that is not vault://site/... is reported on standard error and the\n"
      "exit status is 1.\n"
      "\n"
      "Options:\n"
      "  --decode    read HEX as a vault id\n"
      "  --json      a JSON object: {\"url\": URL text, \"hex\": id} for a URL, and with --decode the "
      "members\n"
      "              of 'orb url --json'\n"
      "  -h, --help  this help\n"
      "  --          ends the options (for a URL that begins with '-')\n");
}

bool IsHex(const std::string& text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  return true;
}

int Encode(const std::string& text, bool json) {
  const KorOrbUrl url{KorUnicodeString(text)};
  if (!url.IsSet()) return orb::cli::Failure(kName, "'" + text + "' is not a URL");
  _SEQUENCE_SEQUENCE_octet id;
  const HRESULT hr = KorOrbUrlUtils::FromUrlToVaultId(url, id);
  if (FAILED(hr)) return orb::conversion::Refused(kName, "FromUrlToVaultId", text, hr);
  std::string hex(2 * id.length() + 1, '\0');
  KorArk::BytesToHex(id.buffer(), static_cast<int>(id.length()), hex.data(), static_cast<int>(hex.size()));
  hex.pop_back();
  const std::string line = json ? orb::cli::JsonObject()
                                      .AddString("url", url.ToUnicodeString())
                                      .AddString("hex", std::string_view(hex))
                                      .Text()
                                : hex;
  std::printf("%s\n", line.c_str());
  return orb::conversion::Finish(kName, false);
}

int Decode(const std::string& hex, bool json) {
  if (!IsHex(hex)) return orb::cli::UsageError(kName, "HEX must be pairs of hexadecimal digits");
  std::vector<unsigned char> bytes(hex.size() / 2);
  KorArk::HexToBytes(hex.data(), static_cast<int>(hex.size()), bytes.data(), static_cast<int>(bytes.size()));
  const _SEQUENCE_SEQUENCE_octet id(bytes.data(), static_cast<unsigned int>(bytes.size()));
  KorOrbUrl url;
  const HRESULT hr = KorOrbUrlUtils::FromVaultIdToUrl(id, url);
  if (FAILED(hr)) return orb::conversion::Refused(kName, "FromVaultIdToUrl", hex, hr);
  const std::string line = json ? orb::conversion::UrlJson(url) : url.ToUnicodeString().ConvertToChar();
  std::printf("%s\n", line.c_str());
  return orb::conversion::Finish(kName, false);
}

}  // namespace

int orb::RunVaultId(const std::vector<std::string>& args) {
  cli::ParsedArgs parsed;
  int exit = cli::kExitOk;
  if (!cli::Begin(kName, args, {{"json", false}, {"decode", true}}, PrintHelp, parsed, exit)) return exit;
  const bool json = parsed.flags.count("json") != 0;
  if (const auto hex = parsed.values.find("decode"); hex != parsed.values.end()) {
    if (!parsed.operands.empty()) return cli::UsageError(kName, "--decode takes no URL");
    return Decode(hex->second, json);
  }
  if (parsed.operands.size() != 1)
    return cli::UsageError(kName, parsed.operands.empty() ? "missing URL" : "one URL only");
  return Encode(parsed.operands[0], json);
}
