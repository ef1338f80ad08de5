#pragma once

#include "base/Logger.h"
#include "platform/Appearance.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/InterfaceCounters.h"
#include "platform/Notifier.h"
#include "platform/PowerEvents.h"
#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Speech.h"
#include "platform/SystemInfo.h"

namespace vantorel {

// Everything the core needs from the world, handed over at construction. The program fills it
// with the Qt and Linux implementations; tests fill it with the virtual run loop and fakes.
// Preferences are not here: they are read and written through the application's settings table.
struct Platform {
    RunLoop& runLoop;
    Files& files;
    Dialogs& dialogs;
    SystemInfo& systemInfo;
    PowerEvents& powerEvents;
    Desktop& desktop;
    Logger& log;
    InterfaceCounters& interfaceCounters;
    HttpClient& http;
    Speech& speech;
    Notifier& notifier;
    // Whether the default route, and the link-local network, can be reached.
    Reachability& internetReachability;
    Reachability& wifiReachability;
    // Dark or light desktop, for the theme of a user who chose none.
    Appearance& appearance;
};

}  // namespace vantorel
