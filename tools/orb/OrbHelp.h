// The texts orb makes from what its subcommands declare (tools/orb/OrbCommand.h): the help of the tool and
// of each subcommand, the man page orb(1) and the bash completion script. Nothing here is written by hand
// per subcommand, so the three never disagree.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace orb::cli {

// The tool's version line, "orb (KorOrbSystem) 0.1.0".
std::string VersionLine();

// 'orb --help': the usage, the summary line of every listed subcommand and the notes of the tool.
std::string ToolHelp(const CLI::App& orb);

// 'orb NAME --help' of a subcommand added with AddCommand: its usage lines, its paragraphs and its
// options (names, values and descriptions, the help option last).
std::string CommandHelp(const CLI::App& command);

// The man page orb(1) in roff (man macros): the tool, then every listed subcommand with its help.
std::string ManPage(const CLI::App& orb);

// A bash completion script for orb: subcommand names, then each subcommand's options; operands complete
// as file names.
std::string BashCompletion(const CLI::App& orb);

// The CLI11 formatter of the tool (help texts as above); install it on the tool's application before the
// subcommands are added, so that they inherit it.
std::shared_ptr<CLI::FormatterBase> MakeFormatter();

}  // namespace orb::cli
