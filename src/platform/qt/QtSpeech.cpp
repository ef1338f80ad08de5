/*
 * Speaks texts through a Qt text-to-speech engine and switches for good to a logging fallback once
 * the engine errors or fails to start a text in time. speak arms a one-shot watchdog, and engine
 * state changes mark when a text starts and finishes. Each engine finish reaches the owner's
 * handler through a posted call guarded by a liveness token. After the switch, speak and
 * isSpeaking pass to the fallback, whose finishes reach the same handler.
 */
#include "platform/qt/QtSpeech.h"

#include <QTextToSpeech>

namespace vantorel {

std::unique_ptr<QtSpeech> QtSpeech::create(Logger& log, RunLoop& runLoop, std::string& whyNot, double startTimeout)
{
    if (QTextToSpeech::availableEngines().isEmpty()) {
        whyNot = "no text-to-speech engine is installed";
        return nullptr;
    }
    std::unique_ptr<QtSpeech> speech(new QtSpeech(log, runLoop, startTimeout));
    speech->engine_ = std::make_unique<QTextToSpeech>();
    // Qt can construct an engine that is already in the Error state; that is treated like having
    // no engine at all.
    if (speech->engine_->state() == QTextToSpeech::Error) {
        whyNot = "the text-to-speech engine failed to start: " + speech->engine_->errorString().toStdString();
        return nullptr;
    }
    QObject::connect(speech->engine_.get(), &QTextToSpeech::stateChanged, speech->engine_.get(),
                     [raw = speech.get()](QTextToSpeech::State state) { raw->engineStateChanged(state); });
    return speech;
}

QtSpeech::QtSpeech(Logger& log, RunLoop& runLoop, double startTimeout)
    : log_(log), runLoop_(runLoop), startTimeout_(startTimeout), fallback_(log, runLoop)
{
    // Fallback finishes reach the same handler as engine finishes. A copy is called, so the
    // handler may replace itself while it runs.
    fallback_.setFinishedHandler([this] {
        if (finished_) {
            auto finished = finished_;
            finished();
        }
    });
}

QtSpeech::~QtSpeech()
{
    alive_.invalidate();
    // Disconnect before the engine goes, so its last state change cannot reach a half-destroyed object.
    if (engine_) QObject::disconnect(engine_.get(), nullptr, nullptr, nullptr);
}

void QtSpeech::speak(const std::string& text)
{
    if (fellBack_) {
        fallback_.speak(text);
        return;
    }
    if (text.empty()) {
        // Nothing to say: the engine would never report a start.
        speaking_ = false;
        reportFinished();
        return;
    }
    speaking_ = true;
    started_ = false;
    text_ = text;
    // Assigning a new watchdog destroys the one armed for any earlier text.
    startWatchdog_ = runLoop_.scheduleTimer(startTimeout_, false, [this] {
        if (speaking_ && !started_) fallBack("the text-to-speech engine did not start speaking");
    });
    engine_->say(QString::fromStdString(text));
}

bool QtSpeech::isSpeaking() const { return fellBack_ ? fallback_.isSpeaking() : speaking_; }

void QtSpeech::setFinishedHandler(std::function<void()> handler) { finished_ = std::move(handler); }

void QtSpeech::engineStateChanged(int state)
{
    if (fellBack_) return;
    switch (state) {
    case QTextToSpeech::Speaking:
        started_ = true;
        startWatchdog_.reset();
        break;
    case QTextToSpeech::Ready:
        // The engine also passes through Ready while it stops for a new text; only a text that
        // was heard ends here.
        if (speaking_ && started_) {
            speaking_ = false;
            startWatchdog_.reset();
            reportFinished();
        }
        break;
    case QTextToSpeech::Error:
        fallBack("the text-to-speech engine failed: " + engine_->errorString().toStdString());
        break;
    default: break;
    }
}

void QtSpeech::fallBack(const std::string& why)
{
    fellBack_ = true;
    startWatchdog_.reset();
    log_.warning(why + "; spoken texts go to the log");
    // Any state change the engine reports from here on is ignored, because fellBack_ is set first.
    engine_->stop();
    // A text that was under way or never started is replayed through the fallback, so its finish
    // still reaches the owner.
    if (speaking_) {
        speaking_ = false;
        fallback_.speak(text_);
    }
}

void QtSpeech::reportFinished()
{
    // Posted, so the owner never sees the callback from inside its own call into the engine.
    runLoop_.post(alive_.guard([this] {
        if (!finished_) return;
        auto finished = finished_;
        finished();
    }));
}

std::unique_ptr<Speech> makeSpeech(Logger& log, RunLoop& runLoop)
{
    std::string whyNot;
    // The default start timeout of create, 10 seconds, applies here.
    if (auto speech = QtSpeech::create(log, runLoop, whyNot)) return speech;
    log.info(whyNot + "; spoken texts go to the log");
    return std::make_unique<LoggingSpeech>(log, runLoop);
}

}  // namespace vantorel
