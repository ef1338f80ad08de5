/*
 * Declares the Linux SystemInfo, whose queries read machine-info, the host name, sysconf and
 * uname.
 */
#pragma once

#include "platform/SystemInfo.h"

namespace vantorel {

class LinuxSystemInfo final : public SystemInfo {
public:
    std::string computerName() const override;
    unsigned activeProcessorCount() const override;
    std::string operatingSystemVersion() const override;
};

}  // namespace vantorel
