// The SH-3/SH-4 device layer: types, reset, debugger state, save items, the run loop, LDTLB, the
// code cache and the texts the devices write.
#include "tests/support/sh/shrig.h"

#include "emu/devfind.h"
#include "emu/machine.h"
#include "tests/support/outputcapture.h"
#include "emu/save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;

// Instantiates the device finder for the four concrete classes, so that all its members must
// compile, then checks the devices through a rig. Most tests build a rig, place opcodes at CODE,
// set PC with start_at, step, and compare registers, on-chip words or the captured log. Others
// compare whole lists, such as the debugger entries and save items, where order counts as much as
// content. The last tests use the code cache directly and then tie its first allocation to the
// processor's state record.
template class device_finder<sh3_device, false>;
template class device_finder<sh3_device, true>;
template class device_finder<sh3be_device, false>;
template class device_finder<sh3be_device, true>;
template class device_finder<sh4_device, false>;
template class device_finder<sh4_device, true>;
template class device_finder<sh4be_device, false>;
template class device_finder<sh4be_device, true>;

namespace
{

constexpr u32 CODE = SH_RIG_RAM + 0x1000;

TEST(ShTypes, RecordsCreatorsAndByteOrders)
{
    struct type_case
    {
        device_type type;
        char const *shortname, *fullname;
        bool big;
        int cpu_type;
    };
    type_case const cases[] = {{SH3LE, "sh3le", "Hitachi SH-3 (little)", false, CPU_TYPE_SH3},
                               {SH3BE, "sh3be", "Hitachi SH-3 (big)", true, CPU_TYPE_SH3},
                               {SH4LE, "sh4le", "Hitachi SH-4 (little)", false, CPU_TYPE_SH4},
                               {SH4BE, "sh4be", "Hitachi SH-4 (big)", true, CPU_TYPE_SH4}};
    for (type_case const &c : cases)
    {
        SCOPED_TRACE(c.shortname);
        EXPECT_STREQ(c.type.shortname(), c.shortname);
        EXPECT_STREQ(c.type.fullname(), c.fullname);
        EXPECT_STREQ(c.type.source(), "src/devices/cpu/sh/sh4");
        sh_rig rig(c.type);
        // Addresses are compared, not contents: the device must refer to the very type record that
        // created it.
        EXPECT_EQ(&rig.cpu().type(), &c.type);
        EXPECT_EQ(rig.cpu().big_endian(), c.big);
        EXPECT_EQ(rig.cpu().cpu_type(), c.cpu_type);
        EXPECT_EQ(rig.program().endianness(), c.big ? endianness_t::big : endianness_t::little);
        EXPECT_EQ(rig.program().data_width(), 64);
        EXPECT_EQ(rig.program().addr_width(), 32);
        // This one is an ASSERT because the next line dereferences the pointer.
        ASSERT_NE(rig.cpu().space_ptr(2), nullptr);
        EXPECT_EQ(rig.cpu().space_ptr(2)->addr_width(), 8);
    }
    // Registered one after another in this order.
    EXPECT_EQ(SH3LE.next(), &SH3BE);
    EXPECT_EQ(SH3BE.next(), &SH4LE);
    EXPECT_EQ(SH4LE.next(), &SH4BE);
    // The temporary rig lives until the end of the full expression, so its configuration outlasts
    // the create call. typeid on the dereferenced result gives the dynamic class the creator
    // chose.
    EXPECT_EQ(typeid(*SH3BE.create(sh_rig(SH3BE).machine().config(), "x", nullptr, 1)), typeid(sh3be_device));
}

TEST(ShTypes, AFinderOfAnotherClassWarns)
{
    sh_rig rig(SH3BE);
    // The tag exists but holds an SH-3, so the lookup must fail on the class alone and say so in a
    // warning.
    required_device<sh4_device> finder(rig.machine().root(), "maincpu");
    zelk::test::output_capture out;
    EXPECT_FALSE(finder.findit(nullptr));
    EXPECT_NE(
        out.warnings().find("Device 'maincpu' found but is of incorrect type (actual type is Hitachi SH-3 (big))\n"),
        std::string::npos)
        << out.warnings();
}

TEST(ShDevice, ResetState)
{
    for (device_type type : {std::cref(SH3BE), std::cref(SH4LE)})
    {
        SCOPED_TRACE(type.shortname());
        // The rig is built unstarted and then taken by hand through memory setup, device start and
        // reset, in that order, so the values checked below are the ones reset left behind.
        sh_rig rig(type, {}, false);
        rig.machine().machine().memory().initialize();
        rig.machine().start_all_devices();
        rig.machine().root().reset();
        sh_state_record &s = rig.state();
        EXPECT_EQ(s.pc, 0xa0000000u);
        // Bits 30, 29 and 28 are MD, RB and BL, and 0xf0 is an interrupt mask of 15, which the
        // flag text below shows as well.
        EXPECT_EQ(s.sr, 0x700000f0u);
        // Bit 18 flushes denormals to zero and the low bits 01 select rounding toward zero.
        EXPECT_EQ(s.m_fpscr, 0x00040001u);
        EXPECT_EQ(s.m_fpu_pr, 0);
        EXPECT_EQ(s.m_fpu_sz, 0);
        EXPECT_EQ(rig.cpu().state_string(STATE_GENFLAGS), "MD RB BL    ..15..  ") << "in its %20s";
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(rig.cpu().timer_register(i), 0xffffffffu) << i;
        EXPECT_EQ(rig.cpu().onchip()[0x390f], rig.cpu().cpu_type() == CPU_TYPE_SH4 ? 9u : 0u);
        EXPECT_TRUE(rig.cpu().rtc_timer()->enabled());
        // No emulated time has passed since reset, so the full period of 1/128 second is still to
        // run.
        EXPECT_EQ(rig.cpu().rtc_timer()->remaining(), attotime::from_hz(128));
    }
}

TEST(ShDevice, StateEntriesInOrder)
{
    sh_rig rig(SH4BE);
    // The vector is in registration order, not index order: DBR has index 6 but comes after
    // CURFLAGS. Both order and index are compared, so adding an entry in the middle means changing
    // this list.
    std::vector<std::pair<int, std::string>> expected = {{1, "PC"},  {2, "SR"},   {3, "PR"},  {4, "GBR"},
                                                         {5, "VBR"}, {7, "MACH"}, {8, "MACL"}};
    for (int i = 0; i < 16; ++i)
        expected.emplace_back(9 + i, "R" + std::to_string(i));
    expected.emplace_back(25, "EA");
    expected.emplace_back(79, "SP");
    expected.emplace_back(STATE_GENFLAGS, "CURFLAGS");
    expected.emplace_back(6, "DBR");
    // Bank b starts at 26 + 8b, so R3 of bank 1 is 26 + 8 + 3 = 37 and the last entry is 41.
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 8; ++i)
            expected.emplace_back(26 + 8 * b + i, "R" + std::to_string(i) + " BK " + std::to_string(b));
    // The numbering goes on from the banks: these five take 42 to 46, FR0 to FR15 take 47 to 62,
    // and XF0 to XF15 take 63 to 78, just below SP at 79.
    int index = 42;
    for (char const *name : {"SPC", "SSR", "SGR", "FPSCR", "FPUL"})
        expected.emplace_back(index++, name);
    for (int i = 0; i < 16; ++i)
        expected.emplace_back(47 + i, "FR" + std::to_string(i));
    for (int i = 0; i < 16; ++i)
        expected.emplace_back(63 + i, "XF" + std::to_string(i));
    expected.emplace_back(STATE_GENPC, "GENPC");
    expected.emplace_back(STATE_GENPCBASE, "CURPC");
    std::vector<std::pair<int, std::string>> actual;
    for (auto const &entry : rig.cpu().state_entries())
        actual.emplace_back(entry->index(), entry->symbol());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(rig.cpu().state_find_entry(79)->symbol(), std::string("SP"));
}

