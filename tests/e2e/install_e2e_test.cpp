// The install tree: `cmake --install` of this build into a fresh prefix.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "../support/board.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"
#include "stop/call_site.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandOutput;

fs::path SourceDir() { return MORVELTI_SOURCE_DIR; }
using testing_support::ReadFile;
using testing_support::TempDir;

// Where the programs' source is installed, for morvelti-where.
const std::string kInstalledSource = "share/morvelti/src/";

// Every file under `root`, relative to it, but those of the installed
// source; `source` gets those, relative to the installed source.
std::set<std::string> FilesUnder(const fs::path& root, std::set<std::string>* source = nullptr) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    const std::string file = fs::relative(entry.path(), root).string();
    const std::size_t at = file.find(kInstalledSource);
    if (at == std::string::npos) {
      files.insert(file);
    } else if (source != nullptr) {
      source->insert(file.substr(at + kInstalledSource.size()));
    }
  }
  return files;
}

// The value of the line "NAME=VALUE" in a unit file; empty when none.
std::string UnitValue(const std::string& unit, const std::string& name) {
  std::istringstream in(unit);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  return {};
}

// The program a unit's ExecStart starts: its first word.
std::string ExecProgram(const std::string& unit) {
  const std::string command = UnitValue(unit, "ExecStart");
  return command.substr(0, command.find(' '));
}

// The command of the one crontab line of `crontab`: the line that is no
// comment, without its five time fields.
std::string CrontabCommand(const std::string& crontab) {
  std::istringstream in(crontab);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    std::string command;
    std::getline(fields, command);
    return command.substr(command.find_first_not_of(' '));
  }
  return {};
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Whether `text` holds `path`, as a built file would that names it.
bool Holds(const std::string& text, const fs::path& path) {
  return text.find(fs::weakly_canonical(path).string()) != std::string::npos;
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
  const std::string install = std::string("'") + MORVELTI_CMAKE + "' --install '" +
                              MORVELTI_BUILD_DIR + "' --prefix '" + prefix.path().string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;

  std::set<std::string> installed_source;
  EXPECT_EQ(FilesUnder(prefix.path(), &installed_source), kInstalled);
  // The programs' own source files, every host's, but no test and no fake.
  for (const char* file : {"run/run_sequence.cpp", "stop/call_site.h", "host/dos/start.cpp",
                           "host/win32/files.cpp", "entry/main.cpp"})
    EXPECT_EQ(installed_source.count(file), 1u) << file;
  for (const std::string& file : installed_source) {
    EXPECT_EQ(file.find("_test"), std::string::npos) << file;
    EXPECT_EQ(file.find("fake"), std::string::npos) << file;
  }

  const fs::path source = SourceDir();
  EXPECT_EQ(ReadFile(prefix / "share/doc/morvelti/MORVELTI.CFG"),
            ReadFile(source / "examples/board/MORVELTI.CFG"));
  EXPECT_EQ(ReadFile(prefix / "share/doc/morvelti/README.md"), ReadFile(source / "README.md"));
  EXPECT_EQ(ReadFile(prefix / "share/doc/morvelti/copyright").rfind("Format: ", 0), 0u);

  const std::string manual =
      CommandOutput("gzip -dc '" + (prefix / "share/man/man1/morvelti.1.gz").string() + "'");
  EXPECT_EQ(manual, ReadFile(source / "doc/morvelti.1"));
  for (const char* part : {".SH SEE ALSO", "\\-\\-check", "\\-\\-preview", "\\-\\-help",
                           "\\-\\-version", ".B 64", "morvelti\\-where"})
    EXPECT_NE(manual.find(part), std::string::npos) << part;

  EXPECT_EQ(CommandOutput("gzip -dc '" +
                          (prefix / "share/man/man1/morvelti-where.1.gz").string() + "'"),
            ReadFile(source / "doc/morvelti-where.1"));

  // The installed morvelti-where knows the source files by itself, and
  // shows the line's text from the installed source; without a source that
  // holds the file it says so.
  const std::string where = "'" + (prefix / "bin/morvelti-where").string() + "' ";
  const std::string address = FormatAddress({"src/run/run_sequence.cpp", 1});
  const std::string text = ReadFile(source / "src/run/run_sequence.cpp");
  const std::string first_line = text.substr(0, text.find('\n'));
  EXPECT_EQ(CommandOutput(where + address + " 2>&1"),
            "src/run/run_sequence.cpp:1: " + first_line + "\n");
  EXPECT_EQ(CommandOutput(where + address + " /nonexistent 2>&1"),
            "src/run/run_sequence.cpp:1\nmorvelti-where: no source of src/run/run_sequence.cpp "
            "in /nonexistent, so the line's text is not shown\n");
  fs::remove_all(prefix / "share/morvelti");
  EXPECT_EQ(CommandOutput(where + address + " 2>/dev/null"), "src/run/run_sequence.cpp:1\n");
  EXPECT_NE(CommandOutput(where + address + " 2>&1 >/dev/null").find(
                "morvelti-where: no source of src/run/run_sequence.cpp in " +
                (prefix / "share/morvelti").string()),
            std::string::npos);
  EXPECT_EQ(std::system((where + "8E3A >/dev/null 2>&1").c_str()), 64 << 8);
}

