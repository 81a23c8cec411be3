// The recompiler against the interpreter: each program runs to its halt loop on the interpreter,
// on the recompiler through the C back end and through the x86-64 back end, and every
// architectural item of the final state must be equal (cycle counts differ by design and are not
// compared; nor are ea and target, the engines' scratch words). Programs: tables of instruction
// classes, branches with every kind of slot, and seeded random instruction streams.
#include "tests/support/drcrig.h"
#include "tests/support/sh/shguests.h"
#include "tests/support/sh/shrig.h"

#include "devices/cpu/sh/sh_fe.h"

#include "emu/debug/debugcpu.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include <unistd.h>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

namespace
{

constexpr u32 CODE = SH_RIG_RAM + 0x1000;
constexpr u32 DATA = SH_RIG_RAM + 0x10000; // 64 KiB the programs read and write
constexpr u32 DATA_SIZE = 0x10000;

enum class engine
{
    interpreter,
    drc_c,
    drc_x64
};

char const *engine_name(engine e)
{
    return e == engine::interpreter ? "interpreter" : e == engine::drc_c ? "drc_c" : "drc_x64";
}

// The recompiling engines the tests run: both, or those ZELK_SH_DRC_ENGINES names ("drc_c",
// "drc_x64", comma-separated), as the runs under valgrind choose one.
std::vector<engine> const &recompilers()
{
    static std::vector<engine> const chosen = []
    {
        char const *const names = std::getenv("ZELK_SH_DRC_ENGINES");
        std::string const list = std::string(",") + (names ? names : "drc_c,drc_x64") + ",";
        std::vector<engine> out;
        for (engine e : {engine::drc_c, engine::drc_x64})
            if (list.find(std::string(",") + engine_name(e) + ",") != std::string::npos)
                out.push_back(e);
        return out;
    }();
    return chosen;
}

std::function<void(emu_options &)> engine_options(engine e)
{
    return [e](emu_options &options)
    {
        options.set_value("drc", e == engine::interpreter ? 0 : 1, 151);
        options.set_value("drc_use_c", e == engine::drc_c ? 1 : 0, 151);
    };
}

// The architectural state after a run.
struct final_state
{
    std::vector<std::pair<std::string, u32>> items;
    std::vector<u8> data;
    std::vector<u8> code;
    std::vector<u32> history; // the debugger's PC history, oldest first, when it was on
};

final_state capture(sh_rig &rig)
{
    sh_state_record const &s = rig.state();
    final_state f;
    auto add = [&f](std::string name, u32 value) { f.items.emplace_back(std::move(name), value); };
    for (int i = 0; i < 16; ++i)
        add("r" + std::to_string(i), s.r[i]);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 8; ++i)
            add("bank" + std::to_string(b) + "_" + std::to_string(i), s.m_rbnk[b][i]);
    add("sr", s.sr);
    add("gbr", s.gbr);
    add("vbr", s.vbr);
    add("ssr", s.m_ssr);
    add("spc", s.m_spc);
    add("sgr", s.m_sgr);
    add("dbr", s.m_dbr);
    add("mach", s.mach);
    add("macl", s.macl);
    add("pr", s.pr);
    add("pc", s.pc);
    add("fpscr", s.m_fpscr);
    add("fpul", s.m_fpul);
    add("m_delay", s.m_delay);
    add("sleep_mode", s.sleep_mode);
    // TRA and EXPEVT, where the core keeps them
    auto &cpu = rig.cpu();
    bool const sh4 = cpu.cpu_type() == CPU_TYPE_SH4;
    add("tra", sh4 ? cpu.onchip()[sh4_register_index(0xff000020)] : cpu.sh3_upper()[(0xffffffd0 - 0xffffd000) / 4]);
    add("expevt", sh4 ? cpu.onchip()[sh4_register_index(0xff000024)] : cpu.sh3_upper()[(0xffffffd4 - 0xffffd000) / 4]);
    for (int i = 0; i < 16; ++i)
    {
        add("fr" + std::to_string(i), s.m_fr[i]);
        add("xf" + std::to_string(i), s.m_xf[i]);
    }
    address_space &space = rig.program();
    for (u32 a = 0; a < DATA_SIZE; ++a)
        f.data.push_back(space.read_byte((DATA + a) & 0x1fffffff));
    for (u32 a = 0; a < 0x2000; ++a)
        f.code.push_back(space.read_byte((CODE + a) & 0x1fffffff));
    return f;
}

// Names the first item that differs, or returns an empty text.
std::string first_difference(final_state const &a, final_state const &b)
{
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].second != b.items[i].second)
            return util::string_format("%s: %08X against %08X", a.items[i].first, a.items[i].second, b.items[i].second);
    for (std::size_t i = 0; i < a.data.size(); ++i)
        if (a.data[i] != b.data[i])
            return util::string_format("data byte %08X: %02X against %02X", DATA + u32(i), a.data[i], b.data[i]);
    for (std::size_t i = 0; i < a.code.size(); ++i)
        if (a.code[i] != b.code[i])
            return util::string_format("code byte %08X: %02X against %02X", CODE + u32(i), a.code[i], b.code[i]);
    if (a.history != b.history)
    {
        std::size_t i = 0;
        while (i < a.history.size() && i < b.history.size() && a.history[i] == b.history[i])
            ++i;
        return util::string_format("PC history (%d and %d entries) from entry %d", int(a.history.size()),
                                   int(b.history.size()), int(i));
    }
    return std::string();
}

struct program
{
    std::vector<u16> code;                                  // at CODE; ends in the halt loop
    std::function<void(sh_state_record &)> setup{};         // the registers before the run
    std::vector<u16> handler{};                             // at CODE + 0x800, when there is one
    std::vector<std::pair<u32, std::vector<u16>>> pieces{}; // more code elsewhere
    // changes the machine before the run; what it returns lives until the rig goes
    std::function<std::shared_ptr<void>(sh_rig &)> machine{};
};

constexpr u16 HALT[] = {0xaffe, 0x0009}; // bra . ; nop

u32 halt_address(program const &p)
{
    return CODE + 2 * u32(p.code.size() - 2);
}

// How a recompiled run reaches memory and when it translates.
struct run_config
{
    bool board_ranges = false;  // the board's fast-RAM ranges over the RAM, as the CV1000 registers its own
    bool derived_ranges = true; // fast ranges from the map (the default)
    u32 hot = 1;                // entries before code is translated; 1 translates at once
};

std::string config_name(run_config const &c)
{
    return std::string(c.board_ranges ? "board ranges" : "no board ranges") +
           (c.derived_ranges ? ", derived ranges" : ", no derived ranges") + ", hot at " + std::to_string(c.hot);
}

// The recompiler translates at once, so that every program is translated code.
void translate_at_once(sh_rig &rig)
{
    rig.cpu().set_drc_hot_threshold(1);
}

// Runs the program on one engine until it sits in its halt loop.
final_state run_on(engine e, device_type type, program const &p, run_config const &config = {}, u64 *blocks = nullptr,
                   bool debugger = false, bool *halted = nullptr)
{
    // the debugger's flags set before the start, so the device gets its debugger state
    sh_rig rig(type, engine_options(e), !debugger);
    if (debugger)
    {
        rig.machine().machine().debug_flags |= DEBUG_FLAG_ENABLED | DEBUG_FLAG_CALL_HOOK;
        rig.start();
    }
    rig.program().set_log_unmapped(false);
    std::shared_ptr<void> const keep = p.machine ? p.machine(rig) : nullptr;
    rig.cpu().set_drc_hot_threshold(config.hot);
    rig.cpu().set_drc_derived_fastram(config.derived_ranges);
    if (config.board_ranges)
    {
        // as a board registers its RAM: the code's first 4 KiB read-only, the rest writable
        address_space &space = rig.program();
        rig.cpu().sh2drc_add_fastram(SH_RIG_RAM, SH_RIG_RAM + 0xfff, 1, space.get_write_ptr(SH_RIG_RAM));
        rig.cpu().sh2drc_add_fastram(SH_RIG_RAM + 0x1000, zelk::test::SH_RIG_RAM_END, 0,
                                     space.get_write_ptr(SH_RIG_RAM + 0x1000));
    }
    std::vector<u8> zero(DATA_SIZE);
    for (u32 i = 0; i < DATA_SIZE; ++i)
        zero[i] = u8(i * 7 + (i >> 8));
    rig.load(DATA, zero);
    rig.load_opcodes(CODE, p.code);
    if (!p.handler.empty())
        rig.load_opcodes(CODE + 0x800, p.handler);
    for (auto const &[at, words] : p.pieces)
        rig.load_opcodes(at, words);
    rig.start_at(CODE, SH_RIG_RAM, 0x40000000);
    sh_state_record &s = rig.state();
    s.gbr = DATA + 0x100;
    for (int i = 8; i < 12; ++i)
        s.r[i] = DATA + 0x4000 * u32(i - 8) + 0x2000;
    if (p.setup)
        p.setup(s);
    u32 const halt = halt_address(p);
    auto in_halt = [&s, halt]() { return (s.pc & ~1u) == halt || (s.pc & ~1u) == halt + 2; };
    for (int slice = 0; slice < 2000 && !in_halt(); ++slice)
        rig.run_slice(500);
    if (halted)
        *halted = in_halt();
    else
        EXPECT_TRUE(in_halt()) << engine_name(e) << " never reached the halt loop: pc " << std::hex << s.pc;
    // Finish in the loop's own sequence, at its branch.
    for (int i = 0; i < 8 && !(s.pc == halt && s.m_delay == 0); ++i)
        rig.run_slice(1);
    if (blocks)
        *blocks = rig.cpu().drc_blocks_translated();
    final_state f = capture(rig);
    if (device_debug const *const dbg = rig.cpu().debug())
        for (int i = -255; i <= 0; ++i)
            if (auto const [pc, valid] = dbg->history_pc(i); valid)
                f.history.push_back(pc);
    return f;
}

std::string dump(program const &p)
{
    std::ostringstream out;
    out << std::hex;
    for (u16 op : p.code)
        out << op << ' ';
    return out.str();
}

constexpr char const *NO_REFERENCE = "the interpreter never reaches the halt loop";

// The first difference between the interpreter and a recompiled run ("engine, how: item"), a
// recompiled run that does not halt or (translating at once) translates nothing included; empty
// when there is none; NO_REFERENCE when the interpreter itself does not halt. The recompiled
// runs: fast ranges from the map, the board's ranges at the chosen hot threshold, and every
// access through the space.
std::string first_mismatch(device_type type, program const &p)
{
    bool halted = false;
    final_state const reference = run_on(engine::interpreter, type, p, {}, nullptr, false, &halted);
    if (!halted)
        return NO_REFERENCE;
    static run_config const configs[] = {
        {false, true, 1}, {true, false, sh34_base_device::DRC_HOT_THRESHOLD}, {false, false, 1}};
    for (engine e : recompilers())
        for (run_config const &config : configs)
        {
            u64 blocks = 0;
            final_state const result = run_on(e, type, p, config, &blocks, false, &halted);
            // (at the chosen threshold a program may run too briefly for anything to get hot)
            std::string diff = !halted                          ? std::string("never reaches the halt loop")
                               : blocks == 0 && config.hot == 1 ? std::string("translated nothing")
                                                                : first_difference(reference, result);
            if (!diff.empty())
                return std::string(engine_name(e)) + ", " + config_name(config) + ": " + diff;
        }
    return std::string();
}

void expect_same_on_every_engine(device_type type, program const &p, char const *what)
{
    EXPECT_EQ(first_mismatch(type, p), "") << what << "; program: " << dump(p);
}

// The program's words as the SH binutils disassemble them, or the words in hex without them.
std::string objdump_of(program const &p, device_type type)
{
    bool const big = type != SH4LE;
    std::string bytes;
    for (u16 word : p.code)
    {
        bytes += char(big ? word >> 8 : word & 0xff);
        bytes += char(big ? word & 0xff : word >> 8);
    }
    std::filesystem::path const file =
        std::filesystem::temp_directory_path() / ("sh_drc_program_" + std::to_string(::getpid()) + ".bin");
    zelk::test::write_file(file.string(), bytes);
    auto const listing =
        zelk::test::run_command("sh4-linux-gnu-objdump -D -b binary -m sh4 " + std::string(big ? "-EB " : "-EL ") +
                                zelk::test::shell_quote(file.string()) + " 2>&1");
    std::filesystem::remove(file);
    return listing.status == 0 ? listing.out : dump(p);
}

