#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// A log entry as one line: leading and trailing line breaks dropped, each inner run of line breaks
// written as " | ", so every line of a log file starts with its own prefix.
std::string foldLineBreaks(std::string_view text);

}  // namespace vantorel
