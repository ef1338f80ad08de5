#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// A regime's name is its file name in the regimes folder, so only names that stay a single,
// visible entry of that folder are allowed. Returns the reason a name cannot be used, for the
// alert, or none when the name is safe.
std::optional<std::string> testRegimeNameProblem(std::string_view name);

inline bool isSafeTestRegimeName(std::string_view name) { return !testRegimeNameProblem(name).has_value(); }

}  // namespace vantorel
