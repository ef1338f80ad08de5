#pragma once

#include <string>

#include "alerts/AnnouncementSettings.h"
#include "alerts/SpeechQueue.h"
#include "platform/Notifier.h"
#include "platform/RunLoop.h"
#include "platform/Speech.h"

namespace vantorel {

// Whose events an announcement is about: each has its own speech switch and notification policy.
enum class AnnouncementSource { InternetConnection, URLMonitor };

// Spoken announcements and desktop notifications for every monitor that declares outages. Speech
// is wanted only while the source's switch is on and the system is awake; notifications follow the
// source's policy. Main thread only.
class Announcer {
public:
    Announcer(RunLoop& runLoop, Speech& speech, Notifier& notifier, const AnnouncementSettings& settings);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Between a will-sleep and a did-wake nothing is spoken.
    void setSystemIsAsleep(bool asleep) { systemIsAsleep_ = asleep; }
    bool systemIsAsleep() const { return systemIsAsleep_; }

    // Speech for the source is switched on and the system is awake.
    bool speaksFor(AnnouncementSource source) const;
    // Queues `text` when speaksFor(source).
    void announce(AnnouncementSource source, const std::string& text);
    // Queues `text` as it is; for a text whose switch was checked when it was decided on.
    void speak(const std::string& text) { speechQueue_.queueSpeechText(text); }

    // Posts a notification of an outage (policies 0 and 1) or of a restoration (policies 0 and 2).
    void notifyOutage(AnnouncementSource source, const std::string& title, const std::string& text);
    void notifyRestoration(AnnouncementSource source, const std::string& title, const std::string& text);

    const SpeechQueue& speechQueue() const { return speechQueue_; }

private:
    std::int64_t policyFor(AnnouncementSource source) const;

    Speech& speech_;
    Notifier& notifier_;
    const AnnouncementSettings& settings_;
    SpeechQueue speechQueue_;
    bool systemIsAsleep_ = false;
};

}  // namespace vantorel
