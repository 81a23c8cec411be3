/*
 * Calls the handlers that end a memory access directly, with no address map in between, and checks
 * the values, flags, names and log lines they give. Memory, bank, delegate and port handlers are
 * made by hand for a space, while the unmapped and no-op ones are taken from the space itself.
 * Those that turn an address into an index need set_address_info with a base and a mask before
 * their first access. Handlers made with new are given up through unref once the checks are done.
 * The first template argument is the log2 of the bus width in bytes, the second the address shift.
 */
#include "emu/memory/emumem_hedp.h"
#include "emu/memory/emumem_hem.h"
#include "emu/memory/emumem_hep.h"
#include "emu/memory/emumem_heun.h"

#include "emu/ioport.h"
#include "emu/machine.h"
#include "sharedspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

// Adds log capture to the shared-space fixture. Lines go to a member vector, so the reference a
// test holds stays valid and can be cleared between steps.
class LeafHandler : public zelk::test::shared_space_fixture
{
protected:
    // Every line the machine logs from now on.
    std::vector<std::string> &capture_log()
    {
        // Call this once in a test: each call registers another callback on the same vector, so a
        // second one would record lines twice. The lambda keeps this, so the fixture must outlive
        // any logging by the machine.
        rig().machine().add_logerror_callback([this](char const *text) { m_log.push_back(text); });
        return m_log;
    }

    std::vector<std::string> m_log;
};

TEST_F(LeafHandler, MemoryReadsWholeWordsAndWritesUnderTheMask)
{
    // Sixteen-bit words at byte addresses: two addresses for each word, so the index is the masked
    // distance shifted right by one.
    auto space = make_shared<1, 0>(16);
    std::vector<u16> block = {0x1122, 0x3344, 0x5566, 0x7788};
    auto *const r = new handler_entry_read_memory<1, 0>(space.get(), 0, block.data());
    auto *const w = new handler_entry_write_memory<1, 0>(space.get(), 0, block.data());
    // Four words cover eight bytes, so the mask 7 keeps any distance inside the block. A wider
    // mask would let an address run past the vector.
    r->set_address_info(0x1000, 0x7);
    w->set_address_info(0x1000, 0x7);

    // Distance 2 gives index 1. The whole word 0x3344 comes back although the mask asks for the
    // low byte alone, so a caller that wants one lane has to cut the result itself.
    EXPECT_EQ(0x3344u, r->read(0x1002, 0x00ff)) << "the caller picks the lanes";
    EXPECT_EQ(0x3344u, r->read(0x100a, 0xffff)) << "the mask folds the address";
    // 0x0ff8 - 0x1000 is -8 in unsigned arithmetic, and its low three bits are 0, which selects
    // word 0. The subtraction has to come before the mask.
    EXPECT_EQ(0x1122u, r->read(0x0ff8, 0xffff)) << "below the base the distance wraps, then the mask applies";
    EXPECT_EQ(&block[3], r->get_ptr(0x1006));
    EXPECT_EQ(&block[3], w->get_ptr(0x1006));

    // An empty mask leaves the word as it was. With 0xff00 the high byte comes from the data and
    // the low byte stays: 0x5566 becomes 0xab66.
    w->write(0x1004, 0xabcd, 0x0000);
    EXPECT_EQ(0x5566u, block[2]);
    w->write(0x1004, 0xabcd, 0xff00);
    EXPECT_EQ(0xab66u, block[2]);
    EXPECT_EQ(0u, w->write_flags(0x1004, 0xabcd, 0xffff));
    EXPECT_EQ(0xabcdu, block[2]);
    EXPECT_EQ("memory@1000", r->name());
    EXPECT_EQ("memory@1000", w->name());
    r->unref();
    w->unref();

    // The word index is the masked distance shifted by Width + AddrShift.
    auto bits = make_shared<1, 3>(16);
    // With a shift of 3 the addresses count bits, sixteen to a word, so the index shift is 1 + 3 =
    // 4.
    auto *const rb = new handler_entry_read_memory<1, 3>(bits.get(), 0, block.data());
    rb->set_address_info(0x100, 0xff);
    EXPECT_EQ(0x7788u, rb->read(0x13f, 0xffff)) << "((0x13f - 0x100) & 0xff) >> 4 = 3";
    rb->unref();
    std::vector<u64> wide = {1, 2, 3, 4};
    auto words = make_shared<3, -3>(16);
    // Width 3 and shift -3 cancel out, so each address is a whole 64-bit word: 0x13 - 0x10 = 3 is
    // the index itself. The constructor's 0x34 is the flags value that read_flags and lookup_flags
    // give back.
    auto *const rw = new handler_entry_read_memory<3, -3>(words.get(), 0x34, wide.data());
    rw->set_address_info(0x10, 0x3);
    EXPECT_EQ(4u, rw->read(0x13, ~u64(0))) << "unshifted";
    EXPECT_EQ((std::pair<u64, u16>{3, 0x34}), rw->read_flags(0x12, 0));
    EXPECT_EQ(0x34u, rw->lookup_flags(0x12, 0));
    rw->unref();
}

