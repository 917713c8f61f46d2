#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvelti {

// A place in the system's own source: the file (relative to the source tree)
// and the line. Shown in failure reports as a segment:offset address.
struct CallSite {
  std::string_view file;
  std::uint_least32_t line = 0;

  // The compiler's builtins rather than std::source_location, which not
  // every compiler and library pair we build with provides.
  static constexpr CallSite Here(const char* file = __builtin_FILE(),
                                 std::uint_least32_t line = __builtin_LINE()) {
    return CallSite{file, line};
  }
};

// The file part of a source path as the tree names it ("src/run/x.cpp"),
// whatever directory prefix the compiler recorded.
std::string_view SourceRelativePath(std::string_view file);

// The segment of a source file: a 16-bit hash of its relative path, so that
// the same file has the same segment in every build.
std::uint16_t SegmentOf(std::string_view relative_path);

// "SSSS:OOOO": the segment of the file and the line number, in upper-case hex.
std::string FormatAddress(const CallSite& site);

}  // namespace morvelti