TEST(ShDevice, SaveItemsInRegistrationOrder)
{
    sh_rig rig(SH4BE);
    struct item
    {
        std::string name;
        u32 size, count;
        int index;
        // The defaulted comparison covers all four fields, so an item that only changes its
        // element size or count fails too.
        bool operator==(item const &) const = default;
    };
    std::vector<item> expected;
    auto add = [&expected](std::string name, u32 size, u32 count = 1, int index = 0) {
        expected.push_back({std::move(name), size, count, index});
    };
    for (char const *n : {"pc", "sr", "pr", "gbr", "vbr", "mach", "macl"})
        add(std::string("m_sh2_state->") + n, 4);
    add("m_sh2_state->r", 4, 16);
    for (char const *n :
         {"ea", "m_delay", "pending_irq", "pending_nmi", "irqline", "evec", "irqsr", "target", "internal_irq_level"})
        add(std::string("m_sh2_state->") + n, 4);
    add("m_sh2_state->sleep_mode", 1);
    add("m_sh2_state->icount", 4);
    for (char const *n : {"m_spc", "m_ssr", "m_sgr", "m_fpscr"})
        add(std::string("m_sh2_state->") + n, 4);
    for (char const *n : {"m_rbnk", "m_fr", "m_xf"})
        add(std::string("m_sh2_state->") + n, 4, 16);
    for (char const *n : {"m_cpu_off", "m_pending_irq", "m_test_irq", "m_fpul", "m_dbr"})
        add(std::string("m_sh2_state->") + n, 4);
    add("m_exception_priority", 4, 128);
    add("m_exception_requesting", 4, 128);
    add("m_irq_line_state", 1, 17);
    add("m_m", 4, 0x4000);
    for (char const *n :
         {"TSTR",  "TCNT0", "TCNT1", "TCNT2", "TCR0",    "TCR1",    "TCR2",    "TCOR0",   "TCOR1", "TCOR2", "TOCR",
          "TCPR2", "IPRA",  "IPRC",  "SAR0",  "SAR1",    "SAR2",    "SAR3",    "DAR0",    "DAR1",  "DAR2",  "DAR3",
          "CHCR0", "CHCR1", "CHCR2", "CHCR3", "DMATCR0", "DMATCR1", "DMATCR2", "DMATCR3", "DMAOR"})
        add(std::string("m_SH4_") + n, 4);
    add("m_nmi_line_state", 1);
    for (char const *n : {"m_sh2_state->m_frt_input", "m_irln", "m_internal_irq_level", "m_internal_irq_vector",
                          "m_refresh_timer_base"})
        add(n, 4);
    for (char const *n : {"m_dma_timer_active", "m_dma_source", "m_dma_destination", "m_dma_count", "m_dma_wordsize",
                          "m_dma_source_increment", "m_dma_destination_increment", "m_dma_mode"})
        add(n, 4, 4);
    for (char const *n : {"m_sh2_state->m_fpu_sz", "m_sh2_state->m_fpu_pr", "m_ioport16_pullup", "m_ioport16_direction",
                          "m_ioport4_pullup", "m_ioport4_direction"})
        add(n, 4);
    add("m_sh4_mmu_enabled", 1);
    add("m_sh3internal_upper", 4, 3072);
    add("m_sh3internal_lower", 4, 4096);
    add("m_pcfsel", 4);
    add("m_pcflushes", 4, 16);
    // Each of the 64 UTLB entries saves its 12 fields one by one, 768 items in all. The name holds
    // a literal "[i]", so only the index tells one entry from another.
    for (int i = 0; i < 64; ++i)
        for (auto const &[n, size] : std::vector<std::pair<char const *, u32>>{{"ASID", 1},
                                                                               {"VPN", 4},
                                                                               {"V", 1},
                                                                               {"PPN", 4},
                                                                               {"PSZ", 1},
                                                                               {"SH", 1},
                                                                               {"C", 1},
                                                                               {"PPR", 1},
                                                                               {"D", 1},
                                                                               {"WT", 1},
                                                                               {"SA", 1},
                                                                               {"TC", 1}})
            add(std::string("m_utlb[i].") + n, size, 1, i);

    std::vector<item> actual;
    for (auto const &entry : rig.machine().machine().save().entries())
    {
        // Names are paths, and only the part after the last slash is kept. A name with no slash
        // would be taken whole, since npos + 1 wraps to 0.
        std::string const &full = entry->name();
        // The memory system's blocks of the device's spaces come first; they are not the core's.
        if (entry->device() != &rig.cpu() || full.compare(full.rfind('/') + 1, 2, "m_") != 0)
            continue;
        // Multiplying by the block count flattens nested arrays, so the list above gives totals of
        // elements whatever the dimensions.
        actual.push_back({full.substr(full.rfind('/') + 1), entry->typesize(), entry->typecount() * entry->blockcount(),
                          entry->index()});
    }
    // The execute interface and the device base register theirs after the device's start.
    ASSERT_GT(actual.size(), expected.size());
    // The item right after the last expected one must be this one, so an extra core item at the
    // end is caught even when all the earlier ones match. The assertion above makes the index
    // valid.
    EXPECT_EQ(actual[expected.size()].name, "m_suspend");
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << i << " " << actual[i].name << " / " << expected[i].name;
}