// The programs of this build, with their debugging information, name no
// path of the checkout they were built from.
TEST(InstallEndToEnd, TheBuiltProgramsHoldNoPathOfTheCheckout) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build: UndefinedBehaviorSanitizer names each source file by its "
                  "full path, which -ffile-prefix-map does not reach; the build that is installed "
                  "has no sanitizer";
#endif
  for (const fs::path& program : {fs::path(MORVELTI_BINARY),
                                 fs::path(MORVELTI_BUILD_DIR) / "morvelti-where"}) {
    const std::string bytes = ReadFile(program);
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_FALSE(Holds(bytes, SourceDir())) << program;
  }
}

// The installed crontab line and systemd service start the installed
// program as they stand: cron's environment has PATH=/usr/bin:/bin and
// little else, and the log directory need not be there yet.
TEST(InstallEndToEnd, TheInstalledExamplesStartTheInstalledProgram) {
  TempDir prefix;
  const std::string install = std::string("'") + MORVELTI_CMAKE + "' --install '" +
                              MORVELTI_BUILD_DIR + "' --prefix '" + prefix.path().string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  const fs::path examples = prefix / "share/doc/morvelti/examples";

  const std::string unit = ReadFile(examples / "morvelti.service");
  EXPECT_EQ(ExecProgram(unit), (prefix / "bin/morvelti").string());
  EXPECT_EQ(access(ExecProgram(unit).c_str(), X_OK), 0) << unit;
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
    // Its manual page is found where the install put it.
    const std::string verify = "MANPATH='" + (prefix / "share/man").string() +
                               "' systemd-analyze verify '" +
                               (examples / "morvelti.service").string() + "' 2>&1";
    EXPECT_EQ(CommandOutput(verify), "");
  }

  // The crontab line on a board on drive C:, with the paths it names moved
  // into the test's directory.
  TempDir dir;
  const fs::path drive = dir / "drive_c";
  testing_support::MakeBoard(drive / "EZY", "C:\\EZY\\FILES\\", {{"FILES/AREA1", 2}});
  std::string command = CrontabCommand(ReadFile(examples / "crontab"));
  ASSERT_NE(command.find(" " + (prefix / "bin/morvelti").string() + " "), std::string::npos)
      << command;
  command = Replaced(Replaced(command, "/srv/dosemu/drive_c", drive.string()), "/var/log/morvelti",
                     (dir / "log").string());
  testing_support::WriteFile(dir / "command", command);
  const std::string cron = "env -i PATH=/usr/bin:/bin sh -c \"$(cat '" + (dir / "command").string() +
                           "')\" >'" + (dir / "cron.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(cron.c_str()), 0) << ReadFile(dir / "cron.out");
  EXPECT_EQ(ReadFile(dir / "cron.out"), "");
  EXPECT_EQ(testing_support::HeaderFiles(drive / "EZY/FILES/AREA1",
                                         testing_support::ExpectedHeader("C:\\EZY\\FILES\\")),
            (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC"}));
  // Each run's log ends in a line of its own with the time and the status.
  const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}";
  EXPECT_TRUE(std::regex_match(ReadFile(dir / "log/morvelti.log"),
                               std::regex("\n" + stamp + " morvelti: exit status 0\n")))
      << ReadFile(dir / "log/morvelti.log");

  fs::rename(drive / "EZY/FILES/AREA1", drive / "EZY/FILES/OTHER");
  ASSERT_EQ(std::system(cron.c_str()), 0) << ReadFile(dir / "cron.out");
  EXPECT_TRUE(std::regex_match(
      ReadFile(dir / "log/morvelti.log"),
      std::regex("\n" + stamp + " morvelti: exit status 0\n"
                 "morvelti: CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING\n\n" +
                 stamp + " morvelti: exit status 2\n")))
      << ReadFile(dir / "log/morvelti.log");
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
  const std::string make = "make -C '" + std::string(MORVELTI_SOURCE_DIR) + "' BUILD='" +
                           (dir / "build").string() + "' JOBS=4 PREFIX=/usr DESTDIR='" +
                           root.string() + "' ";
  ASSERT_EQ(std::system((make + "install >'" + (dir / "install.log").string() + "' 2>&1").c_str()), 0)
      << ReadFile(dir / "install.log");
  std::set<std::string> expected;
  for (const std::string& file : kInstalled) expected.insert("usr/" + file);
  expected.insert("usr/bin/other-program");
  EXPECT_EQ(FilesUnder(root), expected);
  // The examples start the program where this install put it.
  const fs::path examples = root / "usr/share/doc/morvelti/examples";
  EXPECT_EQ(ExecProgram(ReadFile(examples / "morvelti.service")), "/usr/bin/morvelti");
  EXPECT_NE(CrontabCommand(ReadFile(examples / "crontab")).find(" /usr/bin/morvelti -C "),
            std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(root / "usr/bin/morvelti"));
  // Reproducible: no program, built or installed, holds the path of the
  // checkout or of the build directory (the debugging information of the
  // built ones included).
  for (const fs::path& program : {dir / "build/morvelti", dir / "build/morvelti-where",
                                  root / "usr/bin/morvelti", root / "usr/bin/morvelti-where"}) {
    const std::string bytes = ReadFile(program);
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_FALSE(Holds(bytes, SourceDir())) << program;
    EXPECT_FALSE(Holds(bytes, dir / "build")) << program;
  }
  // Stripped, as the package is: no symbol table left.
  if (std::system("command -v readelf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(CommandOutput("readelf -S '" + (root / "usr/bin/morvelti").string() + "'")
                  .find(".symtab"),
              std::string::npos);
  }

  ASSERT_EQ(std::system((make + "uninstall >'" + (dir / "uninstall.log").string() + "' 2>&1").c_str()), 0)
      << ReadFile(dir / "uninstall.log");
  EXPECT_EQ(FilesUnder(root), (std::set<std::string>{"usr/bin/other-program"}));
  EXPECT_FALSE(fs::exists(root / "usr/share/doc/morvelti"));
  EXPECT_FALSE(fs::exists(root / "usr/share/morvelti"));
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
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << ReadFile(dir / "cpack.log");
  // Errors and warnings only: E: and W: lines.
  const std::string tags = CommandOutput("lintian --tag-display-limit 0 '" + deb + "' 2>/dev/null");
  EXPECT_EQ(tags, "");
  // The package's service starts the program where the package puts it.
  const std::string unit = CommandOutput("dpkg-deb --fsys-tarfile '" + deb +
                                         "' | tar -xOf - ./usr/share/doc/morvelti/examples/morvelti.service");
  EXPECT_EQ(ExecProgram(unit), "/usr/bin/morvelti") << unit;
  EXPECT_NE(CommandOutput("dpkg-deb -c '" + deb + "'").find(" ./usr/bin/morvelti\n"),
            std::string::npos);
}

}  // namespace
}  // namespace morvelti
