#include "areas/area_scan.h"

#include <string>

#include "areas/board_layout.h"
#include "areas/path_probe.h"
#include "stop/compose_text.h"

namespace morvelti {

namespace {

constexpr std::string_view kAreaIsFileMessage = "SHIT1";
constexpr std::string_view kNoFirstAreaMessage =
    "CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING";
constexpr std::string_view kNoFirstAreaPathMessage = "AREA1 NOT FOUND, ABORTING";

// Area 1 shares the unlabelled stretch of the configuration; area 2 is
// line 100 and areas 3 to 10 are lines 150 to 157.
int ProbeLabel(int area) {
  if (area == 1) return 0;
  if (area == 2) return 100;
  return 147 + area;
}

}  // namespace

std::optional<short> RunAreaScan(RunControl& run, std::string_view base_path,
                                 const LineWriter& write_line) {
  short area_count = 0;
  for (int area = 1;; ++area) {
    if (area <= kLastArea) run.SetLineLabel(ProbeLabel(area));
    run.PollBreak();
    if (area > kLastArea) break;

    short result = 0;
    run.PollBreak();
    const std::string probe_path = ComposeText({base_path, kAreaPrefix, AreaNumber(area)});
    std::optional<LookupFailure> failure;
    ProbePath(run.files(), probe_path, result, &failure);
    if (failure) run.NoteFailure(DescribeLookupFailure(*failure));

    if (result == kProbeReadableFile) {
      run.PollBreak();
      write_line(kAreaIsFileMessage);
    }
    if (result == kProbeDirectory) {
      area_count = static_cast<short>(area);
    } else if (result == kProbeFileNotFound || result == kProbePathNotFound) {
      if (area == 1) {
        run.PollBreak();
        write_line(result == kProbeFileNotFound ? kNoFirstAreaMessage
                                                : kNoFirstAreaPathMessage);
        return std::nullopt;
      }
      return static_cast<short>(area - 1);
    }
  }
  return area_count;
}

}  // namespace morvelti
