// KorSpawnedProgram: another program run as a real second process of a test, talked to through its
// standard input and output (its standard error is the test's). For behaviour between processes: file
// holds, locks, what one process leaves for the other.
//
//   KorSpawnedProgram holder({path, "arg"});
//   EXPECT_EQ(holder.ReadLine(), "ready");
//   ... the test acts while the program runs ...
//   holder.CloseInput();          // the program sees the end of its input
//   EXPECT_EQ(holder.Wait(), 0);
//
// Not thread-safe: one thread drives it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

class KorSpawnedProgram {
 public:
  // Starts argv[0] with the arguments (no shell). Started() tells whether it runs.
  explicit KorSpawnedProgram(const std::vector<std::string>& argv);
  // Closes its input and waits for it to end.
  ~KorSpawnedProgram();
  KorSpawnedProgram(const KorSpawnedProgram&) = delete;
  KorSpawnedProgram& operator=(const KorSpawnedProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // The next line of its standard output without the line feed; "" at the end of its output.
  std::string ReadLine();
  // Closes its standard input.
  void CloseInput();
  // Waits for it to end: its exit code, or -1 when a signal ended it (or it never started).
  int Wait();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::FILE* output_ = nullptr;
  int exitCode_ = -1;
};
