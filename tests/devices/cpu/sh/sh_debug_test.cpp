// The debugger on the SH: a guest program built by the SH cross tools, stepped, run to points and
// watched on the interpreter and on both recompilers; qemu-user's executed PCs, binutils'
// listing and symbols judge where it stops. A memory window and the console on the on-chip
// register bytes that hold no register.
#include "tests/support/sh/shrig.h"

#include "emu/debug/debugbuf.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "emu/memory/emumem.h"
#include "emu/debug/express.h"
#include "emu/machine.h"
#include "emu/debug/points.h"

#include "tests/support/debugrig.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace zelk::test;

namespace
{

// The guest as the cross tools built it: its image, its symbols and its listing.
struct guest_program
{
    std::vector<u8> image;
    std::map<std::string, u32> symbols;
    struct row
    {
        std::string bytes; // as objdump prints them, in memory order
        std::string mnemonic;
    };
    std::map<u32, row> listing;

    bool is(u32 pc, std::set<std::string> const &mnemonics) const
    {
        auto const found = listing.find(pc);
        return found != listing.end() && mnemonics.count(found->second.mnemonic);
    }
    bool delayed(u32 pc) const
    {
        return is(pc, {"bra", "bsr", "braf", "bsrf", "jmp", "jsr", "rts", "rte", "bt/s", "bf/s", "bt.s", "bf.s"});
    }
    bool conditional(u32 pc) const { return is(pc, {"bt", "bf", "bt/s", "bf/s", "bt.s", "bf.s"}); }
    bool call(u32 pc) const { return is(pc, {"jsr", "bsr", "bsrf"}); }
};

// The guests: "debug" (assembly, every branch form) and "debug_c" (compiled C).
std::string guest_base(bool big, std::string const &name = "debug")
{
    return std::string(ZELK_SH_GUEST_DIR) + "/" + name + (big ? "_big" : "_little");
}

guest_program const &guest(bool big, std::string const &name = "debug")
{
    static std::map<std::string, guest_program> programs;
    std::string const base = guest_base(big, name);
    auto const found = programs.find(base);
    if (found != programs.end())
        return found->second;
    guest_program &p = programs[base];
    std::ifstream file(base + ".bin", std::ios::binary);
    p.image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::istringstream nm(run_command("sh4-linux-gnu-nm " + shell_quote(base + ".elf")).out);
    for (std::string line; std::getline(nm, line);)
    {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name)
            p.symbols[name] = u32(std::stoul(address, nullptr, 16));
    }
    std::istringstream dump(run_command("sh4-linux-gnu-objdump -d " + shell_quote(base + ".elf")).out);
    std::regex const row(R"(^\s*([0-9a-f]+):\t([0-9a-f]{2} [0-9a-f]{2})\s*\t(\S+))");
    for (std::string line; std::getline(dump, line);)
    {
        std::smatch m;
        if (std::regex_search(line, m, row))
            p.listing[u32(std::stoul(m[1], nullptr, 16))] = {m[2], m[3]};
    }
    return p;
}

// qemu-user's executed PCs, one instruction a block.
std::vector<u32> qemu_pcs(bool big, std::string const &name = "debug")
{
    temp_folder folder;
    std::string const log = folder / "exec.log";
    run_command(std::string(big ? "qemu-sh4eb" : "qemu-sh4") + " -singlestep -d exec,nochain -D " + shell_quote(log) +
                " " + shell_quote(guest_base(big, name) + ".elf"));
    std::vector<u32> pcs;
    std::istringstream lines(read_file(log));
    std::regex const trace(R"(^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/)");
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (std::regex_search(line, m, trace))
            pcs.push_back(u32(std::stoul(m[1], nullptr, 16)));
    }
    return pcs;
}

enum class engine
{
    INTERPRETER,
    DRC_C,
    DRC_X64
};

char const *engine_name(engine e)
{
    return e == engine::INTERPRETER ? "interpreter" : e == engine::DRC_C ? "drc_c" : "drc_x64";
}

// The options of a machine with the debugger on, on the engine.
std::function<void(emu_options &)> debugger_on(engine e)
{
    return [e](emu_options &options)
    {
        options.set_value("debug", 1, 151);
        options.set_value("drc", e == engine::INTERPRETER ? 0 : 1, 151);
        options.set_value("drc_use_c", e == engine::DRC_C ? 1 : 0, 151);
    };
}

// One stop as a front end sees it.
struct stop
{
    u32 pc;
    u64 totalcycles;
    u64 cycles;
    std::vector<std::string> lines;
    bool operator==(stop const &that) const
    {
        return pc == that.pc && totalcycles == that.totalcycles && cycles == that.cycles;
    }
};

// The SH rig with the debugger on, the guest loaded, and a scripted front end: at each stop the
// next action runs; without one the machine runs on to the guest's exit.
class debug_session
{
public:
    using action = std::function<void(debug_session &, device_debug &)>;

