#include "areas/area_scan.h"

#include <string>

#include "areas/board_layout.h"
#include "areas/path_probe.h"
#include "stop/compose_text.h"

namespace morvelti {

namespace {

// Area 1 shares the unlabelled stretch of the configuration; area 2 is
// line 100 and areas 3 to 10 are lines 150 to 157.
int ProbeLabel(int area) {
  if (area == 1) return 0;
  if (area == 2) return 100;
  return 147 + area;
}

}  // namespace

AreaScanRule::Step AreaScanRule::Take(int area, short result) {
  if (result == kProbeDirectory) {
    area_count_ = static_cast<short>(area);
    return {Effect::kCounts, {}};
  }
  if (result == kProbeFileNotFound || result == kProbePathNotFound) {
    if (area == 1) {
      return {Effect::kEndsRun,
              result == kProbeFileNotFound ? kNoFirstAreaMessage : kNoFirstAreaPathMessage};
    }
    area_count_ = static_cast<short>(area - 1);
    return {Effect::kEndsScan, {}};
  }
  return {Effect::kSkipped, result == kProbeReadableFile ? kAreaIsFileMessage : std::string_view()};
}

std::optional<short> RunAreaScan(RunControl& run, std::string_view base_path,
                                 const LineWriter& write_line) {
  AreaScanRule scan;
  for (int area = 1;; ++area) {
    if (area <= kLastArea) run.SetLineLabel(ProbeLabel(area));
    run.PollBreak();
    if (area > kLastArea) break;

    short result = 0;
    run.PollBreak();
    const std::string probe_path = ComposeText({base_path, kAreaPrefix, AreaNumber(area)});
    std::optional<LookupFailure> failure;
    ProbePath(run.files().seam(), probe_path, result, &failure);
    if (failure) run.NoteFailure(DescribeLookupFailure(*failure));

    const AreaScanRule::Step step = scan.Take(area, result);
    if (!step.line.empty()) {
      run.PollBreak();
      write_line(step.line);
    }
    if (step.effect == AreaScanRule::Effect::kEndsRun) {
      run.NoteNoFirstArea(base_path, probe_path);
      return std::nullopt;
    }
    if (step.effect == AreaScanRule::Effect::kEndsScan) break;
  }
  return scan.area_count();
}

}  // namespace morvelti