TEST(ShDevice, TheDrcOptionChoosesTheEngine)
{
    for (int drc : {0, 1})
    {
        // The option has to be set through the rig's options callback, because the device picks
        // its engine while it starts.
        sh_rig rig(SH3BE, [drc](emu_options &options) { options.set_value("drc", drc, 151); });
        EXPECT_EQ(rig.cpu().allow_drc(), drc != 0);
        EXPECT_EQ(rig.cpu().use_drc(), drc != 0);
        // MOV #5,R1 must give the same register value on both engines.
        rig.load_opcodes(CODE, {0xe105});
        rig.start_at(CODE);
        rig.step();
        EXPECT_EQ(rig.state().r[1], 5u);
    }
}

TEST(ShDevice, FetchesWithTheMmuBitSet)
{
    // The little-endian devices fetch through the data accessors while the bit is set, the
    // big-endian ones through the cache; with no translation yet both run the same code.
    for (device_type type : {std::cref(SH4LE), std::cref(SH4BE)})
    {
        SCOPED_TRACE(type.shortname());
        sh_rig rig(type);
        rig.load_opcodes(CODE, {0xe105, 0xe207});
        rig.cpu().set_mmu_enabled(1);
        rig.start_at(CODE);
        rig.step();
        // Adding 0xa0000000 fetches the second instruction, MOV #7,R2, through the upper area of
        // the address map, which leads to the same memory. R2 = 7 shows that the address was
        // folded back while the bit was set.
        rig.start_at(CODE + 2 + 0xa0000000);
        rig.step();
        EXPECT_EQ(rig.state().r[1], 5u);
        EXPECT_EQ(rig.state().r[2], 7u);
    }
}