    debug_session(device_type type, engine e, std::string const &name = "debug")
        : m_big(&type == &SH3BE || &type == &SH4BE), m_name(name), m_rig(type, debugger_on(e), false)
    {
        m_rig.start();
        m_rig.program().set_log_unmapped(false);
        m_rig.load(SH_RIG_RAM, guest(m_big, m_name).image);
        m_rig.start_at(SH_RIG_RAM, SH_RIG_RAM, 0x40000000);
        m_mark = lines().size();
        m_rig.machine().osd().on_wait_for_debugger = [this](device_t &device, bool)
        {
            symbol_table &symbols = device.debug()->symtable();
            std::vector<std::string> const all = lines();
            stops.push_back({u32(m_rig.cpu().pcbase()), symbols.value("totalcycles"), symbols.value("cycles"),
                             std::vector<std::string>(all.begin() + std::ptrdiff_t(m_mark), all.end())});
            m_mark = all.size();
            if (m_script && !m_script(*this, *device.debug()))
                m_script = nullptr;
            if (!m_script)
                device.debug()->go();
        };
    }

    sh_rig &rig() noexcept { return m_rig; }
    device_debug &debug() { return *m_rig.cpu().debug(); }
    guest_program const &program() const { return guest(m_big, m_name); }
    std::vector<std::string> lines() { return console_lines(m_rig.machine().machine()); }

    // The script runs at each stop until it gives false; then the guest runs to its exit.
    void run(std::function<bool(debug_session &, device_debug &)> script)
    {
        m_script = std::move(script);
        std::string failure;
        EXPECT_TRUE(m_rig.run_to_exit(20'000'000, &failure)) << failure;
    }
    std::vector<u32> pcs() const
    {
        std::vector<u32> result;
        for (stop const &s : stops)
            result.push_back(s.pc);
        return result;
    }

    std::vector<stop> stops;

private:
    bool m_big;
    std::string m_name;
    sh_rig m_rig;
    std::size_t m_mark = 0;
    std::function<bool(debug_session &, device_debug &)> m_script;
};

std::vector<engine> const ENGINES = {engine::INTERPRETER, engine::DRC_C, engine::DRC_X64};

bool have_tools()
{
    return require_tool("qemu-sh4eb") && require_tool("sh4-linux-gnu-objdump") && require_tool("sh4-linux-gnu-nm");
}

} // namespace

// 2,000 single steps from the entry: the PCs qemu-user executes (delay slots, which it may run
// inside their branch's block, matched against the listing), the same cycle counts and history
// on every engine.
TEST(ShDebug, SingleStepsFollowQemu)
{
    if (!have_tools())
        return;
    for (auto const &[name, big] : std::vector<std::pair<std::string, bool>>{
             {"debug", true}, {"debug", false}, {"debug_c", true}, {"debug_c", false}})
    {
        SCOPED_TRACE(name + (big ? " big" : " little"));
        ASSERT_FALSE(guest(big, name).image.empty()) << "the SH cross tools build the guest";
        std::vector<u32> const reference = qemu_pcs(big, name);
        ASSERT_GT(reference.size(), 2000u);
        std::vector<stop> first;
        for (engine const e : ENGINES)
        {
            SCOPED_TRACE(engine_name(e));
            debug_session session(big ? SH3BE : SH3LE, e, name);
            std::vector<u32> history;
            session.run(
                [&history](debug_session &s, device_debug &d)
                {
                    if (s.stops.size() >= 2000)
                    {
                        for (int i = 0; i < 256; ++i)
                            history.push_back(d.history_pc(-i).first);
                        return false;
                    }
                    d.single_step(1);
                    return true;
                });
            ASSERT_GE(session.stops.size(), 2000u);
            session.stops.resize(2000);
            std::vector<u32> const ours = session.pcs();
            std::size_t q = 0;
            for (std::size_t i = 0; i < ours.size(); ++i)
            {
                if (q < reference.size() && ours[i] == reference[q])
                {
                    ++q;
                    continue;
                }
                ASSERT_TRUE(i > 0 && session.program().delayed(ours[i - 1]) && ours[i] == ours[i - 1] + 2)
                    << "step " << i << ": " << std::hex << ours[i] << " where qemu runs " << reference[q];
            }
            for (stop const &s : session.stops)
                EXPECT_TRUE(s.lines.empty()) << std::hex << s.pc;
            // The history holds the last 256 instructions; the counts agree between engines.
            ASSERT_EQ(history.size(), 256u);
            for (int i = 0; i < 256; ++i)
                EXPECT_EQ(history[std::size_t(i)], ours[ours.size() - 1 - std::size_t(i)]) << i;
            if (first.empty())
                first = session.stops;
            else
                EXPECT_TRUE(session.stops == first) << "cycles or PCs differ from the interpreter's";
        }
    }
}

