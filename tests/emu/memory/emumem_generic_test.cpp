/*
 * Checks how memory_read_generic and memory_write_generic split one access into bus-word calls and
 * join the pieces again. A table built once turns the template instantiations into plain function
 * pointers, so the tests can choose bus width, address shift, byte order, target width and
 * alignment at run time. Each access runs against a recorder, which logs the calls in order and
 * answers the reads. The logs are then compared with hand-written rows, and, for every bus shape,
 * with a model that works out the same calls from single byte addresses.
 */
#include "emu/memory/emumem_generic.h"

#include "emu/memory/emumem_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

// One bus-word call as the operation saw it.
struct bus_call
{
    offs_t address;
    u64 mask;
    // Stays 0 for reads, so the defaulted comparison works for both directions and read rows can
    // leave it out. It comes last, after the mask, in every braced list.
    u64 data = 0; // writes only

    bool operator==(bus_call const &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a call list differs. The
// longest text, with 8 address digits and twice 16 digits, stays well below 80 characters.
void PrintTo(bus_call const &call, std::ostream *os)
{
    char text[80];
    std::snprintf(text, sizeof(text), "(%x, data %llx, mask %llx)", unsigned(call.address),
                  static_cast<unsigned long long>(call.data), static_cast<unsigned long long>(call.mask));
    *os << text;
}

// Records what the routines ask of the bus; reads answer from the source.
struct recorder
{
    std::function<u64(offs_t)> source = [](offs_t) { return u64(0); };
    std::vector<bus_call> calls;
};

// Both pointers take u64 whatever the real widths are, which lets one map hold every
// instantiation. The lambdas stored here capture nothing, as the conversion to a function pointer
// demands; the recorder therefore travels as an argument.
struct split_ops
{
    u64 (*read)(recorder &rec, offs_t address, u64 mask);
    void (*write)(recorder &rec, offs_t address, u64 data, u64 mask);
};

template <int Width, int AddrShift, endianness_t Endian, int TargetWidth, bool Aligned> split_ops make_ops()
{
    using native = typename emu::detail::handler_entry_size<Width>::uX;
    using target = typename emu::detail::handler_entry_size<TargetWidth>::uX;
    // The casts to target cut the u64 arguments to the access width, so a caller may pass an
    // all-ones mask for any target: with TargetWidth 1 it arrives as 0xffff.
    return split_ops{[](recorder &rec, offs_t address, u64 mask) -> u64
                     {
                         auto rop = [&rec](offs_t a, native m) -> native
                         {
                             // Logged before the source answers, so the list keeps the order in
                             // which the routine asked.
                             rec.calls.push_back({a, m});
                             return native(rec.source(a));
                         };
                         return memory_read_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(rop, address,
                                                                                                    target(mask));
                     },
                     [](recorder &rec, offs_t address, u64 data, u64 mask)
                     {
                         // The routine hands over data before mask, while bus_call keeps the mask
                         // first; the swap here is needed.
                         auto wop = [&rec](offs_t a, native d, native m) { rec.calls.push_back({a, m, d}); };
                         memory_write_generic<Width, AddrShift, Endian, TargetWidth, Aligned>(
                             wop, address, target(data), target(mask));
                     }};
}

using ops_key = std::tuple<int, int, bool, int, bool>; // width, shift, big, target width, aligned

template <int Width, int AddrShift, endianness_t Endian, int TargetWidth>
void add_target(std::map<ops_key, split_ops> &table)
{
    bool const big = Endian == endianness_t::big;
    table[{Width, AddrShift, big, TargetWidth, true}] = make_ops<Width, AddrShift, Endian, TargetWidth, true>();
    table[{Width, AddrShift, big, TargetWidth, false}] = make_ops<Width, AddrShift, Endian, TargetWidth, false>();
}

// Target widths 0 to 3 are accesses of 1, 2, 4 and 8 bytes, so a bus meets targets narrower than,
// equal to and wider than itself. With both alignments this gives 8 entries for one shape and byte
// order.
template <int Width, int AddrShift, endianness_t Endian> void add_order(std::map<ops_key, split_ops> &table)
{
    add_target<Width, AddrShift, Endian, 0>(table);
    add_target<Width, AddrShift, Endian, 1>(table);
    add_target<Width, AddrShift, Endian, 2>(table);
    add_target<Width, AddrShift, Endian, 3>(table);
}

// Every instantiation the address spaces make, from the shape list.
std::map<ops_key, split_ops> const &all_ops()
{
    // Built on the first call and shared from then on; the tests only read it.
    static std::map<ops_key, split_ops> const table = []
    {
        std::map<ops_key, split_ops> result;
// The shape list applies this macro to its (width, shift) pairs, which have to be compile-time
// constants because they become template arguments.
#define ZELK_ADD_SHAPE(w, s)                                                                                           \
    add_order<w, s, endianness_t::little>(result);                                                                     \
    add_order<w, s, endianness_t::big>(result);
        ZELK_MEMORY_BUS_SHAPES(ZELK_ADD_SHAPE)
#undef ZELK_ADD_SHAPE
        return result;
    }();
    return table;
}

split_ops ops_of(int width, int shift, bool big, int target, bool aligned)
{
    // at() throws for a combination that was not instantiated, where operator[] would add an entry
    // with null function pointers.
    return all_ops().at({width, shift, big, target, aligned});
}

// ---------------------------------------------------------------------------------------------
// The worked examples and the edge cases that catch real faults, as rows.

struct split_row
{
    char const *what;
    // The width is the base-2 logarithm of the bus word's bytes, so 1 is a 16-bit bus and 3 a
    // 64-bit one; target counts the same way. A positive shift means several addresses per byte (3
    // is bit addressing), a negative one several bytes per address (-2 is four bytes).
    int width, shift;
    bool big;
    int target;
    bool aligned;
    bool write;
    offs_t address;
    u64 data, mask;
    std::vector<bus_call> calls;
};

constexpr u64 ALL = ~u64(0);
constexpr u64 lanes(int first, int last) // bits first..last of a 64-bit word
{
    // Bit 63 has its own case because a shift by 64 is undefined. For lanes(8, 23), 0xffffff
    // without its low 0xff leaves 0xffff00.
    return (last == 63 ? ALL : (u64(1) << (last + 1)) - 1) & ~((u64(1) << first) - 1);
}

// The first row covers bytes 0x1003 to 0x1006 on a little-endian 16-bit bus: the upper half of
// word 0x1002, all of 0x1004 and the lower half of 0x1006, hence masks 0xff00, 0xffff and 0x00ff.
// Big-endian swaps the two halves. The partial mask 0xff00 selects only the second byte, 0x1004,
// so that word alone is called. In the rows the calls stand in the order they must be made, as
// address, mask and, for writes, data.
std::vector<split_row> const split_rows = {
    {"16 le unaligned 32 at odd",
     1,
     0,
     false,
     2,
     false,
     false,
     0x1003,
     0,
     ALL,
     {{0x1002, 0xff00}, {0x1004, 0xffff}, {0x1006, 0x00ff}}},
    {"16 be unaligned 32 at odd",
     1,
     0,
     true,
     2,
     false,
     false,
     0x1003,
     0,
     ALL,
     {{0x1002, 0x00ff}, {0x1004, 0xffff}, {0x1006, 0xff00}}},
    {"16 be aligned 32 at odd drops the trailing part",
     1,
     0,
     true,
     2,
     true,
     false,
     0x1003,
     0,
     ALL,
     {{0x1002, 0x00ff}, {0x1004, 0xffff}}},
    {"partial mask touches only its word", 1, 0, false, 2, false, false, 0x1003, 0, 0xff00, {{0x1004, 0x00ff}}},
    {"wraps at the last address",
     1,
     0,
     false,
     2,
     false,
     false,
     0xffffffff,
     0,
     ALL,
     {{0xfffffffe, 0xff00}, {0x0, 0xffff}, {0x2, 0x00ff}}},
    {"64 le unaligned 16 crossing",
     3,
     0,
     false,
     1,
     false,
     false,
     0x1007,
     0,
     ALL,
     {{0x1000, lanes(56, 63)}, {0x1008, lanes(0, 7)}}},
    {"64 be unaligned 16 crossing",
     3,
     0,
     true,
     1,
     false,
     false,
     0x1007,
     0,
     ALL,
     {{0x1000, lanes(0, 7)}, {0x1008, lanes(56, 63)}}},
    {"64 be aligned 16 takes the lane of 0x1006", 3, 0, true, 1, true, false, 0x1007, 0, ALL, {{0x1000, lanes(0, 15)}}},
    {"64 be unaligned 16 inside the word", 3, 0, true, 1, false, false, 0x1005, 0, ALL, {{0x1000, lanes(8, 23)}}},
    {"64 le 16 inside the word", 3, 0, false, 1, true, false, 0x1002, 0, ALL, {{0x1000, lanes(16, 31)}}},
    {"64 be shift -1 unaligned 32",
     3,
     -1,
     true,
     2,
     false,
     false,
     0x103,
     0,
     ALL,
     {{0x100, lanes(0, 15)}, {0x104, lanes(48, 63)}}},
    {"32 be shift -2 64", 2, -2, true, 3, true, false, 0x100, 0, ALL, {{0x100, 0xffffffff}, {0x101, 0xffffffff}}},
    {"16 be bit-addressed unaligned 32",
     1,
     3,
     true,
     2,
     false,
     false,
     0x1008,
     0,
     ALL,
     {{0x1000, 0x00ff}, {0x1010, 0xffff}, {0x1020, 0xff00}}},
    {"16 be bit-addressed: low bits change nothing",
     1,
     3,
     true,
     2,
     false,
     false,
     0x100f,
     0,
     ALL,
     {{0x1000, 0x00ff}, {0x1010, 0xffff}, {0x1020, 0xff00}}},
    {"16 le bit-addressed unaligned 64",
     1,
     3,
     false,
     3,
     false,
     false,
     0x1008,
     0,
     ALL,
     {{0x1000, 0xff00}, {0x1010, 0xffff}, {0x1020, 0xffff}, {0x1030, 0xffff}, {0x1040, 0x00ff}}},
    {"16 le bit-addressed aligned 64 makes four",
     1,
     3,
     false,
     3,
     true,
     false,
     0x1008,
     0,
     ALL,
     {{0x1000, 0xff00}, {0x1010, 0xffff}, {0x1020, 0xffff}, {0x1030, 0xffff}}},
    {"8 shift 1 32",
     0,
     1,
     false,
     2,
     true,
     false,
     0x101,
     0,
     ALL,
     {{0x100, 0xff}, {0x102, 0xff}, {0x104, 0xff}, {0x106, 0xff}}},
    {"16 be unaligned 32 write",
     1,
     0,
     true,
     2,
     false,
     true,
     0x1003,
     0x11223344,
     ALL,
     {{0x1002, 0x00ff, 0x0011}, {0x1004, 0xffff, 0x2233}, {0x1006, 0xff00, 0x4400}}},
    {"16 le unaligned 32 write",
     1,
     0,
     false,
     2,
     false,
     true,
     0x1003,
     0x11223344,
     ALL,
     {{0x1002, 0xff00, 0x4400}, {0x1004, 0xffff, 0x2233}, {0x1006, 0x00ff, 0x0011}}},
    {"64 be unaligned 16 write",
     3,
     0,
     true,
     1,
     false,
     true,
     0x1007,
     0xaabb,
     ALL,
     {{0x1000, lanes(0, 7), 0xaa}, {0x1008, lanes(56, 63), u64(0xbb) << 56}}},
    // An empty mask still makes the single call of a same-width or in-word access...
    {"empty mask, same width", 2, 0, false, 2, true, false, 0x1000, 0, 0, {{0x1000, 0}}},
    {"empty mask, in-word", 3, 0, true, 0, false, true, 0x1003, 0x5a, 0, {{0x1000, 0, u64(0x5a) << 32}}},
    // ... and none of a wider or crossing one.
    {"empty mask, wider", 0, 0, false, 3, true, false, 0x1000, 0, 0, {}},
    {"empty mask, crossing", 1, 0, true, 1, false, true, 0x1001, 0xffff, 0, {}},
    {"32 bit-addressed same width with only sub-byte bits set is one call",
     2,
     3,
     false,
     2,
     false,
     false,
     0x1007,
     0,
     ALL,
     {{0x1000, 0xffffffff}}},
    {"32 le shift -2 64 puts the first word low",
     2,
     -2,
     false,
     3,
     false,
     true,
     0x100,
     0x1122334455667788,
     ALL,
     {{0x100, 0xffffffff, 0x55667788}, {0x101, 0xffffffff, 0x11223344}}},
    {"64 le write at the last address wraps",
     3,
     0,
     false,
     2,
     false,
     true,
     0xfffffffe,
     0xa1b2c3d4,
     ALL,
     {{0xfffffff8, lanes(48, 63), u64(0xc3d4) << 48}, {0x0, 0xffff, 0xa1b2}}},
};

void PrintTo(split_row const &row, std::ostream *os)
{
    *os << row.what;
}

class SplitTable : public testing::TestWithParam<split_row>
{
};

TEST_P(SplitTable, MakesExactlyTheseCalls)
{
    // Only the calls are compared here; the value a read returns is dropped and has its own test
    // in SplitValues.
    split_row const &row = GetParam();
    split_ops const ops = ops_of(row.width, row.shift, row.big, row.target, row.aligned);
    recorder rec;
    if (row.write)
        ops.write(rec, row.address, row.data, row.mask);
    else
        ops.read(rec, row.address, row.mask);
    // Whole vectors are compared, so an extra call, a missing one or a different order fails as
    // well as a wrong mask.
    EXPECT_EQ(rec.calls, row.calls) << row.what;
}

std::string row_name(testing::TestParamInfo<split_row> const &info)
{
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in a parameter name. The cast is
    // needed because isalnum is undefined for negative char values.
    for (char const *p = info.param.what; *p; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // Replacing punctuation can make two names equal, and names must be unique; the index keeps
    // them apart.
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, SplitTable, testing::ValuesIn(split_rows), row_name);

// The values the examples read back: the pieces land in the lanes the calls name.
TEST(SplitValues, ReadsMergeThePiecesInByteOrder)
{
    recorder rec;
    // Every lane of a bus word says which word it came from.
    rec.source = [](offs_t a) { return u64(a & 0xff) * 0x0101010101010101; };

    // Word 0x1002 gives its upper byte, 02, to the lowest lane, 0x1004 gives 0404 to the middle
    // and 0x1006 gives 06 to the top.
    EXPECT_EQ(0x06040402u, ops_of(1, 0, false, 2, false).read(rec, 0x1003, ALL));
    EXPECT_EQ(0x02040406u, ops_of(1, 0, true, 2, false).read(rec, 0x1003, ALL));
    EXPECT_EQ(0x02040400u, ops_of(1, 0, true, 2, true).read(rec, 0x1003, ALL)) << "bits 0-7 stay 0";
    EXPECT_EQ(0x2323232324242424u, ops_of(2, -2, true, 3, true).read(rec, 0x123, ALL)) << "first word high";
    EXPECT_EQ(0x2424242423232323u, ops_of(2, -2, false, 3, true).read(rec, 0x123, ALL)) << "first word low";
    // A same-width read returns the whole bus word, 0x1010, although the mask selects only the
    // upper byte. Callers that need the other lanes cleared must mask the result themselves.
    EXPECT_EQ(0x1010u, ops_of(1, 0, false, 1, true).read(rec, 0x10, 0xff00)) << "lanes outside the mask stay";
}

// ---------------------------------------------------------------------------------------------
// Every shape against an oracle written from the byte lanes alone.

struct oracle_param
{
    int width, shift;
    bool big;
    int target;
    bool aligned;
};

void PrintTo(oracle_param const &p, std::ostream *os)
{
    *os << "width " << p.width << " shift " << p.shift << (p.big ? " big" : " little") << " target " << p.target
        << (p.aligned ? " aligned" : " unaligned");
}

// Each shape yields 16 parameters: two byte orders, four targets and two alignments. A shape
// listed here but absent from the table makes ops_of throw.
std::vector<oracle_param> oracle_params()
{
    std::vector<oracle_param> result;
    for (emu::detail::bus_shape const &shape : emu::detail::bus_shapes)
        for (bool big : {false, true})
            for (int target = 0; target < 4; target++)
                for (bool aligned : {true, false})
                    result.push_back({shape.width, shape.addrshift, big, target, aligned});
    return result;
}

// A bus of one shape over a flat byte memory: the word at bus address a holds the bytes from
// byte address B(a) on, the lowest address in the most significant lane when big-endian.
class byte_model
{
public:
    explicit byte_model(oracle_param const &p) : m_p(p), m_nb(1u << p.width) {}

    // Byte addresses wrap with the 32-bit bus addresses.
    u64 byte_space() const { return m_p.shift >= 0 ? (u64(1) << 32) >> m_p.shift : (u64(1) << 32) << -m_p.shift; }
    u64 byte_of(offs_t address) const
    {
        // A positive shift drops the address bits below a byte: with shift 3, both 0x1008 and
        // 0x100f are byte 0x201. A negative one widens to u64 first, because with shift -2 the
        // address 0xffffffff becomes byte 0x3fffffffc, past 32 bits.
        return m_p.shift >= 0 ? u64(address >> m_p.shift) : u64(address) << -m_p.shift;
    }
    // Gives back the bus address for the first byte of a word. With a negative shift, the bytes
    // within one address unit all map to the same address.
    offs_t address_of(u64 byte) const
    {
        return m_p.shift >= 0 ? offs_t(byte << m_p.shift) : offs_t(byte >> -m_p.shift);
    }
    // The mask works because the byte space is a power of two: 2^32 for shift 0, 2^29 for shift 3,
    // 2^34 for shift -2.
    u64 wrap(u64 byte) const { return byte & (byte_space() - 1); }
    // On a 16-bit bus, byte 0x1003 is the second of its word: lane 1 when little-endian, lane 0
    // when big-endian. An address not yet wrapped gives the same lane.
    u32 lane_of_byte_in_word(u64 byte) const
    {
        u32 const j = u32(byte % m_nb);
        return m_p.big ? m_nb - 1 - j : j;
    }

    u8 byte(u64 b) const
    {
        auto const found = m_written.find(b);
        // A byte never written gets a value computed from its address, so the model needs no
        // backing memory and two fresh models agree on every byte. That is what lets the write
        // check compare two separate models.
        return found != m_written.end() ? found->second : u8((b * 0x9e3779b1u) >> 13);
    }
    // Expects a wrapped address; otherwise one byte could be stored under two keys.
    void set_byte(u64 b, u8 v) { m_written[b] = v; }

    // The address must be that of a whole word. From the middle of one, the loop would mix bytes
    // of two neighbouring words.
    u64 word(offs_t a) const
    {
        u64 const first = byte_of(a);
        u64 value = 0;
        for (u32 j = 0; j < m_nb; j++)
            value |= u64(byte(wrap(first + j))) << (8 * lane_of_byte_in_word(first + j));
        return value;
    }
    void write_word(offs_t a, u64 data, u64 mask)
    {
        u64 const first = byte_of(a);
        for (u32 j = 0; j < m_nb; j++)
        {
            u32 const lane = lane_of_byte_in_word(first + j);
            if ((mask >> (8 * lane)) & 0xff)
            {
                // A partly selected byte is reported, then stored whole all the same, since the
                // model has no unit below a byte.
                EXPECT_EQ(0xffu, (mask >> (8 * lane)) & 0xff) << "bus masks select whole bytes";
                set_byte(wrap(first + j), u8(data >> (8 * lane)));
            }
        }
    }

    // The bytes one access covers, value lane by lane: byte address, or none.
    std::vector<std::pair<bool, u64>> covered(offs_t address) const
    {
        // The result is indexed by lane of the value, with lane 0 as bits 0 to 7. A lane outside
        // the access is marked false but still gets its address, so the write check can prove that
        // byte unchanged.
        u32 const size = 1u << m_p.target;
        u64 start = byte_of(address);
        u64 limit = ~u64(0); // first byte not covered
        // A target that fits the bus word rounds down: two bytes at 0x1007 become 0x1006 and
        // 0x1007. A wider one keeps its start but loses its tail: four bytes at 0x1003 on a 16-bit
        // bus have the limit 0x1002 + 4 = 0x1006, so 0x1003 to 0x1005 are covered and the last
        // lane is not.
        if (m_p.aligned)
        {
            if (m_p.target <= m_p.width)
                start -= start % size; // rounds down within its word
            else
                limit = start - start % m_nb + size; // stops at the end of its words
        }
        std::vector<std::pair<bool, u64>> result(size);
        for (u32 i = 0; i < size; i++)
        {
            // Big-endian puts the first byte of the access in the top lane of the value.
            u32 const lane = m_p.big ? size - 1 - i : i;
            // The limit is compared before wrapping; after it, bytes past the end of the address
            // space would look small and count as covered.
            result[lane] = {start + i < limit, wrap(start + i)};
        }
        return result;
    }

    oracle_param const &param() const { return m_p; }

private:
    oracle_param m_p;
    u32 m_nb;
    std::map<u64, u8> m_written;
};

std::string oracle_name(testing::TestParamInfo<oracle_param> const &info)
{
    oracle_param const &p = info.param;
    // A minus sign is not allowed in a test name, so a negative shift is written with an m: width
    // 2, shift -2, big, target 3, aligned becomes w2_sm2_be_t3_al.
    return "w" + std::to_string(p.width) + "_s" +
           (p.shift < 0 ? "m" + std::to_string(-p.shift) : std::to_string(p.shift)) + (p.big ? "_be" : "_le") + "_t" +
           std::to_string(p.target) + (p.aligned ? "_al" : "_unal");
}

class SplitOracle : public testing::TestWithParam<oracle_param>
{
protected:
    // Addresses at the edges and at random, masks of whole bytes including none and all.
    void for_each_access(std::function<void(offs_t, u64, u64)> const &body)
    {
        // The fixed seed makes a failure repeatable. Byte order and alignment are not part of it,
        // so those four variants of a shape and target see the same accesses.
        std::mt19937_64 rng(0x5eed + GetParam().width * 131 + GetParam().shift * 17 + GetParam().target);
        u32 const size = 1u << GetParam().target;
        offs_t const fixed[] = {0,  1,      2,          3,          5,          7,          8,
                                15, 0x1003, 0x00ffffff, 0x00fffffe, 0xfffffff9, 0xfffffffe, 0xffffffff};
        for (int n = 0; n < 3000; n++)
        {
            // The first 56 rounds take each of the 14 edge addresses at four distances of 0x10000;
            // near the top the sum wraps to low addresses. The remaining rounds are random.
            offs_t const address =
                n < int(std::size(fixed)) * 4 ? fixed[n / 4] + offs_t(n % 4) * 0x10000 : offs_t(rng());
            u64 mask = 0;
            // Out of seven rounds, one has a full mask and one an empty mask; in the others each
            // byte is selected with a chance of three in four.
            int const kind = n % 7;
            for (u32 i = 0; i < size; i++)
                if (kind == 0 || (kind != 1 && (rng() & 3)))
                    mask |= u64(0xff) << (8 * i);
            body(address, rng(), mask);
        }
    }
};

TEST_P(SplitOracle, ReadsAndWritesTouchExactlyTheBytesOfTheAccess)
{
    oracle_param const &p = GetParam();
    split_ops const ops = ops_of(p.width, p.shift, p.big, p.target, p.aligned);
    u32 const size = 1u << p.target;
    // Eight bytes are a case of their own because a shift by 64 is undefined.
    u64 const tmask = size == 8 ? ~u64(0) : (u64(1) << (8 * size)) - 1;
    u32 const nb = 1u << p.width;
    // The distance in bus addresses from one word to the next: 0x10 for a bit-addressed 16-bit
    // bus, 1 for a 32-bit bus with shift -2.
    offs_t const stride = emu::detail::bus_shape{p.width, p.shift}.native_mask() + 1;

    // An ASSERT inside this lambda leaves only the lambda, so the sweep goes on with the next
    // access after a failure.
    for_each_access(
        [&](offs_t address, u64 data, u64 mask)
        {
            byte_model model(p);
            auto const cover = model.covered(address);

            // What each bus word of the access should be asked for: word address -> mask.
            std::map<offs_t, u64> expected_masks;
            std::vector<offs_t> order;
            for (u32 lane = 0; lane < size; lane++)
            {
                if (!cover[lane].first)
                    continue;
                u64 const b = cover[lane].second;
                offs_t const word = model.address_of(b - b % nb);
                // A word is noted even if the mask selects nothing in it, because an access within
                // one word may still make its call with an empty mask.
                if (!expected_masks.count(word))
                    order.push_back(word);
                // Moves the mask byte from its lane in the value to its lane on the bus. For four
                // bytes at 0x1003 on a big-endian 16-bit bus, value lane 3 is byte 0x1003, which
                // is lane 0 of word 0x1002, so that word's mask gets 0x00ff.
                expected_masks[word] |= ((mask >> (8 * lane)) & 0xff) << (8 * model.lane_of_byte_in_word(b));
            }
            offs_t const first = address & ~(stride - 1);
            // Sorts by distance from the first word, modulo 2^32. Plain address order would put
            // 0x0 before 0xfffffffe when an access wraps, and lane order runs backwards when
            // big-endian.
            std::sort(order.begin(), order.end(),
                      [first](offs_t x, offs_t y) { return offs_t(x - first) < offs_t(y - first); });
            ASSERT_EQ(first, order.front()) << "the first word holds the first byte";
            // The first word always holds the first byte; the others follow it by the stride.
            for (size_t i = 1; i < order.size(); i++)
                ASSERT_EQ(offs_t(order[0] + i * stride), order[i]);

            // Read.
            recorder rec;
            rec.source = [&model](offs_t a) { return model.word(a); };
            u64 const value = ops.read(rec, address, mask & tmask);
            std::vector<bus_call> wanted;
            for (offs_t word : order)
                wanted.push_back({word, expected_masks[word]});
            // Parts with nothing selected are skipped; an access confined to one word may still
            // make its one call with the empty mask.
            std::vector<bus_call> nonempty;
            for (bus_call const &c : wanted)
                if (c.mask)
                    nonempty.push_back(c);
            if (rec.calls != nonempty)
            {
                // The one permitted difference is a single-word access with an empty mask, which
                // may make its call or skip it.
                ASSERT_TRUE(order.size() == 1 && !wanted[0].mask && rec.calls == wanted)
                    << std::hex << "read at " << address << " mask " << mask << " calls "
                    << testing::PrintToString(rec.calls) << " wanted " << testing::PrintToString(nonempty);
            }
            std::set<offs_t> touched;
            for (bus_call const &c : rec.calls)
                touched.insert(c.address);
            for (u32 lane = 0; lane < size; lane++)
            {
                u64 const got = (value >> (8 * lane)) & 0xff;
                u64 want = 0;
                if (cover[lane].first)
                {
                    u64 const b = cover[lane].second;
                    // A word that was called delivers all its bytes of the access, even unselected
                    // ones; lanes of a skipped word must read 0. With mask 0xff00 at 0x1003 on a
                    // little-endian 16-bit bus, only word 0x1004 is called, so lanes 1 and 2 hold
                    // its bytes and lanes 0 and 3 are 0.
                    if (touched.count(model.address_of(b - b % nb)))
                        want = model.byte(b);
                }
                ASSERT_EQ(want, got) << std::hex << "read at " << address << " mask " << mask << " lane " << lane;
            }

            // Write: the selected bytes change, nothing else.
            byte_model after(p);
            // This model gets the selected bytes directly, while the other one gets them through
            // the recorded bus calls; both start from the same computed contents.
            byte_model expect(p);
            for (u32 lane = 0; lane < size; lane++)
                if (cover[lane].first && ((mask >> (8 * lane)) & 0xff))
                    expect.set_byte(cover[lane].second, u8(data >> (8 * lane)));
            recorder wrec;
            ops.write(wrec, address, data & tmask, mask & tmask);
            // Only number and addresses are compared with the read. The masks and data of the
            // writes are judged by the bytes they change.
            ASSERT_EQ(rec.calls.size(), wrec.calls.size()) << "writes make the calls reads make";
            for (size_t i = 0; i < rec.calls.size(); i++)
                ASSERT_EQ(rec.calls[i].address, wrec.calls[i].address);
            for (bus_call const &c : wrec.calls)
            {
                EXPECT_EQ(0u, c.address & (stride - 1)) << "bus addresses are word addresses";
                after.write_word(c.address, c.data, c.mask);
            }
            for (u32 lane = 0; lane < size; lane++)
            {
                // Lanes that alignment dropped are checked too, and their bytes must keep the old
                // value.
                u64 const b = cover[lane].second;
                ASSERT_EQ(expect.byte(b), after.byte(b)) << std::hex << "write at " << address << " mask " << mask;
            }
            // And no byte beyond the access.
            for (bus_call const &c : wrec.calls)
                for (u32 j = 0; j < nb; j++)
                {
                    // Covers the neighbours that share a bus word with the access, such as byte
                    // 0x1002 when a write starts at 0x1003.
                    u64 const b = model.wrap(model.byte_of(c.address) + j);
                    ASSERT_EQ(expect.byte(b), after.byte(b)) << std::hex << "write at " << address << " byte " << b;
                }
        });
}

INSTANTIATE_TEST_SUITE_P(EveryShape, SplitOracle, testing::ValuesIn(oracle_params()), oracle_name);

} // namespace
