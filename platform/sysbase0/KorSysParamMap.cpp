/*
 * Copies a flat array of alternating names into pairs and searches them linearly by exact text;
 * among duplicate parameter names the first pair wins.
 */
#include "platform/sysbase0/KorSysParamMap.h"

KorSysParamMap::KorSysParamMap(const char* const* names, int count) {
  for (int i = 0; names != nullptr && i + 1 < count; i += 2) {
    pairs_.emplace_back(names[i] ? names[i] : "", names[i + 1] ? names[i + 1] : "");
  }
}

const char* KorSysParamMap::FindAttribute(const char* parameter) const {
  if (parameter == nullptr) return nullptr;
  for (const auto& [name, attribute] : pairs_) {
    if (name == parameter) return attribute.c_str();
  }
  return nullptr;
}
