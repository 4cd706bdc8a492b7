// orb capture show: the dumps of a capture run directory (see OrbUtils/KorOrbUtils.h), each with the
// pairs of its mapping file: the source URL of each captured stream and the URL of its captured copy.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/KorSysTS/QenSysDirectoryIterator.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbJson.h"
#include "tools/orb/OrbLibrary.h"

namespace orb_capture {
namespace {

// Reads a run directory and prints its dumps in counter order, as text or as one JSON object each.
// Show sorts the directory's entries into dump folders and other names, then completes each dump
// from two places: the other names tell whether it has a request trace, and ReadPairs loads its
// mapping file. When there are no dumps, the other names serve to recognise a capture root and to
// suggest its run directories.
constexpr const char* kName = "capture";
constexpr const char* kMappingFileName = "orburlmapping.txt";

struct State {
  std::vector<std::string> words;
  bool json = false;
};

struct Pair {
  std::string source, captured;
};

struct Dump {
  unsigned long counter = 0;
  std::string name, processor;
  bool requestTrace = false;  // its "<name>.plmql" is there
  bool mapping = false;       // its mapping file is there
  std::vector<Pair> pairs;
};

// The dump of the folder `name` ("<counter>_<processor>"), when the name has that form.
bool ParseDumpName(const std::string& name, Dump& dump) {
  const std::size_t underscore = name.find('_');
  // Both sides of the first underscore must hold something. Later underscores belong to the
  // processor: "3_a_b" gives counter 3 and processor "a_b".
  if (underscore == 0 || underscore == std::string::npos || underscore + 1 == name.size()) return false;
  // The first character that is not a digit must be that underscore. In "12_x" both are at
  // position 2. A run directory's name such as "2024-03-05_14h07m09s_" fails: its first non-digit
  // is at 4, its underscore at 10.
  if (name.find_first_not_of("0123456789") != underscore) return false;
  dump.counter = std::strtoul(name.substr(0, underscore).c_str(), nullptr, 10);  // saturates, never throws
  dump.name = name;
  dump.processor = name.substr(underscore + 1);
  return true;
}

// True when `name` is a run directory's: the local time "%Y-%m-%d_%Hh%Mm%Ss" and "_" (2024-03-05_14h07m09s_).
bool IsRunDirectoryName(const std::string& name) {
  static const char kShape[] = "dddd-dd-dd_ddhddmdds_";
  // The array's size includes the terminating null, hence the - 1: a name must have exactly 21
  // characters. In the shape 'd' stands for a digit and other characters for themselves; the
  // values are not checked, so month 99 passes.
  if (name.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kShape[i] == 'd' ? !digit : name[i] != kShape[i]) return false;
  }
  return true;
}

// Reads the mapping file's pairs; false when its last line has no pair.
bool ReadPairs(const std::string& path, Dump& dump) {
  std::ifstream file(path, std::ios::binary);
  // A mapping file that cannot be opened is no error: `mapping` stays false and Print reports that
  // no streams were captured.
  if (!file) return true;
  dump.mapping = true;
  std::string source, captured;
  while (std::getline(file, source)) {
    // Lines alternate between a source and its captured copy, so four lines make two pairs. With
    // three, the last source is kept with an empty copy, so it is still printed, and false tells
    // Show that the file was cut short.
    if (!std::getline(file, captured)) {
      dump.pairs.push_back({source, ""});
      return false;
    }
    dump.pairs.push_back({source, captured});
  }
  return true;
}

void Print(const Dump& dump, bool json) {
  using namespace orb;
  if (json) {
    cli::Json pairs = cli::Json::array();
    for (const Pair& pair : dump.pairs)
      pairs.push_back(cli::Json{{"source", pair.source}, {"captured", pair.captured}});
    // The object has no member for `mapping`, so a missing mapping file and an empty one both show
    // as an empty "pairs" array.
    cli::PrintJson(cli::Json{{"dump", dump.name},
                             {"counter", dump.counter},
                             {"processor", dump.processor},
                             {"requestTrace", dump.requestTrace},
                             {"pairs", pairs}});
    return;
  }
  // The temporary string with the count lives until the whole printf call ends, so passing its
  // c_str() is valid here.
  std::printf(
      "%s  %s\n", dump.name.c_str(),
      dump.mapping ? (std::to_string(dump.pairs.size()) + " streams").c_str() : "no streams captured");
  for (const Pair& pair : dump.pairs) std::printf("  %s -> %s\n", pair.source.c_str(), pair.captured.c_str());
}

int Show(const State& state) {
  using namespace orb;
  if (state.words.size() != 2) return cli::UsageError(kName, "show takes one RUN_DIR folder");
  const std::string& given = state.words[1];
  const QenSysPath run(KorUnicodeString(lib::AbsolutePath(given)));
  QenSysDirectoryIterator it(run);
  if (FAILED(it.GetOpenResult())) return lib::Failure(kName, given, it.GetOpenResult());
  std::vector<Dump> dumps;
  std::vector<std::string> files;
  for (; it != QenSysDirectoryIterator(); ++it) {
    const std::string name = it->GetName().ConvertToChar();
    Dump dump;
    if (it->IsDirectory() && ParseDumpName(name, dump)) {
      dumps.push_back(dump);
    } else {
      // Takes everything that is not a dump folder, other folders included. The search for request
      // traces and the search for run directories both rely on this list.
      files.push_back(name);
    }
  }
  if (dumps.empty()) {
    std::vector<std::string> runs;  // a capture root holds run directories, not dumps
    for (const std::string& name : files) {
      if (IsRunDirectoryName(name) &&
          QenSysPath::IsDirectory(KorUnicodeString(run.GetAsString().ConvertToChar() + "/" + name)))
        runs.push_back(name);
    }
    // Directory order is not defined. The names have fixed-width fields from year down to second,
    // so sorting them as text puts the runs in order of time.
    std::sort(runs.begin(), runs.end());
    if (!runs.empty()) {
      std::string list;
      for (const std::string& name : runs) list += (list.empty() ? "" : ", ") + name;
      return cli::Failure(kName,
                          given + ": a capture root, not a run directory; its run directories: " + list);
    }
    return cli::Failure(kName, given + ": no dumps (a run directory holds <counter>_<processor> folders)");
  }
  // Compares counters as numbers, so 2 comes before 10, which text order would reverse. The name
  // settles equal counters, as with "1_a" and "01_a".
  std::sort(dumps.begin(), dumps.end(), [](const Dump& a, const Dump& b) {
    return a.counter != b.counter ? a.counter < b.counter : a.name < b.name;
  });
  int exit = cli::kExitOk;
  for (Dump& dump : dumps) {
    dump.requestTrace = std::find(files.begin(), files.end(), dump.name + ".plmql") != files.end();
    const std::string mapping = run.GetAsString().ConvertToChar() + "/" + dump.name + "/" + kMappingFileName;
    // A cut mapping file sets the exit code but does not stop the listing: this dump and the ones
    // after it are still printed.
    if (!ReadPairs(mapping, dump))
      exit = cli::Failure(kName, mapping + ": its last source has no captured URL");
    Print(dump, state.json);
  }
  return exit;
}

int Capture(const State& state) {
  using namespace orb;
  if (state.words.empty()) return cli::UsageError(kName, "missing action (show)");
  if (state.words[0] != "show") return cli::UsageError(kName, "unknown action '" + state.words[0] + "'");
  return Show(state);
}

}  // namespace
}  // namespace orb_capture

orb::Run orb::AddCapture(CLI::App& orb) {
  using namespace orb_capture;
  auto state = std::make_shared<State>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "show what a capture run directory holds")
          .Usage("orb capture show [--json] RUN_DIR")
          .About(
              "Lists the dumps of the capture run directory RUN_DIR, in the order they were made: each\n"
              "<counter>_<processor> folder with the pairs of its mapping file (orburlmapping.txt), the "
              "source\n"
              "URL of each captured stream and the URL of its captured copy. A dump made without\n"
              "NetRecordCaptureWithStreams holds no streams.\n"
              "\n"
              "Streams are captured when NetRecordCaptureWithStreams (or, without streams, "
              "NetRecordCapture)\n"
              "names an existing folder: each massive copy of the file sites, as orb mcp makes, is then\n"
              "captured in a run directory made in it once per process (named by its start time).")
          .Notes("Exit status 1 when RUN_DIR cannot be read, holds no dump, or a mapping file is cut short.");
  cmd.add_flag("--json", state->json,
               "one JSON object per dump: dump, counter, processor, requestTrace, pairs");
  cmd.add_option("OPERAND", state->words);
  return [state] { return Capture(*state); };
}
