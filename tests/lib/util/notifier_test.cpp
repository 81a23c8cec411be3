#include "lib/util/notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Records which subscriber was called, by name, in order.
class NotifierTest : public ::testing::Test
{
public:
    util::notifier<int> m_notifier;
    std::vector<std::string> m_calls;

    // The capture is too big for std::any's own storage, so the delegate's callable is on the
    // heap, where the sanitizer sees a use after free.
    delegate<void(int)> recorder(std::string name)
    {
        return [this, name = std::move(name) + std::string(40, ' ')](int value)
        { m_calls.push_back(name.substr(0, name.size() - 40) + "=" + std::to_string(value)); };
    }

    std::vector<std::string> notify(int value)
    {
        m_calls.clear();
        m_notifier(value);
        return m_calls;
    }
};

using calls = std::vector<std::string>;

} // namespace

TEST_F(NotifierTest, FreedSlotIsReusedInSlotOrder)
{
    util::notifier_subscription a = m_notifier.subscribe(recorder("a"));
    util::notifier_subscription b = m_notifier.subscribe(recorder("b"));
    util::notifier_subscription c = m_notifier.subscribe(recorder("c"));
    EXPECT_EQ(notify(1), (calls{"a=1", "b=1", "c=1"}));

    b.reset();
    EXPECT_FALSE(b);
    EXPECT_EQ(notify(2), (calls{"a=2", "c=2"}));

    util::notifier_subscription d = m_notifier.subscribe(recorder("d"));
    EXPECT_EQ(notify(3), (calls{"a=3", "d=3", "c=3"}));

    // Destroying unsubscribes as resetting does; the first free slot is taken next.
    {
        util::notifier_subscription const gone = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_TRUE(gone);
    }
    c.reset();
    util::notifier_subscription e = m_notifier.subscribe(recorder("e"));
    util::notifier_subscription f = m_notifier.subscribe(recorder("f"));
    util::notifier_subscription g = m_notifier.subscribe(recorder("g"));
    EXPECT_EQ(notify(4), (calls{"e=4", "d=4", "f=4", "g=4"}));

    // Moving a subscription over another unsubscribes the one it replaces.
    e = std::move(g);
    EXPECT_EQ(notify(5), (calls{"d=5", "f=5", "g=5"}));
}

TEST(Notifier, SubscriptionOutlivesItsNotifier)
{
    int calls = 0;
    util::notifier_subscription kept;
    util::notifier_subscription reset_later;
    util::notifier_subscription empty;
    EXPECT_FALSE(empty);
    {
        auto notifier = std::make_unique<util::notifier<>>();
        kept = notifier->subscribe([&calls] { ++calls; });
        reset_later = notifier->subscribe([&calls] { calls += 10; });
        EXPECT_TRUE(kept);
        (*notifier)();
        EXPECT_EQ(calls, 11);
    }
    EXPECT_FALSE(kept);
    EXPECT_FALSE(reset_later);
    reset_later.reset();
    empty.reset();
    EXPECT_FALSE(reset_later);
    // kept is destroyed at the end of the test, long after its notifier.
}

TEST_F(NotifierTest, SubscribingDuringNotification)
{
    std::vector<util::notifier_subscription> added;
    util::notifier_subscription first = m_notifier.subscribe(recorder("first"));
    util::notifier_subscription last = m_notifier.subscribe(recorder("last"));

    // Enough newcomers to make the storage grow several times while the spawner runs. Its
    // capture is one pointer, which std::any keeps inside the delegate itself: storage that
    // moved would leave the running lambda reading freed memory.
    struct context
    {
        NotifierTest *test;
        std::vector<util::notifier_subscription> *added;
    } ctx{this, &added};
    util::notifier_subscription const spawner = m_notifier.subscribe(
        [c = &ctx](int value)
        {
            if (c->added->empty())
            {
                for (int i = 0; i < 40; ++i)
                    c->added->push_back(
                        c->test->m_notifier.subscribe(c->test->recorder("spawned" + std::to_string(i))));
            }
            c->test->m_calls.push_back("spawned-by=" + std::to_string(value));
        });
    last.reset(); // leaves a free slot a careless subscribe would take

    calls expected{"first=1", "spawned-by=1"};
    for (int i = 0; i < 40; ++i)
        expected.push_back("spawned" + std::to_string(i) + "=1");
    EXPECT_EQ(notify(1), expected);

    // Outside a notification the free slot is reused again.
    util::notifier_subscription reuse = m_notifier.subscribe(recorder("reuse"));
    calls const after = notify(2);
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0], "first=2");
    EXPECT_EQ(after[1], "reuse=2");
    EXPECT_EQ(after[2], "spawned-by=2");
}

TEST_F(NotifierTest, DelegateResubscribingItselfDuringNotification)
{
    std::vector<util::notifier_subscription> mine(1);
    int generation = 0;
    util::notifier_subscription before = m_notifier.subscribe(recorder("before"));

    // Resets its own subscription (its slot becomes free while it runs), subscribes a
    // successor, and then still uses its own captured state.
    std::function<delegate<void(int)>(int)> make = [&](int gen) -> delegate<void(int)>
    {
        std::string const label = "gen" + std::to_string(gen) + std::string(40, '#');
        return [&, gen, label](int value)
        {
            if (gen == generation && gen < 3)
            {
                ++generation;
                mine[0].reset();
                mine[0] = m_notifier.subscribe(make(gen + 1));
            }
            m_calls.push_back(label.substr(0, 4) + "=" + std::to_string(value));
        };
    };
    mine[0] = m_notifier.subscribe(make(0));
    util::notifier_subscription after = m_notifier.subscribe(recorder("after"));

    // Each newcomer is appended and called later in the same pass.
    EXPECT_EQ(notify(7), (calls{"before=7", "gen0=7", "after=7", "gen1=7", "gen2=7", "gen3=7"}));
    EXPECT_EQ(generation, 3);
    EXPECT_EQ(notify(8), (calls{"before=8", "after=8", "gen3=8"}));
}

TEST_F(NotifierTest, ThrowingDelegateEndsTheNotification)
{
    util::notifier_subscription a = m_notifier.subscribe(recorder("a"));
    util::notifier_subscription thrower = m_notifier.subscribe([](int) { throw std::runtime_error("boom"); });
    util::notifier_subscription c = m_notifier.subscribe(recorder("c"));
    EXPECT_THROW(m_notifier(1), std::runtime_error);
    EXPECT_EQ(m_calls, (calls{"a=1"}));

    // The notification is over, so a free slot is reused again.
    a.reset();
    thrower.reset();
    util::notifier_subscription d = m_notifier.subscribe(recorder("d"));
    EXPECT_EQ(notify(2), (calls{"d=2", "c=2"}));
}
