/*
 * Exercises the dispatch nodes that route an address to its handler: first their compile-time
 * constants, then small trees with exact slots, ranges and reference counts, and last random
 * installs compared with a simple model. A test makes a shared space, builds a root over it,
 * populates ranges and inspects the result through lookups, accesses, dumps or the slot arrays.
 * populate takes over the caller's reference, so a new handler is passed straight in, while one
 * owned by the space needs a ref first. Roots are released while their space and memory blocks
 * still exist.
 */
#include "emu/memory/emumem_hedr.h"
#include "emu/memory/emumem_hedw.h"
#include "emu/memory/emumem_hem.h"

#include "sharedspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

using zelk::test::shared_handler_space;

// The routing constants of the layouts that matter: both levels, the single slot, the top.
static_assert(handler_entry_read_dispatch<17, 0, 0>::LowBits == 14);
// Bits 14 to 16 select the slot, 2^(17-14) = 8 of them; the bits below go to the child and UPMASK
// holds the bits above the space.
static_assert(handler_entry_read_dispatch<17, 0, 0>::COUNT == 8);
static_assert(handler_entry_read_dispatch<17, 0, 0>::HIGHMASK == 0x1c000);
static_assert(handler_entry_read_dispatch<17, 0, 0>::LOWMASK == 0x3fff);
static_assert(handler_entry_read_dispatch<17, 0, 0>::UPMASK == 0xfffe0000);
static_assert(handler_entry_read_dispatch<14, 2, 0>::Level == 0);
static_assert(handler_entry_read_dispatch<14, 2, 0>::LowBits == 2);
// A four-byte word leaves its low 2 bits out of the slot index, so 14 address bits give 2^12 =
// 4096 slots.
static_assert(handler_entry_read_dispatch<14, 2, 0>::COUNT == 4096);
static_assert(handler_entry_read_dispatch<14, 2, 0>::HIGHMASK == 0x3ffc);
static_assert(handler_entry_read_dispatch<14, 2, 0>::LOWMASK == 0x3);
static_assert(handler_entry_read_dispatch<0, 2, -2>::COUNT == 1);
static_assert(handler_entry_read_dispatch<0, 2, -2>::HIGHMASK == 0);
static_assert(handler_entry_read_dispatch<0, 2, -2>::UPMASK == 0xffffffff);
// 32 - 14 = 18 index bits make 262144 slots, and no address bits remain above the space, hence the
// zero UPMASK.
static_assert(handler_entry_write_dispatch<32, 3, 0>::COUNT == 262144);
static_assert(handler_entry_write_dispatch<32, 3, 0>::UPMASK == 0);
static_assert(handler_entry_write_dispatch<32, 3, 0>::HIGHMASK == 0xffffc000);
// A 64-bit byte-addressed root of a 1- to 3-bit space has one slot.
static_assert(handler_entry_read_dispatch<3, 3, 0>::COUNT == 1);

using root17 = handler_entry_read_dispatch<17, 0, 0>;

// Supplies tagged leaves and the reference audit for the trees below. m_space_for_tags has to be
// set before tagged is called, because the handler is constructed with it.
class DispatchNode : public zelk::test::shared_space_fixture
{
protected:
    // A memory handler whose word 0 holds tag, whatever the address.
    template <int Width, int AddrShift> handler_entry_read_memory<Width, AddrShift> *tagged(u64 tag)
    {
        // The fixture owns the storage, so it stays valid until the test is over, even for
        // handlers that a later install has dropped.
        m_blocks.push_back(std::make_unique<u64[]>(1));
        m_blocks.back()[0] = tag;
        auto *const handler =
            new handler_entry_read_memory<Width, AddrShift>(m_space_for_tags, 0, m_blocks.back().get());
        // The zero address mask drops every offset bit, so any address reads word 0.
        handler->set_address_info(offs_t(tag), 0);
        return handler;
    }

    template <typename Root> std::vector<memory_entry> dump(Root const &root)
    {
        std::vector<memory_entry> map;
        root.dump_map(map);
        return map;
    }

