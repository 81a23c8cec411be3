/*
 * Checks the byte cache and the disassembly front end by reading known memory and comparing
 * values, window bounds and fetch counts. A buffer_rig builds a machine with one CPU; a data
 * buffer then takes its source from that CPU's space or from another buffer, and reads pull bytes
 * through the CPU's address translation into a cached window. The second group of tests hands a
 * whole CPU to debug_disasm_buffer, which picks its own sources from the spaces present and the
 * disassembler's flags. A data buffer needs its source set before it is read.
 */
#include "emu/debug/debugbuf.h"

#include "emu/memory/addrmap.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "tests/support/debugrig.h"
#include "tests/support/testsupport.h"
#include "tests/support/fataltext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
using data_buffer = debug_disasm_buffer::debug_data_buffer;
using disasm = util::disasm_interface;

// A debugger rig whose CPU has the given spaces, RAM over the first 64 Ki addresses of each.
class buffer_rig
{
public:
    // The rows and the hook are captured by value, so the configuration callback owns what it uses
    // whenever it runs. Spaces, disassembler settings and the RAM map all go in here, before a
    // buffer looks at the CPU.
    explicit buffer_rig(std::vector<debug_space_row> rows, std::function<void(debug_test_disassembler &)> dasm = {})
        : m_rig(
              [rows, dasm](machine_config &config)
              {
                  auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
                  cpu.set_spaces(rows);
                  // Calling an empty std::function throws, so the hook runs only when the caller
                  // gave one.
                  if (dasm)
                      dasm(cpu.m_dasm_config);
                  cpu.m_internal = [](address_map &map, int) { map(0, 0xffff).ram(); };
              })
    {
    }

    debug_cpu_device &cpu() { return m_rig.cpu(); }
    address_space &space(int spacenum = 0) { return *cpu().space_ptr(spacenum); }
    debug_rig &rig() { return m_rig; }

    // Fetches seen since the last call: the debugger's fetch translations.
    int fetches()
    {
        // The log is emptied after counting, so a call whose result is dropped serves as a reset
        // just before the read to be measured.
        int const count = int(std::count(cpu().m_translations.begin(), cpu().m_translations.end(), 10));
        cpu().m_translations.clear();
        return count;
    }

private:
    debug_rig m_rig;
};

TEST(DebugDataBuffer, BytesCombineByEndianness)
{
    for (endianness_t const endian : {endianness_t::little, endianness_t::big})
    {
        SCOPED_TRACE(endian == endianness_t::little ? "little" : "big");
        buffer_rig rig({{0, "program", endian, 8, 16}});
        // The bytes run 0x11, 0x22 up to 0x88, all different, so a swapped or repeated byte in a
        // wide read shows in the value.
        for (int i = 0; i < 8; ++i)
            rig.space().write_byte(0x100 + i, u8(0x11 * (i + 1)));
        debug_test_disassembler dasm;
        dasm.alignment = 1;
        data_buffer buffer(dasm);
        EXPECT_FALSE(buffer.active());
        buffer.set_source(rig.space());
        EXPECT_TRUE(buffer.active());
        EXPECT_EQ(buffer.get_underlying_space(), &rig.space());
        bool const little = endian == endianness_t::little;
        EXPECT_EQ(buffer.r8(0x100), 0x11);
        EXPECT_EQ(buffer.r16(0x100), little ? 0x2211 : 0x1122);
        EXPECT_EQ(buffer.r32(0x100), little ? 0x44332211u : 0x11223344u);
        EXPECT_EQ(buffer.r64(0x100), little ? 0x8877665544332211u : 0x1122334455667788u);
        EXPECT_EQ(buffer.data_to_string(0x100, 3), "11 22 33");
        // data_get appends to the vector here: the 0xee put in beforehand stays in front of the
        // two bytes read.
        std::vector<u8> bytes{0xee};
        buffer.data_get(0x100, 2, bytes);
        EXPECT_EQ(bytes, (std::vector<u8>{0xee, 0x11, 0x22}));
    }
}

