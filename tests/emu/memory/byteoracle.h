// The byte-lane model of every bus shape and the list of typed accessors, shared by the suites
// that check a space's accesses against it: the bus word at an address holds the bytes from that
// address's byte on, the lowest address in the most significant lane on a big-endian bus.
#ifndef ZELK_TESTS_EMU_MEMORY_BYTEORACLE_H
#define ZELK_TESTS_EMU_MEMORY_BYTEORACLE_H

#include "emu/memory/emumem.h"
#include "emu/memory/emumem_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::test
{

// Each row describes one bus: width is the base-2 logarithm of the bus word's size in bytes, shift
// relates addresses to bytes, and big picks the lane order. all_rows builds the rows for a
// parameterised suite and row_name labels them. accessors_of pairs every accessor call with the
// flags byte_model needs to predict it: the model turns an address into a span of bytes with
// covers, then read or write moves those bytes through their lanes. Both sides must start from the
// same bytes, which to_ram provides.
struct space_row
{
    int width;
    int shift;
    int addrwidth;
    bool big;
};

// Printed by field: the struct's padding bytes are never set, and the byte dump would read them.
inline void PrintTo(space_row const &r, std::ostream *out)
{
    *out << "w" << r.width << " s" << r.shift << " a" << r.addrwidth << (r.big ? " be" : " le");
}

// Every shape is crossed with three address widths and both byte orders, giving six rows per
// shape, with the little-endian row of each pair first.
inline std::vector<space_row> all_rows()
{
    std::vector<space_row> rows;
    for (emu::detail::bus_shape const &shape : emu::detail::bus_shapes)
        for (int addrwidth : {12, 24, 32})
            for (bool big : {false, true})
                rows.push_back({shape.width, shape.addrshift, addrwidth, big});
    return rows;
}

// All four fields go into the name, so two rows share one only if they are equal; GoogleTest
// rejects duplicate parameter names.
inline std::string row_name(testing::TestParamInfo<space_row> const &info)
{
    space_row const &r = info.param;
    std::string name = "w" + std::to_string(r.width) + "_s" + std::to_string(r.shift) + "_a" +
                       std::to_string(r.addrwidth) + (r.big ? "_be" : "_le");
    // GoogleTest allows only letters, digits and underscores here, and a negative shift prints a
    // minus sign: width 2, shift -1, address width 24, big-endian becomes w2_sm1_a24_be.
    std::replace(name.begin(), name.end(), '-', 'm');
    return name;
}

// One typed accessor: its width, whether it follows the aligned rules, and the call.
struct accessor
{
    char const *name;
    // Base-2 logarithm of the access size in bytes, on the same scale as the bus width, so the two
    // compare directly: 0 is a byte, 3 a qword.
    int target;
    // Selects the branch in byte_model::covers; true means address bits below the access size do
    // not move an access that fits in one bus word.
    bool aligned;
    bool write;
    // When false the call drops its mask argument, so the model has to be given all ones to
    // predict the same result.
    bool masked;
    // A plain function pointer, so the lambdas below can capture nothing. One signature serves all
    // of them: reads ignore data, writes return 0, and member forms ignore the table.
    u64 (*call)(address_space &space, data_accessors const &table, offs_t address, u64 data, u64 mask);
};

// The member forms, then the accessor table's.
inline std::vector<accessor> accessors_of(int width)
{
    using A = address_space;
    using D = data_accessors;
    // The width matters to a single entry, write_qword_static; the others are the same for every
    // bus.
    std::vector<accessor> list = {
        {"read_byte", 0, true, false, false, [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_byte(a); }},
        {"read_word", 1, true, false, false, [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_word(a); }},
        {"read_word_m", 1, true, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_word(a, u16(m)); }},
        {"read_word_u", 1, false, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_word_unaligned(a); }},
        {"read_word_um", 1, false, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_word_unaligned(a, u16(m)); }},
        {"read_dword", 2, true, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_dword(a); }},
        {"read_dword_m", 2, true, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_dword(a, u32(m)); }},
        {"read_dword_u", 2, false, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_dword_unaligned(a); }},
        {"read_dword_um", 2, false, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_dword_unaligned(a, u32(m)); }},
        {"read_qword", 3, true, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_qword(a); }},
        {"read_qword_m", 3, true, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_qword(a, m); }},
        {"read_qword_u", 3, false, false, false,
         [](A &s, D const &, offs_t a, u64, u64) -> u64 { return s.read_qword_unaligned(a); }},
        {"read_qword_um", 3, false, false, true,
         [](A &s, D const &, offs_t a, u64, u64 m) -> u64 { return s.read_qword_unaligned(a, m); }},
        {"write_byte", 0, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             // Data and mask arrive as 64 bits, right-justified, and each call keeps the low part
             // that fits its access.
             s.write_byte(a, u8(d));
             return 0;
         }},
        {"write_word", 1, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             s.write_word(a, u16(d));
             return 0;
         }},
        {"write_word_m", 1, true, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64
         {
             s.write_word(a, u16(d), u16(m));
             return 0;
         }},
        {"write_word_u", 1, false, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             s.write_word_unaligned(a, u16(d));
             return 0;
         }},
        {"write_word_um", 1, false, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64
         {
             s.write_word_unaligned(a, u16(d), u16(m));
             return 0;
         }},
        {"write_dword", 2, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             s.write_dword(a, u32(d));
             return 0;
         }},
        {"write_dword_m", 2, true, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64
         {
             s.write_dword(a, u32(d), u32(m));
             return 0;
         }},
        {"write_dword_u", 2, false, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             s.write_dword_unaligned(a, u32(d));
             return 0;
         }},
        {"write_dword_um", 2, false, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64
         {
             s.write_dword_unaligned(a, u32(d), u32(m));
             return 0;
         }},
        {"write_qword", 3, true, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             s.write_qword(a, d);
             return 0;
         }},
        {"write_qword_m", 3, true, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64
         {
             s.write_qword(a, d, m);
             return 0;
         }},
        {"write_qword_u", 3, false, true, false,
         [](A &s, D const &, offs_t a, u64 d, u64) -> u64
         {
             s.write_qword_unaligned(a, d);
             return 0;
         }},
        {"write_qword_um", 3, false, true, true,
         [](A &s, D const &, offs_t a, u64 d, u64 m) -> u64
         {
             s.write_qword_unaligned(a, d, m);
             return 0;
         }},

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
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64
         {
             t.write_byte(s, a, u8(d));
             return 0;
         }},
        {"write_word_static", 1, true, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64
         {
             t.write_word(s, a, u16(d));
             return 0;
         }},
        {"write_word_masked_static", 1, true, true, true,
         [](A &s, D const &t, offs_t a, u64 d, u64 m) -> u64
         {
             t.write_word_masked(s, a, u16(d), u16(m));
             return 0;
         }},
        {"write_dword_static", 2, true, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64
         {
             t.write_dword(s, a, u32(d));
             return 0;
         }},
        {"write_dword_masked_static", 2, true, true, true,
         [](A &s, D const &t, offs_t a, u64 d, u64 m) -> u64
         {
             t.write_dword_masked(s, a, u32(d), u32(m));
             return 0;
         }},
        // Narrower buses split a misaligned address here, as the unaligned forms do.
        {"write_qword_static", 3, width == 3, true, false,
         [](A &s, D const &t, offs_t a, u64 d, u64) -> u64
         {
             // At address 5 with shift 0, a 64-bit bus writes bytes 0 to 7, while a 32-bit bus
             // writes bytes 5 to 12.
             t.write_qword(s, a, d);
             return 0;
         }},
        // Always by the unaligned rules, on the 64-bit bus too.
        {"write_qword_masked_static", 3, false, true, true,
         [](A &s, D const &t, offs_t a, u64 d, u64 m) -> u64
         {
             t.write_qword_masked(s, a, d, m);
             return 0;
         }},
    };
    return list;
}