    // Every count in the tree is what its holders add up to.
    template <int Width, int AddrShift>
    bool counts_exact(handler_entry const &root, shared_handler_space<Width, AddrShift> const &space)
    {
        handler_entry::reflist refs;
        // The root is counted once for the test's own pointer, and each shared handler below once
        // for the space that owns it. The slots are then counted by propagate.
        refs.add(&root);
        for (handler_entry const *handler : space.shared())
            refs.add(handler);
        refs.propagate();
        return refs.check().empty();
    }

    address_space *m_space_for_tags = nullptr;
    std::vector<std::unique_ptr<u64[]>> m_blocks;
};

TEST_F(DispatchNode, FreshRootIsUnmappedEverywhere)
{
    auto space = make_shared<0, 0>(17);
    m_space_for_tags = space.get();
    using root_t = handler_entry_read_dispatch<17, 0, 0>;
    auto *const root = new root_t(space.get(), {0, 0x1ffff}, nullptr);
    auto *const unmapped = space->unmap_r();
    // With no handler given, the root fills its eight slots with the space's unmapped handler and
    // takes one reference for each.
    EXPECT_EQ(1u + 8u, unmapped->reference_count()) << "the space's own and one per slot";
    // 0x12345 >> 14 is 4.
    EXPECT_EQ(4u, root->dispatch_entry(0x12345));

    offs_t start, end;
    handler_entry_read<0, 0> *handler;
    root->lookup(0x12345, start, end, handler);
    EXPECT_EQ(unmapped, handler);
    EXPECT_EQ(0u, start);
    EXPECT_EQ(0x1ffffu, end);
    auto const map = dump(*root);
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ(0u, map[0].start);
    EXPECT_EQ(0x1ffffu, map[0].end);
    EXPECT_EQ("dispatch", root->name());

    root->unref();
    // Destroying the root gives back the eight slot references and leaves the space's own.
    EXPECT_EQ(1u, unmapped->reference_count());
}

