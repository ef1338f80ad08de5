#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "connection/connectionTester.h"
#include "platform/Files.h"

namespace vantorel {

// The first line of a run without windows: which program, on which folders, and how its
// connection tester is set to test, so a log read later says what produced it.
struct StartBanner {
    std::string version;
    std::filesystem::path configFolder;
    std::filesystem::path dataFolder;
    std::string testRegime;
    std::int64_t testMethod = 0;
    double intervalSeconds = 0;
    bool testing = false;

    static StartBanner of(std::string version, const FolderLayout& folders, const connectionTester& tester);

    // vantorel 1.0.0 started; config folder "/c"; data folder "/d"; Test Regime "Default";
    // method 0 (smart); interval 60 s; testing off
    std::string text() const;

    // The short name of a method tag; tags the tester does not know alternate like tag 1.
    static std::string testMethodName(std::int64_t tag);
};

}  // namespace vantorel
