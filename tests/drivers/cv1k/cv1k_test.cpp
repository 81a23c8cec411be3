// The CV1000 driver on its real game sets, each started from files of the right lengths (sparse,
// so every CRC is wrong): the game list against the table in cv1k_sets.tsv, the board's ports
// through the processor's spaces, and the idle-loop speed-up.
#include "drivers/cv1k/cv1k.h"

#include "emu/driver.h"
#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/ioport.h"
#include "emu/romentry.h"
#include "emu/machine.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/treelisting.h"

#include "emu/emupal.h"
#include "devices/video/epic12/epic12.h"
#include "emu/screen.h"
#include "emu/speaker.h"
#include "devices/sound/ymz770/ymz770.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// One row of the table, by column name.
using set_row = std::map<std::string, std::string>;

// The first line names the columns and each later line becomes a map from column name to cell, so
// the tests don't depend on column order. A file that can't be opened gives an empty vector, which
// the check for 29 rows in EveryRecordMatchesTheTable turns into a failure.
std::vector<set_row> golden_sets()
{
    std::ifstream in(ZELK_CV1K_SETS_TSV);
    std::vector<set_row> rows;
    std::string line;
    std::vector<std::string> header;
    auto split = [](std::string const &text)
    {
        std::vector<std::string> cells;
        std::stringstream stream(text);
        std::string cell;
        // Empty cells between tabs are kept, but getline yields nothing after a final tab: "a\t"
        // splits into one cell. Such a row lacks its last column, and at() then throws for it
        // instead of comparing an empty string.
        while (std::getline(stream, cell, '\t'))
            cells.push_back(cell);
        return cells;
    };
    if (std::getline(in, line))
        header = split(line);
    while (std::getline(in, line))
    {
        std::vector<std::string> const cells = split(line);
        set_row row;
        for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i)
            row[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// Lower case without padding, because the result is compared as text with the table's idle columns
// and with the message of install_speedups.
std::string hex(u32 value)
{
    return util::string_format("0x%x", value);
}

// The throw stops a misspelt or unregistered name here, before a negative index reaches
// driver_list::driver.
game_driver const &system_named(std::string const &name)
{
    int const index = driver_list::find(name.c_str());
    if (index < 0)
        throw std::runtime_error("no system " + name);
    return driver_list::driver(index);
}

// A set's files, made with their lengths (sparse) under <folder>/<set>.
void write_files(temp_folder const &roms, game_driver const &system)
{
    std::filesystem::path const folder = roms.path() / system.name;
    std::filesystem::create_directories(folder);
    for (tiny_rom_entry const *row = system.rom; row->kind() != ROMENTRYTYPE_END; ++row)
    {
        // Region and reload rows have no file of their own. The reload row's name is null, so it
        // must not reach the path join below.
        if (row->kind() != ROMENTRYTYPE_ROM)
            continue;
        std::filesystem::path const file = folder / row->name_;
        // resize_file needs an existing file, so an empty one is created and closed first. The
        // extension then reads as zeros without any data being written.
        std::ofstream(file.string()).close();
        std::filesystem::resize_file(file, row->get_length());
    }
}

// A started board: ports, memory and devices, as the machine's start brings them up, with the
// driver initialisation's speed-up in place.
class board
{
public:
    // The files are written from the initialiser list, before the body creates the machine that
    // looks for them under m_roms.
    board(game_driver const &system, bool drc) : m_files(write_all(system))
    {
        m_machine = std::make_unique<test_machine>(system,
                                                   [&](emu_options &o)
                                                   {
                                                       o.set_value("rompath", m_roms.str(), 151);
                                                       o.set_value("drc", drc ? 1 : 0, 151);
                                                   });
        running_machine &machine = m_machine->machine();
        machine.ioport().initialize();
        // The address spaces are built between two passes over the device tree, one before
        // memory().initialize() and one after it. The devices start only once both passes are
        // done, so keep this order when adding a step.
        for (device_t &device : device_enumerator(machine.root_device()))
            device.resolve_pre_map();
        machine.memory().initialize();
        for (device_t &device : device_enumerator(machine.root_device()))
            device.resolve_post_map();
        m_machine->start_all_devices();
    }

    test_machine &machine() { return *m_machine; }
    // The reference cast throws std::bad_cast if the root device is some other class, so a test
    // can't go on with a wrong state pointer.
    cv1k_state &state() { return dynamic_cast<cv1k_state &>(m_machine->root()); }
    sh34_base_device &cpu() { return m_machine->device<sh34_base_device>("maincpu"); }
    address_space &program() { return *cpu().space_ptr(0); }
    address_space &io() { return *cpu().space_ptr(2); }

private:
    // Writes the files of the set and of each ancestor, each under its own folder. The result is
    // always true; it exists only so that the call can initialise m_files.
    bool write_all(game_driver const &system)
    {
        for (game_driver const *s = &system; s;)
        {
            write_files(m_roms, *s);
            int const parent = driver_list::find(s->parent);
            // A parent that isn't in the list gives a negative index, and the placeholder is not a
            // real set; either one ends the walk.
            s = (parent >= 0 && parent != driver_list::find("___empty")) ? &driver_list::driver(parent) : nullptr;
        }
        return true;
    }

    // The declaration order matters: the folder must exist before m_files is initialised, and the
    // machine, declared last, is destroyed before the folder it was started from.
    temp_folder m_roms;
    bool m_files;
    std::unique_ptr<test_machine> m_machine;
};

} // namespace

// The count of 30 is the placeholder at index 0 plus the table's 29 sets, and the sorted part
// starts at index 1.
TEST(Cv1kGameList, HoldsThePlaceholderAndTheSetsInByteOrder)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < driver_list::total(); ++i)
        names.emplace_back(driver_list::driver(i).name);
    ASSERT_EQ(names.size(), 30u);
    EXPECT_EQ(names.front(), "___empty");
    EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end()));
    EXPECT_EQ(names[1], "ddpdfk");
    EXPECT_EQ(names[2], "ddpdfk10");
    EXPECT_EQ(names.back(), "pinkswtsx");
    auto const at = [&](char const *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    // The two names first differ at their ninth character, where 's' sorts before 'x', so the
    // longer name comes first. An order by length would fail here.
    EXPECT_LT(at("pinkswtssc"), at("pinkswtsx"));
    for (std::size_t i = 1; i < names.size(); ++i)
    {
        game_driver const &system = driver_list::driver(i);
        if (std::string(system.parent) != "0")
        {
            // A parent of "0" means none. Any other parent must be found at index 1 or above,
            // which rules out both a missing name and the placeholder.
            EXPECT_GE(driver_list::find(system.parent), 1) << system.name;
        }
    }
}