// RAM over 0x0000-0xffff, then a handler over 0x4100-0x41ff inside it.
TEST_F(DispatchNode, PartlyCoveredSlotGetsAChildCutAtTheNewBounds)
{
    auto space = make_shared<0, 0>(17);
    m_space_for_tags = space.get();
    using root_t = handler_entry_read_dispatch<17, 0, 0>;
    using child_t = handler_entry_read_dispatch<14, 0, 0>;
    auto *const root = new root_t(space.get(), {0, 0x1ffff}, nullptr);
    auto *const ram = tagged<0, 0>(1);
    auto *const inner = tagged<0, 0>(2);

    // The range fills slots 0 to 3 whole, so no child is needed. Each slot records the full extent
    // of the install, not just its own 0x4000 addresses.
    root->populate(0x0000, 0xffff, 0, ram);
    for (int slot = 0; slot < 4; slot++)
    {
        EXPECT_EQ(ram, root->update_handlers()[slot]);
        EXPECT_EQ(0u, root->update_ranges()[slot].start);
        EXPECT_EQ(0xffffu, root->update_ranges()[slot].end);
    }
    for (int slot = 4; slot < 8; slot++)
    {
        EXPECT_TRUE(root->update_handlers()[slot]->flags() & handler_entry::HANDLER_FLAG_UNMAPPED);
        EXPECT_EQ(0x10000u, root->update_ranges()[slot].start) << slot;
        EXPECT_EQ(0x1ffffu, root->update_ranges()[slot].end);
    }
    // Four slots, four references: the one from construction has become a slot's reference and is
    // not counted on top.
    EXPECT_EQ(4u, ram->reference_count());

    // 0x4100 >> 14 is 1, and the range covers only part of that slot, so slot 1 becomes a child
    // that starts out filled with the RAM handler. The neighbours' ranges are cut at the slot
    // bounds: slot 0 now ends at 0x3fff, and slots 2 and 3 start at 0x8000.
    root->populate(0x4100, 0x41ff, 0, inner);
    EXPECT_EQ(0x3fffu, root->update_ranges()[0].end);
    // Must hold before the cast below, which treats the slot as a child node.
    ASSERT_TRUE(root->update_handlers()[1]->is_dispatch());
    EXPECT_EQ(0x8000u, root->update_ranges()[2].start);
    EXPECT_EQ(0x8000u, root->update_ranges()[3].start);
    // The unmapped slots already start above the cut and stay as they were.
    EXPECT_EQ(0x10000u, root->update_ranges()[4].start);
    auto const *const child = static_cast<child_t const *>(root->update_handlers()[1]);
    struct expected_slot
    {
        u32 first, last;
        handler_entry const *handler;
        offs_t start, end;
    };
    // The child has one slot per byte, indexed by address - 0x4000. The RAM on either side of the
    // new handler keeps its outer bounds 0x0000 and 0xffff, which lie outside the child; only the
    // inner bounds move to 0x40ff and 0x4200.
    for (expected_slot const &e :
         {expected_slot{0x000, 0x0ff, ram, 0x0000, 0x40ff}, expected_slot{0x100, 0x1ff, inner, 0x4100, 0x41ff},
          expected_slot{0x200, 0x3fff, ram, 0x4200, 0xffff}})
        for (u32 slot = e.first; slot <= e.last; slot++)
        {
            ASSERT_EQ(e.handler, child->update_handlers()[slot]) << slot;
            ASSERT_EQ(e.start, child->update_ranges()[slot].start) << slot;
            ASSERT_EQ(e.end, child->update_ranges()[slot].end) << slot;
        }
    // Root slots 0, 2 and 3 hold one reference each; the child holds 0x100 below the new range and
    // 0x4000 - 0x200 = 0x3e00 above it.
    EXPECT_EQ(3u + 0x100 + 0x3e00, ram->reference_count());
    EXPECT_EQ(0x100u, inner->reference_count());
    EXPECT_TRUE(counts_exact(*root, *space));

    // Accesses and lookups reach the leaves through the child.
    EXPECT_EQ(2u, root->read(0x4180, 0xff));
    // The last byte before the inner range still reads the RAM tag.
    EXPECT_EQ(1u, root->read(0x40ff, 0xff));
    offs_t start, end;
    handler_entry_read<0, 0> *handler;
    root->lookup(0x4000, start, end, handler);
    EXPECT_EQ(ram, handler);
    // The range comes from the child's slot, so it reaches back below 0x4000 into the part served
    // by root slot 0.
    EXPECT_EQ(0u, start);
    EXPECT_EQ(0x40ffu, end);

    // The dump lists each stretch once, in order.
    auto const map = dump(*root);
    std::vector<std::tuple<offs_t, offs_t, handler_entry const *>> rows;
    for (memory_entry const &row : map)
        rows.emplace_back(row.start, row.end, row.entry);
    // Rows are clipped to the root slot they come from, so the RAM is split at 0x4000 although the
    // lookup above reports 0x0000-0x40ff as one range.
    std::vector<std::tuple<offs_t, offs_t, handler_entry const *>> const wanted = {
        {0x0000, 0x3fff, ram},
        {0x4000, 0x40ff, ram},
        {0x4100, 0x41ff, inner},
        {0x4200, 0xffff, ram},
        {0x10000, 0x1ffff, space->unmap_r()}};
    EXPECT_EQ(wanted, rows);

    root->unref();
}

