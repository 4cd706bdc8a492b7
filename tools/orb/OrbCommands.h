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

// Subcommands over the streams of the registered vault sites.
int RunSites(const std::vector<std::string>& args);
int RunCp(const std::vector<std::string>& args);
int RunCat(const std::vector<std::string>& args);
int RunPut(const std::vector<std::string>& args);
int RunAppend(const std::vector<std::string>& args);
int RunMcp(const std::vector<std::string>& args);
int RunSize(const std::vector<std::string>& args);
int RunMd5(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunQuery(const std::vector<std::string>& args);
int RunRm(const std::vector<std::string>& args);
int RunLocal(const std::vector<std::string>& args);

}  // namespace orb