// The window grows by the smaller gap and fetches each address once.
TEST(DebugDataBuffer, WindowGrowth)
{
    buffer_rig rig({{0, "program", endianness_t::little, 8, 16}});
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    {
        data_buffer buffer(dasm);
        buffer.set_source(rig.space());
        rig.fetches();
        buffer.r8(0x1000);
        EXPECT_EQ(rig.fetches(), 1);
        EXPECT_EQ(buffer.window_start(), 0x1000u);
        EXPECT_EQ(buffer.window_end(), 0x1001u);
        // The window held just 0x1000, so reaching 0x1008 fetches 0x1001 to 0x1008, eight
        // addresses, and the bytes in between become cached as well.
        buffer.r8(0x1008);
        EXPECT_EQ(rig.fetches(), 8);
        EXPECT_EQ(buffer.window_end(), 0x1009u);
        // Cached: memory changes are not seen, nothing is fetched again.
        rig.space().write_byte(0x1004, 0x5a);
        buffer.r8(0x1004);
        EXPECT_EQ(rig.fetches(), 0);
        EXPECT_EQ(buffer.r8(0x1004), 0);
    }
    {
        data_buffer buffer(dasm);
        buffer.set_source(rig.space());
        buffer.fill(0x10, 0x10);
        rig.fetches();
        // The window is 0x10 to 0x20. Going down through zero costs 0x10 addresses to 0 and
        // another 0x10 from 0xffff to 0xfff0, so 0x20 fetches; going up from 0x20 would cost more
        // than 0xffd0. The result has a start above its end, which is what window_wraps reports.
        buffer.r8(0xfff0);
        EXPECT_EQ(rig.fetches(), 0x20);
        EXPECT_EQ(buffer.window_start(), 0xfff0u);
        EXPECT_EQ(buffer.window_end(), 0x20u);
        EXPECT_TRUE(buffer.window_wraps());
    }
}

TEST(DebugDataBuffer, TiesGoToTheGrowthThroughTheEnd)
{
    // An 8-bit logical width: M = 0xff.
    buffer_rig rig({{0, "program", endianness_t::little, 8, 16, 0, 8}});
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    {
        data_buffer buffer(dasm);
        buffer.set_source(rig.space());
        buffer.fill(0x10, 0x10);
        rig.fetches();
        // The window is 0x10 to 0x20 and the read needs 0x97 and 0x98. Growing up to 0x99 costs
        // 0x79 fetches, and growing down through zero costs 0x10 + 0x69, also 0x79. The tie goes
        // to the way that crosses the 0xff to 0 edge.
        buffer.r16(0x97);
        EXPECT_EQ(buffer.window_start(), 0x97u);
        EXPECT_EQ(buffer.window_end(), 0x20u);
        EXPECT_EQ(rig.fetches(), 0x100 - 0x97 + 0x10);
    }
    {
        data_buffer buffer(dasm);
        buffer.set_source(rig.space());
        buffer.fill(0xa0, 0x10);
        rig.fetches();
        // The mirrored case: from 0xa0 to 0xb0, going down to 0x27 costs 0x79, and going up past
        // 0xff to 0x29 costs 0x50 + 0x29, again 0x79. The edge crossing wins once more, this time
        // by moving the window's end.
        buffer.r16(0x27);
        EXPECT_EQ(buffer.window_start(), 0xa0u);
        EXPECT_EQ(buffer.window_end(), 0x29u);
        EXPECT_EQ(rig.fetches(), 0x100 - 0xb0 + 0x29);
    }
}

