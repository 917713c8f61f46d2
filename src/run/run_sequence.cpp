#include "run/run_sequence.h"

#include "config/config_reader.h"
#include "run/error_stop.h"
#include "run/run_control.h"

namespace morvelti {

namespace {

// The line label of composing the header lines.
constexpr int kComposeLabel = 999;

// The common ending after a report: close what is open. A failing close
// gives a second report, and that stop finishes the ending.
void EndStoppedRun(RunHost& host, RunControl& run) {
  if (int error = run.CloseOpenFiles()) {
    (void)error;
    host.process.WriteStandardOutput(
        FormatReport(kPathFileAccessError, run.line_label(), CallSite::Here()));
  }
}

}  // namespace

int RunMorvelti(RunHost& host) {
  RunControl run(host.files);
  RunState state;
  try {
    run.SetLineLabel(0);
    state.config = ReadConfiguration(run);

    run.SetLineLabel(kComposeLabel);
    run.PollBreak();
    state.header = ComposeHeaderTemplate(state.config);
    return kExitNormal;
  } catch (const StopRequest& stop) {
    host.process.WriteStandardOutput(
        FormatReport(stop.code, run.line_label(), stop.site));
    EndStoppedRun(host, run);
    return kExitErrorStop;
  }
}

}  // namespace morvelti