TEST(Cv1kGameList, EveryRecordMatchesTheTable)
{
    std::vector<set_row> const rows = golden_sets();
    ASSERT_EQ(rows.size(), 29u);
    // Collects name, size and CRC of every file over all sets. The 29 sets have four files each,
    // 116 in all, and files shared between sets collapse to the 75 distinct ones expected at the
    // end.
    std::set<std::string> files;
    for (set_row const &row : rows)
    {
        SCOPED_TRACE(row.at("short"));
        game_driver const &system = system_named(row.at("short"));
        EXPECT_EQ(std::string(system.parent), row.at("parent"));
        EXPECT_EQ(std::string(system.year), row.at("year"));
        EXPECT_EQ(std::string(system.manufacturer), row.at("manufacturer"));
        EXPECT_EQ(std::string(system.type.fullname()), row.at("description"));
        EXPECT_EQ(std::string(system.type.shortname()), row.at("short"));
        EXPECT_EQ(std::string(system.type.source()), "src/zelk/cv1k");
        EXPECT_EQ(util::string_format("0x%02x", u32(system.flags)), row.at("flags"));
        EXPECT_EQ(std::to_string(u32(system.type.imperfect_features())), row.at("imperfect"));
        EXPECT_EQ(u32(system.type.unemulated_features()), 0u);
        EXPECT_EQ(system.compatible_with, nullptr);
        EXPECT_EQ(system.default_layout, nullptr);

        // The ROM table's nine (or eight) rows.
        std::vector<tiny_rom_entry> table;
        // The terminating row is stored before the loop breaks, so it counts towards the table's
        // size: three regions, four files and the end make eight, and the reload makes nine.
        for (tiny_rom_entry const *r = system.rom;; ++r)
        {
            table.push_back(*r);
            if (r->kind() == ROMENTRYTYPE_END)
                break;
        }
        // A program of 2097152 bytes (0x200000) fills only half of the 0x400000-byte region, so
        // its table has an extra row that reloads it at offset 0x200000.
        bool const reload = row.at("program_size") == "2097152";
        ASSERT_EQ(table.size(), reload ? 9u : 8u);
        // The cursor is shared by the two lambdas below, and each call consumes one row. The calls
        // must therefore stay in the order of the ROM table.
        std::size_t k = 0;
        auto region = [&](char const *tag, u32 length)
        {
            tiny_rom_entry const &r = table[k++];
            EXPECT_EQ(std::string(r.name_), tag);
            EXPECT_EQ(r.get_length(), length);
            EXPECT_EQ(r.get_flags(), 0xff2001u);
        };
        auto file = [&](std::string const &column, u32 offset, u32 flags)
        {
            tiny_rom_entry const &r = table[k++];
            EXPECT_EQ(std::string(r.name_), row.at(column));
            EXPECT_EQ(r.get_offset(), offset);
            EXPECT_EQ(std::to_string(r.get_length()), row.at(column + "_size"));
            EXPECT_EQ(r.get_flags(), flags);
            std::string const hash(r.hashdata_);
            // The hash string starts with "R" and eight CRC digits, nine characters. Anything
            // longer must hold a SHA-1 as well, which adds 41: one marker character and 40 hex
            // digits.
            EXPECT_EQ(hash.substr(0, 9), "R" + row.at(column + "_crc"));
            bool const mushisam_file = hash.size() > 9;
            if (mushisam_file)
            {
                EXPECT_EQ(hash.size(), 9u + 41u);
            }
            files.insert(row.at(column) + "/" + row.at(column + "_size") + "/" + row.at(column + "_crc"));
        };
        region("maincpu", 0x400000);
        file("program", 0, 0x140);
        if (reload)
        {
            tiny_rom_entry const &r = table[k++];
            EXPECT_EQ(r.name_, nullptr);
            EXPECT_EQ(r.get_offset(), 0x200000u);
            EXPECT_EQ(r.get_length(), 0x200000u);
            EXPECT_EQ(r.get_flags(), 0x83u);
        }
        region("game", 0x8400000);
        file("flash", 0, 0);
        region("ymz770", 0x800000);
        file("u23", 0, 0x140);
        file("u24", 0x400000, 0x140);
        // By now k has passed every region and file, so it is 7, or 8 with a reload, and points at
        // the end row.
        EXPECT_EQ(table[k].get_flags(), 0x2u);
    }
    EXPECT_EQ(files.size(), 75u);
}

