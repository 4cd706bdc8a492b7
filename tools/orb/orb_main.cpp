// orb: command-line access to the streams behind URLs.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: orb COMMAND [ARGS]\n");
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "orb: unknown command '%s'\n", argv[1]);
  return 2;
}
