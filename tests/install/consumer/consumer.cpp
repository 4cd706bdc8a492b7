// Parses a URL through the installed library and prints its text form.
#include <cstdio>

#include "OrbUtils/KorOrbUrl.h"

int main() {
  KorOrbUrl url(KorUnicodeString("pel://site1/a/b.txt?v=2"));
  std::printf("%s\n", url.ToUnicodeString().ConvertToChar().c_str());
  return url.IsSet() && url.GetSite() == KorUnicodeString("site1") ? 0 : 1;
}
