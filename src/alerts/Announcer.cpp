/*
 * Routes announcements from the connection and URL monitors. Speech passes through a SpeechQueue
 * fed by the platform Speech object, gated by the sleep state and the source's switch.
 * Notifications go to the Notifier when the source's stored policy allows that kind of event.
 */
#include "alerts/Announcer.h"

#include "alerts/NotificationPolicy.h"

namespace vantorel {

Announcer::Announcer(RunLoop& runLoop, Speech& speech, Notifier& notifier, const AnnouncementSettings& settings)
    : speech_(speech), notifier_(notifier), settings_(settings),
      speechQueue_(runLoop, {[&speech](const std::string& text) { speech.speak(text); },
                             [&speech] { return speech.isSpeaking(); }})
{
    // The finish callback lets the queue start its next text; the destructor clears it so the
    // Speech object keeps no pointer to a destroyed Announcer.
    speech_.setFinishedHandler([this] { speechQueue_.speechSynthesizerDidFinishSpeaking(); });
}

Announcer::~Announcer() { speech_.setFinishedHandler({}); }

bool Announcer::speaksFor(AnnouncementSource source) const
{
    if (systemIsAsleep_) return false;
    return source == AnnouncementSource::InternetConnection ? settings_.announceNetworkStatus()
                                                            : settings_.webStatusSounds();
}

void Announcer::announce(AnnouncementSource source, const std::string& text)
{
    if (speaksFor(source)) speak(text);
}

std::int64_t Announcer::policyFor(AnnouncementSource source) const
{
    // Any source other than InternetConnection uses the URL Monitor policy.
    return source == AnnouncementSource::InternetConnection ? settings_.internetConnectionSystemNotificationPolicy()
                                                            : settings_.URL_MonitoringSystemNotificationPolicy();
}

void Announcer::notifyOutage(AnnouncementSource source, const std::string& title, const std::string& text)
{
    if (policyShowsOutages(policyFor(source))) notifier_.post(title, text);
}

void Announcer::notifyRestoration(AnnouncementSource source, const std::string& title, const std::string& text)
{
    if (policyShowsRestorations(policyFor(source))) notifier_.post(title, text);
}

}  // namespace vantorel
