#pragma once

#include "program/CommandLine.h"

namespace vantorel {

// Creates the Qt application object, the system's platform and the desktop shell, and runs until
// the user quits or a signal ends it.
int runDesktopProgram(const CommandLine& options, int argc, char** argv);

}  // namespace vantorel
