// KorSysParamMap: the names under which administration tools present the attributes of a settings
// controller: pairs (parameter name, attribute name). Built once, read from any thread afterwards.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include <string>
#include <utility>
#include <vector>

class KOR_ORB_API KorSysParamMap {
 public:
  // `names` holds `count` texts read in pairs: parameter name, attribute name (an odd last text is
  // ignored; null texts count as empty). The texts are copied.
  KorSysParamMap(const char* const* names, int count);

  // Number of pairs.
  int GetCount() const { return static_cast<int>(pairs_.size()); }
  // The parameter and attribute names of pair `index` (0-based). REQUIRES: 0 <= index < GetCount().
  const std::string& GetParameter(int index) const {
    return pairs_.at(static_cast<std::size_t>(index)).first;
  }
  const std::string& GetAttribute(int index) const {
    return pairs_.at(static_cast<std::size_t>(index)).second;
  }
  // The attribute of the parameter `parameter`, or null when the map does not name it.
  const char* FindAttribute(const char* parameter) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};