TEST_F(LeafHandler, BankFollowsItsCurrentEntryOnEveryAccess)
{
    // Distances are shifted right by two here: 0x104 is element 1, 0x108 element 2 and 0x10c
    // element 3.
    auto space = make_shared<2, 0>(16);
    space->set_unmap(0xfeedface);
    memory_bank &bank = *manager().bank_alloc(dev(), ":dev:bank");
    std::vector<u32> first = {10, 11, 12, 13}, second = {20, 21, 22, 23};
    bank.configure_entry(0, first.data());
    bank.configure_entry(1, second.data());
    // Both handlers hold the bank and not a block of memory, so one set_entry moves reads and
    // writes together. No entry has been selected yet, and the first read shows that entry 0 is
    // the current one.
    auto *const r = new handler_entry_read_memory_bank<2, 0>(space.get(), 0, bank);
    auto *const w = new handler_entry_write_memory_bank<2, 0>(space.get(), 0, bank);
    r->set_address_info(0x100, 0xf);
    w->set_address_info(0x100, 0xf);

    EXPECT_EQ(11u, r->read(0x104, ~0u));
    // Taken before the switch to show that get_ptr resolves the entry at the time of the call.
    // Code that caches such a pointer must fetch it again after set_entry.
    void *const before = r->get_ptr(0x108);
    bank.set_entry(1);
    EXPECT_EQ(21u, r->read(0x104, ~0u)) << "no reinstall needed";
    EXPECT_EQ(&first[2], before) << "an old pointer stays in the old entry";
    EXPECT_EQ(&second[2], r->get_ptr(0x108));
    // Only the low half is enabled: 23 is 0x17, its high half is zero, and the low half becomes
    // 0x5678.
    w->write(0x10c, 0x12345678, 0x0000ffff);
    EXPECT_EQ(0x5678u, second[3]);
    EXPECT_EQ("Bank ':dev:bank'", r->name());
    EXPECT_EQ("Bank ':dev:bank'", w->name());

    // An entry emptied after start reads as unmapped and takes no writes.
    bank.configure_entry(1, nullptr);
    // Entry 1 is still selected, so emptying it takes effect at once. The read falls back to the
    // space's unmap value, get_ptr gives null, and second[1] keeps its 21 because the write has
    // nowhere to go.
    EXPECT_EQ(0xfeedfaceu, r->read(0x104, ~0u));
    w->write(0x104, 0, ~0u);
    EXPECT_EQ(nullptr, r->get_ptr(0x104));
    EXPECT_EQ(nullptr, w->get_ptr(0x104));
    EXPECT_EQ(21u, second[1]);
    r->unref();
    w->unref();
}