// Each call of main's first rounds stepped over stops after its slot, the called code run
// uncounted; out of a function, the step stops at the caller's next instruction.
TEST(ShDebug, SteppingOverCallsAndOutOfFunctions)
{
    if (!have_tools())
        return;
    struct row
    {
        std::string guest;
        std::size_t calls;
        // Where a step out from this stop ends, or 0 to step on.
        std::function<u32(guest_program const &, u32, device_debug &)> out;
    };
    row const rows[] = {
        // Within count_bt's loop, called by main's BSR: out to main, after the call's slot.
        {"debug", 5,
         [](guest_program const &p, u32 pc, device_debug &)
         { return pc == p.symbols.at("count_bt") + 2 ? p.symbols.at("round") + 12 : 0; }},
        // In fact, entered by its own recursive call with more recursion below: out to the
        // return address.
        {"debug_c", 12,
         [](guest_program const &p, u32 pc, device_debug &d)
         {
             u32 const fact = p.symbols.at("fact"), pr = u32(d.symtable().value("pr"));
             return pc == fact && d.symtable().value("r4") >= 2 && pr - 4 >= fact && pr - 4 < p.symbols.at("main") ? pr
                                                                                                                   : 0;
         }},
    };
    for (row const &r : rows)
        for (engine const e : ENGINES)
        {
            SCOPED_TRACE(r.guest + " " + engine_name(e));
            debug_session session(SH3BE, e, r.guest);
            guest_program const &p = session.program();
            std::vector<std::pair<u32, u32>> overs; // (the call, where the step stopped)
            bool stepped_over = false;
            u32 out = 0;
            session.run(
                [&](debug_session &s, device_debug &d)
                {
                    u32 const pc = s.stops.back().pc;
                    if (stepped_over)
                        overs.back().second = pc;
                    stepped_over = false;
                    if (out)
                        return false;
                    // Calls from main (crt0's call of main itself runs the program).
                    if (overs.size() < r.calls && p.call(pc) && pc >= p.symbols.at("main"))
                    {
                        overs.emplace_back(pc, 0);
                        stepped_over = true;
                        d.single_step_over(1);
                        return true;
                    }
                    if (overs.size() == r.calls && (out = r.out(p, pc, d)) != 0)
                    {
                        d.single_step_out();
                        return true;
                    }
                    d.single_step(1);
                    return true;
                });
            ASSERT_EQ(overs.size(), r.calls);
            for (auto const &[call, stopped] : overs)
                EXPECT_EQ(stopped, call + 4) << std::hex << call; // after the call's slot
            ASSERT_NE(out, 0u);
            EXPECT_EQ(session.stops.back().pc, out);
        }
}

TEST(ShDebug, RunningToSymbolsBranchesAndExceptions)
{
    if (!have_tools())
        return;
    for (engine const e : ENGINES)
    {
        SCOPED_TRACE(engine_name(e));
        debug_session steps(SH3BE, e);
        steps.run(
            [](debug_session &s, device_debug &d)
            {
                if (s.stops.size() >= 400)
                    return false;
                d.single_step(1);
                return true;
            });
        guest_program const &p = steps.program();
        std::vector<u32> const seq = steps.pcs();
        // Branch stepping steps over calls: it starts within count_bt, whose loop is closed by
        // BT. Where it stops: the instruction after the first BT there that is taken (or not).
        u32 const first = p.symbols.at("count_bt"), last = p.symbols.at("count_bf");
        auto const after_branch = [&](bool taken)
        {
            std::size_t i = 0;
            while (i < seq.size() && seq[i] != first)
                ++i;
            for (; i + 2 < seq.size(); ++i)
            {
                if (seq[i] < first || seq[i] >= last || !p.conditional(seq[i]))
                    continue;
                bool const slot = p.delayed(seq[i]);
                u32 const next = seq[i + (slot ? 2 : 1)];
                u32 const fallthrough = seq[i] + (slot ? 4 : 2);
                if ((next != fallthrough) == taken)
                    return next;
            }
            return u32(0);
        };

        for (bool const taken : {true, false})
        {
            SCOPED_TRACE(taken);
            debug_session session(SH3BE, e);
            session.run(
                [taken, first](debug_session &s, device_debug &d)
                {
                    if (s.stops.size() == 1)
                        d.go(first);
                    else if (s.stops.size() == 2)
                        d.go_branch(taken, "");
                    else
                        return false;
                    return true;
                });
            ASSERT_GE(session.stops.size(), 3u);
            EXPECT_NE(after_branch(taken), 0u);
            EXPECT_EQ(session.stops[2].pc, after_branch(taken));
        }

        u32 const target = p.symbols.at("count_bts");
        debug_session to(SH3BE, e);
        to.run(
            [target](debug_session &s, device_debug &d)
            {
                if (s.stops.size() > 1)
                    return false;
                d.go(target);
                return true;
            });
        ASSERT_GE(to.stops.size(), 2u);
        EXPECT_EQ(to.stops[1].pc, target);
        EXPECT_EQ(to.stops[1].lines, std::vector<std::string>{util::string_format(
                                         "Stopped at temporary breakpoint %X on CPU ':maincpu'", target)});

        // TRAPA: on the test machine an exception (qemu-user takes it as a system call).
        u32 trapa = 0;
        for (auto const &[address, row] : p.listing)
            if (row.mnemonic == "trapa" && address > p.symbols.at("_crt_main") && !trapa)
                trapa = address;
        debug_session ex(SH3BE, e);
        ex.run(
            [](debug_session &s, device_debug &d)
            {
                if (s.stops.size() > 1)
                    return false;
                d.go_exception(0x160, "");
                return true;
            });
        ASSERT_GE(ex.stops.size(), 2u);
        EXPECT_EQ(ex.stops[1].pc, SH_RIG_RAM + 0x100); // the vector
        EXPECT_EQ(ex.stops[1].lines, std::vector<std::string>{util::string_format(
                                         "Stopped on exception (CPU ':maincpu', exception 160, PC=%X)", trapa)});
    }
}