TEST(DebugDataBuffer, PagedWindowsAndSuccessors)
{
    buffer_rig rig({{0, "program", endianness_t::little, 8, 16}});
    for (int i = 0; i < 0x100; ++i)
        rig.space().write_byte(0x1200 + i, u8(i));
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    dasm.flags = disasm::PAGED_PC;
    dasm.page_bits = 8;
    struct row
    {
        int bits;
        offs_t pc;
        offs_t start, end;
        u64 value;
    };
    // With 8 page bits a page is 0x100 addresses. The read at 0x12f0 stays inside its page and
    // caches just two bytes. The one at 0x12fc touches the page's last byte and leaves the whole
    // page 0x1200 to 0x1300 cached, while the one that runs over the edge at 0x12ff leaves two
    // pages cached.
    row const rows[] = {
        {16, 0x12f0, 0x12f0, 0x12f2, 0xf1f0},
        {32, 0x12fc, 0x1200, 0x1300, 0xfffefdfc},
        {16, 0x12ff, 0x1200, 0x1400, 0x00ff}, // the byte after 0x12ff is 0x1200's
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.pc);
        data_buffer buffer(dasm);
        buffer.set_source(rig.space());
        u64 const value = r.bits == 16 ? u64(buffer.r16(r.pc)) : u64(buffer.r32(r.pc));
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(buffer.window_start(), r.start);
        EXPECT_EQ(buffer.window_end(), r.end);
    }
}

TEST(DebugDataBuffer, RefusedTranslationsReadZero)
{
    buffer_rig rig({{0, "program", endianness_t::little, 8, 16}});
    rig.space().write_byte(0x200, 0x34);
    rig.space().write_byte(0x201, 0x12);
    // The hook refuses the one address 0x201. The 16-bit read still succeeds: its low byte is the
    // 0x34 from 0x200 and the refused high byte counts as zero.
    rig.cpu().m_translate = [](int, int, offs_t &address) { return address != 0x201; };
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    data_buffer buffer(dasm);
    buffer.set_source(rig.space());
    EXPECT_EQ(buffer.r16(0x200), 0x0034);
}

TEST(DebugDataBuffer, NarrowReadersAndShiftsRefused)
{
    struct row
    {
        u8 width;
        s8 shift;
        int bits;
        char const *text;
    };
    // A shift of -1, -2 or -3 makes one address stand for 16, 32 or 64 bits, and a reader narrower
    // than that unit has nothing to address. The last row gets there from the other side: shift 3
    // addresses single bits, but the bus still delivers 16 of them at a time.
    row const rows[] = {
        {16, -1, 8, "debug_disasm_buffer::debug_data_buffer: r8 access on 16-bits granularity bus\n"},
        {32, -2, 8, "debug_disasm_buffer::debug_data_buffer: r8 access on 32-bits granularity bus\n"},
        {32, -2, 16, "debug_disasm_buffer::debug_data_buffer: r16 access on 32-bits granularity bus\n"},
        {64, -3, 8, "debug_disasm_buffer::debug_data_buffer: r8 access on 64-bits granularity bus\n"},
        {64, -3, 16, "debug_disasm_buffer::debug_data_buffer: r16 access on 64-bits granularity bus\n"},
        {64, -3, 32, "debug_disasm_buffer::debug_data_buffer: r32 access on 64-bits granularity bus\n"},
        {16, 3, 8, "debug_disasm_buffer::debug_data_buffer: r8 access on 1-bit/16 wide granularity bus\n"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.text);
        buffer_rig rig({{0, "program", endianness_t::little, r.width, 16, r.shift}});
        debug_test_disassembler dasm;
        dasm.alignment = 1;
        data_buffer buffer(dasm);
        // For these rows setting the source succeeds and the refusal comes from the read itself,
        // unlike the two cases after the loop.
        buffer.set_source(rig.space());
        EXPECT_EQ(fatal_text(
                      [&]
                      {
                          if (r.bits == 8)
                              buffer.r8(0);
                          else if (r.bits == 16)
                              buffer.r16(0);
                          else
                              buffer.r32(0);
                      }),
                  r.text);
    }

    buffer_rig shifted({{0, "program", endianness_t::little, 8, 16, 1}});
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    data_buffer buffer(dasm);
    // A shift of 1 on an 8-bit bus fails as soon as the source is set, before any read.
    EXPECT_EQ(fatal_text([&] { buffer.set_source(shifted.space()); }),
              "debug_disasm_buffer::debug_data_buffer::setup_methods: Abnormal address bus shift\n");

    // What has no fetcher, reader or formatter is refused when the source is set.
    buffer_rig words({{0, "program", endianness_t::little, 32, 16, -2}});
    dasm.alignment = 4;
    data_buffer unsupported(dasm);
    EXPECT_EQ(fatal_text([&] { unsupported.set_source(words.space()); }),
              "debug_disasm_buffer::debug_data_buffer::setup_methods: unsupported configuration (shift -2, "
              "alignment 4)\n");
}

