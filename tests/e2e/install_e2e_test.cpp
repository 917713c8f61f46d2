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

TEST(InstallEndToEnd, PutsTheProgramManualAndDocumentsInPlace) {
  TempDir prefix;
  const std::string install = std::string("'") + MORVELTI_CMAKE + "' --install '" +
                              MORVELTI_BUILD_DIR + "' --prefix '" + prefix.path().string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;

  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(prefix.path()))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), prefix.path()).string());
  EXPECT_EQ(files, (std::set<std::string>{
                       "bin/morvelti",
                       "bin/morvelti-where",
                       "share/doc/morvelti/MORVELTI.CFG",
                       "share/doc/morvelti/README.md",
                       "share/doc/morvelti/copyright",
                       "share/man/man1/morvelti.1.gz",
                   }));

  const fs::path source(MORVELTI_SOURCE_DIR);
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

  // The installed morvelti-where knows the source files by itself.
  const std::string address = FormatAddress({"src/run/run_sequence.cpp", 1});
  EXPECT_EQ(CommandOutput("'" + (prefix / "bin/morvelti-where").string() + "' " + address +
                          " /nonexistent"),
            "src/run/run_sequence.cpp:1\n");
}

}  // namespace
}  // namespace morvelti
