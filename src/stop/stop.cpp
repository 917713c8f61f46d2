#include "stop/stop.h"

namespace morvelti {

namespace {
constexpr std::string_view kModuleName = "MORVELTI";
}

void StopWithError(int code, CallSite site) { DeliverStop(Stop::Error(code, site)); }

std::optional<Stop> StopOf(const std::function<void()>& steps) {
  class Keep final : public StopEnding {
   public:
    ExitStatus EndStoppedRun(const Stop& stop) override {
      stop_ = stop;
      return ExitStatus::kError;
    }
    std::optional<Stop> stop_;
  } keep;
  RunUntilStopped(keep, [&steps] {
    steps();
    return ExitStatus::kNormal;
  });
  return keep.stop_;
}

std::string FormatReport(int code, int line_label, const CallSite& site) {
  std::string report = "\r\n";
  report += ErrorMessage(code);
  report += " in ";
  if (line_label != 0) {
    report += "line ";
    report += std::to_string(line_label);
    report += " of ";
  }
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += FormatAddress(site);
  report += "\r\n";
  return report;
}

}  // namespace morvelti
