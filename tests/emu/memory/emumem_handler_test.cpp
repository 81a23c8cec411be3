/*
 * Checks the base handler entries on their own, outside a dispatch tree. A probe subclass records
 * the arguments that the public populate calls hand to the virtual forms, so widening and mirror
 * routing can be compared as plain data. The same probe reports a chosen list of children, which
 * lets the reference checker run over a small hand-made graph. The remaining tests pin the fatal
 * messages of the base bodies and the counting rule: a handler starts with one reference and is
 * destroyed when the count reaches zero.
 */
#include "emu/memory/emumem_handler.h"

#include "emu/emucore.h"
#include "memfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace
{

using zelk::test::fatal_text;

// The descriptors belong to the narrow handlers; the bases only pass one along.
template <int Width, int AddrShift> memory_units_descriptor<Width, AddrShift> const &some_descriptor()
{
    // Only the address of this block is used: the probe's overrides ignore the descriptor they
    // receive.
    alignas(64) static char storage[64];
    return *reinterpret_cast<memory_units_descriptor<Width, AddrShift> const *>(storage);
}

// Handlers live on the heap and go with their last reference.
template <typename T> struct held
{
    template <typename... Args> explicit held(Args &&...args) : p(new T(std::forward<Args>(args)...)) {}
    // Releases whatever count is left in one call, so a test may add references and leave them:
    // after ref(2) on a fresh handler this is unref(3).
    ~held() { p->unref(p->reference_count()); }
    T *operator->() const { return p; }
    T &operator*() const { return *p; }
    T *p;
};

// A read handler that remembers what the populate forms pass on, and may point to others.
template <int Width, int AddrShift> class probe_read : public handler_entry_read<Width, AddrShift>
{
public:
    using base = handler_entry_read<Width, AddrShift>;
    using uX = typename base::uX;

    // The children are bare pointers and take no reference, so a test that wants the counts to
    // agree has to set them by hand.
    explicit probe_read(char const *name, std::vector<handler_entry const *> children = {})
        : base(nullptr, 0x1234), m_name(name), m_children(std::move(children))
    {
    }

    uX read(offs_t, uX) const override { return 0; }
    std::pair<uX, u16> read_flags(offs_t, uX) const override { return {0, 0}; }
    u16 lookup_flags(offs_t, uX) const override { return 0; }
    std::string name() const override { return m_name; }
    void enumerate_references(handler_entry::reflist &refs) const override
    {
        // A child listed twice is added twice, just as a node holding it in two slots would report
        // it.
        for (handler_entry const *child : m_children)
            refs.add(child);
    }

    void populate_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, base *) override
    {
        // 0xff stands for "no key", which keeps plain calls distinct from the mismatched call,
        // whose key is 3 in the test below.
        m_calls.push_back({start, end, ostart, oend, 0, 0xff});
    }
    void populate_mirror(offs_t start, offs_t end, offs_t ostart, offs_t oend, offs_t mirror, base *) override
    {
        m_calls.push_back({start, end, ostart, oend, mirror, 0xff});
    }
    void populate_mismatched_nomirror(offs_t start, offs_t end, offs_t ostart, offs_t oend,
                                      memory_units_descriptor<Width, AddrShift> const &, u8 rkey,
                                      std::vector<typename base::mapping> &) override
    {
        m_calls.push_back({start, end, ostart, oend, 0, rkey});
    }

    struct call
    {
        offs_t start, end, ostart, oend, mirror;
        u8 rkey;
        bool operator==(call const &) const = default;
    };
    std::vector<call> m_calls;

private:
    std::string m_name;
    std::vector<handler_entry const *> m_children;
};

