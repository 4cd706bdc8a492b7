// Runs the orb tool of the build tree (KOR_TEST_BINARY_DIR/bin/orb) with arguments and collects its
// exit code, standard output and standard error.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orbtest {

struct ToolResult {
  // Stays -1 when the command was not run or its shell did not exit normally.
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
      // added and the word reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

inline std::string OrbPath() {
  const char* dir = std::getenv("KOR_TEST_BINARY_DIR");
  return dir == nullptr ? std::string() : std::string(dir) + "/bin/orb";
}

// REQUIRES: KOR_TEST_BINARY_DIR names the build folder (CTest sets it).
inline ToolResult RunOrb(const std::vector<std::string>& args) {
  ToolResult result;
  const std::string orb = OrbPath();
  EXPECT_FALSE(orb.empty()) << "KOR_TEST_BINARY_DIR is not set";
  if (orb.empty()) return result;

  const char* tmp = std::getenv("TMPDIR");
  std::string errPath = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orb_test_err_XXXXXX";
  // mkstemp replaces the X characters inside errPath itself, so from here on the string names the
  // real file. The descriptor is not needed, as the shell opens the file by name.
  const int fd = mkstemp(errPath.data());
  EXPECT_GE(fd, 0);
  if (fd < 0) return result;
  close(fd);

  std::string command = ShellQuote(orb);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  // popen hands back one stream only, the standard output; standard error goes through the file.
  command += " 2>" + ShellQuote(errPath);
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe != nullptr) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // Waits for the command to end, so the error file is complete when it is read below.
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream errFile(errPath, std::ios::binary);
  std::ostringstream err;
  err << errFile.rdbuf();
  result.err = err.str();
  unlink(errPath.c_str());
  return result;
}

// A line feed at the end adds no empty line: "a\nb\n" gives two lines, while "a\n\n" gives "a" and
// "".
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace orbtest