// The points on the guest, with python3's model of the program: each round enters fact with 3
// once and adds its number to the counter.
TEST(ShDebug, PointsOnTheGuest)
{
    if (!have_tools() || !require_tool("python3"))
        return;
    auto const model = run_command(shell_quote(ZELK_PYTHON3) + " -c " +
                                   shell_quote("total = 0\n"
                                               "for n in range(20, 0, -1):\n"
                                               "    total += n\n"
                                               "    print('%08X' % total)\n"));
    ASSERT_EQ(model.status, 0);
    std::vector<std::string> counter_values;
    std::istringstream values(model.out);
    for (std::string line; std::getline(values, line);)
        counter_values.push_back(line);
    ASSERT_EQ(counter_values.size(), 20u);

    for (engine const e : ENGINES)
    {
        SCOPED_TRACE(engine_name(e));
        guest_program const &p = guest(true);
        {
            debug_session session(SH3BE, e);
            session.debug().breakpoint_set(p.symbols.at("fact"), "r4 == 3");
            session.run(
                [](debug_session &, device_debug &d)
                {
                    d.go();
                    return true;
                });
            ASSERT_EQ(session.stops.size(), 21u); // the start, then one hit a round
            for (std::size_t i = 1; i < session.stops.size(); ++i)
            {
                EXPECT_EQ(session.stops[i].pc, p.symbols.at("fact"));
                EXPECT_EQ(session.stops[i].lines, std::vector<std::string>{"Stopped at breakpoint 1"});
            }
        }
        {
            debug_session session(SH3BE, e);
            u32 const counter = p.symbols.at("counter");
            u32 const store = p.symbols.at("add_counter") + 6;
            session.debug().watchpoint_set(session.rig().program(), read_or_write::WRITE, counter, 4);
            std::vector<std::string> data;
            session.run(
                [&data](debug_session &s, device_debug &d)
                {
                    if (s.stops.size() > 1)
                        data.push_back(util::string_format(
                            "%08X", s.rig().machine().machine().debugger().cpu().global_symtable().value("wpdata")));
                    d.go();
                    return true;
                });
            EXPECT_EQ(data, counter_values);
            ASSERT_EQ(session.stops.size(), 21u);
            EXPECT_EQ(session.stops[1].lines,
                      std::vector<std::string>{util::string_format(
                          "Stopped at watchpoint 1 writing %s to %08X (PC=%08X)", counter_values[0], counter, store)});
        }
        {
            // The exit's TRAPA.
            debug_session session(SH3BE, e);
            // Taken in privileged mode.
            session.debug().exceptionpoint_set(0x160, "(sr & 40000000) == 0");
            int const index = session.debug().exceptionpoint_set(0x160, "(sr & 40000000) != 0");
            session.run(
                [](debug_session &, device_debug &d)
                {
                    d.go();
                    return true;
                });
            ASSERT_EQ(session.stops.size(), 2u);
            ASSERT_EQ(session.stops[1].lines.size(), 1u);
            EXPECT_TRUE(session.stops[1].lines[0].starts_with(
                util::string_format("Stopped at exception point %X (CPU ':maincpu', PC=", index)));
        }
    }
}

// The compiled guest against python3's model of its C source: a breakpoint on fact entered with
// 3 hits once in each round that reaches it, with the counter as the rounds before left it; a
// watchpoint on the counter stops at each store with the value written.
TEST(ShDebug, PointsOnTheCompiledGuest)
{
    if (!have_tools() || !require_tool("python3"))
        return;
    auto const model = run_command(shell_quote(ZELK_PYTHON3) + " -c " +
                                   shell_quote("M = 0xffffffff\n"
                                               "def fact(n):\n"
                                               "    return 1 if n <= 1 else n * fact(n - 1) & M\n"
                                               "def mix(v, count):\n"
                                               "    for i in range(count):\n"
                                               "        v = ((v << 1) ^ (v >> 3) ^ i) & M\n"
                                               "    return v\n"
                                               "seed, counter = 1, 5\n"
                                               "for r in range(40):\n"
                                               "    seed = mix(seed, r & 7)\n"
                                               "    if r % 6 >= 3:\n"
                                               "        print('bp %08X' % counter)\n"
                                               "    counter = (counter + fact(r % 6) + (seed & 15)) & M\n"
                                               "    print('wp %08X' % counter)\n"));
    ASSERT_EQ(model.status, 0);
    std::vector<std::string> hits, writes;
    std::istringstream values(model.out);
    for (std::string line; std::getline(values, line);)
        (line.starts_with("bp ") ? hits : writes).push_back(line.substr(3));
    ASSERT_EQ(hits.size(), 19u); // the rounds whose fact reaches 3
    ASSERT_EQ(writes.size(), 40u);

    for (engine const e : ENGINES)
    {
        SCOPED_TRACE(engine_name(e));
        guest_program const &p = guest(true, "debug_c");
        u32 const counter = p.symbols.at("counter");
        {
            debug_session session(SH3BE, e, "debug_c");
            session.debug().breakpoint_set(p.symbols.at("fact"), "r4 == 3");
            std::vector<std::string> seen;
            session.run(
                [&](debug_session &s, device_debug &d)
                {
                    if (s.stops.size() > 1)
                    {
                        EXPECT_EQ(s.stops.back().pc, p.symbols.at("fact"));
                        EXPECT_EQ(s.stops.back().lines, std::vector<std::string>{"Stopped at breakpoint 1"});
                        seen.push_back(util::string_format(
                            "%08X", parsed_expression(d.symtable(), util::string_format("d@%x", counter)).execute()));
                    }
                    d.go();
                    return true;
                });
            EXPECT_EQ(seen, hits);
        }
        {
            debug_session session(SH3BE, e, "debug_c");
            session.debug().watchpoint_set(session.rig().program(), read_or_write::WRITE, counter, 4);
            std::vector<std::string> data;
            std::regex const message(
                R"(^Stopped at watchpoint 1 writing ([0-9A-F]{8}) to ([0-9A-F]{8}) \(PC=([0-9A-F]{8})\)$)");
            session.run(
                [&](debug_session &s, device_debug &d)
                {
                    if (s.stops.size() > 1)
                    {
                        data.push_back(util::string_format(
                            "%08X", s.rig().machine().machine().debugger().cpu().global_symtable().value("wpdata")));
                        std::smatch m;
                        EXPECT_EQ(s.stops.back().lines.size(), 1u);
                        if (!s.stops.back().lines.empty() && std::regex_match(s.stops.back().lines[0], m, message))
                        {
                            EXPECT_EQ(m[1].str(), data.back());
                            EXPECT_EQ(u32(std::stoul(m[2], nullptr, 16)), counter);
                            // The writing instruction, as binutils lists it.
                            EXPECT_TRUE(p.is(u32(std::stoul(m[3], nullptr, 16)), {"mov.l"})) << m[3];
                        }
                        else
                            ADD_FAILURE() << "no watchpoint message";
                    }
                    d.go();
                    return true;
                });
            EXPECT_EQ(data, writes);
        }
    }
}

