// Reads the address of a failure report back to a place in the source:
//   morvelti-where SSSS:OOOO [source-tree]
// The names of the program's source files are built in, so the file and
// line are found without a source tree; with one (by default the tree it
// was built from, when it is still there) the line's text is shown too.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "stop/call_site.h"

namespace {

constexpr const char* kSourceFiles[] = {
#include "source_files.inc"
};

std::string LineOf(const std::filesystem::path& file, unsigned number) {
  std::ifstream in(file);
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    if (n == number) return line;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  unsigned segment = 0, offset = 0;
  if (argc < 2 || argc > 3 || std::sscanf(argv[1], "%4X:%4X", &segment, &offset) != 2) {
    std::fprintf(stderr, "usage: morvelti-where SSSS:OOOO [source-tree]\n");
    return 2;
  }
  const std::filesystem::path tree = argc > 2 ? argv[2] : MORVELTI_SOURCE_DIR;
  std::set<std::string> files(std::begin(kSourceFiles), std::end(kSourceFiles));
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(tree / "src", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    files.insert(std::filesystem::relative(it->path(), tree).generic_string());
  }
  int found = 0;
  for (const std::string& relative : files) {
    if (morvelti::SegmentOf(relative) != segment) continue;
    const std::string text = LineOf(tree / relative, offset);
    std::printf("%s:%u%s%s\n", relative.c_str(), offset, text.empty() ? "" : ": ", text.c_str());
    ++found;
  }
  if (found == 0) std::fprintf(stderr, "no source file has address %s\n", argv[1]);
  return found ? 0 : 1;
}
