#pragma once

#include "app/connectionStatus.h"

namespace vantorel {

class SystemPlatform;

// What the controller takes beyond the platform in a real run: the shipped files, the user's
// number formats and the system's ICMP engines.
connectionStatus::Options controllerOptions(SystemPlatform& system);

}  // namespace vantorel
