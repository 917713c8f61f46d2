#include "stop/stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <regex>

#include "stop/exit_status_testing.h"

namespace morvelti {
namespace {

TEST(FailureReport, HasItsPiecesInOrder) {
  CallSite site{"src/headers/header_file.cpp", 0x42};
  std::string address = FormatAddress(site);
  EXPECT_EQ(FormatReport(kDiskFull, 1200, site),
            "\r\nDisk full in line 1200 of module MORVELTI at address " + address + "\r\n");
  EXPECT_EQ(FormatReport(kFileNotFound, 0, site),
            "\r\nFile not found in module MORVELTI at address " + address + "\r\n");
  EXPECT_EQ(FormatReport(ErrorCode{99}, 999, site),
            "\r\nUnprintable error in line 999 of module MORVELTI at address " + address +
                "\r\n");
  // The longest message with the longest label: the heap-free form holds it.
  EXPECT_EQ(FormatReport(kPathFileAccessError, 5300, site),
            "\r\nPath/File access error in line 5300 of module MORVELTI at address " +
                address + "\r\n");
}

TEST(FailureReport, AddressNamesTheFileAndLine) {
  CallSite site{"src/headers/header_file.cpp", 0x42};
  std::string address = FormatAddress(site);
  EXPECT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{4}:0042"))) << address;
  // The directory the tree was built in does not change the address.
  EXPECT_EQ(FormatAddress({"/home/someone/morvelti/src/headers/header_file.cpp", 0x42}),
            address);
  EXPECT_NE(FormatAddress({"src/config/config_reader.cpp", 0x42}), address);
  EXPECT_NE(FormatAddress({"src/headers/header_file.cpp", 0x43}), address);
  // Here() records this file, relative to the tree.
  EXPECT_EQ(SourceRelativePath(CallSite::Here().file), "src/stop/stop_test.cpp");
}

TEST(FailureReport, EverySourceFileHasItsOwnSegment) {
  std::map<std::uint16_t, std::string> seen;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(MORVELTI_SOURCE_DIR "/src")) {
    if (entry.path().extension() != ".cpp") continue;
    std::string relative =
        std::filesystem::relative(entry.path(), MORVELTI_SOURCE_DIR).generic_string();
    // On a duplicate segment emplace keeps the earlier entry and gives it back in it, so the
    // failure can name both files that collide.
    auto [it, added] = seen.emplace(SegmentOf(relative), relative);
    EXPECT_TRUE(added) << relative << " shares its segment with " << it->second;
  }
  // A walk that found next to nothing would pass the loop without testing anything; this makes it
  // fail.
  EXPECT_GT(seen.size(), 5u);
}

// The one catch point gives a stop to its ending, turns a failed allocation
// into "Out of string space", and lets a status through untouched.
TEST(RunUntilStopped, EndsAStopThroughItsEnding) {
  // Keeps the stop for inspection and answers with a status that depends on its kind, which shows
  // that the status of RunUntilStopped comes from the ending.
  struct Ending final : StopEnding {
    ExitStatus EndStoppedRun(const Stop& stop) override {
      seen = stop;
      return stop.kind == Stop::Kind::kBreak ? ExitStatus::kBreak : ExitStatus::kError;
    }
    std::optional<Stop> seen;
  };
  {
    Ending ending;
    EXPECT_EQ(RunUntilStopped(ending, [] { return ExitStatus::kNoFirstArea; }),
              ExitStatus::kNoFirstArea);
    EXPECT_FALSE(ending.seen);
  }
  {
    Ending ending;
    // The lambda needs its return type spelt out, since its body returns no value to deduce it
    // from. The call site is the default argument of StopWithError, evaluated here, which is why
    // the address below must name this file.
    EXPECT_EQ(RunUntilStopped(ending, []() -> ExitStatus { StopWithError(kDiskFull); }),
              ExitStatus::kError);
    ASSERT_TRUE(ending.seen);
    EXPECT_EQ(ending.seen->code, kDiskFull);
    EXPECT_EQ(SourceRelativePath(ending.seen->site.file), "src/stop/stop_test.cpp");
  }
  {
    Ending ending;
    EXPECT_EQ(RunUntilStopped(ending, []() -> ExitStatus { DeliverStop(Stop::Break()); }),
              ExitStatus::kBreak);
  }
  {
    Ending ending;
    // A bare bad_alloc carries no code or call site, so the catch point has to make up the Stop
    // that the ending sees.
    RunUntilStopped(ending, []() -> ExitStatus { throw std::bad_alloc(); });
    ASSERT_TRUE(ending.seen);
    EXPECT_EQ(ending.seen->code, kOutOfStringSpace);
  }
}

TEST(StopOf, GivesTheStopThatEndedTheSteps) {
  // Steps that run to their end give nullopt, which converts to false.
  EXPECT_FALSE(StopOf([] {}));
  std::optional<Stop> stop = StopOf([] { StopWithError(kPathNotFound); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->kind, Stop::Kind::kError);
  EXPECT_EQ(stop->code, kPathNotFound);
  stop = StopOf([] { DeliverStop(Stop::Break()); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->kind, Stop::Kind::kBreak);
}

}  // namespace
}  // namespace morvelti