TEST(HandlerEntryTest, PopulateWidensToWholeBusWords)
{
    held<probe_read<1, 0>> hword("probe");
    auto &word = *hword;
    // A two-byte word gives mask 1: the start 0x1001 is rounded down to 0x1000 and the end 0x1002
    // up to 0x1003. The original bounds passed along are the rounded ones too.
    word.populate(0x1001, 0x1002, 0, nullptr);
    // A nonzero mirror selects populate_mirror instead, with the same rounded range.
    word.populate(0x1001, 0x1002, 0x8000, nullptr);
    using call = probe_read<1, 0>::call;
    EXPECT_EQ(
        (std::vector<call>{{0x1000, 0x1003, 0x1000, 0x1003, 0, 0xff}, {0x1000, 0x1003, 0x1000, 0x1003, 0x8000, 0xff}}),
        word.m_calls);

    held<probe_read<0, 0>> hbyte("probe");
    auto &byte = *hbyte;
    // With one-byte words the mask is 0, so the range arrives unchanged.
    byte.populate(0x1001, 0x1002, 0, nullptr);
    EXPECT_EQ((std::vector<probe_read<0, 0>::call>{{0x1001, 0x1002, 0x1001, 0x1002, 0, 0xff}}), byte.m_calls);

    // mismatched population covers both ends of the request
    held<probe_read<3, 0>> hquad("probe");
    auto &quad = *hquad;
    // An eight-byte word gives mask 7, so 0x11 goes down to 0x10 and 0x12 up to 0x17.
    quad.populate_mismatched(0x11, 0x12, 0, some_descriptor<3, 0>());
    EXPECT_EQ((std::vector<probe_read<3, 0>::call>{{0x10, 0x17, 0x10, 0x17, 0, 3}}), quad.m_calls);

    // The mask covers Width + AddrShift low address bits: 2 + 3 gives 0x1f, 3 - 3 gives 0 and 3 -
    // 1 gives 3.
    EXPECT_EQ(0x1fu, (handler_entry_read<2, 3>::NATIVE_MASK));
    EXPECT_EQ(0u, (handler_entry_write<3, -3>::NATIVE_MASK));
    EXPECT_EQ(3u, (handler_entry_write<3, -1>::NATIVE_MASK));
}

TEST(HandlerEntryTest, BaseBodiesOfLeaves)
{
    held<probe_read<2, 0>> hleaf("leaf");
    auto &leaf = *hleaf;
    EXPECT_EQ(1u, leaf.reference_count());
    EXPECT_EQ(0x1234u, leaf.flags());
    EXPECT_EQ(nullptr, leaf.get_ptr(0));
    // Duplicating a leaf returns the same object with one more reference, which the unref below
    // gives back.
    EXPECT_EQ(&leaf, leaf.dup());
    EXPECT_EQ(2u, leaf.reference_count());
    leaf.unref();

    offs_t start, end;
    handler_entry_read<2, 0> *found;
    std::vector<memory_entry> dump;
    std::vector<handler_entry_read<2, 0>::mapping> mappings;
    std::unordered_set<handler_entry *> none;
    handler_entry_read<2, 0> &base = leaf;
    EXPECT_EQ("dump_map called on non-dispatching class\n", fatal_text([&] { leaf.dump_map(dump); }));
    EXPECT_EQ("select_a called on non-view\n", fatal_text([&] { leaf.select_a(0); }));
    EXPECT_EQ("select_u called on non-view\n", fatal_text([&] { leaf.select_u(0); }));
    EXPECT_EQ("dispatch_entry called on non-dispatching class\n", fatal_text([&] { leaf.dispatch_entry(0); }));
    EXPECT_EQ("lookup called on non-dispatching class\n", fatal_text([&] { leaf.lookup(0, start, end, found); }));
    EXPECT_EQ("populate_mismatched called on non-dispatching class\n",
              fatal_text(
                  [&] {
                      // The class-qualified call switches off virtual dispatch, so the base body
                      // runs whatever the probe overrides. populate_nomirror below needs this,
                      // since the probe replaces it with a recorder. The messages name the
                      // operation without the mirror suffix.
                      base.handler_entry_read<2, 0>::populate_mismatched_mirror(0, 3, 0, 3, 4, some_descriptor<2, 0>(),
                                                                                mappings);
                  }));
    EXPECT_EQ("populate called on non-dispatching class\n",
              fatal_text([&] { base.handler_entry_read<2, 0>::populate_nomirror(0, 3, 0, 3, nullptr); }));
    EXPECT_EQ("populate_passthrough called on non-dispatching class\n",
              fatal_text([&] { leaf.populate_passthrough(0, 3, 0, nullptr); }));
    EXPECT_EQ("detach called on non-dispatching class\n", fatal_text([&] { leaf.detach(none, 0, 0); }));
    EXPECT_EQ("get_dispatch called on non-dispatching class\n", fatal_text([&] { leaf.get_dispatch(); }));
    EXPECT_EQ("init_handlers called on non-view class\n",
              fatal_text([&] { leaf.init_handlers(0, 0, 0, 0, 0, nullptr, nullptr); }));
}

