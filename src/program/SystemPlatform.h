#pragma once

#include <memory>

#include "base/Logger.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Notifier.h"
#include "platform/Platform.h"
#include "platform/PlistPreferencesStore.h"
#include "platform/PowerEvents.h"
#include "platform/Reachability.h"
#include "platform/Speech.h"
#include "platform/linux/LinuxInterfaceCounters.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/qt/QtRunLoop.h"

namespace vantorel {

// The platform of a real run: the Qt and Linux implementations of every platform interface, on
// `folders` (whose configuration folder the caller has claimed) and the program's log. Made once
// the Qt application object exists.
class SystemPlatform {
public:
    struct Mode {
        // Qt dialogs and the desktop's browser, else questions answered by policy and URLs logged.
        bool withWindows = false;
        // The speech engine, which contacts the speech and audio servers; else spoken texts are
        // logged, one line each. Windows always speak.
        bool speakAloud = false;
    };
    SystemPlatform(Logger& log, FolderLayout folders, Mode mode);
    ~SystemPlatform();
    SystemPlatform(const SystemPlatform&) = delete;
    SystemPlatform& operator=(const SystemPlatform&) = delete;

    Platform& platform() { return platform_; }
    PreferencesStore& preferences() { return preferences_; }
    Logger& log() { return log_; }
    QtRunLoop& runLoop() { return runLoop_; }

private:
    Logger& log_;
    QtRunLoop runLoop_;
    Files files_;
    PlistPreferencesStore preferences_;
    LinuxSystemInfo systemInfo_;
    LinuxInterfaceCounters interfaceCounters_;
    std::unique_ptr<PowerEvents> powerEvents_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<Speech> speech_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<Reachability> internetReachability_;
    std::unique_ptr<Reachability> wifiReachability_;
    std::unique_ptr<Appearance> appearance_;
    Platform platform_;
};

}  // namespace vantorel