// The disassembly buffer walks the guest as binutils lists it.
TEST(ShDebug, DisassemblyBufferFollowsObjdump)
{
    if (!have_tools())
        return;
    for (bool const big : {true, false})
    {
        SCOPED_TRACE(big ? "big" : "little");
        sh_rig rig(big ? SH3BE : SH3LE);
        guest_program const &p = guest(big);
        rig.load(SH_RIG_RAM, p.image);
        debug_disasm_buffer buffer(rig.cpu());
        u32 const start = p.symbols.at("main");
        u32 const end = p.symbols.at("fact_address");
        int checked = 0;
        for (u32 pc = start; pc < end;)
        {
            auto const row = p.listing.find(pc);
            ASSERT_NE(row, p.listing.end()) << std::hex << pc;
            std::string text;
            offs_t next, size;
            u32 info;
            buffer.disassemble(pc, text, next, size, info);
            EXPECT_EQ(size, 2u);
            EXPECT_EQ(next, pc + 2);
            // objdump prints the bytes in memory order; the unit is one 16-bit word.
            std::string const &bytes = row->second.bytes;
            std::string const word =
                big ? bytes.substr(0, 2) + bytes.substr(3, 2) : bytes.substr(3, 2) + bytes.substr(0, 2);
            std::string unit = buffer.data_to_string(pc, size, true);
            for (char &c : unit)
                c = char(std::tolower(u8(c)));
            EXPECT_EQ(unit, word) << std::hex << pc;
            EXPECT_EQ(buffer.pc_to_string(pc), util::string_format("%08X", pc));
            pc = next;
            ++checked;
        }
        EXPECT_GT(checked, 50);
    }
}

// The dasm command over the guest: binutils' objdump judges every line's address, bytes and
// instruction; without opcodes a line loses only its byte column; a comment shows on its line.
TEST(ShDebug, DasmListingAgreesWithObjdump)
{
    if (!have_tools())
        return;
    for (bool const big : {true, false})
    {
        SCOPED_TRACE(big ? "big" : "little");
        debug_session session(big ? SH3BE : SH3LE, engine::INTERPRETER);
        guest_program const &p = session.program();
        u32 const start = p.symbols.at("main");
        u32 const end = p.symbols.at("fact_address");
        u32 const commented = start + 6;
        temp_folder folder;
        std::string const with = folder / "with.txt", without = folder / "without.txt";
        std::string const theirs = folder / "objdump.txt";
        debugger_console &console = session.rig().machine().machine().debugger().console();
        std::size_t const mark = session.lines().size();
        console.execute_command(util::string_format("// %X,judged here", commented), false);
        console.execute_command(util::string_format("dasm %s,%X,%X", with, start, end - start), false);
        console.execute_command(util::string_format("dasm %s,%X,%X,0", without, start, end - start), false);
        std::vector<std::string> const printed = session.lines();
        EXPECT_EQ(std::vector<std::string>(printed.begin() + std::ptrdiff_t(mark), printed.end()),
                  (std::vector<std::string>{"Data dumped successfully", "Data dumped successfully"}));

        // The image as loaded, listed as the all-opcodes comparison lists its words.
        ASSERT_EQ(run_command(std::string("sh4-linux-gnu-objdump -D -b binary -m sh3 ") + (big ? "-EB" : "-EL") +
                              util::string_format(" --adjust-vma=0x%X ", SH_RIG_RAM) +
                              shell_quote(guest_base(big) + ".bin") + " > " + shell_quote(theirs))
                      .status,
                  0);
        auto const verdict =
            run_command(std::string(ZELK_PYTHON3) + " " +
                        shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/devices/cpu/sh/dasm_listing_judge.py") +
                        " " + shell_quote(with) + " " + shell_quote(theirs) + (big ? " big" : " little"));
        ASSERT_EQ(verdict.status, 0) << verdict.out;
        EXPECT_EQ(verdict.out, util::string_format("checked %d differing 0\n", int(end - start) / 2));

        std::vector<std::string> on, off;
        std::istringstream on_file(read_file(with)), off_file(read_file(without));
        for (std::string line; std::getline(on_file, line);)
            on.push_back(line);
        for (std::string line; std::getline(off_file, line);)
            off.push_back(line);
        ASSERT_EQ(on.size(), off.size());
        int comments = 0;
        for (std::size_t i = 0; i < on.size(); ++i)
        {
            // "ADDRESS: UNIT REST" and "ADDRESS: REST".
            ASSERT_GE(on[i].size(), 15u) << on[i];
            EXPECT_EQ(on[i].substr(0, 10), util::string_format("%08X: ", start + 2 * u32(i)));
            EXPECT_EQ(on[i].substr(14, 1), " ");
            EXPECT_EQ(off[i], on[i].substr(0, 10) + on[i].substr(15)) << i;
            if (on[i].find(" // ") != std::string::npos)
            {
                ++comments;
                EXPECT_EQ(on[i].substr(0, 8), util::string_format("%08X", commented));
                EXPECT_TRUE(on[i].ends_with(" // judged here")) << on[i];
            }
        }
        EXPECT_EQ(comments, 1);
    }
}