TEST(HandlerEntryTest, LastUnrefDestroys)
{
    struct counted : probe_read<0, 0>
    {
        counted(int &alive) : probe_read<0, 0>("counted"), m_alive(alive) { ++m_alive; }
        ~counted() override { --m_alive; }
        // Refers to a variable outside the object, so the test can still read it after the
        // destructor has run.
        int &m_alive;
    };
    int alive = 0;
    auto *handler = new counted(alive);
    // The count goes 1, 4, 2, 0. A plain pointer is used because the last unref already deletes
    // the handler, and held would release it again.
    handler->ref(3);
    handler->unref(2);
    EXPECT_EQ(1, alive);
    EXPECT_EQ(2u, handler->reference_count());
    handler->unref(2);
    EXPECT_EQ(0, alive);
}

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
TEST(HandlerEntryDeathTest, ReleasingMoreThanHeldStops)
{
    // Kept outside the macro because the comma in the template arguments would split the macro's
    // argument list. EXPECT_DEATH runs it in a child process, so the test process carries on.
    auto over_release = []
    {
        auto *handler = new probe_read<0, 0>("leaf");
        handler->unref(2);
    };
    EXPECT_DEATH(over_release(), "Handler \"leaf\" released 2 times with 1 references");
}
#endif

TEST(HandlerEntryTest, ReflistReportsEveryMismatchAndReturnsThem)
{
    // one leaf referenced from three slots of two nodes, one node below the root
    held<probe_read<1, 0>> hleaf("leaf");
    auto &leaf = *hleaf;
    // Listing the leaf twice here and once under the root makes three real references. The node is
    // reached once and the root is added once by hand, so their initial count of one is already
    // right.
    held<probe_read<1, 0>> hnode("node", std::vector<handler_entry const *>{&leaf, &leaf});
    auto &node = *hnode;
    held<probe_read<1, 0>> hroot("root", std::vector<handler_entry const *>{&node, &leaf});
    auto &root = *hroot;

    auto run = [&]
    {
        handler_entry::reflist refs;
        refs.add(&root);
        refs.propagate();
        // Capturing starts just before check, so the text holds only what check prints.
        testing::internal::CaptureStderr();
        auto mismatches = refs.check();
        return std::make_pair(mismatches, testing::internal::GetCapturedStderr());
    };

    leaf.ref(2); // stored 3, three places point to it
    auto [clean, quiet] = run();
    EXPECT_TRUE(clean.empty());
    EXPECT_EQ("", quiet);

    leaf.unref(); // stored 2
    auto [wrong, text] = run();
    // Stops the test here if the list has another size, since the lines below index element 0.
    ASSERT_EQ(1u, wrong.size());
    EXPECT_EQ(&leaf, wrong[0].handler);
    EXPECT_EQ(2u, wrong[0].stored);
    EXPECT_EQ(3u, wrong[0].real);
    EXPECT_EQ("Reference count error on handler \"leaf\" stored 2 real 3.\n", text);
}

} // namespace
