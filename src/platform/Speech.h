#pragma once

#include <functional>
#include <string>

namespace vantorel {

// The speech synthesizer. One text at a time: the caller waits for the finished callback before
// speaking the next one (starting a text while another is spoken stops the other, unreported).
class Speech {
public:
    virtual ~Speech() = default;
    virtual void speak(const std::string& text) = 0;
    virtual bool isSpeaking() const = 0;
    // Runs on the main thread, never from inside speak(), when a text has been spoken.
    virtual void setFinishedHandler(std::function<void()> handler) = 0;
};

}  // namespace vantorel
