/*
 * Formats a GUID as 36 lower-case characters; the buffer's 37th byte holds the terminating NUL,
 * which the returned string leaves out.
 */
#include "platform/sysbase0/KorGuid.h"

#include <cstdio>

std::string KorGuidToText(const GUID& g) {
  char buffer[37];
  std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::string(buffer, 36);
}
