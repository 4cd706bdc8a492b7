/*
 * Gives the subcommands a full read of standard input and one-line error reports whose return
 * value is the exit code, so a caller can report and return in one statement.
 */
#include "tools/orb/OrbCli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orb::cli {

namespace {

std::string ToolName(const std::string& command) {
  return command.empty() ? "orb" : "orb " + command;
}

}  // namespace

ssize_t ReadInput(char* buffer, std::size_t count) {
  std::size_t done = 0;
  // One read may deliver less than asked, for example from a pipe, so reading goes on from buffer
  // + done.
  while (done < count) {
    const ssize_t got = ::read(STDIN_FILENO, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

int UsageError(const std::string& command, const std::string& message) {
  const std::string tool = ToolName(command);
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", tool.c_str(), message.c_str(), tool.c_str());
  return kExitUsage;
}

int Failure(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", ToolName(command).c_str(), message.c_str());
  return kExitFailure;
}

}  // namespace orb::cli
