#pragma once

// Benchmarks that measure every case in a child process of their own, so that one case's memory
// does not count for another: the parent's command line and working folder, running a child and
// collecting the key=value figures it prints, and the clock and memory readers the children use.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantorel::bench {

// Figures by name, as a child prints them: one "name=value" line each.
using Figures = std::map<std::string, double>;

double secondsSince(std::chrono::steady_clock::time_point start);

// One "<field> N kB" line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 when absent.
long long statusBytes(const char* field);
// The largest resident set size this process has had so far.
long long peakRssBytes();

// Runs a program (looked up in PATH, no shell) and adds the figures it prints on standard output.
// False, with a line on standard error, when it cannot start or does not exit with 0.
bool runChild(std::vector<std::string> arguments, Figures& figures);

// Runs a child `repeat` times and keeps the smallest of every time (a figure whose name holds
// "seconds") and the largest of every other figure (memory, counts).
bool bestOf(const std::vector<std::string>& arguments, int repeat, Figures& result);

// Measures in `folder`, starting children from `self` (this program's own file).
using Measurements = std::function<int(const char* self, int repeat, const std::filesystem::path& folder)>;

// The parent's main: reads [--repeat N] (default 3) and [--keep DIR], and runs `measure` in DIR
// or else in a new temporary folder "<folderPrefix>-XXXXXX" that it removes afterwards. Returns
// the exit status.
int runMeasurements(int argc, char** argv, const char* folderPrefix, const Measurements& measure);

}  // namespace vantorel::bench
