// Shared helpers of the orb subcommands: exit codes, error lines, standard input.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace orb::cli {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the operation failed
constexpr int kExitUsage = 2;    // the command line was wrong

// Reads standard input until `count` bytes are in `buffer` or the input ends (EINTR is retried).
// Answers the number of bytes read (0 at the end of the input), or -1 when a read fails.
ssize_t ReadInput(char* buffer, std::size_t count);

// Writes "orb <command>: <message> (see 'orb <command> --help')" to standard error; answers kExitUsage.
// An empty `command` names the tool itself.
int UsageError(const std::string& command, const std::string& message);
// Writes "orb <command>: <message>" to standard error; answers kExitFailure.
int Failure(const std::string& command, const std::string& message);

}  // namespace orb::cli
