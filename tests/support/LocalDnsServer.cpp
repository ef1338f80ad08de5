/*
 * Runs a UDP DNS responder on port 53 of one IPv4 address, served by one thread that polls the
 * socket together with a stop pipe. Tests add records, set a delay and read counts through methods
 * that share records_, queries_ and answerDelay_ under mutex_, while mode_ is an atomic read
 * without the lock. Each query is parsed, counted, looked up and turned into a reply that waits in
 * a queue until its due time. stop() writes to the pipe, joins the thread and closes every
 * descriptor.
 */
#include "support/LocalDnsServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vantorel::test {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint8_t kNoSuchName = 3;

std::uint16_t read16(const Bytes& bytes, std::size_t at)
{
    // Big-endian: the bytes 0x01 0x02 read as 0x0102.
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
void put16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
}

struct Question {
    std::string name;  // lower case, no final dot
    std::uint16_t type = 0;
    std::size_t end = 0;  // offset just past the question
};

// The first question of a query; none when the packet is not a plain query.
std::optional<Question> parseQuery(const Bytes& packet)
{
    // Rejects packets shorter than the 12-byte header, packets with the top bit of byte 2 set
    // (responses), and packets whose question count is zero.
    if (packet.size() < 12 || (packet[2] & 0x80) != 0 || read16(packet, 4) < 1) return std::nullopt;
    Question question;
    std::size_t at = 12;
    while (at < packet.size() && packet[at] != 0) {
        const std::size_t length = packet[at];
        // Labels with either of the top two bits set are refused. The >= also keeps at least one
        // byte after the label, so the loop never reads past the packet.
        if ((length & 0xc0) != 0 || at + 1 + length >= packet.size()) return std::nullopt;
        if (!question.name.empty()) question.name += '.';
        for (std::size_t i = 0; i < length; ++i) question.name += static_cast<char>(std::tolower(packet[at + 1 + i]));
        at += 1 + length;
    }
    if (at + 5 > packet.size()) return std::nullopt;
    question.type = read16(packet, at + 1);
    // For a.b the labels start at 12 and 14 and the zero byte is at 16, so the type is at 17, the
    // class at 19, and end is 21. The class is not checked.
    question.end = at + 5;
    return question;
}

Bytes answer(const Bytes& query, const Question& question, const std::optional<std::string>& ipv4)
{
    // Starts from the query's header and first question, so the ID and the question are echoed and
    // any further questions are dropped; that is why the question count is set to 1 below.
    Bytes reply(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(question.end));
    const bool found = ipv4.has_value();
    // A known name asked for another type gets no answer record, but no error code either.
    const bool withRecord = found && question.type == kTypeA;
    reply[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x79) | 0x04);  // response, authoritative, RD kept
    // Unknown names get code 3 and known ones code 0.
    reply[3] = static_cast<std::uint8_t>(0x80 | (found ? 0 : kNoSuchName));
    reply[4] = 0;
    reply[5] = 1;
    reply[6] = 0;
    reply[7] = withRecord ? 1 : 0;
    std::fill(reply.begin() + 8, reply.begin() + 12, 0);
    if (withRecord) {
        put16(reply, 0xc00c);  // the question's name
        put16(reply, kTypeA);
        put16(reply, kClassIn);
        put16(reply, 0);  // TTL 0: nobody may keep it
        // The low half of the 32-bit TTL; the data length of 4 follows.
        put16(reply, 0);
        put16(reply, 4);
        in_addr address{};
        // inet_pton writes network byte order, so the four bytes are copied out as they are.
        inet_pton(AF_INET, ipv4->c_str(), &address);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
        reply.insert(reply.end(), bytes, bytes + 4);
    }
    return reply;
}

}  // namespace

LocalDnsServer::LocalDnsServer(const std::string& address, std::string& whyNot)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    // The steps run in order and stop at the first one that fails; port 53 usually needs root or
    // the bind capability.
    if (fd_ < 0 || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        whyNot = "DNS server on " + address + ":53: " + std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return;
    }
    // The thread starts only on success, so stop() on a failed server skips the pipe write and
    // only closes what is open.
    thread_ = std::thread([this] { serve(); });
}

LocalDnsServer::~LocalDnsServer() { stop(); }

void LocalDnsServer::stop()
{
    if (thread_.joinable()) {
        // Any byte wakes serve's poll on the pipe, and serve then returns; replies still queued
        // are dropped.
        [[maybe_unused]] const auto written = ::write(stopPipe_[1], "x", 1);
        thread_.join();
    }
    // Each descriptor is set to -1 after closing, so the destructor's call after an explicit
    // stop() closes nothing twice.
    for (int* fd : {&fd_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LocalDnsServer::addRecord(const std::string& name, const std::string& ipv4)
{
    std::lock_guard lock(mutex_);
    records_[name] = ipv4;
}

void LocalDnsServer::setAnswerDelay(double seconds)
{
    std::lock_guard lock(mutex_);
    answerDelay_ = seconds;
}

int LocalDnsServer::queries(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    const auto it = queries_.find(name);
    return it == queries_.end() ? 0 : it->second;
}

void LocalDnsServer::serve()
{
    struct Pending {
        Clock::time_point due;
        Bytes reply;
        sockaddr_in to;
    };
    std::deque<Pending> pending;  // in the order they fall due: one delay for all
    for (;;) {
        int wait = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now());
            // Sleeps until the earliest reply falls due, or without limit (-1) when none is
            // queued; an overdue reply gives 0.
            wait = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, wait) < 0 && errno != EINTR) return;
        // Stop takes precedence over pending replies and unread queries.
        if (fds[1].revents != 0) return;
        // Due replies go out before a new query is read, whether or not poll woke for the socket.
        while (!pending.empty() && pending.front().due <= Clock::now()) {
            const Pending& next = pending.front();
            ::sendto(fd_, next.reply.data(), next.reply.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                     sizeof next.to);
            pending.pop_front();
        }
        if ((fds[0].revents & POLLIN) == 0) continue;

        // Datagrams longer than 1500 bytes are cut to that size.
        Bytes packet(1500);
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received <= 0) continue;
        packet.resize(static_cast<std::size_t>(received));
        const auto question = parseQuery(packet);
        if (!question) continue;

        std::optional<std::string> ipv4;
        double delay = 0.0;
        {
            std::lock_guard lock(mutex_);
            // Only A queries are counted, and they are counted in Silent mode too, because the
            // mode check comes after this block.
            if (question->type == kTypeA) ++queries_[question->name];
            if (auto it = records_.find(question->name); it != records_.end()) ipv4 = it->second;
            // The delay is read when the query arrives, so a later setAnswerDelay changes only
            // later answers.
            delay = answerDelay_;
        }
        if (mode_ == Mode::Silent) continue;
        const auto due =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
        pending.push_back(Pending{due, answer(packet, *question, ipv4), from});
    }
}

}  // namespace vantorel::test
