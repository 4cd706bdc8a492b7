/*
 * Builds the texts orb shows about itself (tool help, command help, man page, bash completion) by
 * walking the CLI11 application and the Command objects added to it. Each builder collects its
 * output in a string stream and returns it, so nothing is printed here and no state is shared.
 * HelpFormatter connects the two help texts to CLI11, while the man page and the completion script
 * are made by direct calls. Plain help goes through WriteTable for its columns; man page text goes
 * through Roff for escaping.
 */
#include "tools/orb/OrbHelp.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <vector>

#include "tools/orb/OrbCommand.h"

#ifndef ORB_VERSION
// Must be a string literal: it is appended to a std::string in VersionLine and streamed into the
// man page title. The fallback applies when the build defines no version.
#define ORB_VERSION "0"
#endif

namespace orb::cli {

namespace {

// Shown by both ToolHelp and ManPage. It has no blank line and no indented line, so the man page
// sets it as one filled paragraph.
constexpr const char* kAbout =
    "Command-line access to the streams named by URLs (protocol://site/identifier?search).\n"
    "Arguments that are not written as URLs are paths of local files, taken as \"file\" URLs.";

// Shown by ToolHelp only. ManPage spells out the exit statuses again in its own section, so a
// change to them belongs in both places.
constexpr const char* kNotes =
    "Run 'orb COMMAND --help' for a command's arguments and options.\n"
    "Exit status: 0 on success, 1 when an operation fails, 2 for a wrong command line.\n"
    "Stream commands take paths as \"file\" URLs and hide the library's log lines unless KOR_ERROR_LOG\n"
    "names where they go (KOR_ERROR_LOG=/dev/stderr).";

struct EnvironmentEntry {
  const char* name;
  const char* text;
};

// Read by ManPage only. Each text has to stay a single line, since it is passed whole to Roff,
// which guards only the first character against being read as a roff request.
constexpr EnvironmentEntry kEnvironment[] = {
    {"KOR_ERROR_LOG, KOR_ABEND_LOG",
     "files that receive the library's error and abend log lines (hidden otherwise)"},
    {"KorTemp", "the library's temporary folder (default TMPDIR, else /tmp)"},
    {"ORB_FILE_COPY_THREADS",
     "workers of the local-file massive copier and of 'orb md5' (default: hardware threads, at most 8; 'orb "
     "mcp' chooses by item size)"},
    {"KOR_COMPONENT_MODULES",
     "shared libraries an application loads once to find vault-site classes by name (orb holds its sites and "
     "loads none)"},
};

constexpr const char* kEndOfOptions = "ends the options (for an operand that begins with '-')";

// A final line feed adds no empty line and an empty text gives no lines: "a\n\nb\n" becomes "a",
// "", "b". WriteTable and WriteRoffParagraphs both rely on this.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "  NAMES  description", continuation lines of the description under its first one.
void WriteTable(std::ostringstream& out, const std::vector<std::pair<std::string, std::string>>& rows) {
  // The widest name sets the column. With a width of 10, a 4-character name is followed by 10 - 4
  // + 2 = 8 spaces, so its description starts at column 14; continuation lines are indented by
  // width + 4 = 14 to match.
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  for (const auto& [names, text] : rows) {
    const std::vector<std::string> lines = SplitLines(text);
    out << "  " << names;
    if (lines.empty()) {
      out << '\n';
      continue;
    }
    out << std::string(width - names.size() + 2, ' ') << lines[0] << '\n';
    for (std::size_t i = 1; i < lines.size(); ++i) out << std::string(width + 4, ' ') << lines[i] << '\n';
  }
}

// Roff text: backslashes and leading control characters escaped, and every '-' a minus sign.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // Done after the loop so that the backslash of the inserted "\&" is not escaped itself. A text
  // ".profile" becomes "\&.profile", which roff prints as text instead of running as a request.
  // Only the start of the string is checked, so callers pass one line at a time.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Paragraphs of a help text as roff: blank lines separate paragraphs; a paragraph whose lines are
// indented is kept as written.
void WriteRoffParagraphs(std::ostringstream& out, const std::string& text) {
  std::vector<std::string> paragraph;
  auto flush = [&] {
    if (paragraph.empty()) return;
    // One indented line is enough to make the whole paragraph literal: .nf and .fi keep its line
    // breaks, where roff would otherwise join and refill the lines.
    const bool literal = std::any_of(paragraph.begin(), paragraph.end(),
                                     [](const std::string& line) { return !line.empty() && line[0] == ' '; });
    out << ".PP\n" << (literal ? ".nf\n" : "");
    for (const std::string& line : paragraph) out << Roff(line) << '\n';
    out << (literal ? ".fi\n" : "");
    paragraph.clear();
  };
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) {
      flush();
    } else {
      paragraph.push_back(line);
    }
  }
  // The last paragraph usually has no blank line after it, so it is written here. When the text is
  // empty or ends with a blank line, flush finds nothing and adds no stray .PP.
  flush();
}

// Writes one command's section in the order of CommandHelp: usage lines, paragraphs, options,
// notes. Usage goes between .nf and .fi so that each form keeps its own line. Empty paragraph
// texts write nothing.
void WriteRoffCommand(std::ostringstream& out, const Command& command) {
  out << ".SS \"orb " << command.get_name() << "\"\n" << Roff(command.get_description()) << ".\n";
  out << ".PP\n.nf\n";
  for (const std::string& line : command.UsageLines()) out << Roff(line) << '\n';
  out << ".fi\n";
  WriteRoffParagraphs(out, command.AboutText());
  for (const CLI::Option* option : Options(command)) {
    out << ".TP\n.B " << Roff(OptionNames(*option)) << '\n';
    for (const std::string& line : SplitLines(option->get_description())) out << Roff(line) << '\n';
  }
  WriteRoffParagraphs(out, command.NotesText());
}

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    // The tool's own application is a plain CLI::App and subcommands are Command objects, so the
    // cast tells which help is wanted. The name and mode CLI11 passes are ignored.
    return dynamic_cast<const Command*>(app) != nullptr ? CommandHelp(*app) : ToolHelp(*app);
  }
};

}  // namespace

