// orb help: the help of the tool or of one of its subcommands, and the man page orb(1).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbHelp.h"

namespace orb_help {
namespace {

// Prints help text that is put together from the command tree itself, so it follows whatever the
// other commands declare. Help picks the man page, the tool's help or one command's help from the
// state that AddHelp binds to the options.
constexpr const char* kName = "help";

struct State {
  std::vector<std::string> words;
  bool man = false;
};

int Help(CLI::App& orb, const State& state) {
  if (state.man) {
    if (!state.words.empty()) return orb::cli::UsageError(kName, "--man takes no COMMAND");
    std::fputs(orb::cli::ManPage(orb).c_str(), stdout);
    return orb::cli::kExitOk;
  }
  if (state.words.empty()) {
    std::fputs(orb::cli::ToolHelp(orb).c_str(), stdout);
    return orb::cli::kExitOk;
  }
  // Subcommands of a command are not reached from here: "orb help fd create" has two words and
  // ends at this line.
  if (state.words.size() > 1) return orb::cli::UsageError(kName, "one COMMAND only");
  // Names must match exactly; a word that matches none falls out of the loop to the usage error.
  for (const orb::cli::Command* command : orb::cli::Commands(orb)) {
    if (command->get_name() == state.words[0]) {
      std::fputs(orb::cli::CommandHelp(*command).c_str(), stdout);
      return orb::cli::kExitOk;
    }
  }
  return orb::cli::UsageError(kName, "unknown command '" + state.words[0] + "'");
}

}  // namespace
}  // namespace orb_help

orb::Run orb::AddHelp(CLI::App& orb) {
  using namespace orb_help;
  auto state = std::make_shared<State>();
  cli::Command& cmd = cli::AddCommand(orb, kName, "show the help of orb or of a command, or the man page")
                          .Usage("orb help [COMMAND]")
                          .Usage("orb help --man")
                          .About("Shows the help of COMMAND ('orb COMMAND --help'), or of the tool without one.\n"
                                 "With --man, writes the manual page orb(1) in roff, made from the same texts.");
  cmd.add_flag("--man", state->man, "write the man page (roff) to standard output");
  cmd.add_option("COMMAND", state->words);
  // `orb` is captured by reference and walked at the call, so commands added after this one are
  // listed too.
  return [&orb, state] { return Help(orb, *state); };
}
