#pragma once

// What a test build of MORVELTI.COM adds to the DOS main
// (entry/dos_main.cpp). The main's own definitions are empty and weak: a
// test build links a file of tests/dos that defines them again, and the
// linker takes that one. So every test build runs the same main object as
// MORVELTI.COM, with only these steps added.

#include "host/dos/far_texts.h"

namespace morvelti::dos_main {

// Once the program holds the machine (its handlers and the screen), just
// before the run.
void BeforeRun();

// However the process ends, once the screen and the interrupt vectors are
// given back; with the run's two text memories, the configuration's values
// and the header file's bytes.
void AfterGiveBack(const dos::FarTexts& config_texts, const dos::FarTexts& header_texts);

}  // namespace morvelti::dos_main
