#pragma once

#include <filesystem>

namespace vantorel {

// The folder of the program's shipped files (the user manual, the built-in colour themes):
// "resources" beside the executable in a build tree, else "../share/vantorel" from it once
// installed.
std::filesystem::path findResourceFolder();

}  // namespace vantorel
