// Shared helpers of the orb subcommands: option parsing, error lines and exit codes, JSON output.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"

namespace orb::cli {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed
constexpr int kExitUsage = 2;    // the command line was wrong

// An option a subcommand accepts: "--name", or "--name VALUE" / "--name=VALUE" when it takes a value.
struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
};

struct ParsedArgs {
  bool help = false;                          // "-h" or "--help" was given
  std::set<std::string> flags;                // options without value that were given
  std::map<std::string, std::string> values;  // options with value (the last one given wins)
  std::vector<std::string> operands;          // everything else, in order; "--" ends the options
};

// Parses `args` (the words after the subcommand's name) against `options`. On failure answers false
// with a one-line description in `error` (unknown option, missing value, value given to a flag).
bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<OptionSpec> options,
               ParsedArgs& out, std::string& error);

// The common start of a subcommand: parses `args` against `options` and prints the help when asked.
// Answers true when the subcommand goes on with `parsed`; otherwise false with the exit code in `exit`
// (kExitOk after the help, kExitUsage after the usage error line).
bool Begin(const std::string& command, const std::vector<std::string>& args,
           std::initializer_list<OptionSpec> options, void (*printHelp)(), ParsedArgs& parsed, int& exit);

// Reads standard input until `count` bytes are in `buffer` or the input ends (EINTR is retried).
// Answers the number of bytes read (0 at the end of the input), or -1 when a read fails.
ssize_t ReadInput(char* buffer, std::size_t count);

// Writes "orb <command>: <message> (see 'orb <command> --help')" to standard error; answers kExitUsage.
// An empty `command` names the tool itself.
int UsageError(const std::string& command, const std::string& message);
// Writes "orb <command>: <message>" to standard error; answers kExitFailure.
int Failure(const std::string& command, const std::string& message);

// `text` as a JSON string literal (quotes included). Quotes, backslashes and control characters are
// escaped; other characters are written as UTF-8 (ill-formed UTF-8 input becomes U+FFFD).
std::string JsonQuote(std::string_view text);
std::string JsonQuote(const KorUnicodeString& text);

// Builds one JSON object, members in the order they are added.
class JsonObject {
 public:
  JsonObject& AddString(std::string_view key, const KorUnicodeString& value);
  JsonObject& AddString(std::string_view key, std::string_view value);
  JsonObject& AddBool(std::string_view key, bool value);
  JsonObject& AddNumber(std::string_view key, unsigned long long value);
  // `json` must already be valid JSON (a nested object or array).
  JsonObject& AddRaw(std::string_view key, std::string_view json);
  // The object's text, "{...}".
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void AddKey(std::string_view key);
  std::string body_;
};

}  // namespace orb::cli
