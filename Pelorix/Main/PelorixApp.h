#pragma once

// The program's entry: runs one headless mode to its end, or prints the usage line.
namespace PelorixApp {

int main(int argc, char** argv);

// The report modes; each writes to standard output.
void printMacReport();
void printLimitsReport();

} // namespace PelorixApp
