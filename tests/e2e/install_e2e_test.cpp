// The install tree: `cmake --install` of this build into a fresh prefix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "../support/temp_dir.h"
#include "../support/tmux.h"
#include "stop/call_site.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandOutput;
using testing_support::ReadFile;
using testing_support::TempDir;

// Every file under `root`, relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  // Directories are left out, so an empty one never shows in the result and has to be checked for
  // separately. A file at root/usr/bin/x comes out as "usr/bin/x", which lets trees under
  // different temporary directories be compared.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

// The tests compare this set for equality, so an extra file fails them just as a missing one does:
// whatever the install rules gain or lose has to change here too. Paths are relative to the
// prefix.
const std::set<std::string> kInstalled = {
    "bin/morvelti",
    "bin/morvelti-where",
    "share/doc/morvelti/MORVELTI.CFG",
    "share/doc/morvelti/README.md",
    "share/doc/morvelti/changelog.gz",
    "share/doc/morvelti/copyright",
    "share/doc/morvelti/examples/NIGHTLY.BAT",
    "share/doc/morvelti/examples/crontab",
    "share/doc/morvelti/examples/dosbox.conf",
    "share/doc/morvelti/examples/morvelti.service",
    "share/doc/morvelti/examples/morvelti.timer",
    "share/man/man1/morvelti-where.1.gz",
    "share/man/man1/morvelti.1.gz",
};

TEST(InstallEndToEnd, PutsTheProgramManualAndDocumentsInPlace) {
  TempDir prefix;
  // The shell runs this line, so the single quotes keep a path with spaces in one piece. Only
  // standard output is dropped; error messages still reach the test log.
  const std::string install = std::string("'") + MORVELTI_CMAKE + "' --install '" +
                              MORVELTI_BUILD_DIR + "' --prefix '" + prefix.path().string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;

  EXPECT_EQ(FilesUnder(prefix.path()), kInstalled);

  const fs::path source(MORVELTI_SOURCE_DIR);
  EXPECT_EQ(ReadFile(prefix / "share/doc/morvelti/MORVELTI.CFG"),
            ReadFile(source / "examples/board/MORVELTI.CFG"));
  EXPECT_EQ(ReadFile(prefix / "share/doc/morvelti/README.md"), ReadFile(source / "README.md"));
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with "Format: ".
  EXPECT_EQ(ReadFile(prefix / "share/doc/morvelti/copyright").rfind("Format: ", 0), 0u);

  const std::string manual =
      CommandOutput("gzip -dc '" + (prefix / "share/man/man1/morvelti.1.gz").string() + "'");
  EXPECT_EQ(manual, ReadFile(source / "doc/morvelti.1"));
  // The page is searched as roff source, where a literal hyphen is written \-, so --check has to
  // be looked for as \-\-check.
  for (const char* part : {".SH SEE ALSO", "\\-\\-check", "\\-\\-preview", "\\-\\-help",
                           "\\-\\-version", ".B 64", "morvelti\\-where"})
    EXPECT_NE(manual.find(part), std::string::npos) << part;

  EXPECT_EQ(CommandOutput("gzip -dc '" +
                          (prefix / "share/man/man1/morvelti-where.1.gz").string() + "'"),
            ReadFile(source / "doc/morvelti-where.1"));

  // The installed morvelti-where knows the source files by itself.
  const std::string address = FormatAddress({"src/run/run_sequence.cpp", 1});
  EXPECT_EQ(CommandOutput("'" + (prefix / "bin/morvelti-where").string() + "' " + address +
                          " /nonexistent"),
            "src/run/run_sequence.cpp:1\n");
}

// make install and make uninstall, as a packager runs them, on a build
// directory of their own so that this build is not touched while its tests
// run.
TEST(InstallEndToEnd, MakeInstallAndUninstallHonourPrefixAndDestdir) {
  if (std::system("command -v make >/dev/null 2>&1") != 0) GTEST_SKIP() << "no make";
  TempDir dir;
  const fs::path root = dir / "root";
  // Left alone by the uninstall: a file of another package in a shared
  // directory.
  testing_support::WriteFile(root / "usr/bin/other-program", "");
  // The trailing space lets a target be appended. DESTDIR goes in front of PREFIX, so bin/morvelti
  // lands in root/usr/bin/morvelti. Install and uninstall share this string because both must name
  // the same tree.
  const std::string make = "make -C '" + std::string(MORVELTI_SOURCE_DIR) + "' BUILD='" +
                           (dir / "build").string() + "' JOBS=4 PREFIX=/usr DESTDIR='" +
                           root.string() + "' ";
  ASSERT_EQ(std::system((make + "install >'" + (dir / "install.log").string() + "' 2>&1").c_str()), 0)
      << ReadFile(dir / "install.log");
  // The whole staged tree is compared, so the names need "usr/" in front and the other package's
  // file has to be expected as well.
  std::set<std::string> expected;
  for (const std::string& file : kInstalled) expected.insert("usr/" + file);
  expected.insert("usr/bin/other-program");
  EXPECT_EQ(FilesUnder(root), expected);
  // Stripped, as the package is: no symbol table left.
  if (std::system("command -v readelf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(CommandOutput("readelf -S '" + (root / "usr/bin/morvelti").string() + "'")
                  .find(".symtab"),
              std::string::npos);
  }

  ASSERT_EQ(std::system((make + "uninstall >'" + (dir / "uninstall.log").string() + "' 2>&1").c_str()), 0)
      << ReadFile(dir / "uninstall.log");
  EXPECT_EQ(FilesUnder(root), (std::set<std::string>{"usr/bin/other-program"}));
  // FilesUnder does not report directories, hence these two checks: the program's own
  // documentation directory must go, while the manual directory, which other packages share, must
  // stay even when empty.
  EXPECT_FALSE(fs::exists(root / "usr/share/doc/morvelti"));
  EXPECT_TRUE(fs::is_directory(root / "usr/share/man/man1"));
}

TEST(InstallEndToEnd, TheDebianPackageIsLintianClean) {
  if (std::system("command -v lintian >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "lintian is not installed";
  if (std::system("command -v cpack >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cpack";
  TempDir dir;
  const std::string pack = "cpack -G DEB --config '" + std::string(MORVELTI_BUILD_DIR) +
                           "/CPackConfig.cmake' -B '" + dir.path().string() + "' >'" +
                           (dir / "cpack.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0) << ReadFile(dir / "cpack.log");
  std::string deb;
  // The package is found by its extension, so the test need not know its full file name. Only the
  // top level is searched, not the directories below it.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << ReadFile(dir / "cpack.log");
  // Errors and warnings only: E: and W: lines.
  const std::string tags = CommandOutput("lintian --tag-display-limit 0 '" + deb + "' 2>/dev/null");
  // A limit of 0 lifts lintian's cap on repeats of one tag, so a failure here prints every one of
  // them.
  EXPECT_EQ(tags, "");
}

}  // namespace
}  // namespace morvelti
