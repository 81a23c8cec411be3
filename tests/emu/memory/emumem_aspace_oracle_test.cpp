// Every typed accessor of every bus shape, against a model written from the byte lanes alone:
// the bus word at an address holds the bytes from that address's byte on, the lowest address
// in the most significant lane on a big-endian bus.
#include "spacefixture.h"

#include "emumem_shapes.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zelk::test
{
namespace
{

struct space_row
{
    int width;
    int shift;
    int addrwidth;
    bool big;
};

std::vector<space_row> all_rows()
{
    std::vector<space_row> rows;
    for (emu::detail::bus_shape const &shape : emu::detail::bus_shapes)
        for (int addrwidth : {12, 24, 32})
            for (bool big : {false, true})
                rows.push_back({shape.width, shape.addrshift, addrwidth, big});
    return rows;
}

std::string row_name(testing::TestParamInfo<space_row> const &info)
{
    space_row const &r = info.param;
    std::string name = "w" + std::to_string(r.width) + "_s" + std::to_string(r.shift) + "_a" +
                       std::to_string(r.addrwidth) + (r.big ? "_be" : "_le");
    std::replace(name.begin(), name.end(), '-', 'm');
    return name;
}

// One typed accessor: its width, whether it follows the aligned rules, and the call.
struct accessor
{
    char const *name;
    int target;
    bool aligned;
    bool write;
    bool masked;
    u64 (*call)(address_space &space, data_accessors const &table, offs_t address, u64 data, u64 mask);
};

// The member forms, then the accessor table's.
std::vector<accessor> accessors_of(int width)
{
    using A = address_space;
    using D = data_accessors;
    std::vector<accessor> list = {
        {"read_byte", 0, true, false, false, [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_byte(a); }},
        {"read_word", 1, true, false, false, [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_word(a); }},
        {"read_word_m", 1, true, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_word(a, u16(m)); }},
        {"read_word_u", 1, false, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_word_unaligned(a); }},
        {"read_word_um", 1, false, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_word_unaligned(a, u16(m)); }},
        {"read_dword", 2, true, false, false, [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_dword(a); }},
        {"read_dword_m", 2, true, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_dword(a, u32(m)); }},
        {"read_dword_u", 2, false, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_dword_unaligned(a); }},
        {"read_dword_um", 2, false, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_dword_unaligned(a, u32(m)); }},
        {"read_qword", 3, true, false, false, [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_qword(a); }},
        {"read_qword_m", 3, true, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_qword(a, m); }},
        {"read_qword_u", 3, false, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_qword_unaligned(a); }},
        {"read_qword_um", 3, false, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_qword_unaligned(a, m); }},
        {"write_byte", 0, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_byte(a, u8(d)); return 0; }},
        {"write_word", 1, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_word(a, u16(d)); return 0; }},
        {"write_word_m", 1, true, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64 { s.write_word(a, u16(d), u16(m)); return 0; }},
        {"write_word_u", 1, false, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_word_unaligned(a, u16(d)); return 0; }},
        {"write_word_um", 1, false, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64 { s.write_word_unaligned(a, u16(d), u16(m)); return 0; }},
        {"write_dword", 2, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_dword(a, u32(d)); return 0; }},
        {"write_dword_m", 2, true, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64 { s.write_dword(a, u32(d), u32(m)); return 0; }},
        {"write_dword_u", 2, false, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_dword_unaligned(a, u32(d)); return 0; }},
        {"write_dword_um", 2, false, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64 { s.write_dword_unaligned(a, u32(d), u32(m)); return 0; }},
        {"write_qword", 3, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_qword(a, d); return 0; }},
        {"write_qword_m", 3, true, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64 { s.write_qword(a, d, m); return 0; }},
        {"write_qword_u", 3, false, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64 { s.write_qword_unaligned(a, d); return 0; }},
        {"write_qword_um", 3, false, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64 { s.write_qword_unaligned(a, d, m); return 0; }},

        {"read_byte_static", 0, true, false, false,
         [](A &s, D const &t, offs_t a, u64, u64) -> u64 { return t.read_byte(s, a); }},
        {"read_word_static", 1, true, false, false,
         [](A &s, D const &t, offs_t a, u64, u64) -> u64 { return t.read_word(s, a); }},
        {"read_word_masked_static", 1, true, false, true,
         [](A &s, D const &t, offs_t a, u64, u64 m) -> u64 { return t.read_word_masked(s, a, u16(m)); }},
        {"read_dword_static", 2, true, false, false,
         [](A &s, D const &t, offs_t a, u64, u64) -> u64 { return t.read_dword(s, a); }},
        {"read_dword_masked_static", 2, true, false, true,
         [](A &s, D const &t, offs_t a, u64, u64 m) -> u64 { return t.read_dword_masked(s, a, u32(m)); }},
        {"read_qword_static", 3, true, false, false,
         [](A &s, D const &t, offs_t a, u64, u64) -> u64 { return t.read_qword(s, a); }},
        {"read_qword_masked_static", 3, true, false, true,
         [](A &s, D const &t, offs_t a, u64, u64 m) -> u64 { return t.read_qword_masked(s, a, m); }},
        {"write_byte_static", 0, true, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64 { t.write_byte(s, a, u8(d)); return 0; }},
        {"write_word_static", 1, true, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64 { t.write_word(s, a, u16(d)); return 0; }},
        {"write_word_masked_static", 1, true, true, true,
         [](A &s, D const &t, offs_t a, u64 d, u64 m) -> u64 { t.write_word_masked(s, a, u16(d), u16(m)); return 0; }},
        {"write_dword_static", 2, true, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64 { t.write_dword(s, a, u32(d)); return 0; }},
        {"write_dword_masked_static", 2, true, true, true,
         [](A &s, D const &t, offs_t a, u64 d, u64 m) -> u64 { t.write_dword_masked(s, a, u32(d), u32(m)); return 0; }},
        // Narrower buses split a misaligned address here, as the unaligned forms do.
        {"write_qword_static", 3, width == 3, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64 { t.write_qword(s, a, d); return 0; }},
        // Always by the unaligned rules, on the 64-bit bus too.
        {"write_qword_masked_static", 3, false, true, true,
         [](A &s, D const &t, offs_t a, u64 d, u64 m) -> u64 { t.write_qword_masked(s, a, d, m); return 0; }},
    };
    return list;
}

