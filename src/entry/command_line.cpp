#include "entry/command_line.h"

#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "entry/options.h"
#include "host/posix_win32/dos_files.h"
#include "host/posix_win32/host_services.h"
#include "tools/check.h"
#include "tools/preview.h"
#include "run/break_poll.h"
#include "run/run_sequence.h"

namespace morvelti::tools {

namespace {

ExitStatus Run(const Options& options) {
  std::unique_ptr<host::HostServices> services = host::OpenHostServices();
  host::DosFiles files(services->files(), services->drives());
  console::Console console(services->screen(), services->pace_clock());
  RunHost run_host{files, services->process(), console, services->keyboard(),
                   services->terminal()};
  run_host.board_wait.limit_seconds = options.wait_seconds;
  run_host.board_wait.keep_waiting = &KeepWaiting;
  std::optional<CountedBreakPoll> counted_poll;
  if (const host::RequestWatch requests = services->break_requests(); requests.count) {
    counted_poll.emplace(services->keyboard(), console, requests);
    run_host.break_poll = &CountedBreakPoll::Poll;
    run_host.break_poll_state = &*counted_poll;
    run_host.quiet_count = &counted_poll->quiet();
  }
  ExitStatus status = RunMorvelti(run_host);
  services.reset();  // gives the terminal back before the process ends
  return status;
}

// Enters each -C directory in turn, each from the one before, as make -C
// does. False, after a line on standard error, when one cannot be entered.
bool EnterDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    // With -C a -C b the second is looked up inside a. A failure leaves the process in the
    // directories already entered.
    if (std::optional<std::string> reason = host::ChangeCurrentDirectory(directory)) {
      host::OpenToolServices()->process().WriteStandardError(
          "morvelti: cannot change to directory '" + directory + "': " + *reason + "\n");
      return false;
    }
  }
  return true;
}

}  // namespace

ExitStatus RunCommandLine(const std::vector<std::string_view>& arguments) {
  const Options options = ParseOptions(arguments);
  if (options.mode != Mode::kUsageError && !EnterDirectories(options.directories))
    return ExitStatus::kUsage;
  if (options.mode == Mode::kRun) return Run(options);

  std::unique_ptr<host::ToolServices> services = host::OpenToolServices();
  host::Process& process = services->process();
  const host::DriveTable drives = services->drives();
  host::DosFiles files(services->files(), drives);
  ExitStatus status = ExitStatus::kUsage;
  switch (options.mode) {
    case Mode::kHelp:
      process.WriteStandardOutput(HelpText());
      status = ExitStatus::kNormal;
      break;
    case Mode::kVersion:
      process.WriteStandardOutput(VersionText());
      status = ExitStatus::kNormal;
      break;
    case Mode::kCheck:
      status = RunCheck(files, services->files(), drives, process);
      break;
    case Mode::kPreview:
      status = RunPreview(files, process, options.colour);
      break;
    case Mode::kUsageError:
    case Mode::kRun:
      process.WriteStandardError(options.error);
      return ExitStatus::kUsage;
  }
  // What was asked for is the text on standard output: a text that did
  // not all get there (a full disk, a closed pipe) is a failure of its own.
  if (std::optional<std::string> failure = services->StandardOutputFailure()) {
    process.WriteStandardError("morvelti: cannot write to standard output: " + *failure + "\n");
    return ExitStatus::kOutputFailed;
  }
  return status;
}

}  // namespace morvelti::tools
