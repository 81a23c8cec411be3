// The unaligned accesses of byte-addressed spaces against real machines: the same C program,
// built for a big-endian s390x (run under qemu-user) and for the host, prints what its loads
// and stores do at every offset of 64 known bytes; every space of that byte order must agree.
#include "spacefixture.h"

#include "tests/support/testsupport.h"

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace zelk::test
{
namespace
{

struct machine_tables
{
    std::map<std::pair<int, int>, u64> loads;          // (bits, offset) -> value
    std::map<std::pair<int, int>, std::string> stores; // (bits, offset) -> 64 bytes in hex
};

// Each record is four whitespace-separated fields, and reading stops at the first one that does
// not fit, so broken output shows up as short tables. The value is read as a string because the
// 128 hex digits of a store fit in no integer; only a load's value is converted. Any kind other
// than "load" is filed as a store.
machine_tables parse(std::string const &text)
{
    machine_tables tables;
    std::istringstream in(text);
    std::string kind;
    int bits, offset;
    std::string value;
    while (in >> kind >> bits >> offset >> value)
    {
        if (kind == "load")
            tables.loads[{bits, offset}] = std::stoull(value, nullptr, 16);
        else
            tables.stores[{bits, offset}] = value;
    }
    return tables;
}

// The factor is odd, so the 64 offsets get 64 different bytes and a misplaced one shows: known(0)
// is 0x0b and known(1) is 0x30. The oracle program has to use the same bytes, or the loads cannot
// agree.
u8 known(int i)
{
    return u8(i * 37 + 11);
}

class ByteOrderTest : public space_fixture
{
protected:
    // The space's 64 bytes as text, read back a byte at a time.
    static std::string dump(address_space &space)
    {
        static char const digits[] = "0123456789abcdef";
        std::string text;
        for (offs_t i = 0; i < 64; i++)
        {
            u8 const b = space.read_byte(i);
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    }

    void check_against(machine_tables const &tables, endianness_t endian)
    {
        for (int databits : {8, 16, 32, 64})
        {
            address_space &space = make_space(databits, 0, endian, 16);
            // Eight u64 make the 64 bytes of 0 to 0x3f. The space gets a raw pointer to them, so
            // its accesses have to stay within this iteration.
            std::vector<u64> ram(8);
            space.install_ram_generic(0, 0x3f, 0, 0, read_or_write::READWRITE, ram.data());
            // Fills through the space and not through ram, so that each byte goes to the lane the
            // space's own byte order gives it.
            auto reset = [&]
            {
                for (offs_t i = 0; i < 64; i++)
                    space.write_byte(i, known(int(i)));
            };
            reset();
            for (auto const &[key, value] : tables.loads)
            {
                auto const [bits, offset] = key;
                u64 const got = bits == 16   ? space.read_word_unaligned(offs_t(offset))
                                : bits == 32 ? space.read_dword_unaligned(offs_t(offset))
                                             : space.read_qword_unaligned(offs_t(offset));
                ASSERT_EQ(got, value) << databits << "-bit bus, " << bits << "-bit load at " << offset;
            }
            for (auto const &[key, bytes] : tables.stores)
            {
                auto const [bits, offset] = key;
                // The expected text shows all 64 bytes after a single store, so what the previous
                // store left must be gone.
                reset();
                // The bytes of each value differ, so their order shows: 0x2211 stored at offset 0
                // dumps as "2211" when big-endian and as "1122" when little-endian.
                if (bits == 16)
                    space.write_word_unaligned(offs_t(offset), 0x2211);
                else if (bits == 32)
                    space.write_dword_unaligned(offs_t(offset), 0x44332211);
                else
                    space.write_qword_unaligned(offs_t(offset), 0x8877665544332211ULL);
                ASSERT_EQ(dump(space), bytes) << databits << "-bit bus, " << bits << "-bit store at " << offset;
            }
        }
    }

    temp_folder m_tmp;
};

std::string oracle_source()
{
    return std::string(ZELK_SOURCE_DIR) + "/tests/emu/memory/byteorder_oracle.c";
}

TEST_F(ByteOrderTest, BigEndianSpacesDoWhatABigEndianMachineDoes)
{
    ZELK_REQUIRE_TOOL("s390x-linux-gnu-gcc");
    ZELK_REQUIRE_TOOL("qemu-s390x");
    std::string const program = m_tmp / "bo_be";
    // Static linking spares qemu-user the search for an s390x dynamic loader and libraries.
    command_result const built =
        run_command("s390x-linux-gnu-gcc -static -O2 " + shell_quote(oracle_source()) + " -o " + shell_quote(program));
    ASSERT_EQ(built.status, 0);
    command_result const run = run_command("qemu-s390x " + shell_quote(program));
    ASSERT_EQ(run.status, 0);
    machine_tables const tables = parse(run.out);
    // An n-byte access fits at 65 - n offsets: 63 for two bytes, 61 for four, 57 for eight.
    // Without the count, short tables would make check_against compare less and still pass.
    ASSERT_EQ(tables.loads.size(), size_t(63 + 61 + 57));
    // A real big-endian machine puts the lowest address at the top.
    EXPECT_EQ(tables.loads.at({16, 0}), (u64(known(0)) << 8) | known(1));
    check_against(tables, endianness_t::big);
}

TEST_F(ByteOrderTest, LittleEndianSpacesDoWhatTheHostDoes)
{
    ZELK_REQUIRE_TOOL("gcc");
    std::string const program = m_tmp / "bo_le";
    command_result const built = run_command("gcc -O2 " + shell_quote(oracle_source()) + " -o " + shell_quote(program));
    ASSERT_EQ(built.status, 0);
    command_result const run = run_command(shell_quote(program));
    ASSERT_EQ(run.status, 0);
    machine_tables const tables = parse(run.out);
    ASSERT_EQ(tables.stores.size(), size_t(63 + 61 + 57));
    // The expected value is 0x300b, so a big-endian host fails here.
    EXPECT_EQ(tables.loads.at({16, 0}), (u64(known(1)) << 8) | known(0));
    check_against(tables, endianness_t::little);
}

} // namespace
} // namespace zelk::test
