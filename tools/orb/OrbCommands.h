// The orb subcommands. Each one lives in its own orb_<name>.cpp and is listed in the table of
// orb_main.cpp; it receives the words after its name and answers the process exit code.
#pragma once

#include <string>
#include <vector>

namespace orb {

struct Command {
  const char* name;
  const char* summary;  // one line for "orb --help"
  int (*run)(const std::vector<std::string>& args);
};

int RunUrl(const std::vector<std::string>& args);
int RunPath2Url(const std::vector<std::string>& args);
int RunUrl2Path(const std::vector<std::string>& args);
int RunVaultId(const std::vector<std::string>& args);
int RunMerge(const std::vector<std::string>& args);

}  // namespace orb