TEST(DebugDataBuffer, WordUnitsAndRawBytes)
{
    buffer_rig rig({{0, "program", endianness_t::big, 16, 16, -1}});
    u16 const words[] = {0x1234, 0xabcd, 0x8001, 0x0002};
    for (int i = 0; i < 4; ++i)
        rig.space().write_word(0x40 + i, words[i]);
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    data_buffer buffer(dasm);
    buffer.set_source(rig.space());
    // Four consecutive word addresses make up the value, with the first word on top because the
    // space is big-endian: 1234, abcd, 8001, 0002.
    EXPECT_EQ(buffer.r64(0x40), 0x1234abcd80010002u);
    EXPECT_EQ(buffer.r32(0x41), 0xabcd8001u);
    std::vector<u8> bytes;
    // data_get hands out a word unit low byte first even though the space is big-endian, so 0x1234
    // arrives as 34 12. data_to_string prints the same unit as a whole number.
    buffer.data_get(0x40, 1, bytes);
    EXPECT_EQ(bytes, (std::vector<u8>{0x34, 0x12}));
    EXPECT_EQ(buffer.data_to_string(0x40, 2), "1234 ABCD");

    // Bit addresses over 16-bit words: a unit per 16 addresses.
    buffer_rig bits({{0, "program", endianness_t::little, 16, 16, 3}});
    bits.space().write_word(0, 0x1122);
    bits.space().write_word(16, 0x3344);
    data_buffer bitbuffer(dasm);
    bitbuffer.set_source(bits.space());
    bytes.clear();
    // Forty bit addresses hold two whole 16-bit units and half of a third. Just the whole ones are
    // delivered, so four bytes come back.
    bitbuffer.data_get(0, 40, bytes);
    EXPECT_EQ(bytes, (std::vector<u8>{0x22, 0x11, 0x44, 0x33}));
    EXPECT_EQ(bitbuffer.r32(0), 0x33441122u);
}

TEST(DebugDataBuffer, DecryptingOverABigEndianSpace)
{
    buffer_rig rig({{0, "program", endianness_t::big, 16, 16}});
    rig.space().write_word(0x20, 0x1234);
    rig.space().write_word(0x22, 0x5678);
    debug_test_disassembler dasm;
    dasm.alignment = 2;
    // Mixing the address into the value makes a step decrypted with the wrong pc give a wrong
    // result.
    dasm.decrypt = [](u64 value, offs_t pc, bool) { return value ^ pc; };
    data_buffer raw(dasm);
    raw.set_source(rig.space());
    data_buffer decrypted(dasm);
    // The second buffer reads its bytes from the first and passes them through the decrypt hook.
    // The false given here is what arrives as the hook's last argument, as the recorded calls
    // show.
    decrypted.set_source(raw, false);
    EXPECT_TRUE(decrypted.active());
    EXPECT_EQ(decrypted.get_underlying_space(), nullptr);
    EXPECT_EQ(decrypted.r16(0x20), 0x1234 ^ 0x20);
    EXPECT_EQ(decrypted.r8(0x21), (0x1234 ^ 0x20) & 0xff); // a whole step, stored high byte first
    EXPECT_EQ(decrypted.r16(0x22), 0x5678 ^ 0x22);
    // Three reads led to two decrypt calls: the r8 at 0x21 was served from the step already
    // decrypted for 0x20. Its value is the low byte of 0x1234 ^ 0x20 = 0x1214, so 0x14.
    EXPECT_EQ(dasm.decrypt_calls, (std::vector<debug_test_disassembler::decrypt_call>{{16, 0x1234, 0x20, false},
                                                                                      {16, 0x5678, 0x22, false}}));
}

