// How a subcommand joins the orb tool, and the texts it carries.
//
// Every subcommand NAME lives in its own file tools/orb/orb_NAME.cpp and defines one function,
//
//   orb::Run orb::AddNAME(CLI::App& orb);   // for example orb::AddSize in orb_size.cpp
//
// which adds the subcommand to the tool's CLI11 application with cli::AddCommand (its name, the summary
// line of 'orb --help', its usage lines and help paragraphs), declares its options and operands on the
// cli::Command it gets back (plain CLI11 calls, bound to a state the subcommand shares with the function it
// answers), and answers the function that runs it. orb_main.cpp calls that function once the command line
// naming the subcommand parsed without error; its answer is the exit code (cli::kExitOk, kExitFailure).
// Adding a subcommand takes its file and one line ORB_COMMAND(NAME) in tools/orb/OrbCommandList.h.
// The help of every subcommand, the man page and the bash completion are made from what it declares.
//
//   orb::Run orb::AddSize(CLI::App& orb) {
//     auto state = std::make_shared<State>();
//     cli::Command& cmd = cli::AddCommand(orb, "size", "show the sizes of streams")
//                             .Usage("orb size [--json] URL...")
//                             .About("Prints the size in bytes of ...");
//     cmd.add_flag("--json", state->json, "one JSON object per URL and line: url, bytes");
//     cmd.add_option("URL", state->words);
//     return [state] { return Size(*state); };
//   }
//
// The tool's sources are compiled as one unit (tools/orb/CMakeLists.txt), so a subcommand's file keeps its
// own names in `namespace orb_NAME { namespace { ... } }` and AddNAME begins with
// `using namespace orb_NAME;`.
//
// Conventions every subcommand keeps: operands are checked by the subcommand itself (their count and
// form; a wrong count is cli::UsageError, exit 2); an option that takes a value names it with
// ->type_name("VALUE"); when an option given twice, the last one wins.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace orb {

// Runs a subcommand whose command line parsed; answers the exit code of the process.
using Run = std::function<int()>;

// The function of each subcommand of the table (orb::AddUrl, orb::AddSize, ...).
#define ORB_COMMAND(Name) Run Add##Name(CLI::App& orb);
#include "tools/orb/OrbCommandList.h"
#undef ORB_COMMAND

}  // namespace orb

namespace orb::cli {

// A subcommand of orb: a CLI11 application with the texts of its help.
class Command : public CLI::App {
 public:
  Command(CLI::App& orb, std::string name, std::string summary);

  // Adds a usage form, "orb NAME [--json] URL..." (the first one follows "usage: ").
  Command& Usage(std::string line);
  // The paragraphs between the usage and the options; lines as written.
  Command& About(std::string text);
  // The paragraphs after the options; lines as written.
  Command& Notes(std::string text);

  const std::vector<std::string>& UsageLines() const { return usage_; }
  const std::string& AboutText() const { return about_; }
  const std::string& NotesText() const { return notes_; }

 private:
  std::vector<std::string> usage_;
  std::string about_, notes_;
};

// Adds the subcommand `name` to `orb`; answers it (owned by `orb`).
Command& AddCommand(CLI::App& orb, std::string name, std::string summary);

// The subcommands of `orb` that the help lists (the hidden ones left out), in the order they were added.
std::vector<const Command*> Commands(const CLI::App& orb);

// True when the option takes a value ("--os 0"), false for a flag ("--json").
bool TakesValue(const CLI::Option& option);

// The option's names as the help writes them: "-h, --help", "--os 0|1".
std::string OptionNames(const CLI::Option& option);

// The options of `command` that the help lists (no operands), the help option last.
std::vector<const CLI::Option*> Options(const CLI::App& command);

}  // namespace orb::cli
