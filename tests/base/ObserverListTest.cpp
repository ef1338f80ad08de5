/*
 * Tests ObserverList registrations. add returns an ObserverHandle, and its lifetime, moves and
 * reset decide how long a Listener stays registered. notify calls the registered listeners in the
 * order they were added. A handle may be reset after its list is gone. Listener appends its name
 * to a shared vector and runs an optional callback, which the tests use to change the list during
 * a notification.
 */
#include "base/ObserverList.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct Listener {
    Listener(std::vector<std::string>* heardBy, std::string named) : heard(heardBy), name(std::move(named)) {}
    std::vector<std::string>* heard;
    std::string name;
    std::function<void()> whenNotified;
    void hear()
    {
        heard->push_back(name);
        if (whenNotified) whenNotified();
    }
};

TEST(ObserverListTest, ARegistrationLastsAsLongAsItsHandle)
{
    std::vector<std::string> heard;
    ObserverList<Listener> list;
    Listener a{&heard, "a"}, b{&heard, "b"};
    ObserverHandle first = list.add(a);
    {
        ObserverHandle second = list.add(b);
        list.notify([](Listener& l) { l.hear(); });
        EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
    }
    // Leaving the block destroyed `second`, so only "a" hears this notification.
    heard.clear();
    list.notify([](Listener& l) { l.hear(); });
    EXPECT_EQ(heard, std::vector<std::string>{"a"});
    // Moved, the registration goes with the new handle.
    ObserverHandle moved = std::move(first);
    // The moved-from handle tests false and no longer owns the registration.
    EXPECT_FALSE(first);
    moved.reset();
    EXPECT_TRUE(list.empty());
}

TEST(ObserverListTest, ObserversMayLeaveOrJoinDuringANotification)
{
    std::vector<std::string> heard;
    ObserverList<Listener> list;
    Listener a{&heard, "a"}, b{&heard, "b"}, c{&heard, "c"}, late{&heard, "late"};
    ObserverHandle ha = list.add(a), hb = list.add(b), hc = list.add(c), hLate;
    // "a" removes itself and "b"; "c" adds another, which hears only the next notification.
    a.whenNotified = [&] {
        ha.reset();
        hb.reset();
    };
    c.whenNotified = [&] {
        if (!hLate) hLate = list.add(late);
    };
    list.notify([](Listener& l) { l.hear(); });
    // "b" was removed before its turn and is skipped. "late" was added during the pass and is not
    // reached in it.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "c"}));
    heard.clear();
    list.notify([](Listener& l) { l.hear(); });
    // "a" has left too; the remaining listeners are called in the order they were added.
    EXPECT_EQ(heard, (std::vector<std::string>{"c", "late"}));
}

TEST(ObserverListTest, AHandleThatOutlivesItsListDoesNothing)
{
    std::vector<std::string> heard;
    Listener a{&heard, "a"};
    ObserverHandle handle;
    {
        ObserverList<Listener> list;
        handle = list.add(a);
    }
    // Resetting after the list has been destroyed must leave nothing to remove.
    handle.reset();
    EXPECT_FALSE(handle);
}

}  // namespace
}  // namespace vantorel