// A stop within a translated block: the PC moved, code rewritten, a watchpoint over code and one
// set while stopped; CURPC in P1 code.
TEST(ShDebug, TheRecompilerAfterAStop)
{
    for (engine const e : ENGINES)
    {
        SCOPED_TRACE(engine_name(e));
        sh_rig rig(SH3BE, debugger_on(e), false);
        rig.start();
        u32 const code = SH_RIG_RAM + 0x1000;
        // 00 add #1,r1; 02 add #1,r1; 04 add #1,r1; 06 add #1,r1; 08 bra 08; 0A nop
        // 20 add #16,r2; 22 bra 22; 24 nop
        rig.load_opcodes(code, {0x7101, 0x7101, 0x7101, 0x7101, 0xaffe, 0x0009});
        rig.load_opcodes(code + 0x20, {0x7210, 0xaffe, 0x0009});
        // ROM: 2000 add #1,r5; 2002 add #1,r5; 2004 bra 2004; 2006 nop, written directly.
        static u16 rom[0x10];
        rig.program().install_ram_generic(0x2000, 0x201f, 0, 0, read_or_write::READ, rom);
        parsed_expression(rig.cpu().debug()->symtable(), "rd@2000 = 75017501, rd@2004 = affe0009").execute();
        rig.start_at(code | 0x80000000, SH_RIG_RAM, 0x40000000); // in P1
        sh_state_record &s = rig.state();
        std::vector<u32> curpcs;
        int stops = 0;
        std::vector<std::string> lines;
        rig.machine().osd().on_wait_for_debugger = [&](device_t &device, bool)
        {
            device_debug &d = *device.debug();
            symbol_table &symbols = d.symtable();
            curpcs.push_back(u32(rig.cpu().pcbase()));
            lines = console_lines(rig.machine().machine());
            switch (stops++)
            {
            case 0:
                d.go(code + 2);
                break;
            case 1:
                // Rewrite the next instructions (mov #$55,r3; mov #$66,r4), then step over them.
                parsed_expression(symbols, util::string_format("w@%x = e355", code + 4)).execute();
                parsed_expression(symbols, util::string_format("rw@%x = e466", code + 6)).execute();
                d.single_step(3);
                break;
            case 2:
                // Elsewhere: the PC moved while stopped, and a watchpoint over code set.
                parsed_expression(symbols, util::string_format("curpc = %x", code + 0x20)).execute();
                d.watchpoint_set(rig.program(), read_or_write::READ, code + 0x22, 2);
                d.single_step(1);
                break;
            case 3:
                d.go(code + 0x100);
                break; // stopped by the fetch of the watched instruction
            case 4:
                // Into the ROM, where the next instruction is rewritten once its block is translated.
                d.watchpoint_clear_all();
                parsed_expression(symbols, "curpc = 80002000").execute();
                d.single_step(1);
                break;
            case 5:
                parsed_expression(symbols, "rw@2002 = e677").execute(); // mov #$77,r6
                d.single_step(1);
                break;
            default:
                d.go(code + 0x100);
                break; // never reached
            }
        };
        attotime target = rig.machine().machine().time();
        for (int i = 0; i < 50 && stops < 7; ++i)
        {
            target += attotime::from_usec(100);
            rig.machine().run_until(target);
        }
        EXPECT_GE(stops, 7);
        ASSERT_GE(curpcs.size(), 4u);
        EXPECT_EQ(curpcs[0], code); // the hook's form, in P1 code too
        EXPECT_EQ(curpcs[1], code + 2);
        EXPECT_EQ(curpcs[2], code + 8);
        EXPECT_EQ(s.r[3], 0x55u);
        EXPECT_EQ(s.r[4], 0x66u);
        EXPECT_EQ(s.r[1], 2u);
        EXPECT_EQ(curpcs[3], code + 0x22);
        EXPECT_EQ(s.r[2], 0x10u);
        // The fetch of the watched instruction stopped the CPU, with the instruction's address.
        bool fetched = false;
        for (std::string const &line : lines)
            fetched = fetched || line.starts_with("Stopped at watchpoint 1 reading");
        EXPECT_TRUE(fetched);
        // The opcode written into the ROM ran in place of the translated one.
        ASSERT_GE(curpcs.size(), 7u);
        EXPECT_EQ(curpcs[5], 0x2002u);
        EXPECT_EQ(curpcs[6], 0x2004u);
        EXPECT_EQ(s.r[5], 1u);
        EXPECT_EQ(s.r[6], 0x77u);
    }
}

