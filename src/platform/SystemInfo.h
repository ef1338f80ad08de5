/*
 * Interface for the computer's name, its active processor count and its operating system version.
 */
#pragma once

#include <string>

namespace vantorel {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual std::string computerName() const = 0;
    virtual unsigned activeProcessorCount() const = 0;
    virtual std::string operatingSystemVersion() const = 0;
};

}  // namespace vantorel
