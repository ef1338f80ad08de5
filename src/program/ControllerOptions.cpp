#include "program/ControllerOptions.h"

#include <locale>

#include "program/ResourceFolder.h"
#include "program/SystemPlatform.h"

namespace vantorel {

namespace {

// The user's locale for digit grouping; the classic one when the environment names none that exists.
std::locale userLocale()
{
    try {
        return std::locale("");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

}  // namespace

connectionStatus::Options controllerOptions(SystemPlatform& system)
{
    connectionStatus::Options options;
    options.resourceDirectory = findResourceFolder();
    options.numberLocale = userLocale();
    options.pingEngineFactory = systemPingEngineFactory(system.runLoop(), system.log());
    return options;
}

}  // namespace vantorel
