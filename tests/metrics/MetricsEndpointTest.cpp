/*
 * Starts the metrics HTTP endpoint on a loopback port the system picks and reads it back over a
 * real socket. httpGet sends one HTTP/1.0 request and reads until the server closes, and body
 * keeps only what follows the blank line that ends the header. The first test puts interfaces with
 * awkward names into a registry that it serves together with process metrics. It checks label
 * escaping and a 404 for another path, then passes the body to promtool when that tool is
 * installed. The second test asks for the port a first endpoint already holds and expects an error
 * that names that address.
 */
#include "metrics/MetricsEndpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <prometheus/counter.h>
#include <prometheus/registry.h>

#include "metrics/ControllerMetrics.h"
#include "metrics/InterfaceMetrics.h"
#include "metrics/ProcessMetrics.h"
#include "metrics/ScrapeText.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

// One plain HTTP/1.0 GET on 127.0.0.1; the whole answer, header included.
std::string httpGet(int port, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A failed socket gives an empty answer, so the caller's status check fails instead of the
    // test crashing.
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[16384];
            // HTTP/1.0 without keep-alive lets the server close once it has answered, so recv
            // returning 0 marks the end of the answer; a negative return ends the loop too.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

std::string body(const std::string& answer)
{
    const std::size_t end = answer.find("\r\n\r\n");
    // The offset of 4 skips the CRLF CRLF separator itself; an answer with no header end gives an
    // empty body.
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Interfaces named as users and systems name them: quotes, backslashes, line breaks, non-ASCII.
struct AwkwardlyNamedInterfaces {
    AwkwardlyNamedInterfaces()
    {
        const std::optional<std::string> local;
        int number = 0;
        for (const std::string name : {"Wi\"Fi", "back\\slash", "two\nlines", "Café ☕"}) {
            const std::string key = "if" + std::to_string(number++);
            interfaces.trafficSampleTaken({key, name, local, 1000, 10, 2.0});
        }
    }
    // The registry is declared before interfaces, which registers its metrics into it during
    // construction, so member order guarantees the registry exists first.
    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
    InterfaceMetrics interfaces{*registry};
};

TEST(MetricsEndpointTest, ServesTheTextFormatAtMetricsWithLabelValuesEscaped)
{
    AwkwardlyNamedInterfaces named;
    // Port 0 lets the system choose a free port; listeningPorts reports the one actually bound.
    auto started = MetricsEndpoint::start(*MetricsListenAddress::parse("127.0.0.1:0"),
                                          {named.registry, std::make_shared<ProcessMetrics>()});
    ASSERT_TRUE(started.endpoint) << started.error;
    const auto ports = started.endpoint->listeningPorts();
    ASSERT_EQ(ports.size(), 1u);
    ASSERT_GT(ports[0], 0);

    const std::string answer = httpGet(ports[0], "/metrics");
    // rfind starting at position 0 only matches a status line at the very start of the answer.
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    const std::string text = body(answer);
    EXPECT_NE(text.find(R"(name="Wi\"Fi")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(name="back\\slash")"), std::string::npos);
    EXPECT_NE(text.find(R"(name="two\nlines")"), std::string::npos);
    EXPECT_NE(text.find("process_cpu_seconds_total"), std::string::npos);
    const std::string other = httpGet(ports[0], "/other");
    // In "HTTP/1.1 404 Not Found" the 8-character version comes first, so " 404 " starts at index
    // 8 of the first line.
    EXPECT_EQ(other.substr(0, other.find("\r\n")).find(" 404 "), 8u) << other;

    // Promtool, when installed, is the independent reader of the format and its conventions.
    if (!std::filesystem::exists("/usr/bin/promtool")) GTEST_SKIP() << "promtool is not installed";
    test::TemporaryFolder folder;
    const auto file = folder.path() / "scrape.txt";
    std::ofstream(file) << text;
    // promtool reads the scrape on standard input, and its output and errors go to a file so they
    // can be shown when the exit status is nonzero.
    const int status = std::system(("/usr/bin/promtool check metrics < '" + file.string() + "' > '" +
                                    (folder.path() / "promtool.txt").string() + "' 2>&1")
                                       .c_str());
    std::ifstream report(folder.path() / "promtool.txt");
    const std::string said((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << said << "\n" << text;
}

TEST(MetricsEndpointTest, AnAddressInUseIsAnErrorNotACrash)
{
    auto registry = std::make_shared<prometheus::Registry>();
    auto first = MetricsEndpoint::start(*MetricsListenAddress::parse("127.0.0.1:0"), {registry});
    ASSERT_TRUE(first.endpoint) << first.error;
    const int port = first.endpoint->listeningPorts().at(0);
    // Binding the exact address and port the first endpoint holds must fail and report an error.
    auto second = MetricsEndpoint::start(*MetricsListenAddress::parse("127.0.0.1:" + std::to_string(port)), {registry});
    EXPECT_FALSE(second.endpoint);
    EXPECT_NE(second.error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << second.error;
}

}  // namespace
}  // namespace vantorel
