/*
 * Packs an error code and its call site into a stop for DeliverStop, and separately builds the
 * text that reports such a failure.
 */
#include "run/error_stop.h"

#include "run/stop_delivery.h"

namespace morvelti {

namespace {
constexpr std::string_view kModuleName = "MORVELTI";
}

void StopWithError(int code, CallSite site) {
  // DeliverStop must not come back, as StopWithError is declared noreturn.
  DeliverStop(Stop{Stop::Kind::kError, code, site});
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
