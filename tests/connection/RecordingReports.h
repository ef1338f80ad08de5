/*
 * Records, as the tester's controller, every report call as a short string in call order and every
 * probe result in full, so tests can compare whole sequences.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connection/ConnectionReports.h"

namespace vantorel::test {

// The controller as the tester sees it: every report in order.
class RecordingReports final : public ConnectionReports {
public:
    void reportGoodURLResponse() override { reports.emplace_back("goodURL"); }
    void reportURLRequestFailure() override { reports.emplace_back("failedURL"); }
    void reportGoodIPAddressResponse() override { reports.emplace_back("goodIP"); }
    void reportIPAddressRequestFailure() override { reports.emplace_back("failedIP"); }
    void reportStoppingURLTester() override { reports.emplace_back("stopping"); }
    // Returns whatever the test assigned to `userAgent`, empty unless set.
    std::optional<std::string> customUserAgent() const override { return userAgent; }
    void reportProbeResult(const ConnectionProbeResult& result) override { probeResults.push_back(result); }

    // Holds one of "goodURL", "failedURL", "goodIP", "failedIP" or "stopping" per report.
    std::vector<std::string> reports;
    std::vector<ConnectionProbeResult> probeResults;
    std::optional<std::string> userAgent;
};

}  // namespace vantorel::test
