#pragma once

// src/areas: probing paths, counting the file areas of an area directory,
// and the area scan that decides how many area directories a run takes.

#include <functional>
#include <optional>
#include <string_view>

#include "stop/run_control.h"

namespace morvelti {

// The lines the area scan shows: for an area directory that is a file, and
// for a first area directory that is missing, when the BasePath exists and
// when it does not.
inline constexpr std::string_view kAreaIsFileMessage = "SHIT1";
inline constexpr std::string_view kNoFirstAreaMessage =
    "CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING";
inline constexpr std::string_view kNoFirstAreaPathMessage = "AREA1 NOT FOUND, ABORTING";

// The area scan's rule, which the run follows and `morvelti --check` asks:
// area directories 1 to kLastArea are probed one after another. A directory
// counts; a readable file is shown with kAreaIsFileMessage and skipped, and
// so is any other result, without a line; the first missing one ends the
// scan with the AreaCount of the areas before it, counted or not. A missing
// first area directory ends the run instead, after its line. A scan that
// meets no missing area directory comes to the last one that counted.
class AreaScanRule {
 public:
  enum class Effect : unsigned char {
    kCounts,    // an area directory
    kSkipped,   // there, but no area directory
    kEndsScan,  // missing: the scan is over
    kEndsRun,   // the first area directory missing: the run is over
  };
  struct Step {
    Effect effect;
    std::string_view line;  // the line the run shows for it, or empty
  };

  // What the scan makes of ProbePath's `result` for area directory `area`,
  // the one after the area last taken (1 first).
  Step Take(int area, short result);

  // The AreaCount of the areas taken so far.
  short area_count() const { return area_count_; }

 private:
  short area_count_ = 0;
};

// Writes one message line on the console at the cursor.
using LineWriter = std::function<void(std::string_view)>;

// Probes BasePath + "AREA1" ... "AREA10" and returns the AreaCount, or
// nullopt when the first area directory is missing and the run must end
// (after its message line).
std::optional<short> RunAreaScan(RunControl& run, std::string_view base_path,
                                 const LineWriter& write_line);

}  // namespace morvelti