TEST_F(DispatchNode, MirrorCopiesGoToChildrenInAscendingOrder)
{
    auto space = make_shared<0, 0>(17);
    m_space_for_tags = space.get();
    auto *const root = new handler_entry_read_dispatch<17, 0, 0>(space.get(), {0, 0x1ffff}, nullptr);
    auto *const handler = tagged<0, 0>(7);
    // Mirror bits 15 and 16 give copies at 0x0000, 0x8000, 0x10000 and 0x18000, which are slots 0,
    // 2, 4 and 6. Bit 14 is not mirrored, so the odd slots stay unmapped leaves.
    root->populate(0x0000, 0x00ff, 0x18000, handler);
    for (int slot = 0; slot < 8; slot++)
        EXPECT_EQ(slot % 2 == 0, root->update_handlers()[slot]->is_dispatch()) << slot;
    // Four children with 0x100 byte slots each; the reference passed in is part of that total.
    EXPECT_EQ(4u * 0x100, handler->reference_count());
    for (offs_t base : {0x00000u, 0x08000u, 0x10000u, 0x18000u})
    {
        offs_t start, end;
        handler_entry_read<0, 0> *found;
        root->lookup(base + 0x80, start, end, found);
        EXPECT_EQ(handler, found);
        // The reported range is that of the copy that was hit, not of the first one at 0.
        EXPECT_EQ(base, start);
        EXPECT_EQ(base + 0xff, end);
        EXPECT_EQ(7u, root->read(base + 0x80, 0xff));
    }
    EXPECT_TRUE(counts_exact(*root, *space));
    root->unref();
}

TEST_F(DispatchNode, RangeOverThreeSlotsMakesTwoChildrenAndOneWholeSlot)
{
    auto space = make_shared<0, 0>(17);
    m_space_for_tags = space.get();
    auto *const root = new handler_entry_read_dispatch<17, 0, 0>(space.get(), {0, 0x1ffff}, nullptr);
    auto *const handler = tagged<0, 0>(3);
    // Slot 0 is covered from 0x2000 up, slot 1 completely, and slot 2 only up to 0x9fff, so just
    // the outer two need children.
    root->populate(0x2000, 0x9fff, 0, handler);
    EXPECT_TRUE(root->update_handlers()[0]->is_dispatch());
    EXPECT_EQ(handler, root->update_handlers()[1]);
    // The whole slot keeps the bounds of the complete install, which reach into both neighbours.
    EXPECT_EQ(0x2000u, root->update_ranges()[1].start);
    EXPECT_EQ(0x9fffu, root->update_ranges()[1].end);
    EXPECT_TRUE(root->update_handlers()[2]->is_dispatch());
    // 0x2000 byte slots in each of the two children, and one root slot.
    EXPECT_EQ(0x2000u + 0x2000u + 1u, handler->reference_count());
    EXPECT_EQ(0xc000u, root->update_ranges()[3].start) << "cut at the bound of the slot that got a child";
    EXPECT_TRUE(counts_exact(*root, *space));

    // A whole-slot install replaces a child outright; the child's references go with it.
    auto *const whole = tagged<0, 0>(4);
    root->populate(0x0000, 0x3fff, 0, whole);
    EXPECT_EQ(whole, root->update_handlers()[0]);
    // The 0x2000 references of slot 0's child are gone; those of slot 2's child and of root slot 1
    // remain.
    EXPECT_EQ(0x2000u + 1u, handler->reference_count());
    EXPECT_TRUE(counts_exact(*root, *space));
    root->unref();
}

TEST_F(DispatchNode, CutsStopAtTheFirstSlotAlreadyClear)
{
    auto space = make_shared<0, 0>(17);
    m_space_for_tags = space.get();
    auto *const root = new handler_entry_read_dispatch<17, 0, 0>(space.get(), {0, 0x1ffff}, nullptr);
    root->populate(0x0000, 0xffff, 0, tagged<0, 0>(1));
    // The slot argument is exclusive: the walk starts at slot 1 and goes down, lowering each end
    // above 0x3fff. Slot 2 keeps 0xffff.
    root->range_cut_before(0x3fff, 2);
    EXPECT_EQ(0x3fffu, root->update_ranges()[0].end);
    EXPECT_EQ(0x3fffu, root->update_ranges()[1].end);
    EXPECT_EQ(0xffffu, root->update_ranges()[2].end);
    // The mirror image of the cut above: the walk starts at slot 2 and goes up, raising starts
    // that lie below 0xc000.
    root->range_cut_after(0xc000, 1);
    EXPECT_EQ(0xc000u, root->update_ranges()[2].start);
    EXPECT_EQ(0xc000u, root->update_ranges()[3].start);
    EXPECT_EQ(0x10000u, root->update_ranges()[4].start) << "already above: the walk stops";
    root->unref();
}