TEST(ShDevice, AnOffProcessorEatsTheSlice)
{
    sh_rig rig(SH4BE);
    rig.load_opcodes(CODE, {0xe105});
    rig.start_at(CODE);
    rig.state().m_cpu_off = 1;
    // The whole budget of 100 cycles is reported as used although nothing ran, so PC stays put. A
    // smaller result would leave the scheduler with time still owed.
    EXPECT_EQ(rig.run_slice(100), 100);
    EXPECT_EQ(rig.state().pc, CODE);
}

TEST(ShDevice, DebuggerEntries)
{
    sh_rig rig(SH4BE);
    sh_state_record &s = rig.state();
    s.m_fpu_pr = 1;
    s.m_fr[1] = std::bit_cast<u32>(1.5f);
    // With PR = 1 the two words of each pair are stored swapped, so entry 47, FR0, reads m_fr[1].
    EXPECT_EQ(rig.cpu().state_string(47), "3FC00000 1.500000        ") << "in its %25s";
    rig.cpu().set_state_int(48, 0x40000000); // FR1 writes word 0 under PR = 1
    EXPECT_EQ(s.m_fr[0], 0x40000000u);
    // XF15 is entry 78 and lands in word 14 by the same swap, 15 ^ 1 = 14.
    rig.cpu().set_state_int(63 + 15, 7);
    EXPECT_EQ(s.m_xf[14], 7u);
    // A pending delayed branch must be dropped when the debugger moves PC, or the next step would
    // still jump to the old target. Both the generic PC entry and entry 1 have to do this.
    s.m_delay = 0x1234;
    rig.cpu().set_state_int(STATE_GENPC, CODE);
    EXPECT_EQ(s.pc, CODE);
    EXPECT_EQ(s.m_delay, 0u);
    s.pc = 0xac001000;
    // Reading the generic PC drops the area bits at the top, so 0xac001000 comes back as
    // 0x0c001000, while s.pc keeps its full value.
    EXPECT_EQ(rig.cpu().state_int(STATE_GENPC), 0x0c001000u);
    s.m_delay = 0x1234;
    rig.cpu().set_state_int(1, CODE);
    EXPECT_EQ(s.m_delay, 0u);
}

