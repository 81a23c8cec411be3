/*
 * Checks the bookkeeping manager from four sides: writes to coin lines, configuration loads,
 * configuration saves and save-state registration. GoogleTest makes a new Bookkeeping fixture for
 * each test, so counts, lockouts, tickets and remembered line levels carry over between the steps
 * of one test but not between tests. Elements are parsed or built in memory and handed straight to
 * the manager, so no configuration file takes part. A loaded number replaces a count, while
 * coin_counter_w and increment_dispensed_tickets add to what is there, so the order of steps
 * inside a test matters.
 */
#include "emu/bookkeeping.h"

#include "emu/config.h"
#include "emu/save.h"
#include "lib/util/xmlfile.h"

#include "settingsrig.h"
#include "tests/support/testmachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

class Bookkeeping : public ::testing::Test
{
protected:
    // Must stay declared before m_books: members are initialised in declaration order, and the
    // reference is taken from this machine.
    test_machine m_machine{driver_cfgsys};
    bookkeeping_manager &m_books = m_machine.machine().bookkeeping();

    // Hands the manager a "counters" element as a file of that type would.
    void load(config_type type, char const *counters)
    {
        // The tree owns the element passed on below and is destroyed when load() returns, so the
        // node is valid just for the length of the config_load call.
        util::xml::file::ptr const tree = util::xml::file::string_read(counters, nullptr);
        // A failed ASSERT leaves load() alone, not the test that called it; the calling test runs
        // on with the counts it had.
        ASSERT_TRUE(tree);
        m_books.config_load(type, config_level::SYSTEM, tree->get_child("counters"));
    }
};

TEST_F(Bookkeeping, CountersCountRisingEdgesWithinTheirRange)
{
    // The line starts low, so the levels 1, 1, 1, 0, 1 rise at the first and the last write: two
    // counts, with the held level adding none.
    for (int on : {1, 1, 1, 0, 1})
        m_books.coin_counter_w(0, on);
    EXPECT_EQ(m_books.coin_counter_get_count(0), 2);
    // Any non-zero level is high.
    m_books.coin_counter_w(1, 0x80);
    // Going from 0x80 to 0x40 changes the value but never passes through zero, so there is no
    // second edge.
    m_books.coin_counter_w(1, 0x40);
    EXPECT_EQ(m_books.coin_counter_get_count(1), 1);

    // 8 is the first number past the end, -1 lies below the range and 1000 is far outside. The low
    // then high writes would count once on a valid counter, so a count of 0 shows the number was
    // refused.
    for (int num : {8, -1, 1000})
    {
        m_books.coin_counter_w(num, 0);
        m_books.coin_counter_w(num, 1);
        m_books.coin_lockout_w(num, 1);
        EXPECT_EQ(m_books.coin_counter_get_count(num), 0) << num;
        EXPECT_EQ(m_books.coin_lockout_get_state(num), 0) << num;
    }
    // Counters 2 to 7 have not been written yet; a count here would mean an out-of-range write had
    // landed in a neighbour.
    for (int num = 2; num < 8; ++num)
        EXPECT_EQ(m_books.coin_counter_get_count(num), 0) << num;

    m_books.coin_lockout_global_w(1);
    for (int num = 0; num < 8; ++num)
        EXPECT_EQ(m_books.coin_lockout_get_state(num), 1) << num;
    // Even under a global lockout a number outside 0 to 7 reads as not locked.
    EXPECT_EQ(m_books.coin_lockout_get_state(8), 0);
    // The global write sets the same per-coin states that coin_lockout_w changes, so one coin can
    // be released while its neighbour stays locked.
    m_books.coin_lockout_w(3, 0);
    EXPECT_EQ(m_books.coin_lockout_get_state(3), 0);
    EXPECT_EQ(m_books.coin_lockout_get_state(4), 1);

    // The ticket total is signed and not held at zero: 5 - 7 gives -2. The load test below relies
    // on negative increments to reset it.
    m_books.increment_dispensed_tickets(5);
    m_books.increment_dispensed_tickets(-7);
    EXPECT_EQ(m_books.get_dispensed_tickets(), -2);
}

TEST_F(Bookkeeping, OnlyTheSystemFileSetsCounts)
{
    struct row
    {
        config_type type;
        char const *counters;
        std::vector<int> counts; // counters 0 to 7
        int tickets;
    };
    row const rows[] = {
        {config_type::SYSTEM,
         "<counters><coins index=\"2\" number=\"5\"/><tickets number=\"3\"/></counters>",
         {1, 1, 5, 1, 1, 1, 1, 1},
         3},
        {config_type::DEFAULT,
         "<counters><coins index=\"2\" number=\"5\"/><tickets number=\"3\"/></counters>",
         {1, 1, 1, 1, 1, 1, 1, 1},
         0},
        {config_type::CONTROLLER,
         "<counters><coins index=\"2\" number=\"5\"/></counters>",
         {1, 1, 1, 1, 1, 1, 1, 1},
         0},
        // Index 9 and a missing index are no counter; a missing number is 0.
        {config_type::SYSTEM,
         "<counters><coins index=\"9\" number=\"5\"/><coins number=\"6\"/><coins index=\"7\"/>"
         "<coins index=\"0\" number=\"11\"/></counters>",
         {11, 1, 1, 1, 1, 1, 1, 0},
         0},
        // The first tickets element counts; one without a number is 0.
        {config_type::SYSTEM,
         "<counters><tickets number=\"4\"/><tickets number=\"9\"/></counters>",
         {1, 1, 1, 1, 1, 1, 1, 1},
         4},
        {config_type::SYSTEM, "<counters><tickets/></counters>", {1, 1, 1, 1, 1, 1, 1, 1}, 0},
    };
    for (row const &r : rows)
    {
        // A count of one everywhere before the file's element.
        load(config_type::SYSTEM, "<counters><coins index=\"0\" number=\"1\"/><coins index=\"1\" number=\"1\"/>"
                                  "<coins index=\"2\" number=\"1\"/><coins index=\"3\" number=\"1\"/>"
                                  "<coins index=\"4\" number=\"1\"/><coins index=\"5\" number=\"1\"/>"
                                  "<coins index=\"6\" number=\"1\"/><coins index=\"7\" number=\"1\"/></counters>");
        // All rows share one manager, so the total left by the row before has to be taken off:
        // after the first row, 3 + -3 = 0. Without this, rows that expect 0 tickets would see old
        // ones.
        m_books.increment_dispensed_tickets(-m_books.get_dispensed_tickets());
        // The row's element lands on counts that are all one, which tells three outcomes apart: 1
        // is untouched, 0 was cleared by a missing number, and another value was set.
        load(r.type, r.counters);
        std::vector<int> counts;
        for (int num = 0; num < 8; ++num)
            counts.push_back(m_books.coin_counter_get_count(num));
        EXPECT_EQ(counts, r.counts) << r.counters;
        EXPECT_EQ(m_books.get_dispensed_tickets(), r.tickets) << r.counters;
    }
    // Null elements change nothing.
    m_books.config_load(config_type::SYSTEM, config_level::SYSTEM, nullptr);
    // The one comes from the last row's starting load; a null element that cleared counts would
    // leave 0.
    EXPECT_EQ(m_books.coin_counter_get_count(1), 1);
}

