#pragma once

#include <optional>
#include <string>

namespace vantorel {

// The stored name of the selected colour theme. The application's settings table provides it.
class ThemeSettings {
public:
    virtual ~ThemeSettings() = default;
    // None when the user never chose a theme.
    virtual std::optional<std::string> colorThemeName() const = 0;
    virtual void storeColorThemeName(const std::string& name) = 0;
};

}  // namespace vantorel