// At the ends of a 32-bit space the preparation's cuts wrap and must leave every slot alone.
TEST_F(DispatchNode, InstallsAtBothEndsOfTheSpaceCutNothingBeyondThem)
{
    auto space = make_shared<2, 0>(32);
    m_space_for_tags = space.get();
    using root_t = handler_entry_read_dispatch<32, 2, 0>;
    auto *const root = new root_t(space.get(), {0, 0xffffffff}, nullptr);
    auto *const low = tagged<2, 0>(1);
    auto *const high = tagged<2, 0>(2);
    // One below address 0 wraps to 0xffffffff, and no slot ends above that, so the lower cut finds
    // nothing to change.
    root->populate(0x00000000, 0x00007fff, 0, low);
    // One past 0xffffffff wraps to 0, and no slot starts below that, so the upper cut changes
    // nothing either.
    root->populate(0xffff8000, 0xffffffff, 0, high);
    auto const map = dump(*root);
    std::vector<std::tuple<offs_t, offs_t, handler_entry const *>> rows;
    for (memory_entry const &row : map)
        rows.emplace_back(row.start, row.end, row.entry);
    handler_entry const *const unmapped = space->unmap_r();
    EXPECT_EQ((std::vector<std::tuple<offs_t, offs_t, handler_entry const *>>{
                  {0x00000000, 0x00007fff, low}, {0x00008000, 0xffff7fff, unmapped}, {0xffff8000, 0xffffffff, high}}),
              rows);
    // 0x8000 addresses are two slots of 0x4000.
    EXPECT_EQ(2u, low->reference_count()) << "two whole root slots, no child";
    EXPECT_FALSE(root->update_handlers()[0]->is_dispatch());
    EXPECT_EQ(2u, root->read(0xfffffffc, ~0u));
    EXPECT_TRUE(counts_exact(*root, *space));
    root->unref();
}

TEST_F(DispatchNode, CopyDuplicatesChildrenAndSharesLeaves)
{
    auto space = make_shared<0, 0>(17);
    m_space_for_tags = space.get();
    auto *const root = new handler_entry_read_dispatch<17, 0, 0>(space.get(), {0, 0x1ffff}, nullptr);
    auto *const ram = tagged<0, 0>(1);
    // Slot 0 is whole and slot 1 gets a child with 0x1000 RAM slots, so the count is 0x1001 and
    // doubles to 0x2002 with the copy.
    root->populate(0x0000, 0x4fff, 0, ram);
    u32 const before = ram->reference_count();
    // Unlike a leaf, a dispatch node returns a new object from dup, and the two trees are released
    // separately.
    auto *const copy = root->dup();
    EXPECT_NE(root, copy);
    EXPECT_EQ(2 * before, ram->reference_count()) << "every slot of the copy holds its own reference";
    EXPECT_NE(root->update_handlers()[1], static_cast<root17 *>(copy)->update_handlers()[1])
        << "children are copied, not shared";
    // This address lies in slot 1, so the read goes through the copied child.
    EXPECT_EQ(1u, copy->read(0x4abc, 0xff));
    copy->unref();
    EXPECT_EQ(before, ram->reference_count());
    EXPECT_TRUE(counts_exact(*root, *space));
    root->unref();
}