// What is asked for while the guest runs, here by a write tap in the middle of a store as a
// device's handler would, holds from the next instruction on every engine: a breakpoint or a
// temporary one there or a step stops before it runs, a breakpoint on the storing instruction
// only when it comes round again. The totals read within the store are those of its start.
TEST(ShDebug, PointsAndStepsAskedForWhileRunning)
{
    u32 const code = SH_RIG_RAM + 0x1000, data = SH_RIG_RAM + 0x2000;
    struct row
    {
        char const *name;
        std::function<void(device_debug &)> ask;
        u32 stop_pc;
        u32 adds; // the additions run before the stop
        std::vector<std::string> lines;
    };
    row const rows[] = {
        {"breakpoint at the next instruction",
         [&](device_debug &d) { d.breakpoint_set(code + 4); },
         code + 4,
         0,
         {"Stopped at breakpoint 1"}},
        {"temporary breakpoint",
         [&](device_debug &d) { d.go(code + 4); },
         code + 4,
         0,
         {"Stopped at temporary breakpoint"}},
        {"step", [](device_debug &d) { d.single_step(1); }, code + 4, 0, {}},
        {"breakpoint at the store",
         [&](device_debug &d) { d.breakpoint_set(code + 2); },
         code + 2,
         2,
         {"Stopped at breakpoint 1"}},
    };
    for (row const &r : rows)
        for (engine const e : ENGINES)
        {
            SCOPED_TRACE(std::string(r.name) + " on " + engine_name(e));
            sh_rig rig(SH3BE, debugger_on(e), false);
            rig.start();
            // 00 mov #5,r0; 02 mov.l r0,@r8; 04 add #1,r1; 06 add #1,r1; 08 bra 02; 0A nop
            rig.load_opcodes(code, {0xe005, 0x2802, 0x7101, 0x7101, 0xaffb, 0x0009});
            rig.start_at(code, SH_RIG_RAM, 0x40000000);
            sh_state_record &s = rig.state();
            s.r[8] = data;
            device_debug &debug = *rig.cpu().debug();
            u64 total = ~u64(0), last = ~u64(0);
            bool asked = false;
            memory_passthrough_handler const tap =
                rig.program().install_write_tap(data, data + 7, 0, "ask",
                                                [&](offs_t, u64 &, u64)
                                                {
                                                    if (std::exchange(asked, true))
                                                        return;
                                                    total = debug.symtable().value("totalcycles");
                                                    last = debug.symtable().value("lastinstructioncycles");
                                                    r.ask(debug);
                                                });
            std::vector<u32> stops;
            std::vector<std::string> lines;
            std::size_t mark = 0;
            u32 adds = ~0u;
            rig.machine().osd().on_wait_for_debugger = [&](device_t &device, bool)
            {
                stops.push_back(u32(rig.cpu().pcbase()));
                if (stops.size() == 1)
                    mark = console_lines(rig.machine().machine()).size();
                else
                {
                    lines = console_lines_since(rig.machine().machine(), mark);
                    adds = s.r[1];
                    device.debug()->breakpoint_clear_all();
                }
                device.debug()->go(code + 0x100); // never reached
            };
            attotime target = rig.machine().machine().time();
            for (int i = 0; i < 20 && stops.size() < 2; ++i)
            {
                target += attotime::from_usec(10);
                rig.machine().run_until(target);
            }
            ASSERT_TRUE(asked);
            ASSERT_EQ(stops.size(), 2u);
            EXPECT_EQ(stops[0], code); // the first stop, at the start
            EXPECT_EQ(stops[1], r.stop_pc);
            EXPECT_EQ(adds, r.adds);
            ASSERT_EQ(lines.size(), r.lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i)
                EXPECT_TRUE(lines[i].starts_with(r.lines[i])) << lines[i];
            EXPECT_EQ(total, 1u); // the store starts after the MOV's cycle
            EXPECT_EQ(last, 1u);
        }
}

// Between slices of every length, one instruction long to many, the totals are those of the
// last instruction hooked: its start, and the cycles of the one before it (a BRA costs two).
TEST(ShDebug, TotalsBetweenSlicesAreTheLastInstructions)
{
    u32 const code = SH_RIG_RAM + 0x1000;
    for (engine const e : ENGINES)
    {
        SCOPED_TRACE(engine_name(e));
        sh_rig rig(SH3BE, debugger_on(e), false);
        rig.start();
        // 00 add #1,r1; 02 add #1,r1; 04 bra 00; 06 add #1,r2
        rig.load_opcodes(code, {0x7101, 0x7101, 0xaffc, 0x7201});
        rig.start_at(code, SH_RIG_RAM, 0x40000000);
        rig.machine().machine().debugger().cpu().set_execution_running();
        device_debug &debug = *rig.cpu().debug();
        auto const cost = [&](offs_t pc) { return pc == code + 4 ? 2u : 1u; };
        attotime target = rig.machine().machine().time();
        for (u64 const cycles : {3, 1, 2, 1, 3, 1, 1, 5, 7, 1, 50, 2, 1})
        {
            target += attotime::from_ticks(cycles, SH_RIG_CLOCK);
            rig.machine().run_until(target);
            ASSERT_TRUE(debug.history_pc(-1).second);
            u64 const total = rig.cpu().total_cycles();
            EXPECT_EQ(debug.symtable().value("totalcycles"), total - cost(debug.history_pc(0).first)) << total;
            EXPECT_EQ(debug.symtable().value("lastinstructioncycles"), cost(debug.history_pc(-1).first)) << total;
        }
    }
}

