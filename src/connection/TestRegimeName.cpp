#include "connection/TestRegimeName.h"

namespace vantorel {

namespace {
// File systems take names of up to 255 bytes; atomic writes first create a temporary file whose
// name is the target's plus a few bytes, so regime names stay well below that.
constexpr std::size_t kMaximumNameBytes = 200;
}  // namespace

std::optional<std::string> testRegimeNameProblem(std::string_view name)
{
    if (name.empty()) return "Please type a name for the Test Regime.";
    // "." and ".." name folders, and other names starting with "." would be hidden files that
    // the regime list never shows.
    if (name.front() == '.') return "A Test Regime name cannot start with \".\".";
    if (name.find('/') != std::string_view::npos) return "A Test Regime name cannot contain \"/\".";
    if (name.find('\0') != std::string_view::npos) return "A Test Regime name cannot contain a NUL character.";
    if (name.size() > kMaximumNameBytes) return "A Test Regime name can be at most 200 bytes long.";
    return std::nullopt;
}

}  // namespace vantorel
