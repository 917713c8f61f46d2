#include "run/run_sequence.h"

#include "areas/area_scan.h"
#include "config/config_reader.h"
#include "console/title_banner.h"
#include "headers/area_passes.h"
#include "run/board_lock.h"
#include "run/break_poll.h"
#include "stop/dos_error_codes.h"
#include "stop/run_control.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

constexpr int kComposeLabel = 999;
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDiagnosticPrefix = "morvelti: ";

class Run final : public StopEnding {
 public:
  explicit Run(RunHost& host)
      : host_(host),
        control_(host.files, host.finished_files_waiting),
        interactive_(host.process.StandardStreamsAreTerminals()) {
    // One poll for the run's steps and the console's: one copy of its code.
    auto poll = [this] {
      if (host_.break_poll != nullptr) {
        host_.break_poll(host_.break_poll_state);
      } else {
        PollBreak(host_.keyboard, host_.console);
      }
    };
    control_.SetBreakPoll(poll);
    host_.console.SetBeforeStep(poll);
    control_.SetQuietCount(host.quiet_count);
    host_.console.SetQuietCount(host.quiet_count);
  }

  ExitStatus Go() {
    return RunUntilStopped(*this, [this] { return TellOnStandardError(Phases()); });
  }

 private:
  // After every ending: a run that could not look at every area directory
  // did not do all its work, even though it ended normally; a stop on a
  // file names the file, which the report does not. These lines go to
  // standard error once the terminal has been given back.
  ExitStatus TellOnStandardError(ExitStatus status) {
    if (!control_.failed()) return status;
    if (status == ExitStatus::kNormal) status = ExitStatus::kLookupFailed;
    if (control_.failures().empty()) return status;
    if (host_.terminal != nullptr) host_.terminal->Restore();
    for (const std::string& line : control_.failures())
      host_.process.WriteStandardError(std::string(kDiagnosticPrefix) + line + "\n");
    return status;
  }

  ExitStatus EndStoppedRun(const Stop& stop) override {
    // Every header file finished before a stop is put in place before the
    // report says that the run has ended. One whose install fails gives
    // its report the line label of that file; the stop's stays its own.
    stop_label_ = control_.line_label();
    const host::DosError install_error = control_.InstallFinishedFiles();
    if (stop.kind == Stop::Kind::kBreak) {
      host_.keyboard.DiscardKeys();
      WriteAtCursor(kBreakText);
      ReportFailedInstall(install_error);
      CommonEnding(/*row_open=*/true);
      return TellOnStandardError(ExitStatus::kBreak);
    }
    Report(stop.code, stop.site);
    ReportFailedInstall(install_error);
    CommonEnding(/*row_open=*/false);
    return TellOnStandardError(ExitStatus::kError);
  }

  ExitStatus Phases() {
    console::Console& console = host_.console;
    control_.SetLineLabel(0);
    DrawTitleBanner(console);

    state_.config = ReadConfiguration(control_, host_.config_texts);
    // Paths are made from the BasePath in the program's own memory.
    std::string base_path_copy;
    const std::string_view base_path = state_.config.base_path().View(base_path_copy);
    std::optional<short> area_count = RunAreaScan(control_, base_path, ScanLineWriter());
    if (!area_count) {
      console.Refresh(true);
      return ExitStatus::kNoFirstArea;
    }
    state_.area_count = *area_count;
    // The scan only looks; nothing is written before the area directories
    // that will be written in are this run's alone.
    BoardWait& wait = host_.board_wait;
    wait.screen = &console;
    wait.standard_error = host_.terminal == nullptr ? &host_.process : nullptr;
    if (!WaitForBoard(control_, host_.keyboard, base_path, state_.area_count, wait)) {
      // Another run kept the board: the report of a locked file (DOS error
      // 33) in the lock's own line, and the common ending of a stop.
      Report(kPermissionDenied, CallSite::Here(), control_.line_label());
      CommonEnding(/*row_open=*/false);
      return ExitStatus::kBoardLocked;
    }

    control_.SetLineLabel(kComposeLabel);
    control_.PollBreak();
    state_.header = ComposeHeaderTemplate(state_.config, host_.header_texts);

    const HeldText& title = state_.config.system_title();
    console::ProgressPanel panel;
    RunAreaPasses(control_, base_path, state_.area_count, state_.header,
                  [&console, &title, &panel](int pass, std::string_view area_path,
                                             short count, short index) {
                    panel.Show(console, pass, area_path, count, index, title);
                  });
    console.Refresh(true);
    return ExitStatus::kNormal;
  }

  // The area scan's lines go on the console; without a screen they would be
  // lost, so they also go to standard error, one "morvelti: LINE" each.
  LineWriter ScanLineWriter() {
    return [this](std::string_view line) {
      host_.console.WriteLine(line);
      if (host_.terminal == nullptr)
        host_.process.WriteStandardError(std::string(kDiagnosticPrefix) + std::string(line) + "\n");
    };
  }

  // Standard output gets text at the model's cursor, when it is the terminal.
  void WriteAtCursor(std::string_view text) {
    host_.console.SetBeforeStep({});
    host_.console.Refresh(true);
    if (host_.terminal != nullptr && !handed_over_ && host_.process.StandardOutputIsTerminal()) {
      const host::ScreenImage& screen = host_.console.Screen();
      host_.terminal->BeginOutputAt(screen.cursor_row, screen.cursor_column,
                                    host_.console.Colour());
      handed_over_ = true;
    }
    host_.process.WriteStandardOutput(text);
  }

  // Formatted without the heap: memory may be what ran out.
  void Report(ErrorCode code, const CallSite& site, int line_label) {
    char report[kReportCapacity];
    WriteAtCursor({report, FormatReport(code, line_label, site, report)});
  }
  void Report(ErrorCode code, const CallSite& site) { Report(code, site, stop_label_); }

  // A second report, as for a failed close, when the files finished before
  // a stop could not all be put in place.
  void ReportFailedInstall(host::DosError error) {
    if (error)
      Report(ReportCodeFor(FileOperation::kClosing, error), CallSite::Here(),
             control_.line_label());
  }

  // The common ending after a report or a break: close what is open (a
  // failing close gives a second report), then the key prompt when a
  // person is at the terminal.
  // `row_open`: the text on standard output did not end its row.
  void CommonEnding(bool row_open) {
    if (host::DosError error = control_.CloseOpenFiles())
      Report(ReportCodeFor(FileOperation::kClosing, error), CallSite::Here());
    if (interactive_) {
      KeyPrompt(host_.process, host_.keyboard);
    } else if (row_open && handed_over_) {
      // The terminal shows "*Break*" with no prompt after it: end its row,
      // so that whatever comes next starts in column 1.
      host_.process.WriteStandardOutput(kLineEnd);
    }
  }

  RunHost& host_;
  RunControl control_;
  RunState state_;
  const bool interactive_;
  bool handed_over_ = false;
  int stop_label_ = 0;  // the line label of the stop being ended
};

}  // namespace

ExitStatus RunMorvelti(RunHost& host) { return Run(host).Go(); }

}  // namespace morvelti
