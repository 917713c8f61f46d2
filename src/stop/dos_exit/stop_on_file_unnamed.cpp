// MORVELTI.COM names no file beside a stop's report: the report is on the
// screen, where DOS's standard error would go too, and the program's one
// segment has no room for composing the line (stop/unwinding/stop_on_file.cpp).
#include "stop/run_control.h"

namespace morvelti {

void RunControl::NoteStopOnFile(FileStep, std::string_view, host::DosError) {}
void RunControl::NoteFailedInstall() {}
void RunControl::NoteNoFirstArea(std::string_view, std::string_view) {}
void RunControl::NoteStopInData(std::string_view, DataStop, int, std::size_t) {}

}  // namespace morvelti