// Each set starts from files of the right length: its configuration, its ports and its speed-up
// values, with the loader's EXPECTED lines naming CRCs (and SHA-1s for mushisam's files).
TEST(Cv1kSets, EachStartsWithItsSpeedupAndPorts)
{
    for (set_row const &row : golden_sets())
    {
        SCOPED_TRACE(row.at("short"));
        // The capture has to be in place before the board is built, because the loader reports the
        // wrong CRCs during construction.
        output_capture capture;
        board b(system_named(row.at("short")), true);
        cv1k_state &state = b.state();
        EXPECT_EQ(hex(state.idle_ram_offset()), row.at("idle_offset"));
        EXPECT_EQ(hex(state.idle_pc()), row.at("idle_pc"));
        bool const big = row.at("ram_16mb") == "true";
        EXPECT_EQ(row.at("config") == "cv1k_d", big);

        u32 const off = state.idle_ram_offset();
        EXPECT_EQ(b.program().get_handler_string(read_or_write::READ, 0x0c000000 + off), "cv1k_state::speedup_r");
        // The handler covers just the polled eight bytes, so the quadword before them must still
        // be served by something else.
        EXPECT_NE(b.program().get_handler_string(read_or_write::READ, 0x0c000000 + off - 8), "cv1k_state::speedup_r");
        // Range 2 is the RAM after the polled word, so its end shows the RAM size: 0x0c000000 +
        // 0x800000 - 1 is 0x0c7fffff on the 8 MB board.
        EXPECT_EQ(b.cpu().fastram()[2].end, big ? 0x0cffffffu : 0x0c7fffffu);

        ioport_port *const port_f = b.machine().machine().ioport().port(":PORT_F");
        ASSERT_NE(port_f, nullptr);
        ioport_field const *const service = port_f->field(0x02);
        ASSERT_NE(service, nullptr);
        // The name of bit 0x02 tells the two port definitions apart.
        EXPECT_EQ(std::string(service->name()), row.at("ports") == "cv1k" ? "Service Mode" : "Service 3");

        std::string const errors = capture.errors() + capture.warnings();
        if (row.at("short").rfind("mushisam", 0) == 0)
        {
            EXPECT_NE(errors.find("CRC(4f0a842a) SHA1(33f3550ec676a7088b6348cd72c16cc6594afb84)"), std::string::npos);
        }
        std::string const program_expected = "EXPECTED: CRC(" + row.at("program_crc") + ")";
        // The newline after the CRC proves that no SHA-1 follows it on that line. The set mushisam
        // is left out because its own files do carry one.
        if (row.at("short") != "mushisam")
        {
            EXPECT_NE(errors.find(program_expected + "\n"), std::string::npos) << errors;
        }
    }
}

