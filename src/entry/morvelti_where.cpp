// Reads the address of a failure report back to a place in the source:
//   morvelti-where SSSS:OOOO [source-tree]
// The names of the program's source files are built in, so the file and
// line are found without a source tree. The text of the line comes from
// the source tree given, or else from the source installed with the
// program (share/morvelti beside its bin directory), or else, for a
// program still in a build directory of the checkout, from the checkout
// above it. Where none of them holds the file, standard error says so. No
// path of the machine it was built on is built in.
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/posix_win32/host_services.h"
#include "stop/call_site.h"
#include "stop/exit_status.h"

namespace {

using namespace morvelti;

constexpr const char* kSourceFiles[] = {
#include "source_files.inc"
};

constexpr std::string_view kUsage = "usage: morvelti-where SSSS:OOOO [source-tree]\n";

// Where a source tree may lie, from the directory above the program's
// own: the installed source, then the checkout of a build directory.
constexpr const char* kInstalledSource = "/share/morvelti";

bool IsFile(host::HostFiles& files, const std::string& path) {
  host::HostStat stat;
  return files.Stat(path, &stat) == host::kDosOk && stat.kind == host::EntryKind::kFile;
}

// Line `number` (from 1) of the file at `path`, without its line end;
// empty when the file has no such line.
std::string LineOf(host::HostFiles& files, const std::string& path, unsigned number) {
  host::FileHandle handle = -1;
  if (files.OpenRead(path, /*plain_only=*/true, &handle) != host::kDosOk) return {};
  std::string line;
  unsigned at = 1;
  char buffer[4096];
  for (std::size_t got = 0; at <= number && files.Read(handle, buffer, sizeof buffer, &got) ==
                                                host::kDosOk && got > 0;) {
    for (std::size_t i = 0; i < got && at <= number; ++i) {
      if (buffer[i] == '\n') {
        ++at;
      } else if (at == number) {
        line += buffer[i];
      }
    }
  }
  files.Close(handle);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The files under `tree`/`relative`, by their names relative to `tree`.
void AddFilesUnder(host::HostFiles& files, const std::string& tree, const std::string& relative,
                   std::set<std::string>& names) {
  std::vector<host::HostEntry> entries;
  if (host::ListDirectory(files, tree + "/" + relative, /*write_bits=*/false, &entries) !=
      host::kDosOk)
    return;
  for (const host::HostEntry& entry : entries) {
    const std::string name = relative + "/" + entry.name;
    if (entry.kind == host::EntryKind::kDirectory) {
      AddFilesUnder(files, tree, name, names);
    } else {
      names.insert(name);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<host::ToolServices> services = host::OpenToolServices();
  host::Process& process = services->process();
  host::HostFiles& files = services->files();
  unsigned segment = 0, offset = 0;
  if (argc < 2 || argc > 3 || std::sscanf(argv[1], "%4X:%4X", &segment, &offset) != 2) {
    process.WriteStandardError(kUsage);
    return StatusCode(ExitStatus::kUsage);
  }

  std::vector<std::string> trees;
  if (argc > 2) {
    trees.push_back(argv[2]);
  } else if (std::optional<std::string> directory = host::ProgramDirectory()) {
    const std::size_t slash = directory->find_last_of("/\\");
    const std::string above = slash == std::string::npos ? "." : directory->substr(0, slash);
    trees.push_back(above + kInstalledSource);
    trees.push_back(above.empty() ? "/" : above);
  }
  std::set<std::string> names(std::begin(kSourceFiles), std::end(kSourceFiles));
  if (argc > 2) AddFilesUnder(files, trees.front(), "src", names);

  int found = 0;
  for (const std::string& relative : names) {
    if (SegmentOf(relative) != segment) continue;
    ++found;
    std::optional<std::string> tree;
    for (const std::string& candidate : trees) {
      if (IsFile(files, candidate + "/" + relative)) {
        tree = candidate;
        break;
      }
    }
    const std::string text = tree ? LineOf(files, *tree + "/" + relative, offset) : std::string();
    process.WriteStandardOutput(relative + ":" + std::to_string(offset) +
                                (text.empty() ? "" : ": " + text) + "\n");
    if (!tree) {
      std::string places;
      for (const std::string& candidate : trees)
        places += (places.empty() ? " in " : " or ") + candidate;
      process.WriteStandardError("morvelti-where: no source of " + relative + places +
                                 ", so the line's text is not shown" +
                                 (argc > 2 ? "" : " (give a source tree after the address)") +
                                 "\n");
    }
  }
  if (found == 0)
    process.WriteStandardError("morvelti-where: no source file has address " +
                               std::string(argv[1]) + "\n");
  if (std::optional<std::string> failure = services->StandardOutputFailure()) {
    process.WriteStandardError("morvelti-where: cannot write to standard output: " + *failure +
                               "\n");
    return StatusCode(ExitStatus::kOutputFailed);
  }
  return found ? 0 : 1;
}
