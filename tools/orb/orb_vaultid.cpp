// orb vaultid: the vault id of a URL, in hexadecimal, and the URL of a vault id
// (KorOrbUrlUtils::FromUrlToVaultId / FromVaultIdToUrl).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkHex.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbConversionCli.h"

namespace orb_vaultid {
namespace {

// Converts in both directions between a URL and the hexadecimal text of its vault id. VaultId
// picks the direction: with --decode it calls Decode, otherwise it calls Encode with the single
// URL. Both end in a library conversion whose failure goes to Refused. The closure in AddVaultId
// must record whether --decode was given before it calls VaultId.
constexpr const char* kName = "vaultid";

// Accepts digits of either case, but only in whole pairs: "4a4" is refused for its odd length. An
// empty text passes and stands for an id of zero bytes.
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
  // Two digits per byte plus one extra character for the terminator: an id of 3 bytes needs 7
  // characters. pop_back then drops the extra one, leaving the 6 digits.
  std::string hex(2 * id.length() + 1, '\0');
  KorArk::BytesToHex(id.buffer(), static_cast<int>(id.length()), hex.data(), static_cast<int>(hex.size()));
  hex.pop_back();
  if (json) {
    orb::cli::PrintJson(orb::cli::Json{{"url", url.ToUnicodeString().ConvertToChar()}, {"hex", hex}});
  } else {
    std::printf("%s\n", hex.c_str());
  }
  return orb::conversion::Finish(kName, false);
}

int Decode(const std::string& hex, bool json) {
  // This check has to come first: the conversion below has no error handling of its own, and the
  // buffer size relies on an even number of digits.
  if (!IsHex(hex)) return orb::cli::UsageError(kName, "HEX must be pairs of hexadecimal digits");
  // One byte per pair, so 6 digits give 3 bytes.
  std::vector<unsigned char> bytes(hex.size() / 2);
  KorArk::HexToBytes(hex.data(), static_cast<int>(hex.size()), bytes.data(), static_cast<int>(bytes.size()));
  // The vector is declared before id and so outlives it, which keeps the bytes valid for as long
  // as id is in use.
  const _SEQUENCE_SEQUENCE_octet id(bytes.data(), static_cast<unsigned int>(bytes.size()));
  KorOrbUrl url;
  const HRESULT hr = KorOrbUrlUtils::FromVaultIdToUrl(id, url);
  if (FAILED(hr)) return orb::conversion::Refused(kName, "FromVaultIdToUrl", hex, hr);
  if (json) {
    orb::cli::PrintJson(orb::conversion::UrlJson(url));
  } else {
    std::printf("%s\n", url.ToUnicodeString().ConvertToChar().c_str());
  }
  return orb::conversion::Finish(kName, false);
}

struct Options {
  std::vector<std::string> words;
  bool json = false;
  std::string decode;
  // Tells --decode with an empty value from no --decode at all; the decode string is empty in both
  // cases.
  bool hasDecode = false;
};

int VaultId(const Options& options) {
  if (options.hasDecode) {
    // The two forms exclude each other, so a URL next to --decode is refused instead of being
    // ignored.
    if (!options.words.empty()) return orb::cli::UsageError(kName, "--decode takes no URL");
    return Decode(options.decode, options.json);
  }
  // Unlike the url and url2path commands, this one takes exactly one URL; none and several get
  // different messages.
  if (options.words.size() != 1)
    return orb::cli::UsageError(kName, options.words.empty() ? "missing URL" : "one URL only");
  return Encode(options.words[0], options.json);
}

}  // namespace
}  // namespace orb_vaultid

orb::Run orb::AddVaultId(CLI::App& orb) {
  using namespace orb_vaultid;
  auto options = std::make_shared<Options>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "show the vault id of a URL, or the URL of a vault id")
          .Usage("orb vaultid [--json] URL")
          .Usage("orb vaultid [--json] --decode HEX")
          .About("Shows the vault id of URL: the UTF-8 bytes of vault://site/identifier (neither the protocol nor\n"
                 "the search part), in lower-case hexadecimal. With --decode, shows the \"vault\" URL of the vault id\n"
                 "whose bytes HEX gives; an id that is not vault://site/... is reported on standard error and the\n"
                 "exit status is 1.");
  cmd.add_option("--decode", options->decode, "read HEX as a vault id")->type_name("HEX");
  cmd.add_flag("--json", options->json,
               "a JSON object: {\"url\": URL text, \"hex\": id} for a URL, and with --decode the members\n"
               "of 'orb url --json'");
  cmd.add_option("URL", options->words);
  // The closure shares ownership of options but holds cmd only by reference, so the command object
  // must still exist when the closure runs.
  return [options, &cmd] {
    // The count is known only after parsing, so it is read here and not while the options are
    // being registered.
    options->hasDecode = cmd.get_option("--decode")->count() > 0;
    return VaultId(*options);
  };
}
