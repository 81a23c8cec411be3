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

struct install_op
{
    offs_t start;
    offs_t end;
    offs_t mirror;
    bool read;
    bool write;
    handler_entry const *rhandler = nullptr; // what served the op's start right after it
    handler_entry const *whandler = nullptr;

    bool covers(offs_t address) const { return (address & ~mirror) >= start && (address & ~mirror) <= end; }
};

class TreeModelTest : public space_fixture
{
protected:
    template <int Width, int AddrShift> void run(int databits, int addrwidth, endianness_t endian, u32 seed, int steps)
    {
        using read_type = handler_entry_read<Width, AddrShift>;
        using write_type = handler_entry_write<Width, AddrShift>;
        constexpr offs_t native = read_type::NATIVE_MASK;

        address_space &space = make_space(databits, AddrShift, endian, addrwidth);
        offs_t const addrmask = space.addrmask();
        auto *const rroot = static_cast<read_type *>(space.get_cache_info().first);
        auto *const wroot = static_cast<write_type *>(space.get_cache_info().second);
        handler_entry const *const unmapped_r = [&] {
            offs_t s, e;
            read_type *h;
            rroot->lookup(0, s, e, h);
            return h;
        }();
        handler_entry const *const unmapped_w = [&] {
            offs_t s, e;
            write_type *h;
            wroot->lookup(0, s, e, h);
            return h;
        }();

        std::mt19937 random(seed);
        // Only the trees are looked at, so every RAM and bank shares one small block.
        std::vector<u64> block(16);
        std::vector<install_op> ops;
        device_t &device = dev();

        auto expected = [&](offs_t address, bool write) -> handler_entry const * {
            for (auto op = ops.rbegin(); op != ops.rend(); ++op)
                if ((write ? op->write : op->read) && op->covers(address))
                    return write ? op->whandler : op->rhandler;
            return write ? unmapped_w : unmapped_r;
        };
        auto lookup = [&](offs_t address, bool write, offs_t &s, offs_t &e) -> handler_entry const * {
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
            offs_t size = std::max<offs_t>(native + 1, offs_t(random()) & ((offs_t(1) << bits) - 1));
            offs_t end = std::min<u64>(u64(start) + size - 1, addrmask) | native;
            if (random() % 3 == 0)
            {
                // An aligned block, so that high mirror bits fold into it.
                start &= ~((offs_t(1) << bits) - 1);
                end = start | ((offs_t(1) << bits) - 1) | native;
            }
            offs_t changing = start ^ end;
            for (int shift : {1, 2, 4, 8, 16})
                changing |= changing >> shift;
            offs_t mirror = 0;
            if (random() % 2)
            {
                offs_t const allowed = addrmask & ~changing & ~(start | end) & ~native;
                for (int i = 0; i < 3; i++)
                    mirror |= allowed & (offs_t(1) << (random() % 32));
            }

            install_op op{start, end, mirror, true, true};
            std::string what;
            switch (random() % 7)
            {
            case 0: // RAM
            case 1: {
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
                space.unmap_generic(start, end, mirror, u16(random() % 2 ? 0 : 3), read_or_write::WRITE, false);
                op.read = false;
                what = "unmap";
                break;
            case 4:
                space.unmap_generic(start, end, mirror, 0, read_or_write::READWRITE, true);
                what = "nop";
                break;
            case 5: {
                memory_bank &bank = *manager().bank_alloc(device, ":bank" + std::to_string(seed) + "_" + std::to_string(step));
                bank.configure_entry(0, block.data());
                space.install_bank_generic(start, end, mirror, 0, &bank, nullptr);
                op.write = false;
                what = "bank";
                break;
            }
            default: {
                using data_type = typename read_type::uX;
                emu::device_delegate<data_type(offs_t)> r(device, [](offs_t o) -> data_type { return data_type(o); },
                                                          "dr");
                emu::device_delegate<void(offs_t, data_type)> w(device, [](offs_t, data_type) {}, "dw");
                space.install_readwrite_handler(start, end, 0, mirror, 0, r, w);
                what = "delegate";
                break;
            }
            }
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
            for (int i = 0; i < 48; i++)
                samples.push_back(offs_t(random()) & addrmask);
            for (install_op const &o : ops)
                for (offs_t a : {o.start, o.end, o.start - 1, o.end + 1, o.start | o.mirror, o.end | o.mirror})
                    samples.push_back(a & addrmask);

            for (bool write : {false, true})
            {
                for (offs_t const a : samples)
                {
                    offs_t rs, re;
                    handler_entry const *const got = lookup(a, write, rs, re);
                    ASSERT_EQ(got, expected(a, write)) << context << (write ? " write" : " read") << " at " << a;
                    ASSERT_TRUE(rs <= a && a <= re) << context << " range " << rs << "-" << re << " for " << a;
                    // The range is served whole by that handler.
                    for (offs_t probe : {rs, re, rs + (re - rs) / 2, rs + (re - rs) / 3})
                        ASSERT_EQ(expected(probe & addrmask, write), got)
                            << context << (write ? " write" : " read") << " range " << rs << "-" << re << " of " << a
                            << " at " << probe;
                }

                std::vector<memory_entry> rows, other;
                if (write)
                    space.dump_maps(other, rows);
                else
                    space.dump_maps(rows, other);
                ASSERT_FALSE(rows.empty());
                ASSERT_EQ(rows.front().start, 0U) << context;
                ASSERT_EQ(rows.back().end, addrmask) << context;
                for (size_t i = 0; i < rows.size(); i++)
                {
                    if (i)
                    {
                        ASSERT_EQ(rows[i].start, rows[i - 1].end + 1) << context << " row " << i;
                    }
                    ASSERT_LE(rows[i].start, rows[i].end) << context;
                    for (offs_t probe : {rows[i].start, rows[i].end})
                        ASSERT_EQ(rows[i].entry, expected(probe, write)) << context << " row " << i << " at " << probe;
                }
            }
            ASSERT_TRUE(space.check_reference_counts().empty()) << context;
        }
    }
};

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

TEST_F(TreeModelTest, Level1DwordBusOf32BitsSampled)
{
    for (u32 seed : {7U, 8U})
        run<2, 0>(32, 32, endianness_t::little, seed, 40);
}

} // namespace
} // namespace zelk::test
