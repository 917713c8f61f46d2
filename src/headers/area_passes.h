#pragma once

// src/headers: the header template, the header file and its name, and the
// area passes that write one header file per file area.

#include <functional>
#include <string_view>

#include "headers/header_template.h"
#include "stop/run_control.h"

namespace morvelti {

// Refreshes the progress panel for file area `index` of pass `pass`.
using ProgressShower = std::function<void(int pass, std::string_view area_path,
                                          short count, short index)>;

// Pass 1, then passes 2 to 6 while the AreaCount allows: one header file per
// file area counted in BasePath + "AREAk\".
void RunAreaPasses(RunControl& run, std::string_view base_path,
                   short area_count, const HeaderTemplate& header,
                   const ProgressShower& show_progress);

}  // namespace morvelti
