#pragma once

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace vantorel::test {

// The value of one series in a scrape, named as the text format writes it, labels in name order:
// `vantorel_connection_state{state="up"}`. None when the scrape has no such series.
inline std::optional<double> seriesValue(const std::string& scrape, const std::string& series)
{
    std::istringstream lines(scrape);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 && line[series.size()] == ' ')
            return std::strtod(line.c_str() + series.size() + 1, nullptr);
    }
    return std::nullopt;
}

// The number of series lines (not comments) that start with `prefix`.
inline std::size_t seriesCount(const std::string& scrape, const std::string& prefix)
{
    std::istringstream lines(scrape);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) ++count;
    return count;
}

}  // namespace vantorel::test