// The board's ports, through the processor's program and I/O spaces.
TEST(Cv1kBoard, PortsAnswerAsTabled)
{
    board b(system_named("mushisam"), true);
    address_space &program = b.program();
    running_machine &machine = b.machine().machine();
    auto &flash = b.machine().device<serflash_device>("game");
    memory_region const &contents = *machine.root_device().memregion("game");
    // The flash's whole state: its saved items and its contents.
    auto flash_state = [&]
    {
        std::vector<std::vector<u8>> state;
        // Saved items may consist of several blocks spaced by a stride, so each block is copied on
        // its own. The snapshot holds copies, and later writes to the device can't change an
        // earlier one.
        for (auto const &entry : machine.save().entries())
            if (entry->device() == &flash)
                for (u32 block = 0; block < entry->blockcount(); ++block)
                {
                    u8 const *const data =
                        static_cast<u8 const *>(entry->data()) + std::size_t(block) * entry->stride();
                    state.emplace_back(data, data + entry->blocksize());
                }
        state.emplace_back(contents.base(), contents.base() + contents.bytes());
        return state;
    };

    // Drops what the start logged, so that the comparison below sees the two stray writes alone.
    b.machine().clear_log();
    auto const untouched = flash_state();
    program.write_byte(0x10000003, 0x12);
    program.write_byte(0x10c00000, 0x34);
    EXPECT_EQ(b.machine().log(),
              (std::vector<std::string>{"[:] unknown flash_io_w offset 0003 data 12\n",
                                        "[:] unknown serial_rtc_eeprom_w access offset 00 data 34\n"}));
    EXPECT_TRUE(flash_state() == untouched);

    // Midway through a page program, where a byte at the data port lands in the page buffer,
    // writes at the undecoded offsets still change nothing but the log.
    flash.reset();                     // as the machine's first reset leaves it: no command under way
    program.write_byte(0x10c00003, 1); // the flash enabled
    program.write_byte(0x10000001, 0x80);
    // The low byte of the page comes first, so 0, 0, 7, 0 selects column 0 of page 7.
    for (u8 address : {0, 0, 7, 0}) // column, then the page: 65,536 pages take two bytes
        program.write_byte(0x10000002, address);
    auto const programming = flash_state();
    b.machine().clear_log();
    // Offsets 3 to 7 are five writes, hence the five log lines expected below.
    for (offs_t a = 0x10000003; a <= 0x10000007; ++a)
        program.write_byte(a, 0x5a);
    EXPECT_TRUE(flash_state() == programming);
    EXPECT_EQ(b.machine().log().size(), 5u);
    EXPECT_EQ(b.machine().log().back(), "[:] unknown flash_io_w offset 0007 data 5a\n");
    // This is the counter-check: the same value at offset 0 does change the snapshot, so the
    // equality above could have failed.
    program.write_byte(0x10000000, 0x5a);
    EXPECT_FALSE(flash_state() == programming) << "the data port reaches the page buffer";
    program.write_byte(0x10000001, 0x10);
    // The byte went to column 0 of page 7, so it is found at seven times the page size; with pages
    // of 2112 bytes that is offset 14784.
    EXPECT_EQ(contents.base()[7 * flash.page_size()], 0x5a) << "the program confirmed";
    program.write_byte(0x10c00003, 0);

    // Offset 1 writes "EEPROMOUT": data at 0x01, clock at 0x02, chip select at 0x04 (inverted: a
    // field value of 1 deselects). Each field calls the RTC only when its value changes.
    ioport_port &eepromout = *machine.ioport().port(":EEPROMOUT");
    // Gives the last value of each field by its bit mask. These are values after inversion, so a
    // cleared bit 0x04 shows up as 1.
    auto field_values = [&]
    {
        std::map<ioport_value, ioport_value> values;
        for (dynamic_field const &field : eepromout.live().writelist)
            values[field.field().mask()] = field.last_value();
        return values;
    };
    auto &rtc = b.machine().device<rtc9701_device>("eeprom");
    using field_map = std::map<ioport_value, ioport_value>;
    program.write_byte(0x10c00001, 0x00);
    EXPECT_EQ(field_values(), (field_map{{0x01, 0}, {0x02, 0}, {0x04, 1}}));
    // 0x05 sets data and chip select and leaves the clock low. The data field becomes 1 and the
    // inverted select field 0, which brings the chip out of reset.
    program.write_byte(0x10c00001, 0x05);
    EXPECT_EQ(field_values(), (field_map{{0x01, 1}, {0x02, 0}, {0x04, 0}}));
    EXPECT_EQ(saved<s32>(machine, rtc, "m_latch"), 1) << "the data line";
    EXPECT_EQ(saved<s32>(machine, rtc, "m_reset_line"), 0) << "the chip selected";
    program.write_byte(0x10c00001, 0x00);
    EXPECT_EQ(field_values(), (field_map{{0x01, 0}, {0x02, 0}, {0x04, 1}}));
    EXPECT_EQ(saved<s32>(machine, rtc, "m_latch"), 0);
    EXPECT_EQ(saved<s32>(machine, rtc, "m_reset_line"), 1) << "the chip deselected";

    // Offset 0 is left out because it is the flash's data port; the others have nothing to return
    // and read as all ones.
    for (offs_t a = 0x10000001; a <= 0x10000007; ++a)
        EXPECT_EQ(program.read_byte(a), 0xff) << hex(a);
    EXPECT_EQ(program.read_byte(0x10c00000), 0x00);
    // The data line is sampled directly from the chip first. The port must then return it in bit 0
    // with the upper seven bits set, so 0xfe or 0xff.
    int const bit = rtc.read_bit();
    EXPECT_EQ(program.read_byte(0x10c00001), u8(0xfe | bit));
    for (offs_t a : {0x10c00002u, 0x10c00003u, 0x10c00007u})
        EXPECT_EQ(program.read_byte(a), 0x00) << hex(a);

    // ROM writes are dropped, silently.
    b.machine().clear_log();
    u32 const rom_word = program.read_dword(0x100);
    // Writing the complement guarantees a value different from the one in ROM, so a write that got
    // through would show whatever the ROM holds.
    program.write_dword(0x100, ~rom_word);
    EXPECT_EQ(program.read_dword(0x100), rom_word);
    EXPECT_TRUE(b.machine().log().empty());

    // Port E: the flash is always ready.
    EXPECT_EQ(b.io().read_qword(0xa0), 0xffu);

    // The YMZ770 range has no read side; main RAM ends at 8 MB.
    EXPECT_EQ(program.get_handler_string(read_or_write::READ, 0x10400000).find("unmapped"), 0u);
    EXPECT_EQ(program.get_handler_string(read_or_write::READ, 0x0c800000).find("unmapped"), 0u);
    // The last dword below 0x0c800000, the first address past 8 MB.
    program.write_dword(0x0c7ffffc, 0x12345678);
    EXPECT_EQ(program.read_dword(0x0c7ffffc), 0x12345678u);
    program.write_dword(0xf0fffffc, 0x9abcdef0);
    EXPECT_EQ(program.read_dword(0xf0fffffc), 0x9abcdef0u);
}

