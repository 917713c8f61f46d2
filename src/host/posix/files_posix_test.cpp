// The POSIX host's own calls on a real directory, where what they refuse
// is the system's to show.
#include "host/posix/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../tests/support/temp_dir.h"
#include "host/dos_error.h"

namespace morvelti::host {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A file is written in place only where that writes it alone: a plain
// file of one name, of the owner asked for, reached by no link; a FIFO
// refuses at once, with no wait for a reader.
TEST(PosixOpenInPlace, WritesOnlyAPlainFileOfOneNameAndTheOwnerAskedFor) {
  TempDir dir;
  const FileOwner mine{static_cast<unsigned>(geteuid()), static_cast<unsigned>(getegid())};
  struct Case {
    const char* what;
    void (*lay_out)(const fs::path& header, const fs::path& other);
    std::optional<FileOwner> owner;
    bool opens;
  } cases[] = {
      {"a plain file", [](const fs::path&, const fs::path&) {}, mine, true},
      {"a plain file, where no owner is asked", [](const fs::path&, const fs::path&) {},
       std::nullopt, true},
      {"another owner than asked", [](const fs::path&, const fs::path&) {},
       FileOwner{mine.user + 1, mine.group}, false},
      {"another group than asked", [](const fs::path&, const fs::path&) {},
       FileOwner{mine.user, mine.group + 1}, false},
      {"a link to a plain file",
       [](const fs::path& header, const fs::path& other) {
         fs::remove(header);
         fs::create_symlink(other, header);
       },
       mine, false},
      {"a file with another name",
       [](const fs::path& header, const fs::path& other) {
         fs::remove(other);
         fs::create_hard_link(header, other);
       },
       mine, false},
      {"a FIFO",
       [](const fs::path& header, const fs::path&) {
         fs::remove(header);
         ASSERT_EQ(mkfifo(header.c_str(), 0666), 0);
       },
       mine, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path header = dir / "FL00001.ASC";
    const fs::path other = dir / "other.txt";
    fs::remove(header);
    WriteFile(header, "old bytes");
    WriteFile(other, "old bytes");
    c.lay_out(header, other);
    PosixHostFiles host;
    FileHandle handle = -1;
    const DosError error = host.OpenInPlace(header.string(), c.owner, &handle);
    if (!c.opens) {
      EXPECT_EQ(error, kDosAccessDenied);
      EXPECT_EQ(ReadFile(other), "old bytes");
      continue;
    }
    ASSERT_EQ(error, kDosOk);
    std::size_t written = 0;
    ASSERT_EQ(host.Write(handle, "new", 3, &written), kDosOk);
    EXPECT_EQ(ReadFile(header), "new bytes");  // over the old, nothing cut
    ASSERT_EQ(host.CutTo(handle, 3), kDosOk);
    EXPECT_EQ(host.Close(handle), kDosOk);
    EXPECT_EQ(ReadFile(header), "new");
  }
}

}  // namespace
}  // namespace morvelti::host
