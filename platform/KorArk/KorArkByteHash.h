// hashpjv: the platform's hash of a run of bytes (the classic PJW / ELF hash, 32-bit unsigned):
//   h = (h << 4) + byte; g = h & 0xF0000000; if (g) h ^= g >> 24; h &= ~g;
// It answers 0 for no bytes (count <= 0 or a null pointer).
#pragma once

inline unsigned int hashpjv(int count, const unsigned char* bytes) {
  unsigned int h = 0;
  if (bytes == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    h = (h << 4) + bytes[i];
    unsigned int g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}
