#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <random>
#include <string>

#include "connection/connectionTester.h"

namespace vantorel {

namespace {

constexpr std::string_view kTokenAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The token generator, seeded once per process from the system's entropy: the token must not
// repeat the last run's, or a caching proxy would answer a restarted tester from its cache. It
// has to defeat caches, not be secret.
std::mt19937_64 seededTokenGenerator()
{
    try {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    } catch (const std::exception&) {
        // No entropy source: the clock still differs from one start to the next.
        return std::mt19937_64(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
}

}  // namespace

std::string connectionTester::genRandStringLength(std::size_t length)
{
    static std::mutex mutex;
    static std::mt19937_64 generator = seededTokenGenerator();
    std::uniform_int_distribution<std::size_t> pick(0, kTokenAlphabet.size() - 1);
    std::string token;
    token.reserve(length);
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < length; ++i) token.push_back(kTokenAlphabet[pick(generator)]);
    return token;
}

void connectionTester::performHTTPTestWithURL(const std::string& host)
{
    currentTestURL_ = "http://" + host + "?uniqifyingToken=" + genRandStringLength(kTokenLength);
    if (!currentRegimeIsDefault()) activityLogEntry(currentTestURL_);
    const bool fullRequest = ACT_TestMethod_ == kFullHttpTestMethod;

    HttpProbe::Request request;
    request.method = fullRequest ? HttpMethod::Get : HttpMethod::Head;
    request.url = currentTestURL_;
    if (connectionStatusCenter_) {
        if (auto agent = connectionStatusCenter_->customUserAgent(); agent && !agent->empty())
            request.userAgent = *agent;
    }
    request.timeout = kProbeTimeoutSeconds;
    HttpProbe::Callbacks callbacks;
    callbacks.didReceiveResponse = [this](const HttpResponse& response) { connectionDidReceiveResponse(response); };
    callbacks.didEnd = [this](const HttpProbe::Outcome& outcome) {
        if (outcome.succeeded)
            connectionDidFinishLoading(outcome);
        else
            connectionDidFailWithError(outcome.error);
    };
    // One probe at a time: this one takes over from any other.
    pingProbe_.cancel();
    if (host.empty() || !httpProbe_.start(std::move(request), std::move(callbacks))) {
        // Nothing went out, so there is no result to schedule the next probe: schedule it here,
        // or testing would stop without a word.
        activityLogEntry("Error forming http URL request");
        reportProbeResult(ConnectionProbeMethod::Http, ConnectionProbeOutcome::SetupError);
        if (currentlyTesting_) scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
        return;
    }
    probeMode_ = kHttpMode;
    probeSentDate_ = platform_.runLoop.now();
    activityLogEntry(fullRequest ? "Sent HTTP URL request" : "Sent HTTP header URL request");
}

void connectionTester::connectionDidReceiveResponse(const HttpResponse& response)
{
    if (response.statusCode != 200)
        activityLogEntry("Received Status Code: " + std::to_string(response.statusCode) + "\n");
}

void connectionTester::connectionDidFinishLoading(const HttpProbe::Outcome& outcome)
{
    countCurrentTest(true);
    reportProbeResult(ConnectionProbeMethod::Http,
                      outcome.statusCode == 200 ? ConnectionProbeOutcome::Success : ConnectionProbeOutcome::OtherStatus,
                      platform_.runLoop.now().timeIntervalSince(probeSentDate_));

    // A response of any status shows the server answered; only a 200 says the connection works.
    if (outcome.statusCode == 200) {
        reportHostOrAddressResult(true);
        if (!IP_AddressBasedTestingMode_) onlyDoHTTPTests_ = false;
        consecutiveHTTPFailures_ = 0;
        activityLogEntry("Received " + std::to_string(outcome.byteCount) + " bytes from server\n");
    }
    // This probe's successor still waits the old interval; the one after it, the grown one.
    if (currentlyTesting_) scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
    growConnectionTestInterval();
}

void connectionTester::connectionDidFailWithError(const std::string& error)
{
    countCurrentTest(false);
    reportProbeResult(ConnectionProbeMethod::Http, ConnectionProbeOutcome::Failure);
    consecutiveHTTPFailures_ = std::min(consecutiveHTTPFailures_ + 1, kFailureRunLimit);
    // Smart mode: HTTP keeps failing while ICMP works, so every probe is HTTP until one succeeds.
    if (ACT_TestMethod_ == kSmartTestMethod && consecutiveHTTPFailures_ >= 3 && consecutivePingFailures_ <= 1)
        onlyDoHTTPTests_ = true;
    if (!currentlyTesting_) return;
    activityLogEntry(ACT_TestMethod_ == kFullHttpTestMethod ? "HTTP URL request failed\n"
                                                            : "HTTP header URL request failed\n");
    // Why, in the client's words: timed out, refused, host not found.
    activityLogEntry("Error: " + (error.empty() ? std::string("no reason given") : error) + "\n");
    if (!currentRegimeIsDefault()) activityLogEntry(currentTestURL_);
    reportHostOrAddressResult(false);
    scheduleNextConnectionTest(currentConnectionTestIntervalSeconds_);
}

}  // namespace vantorel