TEST_F(LeafHandler, DelegatesGetExactlyTheArgumentsOfTheirForm)
{
    // The delegate type given as the third template argument decides which of space, offset, data
    // and mask are passed on. The callbacks append what they received to calls, and the single
    // comparison at the end checks both their contents and their order.
    auto space = make_shared<2, 0>(16);
    std::vector<std::string> calls;
    auto note = [&calls](std::string text) { calls.push_back(std::move(text)); };
    address_space *const expected_space = space.get();

    // The fullest read form: the space, the offset in 32-bit units and the mask. 0x1008 gives (8 &
    // 0xfff) >> 2 = 2, and the mask 0xff00 is printed as 65280.
    auto *const som = new handler_entry_read_delegate<2, 0, read32som_delegate>(
        space.get(), 0,
        read32som_delegate(
            dev(),
            [&](address_space &s, offs_t offset, u32 mask)
            {
                note(std::string(&s == expected_space ? "space " : "other ") + std::to_string(offset) + " " +
                     std::to_string(mask));
                return u32(0xa5a5);
            },
            "som_reader"));
    som->set_address_info(0x1000, 0xfff);
    EXPECT_EQ(0xa5a5u, som->read(0x1008, 0xff00));
    EXPECT_EQ("som_reader", som->name());

    // This form gets just the space, so the address 0x1ffc leaves no trace in the call. The
    // handler was made with flags 0, which read_flags pairs with the value.
    auto *const s = new handler_entry_read_delegate<2, 0, read32s_delegate>(
        space.get(), 0,
        read32s_delegate(
            dev(),
            [&](address_space &sp)
            {
                note(&sp == expected_space ? "space only" : "other");
                return u32(7);
            },
            "s_reader"));
    s->set_address_info(0x1000, 0xfff);
    EXPECT_EQ(std::make_pair(u32(7), u16(0)), s->read_flags(0x1ffc, 0xffffffff));

    // Without a mask argument the callback sees the full data: 0x12345678 arrives as 305419896
    // although only the low byte is enabled. The offset is 0x10 >> 2 = 4.
    auto *const o = new handler_entry_write_delegate<2, 0, write32o_delegate>(
        space.get(), 0,
        write32o_delegate(
            dev(), [&](offs_t offset, u32 data) { note("o " + std::to_string(offset) + " " + std::to_string(data)); },
            "o_writer"));
    o->set_address_info(0x1000, 0xfff);
    o->write(0x1010, 0x12345678, 0x000000ff);

    // The data 0xffff0000 and the mask 0x0000ffff have no bit in common, yet the callback still
    // runs and gets the data uncut. An empty overlap does not suppress a write.
    auto *const plain = new handler_entry_write_delegate<2, 0, write32plain_delegate>(
        space.get(), 0,
        write32plain_delegate(
            dev(), [&](u32 data) { note("plain " + std::to_string(data)); }, "plain_writer"));
    plain->set_address_info(0x1000, 0xfff);
    EXPECT_EQ(0u, plain->write_flags(0x1000, 0xffff0000, 0x0000ffff));

    EXPECT_EQ((std::vector<std::string>{"space 2 65280", "space only", "o 4 305419896", "plain 4294901760"}), calls)
        << "offset ((a - base) & mask) >> 2; forms without a mask never see it";
    for (handler_entry *handler : std::initializer_list<handler_entry *>{som, s, o, plain})
        handler->unref();
}

// Two ports for the test below. The input's default 0x810000a5 has bits at both ends of 32 bits,
// so narrowing and widening both show. The output has one bit, 0x04, and its write delegate
// carries the parameter 3.
void leaf_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("in")
        .field_alloc(IPT_DIPSWITCH, 0x810000a5, 0xff0000ff, "Settings")
        .port_alloc("out")
        .field_alloc(IPT_OUTPUT, 0, 0x04)
        .field_set_dynamic_write(ioport_field_write_delegate(owner, nullptr, &memory_test_device::output_changed,
                                                             "memory_test_device::output_changed"),
                                 3);
}

