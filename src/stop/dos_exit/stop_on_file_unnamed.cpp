// MORVELTI.COM names no file beside a stop's report: the report is on the
// screen, where DOS's standard error would go too, and the program's one
// segment has no room for composing the line (stop/unwinding/stop_on_file.cpp).
// Nor does it keep the line of a failure that does not stop the run (a
// probe or a search that failed): written on standard error, which COMMAND.COM
// cannot redirect, it would land on the run's screen. The exit status
// tells of it.
// Nor need a failed install take its file's line label: each file goes in
// as it is finished, under that very label.
#include "stop/run_control.h"

namespace morvelti {

void RunControl::NoteFailure(std::string) { failed_ = true; }
void RunControl::NoteStopOnFile(FileStep, std::string_view, host::DosError) {}
void RunControl::NoteFailedInstall() {}
void RunControl::NoteNoFirstArea(std::string_view, std::string_view) {}
void RunControl::NoteStopInData(std::string_view, DataStop, int, std::size_t) {}

}  // namespace morvelti
