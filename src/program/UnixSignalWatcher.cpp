/*
 * Turns signals into main-thread calls through a socket pair used as a self-pipe. The handler
 * writes the signal number as one byte into one end. A QSocketNotifier on the other end wakes the
 * event loop, and readSignal drains the bytes, calling the callback once per byte. The pair is a
 * file-scope global, so it serves one watcher at a time. The destructor restores the default
 * handlers before closing it.
 */
#include "program/UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void forwardSignal(int number)
{
    // A single write is all the handler does, since write may be called from a signal handler;
    // SIGINT and SIGTERM fit in one byte.
    const unsigned char byte = static_cast<unsigned char>(number);
    // On the nonblocking socket a full buffer drops the byte rather than block inside the handler.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

UnixSignalWatcher::UnixSignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    // Nonblocking lets readSignal's loop end once the pair is empty; if the pair cannot be made,
    // no handler is installed and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignal(); });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    // Handlers go back to default before the pair closes, so a late signal cannot write to a
    // closed or reused descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    delete notifier_;
    // Reset to -1 so a later watcher starts fresh and a failed socketpair leaves nothing to close.
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void UnixSignalWatcher::readSignal()
{
    unsigned char byte = 0;
    // Several signals may be pending per activation, and each byte is one call; a read that
    // returns anything other than one byte, such as on an empty pair, ends the loop.
    while (::read(signalPipe[0], &byte, 1) == 1) {
        if (onSignal_) onSignal_(byte);
    }
}

}  // namespace vantorel
