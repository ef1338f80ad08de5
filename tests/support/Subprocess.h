#pragma once

#include <string>
#include <vector>

namespace vantorel::test {

struct CommandResult {
    int exitStatus = -1;  // the exit code; -1 when the command could not run or was killed
    std::string output;  // standard output and standard error together
    bool started = false;  // false when the program could not be started at all (not installed)
    bool ok() const { return exitStatus == 0; }
};

// Runs a program (looked up in PATH, no shell, standard input from /dev/null) and collects what
// it prints.
CommandResult runCommand(const std::vector<std::string>& argv);

// Runs a Python script given as text with python3 -c and the arguments after it.
CommandResult runPython(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace vantorel::test