// The bytes an access covers: from the byte `start` on, `count` of them (fewer than the access
// holds only for an aligned wide access that breaks its promise).
struct coverage
{
    // Counted in bytes, not address units, and not yet reduced to the model's size; at() does
    // that.
    u32 start;
    u32 count;
    u32 first_offset; // of start inside its bus word
};

// Keeps the space's contents as bytes in address order whatever the byte order of the bus; only
// lane and host_byte look at it. Contents start as zeros, and the size must not be zero because
// at() divides by it.
class byte_model
{
public:
    byte_model(space_row const &row, u32 bytes) : m_row(row), m_bytes(bytes), m_data(bytes) {}

    // A positive shift means several addresses per byte, a negative one several bytes per address:
    // with shift 3 address 0x18 is byte 3, with shift -1 address 5 is byte 10.
    u32 byte_index(offs_t address) const { return m_row.shift >= 0 ? address >> m_row.shift : address << -m_row.shift; }

    coverage covers(offs_t address, int target, bool aligned) const
    {
        u32 const n = 1u << target;
        // Mask of the address bits that lie inside one bus word. It is 3 for width 2 and shift 0,
        // and zero when each address already selects at least a whole word, where the shift count
        // would be zero or negative.
        offs_t const native = m_row.width + m_row.shift > 0 ? (offs_t(1) << (m_row.width + m_row.shift)) - 1 : 0;
        u32 const word = byte_index(address & ~native);
        u32 const off = byte_index(address) - word;
        if (!aligned)
            return {byte_index(address), n, off};
        // The whole bus word is used, whatever the low address bits say.
        if (target == m_row.width)
            return {word, n, 0};
        // The offset is rounded down to the access size: a word access at address 5 on a 64-bit
        // bus with shift 0 covers bytes 4 and 5.
        if (target < m_row.width)
            return {word + (off & ~(n - 1)), n, off & ~(n - 1)};
        // Wider than the bus: the access runs over a fixed number of bus words from the one
        // holding the address, so a misaligned start loses bytes at the end. A qword at address 3
        // on a 16-bit bus with shift 0 covers the seven bytes 3 to 9.
        return {byte_index(address), std::min(n, n - off), off};
    }

