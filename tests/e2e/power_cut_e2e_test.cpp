// Power cuts on a real ext4 file system: a small image on a loop device,
// mounted with noauto_da_alloc (no help from the file system for files
// replaced by a rename), cut off with the shutdown ioctl that drops what
// the journal has not yet written, then mounted again. Needs root, loop
// devices, mount and mkfs.ext4; skipped where the machine has none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "../support/board.h"
#include "../support/run_program.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"

// From the kernel's ext4 header, which user space does not get.
#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, std::uint32_t)
#endif
#ifndef EXT4_GOING_FLAGS_NOLOGFLUSH
#define EXT4_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ExpectedHeader;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int kAreas = 3;
constexpr int kFileAreas[kAreas] = {100, 100, 1000};

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class PowerCut : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an ext4 image";
    image_ = dir_ / "disk.img";
    mount_point_ = dir_ / "mnt";
    fs::create_directory(mount_point_);
    if (!Shell("truncate -s 96M '" + image_.string() + "'") ||
        !Shell("mkfs.ext4 -q -F '" + image_.string() + "'"))
      GTEST_SKIP() << "no mkfs.ext4 to make an ext4 image";
    if (!Mount()) GTEST_SKIP() << "cannot mount an ext4 image on a loop device here";
    board_ = mount_point_ / "board";
    base_path_ = board_.string() + "/";
    for (int area = 1; area <= kAreas; ++area)
      for (int i = 1; i <= kFileAreas[area - 1]; ++i)
        WriteFile(board_ / ("AREA" + std::to_string(area)) / ("FLT" + std::to_string(i) + ".BBS"),
                  "");
  }

  void TearDown() override {
    if (mounted_) Shell("umount '" + mount_point_.string() + "'");
  }

  bool Mount() {
    mounted_ = Shell("mount -t ext4 -o loop,noauto_da_alloc '" + image_.string() + "' '" +
                     mount_point_.string() + "'");
    return mounted_;
  }

  // Cuts the power: what the journal holds that is not yet on the disk is
  // lost, and every later write fails.
  void CutPower() {
    int fd = open(mount_point_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::uint32_t flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
    ASSERT_EQ(ioctl(fd, EXT4_IOC_SHUTDOWN, &flags), 0);
    close(fd);
  }

  // Mounts the file system again, as after a reboot.
  void Remount() {
    ASSERT_TRUE(Shell("umount '" + mount_point_.string() + "'"));
    mounted_ = false;
    ASSERT_TRUE(Mount());
  }

  // A run with `title` from a working directory outside the image.
  fs::path Node(const std::string& title) {
    fs::path node = dir_ / ("node-" + std::to_string(nodes_++));
    WriteFile(node / "MORVELTI.CFG", ConfigText(base_path_, title));
    return node;
  }

  // Every header file: how many hold each title whole; any other contents
  // fail the test.
  std::map<std::string, int> Census(const std::vector<std::string>& titles) {
    std::map<std::string, int> census;
    for (int area = 1; area <= kAreas; ++area) {
      for (const auto& entry : fs::directory_iterator(board_ / ("AREA" + std::to_string(area)))) {
        std::string name = entry.path().filename().string();
        if (name.rfind("FL0", 0) != 0) continue;
        std::string bytes = ReadFile(entry.path());
        bool whole = false;
        for (const std::string& title : titles)
          if (bytes == ExpectedHeader(base_path_, title)) {
            ++census[title];
            whole = true;
          }
        EXPECT_TRUE(whole) << entry.path() << " holds " << bytes.size() << " bytes";
      }
    }
    return census;
  }

  TempDir dir_;
  fs::path image_, mount_point_, board_;
  std::string base_path_;
  bool mounted_ = false;
  int nodes_ = 0;
};

constexpr int kHeaderFiles = 100 + 100 + 100;  // names repeat above 100

// A run that has ended with status 0 has its header files on the disk, new
// ones and replaced ones alike.
TEST_F(PowerCut, AfterARunThatEndedEveryHeaderFileIsThere) {
  ASSERT_EQ(RunProgram(Node("THE OLD TITLE")).exit_status, 0);
  ASSERT_TRUE(Shell("sync"));
  // AREA2's files are created by the run; AREA1's and AREA3's replaced.
  for (int i = 1; i <= 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FL%05d.ASC", 100 + i);
    fs::remove(board_ / "AREA2" / name);
  }
  ASSERT_TRUE(Shell("sync"));
  ASSERT_EQ(RunProgram(Node("THE NEW TITLE")).exit_status, 0);
  CutPower();
  Remount();
  std::map<std::string, int> census = Census({"THE OLD TITLE", "THE NEW TITLE"});
  EXPECT_EQ(census["THE NEW TITLE"], kHeaderFiles);
  EXPECT_EQ(census["THE OLD TITLE"], 0);
}

// A power cut at any moment of a run leaves each header file with its old
// contents or its new ones, whole; the next run ends normally and leaves
// no temporary file.
TEST_F(PowerCut, AtAnyMomentOfARunEveryHeaderFileIsWholeOldOrNew) {
  ASSERT_EQ(RunProgram(Node("TITLE 0")).exit_status, 0);
  ASSERT_TRUE(Shell("sync"));
  std::random_device seed;
  std::mt19937 random(seed());
  for (int round = 1; round <= 3; ++round) {
    const std::string old_title = "TITLE " + std::to_string(round - 1);
    const std::string new_title = "TITLE " + std::to_string(round);
    const int delay_ms = std::uniform_int_distribution<int>(0, 300)(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", cut after " +
                 std::to_string(delay_ms) + " ms");
    fs::path node = Node(new_title);
    // Nothing of the run's own goes onto the disk that is cut.
    testing_support::StartOptions quiet;
    quiet.stdout_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    quiet.stderr_fd = STDERR_FILENO;
    testing_support::StartedProgram run(node, quiet);
    close(quiet.stdout_fd);
    // The cut comes whenever it comes: what is checked holds at any moment.
    // Just before it, another program syncs a file of its own, which
    // commits the journal (the renames so far among it) without the data
    // of files that nobody synced.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    int other = open((mount_point_ / "other.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(write(other, "x", 1), 1);
    fsync(other);
    close(other);
    CutPower();
    ASSERT_TRUE(run.Finish(std::chrono::minutes(2)));
    Remount();
    std::map<std::string, int> census = Census({old_title, new_title});
    EXPECT_EQ(census[old_title] + census[new_title], kHeaderFiles);

    testing_support::ProgramResult next = RunProgram(Node(new_title));
    EXPECT_EQ(next.exit_status, 0) << next.output;
    for (int area = 1; area <= kAreas; ++area)
      for (const auto& entry : fs::directory_iterator(board_ / ("AREA" + std::to_string(area))))
        EXPECT_EQ(entry.path().filename().string().find("morvelti-new"), std::string::npos)
            << entry.path();
    EXPECT_EQ(Census({new_title})[new_title], kHeaderFiles);
    ASSERT_TRUE(Shell("sync"));
  }
}

}  // namespace
}  // namespace morvelti
