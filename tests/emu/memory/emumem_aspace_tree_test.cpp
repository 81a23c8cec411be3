// Seeded random install sequences against a naive model: the last install whose range (with any
// mirror copy) holds an address serves it. After every step the trees must agree with the model
// at sampled addresses, hand out ranges that one handler serves whole, dump rows that ascend
// without gaps, and keep every reference count exact.
#include "spacefixture.h"

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

// One random install as the model remembers it. The read and write flags tell which sides the op
// took over; a side it left alone keeps a null handler, which the model does not consult.
struct install_op
{
    offs_t start;
    offs_t end;
    offs_t mirror;
    bool read;
    bool write;
    handler_entry const *rhandler = nullptr; // what served the op's start right after it
    handler_entry const *whandler = nullptr;

    // Mirror bits are zero in both start and end, so clearing them folds any copy back onto the
    // base range. With start 0x100, end 0x10f and mirror 0x40, address 0x145 becomes 0x105 and is
    // covered.
    bool covers(offs_t address) const { return (address & ~mirror) >= start && (address & ~mirror) <= end; }
};

class TreeModelTest : public space_fixture
{
protected:
    // Width is the log2 of the bus width in bytes and has to match databits: 0 with 8, 1 with 16,
    // 2 with 32. A failing ASSERT returns from this function alone, so the caller's loop still
    // goes on to its next seed.
    template <int Width, int AddrShift> void run(int databits, int addrwidth, endianness_t endian, u32 seed, int steps)
    {
        using read_type = handler_entry_read<Width, AddrShift>;
        using write_type = handler_entry_write<Width, AddrShift>;
        // The address bits inside one bus word. Clearing them rounds a start down to a word,
        // setting them rounds an end up.
        constexpr offs_t native = read_type::NATIVE_MASK;

        address_space &space = make_space(databits, AddrShift, endian, addrwidth);
        offs_t const addrmask = space.addrmask();
        // The roots are fetched once and used for the whole run, so the checks also rely on
        // installs changing what hangs below a root while the root object stays where it is.
        auto *const rroot = static_cast<read_type *>(space.get_cache_info().first);
        auto *const wroot = static_cast<write_type *>(space.get_cache_info().second);
        // This has to run before the first install: with nothing mapped, address 0 yields the
        // handler that the model then expects wherever no op covers an address.
        handler_entry const *const unmapped_r = [&]
        {
            offs_t s, e;
            read_type *h;
            rroot->lookup(0, s, e, h);
            return h;
        }();
        handler_entry const *const unmapped_w = [&]
        {
            offs_t s, e;
            write_type *h;
            wroot->lookup(0, s, e, h);
            return h;
        }();

        // The generator's output is fixed by the C++ standard and is used through masks and
        // remainders, without library distributions, so a seed and step from a failure message
        // replay the same sequence.
        std::mt19937 random(seed);
        // Only the trees are looked at, so every RAM and bank shares one small block.
        std::vector<u64> block(16);
        std::vector<install_op> ops;
        device_t &device = dev();

        // Walks the ops from newest to oldest and stops at the first one that took this side and
        // covers the address. Unmaps and nops count as ops too, so they hide whatever was
        // installed before them.
        auto expected = [&](offs_t address, bool write) -> handler_entry const *
        {
            for (auto op = ops.rbegin(); op != ops.rend(); ++op)
                if ((write ? op->write : op->read) && op->covers(address))
                    return write ? op->whandler : op->rhandler;
            return write ? unmapped_w : unmapped_r;
        };
        // Hides the different handler types of the two roots behind the common base pointer, so
        // that one loop can check both sides. The range the tree reports comes back in s and e.
        auto lookup = [&](offs_t address, bool write, offs_t &s, offs_t &e) -> handler_entry const *
        {
            if (write)
            {
                write_type *h;
                wroot->lookup(address, s, e, h);
                return h;
            }
            read_type *h;
            rroot->lookup(address, s, e, h);
            return h;
        };

        for (int step = 0; step < steps; step++)
        {
            // A range of whole bus words, and a mirror on bits the range leaves alone.
            int const bits = int(random() % u32(addrwidth - 1)) + 1;
            offs_t start = offs_t(random()) & addrmask & ~native;
            // The size is at least one bus word. Since bits runs from 1 to addrwidth - 1, the
            // shift stays at 31 or below even with 32 address bits.
            offs_t size = std::max<offs_t>(native + 1, offs_t(random()) & ((offs_t(1) << bits) - 1));
            // The sum is made in 64 bits because start + size can pass the top of a 32-bit space,
            // where a wrapped end would land below start. With native 3, start 0x100 and size 6,
            // the end is 0x105 and rounds up to 0x107.
            offs_t end = std::min<u64>(u64(start) + size - 1, addrmask) | native;
            if (random() % 3 == 0)
            {
                // An aligned block, so that high mirror bits fold into it.
                start &= ~((offs_t(1) << bits) - 1);
                // With bits 4, start 0x123 turns into 0x120 and end into 0x12f. The native bits
                // are still needed here, as a block of 2 addresses is smaller than a word on a
                // wider bus.
                end = start | ((offs_t(1) << bits) - 1) | native;
            }
            // Collects the bits that vary across the range. The highest bit that differs between
            // the ends is spread downwards, since all bits below it change on the way: 0x100 to
            // 0x147 differ by 0x47, which spreads to 0x7f.
            offs_t changing = start ^ end;
            for (int shift : {1, 2, 4, 8, 16})
                changing |= changing >> shift;
            offs_t mirror = 0;
            if (random() % 2)
            {
                // A mirror bit must be constant over the range and zero in both ends, otherwise
                // stripping it in covers() would fold addresses wrongly. For 0x100 to 0x147 that
                // rules out the low seven bits and bit 8 but leaves 0x80. A drawn bit that is not
                // allowed adds nothing, so the mirror can still end up as 0.
                offs_t const allowed = addrmask & ~changing & ~(start | end) & ~native;
                for (int i = 0; i < 3; i++)
                    mirror |= allowed & (offs_t(1) << (random() % 32));
            }

            // Starts out claiming both sides; the cases below clear the flag of a side they leave
            // untouched, where the model must go on finding the older op.
            install_op op{start, end, mirror, true, true};
            std::string what;
            switch (random() % 7)
            {
            case 0: // RAM
            case 1:
            {
                space.install_ram_generic(start, end, mirror, 0, read_or_write::READWRITE, block.data());
                what = "ram";
                break;
            }
            case 2: // ROM: the read side only
                space.install_ram_generic(start, end, mirror, 0, read_or_write::READ, block.data());
                op.write = false;
                what = "rom";
                break;
            case 3:
                // Only the write side is unmapped, so reads in this range must still reach their
                // earlier handler.
                space.unmap_generic(start, end, mirror, u16(random() % 2 ? 0 : 3), read_or_write::WRITE, false);
                op.read = false;
                what = "unmap";
                break;
            case 4:
                space.unmap_generic(start, end, mirror, 0, read_or_write::READWRITE, true);
                what = "nop";
                break;
            case 5:
            {
                // The seed is part of the tag because the seeds of one test run on the same
                // fixture, and so on the same manager. Without it, step 5 of two seeds would ask
                // for the same bank tag.
                memory_bank &bank =
                    *manager().bank_alloc(device, ":bank" + std::to_string(seed) + "_" + std::to_string(step));
                bank.configure_entry(0, block.data());
                // No write bank is passed, so the write side keeps what it had, as the model
                // records on the next line.
                space.install_bank_generic(start, end, mirror, 0, &bank, nullptr);
                op.write = false;
                what = "bank";
                break;
            }
            default:
            {
                using data_type = typename read_type::uX;
                emu::device_delegate<data_type(offs_t)> r(
                    device, [](offs_t o) -> data_type { return data_type(o); }, "dr");
                emu::device_delegate<void(offs_t, data_type)> w(
                    device, [](offs_t, data_type) {}, "dw");
                space.install_readwrite_handler(start, end, 0, mirror, 0, r, w);
                what = "delegate";
                break;
            }
            }
            // The handler pointer is taken from the tree right after the install, before a later
            // op can cover the start. The model therefore judges where a handler reaches and for
            // how long, and leaves open which kind of handler it is.
            offs_t s, e;
            if (op.read)
                op.rhandler = lookup(start, false, s, e);
            if (op.write)
                op.whandler = lookup(start, true, s, e);
            ops.push_back(op);
            std::string const context = "step " + std::to_string(step) + " " + what + " " + std::to_string(start) +
                                        "-" + std::to_string(end) + " mirror " + std::to_string(mirror);

            // Sampled addresses: random ones, and both sides of every op's ends.
            std::vector<offs_t> samples;
            // The sample list grows with the history, as old ops have to stay right under new
            // ones: 48 random addresses plus 6 for each op, which makes 408 after step 60.
            for (int i = 0; i < 48; i++)
                samples.push_back(offs_t(random()) & addrmask);
            // A start of 0 gives start - 1 with all bits set, and the mask turns that into the top
            // address. In the same way, one past the top address becomes 0.
            for (install_op const &o : ops)
                for (offs_t a : {o.start, o.end, o.start - 1, o.end + 1, o.start | o.mirror, o.end | o.mirror})
                    samples.push_back(a & addrmask);

            for (bool write : {false, true})
            {
                for (offs_t const a : samples)
                {
                    offs_t rs, re;
                    handler_entry const *const got = lookup(a, write, rs, re);
                    // Compares identity, not behaviour: two handlers that would answer alike still
                    // count as different.
                    ASSERT_EQ(got, expected(a, write)) << context << (write ? " write" : " read") << " at " << a;
                    ASSERT_TRUE(rs <= a && a <= re) << context << " range " << rs << "-" << re << " for " << a;
                    // The range is served whole by that handler.
                    for (offs_t probe : {rs, re, rs + (re - rs) / 2, rs + (re - rs) / 3})
                        ASSERT_EQ(expected(probe & addrmask, write), got)
                            << context << (write ? " write" : " read") << " range " << rs << "-" << re << " of " << a
                            << " at " << probe;
                }

                // dump_maps fills both sides at once; the side being checked goes to rows and the
                // other list is ignored.
                std::vector<memory_entry> rows, other;
                if (write)
                    space.dump_maps(other, rows);
                else
                    space.dump_maps(rows, other);
                ASSERT_FALSE(rows.empty());
                // The first row at 0, the last at addrmask and each row starting one past its
                // predecessor together prove that the dump covers the whole space, unmapped parts
                // included.
                ASSERT_EQ(rows.front().start, 0U) << context;
                ASSERT_EQ(rows.back().end, addrmask) << context;
                for (size_t i = 0; i < rows.size(); i++)
                {
                    if (i)
                    {
                        ASSERT_EQ(rows[i].start, rows[i - 1].end + 1) << context << " row " << i;
                    }
                    ASSERT_LE(rows[i].start, rows[i].end) << context;
                    // Both ends of a row are compared with the model, so a row that runs on into a
                    // neighbouring handler's range is caught at its end.
                    for (offs_t probe : {rows[i].start, rows[i].end})
                        ASSERT_EQ(rows[i].entry, expected(probe, write)) << context << " row " << i << " at " << probe;
                }
            }
            // An empty result means that no count is off. Checking inside the loop ties a wrong
            // count to the install that caused it.
            ASSERT_TRUE(space.check_reference_counts().empty()) << context;
        }
    }
};