TEST_F(DispatchNode, WriteNodesForwardToTheirLeaves)
{
    auto space = make_shared<1, 0>(16);
    auto *const root = new handler_entry_write_dispatch<16, 1, 0>(space.get(), {0, 0xffff}, nullptr);
    std::vector<u16> block(0x100, 0);
    auto *const ram = new handler_entry_write_memory<1, 0>(space.get(), 0, block.data());
    // The block is 0x200 bytes: an address is taken relative to 0x1000 and masked with 0x1ff.
    ram->set_address_info(0x1000, 0x1ff);
    root->populate(0x1000, 0x11ff, 0x8000, ram);
    // The mask lets only the upper byte through, so word 1 becomes 0xab00 and not 0xabcd.
    root->write(0x1002, 0xabcd, 0xff00);
    // 0x9004 - 0x1000 = 0x8004, and masking with 0x1ff leaves byte 4, which is word 2.
    root->write(0x9004, 0x1234, 0xffff);
    EXPECT_EQ(0xab00u, block[1]);
    EXPECT_EQ(0x1234u, block[2]) << "the mirror reaches the same block";
    EXPECT_EQ(&block[2], root->get_ptr(0x9004));
    EXPECT_EQ(0u, root->write_flags(0x0000, 0, 0xffff)) << "the unmapped handler's flags";
    handler_entry::reflist refs;
    refs.add(root);
    for (handler_entry const *handler : space->shared())
        refs.add(handler);
    refs.propagate();
    EXPECT_TRUE(refs.check().empty());
    // Each copy spans 0x200 bytes, or 0x100 two-byte slots; the copies sit in the children of root
    // slots 0 and 2.
    EXPECT_EQ(2u * 0x100, ram->reference_count());
    root->unref();
}

// Seeded random installs with mirrors, checked after every step against the last install
// covering each address.
struct install
{
    // The bounds are inclusive and whole words, and no mirror bit may be set in either bound or
    // vary between them, or the folding in the model would be wrong.
    offs_t start, end, mirror;
    handler_entry const *handler;
};

// The reference answer for the random runs: it keeps the installs in order and searches them, with
// no slots, cuts or children that could share a mistake with the tree.
class tree_model
{
public:
    explicit tree_model(handler_entry const *unmapped) : m_unmapped(unmapped) {}
    void add(install const &i) { m_installs.push_back(i); }
    handler_entry const *at(offs_t address) const
    {
        // Goes from newest to oldest, because a later install replaces earlier ones where they
        // overlap.
        for (auto it = m_installs.rbegin(); it != m_installs.rend(); ++it)
        {
            // Clearing the mirror bits maps every copy onto the first. With range 0x00-0xff and
            // mirror 0x18000, address 0x8080 folds to 0x80 and matches.
            offs_t const folded = address & ~it->mirror;
            if (folded >= it->start && folded <= it->end)
                return it->handler;
        }
        return m_unmapped;
    }
    std::vector<install> const &installs() const { return m_installs; }

private:
    handler_entry const *m_unmapped;
    std::vector<install> m_installs;
};

