#pragma once

#include "CommandLine.h"

#include <optional>

// The two reports, each written to standard output. They need neither the window's libraries
// nor the microphone's, so the executable runs them without loading the program's module.
namespace TextModes {

// Runs the report the choice names ("--json" or "--limits") to its end and gives its exit
// status; nothing for any other mode. Neither report writes any file, the readers' caches
// included.
std::optional<int> run(const CommandLine::Choice& choice, int argc, char** argv);

void printMacReport();
void printLimitsReport();

} // namespace TextModes
