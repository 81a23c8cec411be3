// The PortMidi provider: the real library where it needs no device, and everything else through
// a scripted PortMidi, with Python's mido judging the bytes.
#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/midi/pmcalls.h"
#include "osd/sdl/winmain.h"
#include "osd/sdl/winopts.h"

#include "tests/support/scriptedportmidi.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

using bytes = std::vector<std::uint8_t>;

// Brackets a test between init() and exit(), also when a failed ASSERT returns early. Devices
// declared after it are destroyed first, so they close their streams while the module is still
// running.
struct started_module
{
    std::unique_ptr<osd_module> module = MIDI_PM();
    // Refers to the same object as module and so must be declared after it. The cast to a
    // reference throws std::bad_cast if the provider is no midi_module.
    midi_module &midi = dynamic_cast<midi_module &>(*module);

    started_module() { module->init(osd_options()); }
    ~started_module() { module->exit(); }
};

// Drops the timestamps, so the tables need to list only the packed messages.
std::vector<PmMessage> words(std::vector<PmEvent> const &events)
{
    std::vector<PmMessage> result;
    for (PmEvent const &event : events)
        result.push_back(event.message);
    return result;
}

// Everything one or more reads give until nothing is waiting.
bytes read_all(osd_midi_device &device)
{
    bytes result;
    // Room for the largest read: 512 events of up to four bytes each.
    std::array<std::uint8_t, 2048> buffer;
    while (device.poll())
    {
        int const got = device.read(buffer.data());
        EXPECT_GT(got, 0);
        EXPECT_LE(got, 2048);
        // A failed EXPECT does not leave the loop, and poll() could go on answering true, so a
        // read that gives nothing has to end it here.
        if (got <= 0)
            break;
        result.insert(result.end(), buffer.begin(), buffer.begin() + got);
    }
    return result;
}

// Writes two upper-case digits and a space for every byte, the last one included. Comparing such
// texts makes a failure show readable bytes.
std::string hex(bytes const &data)
{
    std::string text;
    // Two digits, a space and the terminating null fill the four characters exactly.
    char piece[4];
    for (std::uint8_t const byte : data)
    {
        std::snprintf(piece, sizeof(piece), "%02X ", byte);
        text += piece;
    }
    return text;
}

TEST(MidiRealLibrary, ListingAndDefaultOutputFollowTheHostsSequencer)
{
    temp_folder folder;
    // Standard error goes to a file of its own, so listing.out holds only the listing and the two
    // streams can be judged apart.
    std::string const errors = folder / "stderr";
    auto const listing = run_command("cd " + shell_quote(folder.str()) + " && " + shell_quote(ZELK_PROGRAM) +
                                     " -listmidi 2>" + shell_quote(errors));
    EXPECT_EQ(listing.status, 0);
    // ALSA's own complaint about a missing sequencer is not passed on.
    expect_midi_port_listing(listing.out, read_file(errors));

    // The same module in this process, over PortMidi itself.
    ASSERT_EQ(&current_pm_calls(), &portmidi_library_calls());
    started_module pm;
    expect_midi_port_listing(stdout_of([&] { pm.midi.list_midi_devices(); }), "");
    auto const device = pm.midi.create_midi_device();
    std::string const out = stdout_of(
        [&]
        {
            // Without an ALSA sequencer the open must fail. With one it must succeed exactly when
            // PortMidi names a default output; a negative id means there is none. Either way
            // nothing may be printed.
            bool const opened = device->open_output("default");
            if (have_alsa_sequencer())
                EXPECT_EQ(opened, Pm_GetDefaultOutputDeviceID() >= 0);
            else
                EXPECT_FALSE(opened);
        });
    EXPECT_EQ(out, "");
}