// A bus word is a single byte here, so ranges may start and end at any of the 4096 addresses.
TEST_F(TreeModelTest, Level0ByteBus)
{
    for (u32 seed : {1U, 2U, 3U})
        run<0, 0>(8, 12, endianness_t::little, seed, 60);
}

TEST_F(TreeModelTest, Level1WordBusOf17Bits)
{
    for (u32 seed : {4U, 5U, 6U})
        run<1, 0>(16, 17, endianness_t::big, seed, 60);
}

// The address mask fills all 32 bits, so this is the run where the 64-bit sum for the end and the
// wrapping neighbour samples matter most.
TEST_F(TreeModelTest, Level1DwordBusOf32BitsSampled)
{
    for (u32 seed : {7U, 8U})
        run<2, 0>(32, 32, endianness_t::little, seed, 40);
}

} // namespace
} // namespace zelk::test

#include "emu/memory/emumem_mview.h"

#include <array>
#include <map>
#include <set>

namespace zelk::test
{
namespace
{

// Seeded random sequences over one space with a memory view: bus-wide and narrow installs with
// unit masks on the space and in view slots, read, write and read/write taps added (in new groups
// or joining old ones) and groups removed, and view switches. The model keeps, per bus word of the
// space and of each view state, which sub-unit serves each byte lane and which taps stand in front;
// a space tap over the window stands in front of the view itself. Every device answers its tag in
// each of its bytes and every tap logs itself, so one read and one write per word show the lanes,
// the taps and their order. The reference counts must stay exact after every step.
class TreeModelTapsAndViewsTest : public space_fixture
{
protected:
    // What the model knows about one bus word in one layer, where a layer is either the space
    // itself or one state of the view.
    struct word_state
    {
        // The lane is below 8, so dividing by 16 gives the tag back: tag 12 with first lane 2 is
        // 194, and 194 / 16 is 12. Two sub-units of one install have different values and can be
        // lost separately.
        std::array<int, 8> owner{-1, -1, -1, -1, -1, -1, -1, -1}; // tag * 16 + first lane, -1 for none
        // True once a narrow install serves the word. A further narrow install then merges with
        // the lanes already there, while over a bus-wide handler it starts from empty lanes.
        bool units = false;
        // Holds tap ids as they appear in the log. The write half of a read/write tap uses the
        // negated id, so the log tells the two halves apart.
        std::vector<int> rtaps, wtaps; // oldest first
    };
    using layer = std::vector<word_state>;

