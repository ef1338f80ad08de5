#pragma once

#include <memory>
#include <string>

#include "base/LivenessToken.h"
#include "base/Logger.h"
#include "platform/LoggingSpeech.h"
#include "platform/RunLoop.h"
#include "platform/Speech.h"

class QTextToSpeech;

namespace vantorel {

// Speech through Qt TextToSpeech (the flite engine on Debian). When the engine fails on a text,
// or does not start speaking it within `startTimeout` seconds (no audio device answers), that
// text and every later one go to the log instead, as LoggingSpeech does.
class QtSpeech final : public Speech {
public:
    // Null, with the reason in `whyNot`, when no engine loads. Create it on the main thread.
    static std::unique_ptr<QtSpeech> create(Logger& log, RunLoop& runLoop, std::string& whyNot,
                                            double startTimeout = 10.0);
    ~QtSpeech() override;

    void speak(const std::string& text) override;
    bool isSpeaking() const override;
    void setFinishedHandler(std::function<void()> handler) override;
    // True once the engine has failed and texts go to the log.
    bool fellBack() const { return fellBack_; }

private:
    QtSpeech(Logger& log, RunLoop& runLoop, double startTimeout);
    void engineStateChanged(int state);
    void fallBack(const std::string& why);
    void reportFinished();

    Logger& log_;
    RunLoop& runLoop_;
    double startTimeout_;
    std::unique_ptr<QTextToSpeech> engine_;
    LoggingSpeech fallback_;
    bool fellBack_ = false;
    bool speaking_ = false;
    bool started_ = false;  // the engine reported Speaking for the current text
    std::string text_;
    std::unique_ptr<Timer> startWatchdog_;
    std::function<void()> finished_;
    // Posted finish reports check it: none reaches a speech object that is gone.
    LivenessToken alive_;
};

// The speech the program uses: Qt TextToSpeech, or LoggingSpeech where no engine loads.
std::unique_ptr<Speech> makeSpeech(Logger& log, RunLoop& runLoop);

}  // namespace vantorel
