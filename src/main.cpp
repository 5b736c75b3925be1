#include <cstdio>
#include <cstring>

#include "BuildInfo.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "version") == 0 || std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", QUILLON_VERSION);
      return 0;
    }
  }
  return 0;
}
