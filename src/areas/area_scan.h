#pragma once

// src/areas: probing paths, counting the file areas of an area directory,
// and the area scan that decides how many area directories a run takes.

#include <functional>
#include <optional>
#include <string_view>

#include "stop/run_control.h"

namespace morvelti {

// Writes one message line on the console at the cursor.
using LineWriter = std::function<void(std::string_view)>;

// Probes BasePath + "AREA1" ... "AREA10" and returns the AreaCount, or
// nullopt when the first area directory is missing and the run must end
// (after its message line).
std::optional<short> RunAreaScan(RunControl& run, std::string_view base_path,
                                 const LineWriter& write_line);

}  // namespace morvelti