TEST(ShDevice, LdtlbFillsTheEntryMmucrNames)
{
    sh_rig rig(SH4BE);
    auto &m = rig.cpu().onchip();
    // LDTLB takes the entry number from bits 10 to 15 of this register, here 63, the last of the
    // 64 entries.
    m[sh4_register_index(0xff000010)] = 63 << 10;           // MMUCR.URC
    m[sh4_register_index(0xff000000)] = 0x12345c00 | 0x42;  // PTEH: VPN, ASID
    // The nine low bits are all set, so the single-bit fields read 1 and the two-bit fields PSZ
    // and PPR read 3.
    m[sh4_register_index(0xff000004)] = 0x0abcd000 | 0x1ff; // PTEL
    // 0xd is binary 1101: the low three bits give SA = 5 and bit 3 gives TC = 1.
    m[sh4_register_index(0xff000034)] = 0xd;                // PTEA
    rig.load_opcodes(CODE, {0x0038});
    rig.start_at(CODE);
    // The log is compared as a whole at the end, so messages from setup have to go first.
    rig.machine().clear_log();
    rig.step();
    // The rig hands out the base class common to both families, and the UTLB is reached through
    // the SH-4 class. A cast of a reference throws if the device is of another class.
    sh4_utlb const &e = dynamic_cast<sh4_base_device &>(rig.cpu()).utlb(63);
    EXPECT_EQ(e.ASID, 0x42);
    // The shift drops the ASID bits: 0x12345c42 >> 10 is 0x48d17.
    EXPECT_EQ(e.VPN, 0x12345c42u >> 10);
    EXPECT_EQ(e.PPN, (0x0abcd1ffu >> 10) & 0x7ffff);
    EXPECT_EQ(e.V, 1);
    EXPECT_EQ(e.PSZ, 3);
    EXPECT_EQ(e.PPR, 3);
    EXPECT_EQ(e.C, 1);
    EXPECT_EQ(e.D, 1);
    EXPECT_EQ(e.SH, 1);
    EXPECT_EQ(e.WT, 1);
    EXPECT_EQ(e.SA, 5);
    EXPECT_EQ(e.TC, 1);
    EXPECT_EQ(rig.machine().log(), std::vector<std::string>{"[:maincpu] using LDTLB to replace UTLB entry 3f\n"});
}

