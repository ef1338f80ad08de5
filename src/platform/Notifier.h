#pragma once

#include <functional>
#include <string>

namespace vantorel {

// Desktop notifications with the system's default notification sound, shown at once, also while
// the program's windows are in front.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void post(const std::string& title, const std::string& text) = 0;
    // Runs on the main thread when the user clicks one of this program's notifications.
    virtual void setActivationHandler(std::function<void()> handler) = 0;
};

}  // namespace vantorel