// Both providers are named "pm": the real one must come first to be the one selected.
TEST(MidiRegistry, PortMidiComesRightBeforeTheNullProviderOfTheSameName)
{
    // The using-declaration makes module_creators() callable from the test body.
    struct host : windows_osd_interface
    {
        using windows_osd_interface::module_creators;
        using windows_osd_interface::windows_osd_interface;
    };
    windows_options options;
    host const shell(options);
    std::vector<module_type> const creators = shell.module_creators();
    // The table holds factories, which are compared directly, so no module is built to find the
    // position.
    auto const pm = std::find(creators.begin(), creators.end(), MIDI_PM);
    ASSERT_NE(pm, creators.end());
    // Guards the pm[1] below, which would read past the end if MIDI_PM were the last entry.
    ASSERT_NE(pm + 1, creators.end());
    EXPECT_EQ(pm[1], MIDI_NONE);
    auto const module = MIDI_PM();
    EXPECT_EQ(module->kind(), "midiprovider");
    EXPECT_EQ(module->name(), "pm");
    EXPECT_TRUE(module->probe());
}

class ScriptedMidi : public ::testing::Test
{
protected:
    // As a fixture member, the scripted PortMidi is in place before the test body starts and
    // outlives the modules and devices declared in it.
    scripted_portmidi m_peer;
};

// The counts must be exactly one, so a second start or stop of PortMidi would fail here as well.
TEST_F(ScriptedMidi, InitAndExitStartAndStopPortMidi)
{
    auto const module = MIDI_PM();
    EXPECT_EQ(module->init(osd_options()), 0);
    EXPECT_EQ(m_peer.initialised, 1);
    module->exit();
    EXPECT_EQ(m_peer.terminated, 1);
}

TEST_F(ScriptedMidi, ListingShowsEachDirectionWithItsDefault)
{
    started_module pm;
    // With no ports at all, a single sentence takes the place of both headings.
    EXPECT_EQ(stdout_of([&] { pm.midi.list_midi_devices(); }), "\nNo MIDI ports were found\n");

    m_peer.add_port("Keys", true, false);
    m_peer.add_port("Synth", false, true);
    m_peer.add_port("Thru", true, true);
    m_peer.add_port("Pads", true, false);
    // Ids follow the order of the add_port() calls from 0, so input 3 is Pads and output 2 is
    // Thru. Thru appears in both lists but is marked only among the outputs, because the two
    // defaults are independent.
    m_peer.default_input = 3;
    m_peer.default_output = 2;
    EXPECT_EQ(stdout_of([&] { pm.midi.list_midi_devices(); }), "\n"
                                                               "MIDI input ports:\n"
                                                               "Keys \n"
                                                               "Thru \n"
                                                               "Pads (default)\n"
                                                               "\n"
                                                               "MIDI output ports:\n"
                                                               "Synth \n"
                                                               "Thru (default)\n");
}