program with_halt(std::vector<u16> code, std::function<void(sh_state_record &)> setup = {})
{
    code.insert(code.end(), std::begin(HALT), std::end(HALT));
    return program{std::move(code), std::move(setup)};
}

// One instruction class per row: a few words and the registers they start from.
struct class_case
{
    char const *name;
    std::vector<u16> code;
    std::function<void(sh_state_record &)> setup;
};

void edge_registers(sh_state_record &s)
{
    static constexpr u32 values[8] = {0x80000000, 0x7fffffff, 0xffffffff, 0, 1, 0x12345678, 0xff00ff00, 0x00008000};
    for (int i = 0; i < 8; ++i)
        s.r[i] = values[i];
}

std::vector<class_case> const &class_cases()
{
    static std::vector<class_case> const cases = {
        {"moves and immediates", {0x6013, 0xe47f, 0xe580, 0x7601, 0x77ff, 0x6143}, edge_registers},
        {"add sub neg not", {0x301c, 0x3238, 0x634b, 0x6457, 0x3ccc}, edge_registers},
        {"logic", {0x2019, 0x211a, 0x222b, 0xc9f0, 0xca0f, 0xcb80}, edge_registers},
        {"compares set T",
         {0x3010, 0x0029, 0x3012, 0x0129, 0x3013, 0x0229, 0x3016, 0x0329, 0x3017, 0x0429,
          0x4011, 0x0529, 0x4115, 0x0629, 0x2108, 0x0729, 0x8801, 0x0829, 0xc801, 0x0929},
         edge_registers},
        {"shifts and rotates",
         {0x4000, 0x0029, 0x4101, 0x0129, 0x4221, 0x0329, 0x4320, 0x4404, 0x0429, 0x4505, 0x0529, 0x4608, 0x4718,
          0x4028, 0x4109, 0x4219, 0x4329, 0x4224, 0x4525},
         edge_registers},
        {"extends swaps xtrct", {0x681c, 0x691d, 0x6a1e, 0x6b1f, 0x6c19, 0x6d18, 0x2ced, 0x605e}, edge_registers},
        {"multiplies",
         {0x0107, 0x000a, 0x011a, 0x3105, 0x020a, 0x031a, 0x310d, 0x040a, 0x051a, 0x212e, 0x061a, 0x212f, 0x071a,
          0x0028, 0x0c0a},
         edge_registers},
        {"T arithmetic (interpreted)",
         {0x0018, 0x301e, 0x0008, 0x312a, 0x323f, 0x343b, 0x654a, 0x2107, 0x0019, 0x3214, 0x3214, 0x210c},
         edge_registers},
        {"DT loop", {0xe305, 0x7101, 0x4310, 0x8bfc}, edge_registers},
        // host-held registers stored before and reloaded after each interpreted ADDV
        {"cached registers around interpreted steps",
         {0xe305, 0x7101, 0x321f, 0x312c, 0x3218, 0x4310, 0x8bf9},
         edge_registers},
        // every Q/M/T start (DIV0U, DIV0S on each sign pair, SETT), n = m, and a 32-step division
        {"DIV1 steps and a division loop",
         {0x0019, 0x3014, 0x3014, 0x2327, 0x3324, 0x3324, 0x3324, 0x2107, 0x3104, 0x3554, 0x0018, 0x3764,
          0x2677, 0x3674, 0x3674, 0x2017, 0x3014, 0xe920, 0x0019, 0x4124, 0x3024, 0x4910, 0x8bfb},
         edge_registers},
        // MAC.L and MAC.W with S set (near both saturation limits) and clear, n = m included
        {"multiply and accumulate from memory",
         {0x0058, 0x089f, 0x0aaf, 0x489f, 0x4bbf, 0x0048, 0x089f, 0x489f, 0x4aaf, 0x0bbf, 0x400a, 0x0058, 0x089f,
          0x489f, 0x420a, 0x0b9f, 0x4a9f},
         [](sh_state_record &s)
         {
             edge_registers(s);
             s.mach = 0x00007ffe;
             s.macl = 0xfffffff0;
         }},
        {"system registers",
         {0x4a1e, 0x4b2e, 0x4c0a, 0x4d1a, 0x4e2a, 0x0112, 0x0222, 0x030a, 0x041a, 0x052a, 0x0602, 0x0008, 0x0018,
          0x0019},
         [](sh_state_record &s)
         {
             edge_registers(s);
             s.r[10] = DATA;
             s.r[11] = SH_RIG_RAM;
             s.r[12] = 0x11;
             s.r[13] = 0x22;
             s.r[14] = 0x33;
         }},
        {"loads",
         {0x6182, 0x6281, 0x6380, 0x5491, 0x8592, 0x6097, 0xe004, 0x069e, 0x079d, 0x008c, 0xc602, 0xc505, 0xc404},
         nullptr},
        {"post-increment, m = n keeps the loaded value", {0x6186, 0x6185, 0x6184, 0x6896, 0x6995}, nullptr},
        {"stores",
         {0x2802, 0x2811, 0x2820, 0x1931, 0x8191, 0x8092, 0xe008, 0x0a36, 0x0a35, 0x0a34, 0xc210, 0xc111, 0xc012,
          0x6182, 0x6292},
         edge_registers},
        {"pre-decrement stores take the value first",
         {0x2886, 0x2885, 0x2884, 0x2996, 0x4802, 0x4812, 0x4822, 0x4906, 0x4916, 0x4926},
         edge_registers},
        {"pc-relative loads and MOVA", {0xd101, 0x9201, 0xc701, 0x0009, 0x1234, 0x5678, 0x9abc}, nullptr},
        {"memory arithmetic (interpreted)",
         {0x481b, 0x0129, 0xe010, 0xcc0f, 0xcd0f, 0xce0f, 0xcf0f, 0x498f, 0x0029, 0x0a8f},
         [](sh_state_record &s) { s.r[9] = s.r[8] + 0x40; }},
        {"SHAD SHLD by -32 and -1",
         {0x412c, 0x432d, 0x450c, 0x470d, 0x426c},
         [](sh_state_record &s)
         {
             s.r[1] = 0x80000010;
             s.r[2] = 0xffffffe0;
             s.r[3] = 0x80000010;
             s.r[4] = 0xffffffff;
             s.r[5] = 0x80000010;
             s.r[7] = 0x80000010;
             s.r[6] = 31;
         }},
        // every kind of count on a value with the sign set and one without, each result pushed
        // to memory: 0, 31, 32, -1, -31, -32, the most negative, 1, -33, the most positive; then
        // Rn = Rm for both
        {"SHAD SHLD by every kind of count",
         []
         {
             std::vector<u16> code;
             for (u16 op : {0x000c, 0x000d})
                 for (u16 value : {0x6183, 0x61c3}) // MOV R8,R1; MOV R12,R1
                     for (u16 count : {0, 2, 3, 4, 5, 6, 7, 9, 10, 11})
                         code.insert(code.end(), {value, u16(0x4100 | count << 4 | op), 0x2e16});
             code.insert(code.end(), {0x6153, 0x411d, 0x2e16, 0x6123, 0x411c, 0x2e16, 0x444d});
             return code;
         }(),
         [](sh_state_record &s)
         {
             static constexpr u32 counts[12] = {0,          0,          31, 32, 0xffffffff, 0xffffffe1,
                                                0xffffffe0, 0x80000000, 0,  1,  0xffffffdf, 0x7fffffff};
             std::copy(std::begin(counts), std::end(counts), s.r);
             s.r[8] = 0x80000001;
             s.r[12] = 0x40000003;
             s.r[14] = DATA + 0x800;
         }},
        // T into bit 0 or 31 and the bit shifted out back into T: each T seen by MOVT, by a
        // rotate after it, by a BT, or overwritten unseen
        {"ROTCL ROTCR carry in and out",
         {0x0018, 0x4024, 0x0829, 0x0008, 0x4124, 0x0929, 0x0018, 0x4425, 0x0a29, 0x0008, 0x4225,
          0x4324, 0x0b29, 0x4525, 0x0008, 0x4624, 0x8900, 0x7701, 0x4625, 0x8900, 0x7701, 0x0c29},
         edge_registers},
        // full products of every sign pair, both halves read back; S and T set stay untouched
        {"DMULS DMULU signs and STS of both halves",
         {0x320d, 0x080a, 0x091a, 0x311d, 0x0a0a, 0x0b1a, 0x352d, 0x0c0a, 0x0d1a, 0x3225, 0x0e0a, 0x0767, 0x0f1a},
         [](sh_state_record &s)
         {
             edge_registers(s);
             s.sr |= 0x3; // S and T
         }},
        {"SWAP.B SWAP.W in place and across", {0x6558, 0x6c68, 0x6779, 0x6d28, 0x6018, 0x6109}, edge_registers},
        // zero divisors (+0, -0) leave the destination, a NaN divisor divides; NaN pairs keep the
        // host's payload rule; then LDS to FPSCR with PR and SZ for the pair forms and a bank flip
        {"FPU arithmetic and moves in both precisions",
         {0xf010, 0xf232, 0xf453, 0xf673, 0xf891, 0xf893, 0xfabc, 0xfcd3, 0xfe9f & 0xfff0,
          0x015a, 0x425a, 0x036a, 0x446a, 0xf020, 0xf280, 0xf281, 0xf283, 0xf462,
          0xf8a3, 0xfecc, 0xfe1c, 0xf131, 0x456a, 0xf010, 0xf23c, 0x036a},
         [](sh_state_record &s)
         {
             static constexpr u32 words[16] = {0x3fc00000, 0x40490fdb, 0x7fc00001, 0xff800001, 0x42280000, 0x00000000,
                                               0x3f800000, 0x7fc00123, 0x7f800001, 0xffc00002, 0x00000001, 0x80000001,
                                               0x40000000, 0x80000000, 0x3ff00000, 0x7ff80000};
             for (int i = 0; i < 16; ++i)
             {
                 s.m_fr[i] = words[i];
                 s.m_xf[i] = words[15 - i] ^ 0x00400000;
             }
             s.m_fpscr = 0;
             s.m_fpu_pr = 0;
             s.m_fpu_sz = 0;
             s.r[1] = 0x12345678;
             s.r[2] = 0xcafef00d;
             s.r[4] = 0x00180000; // PR and SZ
             s.r[5] = 0x00200000; // FR, PR and SZ off
         }},
        // sums and products of two NaNs (quiet and signalling) in both precisions keep the
        // interpreter's operand order: FMUL FR1,FR0; FADD FR11,FR10; PR on; FADD DR2,DR4;
        // FMUL DR6,DR8
        {"FPU sums and products of two NaNs",
         {0xf012, 0xfab0, 0x446a, 0xf420, 0xf862},
         [](sh_state_record &s)
         {
             static constexpr u32 words[16] = {0x7fc00011, 0xffc00022, 0xfff80000, 0x00000002, 0x7ff80000, 0x00000001,
                                               0x7ff80000, 0x00000007, 0x7ff00000, 0x00000005, 0x7f800003, 0x7fc00044,
                                               0,          0,          0,          0};
             for (int i = 0; i < 16; ++i)
                 s.m_fr[i] = words[i];
             s.m_fpscr = 0;
             s.m_fpu_pr = 0;
             s.m_fpu_sz = 0;
             s.r[4] = 0x00080000; // PR
         }},
        // every FMOV memory form and FLDI0/FLDI1, on even and odd fields, in each PR and SZ mode
        {"FPU loads and stores in every mode",
         []
         {
             static constexpr u16 round[] = {0xf188, 0xf298, 0xf3a9, 0xf4b9, 0xf586, 0xf696, 0xfa7a, 0xfb8a,
                                             0xf97b, 0xf8ab, 0xf907, 0xf817, 0xf78d, 0xfe9d, 0xf38d, 0xf09d};
             std::vector<u16> code;
             for (u16 mode : {0x0009, 0x416a, 0x426a, 0x436a})
             {
                 code.push_back(mode);
                 code.insert(code.end(), std::begin(round), std::end(round));
             }
             code.push_back(0x456a);
             return code;
         }(),
         [](sh_state_record &s)
         {
             for (int i = 0; i < 16; ++i)
             {
                 s.m_fr[i] = 0x3f000000 + u32(i) * 0x01010101;
                 s.m_xf[i] = 0xbf000000 + u32(i) * 0x00200301;
             }
             s.m_fpscr = 0;
             s.m_fpu_pr = 0;
             s.m_fpu_sz = 0;
             s.r[0] = 0x40;
             s.r[1] = 0x00080000; // PR
             s.r[2] = 0x00100000; // SZ
             s.r[3] = 0x00180000; // PR and SZ
             s.r[5] = 0;
         }},
        // blocks full of FPU loads and sums in two modes: more copies than a block holds
        {"long runs of FPU loads and sums",
         []
         {
             std::vector<u16> code;
             for (u16 mode : {0x0009, 0x416a})
             {
                 code.push_back(mode);
                 for (int i = 0; i < 100; ++i)
                     code.insert(code.end(), {0xf089, 0xf100}); // FMOV.S @R8+,FR0; FADD FR0,FR1
             }
             return code;
         }(),
         [](sh_state_record &s)
         {
             s.m_fpscr = 0;
             s.m_fpu_pr = 0;
             s.m_fpu_sz = 0;
             s.r[1] = 0x00180000; // PR and SZ
         }},
        // PR changes where an LDS to FPSCR leaves the pairs nothing touches to the next one: XD
        // pairs under SZ, back to the same PR, the same PR twice, a bank flip at either end, an
        // interpreted FSQRT, a NOP, nothing or an integer step in between
        {"FPU pairs across PR changes",
         {0x446a, 0xf21c, 0xf74c, 0x426a, 0x416a, 0xf420, 0x426a, 0xf650, 0x416a, 0xfa82,
          0x416a, 0xfc00, 0x426a, 0xf650, 0x436a, 0xfe61, 0x426a, 0xf023, 0x446a, 0x426a,
          0xf06d, 0x416a, 0x0009, 0x426a, 0x416a, 0x7001, 0xf420, 0x426a},
         [](sh_state_record &s)
         {
             for (int i = 0; i < 16; ++i)
             {
                 s.m_fr[i] = 0x3ff00000 + u32(i) * 0x00012345;
                 s.m_xf[i] = 0x40100000 + u32(i) * 0x00054321;
             }
             s.m_fpscr = 0;
             s.m_fpu_pr = 0;
             s.m_fpu_sz = 0;
             s.r[1] = 0x00080000; // PR
             s.r[2] = 0;
             s.r[3] = 0x00280000; // FR and PR
             s.r[4] = 0x00180000; // PR and SZ
         }},
        {"unknown keys do nothing", {0x0000, 0x0001, 0x2003, 0x3001, 0x3009, 0x8200, 0x400c, 0x4f3e}, nullptr},
        // runs of interpreted instructions (unknown keys, STC Rm_BANK into R0 and R1) between
        // translated ones that keep R0 and R1 in host registers: ADD #1,R0; ADD #1,R1; ...;
        // ADD R1,R0; MOV R0,R1
        {"interpreted runs between translated uses",
         {0x7001, 0x7101, 0x0000, 0x00b2, 0x01c2, 0x0000, 0x301c, 0x7001, 0x0000, 0x0000, 0x6103, 0x7101, 0x00b2,
          0x7001, 0x301c},
         [](sh_state_record &s)
         {
             s.r[0] = 0x100;
             s.r[1] = 0x200;
             for (u32 b = 0; b < 2; ++b)
                 for (u32 i = 0; i < 8; ++i)
                     s.m_rbnk[b][i] = 0x10000 * (b + 1) + 0x10 * i;
         }},
    };
    return cases;
}

