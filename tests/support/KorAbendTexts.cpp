#include "tests/support/KorAbendTexts.h"

#include <cstdio>

#include "platform/sysbase0/KorAbendInfo.h"

std::string KorWrittenAbendTexts() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return std::string();
  KorAbendInfo::WriteRegistered(fileno(file));
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}
