#pragma once

#include <string>

namespace vantorel {

// "2 minutes, 5 seconds." and the like: whole hours and minutes above an hour, minutes and
// seconds above two minutes, else seconds. Plural forms throughout ("1 hours.").
std::string englishDurationString(double seconds);

}  // namespace vantorel