// The bytes an access covers: from the byte `start` on, `count` of them (fewer than the access
// holds only for an aligned wide access that breaks its promise).
struct coverage
{
    u32 start;
    u32 count;
    u32 first_offset; // of start inside its bus word
};

class byte_model
{
public:
    byte_model(space_row const &row, u32 bytes) : m_row(row), m_bytes(bytes), m_data(bytes) {}

    u32 byte_index(offs_t address) const
    {
        return m_row.shift >= 0 ? address >> m_row.shift : address << -m_row.shift;
    }

    coverage covers(offs_t address, int target, bool aligned) const
    {
        u32 const n = 1u << target;
        offs_t const native = m_row.width + m_row.shift > 0 ? (offs_t(1) << (m_row.width + m_row.shift)) - 1 : 0;
        u32 const word = byte_index(address & ~native);
        u32 const off = byte_index(address) - word;
        if (!aligned)
            return {byte_index(address), n, off};
        if (target == m_row.width)
            return {word, n, 0};
        if (target < m_row.width)
            return {word + (off & ~(n - 1)), n, off & ~(n - 1)};
        return {byte_index(address), std::min(n, n - off), off};
    }

    // Where value byte i of an n-byte access goes.
    int lane(u32 i, u32 n) const { return m_row.big ? int(8 * (n - 1 - i)) : int(8 * i); }

    u64 read(offs_t address, int target, bool aligned, u64 mask) const
    {
        coverage const c = covers(address, target, aligned);
        u32 const n = 1u << target;
        u32 const nb = 1u << m_row.width;
        u32 const words = (c.first_offset + c.count + nb - 1) / nb;
        // A lone word is read even under a zero mask, but for a bus-wide unaligned access whose
        // address has bits inside the word: that one is split, and skips its empty parts.
        offs_t const native = m_row.width + m_row.shift > 0 ? (offs_t(1) << (m_row.width + m_row.shift)) - 1 : 0;
        bool const split = target == m_row.width && !aligned && (address & native);
        u64 value = 0;
        for (u32 w = 0; w < words; w++)
        {
            u32 const from = w == 0 ? 0 : w * nb - c.first_offset;
            u32 const to = std::min(c.count, (w + 1) * nb - c.first_offset);
            bool touched = words == 1 && !split;
            for (u32 i = from; i < to; i++)
                touched |= ((mask >> lane(i, n)) & 0xff) != 0;
            if (touched)
                for (u32 i = from; i < to; i++)
                    value |= u64(at(c.start + i)) << lane(i, n);
        }
        return value;
    }