TEST_F(Bookkeeping, TheInitPassClearsCountsButNotLockoutsOrLevels)
{
    // Leaves counter 4 with a count of one and its line remembered as high, which the last step
    // depends on.
    m_books.coin_counter_w(4, 1);
    m_books.coin_lockout_w(5, 1);
    m_books.increment_dispensed_tickets(2);
    m_books.config_load(config_type::INIT, config_level::DEFAULT, nullptr);
    EXPECT_EQ(m_books.coin_counter_get_count(4), 0);
    EXPECT_EQ(m_books.get_dispensed_tickets(), 0);
    EXPECT_EQ(m_books.coin_lockout_get_state(5), 1);
    // The line is still high: holding it does not count again.
    m_books.coin_counter_w(4, 1);
    // A cleared level would have made the repeated 1 a fresh rising edge, and the count would be
    // 1.
    EXPECT_EQ(m_books.coin_counter_get_count(4), 0);
}

TEST_F(Bookkeeping, SavesOnlyNonZeroCountsInIndexOrder)
{
    util::xml::file::ptr const tree = util::xml::file::create();
    util::xml::data_node *const node = tree->add_child("counters", nullptr);
    // Counter 6 is pulsed before counter 2 so that index order differs from the order of use.
    // Counter 2 gets two rising edges, counter 6 one.
    m_books.coin_counter_w(6, 1);
    m_books.coin_counter_w(2, 1);
    m_books.coin_counter_w(2, 0);
    m_books.coin_counter_w(2, 1);
    // Saving is tied to the SYSTEM type just as loading is: the same counts given a DEFAULT save
    // add no child.
    m_books.config_save(config_type::DEFAULT, node);
    EXPECT_EQ(node->count_children(), 0u);
    m_books.config_save(config_type::SYSTEM, node);
    std::vector<std::string> children;
    for (auto const *child = node->get_first_child(); child; child = child->get_next())
    {
        // Flattens a child to its name and attributes in stored order, such as "coins index=2
        // number=2", so one comparison covers elements, values and both orders.
        std::string entry = child->get_name();
        for (auto const &attr : child->attributes())
            entry += " " + attr.name + "=" + attr.value;
        children.push_back(entry);
    }
    EXPECT_EQ(children, (std::vector<std::string>{"coins index=2 number=2", "coins index=6 number=1"}));

    m_books.increment_dispensed_tickets(3);
    // A new element, because the first one already holds the coins of the earlier save.
    util::xml::data_node *const again = tree->add_child("counters", nullptr);
    m_books.config_save(config_type::SYSTEM, again);
    util::xml::data_node const *const tickets = again->get_child("tickets");
    ASSERT_TRUE(tickets);
    EXPECT_EQ(tickets->get_attribute_int("number", 0), 3);
    // Tickets come after the coins: nothing follows the element.
    EXPECT_EQ(tickets->get_next(), nullptr);
}

TEST_F(Bookkeeping, RegistersItsStateUnderGlobal)
{
    save_manager &save = m_machine.machine().save();
    // The four entries follow each other in this order.
    std::vector<std::string> names;
    std::vector<u32> sizes;
    bool found = false;
    // Stops once four names are collected; the null name past the last entry ends the walk if
    // fewer are found, and the comparison then fails.
    for (int i = 0; names.size() < 4; ++i)
    {
        void *base;
        u32 valsize, valcount, blockcount, stride;
        char const *const name = save.indexed_item(i, base, valsize, valcount, blockcount, stride);
        if (!name)
            break;
        // Stays true once the first entry is met, so whatever is registered next is taken too; an
        // entry slipped in between would show up in names.
        found = found || std::string(name) == "global/0/m_coin_count";
        if (found)
        {
            names.emplace_back(name);
            sizes.push_back(valsize * valcount * blockcount);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"global/0/m_coin_count", "global/0/m_coinlockedout",
                                               "global/0/m_lastcoin", "global/0/m_dispensed_tickets"}));
    // Sizes are in bytes: eight counters of four bytes make 32, and the single ticket total takes
    // 4.
    EXPECT_EQ(sizes, (std::vector<u32>{32, 32, 32, 4}));
}

} // anonymous namespace