void PrintTo(class_case const &c, std::ostream *os)
{
    *os << c.name;
}

class ShDrcClasses : public ::testing::TestWithParam<class_case>
{
};

TEST_P(ShDrcClasses, RecompiledEqualsInterpreted)
{
    class_case const &c = GetParam();
    for (device_type type : {std::cref(SH3BE), std::cref(SH4BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, with_halt(c.code, c.setup), c.name);
    // With the debugger's flags on, everything runs through the interpreter's bodies: the same
    // state, and the instruction hook sees the same PCs (the last 256).
    program const p = with_halt(c.code, c.setup);
    final_state const reference = run_on(engine::interpreter, SH3BE, p, {}, nullptr, true);
    EXPECT_FALSE(reference.history.empty()) << c.name << ": the interpreter called no instruction hook";
    for (engine e : recompilers())
        EXPECT_EQ(first_difference(reference, run_on(e, SH3BE, p, {true, true, 1}, nullptr, true)), "")
            << c.name << " on " << engine_name(e) << " under the debugger's flags";
}

INSTANTIATE_TEST_SUITE_P(ShDrc, ShDrcClasses, ::testing::ValuesIn(class_cases()),
                         [](::testing::TestParamInfo<class_case> const &info)
                         {
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(u8(ch)) ? ch : '_';
                             return name;
                         });

// Branches: every delayed kind with a translated slot, a PC-relative slot and a branch in a slot.
TEST(ShDrcBranches, EveryKindOfBranchAndSlot)
{
    struct branch_case
    {
        char const *name;
        std::vector<u16> code;
        std::function<void(sh_state_record &)> setup;
    };
    std::vector<branch_case> const cases = {
        {"BRA over, slot ALU", {0xa001, 0x7101, 0xe2ff, 0xe3ff, 0x7401}, nullptr},
        {"BRA, MOVA in the slot uses the target", {0xa002, 0xc700, 0xe1ff, 0xe1ff, 0xe205}, nullptr},
        {"BRA, PC-relative load in the slot", {0xa002, 0xd101, 0xe1ff, 0xe1ff, 0x7205}, nullptr},
        {"BSR and RTS", {0xb003, 0x7101, 0x7210, 0xa004, 0x0009, 0x7301, 0x000b, 0x7401, 0x0009}, nullptr},
        // the RTS goes elsewhere than back past the block's BSR: the routine loads PR first
        {"BSR into a routine that loads PR before its RTS",
         {0xb002, 0x7101, 0x7210, 0xa003, 0x432a, 0x000b, 0x7401, 0x7280},
         [](sh_state_record &s) { s.r[3] = CODE + 14; }},
        // a routine called from two places: translated at the first call, it returns to the second too
        {"JSR to one routine from two places",
         {0x430b, 0x7101, 0x7210, 0x430b, 0x7102, 0x7220, 0xa002, 0x0009, 0x000b, 0x7401},
         [](sh_state_record &s) { s.r[3] = CODE + 16; }},
        // a loop calling a routine 100 times, across slices and hot thresholds
        {"a loop calling a routine",
         {0xe464, 0xb004, 0x0009, 0x4410, 0x8bfb, 0xa003, 0x0009, 0x7101, 0x000b, 0x7201},
         nullptr},
        {"BT BF taken and not",
         {0x0018, 0x8901, 0x7101, 0x7102, 0x0008, 0x8901, 0x7104, 0x8b01, 0x7108, 0x7110},
         nullptr},
        {"BT/S BF/S both ways",
         {0x0018, 0x8d01, 0x7101, 0x7102, 0x7104, 0x0008, 0x8d01, 0x7110, 0x7120, 0x8f01, 0x7140, 0x7180, 0x7201},
         nullptr},
        {"BT/S with a PC-relative slot", {0x0018, 0x8d01, 0xd200, 0x7102, 0x7104}, nullptr},
        // T straight from a compare or DT into the branch: MOVT and ADDC read it on every path
        {"compares into BT, BF, BT/S and BF/S, T read on each path",
         {0x3120, 0x8900, 0xe3ff, 0x0429, 0x3217, 0x8900, 0x0529, 0x4710, 0x8b00, 0x0629,
          0x3127, 0x8b00, 0xe3ff, 0x0829, 0x3120, 0x8d01, 0x0929, 0xe3ff, 0x0a29, 0x3120,
          0x8f01, 0x0b29, 0x0c29, 0x3127, 0x8f01, 0x3e0e, 0xe3ff, 0x0d29},
         [](sh_state_record &s)
         {
             s.r[0] = 7;
             s.r[1] = s.r[2] = 5;
             s.r[7] = 1;
             s.r[14] = 1;
         }},
        // the slot's compare decides T on both paths: the branch's own T store is left out
        {"compares into BT/S and BF/S whose slots compare",
         {0x3120, 0x8d01, 0x3127, 0xe3ff, 0x0429, 0x3127, 0x8f01, 0x3120, 0xe3ff, 0x0529, 0x3120, 0x8d01, 0x3126,
          0x0629},
         [](sh_state_record &s)
         {
             s.r[1] = 5;
             s.r[2] = 5;
         }},
        {"JMP and JSR through registers",
         {0x402b, 0x7101, 0x0009, 0x0009, 0x430b, 0x7110, 0x0009, 0x0009, 0x7201},
         [](sh_state_record &s)
         {
             s.r[0] = CODE + 8;
             s.r[3] = CODE + 16;
         }},
        {"JSR with the slot changing the register",
         {0x430b, 0xe300, 0x0009, 0x0009, 0x7201},
         [](sh_state_record &s) { s.r[3] = CODE + 8; }},
        {"BRAF and BSRF",
         {0xe004, 0x0023, 0x7101, 0x7102, 0x7104, 0x7108, 0xe002, 0x0003, 0x7110, 0x7120, 0x7140},
         nullptr},
        {"a branch in a slot", {0xa002, 0xa001, 0x0009, 0x0009, 0xe301, 0xe1ff, 0xe207}, nullptr},
        {"JMP to an odd address",
         {0x402b, 0x7101, 0x0009, 0x0009, 0x0009, 0x0009, 0x7201},
         [](sh_state_record &s) { s.r[0] = CODE + 13; }},
        {"DT loop with BF/S", {0xe40a, 0x7101, 0x4410, 0x8ffd, 0x7201}, nullptr},
        {"JMP and RTS by their other low bytes",
         {0x406b, 0x7101, 0x0009, 0x0009, 0x00cb, 0x7110, 0x0009},
         [](sh_state_record &s)
         {
             s.r[0] = CODE + 8;
             s.pr = CODE + 12;
         }},
        {"MOV.B with R0 by a high low byte", {0xe004, 0x0a94, 0x02cc, 0x034e}, nullptr},
        {"TRAPA and RTE",
         {0xc381, 0x7101, 0x7102},
         [](sh_state_record &s)
         {
             // the handler at VBR + 0x100 returns past the TRAPA with SR restored
             s.vbr = CODE + 0x800 - 0x100;
         }},
    };
    for (branch_case const &c : cases)
    {
        program p = with_halt(c.code, c.setup);
        if (std::string(c.name) == "TRAPA and RTE")
        {
            // the handler: SPC += 0, RTE with an ALU slot
            p.handler = {0x7310, 0x002b, 0x7420};
        }
        for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
            expect_same_on_every_engine(type, p, c.name);
    }
}

// FR words held in host registers through a loop meet everything that reaches them otherwise:
// accesses (calls, with every access through the space), a TRAPA whose handler changes one, an
// interpreted FSQRT, FRCHG's bank flip, a PR change (pairs turned around) and FSCHG's pair move.
TEST(ShDrcFpu, HeldWordsMeetCallsExceptionsAndModeChanges)
{
    program p = with_halt({0xe104,                                 // MOV #4,R1 (the values stay finite)
                           0xf010, 0xf202, 0xf82a, 0xf388, 0xf130, // FADD FMUL, FMOV.S out and in, FADD
                           0xc301, 0xf540, 0xf56d,                 // TRAPA #1; FADD FR4,FR5; FSQRT FR5
                           0xfbfd, 0xf100, 0xfbfd, 0xf010,         // FRCHG; FADD FR0,FR1; FRCHG; FADD FR1,FR0
                           0x446a, 0xf020, 0x466a,                 // PR on; FADD DR2,DR0; PR off
                           0xf3fd, 0xf62c, 0xf3fd,                 // FSCHG; FMOV DR2,DR6; FSCHG
                           0x4110, 0x8beb},                        // DT R1; BF to the FADD
                          [](sh_state_record &s)
                          {
                              for (int i = 0; i < 16; ++i)
                              {
                                  s.m_fr[i] = std::bit_cast<u32>(1.0f + 0.25f * float(i));
                                  s.m_xf[i] = std::bit_cast<u32>(2.0f - 0.125f * float(i));
                              }
                              s.m_fpscr = 0;
                              s.m_fpu_pr = 0;
                              s.m_fpu_sz = 0;
                              s.r[4] = 0x00080000; // PR
                              s.r[6] = 0;
                              s.vbr = CODE + 0x800 - 0x100;
                          });
    p.handler = {0xf400, 0x002b, 0x0009}; // FADD FR0,FR4; RTE; NOP
    for (device_type type : {std::cref(SH4BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, p, "held FR words");
}

// Seeded random straight-line code with forward branches: translated and interpreted classes
// mixed. Address registers R8-R11 are only moved by the accesses themselves.
std::vector<u16> random_program(u32 seed, bool privileged, bool fpu = false)
{
    std::mt19937 random{seed};
    auto pick = [&random](u32 limit) { return u32(random() % limit); };
    std::vector<u16> code;
    auto alu = [&]() -> u16
    {
        u32 const n = pick(8), m = pick(8);
        static constexpr u16 rr[] = {0x300c, 0x3008, 0x2009, 0x200a, 0x200b, 0x2008, 0x3000, 0x3002, 0x3003,
                                     0x3006, 0x3007, 0x6003, 0x6007, 0x600b, 0x600c, 0x600d, 0x600e, 0x600f,
                                     0x6009, 0x6008, 0x200d, 0x200e, 0x200f, 0x0007, 0x3005, 0x300d, 0x300e,
                                     0x300a, 0x300f, 0x300b, 0x600a, 0x200c, 0x2007, 0x3004};
        static constexpr u16 rn[] = {0x4000, 0x4001, 0x4020, 0x4021, 0x4004, 0x4005, 0x4024, 0x4025, 0x4008,
                                     0x4018, 0x4028, 0x4009, 0x4019, 0x4029, 0x4010, 0x4011, 0x4015, 0x0029,
                                     0x000a, 0x001a, 0x401a, 0x400a, 0x0008, 0x0018, 0x0019, 0x0028};
        switch (pick(4))
        {
        case 0:
            return u16(rr[pick(std::size(rr))] | n << 8 | m << 4);
        case 1:
            return u16(rn[pick(std::size(rn))] | n << 8);
        case 2:
            return u16((pick(2) ? 0x7000 : 0xe000) | n << 8 | pick(256));
        default:
        {
            static constexpr u16 imm[] = {0x8800, 0xc800, 0xc900, 0xca00, 0xcb00};
            return u16(imm[pick(std::size(imm))] | pick(256));
        }
        }
    };
    auto memory = [&]()
    {
        u32 const n = pick(8), a = 8 + pick(4);
        switch (pick(9))
        {
        case 0:
            code.push_back(u16(0x6000 | n << 8 | a << 4 | pick(3)));
            break; // MOV.x @Ra,Rn
        case 1:
            code.push_back(u16(0x2000 | a << 8 | n << 4 | pick(3)));
            break; // MOV.x Rn,@Ra
        case 2:
            code.push_back(u16(0x6004 | n << 8 | a << 4 | pick(3)));
            break; // @Ra+
        case 3:
            code.push_back(u16(0x2004 | a << 8 | n << 4 | pick(3)));
            break; // @-Ra
        case 4:
            code.push_back(u16(0x5000 | n << 8 | a << 4 | pick(16)));
            break; // @(disp,Ra)
        case 5:
            code.push_back(u16(0x1000 | a << 8 | n << 4 | pick(16)));
            break;
        case 6:
            code.push_back(u16(0xe000 | pick(64) << 2));                  // MOV #x,R0
            code.push_back(u16(0x000c | n << 8 | a << 4 | pick(3) << 0)); // @(R0,Ra)
            break;
        case 7:
            code.push_back(u16(0xc000 | (pick(2) ? 0x400 : 0) | pick(3) << 8 | pick(64)));
            break; // GBR
        default:
            code.push_back(u16(0x9000 | n << 8 | pick(32)));
            break; // PC-relative
        }
    };
    for (int i = 0; i < 160; ++i)
    {
        // the FPU tier: five in twelve are FPU instructions
        u32 const kind = fpu && pick(12) < 5 ? 10 : pick(12);
        if (kind < 6)
            code.push_back(alu());
        else if (kind < 9)
            memory();
        else if (kind == 9)
        {
            // a forward branch over 0-3 words, with a plain slot where it has one
            static constexpr u16 branches[] = {0x8900, 0x8b00, 0x8d00, 0x8f00, 0xa000};
            u16 const b = branches[pick(std::size(branches))];
            u32 const over = pick(4);
            code.push_back(u16(b | over));
            // BT and BF land one word further than the slotted ones
            if (b != 0x8900 && b != 0x8b00)
                code.push_back(pick(3) ? alu() : u16(0xd000 | pick(8) << 8 | pick(16)));
            else
                code.push_back(alu());
            for (u32 k = 0; k < over; ++k)
                code.push_back(alu());
        }
        else if (kind == 10 && fpu)
        {
            // FPU: a mode change (PR, SZ, FR through R0), or an operation on FR0-FR7, the
            // memory forms through R8-R11; FLOAT and FTRC take even registers (odd ones under
            // PR = 1 stop the machine)
            u32 const n = pick(8), m = pick(8), a = 8 + pick(4);
            switch (pick(6))
            {
            case 0:
                code.push_back(u16(0xe000 | (pick(8) << 3))); // MOV #(FR,SZ,PR bits),R0
                code.push_back(0x4028);                       // SHLL16 R0
                code.push_back(0x406a);                       // LDS R0,FPSCR
                break;
            case 1:
                code.push_back(pick(2) ? 0xf3fd : 0xfbfd); // FSCHG, FRCHG
                break;
            case 2:
            {
                static constexpr u16 nm[] = {0xf000, 0xf001, 0xf002, 0xf003, 0xf004, 0xf005, 0xf00c, 0xf00e};
                code.push_back(u16(nm[pick(std::size(nm))] | n << 8 | m << 4));
                break;
            }
            case 3:
            {
                static constexpr u16 one[] = {0xf04d, 0xf05d, 0xf06d, 0xf08d, 0xf09d, 0xf00d, 0xf01d};
                code.push_back(u16(one[pick(std::size(one))] | n << 8));
                break;
            }
            case 4:
                code.push_back(u16((pick(2) ? 0xf02d : 0xf03d) | (n & 6) << 8)); // FLOAT, FTRC
                break;
            default:
            {
                static constexpr u16 mem[] = {0xf008, 0xf009, 0xf00a, 0xf00b};
                u16 const op = mem[pick(std::size(mem))];
                bool const store = (op & 0xf) >= 0xa;
                code.push_back(u16(op | (store ? a << 8 | n << 4 : n << 8 | a << 4)));
                break;
            }
            }
        }
        else if (kind == 10 && privileged && pick(4) == 0)
            code.push_back(u16(0xc300 | pick(256))); // TRAPA into the handler, back by RTE
        else if (kind == 10 && privileged)
        {
            // bank and control registers: LDC/STC Rn_BANK, SR flips of RB and S
            static constexpr u16 sys[] = {0x408e, 0x0082, 0x409e, 0x0092, 0x0048, 0x0058,
                                          0x403e, 0x0032, 0x404e, 0x0042, 0x403a, 0x00fa};
            code.push_back(u16(sys[pick(std::size(sys))] | pick(8) << 8));
            if (pick(3) == 0)
            {
                code.push_back(u16(0x0002 | 0 << 8)); // STC SR,R0
                code.push_back(0xca20);               // XOR #0x20,R0 (nothing: bit 5 is not RB)
                code.push_back(0x400e);               // LDC R0,SR
            }
        }
        else
        {
            // a register-to-register shift by register (SH-3/SH-4) or a MAC
            u32 const n = pick(8), m = pick(8);
            if (pick(2))
                code.push_back(u16((pick(2) ? 0x400c : 0x400d) | n << 8 | m << 4));
            else
                code.push_back(u16(0x000f | (8 + pick(4)) << 8 | (8 + pick(4)) << 4)); // MAC.L
        }
    }
    return code;
}

// A random program with its start: the edge registers, both FPU banks loaded and VBR at the
// handler its TRAPAs enter.
program random_case(u32 seed, bool privileged, bool fpu)
{
    program p = with_halt(random_program(seed, privileged, fpu),
                          [](sh_state_record &s)
                          {
                              edge_registers(s);
                              s.vbr = CODE + 0x800 - 0x100; // TRAPA's handler
                              // ordinary values of both signs, a zero, an infinity and a NaN
                              static constexpr u32 values[8] = {0x3fc00000, 0xc0100000, 0x00000000, 0x7f800000,
                                                                0x41200000, 0xbf000000, 0x7fc00001, 0x3eaaaaab};
                              for (int i = 0; i < 16; ++i)
                              {
                                  s.m_fr[i] = values[i & 7] ^ (i & 8 ? 0x80000000 : 0);
                                  s.m_xf[i] = values[(i + 3) & 7];
                              }
                          });
    p.handler = {0x7310, 0x002b, 0x7420}; // ADD #16,R3; RTE; ADD #32,R4
    return p;
}

// A program whose recompiled runs differ, made smaller one word at a time while they still differ.
program shrunk(device_type type, program p)
{
    for (bool smaller = true; smaller;)
    {
        smaller = false;
        for (std::size_t i = 0; i + 2 < p.code.size(); ++i)
        {
            program candidate = p;
            candidate.code.erase(candidate.code.begin() + std::ptrdiff_t(i));
            std::string const diff = first_mismatch(type, candidate);
            if (!diff.empty() && diff != NO_REFERENCE)
            {
                p = std::move(candidate);
                smaller = true;
                break;
            }
        }
    }
    return p;
}

// The random tiers: plain, privileged (banks, control registers, SR flips, TRAPA into a handler
// that returns by RTE) and, on the big-endian SH-4, the FPU (PR, SZ and FR flips between the
// arithmetic, moves and compares).
TEST(ShDrcRandom, SeededStreamsMatchTheInterpreter)
{
    enum tier
    {
        PLAIN,
        PRIVILEGED,
        FPU
    };
    for (u32 seed = 1; seed <= 24; ++seed)
        for (tier t : {PLAIN, PRIVILEGED, FPU})
        {
            device_type type = t == FPU ? SH4BE : seed % 2 ? SH3BE : SH4LE;
            program const p = random_case(seed, t == PRIVILEGED, t == FPU);
            std::string const what = "seed " + std::to_string(seed) +
                                     (t == PRIVILEGED ? " privileged"
                                      : t == FPU      ? " FPU"
                                                      : "");
            std::string const diff = first_mismatch(type, p);
            if (diff.empty())
                continue;
            if (diff == NO_REFERENCE)
            {
                ADD_FAILURE() << what << ": " << diff << "\n" << objdump_of(p, type);
                continue;
            }
            program const small = shrunk(type, p);
            ADD_FAILURE() << what << ": " << diff << "\nshrunk to " << small.code.size() << " words ("
                          << first_mismatch(type, small) << "):\n"
                          << objdump_of(small, type);
        }
}

// Where memory cannot be writable and executable at once (a seccomp filter refuses it), the
// x86-64 back end's code is written and run by switching its pages: a random program, with
// privileged instructions and memory accesses, still ends in the interpreter's state.
TEST(ShDrcRandom, ProgramRunsWhereWritableCodeIsRefused)
{
    program const p = random_case(7, true, false);
    final_state const reference = run_on(engine::interpreter, SH3BE, p);
    zelk::test::child_outcome const child = zelk::test::run_refusing_wx(
        [&]
        {
            u64 blocks = 0;
            final_state const result = run_on(engine::drc_x64, SH3BE, p, {true, true, 1}, &blocks);
            return util::string_format("translated %d, difference \"%s\"", blocks > 0 ? 1 : 0,
                                       first_difference(reference, result));
        });
    ASSERT_TRUE(child.exited_normally) << child.text;
    EXPECT_EQ(child.text, "translated 1, difference \"\"");
}

// The fatal texts translated code raises, as the interpreter raises them: the double-precision
// FLOAT and FTRC with an odd register run the interpreter's body.
TEST(ShDrcTexts, FatalTextsOfTranslatedCode)
{
    struct row
    {
        u16 opcode;
        char const *text;
    };
    static constexpr row rows[] = {{0xf32d, "SH-4: FLOAT opcode used with n 3"},
                                   {0xf53d, "SH-4: FTRC opcode used with n 5"}};
    for (row const &r : rows)
        for (engine e : {engine::interpreter, engine::drc_c, engine::drc_x64})
        {
            sh_rig rig(SH4BE, engine_options(e));
            translate_at_once(rig);
            // LDS R0,FPSCR with PR = 1, then the word
            rig.load_opcodes(CODE, {0x406a, r.opcode, 0xaffe, 0x0009});
            rig.start_at(CODE);
            rig.state().r[0] = 0x00080000;
            std::string text = "(nothing)";
            try
            {
                rig.run_slice(100);
            }
            catch (emu_fatalerror const &error)
            {
                text = error.what();
            }
            EXPECT_EQ(text, r.text) << engine_name(e);
        }
}

// Main at CODE: NOPs but for the given words; then sub at CODE + 0x40: MOV #1,R2; ADD R2,R1; RTS; NOP.
std::vector<u16> main_and_sub(std::vector<std::pair<u32, u16>> const &words)
{
    std::vector<u16> code(0x20, 0x0009);
    for (auto const &[at, word] : words)
        code[at] = word;
    for (u16 word : {0xe201, 0x312c, 0x000b, 0x0009})
        code.push_back(word);
    return code;
}

// BSR sub from main's word `at`.
u16 bsr_sub(u32 at)
{
    return u16(0xb000 | (0x40 - 2 * at - 4) / 2);
}

// A store into a translated sequence's first opcode is seen: the sequence is translated again.
TEST(ShDrcCode, RewrittenFirstOpcodeIsTranslatedAgain)
{
    // main: BSR sub; NOP; MOV.W R3,@R4 (sub's first word := MOV #5,R2); BSR sub; NOP; ADD R2,R1;
    // BRA halt. sub (CODE + 0x40): MOV #1,R2; ADD R2,R1; RTS; NOP. The halt loop follows sub.
    std::vector<u16> const code =
        main_and_sub({{0, bsr_sub(0)}, {2, 0x2431}, {3, bsr_sub(3)}, {5, 0x312c}, {6, 0xa000 | (0x48 - 16) / 2}});
    program const p = with_halt(code,
                                [](sh_state_record &s)
                                {
                                    s.r[1] = 0;
                                    s.r[3] = 0xe205;
                                    s.r[4] = CODE + 0x40;
                                });
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, p, "rewritten first opcode");
    final_state const reference = run_on(engine::interpreter, SH3BE, p);
    EXPECT_EQ(reference.items[1].second, 1u + 5u + 5u) << "r1: the second call runs the new opcode";
}

// A loop that rewrites its own first word, in its body or in the branch's slot: the branch back
// checks the word again and runs the new opcode (ADD #1,R1 becomes ADD #2,R1).
TEST(ShDrcCode, LoopRewritingItsFirstOpcodeRunsTheNewOne)
{
    struct row
    {
        char const *what;
        std::vector<u16> loop;
    };
    row const rows[] = {
        // ADD #1,R1; MOV.W R3,@R4; DT R5; BF loop
        {"store in the body", {0x7101, 0x2431, 0x4510, 0x8bfb}},
        // ADD #1,R1; DT R5; BF/S loop; MOV.W R3,@R4
        {"store in the slot", {0x7101, 0x4510, 0x8ffc, 0x2431}},
    };
    for (row const &r : rows)
    {
        program const p = with_halt(r.loop,
                                    [](sh_state_record &s)
                                    {
                                        s.r[1] = 0;
                                        s.r[3] = 0x7102;
                                        s.r[4] = CODE;
                                        s.r[5] = 4;
                                    });
        for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
            expect_same_on_every_engine(type, p, r.what);
        EXPECT_EQ(run_on(engine::interpreter, SH3BE, p).items[1].second, 1u + 3u * 2u) << r.what;
    }
}

// A failed validation translates the sequence's block again and keeps the rest of the cache; a
// second failure at the same PC is interpreted (a PC needs twice the failures each time), and
// nothing is flushed.
TEST(ShDrcCode, RewrittenSequenceIsTranslatedAgainAlone)
{
    // main: three calls of sub, its first word rewritten to R3's opcode before the second and
    // to R5's before the third; sub (CODE + 0x40): MOV #1,R2; ADD R2,R1; RTS; NOP; then the halt loop
    std::vector<u16> code = main_and_sub(
        {{0, bsr_sub(0)}, {2, 0x2431}, {3, bsr_sub(3)}, {5, 0x2451}, {6, bsr_sub(6)}, {8, 0xa000 | (0x48 - 20) / 2}});
    code.insert(code.end(), std::begin(HALT), std::end(HALT));
    struct row
    {
        u16 r3, r5;
        u32 r1;
        u64 retranslations;
    };
    static constexpr row rows[] = {{0xe201, 0xe201, 3, 0}, {0xe205, 0xe205, 11, 1}, {0xe205, 0xe207, 13, 1}};
    for (engine e : recompilers())
    {
        u64 base_flushes = 0;
        for (row const &r : rows)
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            rig.load_opcodes(CODE, code);
            rig.start_at(CODE);
            rig.state().r[1] = 0;
            rig.state().r[3] = r.r3;
            rig.state().r[4] = CODE + 0x40;
            rig.state().r[5] = r.r5;
            for (int i = 0; i < 20; ++i)
                rig.run_slice(100);
            if (&r == rows)
                base_flushes = rig.cpu().drc_cache_flushes();
            EXPECT_EQ(rig.state().r[1], r.r1) << engine_name(e);
            EXPECT_EQ(rig.cpu().drc_retranslations(), r.retranslations) << engine_name(e) << " r1 " << r.r1;
            EXPECT_EQ(rig.cpu().drc_cache_flushes(), base_flushes) << engine_name(e) << " r1 " << r.r1;
        }
    }
    program const p{std::vector<u16>(code.begin(), code.end()), [](sh_state_record &s)
                    {
                        s.r[1] = 0;
                        s.r[3] = 0xe205;
                        s.r[4] = CODE + 0x40;
                        s.r[5] = 0xe207;
                    }};
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, p, "sequence rewritten twice");
}

// A PC-relative load reads its literal as the interpreter does: a literal rewritten between two
// runs of its sequence, or earlier in the sequence itself, is the one read.
TEST(ShDrcCode, RewrittenLiteralIsRead)
{
    // main: BSR sub; NOP; MOV.L R3,@R4; BSR sub; NOP; MOV.L R5,@R4; MOV.L @(14,PC),R6; BRA halt; NOP.
    // sub (CODE + 0x40): MOV.L @(1,PC),R2; ADD R2,R1; RTS; NOP; the literal (7) at CODE + 0x48.
    std::vector<u16> code(0x20, 0x0009);
    std::vector<u16> const head = {bsr_sub(0), 0x0009, 0x2432, bsr_sub(3), 0x0009, 0x2452, 0xd60e, 0xa01d, 0x0009};
    std::copy(head.begin(), head.end(), code.begin());
    for (u16 word : {0xd201, 0x312c, 0x000b, 0x0009, 0x0000, 0x0007})
        code.push_back(word);
    program const p = with_halt(code,
                                [](sh_state_record &s)
                                {
                                    s.r[1] = 0;
                                    s.r[3] = 11;
                                    s.r[4] = CODE + 0x48;
                                    s.r[5] = 13;
                                });
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, p, "rewritten literal");
    final_state const reference = run_on(engine::interpreter, SH3BE, p);
    EXPECT_EQ(reference.items[1].second, 7u + 11u) << "r1: the second call reads the new literal";
    EXPECT_EQ(reference.items[6].second, 13u) << "r6: read after the store in its own sequence";
}

