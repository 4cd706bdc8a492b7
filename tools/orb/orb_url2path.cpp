// orb url2path: the native paths of URLs (KorOrbUrlUtils::FromUrlToNativeFilePath).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorFileServices.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbConversionCli.h"
#include "tools/orb/OrbLibrary.h"

namespace orb_url2path {
namespace {

// Converts URLs to native paths, one per line. AddUrl2Path binds the options to a shared Options
// object; Url2Path settles the path form once, then takes each text through parsing, InLibraryForm
// and FromUrlToNativeFilePath. A text that fails is reported and skipped, and the failure is
// remembered for the exit status.
constexpr const char* kName = "url2path";

struct Options {
  std::vector<std::string> words;
  bool json = false;
  std::string os;  // "0", "1", or empty for this system's form
};

int Url2Path(const Options& options) {
  using namespace orb;
  if (options.words.empty()) return cli::UsageError(kName, "missing URL");
  // The current system's form is the default, and a non-empty --os replaces it.
  unsigned short os = KorGetOperatingSystem();
  if (!options.os.empty()) {
    // Only the exact texts "0" and "1" pass, so "01" is a usage error. The check comes before the
    // loop, so a bad value stops the command before any path is printed.
    if (options.os != "0" && options.os != "1") return cli::UsageError(kName, "--os takes 0 or 1");
    os = options.os == "0" ? 0 : 1;
  }
  // Set by either kind of failure and handed to Finish, so that good URLs are still converted
  // after a bad one and the command can still report the failure.
  bool anyRefused = false;
  for (const std::string& text : options.words) {
    // IsSet is asked of the URL that InLibraryForm returns, not of the raw parse, and that same
    // URL is what gets converted and shown in the JSON.
    const KorOrbUrl url = lib::InLibraryForm(KorOrbUrl{KorUnicodeString(text)});
    if (!url.IsSet()) {
      cli::Failure(kName, "'" + text + "' is not a URL");
      anyRefused = true;
      continue;
    }
    KorUnicodeString native;
    const HRESULT hr = KorOrbUrlUtils::FromUrlToNativeFilePath(url, native, os);
    if (FAILED(hr)) {
      conversion::Refused(kName, "FromUrlToNativeFilePath", text, hr);
      anyRefused = true;
      continue;
    }
    std::string path = native.ConvertToChar();
    // With an empty site, /site/identifier starts with two slashes: "//notes.txt" becomes
    // "/notes.txt". rfind with position 0 tests only the start of the string. The os test keeps
    // this to form 0.
    if (os == 0 && path.rfind("//", 0) == 0) path.erase(0, 1);  // a file directly under "/" (empty site)
    if (options.json) {
      cli::PrintJson(cli::Json{{"url", url.ToUnicodeString().ConvertToChar()}, {"path", path}});
    } else {
      std::printf("%s\n", path.c_str());
    }
  }
  return conversion::Finish(kName, anyRefused);
}

}  // namespace
}  // namespace orb_url2path

orb::Run orb::AddUrl2Path(CLI::App& orb) {
  using namespace orb_url2path;
  auto options = std::make_shared<Options>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "show the native paths of URLs")
          .Usage("orb url2path [--json] [--os 0|1] URL...")
          .About("Shows the native path of each URL, one per line: /site/identifier?search for --os 0 (the form of\n"
                 "this system, the default), site\\identifier%3fsearch or \\\\server\\identifier%3fsearch for --os 1.\n"
                 "A \"PW\" URL gives the path of its stream's file and an \"AW\" URL the path of a local copy, both\n"
                 "through the registered vault sites. A \"file\" URL may also be written file:///PATH or\n"
                 "file://localhost/PATH. A text that is no URL, or a URL that cannot be converted, is reported on\n"
                 "standard error and the exit status is 1.");
  cmd.add_option("--os", options->os, "the form of the paths")->type_name("0|1");
  cmd.add_flag("--json", options->json, "one JSON object per URL and line: {\"url\": URL text, \"path\": path}");
  cmd.add_option("URL", options->words);
  return [options] { return Url2Path(*options); };
}
