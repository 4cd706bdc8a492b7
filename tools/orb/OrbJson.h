// The JSON output of orb (--json): one object per line, written with nlohmann-json; members keep the
// order in which they are added.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace orb::cli {

using Json = nlohmann::ordered_json;

// `value` as compact JSON text. Control characters are escaped; text that is not UTF-8 is written with
// U+FFFD in place of each bad byte.
inline std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes `value` and a line feed to standard output.
inline void PrintJson(const Json& value) {
  std::printf("%s\n", JsonText(value).c_str());
}

}  // namespace orb::cli