// An FPU store is a store too: a literal it rewrites earlier in the sequence is the one read.
TEST(ShDrcCode, LiteralRewrittenByAnFpuStoreIsRead)
{
    // FMOV.S FR0,@R4 (R4: the literal); MOV.L @(1,PC),R6; BRA halt; NOP; the literal; the halt loop
    program const p{{0xf40a, 0xd601, 0xa002, 0x0009, 0x0000, 0x0007, 0xaffe, 0x0009},
                    [](sh_state_record &s)
                    {
                        s.r[4] = CODE + 8;
                        s.m_fr[0] = 0x2a;
                    }};
    for (device_type type : {std::cref(SH4BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, p, "literal rewritten by FMOV.S");
    final_state const reference = run_on(engine::interpreter, SH4BE, p);
    EXPECT_EQ(reference.items[6].second, 0x2au) << "r6: read after the FPU store";
}

// A store into a sequence's second opcode is seen only with SH2DRC_VERIFY_ALL, which checks every
// opcode of a sequence on entry; without it the sequence keeps its old translation.
TEST(ShDrcCode, RewrittenSecondOpcodeNeedsVerifyAll)
{
    // as above, with sub = ADD #0,R1; MOV #1,R2; ADD R2,R1; RTS; NOP and its second word rewritten
    std::vector<u16> code(0x20, 0x0009);
    code[0] = u16(0xb000 | (0x40 - 4) / 2);
    code[2] = 0x2431;
    code[3] = u16(0xb000 | (0x40 - 10) / 2);
    code[5] = 0x312c;
    code[6] = u16(0xa000 | (0x4a - 16) / 2);
    for (u16 word : {0x7100, 0xe201, 0x312c, 0x000b, 0x0009})
        code.push_back(word);
    for (engine e : recompilers())
        for (bool verify_all : {false, true})
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            if (verify_all)
                rig.cpu().sh2drc_set_options(sh_common_execution::SH2DRC_VERIFY_ALL);
            std::vector<u16> image = code;
            image.insert(image.end(), std::begin(HALT), std::end(HALT));
            rig.load_opcodes(CODE, image);
            rig.start_at(CODE);
            rig.state().r[3] = 0xe205;
            rig.state().r[4] = CODE + 0x42;
            for (int i = 0; i < 20; ++i)
                rig.run_slice(100);
            // interpreted: 1 + 5 + 5; the stale translation runs MOV #1 again: 1 + 1 + 1
            EXPECT_EQ(rig.state().r[1], verify_all ? 11u : 3u) << engine_name(e);
        }
}

// The 100-region program (shguests.h) ending in the halt loop.
program many_regions_program(u32 passes)
{
    program p = with_halt(zelk::test::sh_regions_main(),
                          [passes](sh_state_record &s)
                          {
                              s.r[14] = zelk::test::sh_region_function_address(1);
                              s.r[5] = 0x20000;
                              s.r[13] = passes;
                              s.r[1] = s.r[6] = s.r[7] = 0;
                          });
    for (u32 k = 1; k <= zelk::test::SH_REGION_FUNCTIONS; ++k)
        p.pieces.emplace_back(zelk::test::sh_region_function_address(k), zelk::test::sh_region_function(k));
    return p;
}

// A recompiler's rig translating at once, with the program and its registers.
void place(sh_rig &rig, program const &p)
{
    translate_at_once(rig);
    for (auto const &[at, words] : p.pieces)
        rig.load_opcodes(at, words);
    rig.load_opcodes(CODE, p.code);
    rig.start_at(CODE);
    p.setup(rig.state());
}

// Code spread over 100 regions keeps its translations: the hash's tables are no code, so
// nothing is flushed after the first pass, and the run ends as interpreted.
TEST(ShDrcCode, CodeOverManyRegionsKeepsTheCache)
{
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, many_regions_program(3), "100 regions");
    program const p = many_regions_program(20);
    for (engine e : recompilers())
    {
        sh_rig rig(SH3BE, engine_options(e));
        place(rig, p);
        // the first pass: every function translated
        while (rig.state().r[6] < 100)
            rig.run_slice(100);
        u64 const flushes = rig.cpu().drc_cache_flushes();
        u64 const blocks = rig.cpu().drc_blocks_translated();
        EXPECT_GE(rig.cpu().drc_hash_tables(), 100u) << engine_name(e);
        for (int i = 0; i < 400 && rig.state().pc != halt_address(p); ++i)
            rig.run_slice(1000);
        EXPECT_EQ(rig.state().pc, halt_address(p)) << engine_name(e);
        EXPECT_EQ(rig.state().r[6], 2000u) << engine_name(e);
        EXPECT_EQ(rig.cpu().drc_cache_flushes(), flushes) << engine_name(e) << ": flushed after the first pass";
        EXPECT_LE(rig.cpu().drc_blocks_translated(), blocks + 2) << engine_name(e);
    }
}