// A trace of the guest: its addresses are qemu-user's executed PCs; with loops folded, each
// repeat of an address already twice among the last 64 written goes into the summary line; traced
// over, a call is written and the trace goes on after its slot.
TEST(ShDebug, TracesFollowQemu)
{
    if (!have_tools())
        return;
    std::vector<u32> const reference = qemu_pcs(true);
    guest_program const &p = guest(true);
    auto const traced = [](engine e, bool loops, bool over)
    {
        temp_folder folder;
        std::string const path = folder / "trace.txt";
        debug_session session(SH3BE, e);
        session.run(
            [&](debug_session &, device_debug &d)
            {
                d.trace(std::make_unique<std::ofstream>(path), over, loops, false, "");
                return false;
            });
        std::vector<std::string> lines;
        std::istringstream text(read_file(path));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    };
    auto const addresses = [](std::vector<std::string> const &lines)
    {
        std::vector<u32> result;
        for (std::string const &line : lines)
            if (line.size() > 10 && line[8] == ':')
                result.push_back(u32(std::stoul(line.substr(0, 8), nullptr, 16)));
        return result;
    };
    for (engine const e : ENGINES)
    {
        SCOPED_TRACE(engine_name(e));
        // Unfolded, up to the exit's system call: the first instruction ran as the one stopped at.
        std::vector<u32> const all = addresses(traced(e, false, false));
        std::size_t q = 1, checked = 0;
        for (std::size_t i = 0; i < all.size() && all[i] != SH_RIG_RAM + 0x100; ++i, ++checked)
        {
            if (q < reference.size() && all[i] == reference[q])
            {
                ++q;
                continue;
            }
            ASSERT_TRUE(i > 0 && p.delayed(all[i - 1]) && all[i] == all[i - 1] + 2)
                << "line " << i << ": " << std::hex << all[i] << " where qemu runs " << reference[q];
        }
        EXPECT_GT(checked, 3000u);

        // Folded: the rule applied to the unfolded addresses gives the folded trace.
        std::vector<std::string> const folded = traced(e, true, false);
        std::vector<std::string> expected;
        std::vector<u32> history(64, 0);
        std::size_t next = 0;
        int repeats = 0;
        std::vector<u32> const written = addresses(folded);
        std::size_t w = 0;
        for (u32 const pc : all)
        {
            if (std::count(history.begin(), history.end(), pc) > 1)
            {
                ++repeats;
                continue;
            }
            if (repeats)
            {
                expected.push_back("");
                expected.push_back(util::string_format("   (loops for %d instructions)", repeats));
                expected.push_back("");
            }
            repeats = 0;
            next = (next + 1) % 64;
            history[next] = pc;
            ASSERT_LT(w, written.size());
            EXPECT_EQ(written[w++], pc);
            expected.push_back(folded[expected.size()]);
        }
        EXPECT_EQ(folded, expected);
        EXPECT_LT(folded.size(), all.size());

        // Traced over: crt0's call of main, then the instruction after its slot.
        std::vector<u32> const over = addresses(traced(e, false, true));
        u32 call = p.symbols.at("_crt_main");
        while (!p.call(call))
            call += 2;
        auto const at = std::find(over.begin(), over.end(), call);
        ASSERT_NE(at, over.end());
        ASSERT_NE(at + 1, over.end());
        EXPECT_EQ(*(at + 1), call + 4);
    }
}

// The SH-3's register bytes that hold no register, as a front end's memory window in 1-byte mode
// and the console show and change them: each access answers and the guest runs on to its exit.
TEST(ShDebug, MemoryWindowAndConsoleOnUnusedRegisterBytes)
{
    if (!have_tools())
        return;
    debug_session session(SH3BE, engine::INTERPRETER);
    std::string before, after;
    std::vector<std::string> printed;
    session.run(
        [&](debug_session &s, device_debug &d)
        {
            running_machine &machine = s.rig().machine().machine();
            auto &view =
                dynamic_cast<debug_view_memory &>(*machine.debug_view().alloc_view(VIEW_TYPE_MEMORY, nullptr, nullptr));
            view.set_data_format(debug_view_memory::HEX_8_BIT);
            view.set_visible_size({80, 1});
            view.set_expression("4000000");
            auto row = [&view]
            {
                std::string text;
                for (s32 x = 0; x < view.visible_size().x; ++x)
                    text += char(view.cells()[std::size_t(x)].ch);
                return text;
            };
            before = row();
            debugger_console &console = machine.debugger().console();
            for (char const *command : {"b@4000005 = 5a", "print b@4000005", "print b@fffffe91"})
                console.execute_command(command, true);
            after = row();
            printed = s.lines();
            machine.debug_view().free_view(view);
            d.go();
            return false;
        });
    EXPECT_NE(before.find("04000000  00 00 00 00 00 00 00 00 "), std::string::npos) << before;
    EXPECT_NE(after.find("04000000  00 00 00 00 00 5A 00 00 "), std::string::npos) << after;
    std::vector<std::string> const answers = {">b@4000005 = 5a", ">print b@4000005", "5A", ">print b@fffffe91", "0"};
    ASSERT_GE(printed.size(), answers.size());
    EXPECT_EQ(std::vector<std::string>(printed.end() - std::ptrdiff_t(answers.size()), printed.end()), answers);
    EXPECT_EQ(session.rig().rig().m_exit_code, std::optional<u32>(0));
}
