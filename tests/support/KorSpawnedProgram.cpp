/*
 * Starts a program with two pipes in place of its standard input and output, so a test can follow
 * it line by line. The constructor leaves pid_ at -1 on each failure path, and the other methods
 * then do nothing. Wait ends the program's input, reaps it and closes the output stream; a second
 * call just answers the stored exit code.
 */
#include "tests/support/KorSpawnedProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

KorSpawnedProgram::KorSpawnedProgram(const std::vector<std::string>& argv) {
  // Close-on-exec keeps the test's own pipe ends out of the program. If it inherited in[1], it
  // would never see the end of its input.
  int in[2], out[2];
  if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);  // dup2 clears close-on-exec on 0 and 1
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  pid_ = pid;
  input_ = in[1];
  output_ = ::fdopen(out[0], "r");
}

KorSpawnedProgram::~KorSpawnedProgram() {
  Wait();
}

std::string KorSpawnedProgram::ReadLine() {
  std::string line;
  if (output_ == nullptr) return line;
  for (int c; (c = std::fgetc(output_)) != EOF && c != '\n';) line += static_cast<char>(c);
  return line;
}

void KorSpawnedProgram::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

int KorSpawnedProgram::Wait() {
  // Comes before waitpid, as a program reading to the end of its input would otherwise never exit.
  CloseInput();
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  if (output_ != nullptr) std::fclose(output_);
  output_ = nullptr;
  return exitCode_;
}
