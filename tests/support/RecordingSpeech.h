#pragma once

#include <string>
#include <vector>

#include "platform/Speech.h"

namespace vantorel::test {

// Records the spoken texts; a text stays "being spoken" until the test calls finishSpeaking().
class RecordingSpeech final : public Speech {
public:
    void speak(const std::string& text) override
    {
        spoken.push_back(text);
        speaking = true;
    }
    bool isSpeaking() const override { return speaking; }
    void setFinishedHandler(std::function<void()> handler) override { finished = std::move(handler); }

    void finishSpeaking()
    {
        speaking = false;
        if (finished) finished();
    }

    std::vector<std::string> spoken;
    bool speaking = false;
    std::function<void()> finished;
};

}  // namespace vantorel::test
