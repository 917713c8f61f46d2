#pragma once

#include <string>
#include <string_view>

#include "headers/header_template.h"
#include "host/posix_win32/dos_files.h"
#include "host/process.h"
#include "stop/exit_status.h"

namespace morvelti::tools {

// What a caller of the board sees in place of each display code.
struct SampleValues {
  std::string area_name = "Sample File Area";  // Z
  std::string file_count = "42";               // 3
  std::string daily_limit = "2048";            // T, in Kb
  std::string kb_left = "1536";                // P
  std::string time_left = "45";                // O, in minutes
  std::string clock = "21:30";                 // I
};

// A header file's bytes as a terminal shows them to a caller: each Ctrl-K
// "b" and two hexadecimal digits sets the PC text attribute (background in
// the high digit, foreground in the low one) as ANSI colours, each display
// code becomes its sample value, code page 437 bytes become UTF-8 and CR LF
// a line feed. Without colours the attributes are left out.
std::string RenderHeader(std::string_view file_bytes, const SampleValues& samples,
                         bool colours);

// The SGR sequence for a PC text attribute, such as "\x1b[93;40m" for 0E.
std::string AttributeSgr(unsigned char attribute);

// When --preview writes colour codes: by default (kAuto) only on a
// terminal and without NO_COLOR; always; or never.
enum class ColourWhen { kAuto, kAlways, kNever };

// --preview: reads MORVELTI.CFG as a run does and shows its header file on
// standard output. It has colours when `colour` says always, or, by
// default, when standard output is a terminal and NO_COLOR is not set. A
// configuration that a run could not read writes nothing there: its
// failure report and the line that names its cause go to standard error,
// and the exit status is 1.
ExitStatus RunPreview(host::DosFiles& files, host::Process& process,
                      ColourWhen colour = ColourWhen::kAuto);

}  // namespace morvelti::tools