TEST_F(LeafHandler, PortsIgnoreTheAddressAndCutToTheirWidth)
{
    // The device must have its port constructor before append, which builds the list from it.
    dev().m_ports = leaf_ports;
    ioport_list ports;
    std::string errors;
    ports.append(dev(), errors);
    // The ports get their live state and default values by hand here, because this list is the
    // test's own.
    for (auto &entry : ports)
    {
        entry.second->init_live_state();
        entry.second->update_defvalue(true);
    }
    // Ports are read only once the configuration's final pass has run.
    rig().machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    ioport_port *const in = ports.find(":dev:in")->second.get();
    ioport_port *const out = ports.find(":dev:out")->second.get();

    auto bytes = make_shared<0, 0>(16);
    // The 8-bit handler keeps the low byte of 0x810000a5, which is 0xa5. Address 0x1234 and mask 0
    // are arbitrary: neither changes the result.
    auto *const r8 = new handler_entry_read_ioport<0, 0>(bytes.get(), 0, in);
    EXPECT_EQ(0xa5u, r8->read(0x1234, 0));
    EXPECT_EQ(":dev:in", r8->name());
    auto wide = make_shared<3, 0>(16);
    auto *const r64 = new handler_entry_read_ioport<3, 0>(wide.get(), 0, in);
    // Bit 31 is set, so a sign-extending conversion would fill the upper half with ones. The port
    // value has to be zero-extended to 64 bits.
    EXPECT_EQ(u64(0x810000a5), r64->read(0, 0));
    auto *const w64 = new handler_entry_write_ioport<3, 0>(wide.get(), 0, out);
    // The port takes the low 32 bits, so the set upper half causes no extra call. Bit 0x04 reaches
    // the delegate moved down to bit 0, as a change from 0 to 1 with parameter 3.
    w64->write(0x40, 0xffffffff00000004, 0xffffffff00000004);
    EXPECT_EQ((std::vector<memory_test_device::output_call>{{3, 0, 1}}), dev().m_output_calls);
    EXPECT_EQ(":dev:out", w64->name());
    r8->unref();
    r64->unref();
    w64->unref();
}

TEST_F(LeafHandler, UnmappedAndNopReadTheUnmapValueCutToTheBus)
{
    auto bytes = make_shared<0, 0>(16);
    auto wide = make_shared<3, 0>(16);
    auto &log = capture_log();
    bytes->set_log_unmapped(false);
    wide->set_log_unmapped(false);
    // Reading both all ones and all zeros shows that the value follows set_unmap on each access.
    // The 8-bit space returns its low byte, the 64-bit one the whole value.
    for (u64 unmap : {~u64(0), u64(0)})
    {
        bytes->set_unmap(unmap);
        wide->set_unmap(unmap);
        EXPECT_EQ(u8(unmap), bytes->unmap_r()->read(0x12, 0xff));
        EXPECT_EQ(unmap, wide->unmap_r()->read(0x12, ~u64(0)));
        EXPECT_EQ(u8(unmap), bytes->nop_r()->read(0x12, 0xff));
        EXPECT_EQ(unmap, wide->nop_r()->read_flags(0x12, 0).first);
    }
    EXPECT_EQ("unmapped", bytes->unmap_r()->name());
    EXPECT_EQ("unmapped", bytes->unmap_w()->name());
    EXPECT_EQ("nop", bytes->nop_r()->name());
    EXPECT_EQ("nop", bytes->nop_w()->name());
    // The flag tells a missing handler from a deliberate no-op. Reads give the same value in both
    // cases, so the value alone cannot separate them.
    EXPECT_TRUE(bytes->unmap_w()->flags() & handler_entry::HANDLER_FLAG_UNMAPPED);
    EXPECT_FALSE(bytes->nop_w()->flags() & handler_entry::HANDLER_FLAG_UNMAPPED);

    // The no-op pair never logs, even with the switch on.
    bytes->set_log_unmapped(true);
    bytes->nop_r()->read(0x12, 0xff);
    bytes->nop_w()->write(0x12, 0, 0xff);
    // The capture began before the loop, so this also proves that the unmapped reads made with the
    // switch off logged nothing.
    EXPECT_TRUE(log.empty());
}

