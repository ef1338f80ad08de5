/*
 * Checks the one-line start banner: version, quoted folders and test regime, the test method as
 * its stored number plus a short name, the interval in seconds, and whether testing is on, all
 * joined by semicolons.
 */
#include "program/StartBanner.h"

#include <clocale>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(StartBannerTest, NamesVersionFoldersRegimeMethodIntervalAndSwitch)
{
    const StartBanner banner{.version = "1.2.3",
                             .configFolder = "/srv/vantorel/config",
                             .dataFolder = "/srv/vantorel/data dir",
                             .testRegime = "Home, office",
                             .testMethod = 0,
                             .intervalSeconds = 60,
                             .testing = false};
    EXPECT_EQ(banner.text(),
              "vantorel 1.2.3 started; config folder \"/srv/vantorel/config\"; data folder "
              "\"/srv/vantorel/data dir\"; Test Regime \"Home, office\"; method 0 (smart); "
              "interval 60 s; testing off");
}

TEST(StartBannerTest, EveryMethodByNumberAndShortName)
{
    // Tags 0 to 4 each have their own name; any other tag is shown with its own number and the
    // alternating name.
    const std::pair<std::int64_t, const char*> methods[] = {
        {0, "0 (smart)"},
        {1, "1 (alternating)"},
        {2, "2 (ping)"},
        {3, "3 (http-header)"},
        {4, "4 (http-get)"},
        // The tester alternates on a tag it does not know; the banner says so with the stored number.
        {7, "7 (alternating)"},
    };
    for (const auto& [tag, shown] : methods) {
        // Only method, interval and testing are set; the check looks only for the tail from ";
        // method" on, so the defaulted fields do not matter.
        StartBanner banner;
        banner.testMethod = tag;
        banner.intervalSeconds = 600;
        banner.testing = true;
        const std::string text = banner.text();
        EXPECT_NE(text.find(std::string("; method ") + shown + "; interval 600 s; testing on"), std::string::npos)
            << text;
    }
}

TEST(StartBannerTest, FractionalIntervalIgnoresTheUsersLocale)
{
    // A locale with a decimal comma, where the system has one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    StartBanner banner;
    banner.intervalSeconds = 2.5;
    // 2.5 must print with a point even when LC_NUMERIC uses a decimal comma.
    EXPECT_NE(banner.text().find("; interval 2.5 s;"), std::string::npos) << banner.text();
    // Restores the C locale so later tests in the same process format numbers as usual.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace vantorel