// Two failures are told apart. A name or default that leads to no port returns false silently and
// PortMidi is not asked; a port that is found but refused by PortMidi prints "Couldn't open PM
// device".
TEST_F(ScriptedMidi, OpeningByNameOrDefault)
{
    m_peer.add_port("Synth A", false, true);              // 0
    m_peer.add_port("Synth", true, true);                 // 1
    m_peer.add_port("Synth", false, true);                // 2, a second port of the same name
    m_peer.add_port(std::string(65536, 'n'), true, true); // 3
    started_module pm;
    struct
    {
        bool input;
        char const *name;
        // -1 means PortMidi reports no default port.
        PmDeviceID default_id;
        // What the scripted open call returns; it matters only in rows where a port is found.
        PmError answer;
        bool opened;
        PmDeviceID id; // the port asked for; -1: none
        char const *out;
    } const cases[] = {
        {false, "Synth", -1, pmNoError, true, 1, ""}, // exact name, first in id order
        {false, "Synth A", -1, pmNoError, true, 0, ""},
        {true, "Synth", -1, pmNoError, true, 1, ""},
        {true, "Synth A", -1, pmNoError, false, -1, ""}, // an output only
        {false, "synth", -1, pmNoError, false, -1, ""},  // case counts
        {false, "Synth ", -1, pmNoError, false, -1, ""},
        {false, "", -1, pmNoError, false, -1, ""},
        {false, "Nowhere", -1, pmNoError, false, -1, ""},
        {false, "default", -1, pmNoError, false, -1, ""}, // no default output
        {true, "default", -1, pmNoError, false, -1, ""},
        {false, "default", 2, pmNoError, true, 2, ""},
        {true, "default", 3, pmNoError, true, 3, ""},
        {false, "Synth", -1, pmHostError, false, 1, "Couldn't open PM device\n"},
        {true, "default", 1, pmInsufficientMemory, false, 1, "Couldn't open PM device\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(std::string(c.input ? "input " : "output ") + c.name + " " + std::to_string(c.default_id));
        // Both defaults get the same id, so the row's input flag alone decides which direction is
        // opened.
        m_peer.default_input = m_peer.default_output = c.default_id;
        m_peer.open_result = c.answer;
        // The number of open calls before the attempt: unchanged afterwards, it shows that
        // PortMidi was not asked; one more, that it was asked once.
        std::size_t const before = m_peer.opens().size();
        // A new device for every row, so a stream opened by the row before is not still held by
        // this one.
        auto const device = pm.midi.create_midi_device();
        bool opened = false;
        std::string const out =
            stdout_of([&] { opened = c.input ? device->open_input(c.name) : device->open_output(c.name); });
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(out, c.out);
        if (c.id < 0)
        {
            EXPECT_EQ(m_peer.opens().size(), before);
            continue;
        }
        // Must hold before back() is read, since the list could otherwise be empty or end with an
        // older row's call.
        ASSERT_EQ(m_peer.opens().size(), before + 1);
        auto const &call = m_peer.opens().back();
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.input, c.input);
        // An input buffer of 512 events matches the largest read the device makes; outputs ask for
        // 100.
        EXPECT_EQ(call.buffer_size, c.input ? 512 : 100);
        EXPECT_EQ(call.latency, 0);
        EXPECT_FALSE(call.extras);
    }
    // A name of 64 KiB is just a name.
    m_peer.open_result = pmNoError;
    auto const device = pm.midi.create_midi_device();
    // All 65,536 characters match port 3, and one character fewer matches nothing, so the name is
    // neither cut short nor compared as a prefix. A null name is refused like an unknown one.
    EXPECT_TRUE(device->open_input(std::string(65536, 'n').c_str()));
    EXPECT_FALSE(device->open_output(std::string(65535, 'n').c_str()));
    EXPECT_FALSE(device->open_output(nullptr));
}

TEST_F(ScriptedMidi, ClosingAndDestroyingGiveThePortBack)
{
    m_peer.add_port("Thru", true, true);
    started_module pm;
    {
        // The inner scope ends this device's life while its input stream is still open, so the
        // count after the scope shows that destruction closes it.
        auto const device = pm.midi.create_midi_device();
        ASSERT_TRUE(device->open_output("Thru"));
        EXPECT_EQ(m_peer.open_streams(), 1);
        device->close();
        EXPECT_EQ(m_peer.open_streams(), 0);
        // A second close has no stream left to give back and must not pass the old one to PortMidi
        // again; the bad_stream_calls check further down would show it.
        device->close();
        ASSERT_TRUE(device->open_input("Thru"));
        // opening again lets the first stream go
        ASSERT_TRUE(device->open_input("Thru"));
        EXPECT_EQ(m_peer.open_streams(), 1);
    }
    EXPECT_EQ(m_peer.open_streams(), 0);
    EXPECT_EQ(m_peer.bad_stream_calls, 0);

    // An unopened device touches nothing.
    auto const idle = pm.midi.create_midi_device();
    // With no stream open, writing has no effect, poll() says nothing is waiting and read() gives
    // 0 bytes, so callers need not check for an open port first.
    idle->write(0x90);
    EXPECT_FALSE(idle->poll());
    std::array<std::uint8_t, 2048> buffer{};
    EXPECT_EQ(idle->read(buffer.data()), 0);
    idle->close();
    EXPECT_EQ(m_peer.bad_stream_calls, 0);
}

