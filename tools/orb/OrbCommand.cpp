/*
 * Builds the subcommand objects and answers what a help text needs from them. AddCommand creates a
 * Command and hands it to the CLI11 application, and the chained setters then fill in its texts.
 * Commands and Options select what to list, and OptionNames spells out one option.
 */
#include "tools/orb/OrbCommand.h"

#include <memory>
#include <utility>

namespace orb::cli {

Command::Command(CLI::App& orb, std::string name, std::string summary)
    : CLI::App(std::move(summary), std::move(name), &orb) {}

Command& Command::Usage(std::string line) {
  usage_.push_back(std::move(line));
  return *this;
}

Command& Command::About(std::string text) {
  about_ = std::move(text);
  return *this;
}

Command& Command::Notes(std::string text) {
  notes_ = std::move(text);
  return *this;
}

Command& AddCommand(CLI::App& orb, std::string name, std::string summary) {
  auto command = std::make_shared<Command>(orb, std::move(name), std::move(summary));
  // Taken before the move, which leaves command null; the object itself lives on in orb.
  Command& added = *command;
  orb.add_subcommand(std::move(command));
  return added;
}

std::vector<const Command*> Commands(const CLI::App& orb) {
  std::vector<const Command*> commands;
  // The filter accepts everything, because without one CLI11 answers only the subcommands that
  // were parsed.
  for (const CLI::App* app : orb.get_subcommands([](const CLI::App*) { return true; })) {
    const auto* command = dynamic_cast<const Command*>(app);
    if (command != nullptr && !command->get_group().empty()) commands.push_back(command);
  }
  return commands;
}

bool TakesValue(const CLI::Option& option) {
  return option.get_expected_max() != 0;
}

std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) names += (names.empty() ? "--" : ", --") + name;
  if (TakesValue(option)) {
    // An option text, when set, is shown in place of the type name.
    names += " " + (option.get_option_text().empty() ? option.get_type_name() : option.get_option_text());
  }
  return names;
}

std::vector<const CLI::Option*> Options(const CLI::App& command) {
  std::vector<const CLI::Option*> options;
  // Null when the command has no help option; then nothing is appended at the end.
  const CLI::Option* help = command.get_help_ptr();
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional() && option != help) options.push_back(option);
  }
  if (help != nullptr) options.push_back(help);
  return options;
}

}  // namespace orb::cli
