// orb: command-line access to the streams behind URLs. Builds the CLI11 application from the table of
// subcommands (tools/orb/OrbCommandList.h; of the whole table only the subcommand the command line names,
// except for help and completion), parses the command line of the one named and runs it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbHelp.h"
#include "tools/orb/OrbLibrary.h"
#include "platform/os/KorErrno.h"

namespace {

using AddFunction = orb::Run (*)(CLI::App& orb);

// The table's subcommands; each one's command name is its table name in lower case ("Path2Url":
// "path2url").
struct Entry {
  const char* tableName;
  AddFunction add;
};
constexpr Entry kCommands[] = {
#define ORB_COMMAND(Name) {#Name, orb::Add##Name},
#include "tools/orb/OrbCommandList.h"
#undef ORB_COMMAND
};

// True when `word` is the command name of the table name `tableName`.
bool Names(const std::string& word, const char* tableName) {
  std::size_t i = 0;
  for (; tableName[i] != '\0' && i < word.size(); ++i) {
    const char c = tableName[i];
    if (word[i] != (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c)) return false;
  }
  return tableName[i] == '\0' && i == word.size();
}

// Adds to `orb` the subcommands of the table that `take` takes, with their runs.
template <class Take>
void AddCommands(CLI::App& orb, Take take, std::map<CLI::App*, orb::Run>& runs) {
  for (const Entry& entry : kCommands) {
    if (!take(entry)) continue;
    orb::Run run = entry.add(orb);
    runs[orb.get_subcommands([](CLI::App*) { return true; }).back()] = std::move(run);
  }
}

// An option that takes one value keeps the last one given, as getopt-based tools do.
void LastValueWins(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    if (!option->get_positional() && option->get_items_expected_max() == 1)
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) LastValueWins(*sub);
}

// The deepest subcommand that the last parse of `command` entered.
CLI::App& Deepest(CLI::App& command) {
  CLI::App* app = &command;
  while (!app->get_subcommands().empty()) app = app->get_subcommands().back();
  return *app;
}

// "lstor dump" for the subcommand dump of lstor.
std::string PathName(const CLI::App& command, const CLI::App& deepest) {
  std::string path = deepest.get_name();
  for (const CLI::App* app = &deepest; app != &command && app->get_parent() != nullptr;) {
    app = app->get_parent();
    path = app->get_name() + " " + path;
  }
  return path;
}

// The one-line reason of a wrong option value, from the words as given; empty when none is found.
std::string OptionValueProblem(CLI::App& app, const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') continue;
    const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr || option->get_positional()) continue;
    const bool takesValue = orb::cli::TakesValue(*option);
    if (!takesValue && equals != std::string::npos) return "option '" + name + "' takes no value";
    const bool lastWord = i + 1 == words.size() || words[i + 1] == "--";
    if (takesValue && equals == std::string::npos && lastWord) return "option '" + name + "' needs a value";
  }
  return std::string();
}

std::string ParseProblem(CLI::App& where, const CLI::ParseError& error, const std::vector<std::string>& words) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !where.remaining().empty()) {
    const std::string first = where.remaining().front();
    return (first.size() > 1 && first[0] == '-' ? "unknown option '" : "unexpected operand '") + first + "'";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::string problem = OptionValueProblem(where, words);
    if (!problem.empty()) return problem;
  }
  return error.what();
}

// Output that could not be written is a failure, as for the Unix tools ("md5sum x >/dev/full").
int FinishOutput(const std::string& path, int exit) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exit;
  if (errno == 0) return orb::cli::Failure(path, "write error " + orb::lib::CodeText(STG_E_WRITEFAULT));
  return orb::lib::Failure(path, "write error", KorHResultFromErrno(errno));
}

// CLI11 reads "--name=" as "--name" followed by the next word; getopt gives the option an empty value.
// Answers the words reversed (as CLI11 parses them), each "--name=" of an option with a value made
// "--name" "".
std::vector<std::string> ParseOrder(CLI::App& command, const std::vector<std::string>& words) {
  std::vector<std::string> order;
  bool options = true;
  for (const std::string& word : words) {
    options = options && word != "--";
    const CLI::Option* option = options && word.size() > 3 && word.rfind("--", 0) == 0 && word.back() == '='
                                    ? command.get_option_no_throw(word.substr(0, word.size() - 1))
                                    : nullptr;
    if (option != nullptr && orb::cli::TakesValue(*option)) {
      order.push_back(word.substr(0, word.size() - 1));
      order.emplace_back();
    } else {
      order.push_back(word);
    }
  }
  return std::vector<std::string>(order.rbegin(), order.rend());
}

int RunCommand(CLI::App& command, const std::vector<std::string>& words, const orb::Run& run) {
  std::vector<std::string> reversed = ParseOrder(command, words);
  try {
    command.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(Deepest(command).help().c_str(), stdout);
    return FinishOutput(PathName(command, Deepest(command)), orb::cli::kExitOk);
  } catch (const CLI::ParseError& error) {
    CLI::App& where = Deepest(command);
    return orb::cli::UsageError(PathName(command, where), ParseProblem(where, error, words));
  }
  return FinishOutput(command.get_name(), run ? run() : orb::cli::kExitOk);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App orb("command-line access to the streams named by URLs", "orb");
  orb.formatter(orb::cli::MakeFormatter());
  orb.set_help_flag("-h,--help", "this help");
  orb.option_defaults()->disable_flag_override();
  if (argc < 2) return orb::cli::UsageError("", "missing command");
  const std::string first = argv[1];
  // A run of a subcommand builds that one only: building all of them, their options and texts, took more
  // time than a small copy. help and completion read every subcommand, and so does a word that names
  // none (or, against the convention of the table, a subcommand that registers another name).
  const Entry* named = nullptr;
  for (const Entry& entry : kCommands) {
    if (Names(first, entry.tableName)) named = &entry;
  }
  if (first == "help" || first == "completion") named = nullptr;
  std::map<CLI::App*, orb::Run> runs;
  AddCommands(orb, [named](const Entry& entry) { return named == nullptr || &entry == named; }, runs);
  if (named != nullptr && runs.begin()->first->get_name() != first) {
    AddCommands(orb, [named](const Entry& entry) { return &entry != named; }, runs);
  }
  LastValueWins(orb);

  if (first == "--help" || first == "-h") {
    std::fputs(orb::cli::ToolHelp(orb).c_str(), stdout);
    return FinishOutput("", orb::cli::kExitOk);
  }
  if (first == "--version") {
    std::printf("%s\n", orb::cli::VersionLine().c_str());
    return FinishOutput("", orb::cli::kExitOk);
  }
  for (const auto& [app, run] : runs) {
    if (app->get_name() == first)
      return RunCommand(*app, std::vector<std::string>(argv + 2, argv + argc), run);
  }
  if (first.size() > 1 && first[0] == '-') return orb::cli::UsageError("", "unknown option '" + first + "'");
  return orb::cli::UsageError("", "unknown command '" + first + "'");
}