TEST(ShDevice, OnChipRegistersStoreUnderTheMask)
{
    sh_rig rig(SH4BE);
    rig.program().write_dword(0xff000038, 0x12345678); // QACR0
    // On a big-endian bus address + 2 is the low half of the word, so 0x12345678 becomes
    // 0x1234abcd and the high half survives.
    rig.program().write_word(0xff00003a, 0xabcd);
    EXPECT_EQ(rig.cpu().onchip()[sh4_register_index(0xff000038)], 0x1234abcdu);
    EXPECT_EQ(rig.program().read_dword(0xff000038), 0x1234abcdu);
    sh_rig rig3(SH3BE);
    rig3.program().write_dword(0xffffffd0, 0x55);
    // This goes to the lower block at word 0x200 / 4 = 0x80, while the address before it goes to
    // the upper block, which is counted from 0xffffd000.
    rig3.program().write_dword(0x04000200, 0x66);
    EXPECT_EQ(rig3.cpu().sh3_upper()[(0xffffffd0 - 0xffffd000) / 4], 0x55u);
    EXPECT_EQ(rig3.program().read_dword(0xffffffd0), 0x55u);
    // An unlisted lower word is stored but reads 0.
    EXPECT_EQ(rig3.cpu().sh3_lower()[0x80], 0x66u);
    EXPECT_EQ(rig3.program().read_dword(0x04000200), 0u);
}

TEST(ShDevice, InternalRamMirrors)
{
    sh_rig rig(SH4BE);
    rig.program().write_dword(0x1c000010, 0x11);
    // The two addresses differ only by 0x1000, and the read must find the word just written.
    EXPECT_EQ(rig.program().read_dword(0x1c001010), 0x11u);
    rig.program().write_dword(0xe0000008, 0x22);
    // 0xe3ffffc8 and 0xe0000008 agree in their low six bits, both giving offset 8, so they must
    // name the same word.
    EXPECT_EQ(rig.program().read_dword(0xe3ffffc8), 0x22u);
}

// Messages: each action and the exact text it raises or logs.
TEST(ShTexts, EveryMessage)
{
    // Runs the action and returns the text of the fatal error it raises. An action that raises
    // none gives "(nothing)", which matches no expected text; other exception types pass through.
    auto fatal = [](std::function<void()> const &action) -> std::string
    {
        try
        {
            action();
        }
        catch (emu_fatalerror const &error)
        {
            return error.what();
        }
        return "(nothing)";
    };
    {
        sh_rig rig(SH3BE);
        EXPECT_EQ(fatal([&] { rig.set_input(INPUT_LINE_NMI, ASSERT_LINE); }), "SH3 NMI Unimplemented\n");
        EXPECT_EQ(fatal([&] { rig.cpu().set_frt_input(1); }), "sh4_set_frt_input uses m_m[] with SH3\n");
        // Source 43 given a level by hand reaches its missing INTEVT2 code.
        rig.cpu().set_exception_priority(EXC_HUDI, rig.cpu().exception_priority(EXC_HUDI) | (5 << 8));
        rig.load_opcodes(CODE, {0x0009});
        rig.start_at(CODE);
        rig.cpu().sh4_exception_request(EXC_HUDI);
        EXPECT_EQ(fatal([&] { rig.step(); }), "sh3_intevt2_exception_codes unpopulated for exception 2b\n");
        // The request is still pending after the error, so it is withdrawn before the next step,
        // which would otherwise raise the same error again.
        rig.cpu().sh4_exception_unrequest(EXC_HUDI);

        rig.machine().clear_log();
        rig.load_opcodes(CODE, {0x0038});
        rig.start_at(CODE);
        rig.step();
        EXPECT_EQ(rig.machine().log(), std::vector<std::string>{"[:maincpu] unhandled LDTLB for this CPU type\n"});
    }
    {
        // The RTC tick after reset logs once on the SH-3 and stays idle.
        sh_rig rig(SH3BE);
        rig.load_opcodes(CODE, {0xaffe, 0x0009});
        rig.start_at(CODE);
        rig.machine().clear_log();
        // Two periods of 1/128 second, about 7.8 ms each, fit into 20 ms, so a single log line
        // shows that the first tick did not rearm the timer.
        rig.machine().run_until(rig.machine().machine().scheduler().time() + attotime::from_msec(20));
        EXPECT_EQ(rig.machine().log(),
                  std::vector<std::string>{"[:maincpu] sh4_rtc_timer_callback uses m_m[] with SH3\n"});
        // The timer may be disabled or left enabled with no expiry; either counts as idle.
        EXPECT_FALSE(rig.cpu().rtc_timer()->enabled() && !rig.cpu().rtc_timer()->expire().is_never());
    }
    {
        // A DMA channel running when the NMI comes: its activity flag arrives through a state.
        sh_rig rig(SH4BE);
        save_manager &save = rig.machine().machine().save();
        // Registration is closed first, so the set of entries is settled before the buffer is
        // sized from it.
        save.allow_registration(false);
        std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
        ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
        std::size_t offset = STATE_HEADER_SIZE;
        // The offset is the sum of the sizes of the entries ahead of the wanted one, which holds
        // because the body stores them in list order right behind the header.
        for (auto const &entry : save.entries())
        {
            if (entry->name().ends_with("/m_dma_timer_active"))
                break;
            offset += entry->statesize();
        }
        s32 const active = 1;
        // The item is an array of four s32 flags, so channel 2 lies 8 bytes in. That is the
        // channel number the message below reports.
        std::memcpy(&state[offset + 2 * sizeof(s32)], &active, sizeof(active));
        ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
        rig.machine().clear_log();
        rig.set_input(INPUT_LINE_NMI, ASSERT_LINE);
        EXPECT_EQ(rig.machine().log(),
                  std::vector<std::string>{"[:maincpu] SH4: DMA 2 cancelled due to NMI but all data transferred"});
    }
    // 2^60 bytes is far more than a process can map, so the reservation fails and the constructor
    // throws.
    EXPECT_EQ(fatal([] { drc_cache huge(std::size_t(1) << 60); }), "drc_cache: Error allocating virtual memory");
    {
        // The SH-4 only records the FRT level.
        sh_rig rig(SH4BE);
        rig.cpu().set_frt_input(1);
        EXPECT_EQ(rig.state().m_frt_input, 1);
    }
}

