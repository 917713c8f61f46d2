// Header files of a board that belongs to another user than the run's: a
// replacement keeps the old file's owner, group and bits, by giving them to
// its new file where the run may, or by writing over the old file in place
// where it may not; and a run that may write nothing says why. Root runs
// the test and lays each board out; the runs of another user go through
// setpriv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../support/board.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeBoard;
using testing_support::ReadFile;
using testing_support::StartedProgram;
using testing_support::StartOptions;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
// A group that no user of the system need be in.
constexpr gid_t kSpareGroup = 4242;

struct Owner {
  uid_t uid;
  gid_t gid;
};

// What a run leaves of a file: its owner, group, bits and inode (a file
// written in place keeps its inode, a replacement gets a new one).
struct Facts {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  ino_t inode = 0;
};

Facts FactsOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return Facts{st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino};
}

void SetFacts(const fs::path& path, Owner owner, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), owner.uid, owner.gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

class OwnerKept : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    if (!fs::exists(kSetpriv)) GTEST_SKIP() << "no setpriv";
    const auto nobody = testing_support::NobodyUser();
    if (!nobody) GTEST_SKIP() << "no user nobody";
    nobody_ = Owner{nobody->first, nobody->second};
    fs::permissions(dir_.path(), fs::perms(0755));
    program_ = testing_support::ProgramCopyForUser(dir_.path(), nobody_.uid, nobody_.gid);
    if (!program_) GTEST_SKIP() << "user nobody may not run a copy of the program in " << dir_.path();
  }

  // As root, or through setpriv as nobody with the supplementary groups
  // `groups` (none when empty).
  std::optional<testing_support::ProgramEnd> Run(const fs::path& board, bool as_nobody,
                                                 const std::vector<gid_t>& groups = {}) {
    StartOptions options;
    if (as_nobody) {
      std::string group_list;
      for (gid_t group : groups) group_list += (group_list.empty() ? "" : ",") + std::to_string(group);
      options.program = kSetpriv;
      options.name = "setpriv";
      options.arguments = {"--reuid=" + std::to_string(nobody_.uid),
                           "--regid=" + std::to_string(nobody_.gid),
                           groups.empty() ? "--clear-groups" : "--groups=" + group_list,
                           program_->string()};
    }
    StartedProgram program(board, options);
    return program.Finish();
  }

  TempDir dir_;
  Owner nobody_{};
  std::optional<fs::path> program_;
};

// Each board has one area of two file areas, laid out as the case says,
// both header files alike; the run is root's or nobody's.
TEST_F(OwnerKept, EveryHeaderFileKeepsItsOwnerGroupAndBits) {
  const Owner root{0, 0};
  const Owner spare{nobody_.uid, kSpareGroup};
  enum class Kept { kReplaced, kInPlace };
  struct Case {
    const char* what;
    bool as_nobody;
    std::vector<gid_t> groups;
    Owner area_owner;
    mode_t area_mode;
    Owner header_owner;
    mode_t header_mode;
    Kept kept;
  } cases[] = {
      {"root's run, nobody's 0600 files", false, {}, root, 0755, nobody_, 0600, Kept::kReplaced},
      {"root's run, nobody's 0640 files", false, {}, root, 0755, nobody_, 0640, Kept::kReplaced},
      {"root's run, nobody's area directory", false, {}, nobody_, 0755, nobody_, 0644,
       Kept::kReplaced},
      {"nobody's run of nobody's board", true, {}, nobody_, 0755, nobody_, 0640,
       Kept::kReplaced},
      {"nobody's run, files of a group it is in", true, {kSpareGroup}, nobody_, 0755, spare, 0660,
       Kept::kReplaced},
      {"nobody's run, files of a group it is not in", true, {}, nobody_, 0755, spare, 0660,
       Kept::kInPlace},
      {"nobody's run, root's 0666 files in a sticky shared directory", true, {}, root, 01777,
       root, 0666, Kept::kInPlace},
  };
  const std::string expected = testing_support::ExpectedHeader("EZY\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path board = dir_ / "board";
    fs::remove_all(board);
    MakeBoard(board, "EZY\\", {{"EZY/AREA1", 2}});
    const fs::path area = board / "EZY" / "AREA1";
    std::vector<Facts> before;
    for (const char* name : {"FL00001.ASC", "FL00002.ASC"}) {
      WriteFile(area / name, std::string(expected.size() + 50, 'x'));  // longer: cut at the end
      SetFacts(area / name, c.header_owner, c.header_mode);
      before.push_back(FactsOf(area / name));
    }
    SetFacts(area, c.area_owner, c.area_mode);

    const auto end = Run(board, c.as_nobody, c.groups);
    ASSERT_TRUE(end) << "the run did not end";
    EXPECT_EQ(end->exit_status, 0) << end->output << end->error_output;
    EXPECT_EQ(end->error_output, "");
    int i = 0;
    for (const char* name : {"FL00001.ASC", "FL00002.ASC"}) {
      SCOPED_TRACE(name);
      const Facts after = FactsOf(area / name);
      EXPECT_EQ(ReadFile(area / name), expected);
      EXPECT_EQ(after.uid, before[i].uid);
      EXPECT_EQ(after.gid, before[i].gid);
      EXPECT_EQ(after.mode, before[i].mode);
      EXPECT_EQ(after.inode == before[i].inode, c.kept == Kept::kInPlace);
      ++i;
    }
    for (const auto& entry : fs::directory_iterator(area))
      EXPECT_EQ(entry.path().filename().string().find(".morvelti-new"), std::string::npos)
          << entry.path();
  }
}

// A run that may not write a header file stops on it with the failing
// call's own reason, and the file (if any) is as it was.
TEST_F(OwnerKept, AHeaderFileTheRunMayNotWriteStopsItWithTheReason) {
  struct Case {
    const char* what;
    mode_t area_mode;
    std::optional<mode_t> header_mode;  // root's header file, when there is one
  } cases[] = {
      {"root's 0644 file in a sticky shared directory", 01777, 0644},
      {"an area directory nobody may not write in", 0755, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path board = dir_ / "board";
    fs::remove_all(board);
    MakeBoard(board, "EZY\\", {{"EZY/AREA1", 2}});
    const fs::path area = board / "EZY" / "AREA1";
    const fs::path header = area / "FL00001.ASC";
    Facts before;
    if (c.header_mode) {
      WriteFile(header, "old");
      SetFacts(header, Owner{0, 0}, *c.header_mode);
      before = FactsOf(header);
    }
    SetFacts(area, Owner{0, 0}, c.area_mode);

    const auto end = Run(board, /*as_nobody=*/true);
    ASSERT_TRUE(end) << "the run did not end";
    EXPECT_EQ(end->exit_status, 1);
    EXPECT_NE(end->output.find("Path/File access error"), std::string::npos) << end->output;
    EXPECT_EQ(end->error_output, "morvelti: cannot replace EZY\\AREA1\\FL00001.ASC (" +
                                     (fs::canonical(area) / "FL00001.ASC").string() +
                                     "): Permission denied\n");
    if (c.header_mode) {
      EXPECT_EQ(ReadFile(header), "old");
      const Facts after = FactsOf(header);
      EXPECT_EQ(after.inode, before.inode);
      EXPECT_EQ(after.mode, before.mode);
    } else {
      EXPECT_FALSE(fs::exists(header));
    }
  }
}

}  // namespace
}  // namespace morvelti
