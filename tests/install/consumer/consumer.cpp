// Copies a stream (path or URL), then prints the copy's size in bytes and its MD5 digest.
// usage: consumer SOURCE TARGET
#include <cstdio>

#include "OrbStreamConsumer/Orb.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
    return 2;
  }
  if (orb::Result<void> copied = orb::Copy(argv[1], argv[2]); !copied) {
    std::fprintf(stderr, "%s\n", copied.error().ToString().c_str());
    return 1;
  }
  orb::Result<std::uint64_t> size = orb::Size(argv[2]);
  orb::Result<std::string> md5 = orb::Md5Hex(argv[2]);
  if (!size || !md5) {
    std::fprintf(stderr, "%s\n", (size ? md5.error() : size.error()).ToString().c_str());
    return 1;
  }
  std::printf("%llu %s\n", static_cast<unsigned long long>(*size), md5->c_str());
  return 0;
}