TEST(DebugDataBuffer, FarReadsStartFreshWindows)
{
    buffer_rig rig({{0, "program", endianness_t::little, 8, 32}});
    debug_test_disassembler dasm;
    dasm.alignment = 1;
    data_buffer buffer(dasm);
    buffer.set_source(rig.space());
    buffer.r8(0);
    // Joining address 0 to 0x80000000 would mean caching about 2 Gi addresses in either direction.
    // The buffer drops the old window and starts a new one at the far address, which keeps the
    // cache small.
    buffer.r8(0x80000000);
    EXPECT_LT(buffer.cache_bytes(), 2u * 1024 * 1024);
    EXPECT_EQ(buffer.window_start(), 0x80000000u);
}

TEST(DebugDataBuffer, UnitTextInHexAndOctal)
{
    for (bool const octal : {false, true})
    {
        buffer_rig rig({{0, "program", endianness_t::little, 8, 16, 0, 0, octal}});
        rig.space().write_byte(0, 0x0a);
        rig.space().write_byte(1, 0x1b);
        rig.space().write_byte(2, 0xff);
        debug_test_disassembler dasm;
        dasm.alignment = 1;
        data_buffer buffer(dasm);
        buffer.set_source(rig.space());
        // Units are padded to the width of the largest byte, three digits in octal and two in hex:
        // 0x0a is 012 or 0A. A length of zero gives an empty string.
        EXPECT_EQ(buffer.data_to_string(0, 3), octal ? "012 033 377" : "0A 1B FF");
        EXPECT_EQ(buffer.data_to_string(0, 0), "");
    }
}

//-------------------------------------------------
// debug_disasm_buffer
//-------------------------------------------------

TEST(DebugDisasmBuffer, SourcesAndDisassembly)
{
    // Flags 0, only a program space: the parameter buffer stays inactive.
    buffer_rig plain({{0, "program", endianness_t::big, 16, 16}});
    plain.space().write_word(0x10, 0x2123);
    debug_disasm_buffer buffer(plain.cpu());
    std::string text;
    offs_t next, size;
    u32 info;
    // The opcode is big-endian 0x2123; its low 12 bits count words, so 0x123 * 2 gives the target
    // $246. The info word carries the flags together with the length of 2 bytes, which is also how
    // far next lies beyond the pc.
    buffer.disassemble(0x10, text, next, size, info);
    EXPECT_EQ(text, "call $246");
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(next, 0x12u);
    EXPECT_EQ(info, disasm::SUPPORTED | disasm::STEP_OVER | 2);
    EXPECT_EQ(buffer.disassemble_info(0x10), info);
    EXPECT_EQ(buffer.data_to_string(0x10, 2, true), "2123");
    EXPECT_EQ(buffer.data_to_string(0x10, 2, false), "");
    std::vector<u8> bytes{1, 2, 3};
    // The last bool picks opcodes or parameters. Asking the inactive parameter buffer empties the
    // vector, so the caller's 1, 2, 3 do not survive as if they were data.
    buffer.data_get(0x10, 2, false, bytes);
    EXPECT_TRUE(bytes.empty());
    buffer.data_get(0x10, 2, true, bytes);
    EXPECT_EQ(bytes, (std::vector<u8>{0x21, 0x23}));

    // With an opcode space: opcodes from it, parameters from the program space.
    buffer_rig split({{0, "program", endianness_t::big, 16, 16}, {3, "opcodes", endianness_t::big, 16, 16}});
    split.space(0).write_word(0x10, 0x6011);
    split.space(3).write_word(0x10, 0x6022);
    debug_disasm_buffer both(split.cpu());
    EXPECT_EQ(both.data_to_string(0x10, 2, true), "6022");
    EXPECT_EQ(both.data_to_string(0x10, 2, false), "6011");

    // Decrypting, parameters not apart: no parameter buffer; opcodes decrypt as opcodes.
    buffer_rig crypt({{0, "program", endianness_t::big, 16, 16}},
                     [](debug_test_disassembler &d)
                     {
                         d.flags = disasm::DECRYPTS_OPCODES;
                         d.decrypt = [](u64 value, offs_t, bool opcode) { return opcode ? value ^ 0x4000 : value; };
                     });
    crypt.space().write_word(0, 0x2000);
    debug_disasm_buffer decrypting(crypt.cpu());
    // The stored 0x2000 would read as a call. Decrypted as an opcode it becomes 0x2000 ^ 0x4000 =
    // 0x6000, which is the mov shown, so the text proves that the hook ran with its opcode flag
    // set.
    decrypting.disassemble(0, text, next, size, info);
    EXPECT_EQ(text, "mov #$00,r0");
    EXPECT_EQ(decrypting.data_to_string(0, 2, false), "");
}