// Builds a read tree and a write tree with the same installs and compares both with the model
// after each step. HighBits, addrwidth and the width of the space have to agree. It returns void
// because the ASSERT macros leave the function on failure.
template <int HighBits, int Width, int AddrShift>
void random_tree_run(DispatchNode &fixture, shared_handler_space<Width, AddrShift> &space, int addrwidth, u32 seed,
                     int steps, std::vector<std::unique_ptr<u64[]>> &blocks)
{
    using root_t = handler_entry_read_dispatch<HighBits, Width, AddrShift>;
    using wroot_t = handler_entry_write_dispatch<HighBits, Width, AddrShift>;
    using uX = typename root_t::uX;
    constexpr offs_t NATIVE_MASK = handler_entry_read<Width, AddrShift>::NATIVE_MASK;
    // Shifting a 32-bit value by 32 is undefined, so the full-width mask is written separately.
    offs_t const addrmask = addrwidth == 32 ? ~offs_t(0) : (offs_t(1) << addrwidth) - 1;
    // Gives unmapped and no-op reads a pattern that the memory tags, 0x100 plus the step number,
    // do not produce at any width used here.
    space.set_unmap(0xeeeeeeeeeeeeeeee);

    auto *const root = new root_t(&space, {0, addrmask}, nullptr);
    auto *const wroot = new wroot_t(&space, {0, addrmask}, nullptr);
    tree_model model(space.template get_unmap_r<Width, AddrShift>());
    std::mt19937 rng(seed);
    auto rand_address = [&] { return offs_t(rng()) & addrmask; };

    for (int step = 0; step < steps; step++)
    {
        // A range of whole words, short or long, with mirror bits only where neither the range
        // changes nor its ends are set.
        offs_t a = rand_address(), b;
        switch (rng() % 3)
        {
        case 0:
            b = a + (rng() & 0xff);
            break;
        case 1:
            b = a + (rng() & 0x7ffff);
            break;
        default:
            b = rand_address();
            break;
        }
        // The sum may pass the end of the space and wrap. In a 12-bit space 0xff0 + 0x20 becomes
        // 0x010, and the swap below turns that into the long range 0x010-0xff0.
        b &= addrmask;
        if (b < a)
            std::swap(a, b);
        a &= ~NATIVE_MASK;
        b |= NATIVE_MASK;
        // Together with the loop below this sets every bit from the highest difference downwards,
        // which are the bits that can vary inside the range. For 0x1200-0x124f the difference 0x4f
        // becomes 0x7f.
        offs_t changing = a ^ b;
        for (int bit = 0; bit < 32; bit++)
            changing |= changing >> 1;
        offs_t mirror = 0;
        if (rng() % 3 == 0)
            for (int n = 0; n < 3; n++)
                mirror |= offs_t(1) << (rng() % addrwidth);
        // Removes bits that vary in the range, are set in a bound, or lie inside a word. For
        // 0x1200-0x12ff, bits 0-7, 9 and 12 are dropped while bit 15 may stay. Nothing may be
        // left, and the install is then unmirrored.
        mirror &= addrmask & ~changing & ~a & ~b & ~NATIVE_MASK;

        handler_entry_read<Width, AddrShift> *handler;
        handler_entry_write<Width, AddrShift> *whandler;
        u32 const kind = rng() % 8;
        if (kind == 0)
        {
            handler = space.template get_nop_r<Width, AddrShift>();
            whandler = space.template get_nop_w<Width, AddrShift>();
            // The space keeps its own reference to the shared handlers, so populate needs an extra
            // one to take over.
            handler->ref();
            whandler->ref();
        }
        else if (kind == 1)
        {
            handler = space.template get_unmap_r<Width, AddrShift>();
            whandler = space.template get_unmap_w<Width, AddrShift>();
            handler->ref();
            whandler->ref();
        }
        else
        {
            blocks.push_back(std::make_unique<u64[]>(1));
            // Each step has its own value, also when cut to a byte, since a run has at most 60
            // steps. A read therefore shows which install it reached.
            blocks.back()[0] = 0x100 + step;
            auto *const memory = new handler_entry_read_memory<Width, AddrShift>(&space, 0, blocks.back().get());
            memory->set_address_info(a, 0);
            auto *const wmemory = new handler_entry_write_memory<Width, AddrShift>(&space, 0, blocks.back().get());
            wmemory->set_address_info(a, 0);
            handler = memory;
            whandler = wmemory;
        }
        root->populate(a, b, mirror, handler);
        wroot->populate(a, b, mirror, whandler);
        // The model stores a bare pointer to compare and takes no reference. A handler that later
        // installs cover completely may be destroyed, but the model then no longer returns it for
        // any address.
        model.add({a, b, mirror, handler});
        SCOPED_TRACE(testing::Message() << std::hex << "step " << std::dec << step << std::hex << " range " << a << "-"
                                        << b << " mirror " << mirror);

        // Sampled addresses: random ones and the edges of every install so far.
        std::vector<offs_t> samples;
        for (int n = 0; n < 64; n++)
            samples.push_back(rand_address());
        // Ranges go wrong most easily at their edges, so both bounds, the addresses just outside
        // and the highest mirror copy are tried. Masking wraps the one before 0 and the one after
        // the last address back into the space.
        for (install const &i : model.installs())
            for (offs_t edge : {i.start, i.end, i.start - 1, i.end + 1, i.start | i.mirror, i.end | i.mirror})
                samples.push_back(edge & addrmask);
        for (offs_t address : samples)
        {
            offs_t start, end;
            handler_entry_read<Width, AddrShift> *found;
            root->lookup(address, start, end, found);
            ASSERT_EQ(model.at(address), found) << std::hex << address;
            ASSERT_LE(start, address);
            ASSERT_GE(end, address);
            // The whole reported range must belong to the handler found, so its ends, its middle
            // and a random point are checked too. The range need not be the longest possible one,
            // as slots are cut when a neighbour gets a child.
            for (offs_t probe :
                 {start, end, offs_t(start + (end - start) / 2), offs_t(start + rng() % (end - start + 1))})
                ASSERT_EQ(found, model.at(probe)) << std::hex << "range " << start << "-" << end << " at " << probe;
            uX const value = root->read(address, uX(~uX(0)));
            // The no-op handler also reads as the unmap value. Everything else installed here is a
            // memory handler, which makes the cast below valid.
            if (found->flags() & handler_entry::HANDLER_FLAG_UNMAPPED || found->name() == "nop")
                ASSERT_EQ(uX(0xeeeeeeeeeeeeeeee), value);
            else
                ASSERT_EQ(uX(static_cast<handler_entry_read_memory<Width, AddrShift> const *>(found)->base()[0]),
                          value);
        }

        // The dump tiles the space in order and agrees with the model; the write tree dumps alike.
        std::vector<memory_entry> map, wmap;
        root->dump_map(map);
        wroot->dump_map(wmap);
        ASSERT_FALSE(map.empty());
        ASSERT_EQ(0u, map.front().start);
        ASSERT_EQ(addrmask, map.back().end);
        // The loop indexes both dumps together, so the sizes have to match first.
        ASSERT_EQ(map.size(), wmap.size());
        for (size_t r = 0; r < map.size(); r++)
        {
            if (r)
            {
                // Each row starts right after the one before; with the first start and last end
                // checked above, there can be no gap or overlap.
                ASSERT_EQ(map[r - 1].end + 1, map[r].start) << r;
            }
            ASSERT_LE(map[r].start, map[r].end);
            ASSERT_EQ(model.at(map[r].start), map[r].entry) << std::hex << map[r].start;
            ASSERT_EQ(model.at(map[r].end), map[r].entry) << std::hex << map[r].end;
            ASSERT_EQ(map[r].start, wmap[r].start);
            ASSERT_EQ(map[r].end, wmap[r].end);
            // The two trees hold different handler objects, so names are compared instead of
            // pointers.
            ASSERT_EQ(map[r].entry->name(), wmap[r].entry->name());
        }

        handler_entry::reflist refs;
        refs.add(root);
        // Both trees hold references to handlers of the same space, so both are added and the
        // shared handlers are counted once for the space.
        refs.add(wroot);
        for (handler_entry const *shared : space.shared())
            refs.add(shared);
        refs.propagate();
        ASSERT_TRUE(refs.check().empty());
    }
    root->unref();
    wroot->unref();
    (void)fixture;
}