    void write(offs_t address, int target, bool aligned, u64 data, u64 mask)
    {
        coverage const c = covers(address, target, aligned);
        u32 const n = 1u << target;
        for (u32 i = 0; i < c.count; i++)
        {
            u8 const m = u8(mask >> lane(i, n));
            u8 &b = at(c.start + i);
            b = u8((b & ~m) | (u8(data >> lane(i, n)) & m));
        }
    }

    u8 &at(u32 index) { return m_data[index % m_bytes]; }
    u8 at(u32 index) const { return m_data[index % m_bytes]; }

    // RAM holds bus words in host order.
    void to_ram(u8 *ram) const
    {
        u32 const nb = 1u << m_row.width;
        for (u32 i = 0; i < m_bytes; i++)
            ram[host_byte(i, nb)] = m_data[i];
    }
    u32 host_byte(u32 index, u32 nb) const
    {
        u32 const in_word = index % nb;
        return index - in_word + (m_row.big ? nb - 1 - in_word : in_word);
    }

private:
    space_row m_row;
    u32 m_bytes;
    std::vector<u8> m_data;
};

class SpaceOracleTest : public space_fixture, public testing::WithParamInterface<space_row>
{
};

TEST_P(SpaceOracleTest, EveryAccessorFollowsTheByteLanes)
{
    space_row const row = GetParam();
    address_space &space = make_space(8 << row.width, row.shift, row.big ? endianness_t::big : endianness_t::little,
                                      row.addrwidth);
    offs_t const addrmask = space.addrmask();
    u64 const units = u64(addrmask) + 1;
    u64 const space_bytes = row.shift >= 0 ? units >> row.shift : units << -row.shift;
    u32 const ram_bytes = u32(std::min<u64>(0x4000, space_bytes));
    offs_t const ram_units = row.shift >= 0 ? offs_t(ram_bytes) << row.shift : offs_t(ram_bytes) >> -row.shift;

    // One RAM block mirrored over the whole space, so every address lands in it.
    std::vector<u64> storage(ram_bytes / 8 + 1);
    u8 *const ram = reinterpret_cast<u8 *>(storage.data());
    space.install_ram_generic(0, ram_units - 1, addrmask & ~(ram_units - 1), 0, read_or_write::READWRITE, ram);

    std::mt19937_64 random(u64(row.width * 1000 + (row.shift + 4) * 100 + row.addrwidth * 2 + row.big));
    byte_model model(row, ram_bytes);
    for (u32 i = 0; i < ram_bytes; i++)
        model.at(i) = u8(random());
    model.to_ram(ram);

    data_accessors table;
    space.accessors(table);

    auto random_mask = [&random](int target) {
        u64 mask = 0;
        for (int b = 0; b < (1 << target); b++)
        {
            u64 const kind = random() % 4;
            u64 const lane = kind == 0 ? 0 : kind == 1 ? u8(random()) : 0xff;
            mask |= lane << (8 * b);
        }
        return mask;
    };

    for (accessor const &acc : accessors_of(row.width))
    {
        u64 const full = acc.target == 3 ? ~u64(0) : (u64(1) << (8 << acc.target)) - 1;
        std::vector<offs_t> addresses = {0, 1, 2, 3, 5, 7, 0xffffffff, addrmask, addrmask - 1, addrmask - 3,
                                         addrmask - 7, ram_units - 1, ram_units};
        for (int i = 0; i < 150; i++)
            addresses.push_back(offs_t(random()));
        for (offs_t const address : addresses)
        {
            u64 const mask = acc.masked ? random_mask(acc.target) : full;
            if (!acc.write)
            {
                u64 const expected = model.read(address, acc.target, acc.aligned, mask);
                ASSERT_EQ(acc.call(space, table, address, 0, mask), expected)
                    << acc.name << " at " << std::hex << address << " mask " << mask;
            }
            else
            {
                u64 const data = random() & full;
                acc.call(space, table, address, data, mask);
                model.write(address, acc.target, acc.aligned, data, mask);
                coverage const c = model.covers(address, acc.target, acc.aligned);
                u32 const nb = 1u << row.width;
                for (u32 i = c.start - 16; i != c.start + 24; i++)
                {
                    u32 const index = i % ram_bytes;
                    ASSERT_EQ(ram[model.host_byte(index, nb)], model.at(index))
                        << acc.name << " at " << std::hex << address << " data " << data << " mask " << mask
                        << ": byte " << index;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, SpaceOracleTest, testing::ValuesIn(all_rows()), row_name);

} // namespace
} // namespace zelk::test
