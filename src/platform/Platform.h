#pragma once

#include "base/Logger.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/InterfaceCounters.h"
#include "platform/PowerEvents.h"
#include "platform/PreferencesStore.h"
#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"

namespace vantorel {

// Everything the core needs from the world, handed over at construction. The program fills it
// with the Qt and Linux implementations; tests fill it with the virtual run loop and fakes.
struct Platform {
    RunLoop& runLoop;
    PreferencesStore& preferences;
    Files& files;
    Dialogs& dialogs;
    SystemInfo& systemInfo;
    PowerEvents& powerEvents;
    Desktop& desktop;
    Logger& log;
    InterfaceCounters& interfaceCounters;
};

}  // namespace vantorel
