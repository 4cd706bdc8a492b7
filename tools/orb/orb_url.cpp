// orb url: parses URL texts and shows their parts, text form, hash and search table.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbConversionCli.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_url {
namespace {

// Parses each text as a URL and shows the parts the parser took from it, without asking a vault
// site. AddUrl binds the options; Url loops over the texts and sends each parsed URL either to
// UrlJson or to PrintReadable, which uses SearchPairs for the search table and Readable for values
// that may be empty.
constexpr const char* kName = "url";

// The search pairs, sorted by key.
std::vector<std::pair<KorUnicodeString, KorUnicodeString>> SearchPairs(const KorOrbUrl& url) {
  // The table is read in two steps: its keys are listed first, then each key is looked up for its
  // value.
  KorOrbUnicodeStringHashtable table;
  url.GetSearchPartAsHashtable(table);
  KorListValKorUnicodeString keys;
  table.Keys(keys);
  std::vector<std::pair<KorUnicodeString, KorUnicodeString>> pairs;
  // KorListValKorUnicodeString counts from 1, hence the inclusive upper bound.
  for (int i = 1; i <= keys.Size(); ++i) {
    KorUnicodeString value;
    table.GetString(keys[i], value);
    pairs.emplace_back(keys[i], value);
  }
  // Sorting makes the output independent of the order in which the hashtable lists its keys.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Makes an empty part visible, so that a line of the listing never ends in a bare label.
std::string Readable(const KorUnicodeString& value) {
  return value.IsEmpty() ? "(empty)" : value.ConvertToChar();
}

// The first line repeats the text as typed, while the "text" row shows what the parsed URL turns
// back into; comparing the two reveals what parsing changed.
void PrintReadable(const std::string& text, const KorOrbUrl& url) {
  std::printf("%s\n", text.c_str());
  std::printf("  %-11s %s\n", "set", url.IsSet() ? "yes" : "no");
  std::printf("  %-11s %s\n", "protocol", Readable(url.GetProtocol()).c_str());
  std::printf("  %-11s %s\n", "site", Readable(url.GetSite()).c_str());
  std::printf("  %-11s %s\n", "identifier", Readable(url.GetIdentifier()).c_str());
  std::printf("  %-11s %s\n", "search", Readable(url.GetSearchPart()).c_str());
  std::printf("  %-11s %s\n", "text", url.ToUnicodeString().ConvertToChar().c_str());
  std::printf("  %-11s %u\n", "hash", url.Hash());
  const auto pairs = SearchPairs(url);
  if (pairs.empty()) std::printf("  %-11s %s\n", "table", "(none)");
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Only the first pair carries the label; later ones get an empty field of the same width. For
    // a=1 and b=2 the rows read "table a = 1" and then "b = 2" under it.
    std::printf("  %-11s %s = %s\n", i == 0 ? "table" : "", pairs[i].first.ConvertToChar().c_str(),
                Readable(pairs[i].second).c_str());
  }
}

int Url(const orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (cmd.words.empty()) return cli::UsageError(kName, "missing URL text");
  for (std::size_t i = 0; i < cmd.words.size(); ++i) {
    const std::string& text = cmd.words[i];
    // A text that is no URL is not an error here: the object is simply not set and is displayed
    // like the others. That is why Finish is always given false below.
    const KorOrbUrl url{KorUnicodeString(text)};
    if (cmd.json) {
      cli::PrintJson(conversion::UrlJson(url));
    } else {
      // A blank line separates the blocks of several texts; none comes before the first. JSON
      // output has no such lines.
      if (i > 0) std::printf("\n");
      PrintReadable(text, url);
    }
  }
  return conversion::Finish(kName, false);
}

}  // namespace
}  // namespace orb_url

orb::Run orb::AddUrl(CLI::App& orb) {
  using namespace orb_url;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "parse URLs and show their parts")
          .Usage("orb url [--json] TEXT...")
          .About("Parses each TEXT as a URL, protocol://site/identifier?search, and shows what was taken from it:\n"
                 "whether it is set (it has a protocol), its protocol, site, identifier and search part, its text\n"
                 "form, its hash and the key=value pairs of its search part. Nothing is unescaped. A text that is\n"
                 "not a URL shows as not set, with the text form \"fail\".");
  cmd.add_flag("--json", state->json,
               "one JSON object per TEXT and line, with the members set, protocol, site,\n"
               "identifier, search, text, hash and table (the search pairs as an object)");
  cmd.add_option("TEXT", state->words);
  return [state] { return Url(*state); };
}