// --- the code cache ---

TEST(DrcCache, NearAreaAllocation)
{
    drc_cache cache(sh_common_execution::CACHE_SIZE);
    EXPECT_EQ(cache.near(), cache.cache());
    // The near area is the first 0x20000 bytes, 128 KB, and generated code starts above it.
    EXPECT_EQ(cache.base(), cache.cache() + 0x20000);
    EXPECT_EQ(cache.size() % cache.page_size(), 0u);
    EXPECT_GE(cache.size(), sh_common_execution::CACHE_SIZE);
    void *const record = cache.alloc_near(sizeof(sh_state_record));
    EXPECT_EQ(record, cache.near());
    void *const second = cache.alloc_near(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 16, 0u);
    // Allocations are rounded up to 16 bytes, so the second one at 400 means the state record
    // takes 385 to 400 bytes. Adding fields to the record can move this number.
    EXPECT_EQ(static_cast<u8 *>(second), cache.near() + 400);
    std::memset(record, 0xff, sizeof(sh_state_record)); // read and write
    // Fill the near area: the request that passes base fails.
    std::size_t const left = std::size_t(cache.base() - cache.near_top());
    EXPECT_EQ(cache.alloc_near(left + 16), nullptr);
    // Rounding down and taking 16 off leaves exactly 16 bytes before base, so this request fits
    // and the next one, for 32, does not.
    void *const last = cache.alloc_near((left & ~std::size_t(15)) - 16);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(cache.alloc_near(32), nullptr);
}

TEST(DrcCache, TheStateRecordOpensTheNearArea)
{
    sh_rig rig(SH3BE);
    // The record must be the first near allocation the device makes; anything allocated ahead of
    // it would move it off the start.
    EXPECT_EQ(static_cast<void *>(rig.cpu().state()), static_cast<void *>(rig.cpu().cache().near()));
}

} // anonymous namespace