    // The window is given in words, both ends included. It needs at least two words before it, one
    // after it within WORDS, and three words of its own, because the setup below and the range
    // picker reach that far.
    template <int Width>
    void run(endianness_t endian, offs_t window_first_word, offs_t window_last_word, u32 seed, int steps)
    {
        using uX = typename handler_entry_read<Width, 0>::uX;
        constexpr int B = 1 << Width;
        constexpr offs_t WORDS = 0x80;
        constexpr int STATES = 3;
        // Indexes into this array are the states used by the model; the values are the slot
        // numbers used with the view. The two must not be mixed: slot -1 is state 1, whereas state
        // -1 means the space, or a disabled view.
        int const slot_numbers[STATES] = {4, -1, 0};
        bool const big = endian == endianness_t::big;

        address_space &space = make_space(8 << Width, 0, endian, 16);
        device_t &device = dev();
        u64 const unmap = space.unmap();
        std::mt19937 random(seed);
        // Shared by reference with every tap, and cleared before each access so that it holds just
        // the taps of that access.
        std::vector<int> log;

        layer base(WORDS);
        // Read taps go away with a read install, while write taps stay because the write side is
        // not touched. All lanes get one owner, as the whole word is one unit.
        auto fill_wide = [](word_state &ws, int tag)
        {
            ws.owner.fill(tag * 16);
            ws.units = false;
            ws.rtaps.clear();
        };
        // Byte lane l (0 the least significant) of word w holds this address.
        auto lane_address = [&](offs_t w, int l) { return w * B + offs_t(big ? B - 1 - l : l); };

        auto install_wide = [&](address_space_installer &target, offs_t start, offs_t end, int tag)
        {
            // Repeats the tag in each byte and cuts the result to the bus width, so tag 12 reads
            // as 0x0c0c on a 16-bit bus. Tags must fit a byte; 120 steps reach 129.
            uX const value = uX(0x0101010101010101ULL * u8(tag));
            target.install_read_handler(start, end, 0, 0, 0,
                                        emu::device_delegate<uX(offs_t)>(
                                            device, [value](offs_t) -> uX { return value; }, "w"));
        };
        // A refused lane count must change nothing.
        auto install_narrow = [&](address_space_installer &target, layer &model, int bits, offs_t start, offs_t end,
                                  u64 unitmask, int tag)
        {
            u8 const byte = u8(tag);
            // Kept as a lambda so that the same install can run either under EXPECT_THROW or
            // plainly.
            auto call = [&]
            {
                switch (bits)
                {
                case 8:
                    target.install_read_handler(start, end, 0, 0, 0,
                                                read8om_delegate(
                                                    device, [byte](offs_t, u8) -> u8 { return byte; }, "n"),
                                                unitmask);
                    break;
                case 16:
                    target.install_read_handler(
                        start, end, 0, 0, 0,
                        read16om_delegate(
                            device, [byte](offs_t, u16) -> u16 { return u16(byte * 0x0101); }, "n"),
                        unitmask);
                    break;
                default:
                    target.install_read_handler(
                        start, end, 0, 0, 0,
                        read32om_delegate(
                            device, [byte](offs_t, u32) -> u32 { return byte * 0x01010101U; }, "n"),
                        unitmask);
                    break;
                }
            };
            // The number of lanes the mask picks. With 8-bit units, mask 0xffffff picks 3 lanes
            // and has to be refused, while 0xffff picks 2 and is accepted. A zero mask picks all
            // lanes and is exempt from the test.
            int const count = std::popcount(unitmask) / bits;
            if (unitmask && count != 1 && count != 2 && count != 4 && count != 8)
            {
                // The model stays as it was, so the comparison at the end of the step shows
                // whether the refused call left anything behind.
                EXPECT_THROW(call(), emu_fatalerror);
                return;
            }
            call();
            int const lane_bytes = bits / 8;
            u64 const served = unitmask ? unitmask : ~u64(0);
            for (offs_t w = start / B; w <= end / B; w++)
            {
                word_state &ws = model[w];
                // What is behind a tap is out of the units handler's reach: it starts afresh.
                if (!ws.units || !ws.rtaps.empty())
                    ws.owner.fill(-1);
                ws.units = true;
                ws.rtaps.clear();
                // A lane is taken when the mask selects it and its address is in range, which
                // matters in a partly covered first or last word. With 4-byte words and start 2, a
                // full mask takes lanes 2 and 3 of word 0 on a little-endian bus, but lanes 0 and
                // 1 on a big-endian one.
                std::array<bool, 8> fresh{};
                for (int l = 0; l < B; l++)
                {
                    offs_t const address = lane_address(w, l);
                    fresh[l] = ((served >> (8 * l)) & 0xff) && address >= start && address <= end;
                }
                // A sub-unit that loses one lane is lost as a whole. If a 16-bit unit on lanes 0
                // and 1 loses lane 1 to an 8-bit install, lane 0 reads as unmapped afterwards. The
                // owners are collected before any lane is cleared, so lanes on both sides of the
                // overwritten one are found.
                std::set<int> dropped;
                for (int l = 0; l < B; l++)
                    if (fresh[l] && ws.owner[l] >= 0)
                        dropped.insert(ws.owner[l]);
                for (int l = 0; l < B; l++)
                    if (dropped.count(ws.owner[l]))
                        ws.owner[l] = -1;
                // The lane is rounded down to the first lane of its unit: with 2-byte units, lane
                // 3 of tag 12 gets 12 * 16 + 2, or 194.
                for (int l = 0; l < B; l++)
                    if (fresh[l])
                        ws.owner[l] = tag * 16 + l / lane_bytes * lane_bytes;
            }
        };

        // A group is known by its handle and can hold taps in several states at once. The place of
        // its latest tap is kept so that another one can be stacked right on it.
        struct group
        {
            memory_passthrough_handler handle;
            int state; // where its last tap went, and over which words
            offs_t first, last;
        };
        // Entries are added but not erased, even when a group is removed. That keeps the indexes
        // in group_of_tap valid and lets a later tap join a group that was emptied.
        std::vector<group> groups;
        std::map<int, int> group_of_tap; // tap id -> group index

        // Before the view: the region served bus-wide, with narrow units and a tap group over the
        // window's first words, so that the view's states start from both.
        install_wide(space, 0, WORDS * B - 1, 1);
        for (word_state &ws : base)
            fill_wide(ws, 1);
        offs_t const wstart = window_first_word * B, wend = (window_last_word + 1) * B - 1;
        // Covers the two words before the window and its first three. The narrow install replaces
        // the wide one there, so lane 0 reads 2 and the other lanes read as unmapped.
        install_narrow(space, base, 8, wstart - 2 * B, wstart + 3 * B - 1, 0xff, 2);
        groups.push_back({space.install_readwrite_tap(wstart - B, wstart + 3 * B - 1, 0, "early",
                                                      memory_tap<uX>([&log](offs_t, uX &, uX) { log.push_back(5); }),
                                                      memory_tap<uX>([&log](offs_t, uX &, uX) { log.push_back(-5); })),
                          -1, window_first_word - 1, window_first_word + 2});
        group_of_tap[5] = 0;
        for (offs_t w = window_first_word - 1; w <= window_first_word + 2; w++)
        {
            base[w].rtaps.push_back(5);
            base[w].wtaps.push_back(-5);
        }

        memory_view view(device, "bank");
        space.install_view(wstart, wend, 0, view);
        // Has to be copied before the window words of base are reset below. A disabled view shows
        // what was mapped before it came, and each slot starts from that same content, early taps
        // included.
        layer disabled = base;
        std::vector<layer> states;
        // Indexing the view creates the slot. The order counts, as the ids checked after a switch
        // follow it: slot 4 gets 0, slot -1 gets 1 and slot 0 gets 2.
        for (int number : slot_numbers)
        {
            view[number];
            states.push_back(disabled);
        }
        // From here on, base holds for these words just the taps laid over the view; the early
        // taps now sit behind it, in the copies.
        for (offs_t w = window_first_word; w <= window_last_word; w++)
            base[w] = word_state(); // the view itself, known by the window
        int current = -1;
        ASSERT_TRUE(space.check_reference_counts().empty());

        for (int step = 0; step < steps; step++)
        {
            // Doubles as the tap id. Starting at 10 keeps it apart from tags 1 and 2 and from tap
            // 5 of the setup.
            int const tag = step + 10;
            u32 const kind = random() % 10;
            // A tap joining a group sometimes goes right over the group's last tap.
            bool const join = kind >= 4 && kind < 7 && !groups.empty() && random() % 3 == 0;
            // Without a join this is the index that the push_back below will fill, so groups[g] is
            // valid afterwards in both cases.
            std::size_t const g = join ? random() % groups.size() : groups.size();
            bool const stack = join && random() % 2;
            // A stacked tap must reuse the group's last state, since its word range was chosen for
            // that layer and might lie outside the window.
            int const state = stack ? groups[g].state : int(random() % (STATES + 1)) - 1; // -1: the space
            bool const in_view = state >= 0;
            address_space_installer &target = in_view
                                                  ? static_cast<address_space_installer &>(view[slot_numbers[state]])
                                                  : static_cast<address_space_installer &>(space);
            layer &model = in_view ? states[state] : base;
            // A range of whole words, inside the window for a slot, anywhere for a space tap,
            // outside it for a space install.
            auto pick_words = [&](bool outside_window)
            {
                offs_t lo = 0, hi = WORDS - 1;
                if (in_view)
                    lo = window_first_word, hi = window_last_word;
                else if (outside_window)
                {
                    // Either side of the window is chosen with equal chance. A space install may
                    // not touch the window, where base no longer describes handlers.
                    if (random() % 2)
                        hi = window_first_word - 1;
                    else
                        lo = window_last_word + 1;
                }
                if (!in_view && !outside_window && random() % 4 == 0)
                    return std::pair<offs_t, offs_t>(lo, hi); // over the whole view
                offs_t const first = lo + offs_t(random() % (hi - lo + 1));
                // At most 12 words, cut off at the upper limit.
                offs_t const last = std::min<offs_t>(hi, first + offs_t(random() % 12));
                return std::pair<offs_t, offs_t>(first, last);
            };
            std::string what;
            if (kind < 4)
            {
                auto const [first, last] = pick_words(true);
                // The unit width is 8 bits up to the full bus width; the full width goes down the
                // bus-wide path, as it has no lanes to select.
                int const bits = 8 << int(random() % (Width + 1));
                if (bits == 8 * B)
                {
                    install_wide(target, first * B, (last + 1) * B - 1, tag);
                    for (offs_t w = first; w <= last; w++)
                        fill_wide(model[w], tag);
                    what = "wide";
                }
                else
                {
                    int const lane_bytes = bits / 8;
                    // Handler-aligned ends inside the first and last word.
                    offs_t const start = first * B + offs_t(random() % (B / lane_bytes)) * lane_bytes;
                    // With 8-byte words and 16-bit units, the start can fall on offset 0, 2, 4 or
                    // 6 of its word and the end on 1, 3, 5 or 7.
                    offs_t const end = last * B + offs_t(random() % (B / lane_bytes) + 1) * lane_bytes - 1;
                    // Stays 0 in about a third of the draws, and also when no lane is picked by
                    // chance; both mean all lanes.
                    u64 unitmask = 0;
                    if (random() % 3)
                        for (int l = 0; l < 8 * B / bits; l++)
                            if (random() % 2)
                                unitmask |= ((u64(1) << bits) - 1) << (l * bits);
                    // Possible when both ends fall in the same word, for example start offset 4
                    // with end offset 1. Nothing was changed yet, so the step can be dropped
                    // without a comparison.
                    if (start > end)
                        continue;
                    install_narrow(target, model, bits, start, end, unitmask, tag);
                    what = "u" + std::to_string(bits) + " mask " + std::to_string(unitmask);
                }
                what += " " + std::to_string(first) + "-" + std::to_string(last);
            }
            else if (kind < 7)
            {
                auto const [first, last] =
                    stack ? std::pair<offs_t, offs_t>(groups[g].first, groups[g].last) : pick_words(false);
                // Used as two bits, 1 for the read side and 2 for the write side, which the model
                // update below tests one by one.
                int const sides = 1 + int(random() % 3); // 1 read, 2 write, 3 both
                memory_passthrough_handler *const mph = join ? &groups[g].handle : nullptr;
                int const id = tag;
                // The tap leaves the data alone, so the value read still depends on the handlers
                // behind it and not on how many taps it passed.
                auto tap = [&log, id](offs_t, uX &, uX) { log.push_back(id); };
                memory_passthrough_handler handle;
                offs_t const start = first * B, end = (last + 1) * B - 1;
                if (sides == 1)
                    handle = target.install_read_tap(start, end, 0, "t", memory_tap<uX>(tap), mph);
                else if (sides == 2)
                    handle = target.install_write_tap(start, end, 0, "t", memory_tap<uX>(tap), mph);
                else
                    handle = target.install_readwrite_tap(
                        start, end, 0, "t", memory_tap<uX>(tap),
                        memory_tap<uX>([&log, id](offs_t, uX &, uX) { log.push_back(-id); }), mph);
                // Comparing the locked pointers shows that both handles refer to one shared group
                // object and not to two that merely look alike.
                if (join)
                    ASSERT_EQ(handle.m_impl.lock(), groups[g].handle.m_impl.lock()) << "the tap joins the group";
                else
                    groups.push_back({handle, state, first, last});
                groups[g].state = state;
                groups[g].first = first;
                groups[g].last = last;
                group_of_tap[id] = int(g);
                for (offs_t w = first; w <= last; w++)
                {
                    // Appending makes the new tap the outermost of its layer. The comparison below
                    // depends on this order.
                    if (sides & 1)
                        model[w].rtaps.push_back(id);
                    if (sides & 2)
                        model[w].wtaps.push_back(sides == 3 ? -id : id);
                }
                what = "tap " + std::to_string(sides) + (join ? " joining " : " group ") + std::to_string(g) + " " +
                       std::to_string(first) + "-" + std::to_string(last);
            }
            else if (kind < 8 && !groups.empty())
            {
                // The removal goes through the stored handle or through a temporary copy of it;
                // either must take away the taps of the whole group.
                std::size_t const r = random() % groups.size();
                (random() % 2 ? groups[r].handle : memory_passthrough_handler(groups[r].handle)).remove();
                // Write halves are logged with negated ids, so the sign is dropped before the
                // lookup.
                auto gone = [&](int id) { return group_of_tap[id < 0 ? -id : id] == int(r); };
                // A group's taps may be spread over the space and several slots, selected or not,
                // so each layer has to be cleaned.
                for (layer *l : {&base, &disabled, &states[0], &states[1], &states[2]})
                    for (word_state &ws : *l)
                    {
                        std::erase_if(ws.rtaps, gone);
                        std::erase_if(ws.wtaps, gone);
                    }
                what = "remove group " + std::to_string(r);
            }
            else
            {
                current = int(random() % (STATES + 1)) - 1;
                if (current < 0)
                    view.disable();
                else
                    view.select(slot_numbers[current]);
                // The id is the position in which the slot was created, not its number: after
                // selecting slot 4 it is 0, and -1 when the view is disabled.
                ASSERT_EQ(view.current_id(), current);
                what = "select " + std::to_string(current);
            }
            std::string const context = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " in " +
                                        std::to_string(state) + " " + what;

            for (offs_t w = 0; w < WORDS; w++)
            {
                bool const windowed = w >= window_first_word && w <= window_last_word;
                word_state const &outer = base[w];
                // Outside the window, inner and outer are the same word, which is why the outer
                // taps are added for window words alone; otherwise they would be expected twice.
                word_state const &inner = windowed ? (current < 0 ? disabled[w] : states[current][w]) : base[w];
                u64 expected = 0;
                for (int l = 0; l < B; l++)
                    expected |= u64(inner.owner[l] < 0 ? u8(unmap >> (8 * l)) : u8(inner.owner[l] / 16)) << (8 * l);
                // Read callbacks run after the access, the innermost first; write callbacks before it,
                // the outermost first.
                std::vector<int> rorder = inner.rtaps, worder;
                if (windowed)
                    rorder.insert(rorder.end(), outer.rtaps.begin(), outer.rtaps.end());
                if (windowed)
                    worder.assign(outer.wtaps.rbegin(), outer.wtaps.rend());
                // With taps 14 and 15 in the slot and 20 and 21 over the view, all on both sides,
                // a read passes them as 14, 15, 20, 21 and a write as 21, 20, 15, 14, the write
                // ids being negated in the log.
                worder.insert(worder.end(), inner.wtaps.rbegin(), inner.wtaps.rend());

                log.clear();
                u64 got;
                if constexpr (Width == 1)
                    got = space.read_word(w * B);
                else if constexpr (Width == 2)
                    got = space.read_dword(w * B);
                else
                    got = space.read_qword(w * B);
                ASSERT_EQ(expected, got) << context << " word " << w;
                ASSERT_EQ(rorder, log) << context << " read taps of word " << w;
                log.clear();
                if constexpr (Width == 1)
                    space.write_word(w * B, 0);
                else if constexpr (Width == 2)
                    space.write_dword(w * B, 0);
                else
                    space.write_qword(w * B, 0);
                // The installs above take the read side alone, so once the view is in place write
                // taps vanish through group removal and nothing else.
                ASSERT_EQ(worder, log) << context << " write taps of word " << w;
            }
            ASSERT_TRUE(space.check_reference_counts().empty()) << context;
        }
        // Groups removed during the run are still listed, so remove() also runs on handles whose
        // taps are already gone, and the counts must come out exact all the same.
        for (group &g : groups)
            g.handle.remove();
        EXPECT_TRUE(space.check_reference_counts().empty());
    }
};

// The window is bytes 0x100 to 0x1ff, a block aligned to its own size.
TEST_F(TreeModelTapsAndViewsTest, SixtyFourBitBigEndianWithAnAlignedWindow)
{
    for (u32 seed : {21U, 22U})
        run<3>(endianness_t::big, 0x20, 0x3f, seed, 120);
}

// Words 0x1e to 0x41 are bytes 0x78 to 0x107, so neither end lies on a large power-of-two boundary
// and the window crosses 0x80 and 0x100.
TEST_F(TreeModelTapsAndViewsTest, ThirtyTwoBitLittleEndianWithAWindowAcrossBlocks)
{
    for (u32 seed : {23U, 24U})
        run<2>(endianness_t::little, 0x1e, 0x41, seed, 120);
}

// The widest window of the three, 80 of the 128 words, leaving 16 words before it and 32 after it
// for installs on the space.
TEST_F(TreeModelTapsAndViewsTest, SixteenBitBigEndian)
{
    for (u32 seed : {25U, 26U})
        run<1>(endianness_t::big, 0x10, 0x5f, seed, 120);
}

} // namespace
} // namespace zelk::test
