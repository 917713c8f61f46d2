/*
 * Pins down the text of the failure report and the address in it. The address is a segment hashed
 * from the source path and an offset taken from the line number, so the tests check the wording
 * first, then the address of single sites, and last that the real source tree gives no two files
 * the same segment.
 */
#include "run/error_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

namespace morvelti {
namespace {

TEST(FailureReport, HasItsPiecesInOrder) {
  CallSite site{"src/headers/header_file.cpp", 0x42};
  std::string address = FormatAddress(site);
  EXPECT_EQ(FormatReport(kDiskFull, 1200, site),
            "\r\nDisk full in line 1200 of module MORVELTI at address " + address + "\r\n");
  EXPECT_EQ(FormatReport(kFileNotFound, 0, site),
            "\r\nFile not found in module MORVELTI at address " + address + "\r\n");
  // Code 99 has no message of its own and gets the general one.
  EXPECT_EQ(FormatReport(99, 999, site),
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
  // The line number is padded to four hex digits: 0x42 gives 0042.
  EXPECT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{4}:0042"))) << address;
  // The directory the tree was built in does not change the address.
  EXPECT_EQ(FormatAddress({"/home/someone/morvelti/src/headers/header_file.cpp", 0x42}),
            address);
  EXPECT_NE(FormatAddress({"src/config/config_reader.cpp", 0x42}), address);
  EXPECT_NE(FormatAddress({"src/headers/header_file.cpp", 0x43}), address);
  // Here() records this file, relative to the tree.
  EXPECT_EQ(SourceRelativePath(CallSite::Here().file), "src/run/error_stop_test.cpp");
}

TEST(FailureReport, EverySourceFileHasItsOwnSegment) {
  std::map<std::uint16_t, std::string> seen;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(MORVELTI_SOURCE_DIR "/src")) {
    if (entry.path().extension() != ".cpp") continue;
    // Relative to the source directory with forward slashes, the form "src/run/x.cpp" that
    // FormatAddress hashes.
    std::string relative =
        std::filesystem::relative(entry.path(), MORVELTI_SOURCE_DIR).generic_string();
    // A segment has only 16 bits, so a new file's name can clash by chance. The map keeps the
    // first file, which the message then names.
    auto [it, added] = seen.emplace(SegmentOf(relative), relative);
    EXPECT_TRUE(added) << relative << " shares its segment with " << it->second;
  }
  // Fails if the walk found next to nothing, which would let the loop pass unseen.
  EXPECT_GT(seen.size(), 5u);
}

}  // namespace
}  // namespace morvelti
