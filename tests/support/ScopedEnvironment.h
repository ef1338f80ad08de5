#pragma once

#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::test {

// Sets or clears environment variables for the life of the object, then puts back what was
// there (and re-reads the time zone, in case TZ was among them).
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        tzset();
    }

    // A null value clears the variable.
    ScopedEnvironment& set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        tzset();
        return *this;
    }

    // Only `locale` decides LC_TIME: LC_ALL and LANG are cleared (null: nothing decides, so C).
    ScopedEnvironment& setTimeLocale(const char* locale)
    {
        return set("LC_ALL", nullptr).set("LANG", nullptr).set("LC_TIME", locale);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// True when the C library can load `name` for LC_TIME. scripts/setup generates the locales the
// tests use; a machine without them skips those tests and says so.
inline bool timeLocaleIsInstalled(const char* name)
{
    locale_t locale = newlocale(LC_TIME_MASK, name, locale_t{});
    if (!locale) return false;
    freelocale(locale);
    return true;
}

}  // namespace vantorel::test