// Bytes written one by one, and the events PortMidi is given (first byte lowest).
TEST_F(ScriptedMidi, WriteAssemblesEvents)
{
    m_peer.add_port("Synth", false, true);
    started_module pm;
    // An event packs its bytes from the low end, so 90 3C 64 becomes 0x643C90. Running status is
    // written out in full: the 3E 64 that follows becomes 0x643E90 with the status repeated.
    struct
    {
        char const *what;
        bytes in;
        // In the exclusive row, F0 7E 7F 09 fills one event, 0x097F7EF0, and 01 F7 ends the
        // message in 0x0000F701. The 3C after it has no status to belong to and is dropped. In the
        // row that never ends, 90 goes out at once, 3C fills the packet begun by F0 01 02, and 64
        // stays unsent.
        std::vector<PmMessage> out;
    } const cases[] = {
        {"note-on, then running status", {0x90, 0x3C, 0x64, 0x3E, 0x64}, {0x643C90, 0x643E90}},
        {"exclusive in packets of four",
         {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x3C, 0x90, 0x3C, 0x64},
         {0x097F7EF0, 0x0000F701, 0x643C90}},
        {"real-time inside exclusive goes alone", {0xF0, 0x01, 0xF8, 0x02, 0x03, 0xF7}, {0xF8, 0x030201F0, 0xF7}},
        {"song select", {0xF3, 0x05}, {0x05F3}},
        {"song position, tune request, quarter frame", {0xF2, 0x01, 0x02, 0xF6, 0xF1, 0x33}, {0x0201F2, 0xF6, 0x33F1}},
        {"program change carries nothing of the note before",
         {0x90, 0x3C, 0x64, 0xC0, 0x05, 0x06},
         {0x643C90, 0x05C0, 0x06C0}},
        {"data before any status is dropped", {0x3C, 0x64, 0x00, 0x90, 0x3C, 0x64}, {0x643C90}},
        {"an end byte without a start goes alone", {0xF7, 0x3C}, {0xF7}},
        {"note-on with velocity 0", {0x90, 0x3C, 0x00}, {0x003C90}},
        // within an exclusive message other status bytes go out alone and the data runs on
        {"exclusive never ended", {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64}, {0x90, 0x3C0201F0}},
        // the rules for real-time bytes and abandoned messages
        {"real-time inside a note-on", {0x90, 0x3C, 0xF8, 0x64}, {0xF8, 0x643C90}},
        {"real-time between running-status notes",
         {0x90, 0x3C, 0x64, 0xFE, 0x3E, 0xFA, 0x00},
         {0x643C90, 0xFE, 0xFA, 0x003E90}},
        {"a new status abandons an incomplete message", {0x90, 0x3C, 0x80, 0x40, 0x00}, {0x004080}},
        {"system common ends running status", {0xF3, 0x05, 0x06}, {0x05F3}},
        {"running status after a real-time byte", {0xB0, 0x07, 0x7F, 0xFF, 0x0A, 0x40}, {0x7F07B0, 0xFF, 0x400AB0}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        m_peer.clear_written();
        // A new device for each row, because an unfinished message or a running status would
        // otherwise spill into the next one.
        auto const device = pm.midi.create_midi_device();
        ASSERT_TRUE(device->open_output("Synth"));
        // Output is captured to show that writing prints nothing, even for bytes that are dropped.
        std::string const out = stdout_of(
            [&]
            {
                for (std::uint8_t const byte : c.in)
                    device->write(byte);
            });
        EXPECT_EQ(out, "");
        EXPECT_EQ(words(m_peer.written()), c.out);
        for (PmEvent const &event : m_peer.written())
            EXPECT_EQ(event.timestamp, 0);

        // The same bytes as two spans, split at every place: a message runs on over the split.
        for (std::size_t split = 0; split <= c.in.size(); ++split)
        {
            SCOPED_TRACE("spans split at " + std::to_string(split));
            m_peer.clear_written();
            // Also a new device for each split, so the two spans start from a clean parser state.
            auto const spans = pm.midi.create_midi_device();
            ASSERT_TRUE(spans->open_output("Synth"));
            std::span<std::uint8_t const> const all(c.in);
            // Splits run from 0 up to the full length, so an empty first or second span is covered
            // too. For 90 3C 64 3E 64, a split at 1 leaves the status in one call and its data in
            // the next, so the device must keep the partial message between calls.
            spans->write_bytes(all.first(split));
            spans->write_bytes(all.subspan(split));
            EXPECT_EQ(words(m_peer.written()), c.out);
        }
    }
    EXPECT_EQ(m_peer.bad_stream_calls, 0);
}

// Events PortMidi delivers, and the bytes the reads store.
TEST_F(ScriptedMidi, ReadUnpacksEvents)
{
    m_peer.add_port("Keys", true, false);
    started_module pm;
    // How many bytes an event gives depends on its status and on whether an exclusive message is
    // running. 0x05C0 is a program change and gives two bytes, C0 05. Inside an exclusive message
    // 0x0000F700 gives 00 F7 and stops at the end byte. Outside one, an event that starts with a
    // data byte gives three, so 0x00643C becomes 3C 64 00.
    struct
    {
        char const *what;
        std::vector<PmMessage> in;
        bytes out;
    } const cases[] = {
        {"note-on and program change", {0x643C90, 0x05C0}, {0x90, 0x3C, 0x64, 0xC0, 0x05}},
        {"exclusive over two events, then a note",
         {0x4C1043F0, 0x0000F700, 0x643C90},
         {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0x90, 0x3C, 0x64}},
        {"real-time and system common inside exclusive",
         {0x030201F0, 0xF8, 0x0201F2, 0x05F3, 0x0000F704},
         {0xF0, 0x01, 0x02, 0x03, 0xF8, 0xF2, 0x01, 0x02, 0xF3, 0x05, 0x04, 0xF7}},
        {"an end byte as a status ends exclusive",
         {0x030201F0, 0xF7, 0x643C90},
         {0xF0, 0x01, 0x02, 0x03, 0xF7, 0x90, 0x3C, 0x64}},
        // exclusive messages shorter than one event end in it
        {"short exclusive",
         {0x00F77EF0, 0x643C90, 0xF7F0, 0x05C0},
         {0xF0, 0x7E, 0xF7, 0x90, 0x3C, 0x64, 0xF0, 0xF7, 0xC0, 0x05}},
        {"single bytes", {0xF6, 0xF7, 0xFE, 0x33F1}, {0xF6, 0xF7, 0xFE, 0xF1, 0x33}},
        {"data first", {0x00643C}, {0x3C, 0x64, 0x00}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto const device = pm.midi.create_midi_device();
        ASSERT_TRUE(device->open_input("Keys"));
        // Queued only after the port is open; read_all() then drains it, so nothing is left
        // waiting for the next row.
        m_peer.queue_input(c.in);
        EXPECT_EQ(hex(read_all(*device)), hex(c.out));
    }

    auto const device = pm.midi.create_midi_device();
    ASSERT_TRUE(device->open_input("Keys"));
    std::array<std::uint8_t, 2048> buffer;
    EXPECT_FALSE(device->poll());
    EXPECT_EQ(device->read(buffer.data()), 0);
    m_peer.queue_input(0x643C90);
    // An error from PortMidi must come back as 0 bytes, not as its negative code. The note stays
    // queued and is read, 3 bytes long, once the error is lifted.
    m_peer.read_result = pmBufferOverflow;
    EXPECT_EQ(device->read(buffer.data()), 0);
    m_peer.read_result = 0;
    EXPECT_EQ(device->read(buffer.data()), 3);

    // 600 exclusive packets: 512 of them (2048 bytes) fill one read, the rest the next.
    m_peer.queue_input(0x030201F0);
    // One opening event, 598 full ones and the closing one make 600. The first read takes 512 and
    // leaves 88: 87 of four bytes and a last one that stops after 01 F7, which gives 87 * 4 + 2 =
    // 350 bytes.
    for (int i = 0; i < 598; ++i)
        m_peer.queue_input(0x04030201);
    m_peer.queue_input(0x0000F701);
    EXPECT_EQ(device->read(buffer.data()), 2048);
    // Index 2044 is 511 * 4, the first byte of the last event that fits.
    EXPECT_EQ(buffer[2044], 0x01);
    EXPECT_EQ(device->read(buffer.data()), 87 * 4 + 2);
    EXPECT_EQ(buffer[87 * 4 + 1], 0xF7);
    // No more than 512 events are asked for at once, which keeps the unpacked bytes within the
    // 2048 the caller provides.
    EXPECT_EQ(m_peer.largest_read, 512);
}

// Expects two digits for each byte with nothing between them. The i + 1 bound leaves out a lone
// last digit, empty text gives no bytes, and a pair such as "zz" makes std::stoi throw.
bytes from_hex(std::string const &text)
{
    bytes result;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        result.push_back(std::uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return result;
}

// One stream from the Python tool: the bytes to write, and the messages mido finds in them.
struct judged_stream
{
    std::string kind;
    bytes data;
    std::vector<std::string> expected; // one message each, as hex
};

// A "stream" line starts a record, and the "bytes" and "expect" lines after it fill the latest
// one. Such lines before the first record are skipped, as there is nothing to fill. A file that
// cannot be opened gives no streams, which the caller's count check catches.
std::vector<judged_stream> read_streams(std::string const &path)
{
    std::vector<judged_stream> streams;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        std::size_t const space = line.find(' ');
        std::string const word = line.substr(0, space);
        // A line without a space needs its own case: npos + 1 wraps to 0, and substr() would
        // return the whole line as the rest.
        std::string const rest = space == std::string::npos ? "" : line.substr(space + 1);
        // Expected messages go through from_hex() and hex(), so their digits and spacing match
        // what the test produces for its own messages.
        if (word == "stream")
            streams.push_back({rest, {}, {}});
        else if (word == "bytes" && !streams.empty())
            streams.back().data = from_hex(rest);
        else if (word == "expect" && !streams.empty())
            streams.back().expected.push_back(hex(from_hex(rest)));
    }
    return streams;
}

// Seeded random streams from mido: every message written must come out as the events of one
// message, and the events read back must give the same bytes.
TEST_F(ScriptedMidi, MidoJudgesTheStreams)
{
    m_peer.add_port("Thru", true, true);
    started_module pm;
    temp_folder folder;
    // Fixed seeds let a failure be repeated; the trace names the seed and the stream.
    for (int const seed : {1, 2, 3})
    {
        std::string const file = folder / ("streams" + std::to_string(seed));
        auto const made = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                      shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/mido_streams.py") + " " +
                                      std::to_string(seed) + " " + shell_quote(file));
        // The tool reports missing mido with exit status 77. That skips the test on a developer's
        // machine but fails it under CI, where a skip could go unnoticed. Both macros return from
        // the test body.
        if (made.status == 77)
        {
            if (running_under_ci())
                FAIL() << "python3-mido is missing (scripts/install-deps installs it)";
            GTEST_SKIP() << "python3-mido is missing";
        }
        ASSERT_EQ(made.status, 0);
        auto const streams = read_streams(file);
        // This count and the minimum of more than 200 messages below keep an empty or cut-off file
        // from passing with nothing compared.
        ASSERT_EQ(streams.size(), 8u);
        for (std::size_t i = 0; i < streams.size(); ++i)
        {
            judged_stream const &stream = streams[i];
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + stream.kind + " stream " + std::to_string(i));
            ASSERT_GT(stream.expected.size(), 200u);
            m_peer.clear_written();
            auto const out = pm.midi.create_midi_device();
            ASSERT_TRUE(out->open_output("Thru"));
            for (std::uint8_t const byte : stream.data)
                out->write(byte);
            std::vector<std::string> got;
            // An exclusive message can take several events, so the events are joined into messages
            // before they are compared with mido's.
            for (bytes const &message : m_peer.written_messages())
                got.push_back(hex(message));
            // Stops here on a mismatch, because the read half below is fed with these same events.
            ASSERT_EQ(got, stream.expected);

            auto const in = pm.midi.create_midi_device();
            ASSERT_TRUE(in->open_input("Thru"));
            // The written events come back as input. The result is compared with the peer's bytes
            // and not with stream.data, because running status in a stream is written out in full
            // in the events and would make the two differ.
            m_peer.queue_input(words(m_peer.written()));
            EXPECT_EQ(hex(read_all(*in)), hex(m_peer.written_bytes()));
        }
    }
}

} // namespace