// The patched-routine program (shguests.h): the routine alone is translated again, ever more
// rarely, and nothing is flushed.
program patched_routine_program(u32 calls)
{
    return with_halt(zelk::test::sh_patched_routine(),
                     [calls](sh_state_record &s)
                     {
                         s.r[1] = s.r[7] = 0;
                         s.r[3] = 0x7100;
                         s.r[4] = CODE + 0x40;
                         s.r[13] = calls;
                     });
}

TEST(ShDrcCode, PatchedRoutineIsTranslatedAgainAlone)
{
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, patched_routine_program(40), "patched routine");
    program const p = patched_routine_program(200);
    for (engine e : recompilers())
    {
        sh_rig rig(SH3BE, engine_options(e));
        place(rig, p);
        for (int i = 0; i < 400 && rig.state().pc != halt_address(p); ++i)
            rig.run_slice(1000);
        EXPECT_EQ(rig.state().pc, halt_address(p)) << engine_name(e);
        // the sum of n & 0x7f over n = 200 .. 1
        u32 sum = 0;
        for (u32 n = 1; n <= 200; ++n)
            sum += n & 0x7f;
        EXPECT_EQ(rig.state().r[1], sum) << engine_name(e);
        EXPECT_EQ(rig.cpu().drc_cache_flushes(), 1u) << engine_name(e);
        EXPECT_GE(rig.cpu().drc_retranslations(), 3u) << engine_name(e);
        EXPECT_LE(rig.cpu().drc_retranslations(), 12u) << engine_name(e);
    }
}