TEST(Cv1kBoard, SixteenMegabyteBoardHasRamUpToItsEnd)
{
    board b(system_named("ddpdfk"), true);
    // The last dword of 16 MB: 0x0c000000 + 0x1000000 - 4. On the smaller board this address lies
    // beyond the end of RAM.
    b.program().write_dword(0x0cfffffc, 0xcafef00d);
    EXPECT_EQ(b.program().read_dword(0x0cfffffc), 0xcafef00du);
}

// The speed-up on both boards, with "drc" on and off.
TEST(Cv1kBoard, SpeedupSuspendsOnlyAtTheIdleLoop)
{
    struct row
    {
        char const *set;
        bool drc;
    };
    for (row const &r : {row{"mushisam", true}, row{"mushisam", false}, row{"ddpdfk", true}, row{"ddpdfk", false}})
    {
        SCOPED_TRACE(std::string(r.set) + (r.drc ? " drc" : " nodrc"));
        board b(system_named(r.set), r.drc);
        cv1k_state &state = b.state();
        sh34_base_device &cpu = b.cpu();
        address_space &program = b.program();
        u32 const off = state.idle_ram_offset();
        offs_t const word = 0x0c000000 + off;
        program.write_qword(word, 0x0102030405060708);

        // Performs one read as if the instruction at pc had made it, and returns the value with
        // the suspend state it left. The resume comes first so that a suspension from an earlier
        // call can't be mistaken for a new one.
        auto read_at = [&](u32 pc, auto &&read)
        {
            cpu.resume(SUSPEND_REASON_TRIGGER);
            cpu.set_state_int(STATE_GENPC, pc);
            auto const value = read();
            return std::pair{value, cpu.suspended(SUSPEND_REASON_TRIGGER)};
        };
        u32 const pc = state.idle_pc();
        auto qword = [&] { return program.read_qword(word); };
        EXPECT_EQ(read_at(pc, qword), std::pair(u64(0x0102030405060708), true));
        // The handler accepts the idle address and the instruction two bytes after it, but not the
        // one at +4. The value is the same in all three cases; only the suspension differs.
        EXPECT_EQ(read_at(pc + 2, qword), std::pair(u64(0x0102030405060708), true));
        EXPECT_EQ(read_at(pc + 4, qword), std::pair(u64(0x0102030405060708), false));
        // The memory is big-endian, so byte 3 of 0x0102030405060708 is 0x04. A read narrower than
        // the whole quadword suspends as well.
        EXPECT_EQ(read_at(pc, [&] { return program.read_byte(word + 3); }), std::pair(u8(0x04), true));
        program.write_dword(word + 4, 0xdeadbeef);
        EXPECT_EQ(read_at(pc + 4, qword), std::pair(u64(0x01020304deadbeef), false));
        // The bytes on either side of the polled eight never suspend the processor, even when the
        // program counter is right.
        EXPECT_EQ(read_at(pc, [&] { return program.read_byte(word - 1); }).second, false);
        EXPECT_EQ(read_at(pc, [&] { return program.read_byte(word + 8); }).second, false);
        // With side effects disabled the read must return the current value and leave the
        // processor running, or looking at memory would change the emulation.
        auto peek = [&]
        {
            running_machine::side_effects_disabler const quiet(&b.machine().machine(), true);
            return program.read_qword(word);
        };
        EXPECT_EQ(read_at(pc, peek), std::pair(u64(0x01020304deadbeef), false)) << "a debugger's peek";
        cpu.resume(SUSPEND_REASON_TRIGGER);

        // The recompiler's configuration.
        bool const big = std::string(r.set) == "ddpdfk";
        // The direct ranges are the ROM, the RAM below the polled word and the RAM above it. The
        // eight-byte gap keeps reads of that word going through speedup_r. With an offset of
        // 0x2310, for example, RAM is direct up to 0x0c00230f and again from 0x0c002318.
        EXPECT_EQ(cpu.fastram_count(), 3u);
        auto const &fast = cpu.fastram();
        EXPECT_EQ(fast[0].start, 0x00000000u);
        EXPECT_EQ(fast[0].end, 0x003fffffu);
        EXPECT_TRUE(fast[0].readonly);
        EXPECT_EQ(fast[0].base, b.machine().machine().root_device().memregion("maincpu")->base());
        EXPECT_EQ(fast[1].start, 0x0c000000u);
        EXPECT_EQ(fast[1].end, word - 1);
        EXPECT_FALSE(fast[1].readonly);
        EXPECT_EQ(fast[1].base, b.machine().machine().root_device().memshare("mainram")->ptr());
        EXPECT_EQ(fast[2].start, word + 8);
        EXPECT_EQ(fast[2].end, big ? 0x0cffffffu : 0x0c7fffffu);
        EXPECT_FALSE(fast[2].readonly);
        // A range's base corresponds to its start address, not to the start of RAM, so it is
        // shifted by the same off + 8.
        EXPECT_EQ(fast[2].base,
                  static_cast<u8 *>(b.machine().machine().root_device().memshare("mainram")->ptr()) + off + 8);
        EXPECT_EQ(cpu.drc_options(), 0u);
        EXPECT_EQ(cpu.pcflush_count(), r.drc ? 1 : 0);
        if (r.drc)
        {
            EXPECT_EQ(cpu.pcflushes()[0], pc + 2);
        }

        // A fifth range and a seventeenth flush change nothing.
        cpu.sh2drc_add_fastram(0x100, 0x1ff, 0, nullptr);
        cpu.sh2drc_add_fastram(0x200, 0x2ff, 0, nullptr);
        EXPECT_EQ(cpu.fastram_count(), 4u);
        EXPECT_EQ(cpu.fastram()[3].start, 0x100u);
        // One flush is registered already, and 20 more would make 21; the list stops at 16.
        // Without the recompiler neither flushes nor options are stored.
        for (int i = 0; i < 20; ++i)
            cpu.sh2drc_add_pcflush(0x1000 + i);
        EXPECT_EQ(cpu.pcflush_count(), r.drc ? 16 : 0);
        cpu.sh2drc_set_options(7);
        EXPECT_EQ(cpu.drc_options(), r.drc ? 7u : 0u);
    }
}

