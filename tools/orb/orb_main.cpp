// orb: command-line access to the streams behind URLs.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"

namespace {

const orb::Command kCommands[] = {
    {"url", "parse URLs and show their parts", orb::RunUrl},
    {"path2url", "show the URLs of native paths", orb::RunPath2Url},
    {"url2path", "show the native paths of URLs", orb::RunUrl2Path},
    {"vaultid", "show the vault id of a URL, or the URL of a vault id", orb::RunVaultId},
    {"merge", "place a pattern URL under a reference URL", orb::RunMerge},
    {"sites", "list the registered vault sites", orb::RunSites},
    {"cp", "copy one stream into another", orb::RunCp},
    {"cat", "write streams to standard output", orb::RunCat},
    {"put", "replace a stream with standard input", orb::RunPut},
    {"append", "append standard input to a stream", orb::RunAppend},
    {"mcp", "copy many streams at once (massive copy)", orb::RunMcp},
    {"size", "show the sizes of streams", orb::RunSize},
    {"md5", "show the MD5 digests of streams (md5sum format)", orb::RunMd5},
    {"check", "check that streams are there and intact", orb::RunCheck},
    {"query", "ask a stream's vault site about it", orb::RunQuery},
    {"rm", "release streams (delete local files)", orb::RunRm},
    {"local", "the path of a local file holding a stream", orb::RunLocal},
};

void PrintUsage() {
  std::printf(
      "usage: orb COMMAND [ARGS...]\n"
      "       orb --help\n"
      "\n"
      "Command-line access to the streams named by URLs (protocol://site/identifier?search).\n"
      "\n"
      "Commands:\n");
  for (const orb::Command& command : kCommands) std::printf("  %-10s %s\n", command.name, command.summary);
  std::printf(
      "\n"
      "Run 'orb COMMAND --help' for a command's arguments and options.\n"
      "Exit status: 0 on success, 1 when an operation fails, 2 for a wrong command line.\n"
      "Stream commands take paths as \"file\" URLs and hide the library's log lines unless KOR_ERROR_LOG\n"
      "names where they go (KOR_ERROR_LOG=/dev/stderr).\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return orb::cli::UsageError("", "missing command");
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintUsage();
    return orb::cli::kExitOk;
  }
  for (const orb::Command& command : kCommands) {
    if (first == command.name) return command.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (!first.empty() && first[0] == '-') return orb::cli::UsageError("", "unknown option '" + first + "'");
  return orb::cli::UsageError("", "unknown command '" + first + "'");
}