// Cold code is interpreted up to its first jump, so a short loop's head is entered once a pass
// and the loop is translated once it is hot, whichever kind of branch closes it.
TEST(ShDrcCode, ColdCodeStopsAtEachKindOfJump)
{
    struct loop_case
    {
        char const *name;
        std::vector<u16> code;
    };
    std::vector<loop_case> const cases = {
        {"bf/s and its slot", {0x4210, 0x8ffd, 0x7101}}, // dt r2; bf/s .-2; add #1,r1
        {"bf, no slot", {0x7101, 0x4210, 0x8bfc}},       // add #1,r1; dt r2; bf .-4
    };
    for (loop_case const &c : cases)
    {
        program const p = with_halt(c.code, [](sh_state_record &s) { s.r[1] = 0, s.r[2] = 30; });
        for (engine e : recompilers())
        {
            sh_rig rig(SH3BE, engine_options(e));
            place(rig, p);
            rig.cpu().set_drc_hot_threshold(sh34_base_device::DRC_HOT_THRESHOLD);
            for (int i = 0; i < 20 && rig.state().pc != halt_address(p); ++i)
                rig.run_slice(1000);
            EXPECT_EQ(rig.state().pc, halt_address(p)) << c.name << ", " << engine_name(e);
            EXPECT_EQ(rig.state().r[1], 30u) << c.name << ", " << engine_name(e);
            EXPECT_GE(rig.cpu().drc_blocks_translated(), 1u) << c.name << ", " << engine_name(e);
        }
    }
}

// Endless loops give the slice back: the loop is charged, so every run returns.
TEST(ShDrcCode, EndlessLoopsReturnFromEverySlice)
{
    struct loop_case
    {
        char const *name;
        std::vector<u16> code;
        std::function<void(sh_state_record &)> setup;
    };
    std::vector<loop_case> const cases = {
        {"bra .", {0xaffe, 0x0009}, nullptr},
        {"bt . (no slot)", {0x0018, 0x89fe}, nullptr},
        {"an RTE to itself",
         {0x002b, 0x0009},
         [](sh_state_record &s)
         {
             s.m_spc = CODE;
             s.m_ssr = 0x400000f0;
         }},
        {"a TRAPA loop", {0xc300}, [](sh_state_record &s) { s.vbr = CODE - 0x100; }},
        {"a chain of LDC SR",
         {0x400e, 0x410e, 0xaffc, 0x0009},
         [](sh_state_record &s) { s.r[0] = s.r[1] = 0x400000f0; }},
        {"SLEEP with nothing pending", {0x001b}, nullptr},
    };
    for (loop_case const &c : cases)
        for (engine e : recompilers())
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            rig.load_opcodes(CODE, c.code);
            rig.start_at(CODE, SH_RIG_RAM, 0x400000f0);
            if (c.setup)
                c.setup(rig.state());
            for (int slice = 0; slice < 20; ++slice)
                EXPECT_GE(rig.run_slice(1000), 1000) << c.name << " on " << engine_name(e);
        }
}

// Memory beside the rig's RAM, installed once the machine runs: a ROM, a second RAM, a bank of
// two blocks and a view holding RAM, 16 KiB each, and a write handler that runs on_write.
struct extra_memory
{
    static constexpr u32 ROM = 0x00000000, RAM2 = 0x08000000, BANK = 0x06000000, VIEW = 0x04000000;
    static constexpr u32 TRIGGER = 0x11000000, SIZE = 0x4000;

    explicit extra_memory(sh_rig &rig) : view(rig.rig(), "drc_view")
    {
        for (std::vector<u64> *block : {&rom, &ram2, &bank_a, &bank_b, &viewed})
            block->resize(SIZE / 8);
        for (u32 i = 0; i < SIZE / 8; ++i)
        {
            rom[i] = 0x0101010101010101ULL * (i + 1);
            ram2[i] = 0x0202020202020202ULL * (i + 1);
            bank_a[i] = 0x0a0a0a0a0a0a0a0aULL ^ i;
            bank_b[i] = 0x0b0b0b0b0b0b0b0bULL ^ i;
            viewed[i] = 0x0c0c0c0c0c0c0c0cULL ^ i;
        }
        address_space &space = rig.program();
        space.install_ram_generic(ROM, ROM + SIZE - 1, 0, 0, read_or_write::READ, rom.data());
        space.install_ram_generic(RAM2, RAM2 + SIZE - 1, 0, 0, read_or_write::READWRITE, ram2.data());
        bank = rig.machine().machine().memory().bank_alloc(rig.rig(), ":drc_bank");
        bank->configure_entry(0, bank_a.data());
        bank->configure_entry(1, bank_b.data());
        bank->set_entry(0);
        space.install_bank_generic(BANK, BANK + SIZE - 1, 0, 0, bank, bank);
        space.install_view(VIEW, VIEW + SIZE - 1, 0, view);
        view[0].install_ram_generic(VIEW, VIEW + SIZE - 1, 0, 0, read_or_write::READWRITE, viewed.data());
        view.select(0);
        space.install_write_handler(TRIGGER, TRIGGER + 7, 0, 0, 0,
                                    write64o_delegate(
                                        rig.rig(),
                                        [this](offs_t, u64)
                                        {
                                            if (on_write)
                                                on_write();
                                        },
                                        "trigger"));
    }

    std::vector<u64> rom, ram2, bank_a, bank_b, viewed;
    memory_view view;
    memory_bank *bank = nullptr;
    std::function<void()> on_write;
};

// The fast ranges a recompiled run derives from that map: every plain-memory unit once, the
// largest first (then by address), the ROM for reads only, nothing behind the bank or the view; a range the board
// registers comes first and the map's same memory is not listed again.
TEST(ShDrcDerived, RangesNameEachPlainMemoryUnitOnce)
{
    for (bool board : {false, true})
    {
        sh_rig rig(SH3BE, engine_options(engine::drc_x64));
        extra_memory const extra(rig);
        if (board)
            rig.cpu().sh2drc_add_fastram(SH_RIG_RAM, zelk::test::SH_RIG_RAM_END, 0,
                                         rig.program().get_write_ptr(SH_RIG_RAM));
        rig.load_opcodes(CODE, {0xaffe, 0x0009});
        rig.cpu().drc_translate(CODE);
        std::vector<std::string> ranges;
        for (sh_common_execution::fast_ram_info const &r : rig.cpu().drc_fast_ranges())
            ranges.push_back(util::string_format("%08X-%08X %s %s", r.start, r.end, r.readonly ? "r" : "rw",
                                                 r.base == rig.program().get_read_ptr(r.start) ? "map" : "other"));
        std::vector<std::string> const expected = {"0C000000-0CFFFFFF rw map", "00000000-00003FFF r map",
                                                   "08000000-08003FFF rw map"};
        EXPECT_EQ(ranges, expected) << (board ? "with the board's range" : "");
        // with the debugger, none
        rig.machine().machine().debug_flags |= DEBUG_FLAG_ENABLED;
        rig.cpu().drc_invalidate();
        rig.run_slice(10);
        EXPECT_TRUE(rig.cpu().drc_fast_ranges().empty());
    }
}

// A program over that memory: loads from each area, stores to each (the ROM's are dropped),
// loads again; the same on every engine.
TEST(ShDrcDerived, ProgramsOverTheMapEqualTheInterpreter)
{
    program p =
        with_halt({0x6512, 0x6622, 0x6732, 0x6c42, 0x2102, 0x2202, 0x2302, 0x2402, 0x6d12, 0x6e22, 0x6932, 0x6a42},
                  [](sh_state_record &s)
                  {
                      s.r[0] = 0x5a5aa5a5;
                      s.r[1] = extra_memory::ROM + 0x10;
                      s.r[2] = extra_memory::RAM2 + 0x20;
                      s.r[3] = extra_memory::BANK + 0x30;
                      s.r[4] = extra_memory::VIEW + 0x40;
                  });
    p.machine = [](sh_rig &rig) { return std::make_shared<extra_memory>(rig); };
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
        expect_same_on_every_engine(type, p, "loads and stores over the map");
}

// A tap installed from a write handler in the middle of a block sees every later access: the
// block's fast paths stop at once, and the next run is translated without them. A bank switched
// from a write handler is read at the next access.
TEST(ShDrcDerived, MapChangesInsideABlockAreSeenAtOnce)
{
    // MOV.L @R8,R1 twice; MOV.L R1,@R9 (the trigger); MOV.L @R8,R1 twice; DT R12; BF to the top
    std::vector<u16> const tap_loop = {0x6182, 0x6182, 0x2912, 0x6182, 0x6182, 0x4c10, 0x8bf8, 0xaffe, 0x0009};
    // MOV.L @R3,R5; MOV.L R1,@R9 (the trigger); MOV.L @R3,R6
    std::vector<u16> const bank_read = {0x6532, 0x2912, 0x6632, 0xaffe, 0x0009};
    for (engine e : {engine::interpreter, engine::drc_c, engine::drc_x64})
    {
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            extra_memory extra(rig);
            int seen = 0;
            std::optional<memory_passthrough_handler> tap;
            extra.on_write = [&]
            {
                if (!tap)
                    tap = rig.program().install_read_tap(DATA & 0x1fffffff, (DATA & 0x1fffffff) + 7, 0, "t",
                                                         memory_tap<u64>([&seen](offs_t, u64 &, u64) { ++seen; }));
            };
            rig.load_opcodes(CODE, tap_loop);
            rig.start_at(CODE);
            rig.state().r[8] = DATA;
            rig.state().r[9] = extra_memory::TRIGGER;
            rig.state().r[12] = 3;
            rig.run_slice(200);
            EXPECT_TRUE(rig.state().pc == CODE + 14 || rig.state().pc == CODE + 16) << engine_name(e);
            EXPECT_EQ(seen, 10) << engine_name(e) << ": the reads after the tap, in the block and after it";
        }
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            extra_memory extra(rig);
            extra.on_write = [&extra] { extra.bank->set_entry(1); };
            rig.load_opcodes(CODE, bank_read);
            rig.start_at(CODE);
            rig.state().r[3] = extra_memory::BANK;
            rig.state().r[9] = extra_memory::TRIGGER;
            rig.run_slice(100);
            EXPECT_EQ(rig.state().r[5], 0x0a0a0a0au) << engine_name(e);
            EXPECT_EQ(rig.state().r[6], 0x0b0b0b0bu) << engine_name(e) << ": the switched bank";
            // switched back from outside, the next run reads the first block again
            extra.bank->set_entry(0);
            extra.on_write = nullptr;
            rig.start_at(CODE);
            rig.run_slice(100);
            EXPECT_EQ(rig.state().r[6], 0x0a0a0a0au) << engine_name(e);
        }
    }
}

