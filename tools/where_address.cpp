// Reads the address of a failure report back to a place in the source:
//   morvelti-where SSSS:OOOO [source-tree]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/call_site.h"

// Walks the tree's src directory, keeps files whose path maps to the given segment, and prints the
// line the offset selects in each.
int main(int argc, char** argv) {
  unsigned segment = 0, offset = 0;
  if (argc < 2 || std::sscanf(argv[1], "%4X:%4X", &segment, &offset) != 2) {
    std::fprintf(stderr, "usage: morvelti-where SSSS:OOOO [source-tree]\n");
    return 2;
  }
  std::filesystem::path tree = argc > 2 ? argv[2] : MORVELTI_SOURCE_DIR;
  int found = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree / "src")) {
    // Made relative with forward slashes so the segment doesn't depend on the tree's location or
    // the platform's separator.
    std::string relative = std::filesystem::relative(entry.path(), tree).generic_string();
    if (morvelti::SegmentOf(relative) != segment) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (unsigned n = 1; std::getline(in, line); ++n) {
      if (n == offset) {
        std::printf("%s:%u: %s\n", relative.c_str(), n, line.c_str());
        // The walk continues, since another path may give the same segment.
        ++found;
      }
    }
  }
  if (found == 0) std::fprintf(stderr, "no source line has address %s\n", argv[1]);
  return found ? 0 : 1;
}
