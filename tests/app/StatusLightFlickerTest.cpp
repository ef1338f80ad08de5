/*
 * Runs the status light's flicker on a virtual run loop for one second per case. The flicker must
 * be running after `start` and stopped a second later. It must begin with the red image and end on
 * the case's last images: caution, red during an outage, or caution then green in state 0.
 */
#include "app/StatusLightFlicker.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

TEST(StatusLightFlickerTest, EndsOnCautionRedOrGreen)
{
    struct Case {
        bool outage;
        int state;
        std::vector<std::string> lastImages;
        std::size_t ticks;
    } cases[] = {
        {false, 1, {"Caution-Pearl-32.png"}, 10},
        {true, 4, {"Red-Pearl-32.png"}, 9},
        {false, 0, {"Caution-Pearl-32.png", "Green-Pearl-32.png"}, 10},
    };
    for (const Case& c : cases) {
        test::VirtualRunLoop loop{Date(0)};
        std::vector<std::string> shown;
        StatusLightFlicker flicker(loop, {[&](const std::string& image) { shown.push_back(image); },
                                          [&] { return c.outage; }, [&] { return c.state; }});
        flicker.start();
        EXPECT_TRUE(flicker.isRunning());
        loop.advance(1.0);
        EXPECT_FALSE(flicker.isRunning());
        EXPECT_EQ(shown.front(), "Red-Pearl-32.png");  // countdown 10 is even
        // State 0 adds a final green image after the flicker, so that image is left out of the
        // tick count.
        const std::size_t imageTicks = shown.size() - (c.state == 0 ? 1 : 0);
        EXPECT_EQ(imageTicks, c.ticks) << c.state;
        EXPECT_TRUE(std::equal(c.lastImages.rbegin(), c.lastImages.rend(), shown.rbegin())) << c.state;
    }
}

}  // namespace
}  // namespace vantorel