TEST(Cv1kBoard, SpeedupRefusesOffsetsOffTheGrid)
{
    for (char const *set : {"mushisam", "ddpdfk"})
    {
        SCOPED_TRACE(set);
        board b(system_named(set), true);
        bool const big = std::string(set) == "ddpdfk";
        u32 const size = big ? 0x1000000 : 0x800000;
        std::string const highest = big ? "0xfffff0" : "0x7ffff0";
        // Offset 0 would leave no RAM below the word and size - 8 none above it. The other two
        // aren't multiples of 8: 0x2314 is 8 * 0x462 + 4.
        for (u32 off : {0u, 4u, size - 8, 0x2314u})
        {
            try
            {
                // A try block is used instead of EXPECT_THROW because the text of the message is
                // checked too.
                b.state().install_speedups(off, 0x0c000100, big);
                ADD_FAILURE() << "accepted " << hex(off);
            }
            catch (emu_fatalerror const &err)
            {
                EXPECT_EQ(std::string(err.what()), "install_speedups: idle RAM offset " + hex(off) +
                                                       " is not a multiple of 8 between 8 and " + highest + "\n");
            }
        }
        // The lowest and highest offsets allowed, so both ends of the range stated in the message
        // are inclusive. For 8 MB, 0x800000 - 16 is 0x7ffff0.
        for (u32 off : {8u, size - 16})
            EXPECT_NO_THROW(b.state().install_speedups(off, 0x0c000100, big)) << hex(off);
    }
}