TEST_F(LeafHandler, UnmappedAccessesLogTheirLines)
{
    auto &log = capture_log();
    // The context is asked from the machine and not spelled out, so the expected prefix follows
    // whatever it reports outside of execution.
    std::string const context = rig().machine().describe_context();
    std::string const head = "[:dev] " + context + ": unmapped program ";
    struct row
    {
        bool octal;
        int width;
        char const *tail_write, *tail_read, *tail_rlookup, *tail_wlookup;
    };
    // Data and mask are padded to the bus width: two hex digits for 8 bits, four for 16. In octal
    // 0x1234 is 11064, 0x5a is 132 and 0xff is 377.
    for (row const &r : {row{false, 0, "memory write to 1234 = 5A & FF\n", "memory read from 1234 & FF\n",
                             "memory read flags lookup from 1234 & FF\n", "write flags lookup from 1234 & FF\n"},
                         row{false, 1, "memory write to 1234 = 005A & 00FF\n", "memory read from 1234 & 00FF\n",
                             "memory read flags lookup from 1234 & 00FF\n", "write flags lookup from 1234 & 00FF\n"},
                         row{true, 0, "memory write to 11064 = 132 & 377\n", "memory read from 11064 & 377\n",
                             "memory read flags lookup from 11064 & 377\n", "write flags lookup from 11064 & 377\n"}})
    {
        dev().m_program_config.m_is_octal = r.octal;
        log.clear();
        // The width is a template argument, so a run-time row has to pick a branch. One branch
        // uses write_flags with read, the other write with read_flags, which shows that the plain
        // and flag forms log the same text. The calls follow the order of the expected lines.
        if (r.width == 0)
        {
            auto space = make_shared<0, 0>(16);
            EXPECT_EQ(0u, space->unmap_w()->write_flags(0x1234, 0x5a, 0xff));
            space->unmap_r()->read(0x1234, 0xff);
            EXPECT_EQ(0u, space->unmap_r()->lookup_flags(0x1234, 0xff));
            EXPECT_EQ(0u, space->unmap_w()->lookup_flags(0x1234, 0xff));
        }
        else
        {
            auto space = make_shared<1, 0>(16);
            space->unmap_w()->write(0x1234, 0x5a, 0xff);
            space->unmap_r()->read_flags(0x1234, 0xff);
            space->unmap_r()->lookup_flags(0x1234, 0xff);
            space->unmap_w()->lookup_flags(0x1234, 0xff);
        }
        EXPECT_EQ((std::vector<std::string>{head + r.tail_write, head + r.tail_read, head + r.tail_rlookup,
                                            head + r.tail_wlookup}),
                  log);
    }
    dev().m_program_config.m_is_octal = false;

    // Nothing while the switch is off or side effects are disabled; the value still comes.
    auto space = make_shared<0, 0>(16);
    space->set_unmap(0x77);
    log.clear();
    space->set_log_unmapped(false);
    EXPECT_EQ(0x77u, space->unmap_r()->read(0x1234, 0xff));
    space->set_log_unmapped(true);
    {
        // The disabler works until the end of its scope, so the block's braces decide when logging
        // resumes. The read after it proves that the silence was temporary.
        running_machine::side_effects_disabler const quiet(&rig().machine(), true);
        EXPECT_EQ(0x77u, space->unmap_r()->read(0x1234, 0xff));
        space->unmap_w()->write(0x1234, 0, 0xff);
    }
    EXPECT_TRUE(log.empty());
    space->unmap_r()->read(0x1234, 0xff);
    EXPECT_EQ(1u, log.size()) << "on again once side effects are back";
}

} // namespace
