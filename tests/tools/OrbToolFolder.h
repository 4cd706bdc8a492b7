// A fixture that runs orb as a person runs it: in a fresh folder (also the tool's KorTemp), with a
// chosen standard input, or inside a bash script (for pipes such as <(...)).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace orbtest {

class OrbToolFolder : public ::testing::Test {
 protected:
  // Runs orb in the test folder with KorTemp set to it; `input` (when not empty) is standard input.
  ToolResult Orb(const std::vector<std::string>& args, const std::string& input = "") {
    std::string command = ShellQuote(OrbPath());
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    return Shell(command, input);
  }

  // Runs the bash `script` in the test folder, with KorTemp set to it and $ORB naming the tool.
  ToolResult Shell(const std::string& script, const std::string& input = "") {
    ToolResult result;
    EXPECT_FALSE(OrbPath().empty()) << "KOR_TEST_BINARY_DIR is not set";
    const std::string in = dir_.Path(".stdin"), err = dir_.Path(".stderr"), body = dir_.Path(".script");
    std::ofstream(in, std::ios::binary) << input;
    std::ofstream(body, std::ios::binary) << script << "\n";
    const std::string command = "cd " + ShellQuote(dir_.Root()) + " && KorTemp=" + ShellQuote(dir_.Root()) +
                                " ORB=" + ShellQuote(OrbPath()) + " bash " + ShellQuote(body) + " <" +
                                ShellQuote(in) + " 2>" + ShellQuote(err);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = dir_.ReadFile(".stderr");
    return result;
  }

  bool Exists(const std::string& name) {
    struct stat info;
    return ::lstat(dir_.Path(name).c_str(), &info) == 0;
  }

  // Makes the folders of `path` (below the test folder).
  void MakeFolders(const std::string& path) {
    ASSERT_EQ(std::system(("mkdir -p " + ShellQuote(dir_.Path(path))).c_str()), 0);
  }

  KorTestTempFolder dir_;
};

}  // namespace orbtest