// A handler reached from translated code sees the cycle count the code has charged so far, and a
// count it takes away ends the slice: the loop stops in the pass whose trigger emptied it.
TEST(ShDrcDerived, HandlersSeeAndChangeTheCycleCount)
{
    // MOV.L R1,@R9 (the trigger); ADD #1,R2; DT R12; BF to the top
    std::vector<u16> const loop = {0x2912, 0x7201, 0x4c10, 0x8bfb, 0xaffe, 0x0009};
    std::map<engine, std::vector<int>> counts;
    for (engine e : {engine::interpreter, engine::drc_c, engine::drc_x64})
    {
        sh_rig rig(SH3BE, engine_options(e));
        translate_at_once(rig);
        extra_memory extra(rig);
        std::vector<int> &seen = counts[e];
        extra.on_write = [&]
        {
            seen.push_back(rig.state().icount);
            if (seen.size() == 3)
                rig.state().icount = 0;
        };
        rig.load_opcodes(CODE, loop);
        rig.start_at(CODE);
        rig.state().r[2] = 0;
        rig.state().r[9] = extra_memory::TRIGGER;
        rig.state().r[12] = 100;
        rig.run_slice(1000);
        EXPECT_EQ(seen.size(), 3u) << engine_name(e);
        EXPECT_LE(rig.state().r[2], 3u) << engine_name(e) << ": the slice ends in the third pass";
        EXPECT_GE(rig.state().r[2], 2u) << engine_name(e);
    }
    // both back ends charge at the same places
    EXPECT_EQ(counts[engine::drc_x64], counts[engine::drc_c]);
    EXPECT_NE(counts[engine::drc_x64].front(), counts[engine::drc_x64].back()) << "the count moves between passes";
}

// Fast-RAM ranges are host memory: reads see the host words (a big-endian device's lanes run
// backwards in each 64-bit word), writes to a read-only range reach the space instead, and with
// the debugger on no fast path is used.
TEST(ShDrcFastRam, RangesReadHostMemoryAndSpareReadOnlyWrites)
{
    for (bool debugger : {false, true})
        for (engine e : recompilers())
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            if (debugger)
                rig.machine().machine().debug_flags |= DEBUG_FLAG_ENABLED;
            // host bytes 0-15 hold 0x10-0x1f: the device's byte at 0x0C100001 is host byte 6
            alignas(8) static u8 host[16];
            for (int i = 0; i < 16; ++i)
                host[i] = u8(0x10 + i);
            rig.cpu().sh2drc_add_fastram(0x0c100000, 0x0c10000f, 1, host);
            // MOV.B @(1,R8),R0; MOV.L @R8,R2; MOV.L R9,@R8; MOV.L @R8,R3
            rig.load_opcodes(CODE, {0x8481, 0x6282, 0x2892, 0x6382, 0xaffe, 0x0009});
            rig.start_at(CODE);
            rig.state().r[8] = 0x0c100000;
            rig.state().r[9] = 0xcafef00d;
            rig.run_slice(100);
            sh_state_record const &s = rig.state();
            if (debugger)
            {
                // the space's RAM is read, and the write lands there
                EXPECT_EQ(s.r[3], 0xcafef00du);
                continue;
            }
            EXPECT_EQ(s.r[0], 0x16u) << engine_name(e);
            EXPECT_EQ(s.r[2], 0x17161514u) << engine_name(e);
            EXPECT_EQ(s.r[3], 0x17161514u) << engine_name(e) << ": the read-only range is not written";
            EXPECT_EQ(rig.program().read_dword(0x0c100000), 0xcafef00du) << "the write reached the space";
        }
}

// Accesses at the first and last addresses an access fits at in the map's RAM and in the board's
// two ranges, past the end, just below the RAM, through a mirror, and off their alignment (the
// space's own rules), from loops that keep the address in a host register: each loop takes its
// addresses from a table. Writes of a long, a word and a byte at each writable address, then
// reads of a long, a word and a byte at each address, summed in R2.
TEST(ShDrcFastRam, AccessesAtTheEndsAndOffAlignmentEqualTheInterpreter)
{
    constexpr u32 END = zelk::test::SH_RIG_RAM_END;
    static constexpr u32 writes[] = {END - 3,     END - 1,      END,        DATA + 0x102,
                                     DATA + 0x21, DATA + 0x103, SH_RIG_RAM, SH_RIG_RAM + 0xffc};
    static constexpr u32 reads[] = {
        SH_RIG_RAM, SH_RIG_RAM + 0xffc, CODE,         END - 3,     END - 1,      END,
        END + 1,    SH_RIG_RAM - 4,     DATA + 0x102, DATA + 0x21, DATA + 0x103, END - 3 + 0xa0000000};
    constexpr u32 WRITE_TABLE = DATA + 0x8000, READ_TABLE = DATA + 0x8100;
    for (device_type type : {std::cref(SH3BE), std::cref(SH4BE), std::cref(SH4LE)})
    {
        bool const big = type != SH4LE;
        auto table = [big](auto const &addresses)
        {
            std::vector<u16> words;
            for (u32 a : addresses)
                words.insert(words.end(), {u16(big ? a >> 16 : a), u16(big ? a : a >> 16)});
            return words;
        };
        program p = with_halt({0x6486, 0x2462, 0x7601, 0x2461, 0x7601, 0x2460, 0x4510, 0x8bf7, // the writes
                               0x6496, 0x6342, 0x323c, 0x6341, 0x323c, 0x6340, 0x323c, 0x4710, 0x8bf6},
                              [](sh_state_record &s)
                              {
                                  s.r[2] = 0;
                                  s.r[5] = std::size(writes);
                                  s.r[6] = 0xcafef00d;
                                  s.r[7] = std::size(reads);
                                  s.r[8] = WRITE_TABLE;
                                  s.r[9] = READ_TABLE;
                              });
        p.pieces = {{WRITE_TABLE, table(writes)}, {READ_TABLE, table(reads)}};
        expect_same_on_every_engine(type, p, "accesses at the ends of the ranges and off alignment");
    }
}

// A tap install, a reset and a state load each empty the cache; with a tap on the space no fast
// path is used, so the tap sees the accesses to fast RAM.
TEST(ShDrcCache, TapResetAndStateLoadEmptyTheCache)
{
    // without fast RAM the read goes through the recompiler's access cache, which has seen the address
    for (engine e : recompilers())
        for (bool fast_ram : {true, false})
        {
            sh_rig rig(SH3BE, engine_options(e));
            translate_at_once(rig);
            address_space &space = rig.program();
            if (fast_ram)
                rig.cpu().sh2drc_add_fastram(SH_RIG_RAM, zelk::test::SH_RIG_RAM_END, 0,
                                             space.get_write_ptr(SH_RIG_RAM));
            rig.load_opcodes(CODE, {0x6182, 0xaffe, 0x0009}); // MOV.L @R8,R1; bra .
            auto run = [&rig]()
            {
                rig.start_at(CODE);
                rig.state().r[8] = DATA;
                rig.run_slice(100);
            };
            run();
            u64 flushes = rig.cpu().drc_cache_flushes();
            int seen = 0;
            memory_passthrough_handler tap =
                space.install_read_tap(DATA & 0x1fffffff, (DATA & 0x1fffffff) + 7, 0, "t",
                                       memory_tap<u64>([&seen](offs_t, u64 &, u64) { ++seen; }));
            run();
            EXPECT_GT(rig.cpu().drc_cache_flushes(), flushes) << engine_name(e) << ": tap";
            EXPECT_GT(seen, 0) << engine_name(e) << ": the tap sees the read" << (fast_ram ? " of fast RAM" : "");
            flushes = rig.cpu().drc_cache_flushes();
            rig.cpu().reset();
            run();
            EXPECT_GT(rig.cpu().drc_cache_flushes(), flushes) << engine_name(e) << ": reset";
            flushes = rig.cpu().drc_cache_flushes();
            save_manager &manager = rig.machine().machine().save();
            manager.allow_registration(false);
            std::vector<u8> state(STATE_HEADER_SIZE + manager.body_size());
            ASSERT_EQ(manager.write_buffer(state.data(), state.size()), STATERR_NONE);
            ASSERT_EQ(manager.read_buffer(state.data(), state.size()), STATERR_NONE);
            run();
            EXPECT_GT(rig.cpu().drc_cache_flushes(), flushes) << engine_name(e) << ": state load";
        }
}

// m_cpu_off uses up the slice with "drc" on; a device in remap mode 2 interprets.
TEST(ShDrcEngine, CpuOffAndRemapModeTwo)
{
    {
        sh_rig rig(SH3BE, engine_options(engine::drc_x64));
        translate_at_once(rig);
        rig.load_opcodes(CODE, {0x7101, 0xaffe, 0x0009});
        rig.start_at(CODE);
        rig.state().m_cpu_off = 1;
        EXPECT_EQ(rig.run_slice(500), 500);
        EXPECT_EQ(rig.state().r[1], 0u);
        EXPECT_EQ(rig.state().pc, CODE);
    }
    zelk::test::sh_rig_state::s_configure_cpu = [](sh34_base_device &cpu) { cpu.set_mmu_remap_mode(2); };
    sh_rig rig(SH4BE, engine_options(engine::drc_x64));
    translate_at_once(rig);
    zelk::test::sh_rig_state::s_configure_cpu = nullptr;
    EXPECT_TRUE(rig.cpu().allow_drc());
    EXPECT_FALSE(rig.cpu().use_drc());
    rig.load_opcodes(CODE, {0x7101, 0xaffe, 0x0009});
    rig.start_at(CODE);
    rig.run_slice(10);
    EXPECT_EQ(rig.state().r[1], 1u);
    EXPECT_EQ(rig.cpu().drc_blocks_translated(), 0u);
}

// The UML log holds each block's description list with the registers each instruction uses and
// changes (starred where no later instruction needs the result), the sequence and validation
// comments and one disassembly comment per instruction, by the device's disassembler (FPU words
// by name on an SH-4).
TEST(ShDrcLog, TheUmlLogShowsDescriptionsAndComments)
{
    // a folder of this process's own: the suite runs under two engines side by side
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("zelk_sh_drc_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path const before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        sh_rig rig(SH4BE,
                   [](emu_options &options)
                   {
                       engine_options(engine::drc_c)(options);
                       options.set_value("drc_log_uml", 1, 151);
                   });
        translate_at_once(rig);
        // MOV #5,R3; FADD FR2,FR1; ADD R2,R1; STS MACL,R3; bra .; nop
        rig.load_opcodes(CODE, {0xe305, 0xf120, 0x312c, 0x031a, 0xaffe, 0x0009});
        rig.start_at(CODE);
        rig.run_slice(20);
    }
    std::filesystem::current_path(before);
    std::ifstream file(folder / "drcuml_sh4be.asm");
    std::string const log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    std::string const start = util::string_format("\nDescriptor list @ %08X\n", CODE);
    EXPECT_NE(log.find(start), std::string::npos) << log;
    auto line = [](u32 pc, char const *flags, char const *text, char const *registers)
    { return util::string_format("%08X [%08X] t:FFFFFFFF f:%s: %-30s%s\n", pc, pc, flags, text, registers); };
    // MOV's R3 is written again before anything reads it: starred
    for (std::string const &expected :
         {line(CODE, "..B.e.V..", "MOV     #$05,R3", "[mod:r3*] "), line(CODE + 2, ".........", "FADD    FR2, FR1", ""),
          line(CODE + 4, ".........", "ADD     R2,R1", "[use:r1,r2] [mod:r1] "),
          line(CODE + 6, ".........", "STS     MACL,R3", "[use:macl] [mod:r3] ")})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << log;
    EXPECT_NE(log.find("-----\n"), std::string::npos);
    EXPECT_NE(log.find("; -------------------------"), std::string::npos);
    EXPECT_NE(log.find(util::string_format("; [Validation for %08X]", CODE)), std::string::npos);
    EXPECT_NE(log.find(util::string_format("; %08X: MOV     #$05,R3", CODE)), std::string::npos) << log;
    EXPECT_NE(log.find(util::string_format("; %08X: FADD    FR2, FR1", CODE + 2)), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown"), std::string::npos) << log;
}