// Twelve address bits fit in a single node. The second run is bit-addressed with two-byte words,
// where an install is rounded to 16 addresses. Fixed seeds make a failure repeat exactly.
TEST_F(DispatchNode, RandomInstallsAgreeWithANaiveModelOnLevel0)
{
    auto bytes = make_shared<0, 0>(12);
    random_tree_run<12, 0, 0>(*this, *bytes, 12, 1, 60, m_blocks);
    auto bits = make_shared<1, 3>(12);
    random_tree_run<12, 1, 3>(*this, *bits, 12, 2, 60, m_blocks);
}

// These spaces need a root with children below it, so installs also split and replace child nodes.
// The 32-bit run covers the arithmetic at the top of the address type.
TEST_F(DispatchNode, RandomInstallsAgreeWithANaiveModelOnLevel1)
{
    auto bytes = make_shared<0, 0>(17);
    random_tree_run<17, 0, 0>(*this, *bytes, 17, 3, 60, m_blocks);
    auto words = make_shared<2, 0>(24);
    random_tree_run<24, 2, 0>(*this, *words, 24, 4, 40, m_blocks);
    auto wide = make_shared<3, -1>(32);
    random_tree_run<32, 3, -1>(*this, *wide, 32, 5, 12, m_blocks);
}

} // namespace
