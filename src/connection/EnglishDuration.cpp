/*
 * Formats a span of seconds as English text, truncating every unit to a whole number.
 */
#include "connection/EnglishDuration.h"

#include <cstdio>

namespace vantorel {

std::string englishDurationString(double d)
{
    char text[96];
    // The bounds are strict: exactly 3600 s gives "60 minutes." and exactly 120 s gives "120
    // seconds.".
    if (d > 3600.0) {
        const int hours = static_cast<int>(d / 3600.0);
        // Example: 3725.9 s gives 1 hour and 2 minutes, printed as "1 hours, 2 minutes.".
        const int minutes = static_cast<int>((d - hours * 3600.0) / 60.0);
        if (minutes >= 1)
            std::snprintf(text, sizeof text, "%i hours, %i minutes.", hours, minutes);
        else
            std::snprintf(text, sizeof text, "%i hours.", hours);
    } else if (d > 120.0) {
        const int minutes = static_cast<int>(d / 60.0);
        const int seconds = static_cast<int>(d - minutes * 60.0);
        if (seconds != 0)
            std::snprintf(text, sizeof text, "%i minutes, %i seconds.", minutes, seconds);
        else
            std::snprintf(text, sizeof text, "%i minutes.", minutes);
    } else {
        // Fractions are cut off, so 59.9 gives "59 seconds.".
        std::snprintf(text, sizeof text, "%i seconds.", static_cast<int>(d));
    }
    return text;
}

}  // namespace vantorel
