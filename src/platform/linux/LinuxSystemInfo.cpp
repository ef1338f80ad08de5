/*
 * Answers the system-info queries from Linux sources, each with a fallback so a value is always
 * returned.
 */
#include "platform/linux/LinuxSystemInfo.h"

#include <fstream>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace vantorel {

std::string LinuxSystemInfo::computerName() const
{
    // A "pretty" name from machine-info when the user set one, else the host name.
    std::ifstream machineInfo("/etc/machine-info");
    std::string line;
    while (std::getline(machineInfo, line)) {
        if (line.rfind("PRETTY_HOSTNAME=", 0) != 0) continue;
        // 16 is the length of "PRETTY_HOSTNAME="; one pair of surrounding double quotes is
        // stripped, and an empty value falls through to the host name.
        std::string value = line.substr(16);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    char name[256] = {};
    // Passing one byte less than the buffer keeps a terminating zero even when the name is
    // truncated.
    if (gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
    return "localhost";
}

unsigned LinuxSystemInfo::activeProcessorCount() const
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) return static_cast<unsigned>(online);
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

std::string LinuxSystemInfo::operatingSystemVersion() const
{
    utsname info{};
    if (uname(&info) != 0) return "Linux";
    return std::string(info.sysname) + " " + info.release;
}

}  // namespace vantorel