TEST(DebugDisasmBuffer, NextPcRules)
{
    buffer_rig wide({{0, "program", endianness_t::big, 16, 24}});
    debug_disasm_buffer plain(wide.cpu());
    // The sum 0x1000002 is cut to the 24 address bits and gives 2. Without paging both functions
    // agree.
    EXPECT_EQ(plain.next_pc(0xfffffe, 4), 2u);
    EXPECT_EQ(plain.next_pc_wrap(0xfffffe, 4), 2u);

    buffer_rig paged({{0, "program", endianness_t::big, 16, 16}},
                     [](debug_test_disassembler &d)
                     {
                         d.flags = disasm::PAGED_PC;
                         d.page_bits = 8;
                     });
    debug_disasm_buffer buffer(paged.cpu());
    // next_pc stops at the start of the following page however long the step is: 0x12fe + 4 and
    // 0x1200 + 0x300 both give 0x1300. next_pc_wrap stays in the page instead, so 0xfe + 4 wraps
    // to 0x02 and gives 0x1202.
    EXPECT_EQ(buffer.next_pc(0x12fe, 4), 0x1300u);
    EXPECT_EQ(buffer.next_pc(0x1200, 0x300), 0x1300u);
    EXPECT_EQ(buffer.next_pc_wrap(0x12fe, 4), 0x1202u);
}

TEST(DebugDisasmBuffer, AddressForms)
{
    struct row
    {
        u8 width;
        bool octal;
        u32 flags;
        u32 page1, page2;
        offs_t pc;
        char const *text;
    };
    // The space's width sets the minimum digits, eight in hex for 32 bits and six in octal for 16,
    // but a wider pc such as 0x12345 is printed uncut. Page bits split from the bottom: with 8 and
    // 4, 0xabcde becomes DE, then C, then AB. A level left without bits is dropped with its colon,
    // as with 16 of 16 bits, or 8 + 12 of 20.
    row const rows[] = {
        {32, false, 0, 0, 0, 0x1234, "00001234"},
        {16, true, 0, 0, 0, 8, "000010"},
        {16, false, 0, 0, 0, 0x12345, "12345"},
        {16, false, disasm::PAGED_PC, 8, 0, 0x1234, "12:34"},
        {16, false, disasm::PAGED_PC, 16, 0, 0x1234, "1234"},
        {20, false, disasm::TWO_LEVEL_PAGED_PC, 8, 4, 0xabcde, "AB:C:DE"},
        {20, false, disasm::TWO_LEVEL_PAGED_PC, 8, 12, 0xabcde, "ABC:DE"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.text);
        buffer_rig rig({{0, "program", endianness_t::big, 16, r.width, 0, 0, r.octal}},
                       [&r](debug_test_disassembler &d)
                       {
                           d.flags = r.flags;
                           d.page_bits = r.page1;
                           d.page2_bits = r.page2;
                       });
        debug_disasm_buffer buffer(rig.cpu());
        EXPECT_EQ(buffer.pc_to_string(r.pc), r.text);
    }
}

} // namespace
