/*
 * A fake notifier: each post appends its title and text to `posted` in order. click() runs the
 * last handler set, as a user clicking a notification would, and does nothing when none is set.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/Notifier.h"

namespace vantorel::test {

// Records posted notifications; click() plays the user clicking one.
class RecordingNotifier final : public Notifier {
public:
    struct Posted {
        std::string title;
        std::string text;
        // The defaulted comparison lets a test compare `posted` with a list of expected pairs.
        bool operator==(const Posted&) const = default;
    };
    void post(const std::string& title, const std::string& text) override { posted.push_back({title, text}); }
    void setActivationHandler(std::function<void()> handler) override { activated = std::move(handler); }
    void click()
    {
        if (activated) activated();
    }

    std::vector<Posted> posted;
    std::function<void()> activated;
};

}  // namespace vantorel::test