    // Where value byte i of an n-byte access goes.
    int lane(u32 i, u32 n) const { return m_row.big ? int(8 * (n - 1 - i)) : int(8 * i); }

    // Works one bus word at a time, because the mask decides whether a word is read at all, not
    // which of its bytes come back. Value bytes that are not covered or sit in skipped words stay
    // zero.
    u64 read(offs_t address, int target, bool aligned, u64 mask) const
    {
        coverage const c = covers(address, target, aligned);
        u32 const n = 1u << target;
        u32 const nb = 1u << m_row.width;
        // Rounds up to the bus words touched: four bytes from offset 1 on a 16-bit bus take three.
        u32 const words = (c.first_offset + c.count + nb - 1) / nb;
        // A lone word is read even under a zero mask, but for a bus-wide unaligned access whose
        // address has bits inside the word: that one is split, and skips its empty parts.
        offs_t const native = m_row.width + m_row.shift > 0 ? (offs_t(1) << (m_row.width + m_row.shift)) - 1 : 0;
        // Bits below a byte count too: with width 1 and shift 3, address 3 still starts at byte 0
        // and fits one word, yet a zero mask gives 0 there and the full word at address 0.
        bool const split = target == m_row.width && !aligned && (address & native);
        u64 value = 0;
        for (u32 w = 0; w < words; w++)
        {
            // The first word starts at value byte 0; the general formula would wrap below zero in
            // unsigned arithmetic when the offset is not zero.
            u32 const from = w == 0 ? 0 : w * nb - c.first_offset;
            u32 const to = std::min(c.count, (w + 1) * nb - c.first_offset);
            bool touched = words == 1 && !split;
            for (u32 i = from; i < to; i++)
                touched |= ((mask >> lane(i, n)) & 0xff) != 0;
            // Bytes outside the mask are returned as well once their word is touched: a dword read
            // at address 0 of a little-endian 16-bit bus with mask 0xff yields the low 16 bits.
            if (touched)
                for (u32 i = from; i < to; i++)
                    value |= u64(at(c.start + i)) << lane(i, n);
        }
        return value;
    }

    // Needs no grouping by bus word, unlike read, since a zero mask byte leaves its target
    // unchanged. Value bytes past the covered count are dropped.
    void write(offs_t address, int target, bool aligned, u64 data, u64 mask)
    {
        coverage const c = covers(address, target, aligned);
        u32 const n = 1u << target;
        for (u32 i = 0; i < c.count; i++)
        {
            u8 const m = u8(mask >> lane(i, n));
            u8 &b = at(c.start + i);
            // Merges bit by bit, so a mask may cut through a byte: 0xab written with 0xcd under
            // 0x0f becomes 0xad.
            b = u8((b & ~m) | (u8(data >> lane(i, n)) & m));
        }
    }

    // Indices past the end wrap round, so the model behaves as a block of m_bytes repeated through
    // the address range.
    u8 &at(u32 index) { return m_data[index % m_bytes]; }
    u8 at(u32 index) const { return m_data[index % m_bytes]; }

    // RAM holds bus words in host order.
    void to_ram(u8 *ram) const
    {
        // The buffer needs m_bytes bytes, and that size should be a multiple of the bus word, or a
        // big-endian swap in the last word would land beyond it.
        u32 const nb = 1u << m_row.width;
        for (u32 i = 0; i < m_bytes; i++)
            ram[host_byte(i, nb)] = m_data[i];
    }
    u32 host_byte(u32 index, u32 nb) const
    {
        // Big-endian words are mirrored in place, the order a little-endian host needs: with
        // four-byte words, index 5 goes to 6.
        u32 const in_word = index % nb;
        return index - in_word + (m_row.big ? nb - 1 - in_word : in_word);
    }

private:
    space_row m_row;
    u32 m_bytes;
    std::vector<u8> m_data;
};

} // namespace zelk::test

#endif
