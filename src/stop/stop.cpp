#include "stop/stop.h"

namespace morvelti {

namespace {
constexpr std::string_view kModuleName = "MORVELTI";
}

void StopWithError(ErrorCode code, CallSite site) { DeliverStop(Stop::Error(code, site)); }

void KeyPrompt(host::Process& process, host::Keyboard& keyboard) {
  process.WriteStandardOutput("\r\nHit any key to return to system");
  keyboard.Pause(std::chrono::milliseconds(500));
  keyboard.DiscardKeys();
  keyboard.WaitForKeyOrBreak();
  process.WriteStandardOutput("\r\n");
}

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

std::string FormatReport(ErrorCode code, int line_label, const CallSite& site) {
  char buffer[kReportCapacity];
  return std::string(buffer, FormatReport(code, line_label, site, buffer));
}

std::size_t FormatReport(ErrorCode code, int line_label, const CallSite& site, char* buffer) {
  std::size_t size = 0;
  auto put = [&](std::string_view text) {
    for (char c : text)
      if (size < kReportCapacity) buffer[size++] = c;
  };
  put("\r\n");
  put(ErrorMessage(code));
  put(" in ");
  if (line_label != 0) {
    char digits[12];
    std::size_t first = sizeof digits;
    for (auto value = static_cast<unsigned>(line_label); value != 0; value /= 10)
      digits[--first] = static_cast<char>('0' + value % 10);
    put("line ");
    put(std::string_view(digits + first, sizeof digits - first));
    put(" of ");
  }
  put("module ");
  put(kModuleName);
  put(" at address ");
  put(FormatAddress(site));  // nine bytes: no heap
  put("\r\n");
  return size;
}

}  // namespace morvelti
