#pragma once

#include <functional>

namespace vantorel {

enum class ColorScheme { Dark, Light };

// Whether the desktop is dark or light, and when that changes. Main thread.
class Appearance {
public:
    virtual ~Appearance() = default;
    virtual ColorScheme colorScheme() const = 0;
    // Called on the main thread with the new scheme after every change; an empty handler stops it.
    virtual void setChangeHandler(std::function<void(ColorScheme)> handler) = 0;
};

// A desktop that never changes: the headless program's, where nothing is drawn.
class FixedAppearance final : public Appearance {
public:
    explicit FixedAppearance(ColorScheme scheme = ColorScheme::Dark) : scheme_(scheme) {}
    ColorScheme colorScheme() const override { return scheme_; }
    void setChangeHandler(std::function<void(ColorScheme)>) override {}

private:
    ColorScheme scheme_;
};

}  // namespace vantorel