std::string VersionLine() {
  return std::string("orb (KorOrbSystem) ") + ORB_VERSION;
}

std::string ToolHelp(const CLI::App& orb) {
  std::ostringstream out;
  out << "usage: orb COMMAND [ARGS...]\n"
         "       orb --help | --version\n\n"
      << kAbout << "\n\nCommands:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Command* command : Commands(orb)) rows.emplace_back(command->get_name(), command->get_description());
  WriteTable(out, rows);
  out << '\n' << kNotes << '\n';
  return out.str();
}

std::string CommandHelp(const CLI::App& app) {
  const auto* command = dynamic_cast<const Command*>(&app);
  std::ostringstream out;
  const std::vector<std::string> usage =
      command != nullptr ? command->UsageLines() : std::vector<std::string>{"orb " + app.get_name()};
  // Both prefixes are 7 characters wide, which lines up the second and later usage forms under the
  // first.
  for (std::size_t i = 0; i < usage.size(); ++i) out << (i == 0 ? "usage: " : "       ") << usage[i] << '\n';
  if (command != nullptr && !command->AboutText().empty()) out << '\n' << command->AboutText() << '\n';
  std::vector<std::pair<std::string, std::string>> rows;
  for (const CLI::Option* option : Options(app)) rows.emplace_back(OptionNames(*option), option->get_description());
  // "--" is not among the options that Options returns, so its row is added by hand, after the
  // declared ones.
  rows.emplace_back("--", kEndOfOptions);
  out << "\nOptions:\n";
  WriteTable(out, rows);
  if (command != nullptr && !command->NotesText().empty()) out << '\n' << command->NotesText() << '\n';
  return out.str();
}

std::string ManPage(const CLI::App& orb) {
  std::ostringstream out;
  out << ".TH ORB 1 \"\" \"KorOrbSystem " << ORB_VERSION << "\" \"User Commands\"\n"
      << ".SH NAME\norb \\- command\\-line access to the streams named by URLs\n"
      << ".SH SYNOPSIS\n.B orb\n.I COMMAND\n.RI [ ARGS ...]\n.br\n.B orb\n\\-\\-help | \\-\\-version\n"
      << ".SH DESCRIPTION\n";
  WriteRoffParagraphs(out, kAbout);
  // This literal is roff already and does not pass through Roff, so its hyphens and font changes
  // are escaped by hand. Text added here needs the same care.
  out << ".PP\nEvery command takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR for its help, and \\fB\\-\\-\\fR to end its "
         "options.\n.SH COMMANDS\n";
  for (const Command* command : Commands(orb)) WriteRoffCommand(out, *command);
  out << ".SH \"EXIT STATUS\"\n0 on success, 1 when an operation fails, 2 for a wrong command line.\n"
      << ".SH ENVIRONMENT\n";
  for (const EnvironmentEntry& entry : kEnvironment) {
    out << ".TP\n.B " << Roff(entry.name) << '\n' << Roff(entry.text) << '\n';
  }
  out << ".SH \"SEE ALSO\"\n.BR cp (1),\n.BR md5sum (1)\n";
  return out.str();
}

std::string BashCompletion(const CLI::App& orb) {
  // Two lists are filled in one pass: the command names for the first word, and one case branch
  // per command that sets the shell variables options and subcommands.
  std::ostringstream cases, names;
  for (const Command* command : Commands(orb)) {
    names << command->get_name() << ' ';
    std::string options, subcommands;
    for (const CLI::Option* option : Options(*command)) {
      for (const std::string& name : option->get_snames()) options += " -" + name;
      for (const std::string& name : option->get_lnames()) options += " --" + name;
    }
    for (const Command* sub : Commands(*command)) subcommands += " " + sub->get_name();
    // Each list is built with a leading space that substr drops: " -j --json" becomes "-j --json".
    // An empty list has to be cut at 0, because substr(1) on an empty string throws. The lists
    // stand inside single quotes in the script, so names must not contain one.
    cases << "    " << command->get_name() << ") options='" << options.substr(options.empty() ? 0 : 1)
          << "' subcommands='" << subcommands.substr(subcommands.empty() ? 0 : 1) << "' ;;\n";
  }
  std::ostringstream out;
  // The script offers command names for word 1, options when the current word starts with '-', and
  // nested subcommands for word 2. In other cases COMPREPLY stays empty, and "-o default" then
  // lets bash complete file names.
  out << "# bash completion for orb (KorOrbSystem), made by 'orb completion bash'.\n"
         "_orb() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} options subcommands\n"
         "  COMPREPLY=()\n"
         "  if [[ $COMP_CWORD -eq 1 ]]; then\n"
         "    COMPREPLY=($(compgen -W '"
      << names.str()
      << "--help --version' -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  case ${COMP_WORDS[1]} in\n"
      << cases.str()
      << "    *) return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  elif [[ $COMP_CWORD -eq 2 && -n $subcommands ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o default -F _orb orb\n";
  return out.str();
}

std::shared_ptr<CLI::FormatterBase> MakeFormatter() {
  return std::make_shared<HelpFormatter>();
}

}  // namespace orb::cli
