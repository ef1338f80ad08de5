#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

enum class AddressFamily { IPv4, IPv6 };

// An IPv4 or IPv6 socket address (the bytes of a sockaddr_in or sockaddr_in6). The header
// stays free of system headers so that users of the socket need none.
class SocketAddress {
public:
    SocketAddress() = default;

    // From the bytes of a sockaddr of family AF_INET or AF_INET6; none for anything else.
    static std::optional<SocketAddress> fromSockaddr(const void* sockaddr, std::size_t length);
    // From an address literal ("127.0.0.1", "::1", "fe80::1%lo"); never looks a name up.
    static std::optional<SocketAddress> fromLiteral(std::string_view host, std::uint16_t port);

    AddressFamily family() const;
    // Numeric host text ("192.168.1.1", "::1").
    std::string host() const;
    std::uint16_t port() const;

    // The sockaddr bytes, for system calls.
    const void* sockaddr() const { return storage_.data(); }
    std::size_t length() const { return length_; }

    bool operator==(const SocketAddress& other) const;

private:
    alignas(8) std::array<std::byte, 128> storage_{};
    std::size_t length_ = 0;
};

}  // namespace vantorel
