/*
 * Builds every platform service of a real run and bundles references to them into one Platform
 * value. Mode.withWindows picks the windowed or headless dialogs, desktop and appearance. Speech
 * goes to the speech engine when windows are shown or speakAloud is set. Power events come from
 * logind when it is reachable, else from clock gaps. Members are built in declaration order, so
 * the run loop, files and log exist before the services that take them.
 */
#include "program/SystemPlatform.h"

#include "platform/HeadlessDialogs.h"
#include "platform/LoggingSpeech.h"
#include "platform/linux/ClockGapPowerEvents.h"
#include "platform/linux/NetlinkReachability.h"
#include "platform/qt/DBusNotifier.h"
#include "platform/qt/QtAppearance.h"
#include "platform/qt/LogindPowerEvents.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtSpeech.h"

#ifndef VANTOREL_VERSION
// Used when the build defines no version; it is handed to the HTTP client.
#define VANTOREL_VERSION "0.0.0"
#endif

namespace vantorel {

namespace {

std::unique_ptr<PowerEvents> systemPowerEvents(RunLoop& runLoop, Logger& log)
{
    // A null result means logind could not be reached, so the clock-gap source is used instead.
    if (auto logind = LogindPowerEvents::connect(runLoop)) return logind;
    log.info("no logind on a system bus; sleep is noticed from the system clocks");
    return std::make_unique<ClockGapPowerEvents>(runLoop);
}

// Without windows nobody may be listening, and an audio server contacted on a server or in a
// container only fills the log with its failures.
std::unique_ptr<Speech> systemSpeech(SystemPlatform::Mode mode, Logger& log, RunLoop& runLoop)
{
    // Windows imply speech, whatever speakAloud says.
    if (mode.withWindows || mode.speakAloud) return makeSpeech(log, runLoop);
    return std::make_unique<LoggingSpeech>(log, runLoop);
}

}  // namespace

// Construction follows declaration order, not this list: files_ is declared before preferences_,
// which reads its preferences file, and runLoop_ before every service that takes it.
SystemPlatform::SystemPlatform(Logger& log, FolderLayout folders, Mode mode)
    : log_(log), files_(std::move(folders)), preferences_(files_.preferencesFile(), log_),
      powerEvents_(systemPowerEvents(runLoop_, log_)),
      dialogs_(mode.withWindows ? std::unique_ptr<Dialogs>(std::make_unique<QtDialogs>())
                                : std::make_unique<HeadlessDialogs>(log_)),
      desktop_(mode.withWindows ? std::unique_ptr<Desktop>(std::make_unique<QtDesktop>(log_))
                                : std::make_unique<LoggingDesktop>(log_)),
      http_(makeHttpClient(VANTOREL_VERSION)), speech_(systemSpeech(mode, log_, runLoop_)),
      notifier_(makeNotifier(log_)),
      internetReachability_(makeReachability(runLoop_, log_, Reachability::kDefaultRouteAddress)),
      wifiReachability_(makeReachability(runLoop_, log_, Reachability::kLinkLocalAddress)),
      appearance_(mode.withWindows ? std::unique_ptr<Appearance>(std::make_unique<QtAppearance>())
                                   : std::make_unique<FixedAppearance>()),
      platform_{runLoop_,           files_, *dialogs_, systemInfo_, *powerEvents_,          *desktop_,         log_,
                interfaceCounters_, *http_, *speech_,  *notifier_,  *internetReachability_, *wifiReachability_,
                *appearance_}
{
}

// Defaulted here, where the types the unique_ptr members own are complete.
SystemPlatform::~SystemPlatform() = default;

}  // namespace vantorel
