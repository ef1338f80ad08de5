#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "traffic/InterfaceEntry.h"

namespace vantorel {

// The sample records of saved interfaces as text for scripts: one record per sample with its
// interface, the interval it covers and its rates in and out.
enum class HistoryExportFormat { CSV, JSON };

struct HistoryExportText {
    std::string text;
    std::string error;  // when not empty, there is no text
};

// Times are UTC in ISO 8601 with milliseconds ("2026-05-09T06:13:20.250Z"); rates are bytes per
// second: in CSV the shortest plain decimal that reads back as the same double, in JSON a number.
//
// CSV (RFC 4180: CRLF line ends, a field quoted only when it holds a comma, quote or line break):
//   interface,name,start,end,bytes_per_second_in,bytes_per_second_out
// JSON: an array of interfaces, in key order:
//   [{"interface": "eth0", "name": "Ethernet", "samples": [{"start": ..., "end": ...,
//     "bytesPerSecondIn": ..., "bytesPerSecondOut": ...}, ...]}, ...]
// With `onlyInterface`, just that interface; a key the history does not hold is an error that
// names the keys it does.
HistoryExportText historyExport(const std::vector<std::pair<std::string, InterfaceEntry>>& interfaces,
                                HistoryExportFormat format, const std::optional<std::string>& onlyInterface);

// "2026-05-09T06:13:20.250Z" for seconds since 2001-01-01 UTC.
std::string iso8601UTCWithMilliseconds(double secondsSinceReference);

}  // namespace vantorel
