#include "platform/sysbase0/KorTime.h"

#include <chrono>
#include <ctime>
#include <vector>

KorTime KorTime::Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return KorTime(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::int64_t KorTime::Seconds() const {
  return ms_ >= 0 ? ms_ / 1000 : -((-ms_ + 999) / 1000);
}

int KorTime::Milliseconds() const {
  return static_cast<int>(ms_ - Seconds() * 1000);
}

std::string KorTime::Format(const char* format, KorTz tz) const {
  if (format == nullptr || *format == '\0') return {};
  const std::time_t seconds = static_cast<std::time_t>(Seconds());
  std::tm parts{};
  if ((tz == KorTzUtc ? ::gmtime_r(&seconds, &parts) : ::localtime_r(&seconds, &parts)) == nullptr) return {};
  // strftime answers 0 both for a buffer too small and for an empty result: grow a few times, then
  // take the result as empty.
  std::vector<char> buffer(64);
  for (int attempt = 0; attempt < 6; ++attempt, buffer.resize(buffer.size() * 4)) {
    std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &parts);
    if (n > 0) return std::string(buffer.data(), n);
  }
  return {};
}