// The two configurations as golden listings: the tree (tags, types, clocks, interfaces) and the
// settings the board gives its devices. ZELK_WRITE_GOLDEN=1 rewrites them after a deliberate
// change.
TEST(Cv1kBoard, ConfigurationsMatchTheirGoldenListings)
{
    // Only the presence of the variable counts; its value is not looked at.
    bool const rewrite = std::getenv("ZELK_WRITE_GOLDEN") != nullptr;
    for (char const *set : {"mushisam", "ddpdfk"})
    {
        SCOPED_TRACE(set);
        board b(system_named(set), true);
        device_t &root = b.machine().root();
        // The text built from here on is the content of the golden file, compared byte for byte.
        // Any change to a label, a format or the order of the lines means that both files must be
        // rewritten.
        std::string listing = tree_listing(root);
        auto &cpu = b.cpu();
        listing += "maincpu mode pins";
        for (int pin : cpu.mode_pins())
            listing += " " + std::to_string(pin);
        listing += "\nmaincpu clock value " + std::to_string(cpu.clock_setting());
        listing += "\nmaincpu vblank " + std::string(cpu.vblank_int_name()) + " on " + cpu.vblank_int_screen();
        auto &screen = b.machine().device<screen_device>("screen");
        rectangle const &area = screen.visible_area();
        listing +=
            util::string_format("\nscreen period %d as, %d x %d, visible %d-%d x %d-%d", screen.refresh_attoseconds(),
                                screen.width(), screen.height(), area.min_x, area.max_x, area.min_y, area.max_y);
        listing += "\npalette entries " + std::to_string(b.machine().device<palette_device>("palette").entries());
        auto &mono = b.machine().device<speaker_device>("mono");
        listing += util::string_format("\nmono at %.1f %.1f %.1f", mono.x(), mono.y(), mono.z());
        for (auto const &route : b.machine().device<ymz770_device>("ymz770").routes())
            listing +=
                util::string_format("\nymz770 output %u to %s gain %.1f", route.output, route.target, route.gain);
        listing +=
            util::string_format("\nblitter ram size 0x%x", b.machine().device<epic12_device>("blitter").ram_size());
        listing += "\n";
        std::string const path =
            std::string(ZELK_CV1K_GOLDEN_DIR) + "/" + (std::string(set) == "ddpdfk" ? "cv1k_d" : "cv1k") + ".txt";
        // After a rewrite the comparison still runs, now against the file just written, so it also
        // shows that the listing survives the trip to disk.
        if (rewrite)
            write_file(path, listing);
        EXPECT_EQ(listing, read_file(path)) << path;
    }
}
