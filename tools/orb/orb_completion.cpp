// orb completion: the shell completion script of orb.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbHelp.h"

namespace orb_completion {
namespace {

// Writes a completion script built from the command tree itself. The work is done when the command
// runs, not when it is added, and any operand other than the single word "bash" is a usage error.
constexpr const char* kName = "completion";

}  // namespace
}  // namespace orb_completion

orb::Run orb::AddCompletion(CLI::App& orb) {
  using namespace orb_completion;
  auto words = std::make_shared<std::vector<std::string>>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "write the shell completion script (bash)")
          .Usage("orb completion bash")
          .About("Writes a bash completion script for orb to standard output: command names, then the\n"
                 "options of each command; operands complete as file names. Load it in the shell with\n"
                 "  source <(orb completion bash)\n"
                 "or install it as /usr/share/bash-completion/completions/orb.");
  cmd.add_option("SHELL", *words);
  // Holds the app by reference, so the app must outlive the returned Run. Because the script is
  // built at the call, it can include commands added after this one.
  return [&orb, words] {
    if (words->size() != 1) return cli::UsageError(kName, "needs the shell name 'bash'");
    if ((*words)[0] != "bash") return cli::UsageError(kName, "unknown shell '" + (*words)[0] + "' (only bash)");
    std::fputs(cli::BashCompletion(orb).c_str(), stdout);
    return cli::kExitOk;
  };
}
