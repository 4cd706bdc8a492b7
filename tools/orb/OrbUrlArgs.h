// The URL operands of an orb subcommand, each with the word it was given as.
#pragma once

#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbLibrary.h"

namespace orb::lib {

struct UrlArg {
  std::string word;  // as given on the command line
  KorOrbUrl url;
};

// Every operand as a URL. On failure answers false with the one-line `error` of the first bad operand.
inline bool UrlArgs(const std::vector<std::string>& words, std::vector<UrlArg>& out, std::string& error) {
  out.clear();
  for (const std::string& word : words) {
    UrlArg arg{word, KorOrbUrl()};
    if (!ToUrl(word, arg.url, error)) return false;
    out.push_back(arg);
  }
  return true;
}

}  // namespace orb::lib
