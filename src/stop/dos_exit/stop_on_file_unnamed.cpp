// MORVELTI.COM names no file beside a stop's report: the report is on the
// screen, where DOS's standard error would go too, and the program's one
// segment has no room for composing the line (stop/unwinding/stop_on_file.cpp).
// Nor need a failed install take its file's line label: each file goes in
// as it is finished, under that very label.
#include "stop/run_control.h"

namespace morvelti {

void RunControl::NoteStopOnFile(FileStep, std::string_view, host::DosError) {}
void RunControl::NoteFailedInstall() {}
void RunControl::NoteStopInData(std::string_view, DataStop, int, std::size_t) {}

}  // namespace morvelti
