#include "support/PrivateResolver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantorel::test {

namespace {

std::string failed(const std::string& step) { return step + ": " + std::strerror(errno); }

bool bringLoopbackUp(std::string& whyNot)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        whyNot = failed("socket");
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up) whyNot = failed("bringing lo up");
    ::close(fd);
    return up;
}

// Writes `content` to a file of its own and binds it over `target`. The file is removed at once:
// the mount keeps it for as long as the process lives.
bool replaceFile(const std::string& target, const std::string& content, std::string& whyNot)
{
    char path[] = "/tmp/vantorel-resolver-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        whyNot = failed("mkstemp");
        return false;
    }
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::fchmod(fd, 0644);
    ::close(fd);
    const bool bound = written && ::mount(path, target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!bound) whyNot = failed("binding a file over " + target);
    ::unlink(path);
    return bound;
}

}  // namespace

bool usePrivateResolver(const std::string& resolverOptions, std::string& whyNot)
{
    if (::geteuid() != 0) {
        whyNot = "needs root for a network and a mount namespace of its own";
        return false;
    }
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        whyNot = failed("unshare");
        return false;
    }
    // Mounts made from here on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        whyNot = failed("making the mounts private");
        return false;
    }
    if (!bringLoopbackUp(whyNot)) return false;
    // The system's own name service lines, but host names from the files and DNS only.
    std::string nameServices;
    std::ifstream current("/etc/nsswitch.conf");
    for (std::string line; std::getline(current, line);)
        if (!line.starts_with("hosts:")) nameServices += line + "\n";
    nameServices += "hosts: files dns\n";
    return replaceFile("/etc/resolv.conf", "nameserver 127.0.0.1\noptions " + resolverOptions + "\n", whyNot) &&
           replaceFile("/etc/hosts", "127.0.0.1 localhost\n", whyNot) &&
           replaceFile("/etc/nsswitch.conf", nameServices, whyNot);
}

}  // namespace vantorel::test