// Descriptions: branch kinds (calls among them), targets, slots and the invalid FPU words.
TEST(ShDrcDescriptions, EdgeWords)
{
    struct row
    {
        u32 pc;
        u16 opcode;
        bool valid;
        u32 branch_flags;
        u32 target;
        u8 slots;
        u32 cycles;
    };
    constexpr u32 NONE = 0xffffffff;
    row const rows[] = {
        {0x1000, 0xaffe, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, 0x1000, 1, 2},             // bra .
        {0x1000, 0x8bfe, true, DESC_BRANCH_COND, 0x1000, 0, 3},                                   // bf .
        {0x1000, 0x8dfe, true, DESC_BRANCH_COND, 0x1000, 1, 2},                                   // bt/s .
        {0x1000, 0x402b, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 1, 1},               // jmp @r0
        {0x1000, 0x412b, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 1, 1},               // jmp @r1
        {0x1000, 0x416b, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 1, 1},               // decodes as JMP
        {0x1000, 0x00cb, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 1, 2},               // decodes as RTS
        {0x1000, 0x0083, true, 0, NONE, 0, 1},                                                    // PREF, no BSRF
        {0x1000, 0xc381, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 0, 8},               // trapa
        {0x1000, 0x002b, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 1, 4},               // rte
        {0x1000, 0xb7ff, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE | DESC_CALL, 0x2002, 1, 2}, // bsr
        {0x1000, 0xb800, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE | DESC_CALL, 0x0004, 1, 2},
        {0x1000, 0x430b, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE | DESC_CALL, NONE, 1, 1}, // jsr @r3
        {0x1000, 0x0303, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE | DESC_CALL, NONE, 1, 1}, // bsrf r3
        {0x1000, 0x0323, true, DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE, NONE, 1, 2},             // braf r3
        {0x1000, 0xf7fd, false, 0, NONE, 0, 1},
        {0x1000, 0xfffd, false, 0, NONE, 0, 1},
        {0x1000, 0xf3cd, false, 0, NONE, 0, 1},
        {0x1000, 0xf2dd, false, 0, NONE, 0, 1},
        {0x1000, 0xf3fd, true, 0, NONE, 0, 1},
        {0x1000, 0x0082, true, 0, NONE, 0, 1},
    };
    for (row const &r : rows)
    {
        opcode_desc desc;
        desc.pc = desc.phys_pc = r.pc;
        bool const valid = sh4_frontend::describe_opcode(desc, r.opcode);
        SCOPED_TRACE(util::string_format("%04X", r.opcode));
        EXPECT_EQ(valid, r.valid);
        if (!valid)
            continue;
        EXPECT_EQ(desc.flags & (DESC_BRANCH_ALWAYS | DESC_BRANCH_COND | DESC_END_SEQUENCE | DESC_CALL), r.branch_flags);
        EXPECT_EQ(desc.target_pc, r.target);
        EXPECT_EQ(desc.delay_slots, r.slots);
        EXPECT_EQ(desc.skip_slots, r.slots);
        EXPECT_EQ(desc.length, 2);
        EXPECT_EQ(desc.cycles, r.cycles);
    }
}

// The fetch drops the region bits below 0xE0000000 and keeps the on-chip area as it is, on both
// byte orders.
TEST(ShDrcDescriptions, FetchAddresses)
{
    sh_rig rig(SH3BE);
    std::vector<u32> fetched;
    auto fetch = [&fetched](u32 address)
    {
        fetched.push_back(address);
        return u16(0x0009);
    };
    sh4be_frontend const big(rig.cpu(), fetch, 64, 256, 64);
    sh4_frontend const little(rig.cpu(), fetch, 64, 256, 64);
    for (sh_frontend const *frontend :
         {static_cast<sh_frontend const *>(&big), static_cast<sh_frontend const *>(&little)})
    {
        fetched.clear();
        EXPECT_EQ(frontend->read_word(0xa0001000), 0x0009);
        frontend->read_word(0x8c000100);
        frontend->read_word(0xdffffffe);
        frontend->read_word(0xe0000000);
        frontend->read_word(0xfffff000);
        EXPECT_EQ(fetched, (std::vector<u32>{0x00001000, 0x0c000100, 0x1ffffffe, 0xe0000000, 0xfffff000}));
    }
}

TEST(ShDrcDescriptions, EveryWordDescribes)
{
    for (u32 word = 0; word < 0x10000; ++word)
    {
        opcode_desc desc;
        desc.pc = desc.phys_pc = 0x0c001000;
        bool const valid = sh4_frontend::describe_opcode(desc, u16(word));
        bool const invalid =
            (word >> 12) == 0xf && ((word & 0xff) == 0xcd || (word & 0xff) == 0xdd || word == 0xf7fd || word == 0xfffd);
        ASSERT_EQ(valid, !invalid) << std::hex << word;
        ASSERT_EQ(desc.delay_slots, desc.skip_slots) << std::hex << word;
    }
}

// Every word at a fixed pc against a model of the description tables in Python (validity, flags,
// cycles, slots, target, the register words 0 and 1 read and written), field by field.
class ShDrcDescriptionModel : public zelk::test::TempDirTest
{
};

TEST_F(ShDrcDescriptionModel, EveryWordMatchesTheTables)
{
    ZELK_REQUIRE_TOOL("python3");
    constexpr u32 PC = 0x0c001000;
    std::string lines;
    for (u32 word = 0; word < 0x10000; ++word)
    {
        opcode_desc desc;
        desc.pc = desc.phys_pc = PC;
        bool const valid = sh4_frontend::describe_opcode(desc, u16(word));
        u32 const flags = ((desc.flags & DESC_BRANCH_ALWAYS) ? 0x01 : 0) |
                          ((desc.flags & DESC_BRANCH_COND) ? 0x02 : 0) | ((desc.flags & DESC_END_SEQUENCE) ? 0x04 : 0) |
                          ((desc.flags & DESC_MODE_CHANGE) ? 0x08 : 0) | ((desc.flags & DESC_READS_MEMORY) ? 0x10 : 0) |
                          ((desc.flags & DESC_WRITES_MEMORY) ? 0x20 : 0);
        lines +=
            util::string_format("%X %X %X %X %X %X %X %X %X\n", valid ? 1 : 0, flags, desc.cycles, desc.delay_slots,
                                desc.target_pc, desc.regs_in[0], desc.regs_in[1], desc.regs_out[0], desc.regs_out[1]);
    }
    zelk::test::write_file(tmp("descriptions.txt"), lines);
    auto const verdict = zelk::test::run_command(
        std::string(ZELK_PYTHON3) + " " +
        zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/sh_desc_model.py") + " " +
        zelk::test::shell_quote(tmp("descriptions.txt")) + util::string_format(" %X", PC));
    ASSERT_EQ(verdict.status, 0) << verdict.out;
    EXPECT_EQ(verdict.out.substr(0, verdict.out.find("\n", verdict.out.find("out1"))),
              "valid 0\nflags 0\ncycles 0\nslots 0\ntarget 0\nin0 0\nin1 0\nout0 0\nout1 0")
        << verdict.out;
}

} // anonymous namespace

namespace
{

// Every word that neither branches nor ends a sequence, once from the same state on the
// interpreter (its threaded dispatch through the table of forms) and on each recompiler
// translating at once (native code, or the decoders' own switches for the bodies it calls): the
// registers and the data the word can reach agree. A word sits alone before a loop of its own.
TEST(ShInterpForms, EveryWordAgreesWithTheRecompiler)
{
    constexpr u32 WORDS = SH_RIG_RAM + 0x100000; // 8 bytes a word: the word, BRA to itself, NOP
    constexpr u32 REACH = 0x2000;                // the data the registers point into
    std::vector<u16> code;
    code.reserve(0x10000 * 4);
    for (u32 word = 0; word < 0x10000; ++word)
        code.insert(code.end(), {u16(word), 0xaffe, 0x0009, 0x0009});
    std::mt19937 random(61);
    std::vector<u8> data(REACH);
    for (u8 &byte : data)
        byte = u8(random());
    struct engine_rig
    {
        engine e;
        std::unique_ptr<sh_rig> rig;
        u8 *data;
    };
    std::vector<engine_rig> rigs;
    for (engine e : std::vector<engine>{engine::interpreter, engine::drc_c, engine::drc_x64})
    {
        if (e != engine::interpreter && std::find(recompilers().begin(), recompilers().end(), e) == recompilers().end())
            continue;
        auto rig = std::make_unique<sh_rig>(SH4BE, engine_options(e));
        rig->program().set_log_unmapped(false);
        rig->cpu().set_drc_hot_threshold(1);
        rig->load_opcodes(WORDS, code);
        rig->start_at(WORDS, SH_RIG_RAM, 0x40000000);
        u8 *const host = static_cast<u8 *>(rig->program().get_write_ptr(DATA));
        rigs.push_back(engine_rig{e, std::move(rig), host});
    }
    ASSERT_GT(rigs.size(), 1u);
    int compared = 0;
    for (u32 word = 0; word < 0x10000; ++word)
    {
        opcode_desc desc;
        desc.pc = desc.phys_pc = WORDS + 8 * word;
        if (!sh4_frontend::describe_opcode(desc, u16(word)) ||
            (desc.flags & (DESC_BRANCH_ALWAYS | DESC_BRANCH_COND | DESC_END_SEQUENCE)))
            continue;
        std::vector<std::vector<u32>> results;
        for (engine_rig &r : rigs)
        {
            sh_state_record &s = r.rig->state();
            std::memcpy(r.data, data.data(), REACH);
            for (u32 i = 0; i < 16; ++i)
                s.r[i] = i == 0 ? 0x24 : DATA + 0x100 * i;
            for (u32 i = 0; i < 16; ++i)
            {
                s.m_fr[i] = 0x3f800000 + (word & 0xff) * 0x1234 + i * 0x10000;
                s.m_xf[i] = 0x40000000 + i * 0x8000;
            }
            s.gbr = DATA;
            s.mach = 0x7ffe0000 + word;
            s.macl = 0x12345678;
            s.pr = DATA + 0x40;
            s.m_fpul = 0x4000 + word;
            // both precisions, by the word's low bit
            s.m_fpscr = (word & 1) ? 0x00080001 : 0x00040001;
            s.m_fpu_pr = word & 1;
            s.m_fpu_sz = 0;
            s.sr = 0x40000000;
            s.m_delay = 0;
            s.pc = WORDS + 8 * word;
            // (the FPU's fatal forms, FLOAT and FTRC on an odd pair, end the machine: left out)
            if (r.e == engine::interpreter)
            {
                try
                {
                    r.rig->run_slice(12);
                }
                catch (emu_fatalerror const &)
                {
                    break;
                }
            }
            else
                r.rig->run_slice(12);
            std::vector<u32> out(s.r, s.r + 16);
            out.insert(out.end(), {s.sr, s.gbr, s.vbr, s.mach, s.macl, s.pr, s.m_fpul, s.m_fpscr, s.m_ssr, s.m_spc});
            out.insert(out.end(), s.m_fr, s.m_fr + 16);
            out.insert(out.end(), s.m_xf, s.m_xf + 16);
            for (u32 a = 0; a < REACH; a += 4)
                out.push_back(u32(r.data[a]) | u32(r.data[a + 1]) << 8 | u32(r.data[a + 2]) << 16 |
                              u32(r.data[a + 3]) << 24);
            results.push_back(std::move(out));
        }
        if (results.empty())
            continue;
        for (std::size_t k = 1; k < rigs.size(); ++k)
            ASSERT_EQ(results[0], results[k])
                << util::string_format("word %04X: interpreter against ", word) << engine_name(rigs[k].e);
        ++compared;
    }
    // the words left out are the branches, the sequence ends, the invalid and the fatal ones
    EXPECT_GT(compared, 50000);
}

} // anonymous namespace
