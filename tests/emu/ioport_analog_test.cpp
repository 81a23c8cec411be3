// Analog fields: host axes, relative moves and keys through the frame update into positions, read
// through sensitivity, reversal, range, remapping, inversion and the manager's interpolation. The
// golden table comes from an integer model written apart from this code
// (tests/tools/analog_oracle.py); every read must match it.
#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/input.h"
#include "emu/inputdev.h"
#include "tests/support/inputtestmodule.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/testsupport.h"
#include "emu/video.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

// One sixtieth of a second, rounded up to a whole nanosecond. It is odd, so FRAME_NS / 2 is
// 8,333,333, just short of the true middle.
constexpr s64 FRAME_NS = 16666667;

// Device index 0 with no modifier, so a code matches the first device of its class, which is the
// one analog_rig adds.
constexpr input_code code(input_device_class devclass, input_item_class itemclass, input_item_id id)
{
    return input_code(devclass, 0, itemclass, ITEM_MODIFIER_NONE, id);
}
constexpr input_code GUN_X = code(DEVICE_CLASS_LIGHTGUN, ITEM_CLASS_ABSOLUTE, ITEM_ID_XAXIS);
constexpr input_code MOUSE_X = code(DEVICE_CLASS_MOUSE, ITEM_CLASS_RELATIVE, ITEM_ID_XAXIS);
constexpr input_code KEY_INC = code(DEVICE_CLASS_KEYBOARD, ITEM_CLASS_SWITCH, ITEM_ID_A);
constexpr input_code KEY_DEC = code(DEVICE_CLASS_KEYBOARD, ITEM_CLASS_SWITCH, ITEM_ID_B);

// The attosecond part of an attotime holds less than one second, so whole seconds are split off
// first: 1,500,000,000 ns becomes 1 s and 500,000,000 ns' worth of attoseconds.
attotime at_ns(s64 ns)
{
    return attotime(ns / 1'000'000'000, (ns % 1'000'000'000) * ATTOSECONDS_PER_NANOSECOND);
}

// One analog field's definition; the port holds it and, when other is set, a field of unused
// bits with that default over the rest of the low byte.
struct analog_def
{
    analog_def() = default;
    // The mask comes before the default here, while field_alloc takes the default before the mask.
    // Swapping them compiles, since both have the same type.
    analog_def(ioport_type t, ioport_value m, ioport_value d, ioport_value lo, ioport_value hi, s32 sens = 100,
               s32 keydelta = 0, s32 center = 0, u32 f = 0)
        : type(t), mask(m), defvalue(d), minval(lo), maxval(hi), sensitivity(sens), delta(keydelta),
          centerdelta(center), flags(f)
    {
    }

    ioport_type type = IPT_INVALID;
    ioport_value mask = 0;
    ioport_value defvalue = 0;
    ioport_value minval = 0;
    ioport_value maxval = 0;
    s32 sensitivity = 100;
    s32 delta = 0;
    s32 centerdelta = 0;
    u32 flags = 0;
    // Borrowed, not owned: the table must outlive the machine and hold an entry for each position
    // the field can reach.
    ioport_value const *remap = nullptr;
    std::optional<ioport_value> other;
};

// The definition the next machine builds its port from.
analog_def const *s_def = nullptr;

// The port constructor signature has no room for a definition, so it comes in through s_def, which
// must be set before the manager builds its ports.
void analog_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    analog_def const &def = *s_def;
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("p")
        .field_alloc(def.type, def.defvalue, def.mask)
        .field_set_min_max(def.minval, def.maxval)
        .field_set_sensitivity(def.sensitivity)
        .field_set_delta(def.delta)
        .field_set_centerdelta(def.centerdelta)
        .field_set_flags(def.flags)
        .field_set_remap_table(def.remap);
    // For mask 0xf0 this covers 0x0f. A mask that already fills the low byte would leave nothing
    // here, so other goes only with a narrower one.
    if (def.other)
        cfg.field_alloc(IPT_UNUSED, *def.other, 0xff & ~def.mask);
}

// Host input: a light gun's X axis for absolute positions, a mouse's for relative moves, A and
// B for the increment and decrement keys. Frames are stepped in emulated time through the
// video manager's frame notifiers; the final configuration pass runs the first at time 0.
class analog_rig
{
public:
    // The order matters. The definition and the port callback must be in place before the manager
    // initializes, and the live sequences can be set only once the fields exist. The final
    // configuration pass comes last, so that its first frame update already sees the rig's own
    // sequences. A caller may pass a temporary definition, as FrameInterpolate does, so s_def must
    // not be relied on after construction.
    explicit analog_rig(analog_def const &def)
    {
        s_def = &def;
        m_device.m_ports = analog_ports;
        m_rig.bind_devices();
        input_manager &input = m_rig.machine().input();
        input.device_class(DEVICE_CLASS_MOUSE).enable();
        input.device_class(DEVICE_CLASS_LIGHTGUN).enable();
        auto &gun = m_module.add_device(input, DEVICE_CLASS_LIGHTGUN, "Gun");
        m_module.add_item(gun, "X", ITEM_ID_XAXIS);
        auto &mouse = m_module.add_device(input, DEVICE_CLASS_MOUSE, "Mouse");
        m_module.add_item(mouse, "X", ITEM_ID_XAXIS);
        auto &keys = m_module.add_device(input, DEVICE_CLASS_KEYBOARD, "Keys");
        m_module.add_item(keys, "A", ITEM_ID_A);
        m_module.add_item(keys, "B", ITEM_ID_B);
        manager().initialize();
        // Starts with no axis, so that a standard sequence from the defaults cannot move the field
        // before a test chooses a source.
        set_source('N');
        live().seq[SEQ_TYPE_INCREMENT] = osd::input_seq(KEY_INC);
        live().seq[SEQ_TYPE_DECREMENT] = osd::input_seq(KEY_DEC);
        manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        m_rig.test().set_phase(machine_phase::RUNNING);
    }

    ioport_manager &manager() { return m_rig.machine().ioport(); }
    ioport_port &port() { return *manager().port(":dev:p"); }
    ioport_field &field()
    {
        // With other set, the port also holds an unused field, which may come first in the list.
        // The walk skips it and counts on the port having an analog field; without one it would
        // run off the end.
        ioport_field *field = port().first_field();
        while (!field->is_analog())
            field = field->next();
        return *field;
    }
    ioport_field_live &live() { return field().live(); }
    analog_field &analog() { return *live().analog; }

    // 'A' an absolute axis at raw, 'R' a relative move of raw, 'N' no axis.
    void set_source(char cls, s32 raw = 0)
    {
        live().seq[SEQ_TYPE_STANDARD] = cls == 'A'   ? osd::input_seq(GUN_X)
                                        : cls == 'R' ? osd::input_seq(MOUSE_X)
                                                     : osd::input_seq();
        // The axis not chosen goes back to 0, so a value from an earlier step cannot linger when a
        // later one switches source.
        m_module.value(DEVICE_CLASS_LIGHTGUN, 0, ITEM_ID_XAXIS) = cls == 'A' ? raw : 0;
        m_module.value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = cls == 'R' ? raw : 0;
    }
    void keys(bool inc, bool dec)
    {
        m_module.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_A) = inc;
        m_module.value(DEVICE_CLASS_KEYBOARD, 0, ITEM_ID_B) = dec;
    }
    // An empty optional keeps that setting as it is. With both empty nothing is applied at all, so
    // most golden frames leave the user settings alone.
    void tune(std::optional<s32> sensitivity, std::optional<bool> reverse)
    {
        if (!sensitivity && !reverse)
            return;
        // Starts from the current settings, so that changing one value does not reset the rest.
        ioport_field::user_settings settings;
        field().get_user_settings(settings);
        if (sensitivity)
            settings.sensitivity = *sensitivity;
        if (reverse)
            settings.reverse = *reverse;
        // Applying user settings may touch the sequences too, so the axis sequence is saved and
        // put back, and the key sequences are set again from their constants.
        osd::input_seq const standard = live().seq[SEQ_TYPE_STANDARD];
        field().set_user_settings(settings);
        live().seq[SEQ_TYPE_STANDARD] = standard;
        live().seq[SEQ_TYPE_INCREMENT] = osd::input_seq(KEY_INC);
        live().seq[SEQ_TYPE_DECREMENT] = osd::input_seq(KEY_DEC);
    }

    // The next frame, the given time after the last.
    void frame(s64 length_ns = FRAME_NS)
    {
        // Frame times add up from 0, the moment of the update made by the final configuration
        // pass, so the first call measures a full frame length.
        m_frame_ns += length_ns;
        // The clock moves first: the frame notifiers must run at the new frame's time, or the
        // manager would measure the wrong length. The host input is then polled before the
        // notifiers use it.
        m_rig.test().run_until(at_ns(m_frame_ns));
        // What a frame update does for the inputs (the rig has no screen, so no video manager).
        m_rig.machine().osd().input_update();
        m_rig.machine().call_notifiers(MACHINE_NOTIFY_FRAME);
    }
    // The field's value this far into the frame.
    ioport_value read_at(s64 elapsed_ns)
    {
        // Time is counted from the last frame, and m_frame_ns stays put. Reading at the full
        // length leaves the clock exactly where the next frame of that length starts.
        m_rig.test().run_until(at_ns(m_frame_ns + elapsed_ns));
        // Shifts the field down to bit 0: a port value of 0x35 under mask 0xf0 gives 3.
        return (port().read() & field().mask()) >> std::countr_zero(field().mask());
    }
    ioport_value read() { return read_at(0); }
    zelk::test::mem_rig &rig() { return m_rig; }

private:
    zelk::test::mem_rig m_rig;
    // Initialized after m_rig, which it is added to, so the two must keep this order.
    memory_test_device &m_device = m_rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev");
    zelk::test::input_test_module m_module;
    s64 m_frame_ns = 0;
};

// --- the golden table -------------------------------------------------------------------------

std::vector<ioport_value> remap_table(ioport_value fieldmask)
{
    std::vector<ioport_value> table(fieldmask + 1);
    // Takes the mask already shifted down to bit 0. For 0xff, index 0 gives 11, 1 gives 48 and 7
    // gives 270 mod 256 = 14. The size is then a power of two and 37 is odd, so no two indices
    // share a value and a read from the wrong entry shows up. The golden reads of remapped cases
    // depend on this exact formula.
    for (ioport_value i = 0; i <= fieldmask; ++i)
        table[i] = ioport_value((u64(i) * 37 + 11) % (u64(fieldmask) + 1));
    return table;
}

TEST(AnalogOracle, EveryReadMatchesTheModel)
{
    std::istringstream golden(
        zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/analog_oracle.txt"));
    std::string line;
    int cases = 0;
    int reads = 0;
    while (std::getline(golden, line))
    {
        std::istringstream head(line);
        std::string kind;
        head >> kind;
        // Skips the spin blocks, which share the file and have their own test.
        if (kind != "case")
            continue;
        std::string name;
        unsigned type;
        int remap;
        analog_def def{};
        // The type, sensitivity, deltas and remap flag are decimal; the mask, default, range and
        // flags are hexadecimal. The base sticks to the stream, hence the switches back and forth.
        head >> name >> std::dec >> type >> std::hex >> def.mask >> def.defvalue >> def.minval >> def.maxval >>
            std::dec >> def.sensitivity >> def.delta >> def.centerdelta >> std::hex >> def.flags >> std::dec >> remap;
        ASSERT_TRUE(head) << line;
        def.type = ioport_type(type);
        // Declared ahead of the rig, so the table is destroyed after the machine that points into
        // it.
        std::vector<ioport_value> const table =
            remap ? remap_table(def.mask >> std::countr_zero(def.mask)) : std::vector<ioport_value>();
        if (remap)
            def.remap = table.data();
        SCOPED_TRACE(name);
        analog_rig rig(def);
        ++cases;
        int frame = 0;
        int mismatches = 0;
        while (std::getline(golden, line) && line != "end")
        {
            std::istringstream in(line);
            char cls;
            s32 raw;
            int inc, dec;
            std::string sens, rev;
            ioport_value want[3];
            in >> cls >> raw >> inc >> dec >> sens >> rev >> want[0] >> want[1] >> want[2];
            ASSERT_TRUE(in) << line;
            ++frame;
            // A dash in the file means no change this frame. Settings go in before the axis and
            // keys are set, so they already apply in the coming update.
            rig.tune(sens == "-" ? std::nullopt : std::optional<s32>(std::stoi(sens)),
                     rev == "-" ? std::nullopt : std::optional<bool>(rev == "1"));
            rig.set_source(cls, raw);
            rig.keys(inc, dec);
            rig.frame();
            // A braced list is evaluated from left to right, so the clock runs forward through the
            // start, middle and end of the frame.
            ioport_value const have[3] = {rig.read_at(0), rig.read_at(FRAME_NS / 2), rig.read_at(FRAME_NS)};
            // Only the first five mismatches of a case are printed, so that one broken rule does
            // not bury the log under thousands of lines.
            for (int point = 0; point < 3; ++point, ++reads)
                if (have[point] != want[point] && ++mismatches <= 5)
                    ADD_FAILURE() << name << " frame " << frame << " point " << point << ": " << have[point]
                                  << " instead of " << want[point] << " (" << line << ")";
        }
    }
    // The counts guard against a golden file that is missing or cut short, which would otherwise
    // pass with nothing compared. More than 100,000 reads, at three a frame, means over 33,333
    // frames.
    EXPECT_EQ(82, cases);
    EXPECT_GT(reads, 100000);
}

// The committed table is what the model writes today.
TEST(AnalogOracle, GoldenTableIsTheModelsOutput)
{
    ZELK_REQUIRE_TOOL("python3");
    std::string const out = ::testing::TempDir() + "analog_oracle_now.txt";
    auto const result = zelk::test::run_command(
        zelk::test::shell_quote(ZELK_PYTHON3) + " " +
        zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/analog_oracle.py") + " " +
        zelk::test::shell_quote(out));
    ASSERT_EQ(0, result.status);
    // Compared as a plain condition, so that a mismatch does not print both whole files.
    EXPECT_TRUE(zelk::test::read_file(out) ==
                zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/analog_oracle.txt"));
    std::remove(out.c_str());
}

// A dial spun for a million frames outruns a 32-bit accumulator; the rebase keeps it in range
// without changing a single read from what unbounded arithmetic gives.
TEST(AnalogOracle, SpunDialRebasesWithoutChangingItsReads)
{
    std::istringstream golden(
        zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/analog_oracle.txt"));
    std::string line;
    int spins = 0;
    while (std::getline(golden, line))
    {
        std::istringstream head(line);
        std::string kind, name;
        head >> kind;
        if (kind != "spin")
            continue;
        analog_def def{IPT_DIAL, 0, 0, 0, 0};
        s32 move;
        long frames;
        head >> name >> std::hex >> def.mask >> std::dec >> def.sensitivity >> std::hex >> def.flags >> std::dec >>
            move >> frames;
        ASSERT_TRUE(head) << line;
        // The dial spans its whole mask.
        def.maxval = def.mask;
        SCOPED_TRACE(name);
        analog_rig rig(def);
        ++spins;
        rig.set_source('R', move);
        // No emulated time passes: with no frame length measured, reads take the newest position.
        ioport_manager &manager = rig.manager();
        long frame = 0;
        int checked = 0;
        bool rebased = false;
        s64 unbounded = 0;
        while (std::getline(golden, line) && line != "end")
        {
            long at;
            ioport_value want;
            std::istringstream(line) >> at >> want;
            // Runs up to the frame the golden line names, so the lines must be in rising order.
            // Only those frames are compared, though the accumulator is watched on all of them.
            for (; frame < at; ++frame)
            {
                manager.frame_update();
                unbounded += move;
                // Turns true once the accumulator differs from the plain sum of the moves, scaled
                // by 100 / sensitivity. At sensitivity 100 the scale drops out.
                rebased = rebased || s64(rig.analog().accum()) != unbounded * 100 / def.sensitivity;
            }
            ASSERT_EQ(want, rig.read()) << "frame " << frame;
            ++checked;
        }
        // The last golden line must sit on the spin's final frame, or the tail would go unread.
        EXPECT_EQ(frames, frame);
        EXPECT_GT(checked, 1000);
        EXPECT_TRUE(rebased);
        // The end position must lie between 2^29 and 2^30 in size: at most half of what an s32
        // holds, yet far from zero, so the dial has really travelled.
        EXPECT_LE(std::abs(s64(rig.analog().accum())), s64(1) << 30);
        EXPECT_GE(std::abs(s64(rig.analog().accum())), s64(1) << 29);
    }
    EXPECT_EQ(2, spins);
}

// --- the cases, one table ---------------------------------------------------------------------

struct step
{
    // The source letter and raw value go to set_source; read is the value expected at the end of
    // the frame. The accumulator is compared only where accum is set.
    char cls;
    s32 raw;
    bool inc;
    bool dec;
    ioport_value read;
    std::optional<s32> accum = std::nullopt;
};

struct analog_case
{
    char const *name;
    analog_def def;
    std::vector<step> steps;
};

constexpr u32 REVERSE = ioport_field::ANALOG_FLAG_REVERSE;
constexpr u32 RESET = ioport_field::ANALOG_FLAG_RESET;

TEST(AnalogField, CasesTable)
{
    // The lower half has 128 steps and the upper 127, both over 65536 units. Raw 32768 gives 128 +
    // 63.5, truncated to 191; raw −32768 gives 128 − 64 = 64. One key step is 65536 / 127 = 516
    // units, which truncates to just under one position, so a single press still reads 128.
    analog_def const stick{IPT_AD_STICK_X, 0xff, 128, 0, 255};
    analog_def stick200 = stick;
    // Absolute reads stay the same as at 100; only the accumulator shrinks, so full travel is
    // stored as 65536 × 100 / 200 = 32768.
    stick200.sensitivity = 200;
    analog_def stick_delta10 = stick;
    // Ten key steps are 5160 units, or 9.99 positions, so the reads are 137 and then 147. Added to
    // a held axis at 1000, they make 6160, which reads 128 + 11.
    stick_delta10.delta = 10;
    // A pedal rests at −65536 and spreads 255 steps over 131072 units, or 514 a step. Delta 20
    // adds 10280 and reads 19; centre delta 10 takes back 5140 and reads 9; the next frame stops
    // at the rest position.
    analog_def pedal{IPT_PEDAL, 0xff, 0, 0, 255};
    pedal.delta = 20;
    pedal.centerdelta = 10;
    // A dial moves one position per 512 units and wraps over 256 of them: from 0, a move of −1024
    // reads 254.
    analog_def const dial{IPT_DIAL, 0xff, 0, 0, 255};
    analog_def dial_reversed = dial;
    dial_reversed.flags = REVERSE;
    // For a positional field the maximum is a count: 4 gives positions 0 to 3, so full travel
    // stops at 3 × 512 = 1536.
    analog_def const positional{IPT_POSITIONAL, 0xff, 0, 0, 4};
    // Raw −24576 gives (−24576 + 65536) × 15 / 131072 = 4.69, truncated to 4.
    analog_def high_nibble{IPT_AD_STICK_X, 0xf0, 0x00, 0x00, 0xf0};
    high_nibble.other = 0x05;
    // An absolute axis driving a relative field acts as a speed: 4000 adds 4000 / 8 = 500 units a
    // frame, so the second frame stands at 1000 and reads 1.
    analog_def const mouse{IPT_MOUSE_X, 0xffff, 0, 0, 0xffff};
    analog_def mouse_reset = mouse;
    // With the reset flag the accumulator starts again from zero on each update, so a held axis
    // stays at 500 instead of building up.
    mouse_reset.flags = RESET;
    std::vector<analog_case> const cases = {
        {"stick",
         stick,
         {{'A', 65536, 0, 0, 255},
          {'A', -65536, 0, 0, 0},
          {'A', 0, 0, 0, 128},
          {'A', 32768, 0, 0, 191},
          {'A', -32768, 0, 0, 64}}},
        {"stick at sensitivity 200",
         stick200,
         {{'A', 65536, 0, 0, 255, 32768},
          {'A', -65536, 0, 0, 0},
          {'A', 0, 0, 0, 128},
          {'A', 32768, 0, 0, 191},
          {'A', -32768, 0, 0, 64}}},
        {"one key step per press with delta 0",
         stick,
         {{'N', 0, 1, 0, 128, 516}, {'N', 0, 1, 0, 128, 516}, {'N', 0, 0, 0, 128, 516}}},
        {"delta 10 steps every frame", stick_delta10, {{'N', 0, 1, 0, 137, 5160}, {'N', 0, 1, 0, 147, 10320}}},
        {"a zero centre delta never centres, so presses with delta 0 stop stepping",
         stick,
         {{'N', 0, 1, 0, 128, 516}, {'N', 0, 0, 0, 128, 516}, {'N', 0, 1, 0, 128, 516}}},
        {"keys move while the absolute value holds, and lose to a change",
         stick_delta10,
         {{'A', 1000, 0, 0, 129, 1000}, {'A', 1000, 1, 0, 139, 6160}, {'A', 2000, 1, 0, 131, 2000}}},
        {"pedal",
         pedal,
         {{'N', 0, 0, 0, 0, -65536}, {'N', 0, 1, 0, 19, -55256}, {'N', 0, 0, 0, 9, -60396}, {'N', 0, 0, 0, 0, -65536}}},
        {"dial", dial, {{'R', 1024, 0, 0, 2}, {'R', -1024, 0, 0, 0}, {'R', -1024, 0, 0, 254}}},
        {"reversed dial", dial_reversed, {{'N', 0, 0, 0, 255}, {'R', 512, 0, 0, 254}}},
        {"four positions", positional, {{'A', -65536, 0, 0, 0}, {'A', 0, 0, 0, 2}, {'A', 65536, 0, 0, 3, 1536}}},
        {"mask 0xf0", high_nibble, {{'A', -24576, 0, 0, 4}, {'A', -35000, 0, 0, 3}}},
        {"relative field on a held axis", mouse, {{'A', 4000, 0, 0, 0, 500}, {'A', 4000, 0, 0, 1, 1000}}},
        {"relative field on a held axis, reset", mouse_reset, {{'A', 4000, 0, 0, 0, 500}, {'A', 4000, 0, 0, 0, 500}}},
    };
    for (analog_case const &c : cases)
    {
        SCOPED_TRACE(c.name);
        analog_rig rig(c.def);
        int index = 0;
        // The steps of a case build on one another through the accumulator, so their order
        // matters; a new case gets a new rig.
        for (step const &s : c.steps)
        {
            rig.set_source(s.cls, s.raw);
            rig.keys(s.inc, s.dec);
            rig.frame();
            // Read at the full frame length, where interpolation has arrived at the newest
            // position and matches the accumulator checked below.
            EXPECT_EQ(s.read, rig.read_at(FRAME_NS)) << "step " << index;
            if (s.accum)
            {
                EXPECT_EQ(*s.accum, rig.analog().accum()) << "step " << index;
            }
            ++index;
        }
    }
}

TEST(AnalogField, HighNibbleKeepsTheOtherBits)
{
    analog_def def{IPT_AD_STICK_X, 0xf0, 0x00, 0x00, 0xf0};
    def.other = 0x05;
    analog_rig rig(def);
    // (−35000 + 65536) × 15 / 131072 = 3.49, truncated to 3.
    rig.set_source('A', -35000);
    rig.frame();
    // The result is dropped on purpose: the call moves the clock to the end of the frame, so the
    // raw port read below sees the final position.
    rig.read_at(FRAME_NS);
    EXPECT_EQ(0x35u, rig.port().read() & 0xff) << "3 in the high nibble, the low bits as they were";
}

TEST(AnalogField, InterpolationAndOverride)
{
    analog_def const def{IPT_AD_STICK_X, 0xffff, 0x8000, 0, 0xffff};
    analog_rig rig(def);
    constexpr s64 length = 20'000'000;
    rig.frame(length); // a frame of known length
    rig.set_source('A', 1000);
    rig.frame(length);
    EXPECT_EQ(0, rig.analog().previous());
    EXPECT_EQ(1000, rig.analog().accum());
    rig.read_at(length / 2);
    // Halfway through a 20 ms frame, 0 to 1000 gives 500. The field read must be that same
    // position passed through the settings, which shows that interpolation comes before scaling.
    EXPECT_EQ(500, rig.manager().frame_interpolate(0, 1000)) << "halfway";
    EXPECT_EQ(ioport_value(rig.analog().apply_settings(500)), rig.read_at(length / 2));
    EXPECT_EQ(ioport_value(rig.analog().apply_settings(1000)), rig.read_at(length));

    rig.field().set_value(0x12345);
    EXPECT_EQ(0xffffu, rig.read()) << "above the maximum: the maximum";
    // The update still runs under the override and takes the accumulator to the bottom, which
    // shows once the override is cleared.
    rig.set_source('A', -65536);
    rig.frame(length);
    EXPECT_EQ(0xffffu, rig.read_at(length)) << "the host does not move an override";
    rig.field().set_value(0xFFFFFFFF);
    EXPECT_EQ(0u, rig.read()) << "as s32 that is −1, below the minimum";
    rig.field().clear_value();
    EXPECT_EQ(0u, rig.read_at(length)) << "the computed value, where the host left it";
}

// Interpolation: 200 while no frame has been measured, 149 at 8,333,333 of 16,666,667 ns.
TEST(AnalogField, FrameInterpolate)
{
    analog_rig rig(analog_def{IPT_DIAL, 0xff, 0, 0, 255});
    EXPECT_EQ(200, rig.manager().frame_interpolate(100, 200));
    rig.frame();
    rig.read_at(8333333);
    // 100 × 8,333,333 / 16,666,667 is 49.99…, truncated to 49 and added to 100.
    EXPECT_EQ(149, rig.manager().frame_interpolate(100, 200));
    EXPECT_EQ(100, rig.manager().frame_interpolate(100, 100));
    // The difference is 4,294,967,295; scaled, it truncates to 2,147,483,518, and INT32_MIN plus
    // that is −130.
    EXPECT_EQ(-130, rig.manager().frame_interpolate(INT32_MIN, INT32_MAX)) << "the difference is taken in 64 bits";
}

TEST(AnalogField, Crosshair)
{
    analog_def const def{IPT_LIGHTGUN_X, 0xff, 0, 0, 255};
    analog_rig rig(def);
    rig.set_source('A', 0);
    rig.frame();
    rig.set_source('A', 65536);
    rig.frame();
    // No time has passed since the update, so an interpolated value would still be at the centre.
    // The crosshair takes the newest position instead.
    EXPECT_FLOAT_EQ(1.0f, rig.analog().crosshair_read());
    rig.set_source('A', -65536);
    rig.frame();
    EXPECT_FLOAT_EQ(0.0f, rig.analog().crosshair_read());
    rig.set_source('A', 0);
    rig.frame();
    float const fraction = rig.analog().crosshair_read();
    // A range of 0 to 255 has no exact middle, hence the tolerance.
    EXPECT_NEAR(0.5f, fraction, 0.01f);
    rig.field().set_crosshair_scale(-1.0f);
    rig.field().set_crosshair_offset(0.25f);
    // A negative scale mirrors the fraction around the screen before the offset: about 0.5 becomes
    // −1 × (0.5 − 1) + 0.25 = 0.75.
    EXPECT_FLOAT_EQ(-1.0f * (fraction - 1.0f) + 0.25f, rig.field().crosshair_read()) << "mirrored, then offset";
    rig.field().set_crosshair_scale(2.0f);
    // The result is about 1.25, so it is not clamped to 1.
    EXPECT_FLOAT_EQ(2.0f * fraction + 0.25f, rig.field().crosshair_read());
    rig.field().set_value(7);
    EXPECT_FLOAT_EQ(fraction, rig.analog().crosshair_read()) << "no override in the crosshair";
}

// --- ruled faults -----------------------------------------------------------------------------

TEST(AnalogFault, SensitivityIsAtLeastOne)
{
    analog_def def{IPT_AD_STICK_X, 0xff, 128, 0, 255};
    def.sensitivity = 0;
    analog_rig rig(def);
    EXPECT_EQ(1, rig.analog().sensitivity()) << "from the definition";
    for (s32 sensitivity : {0, -5, INT32_MIN})
    {
        // Applied as user settings this time, so the lower limit has to hold on that path as well
        // as for the definition.
        rig.tune(sensitivity, std::nullopt);
        EXPECT_EQ(1, rig.analog().sensitivity()) << sensitivity;
        rig.set_source('A', 65536);
        rig.frame();
        EXPECT_EQ(255u, rig.read_at(FRAME_NS));
        rig.set_source('A', -65536);
        rig.frame();
        EXPECT_EQ(0u, rig.read_at(FRAME_NS));
    }
    ioport_field::user_settings settings;
    rig.field().get_user_settings(settings);
    settings.sensitivity = 100;
    // INT32_MAX key steps of 516 units are far beyond 32 bits. The field starts at the bottom
    // here, so one frame must carry it to the top and the next back to the centre.
    settings.delta = INT32_MAX;
    settings.centerdelta = INT32_MAX;
    rig.field().set_user_settings(settings);
    rig.tune(std::nullopt, std::nullopt);
    rig.set_source('N');
    rig.keys(true, false);
    rig.frame();
    EXPECT_EQ(255u, rig.read_at(FRAME_NS)) << "delta INT_MAX saturates at the top";
    rig.keys(false, false);
    rig.frame();
    EXPECT_EQ(128u, rig.read_at(FRAME_NS)) << "and centres at once";
}

TEST(AnalogFault, NoSpanReadsTheDefault)
{
    struct
    {
        char const *name;
        analog_def def;
        // The default comes back even where it lies outside the empty range, as with 0x20 against
        // 0x40.
        ioport_value expect;
    } const cases[] = {
        {"stick, min == max", {IPT_AD_STICK_X, 0xff, 0x40, 0x40, 0x40}, 0x40},
        {"stick, min == max, another default", {IPT_AD_STICK_X, 0xff, 0x20, 0x40, 0x40}, 0x20},
        {"dial, min == max", {IPT_DIAL, 0xff, 0x40, 0x40, 0x40}, 0x40},
        {"positional, max 0", {IPT_POSITIONAL, 0xff, 0, 0, 0, 100, 0, 0, ioport_field::ANALOG_FLAG_WRAPS}, 0},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        analog_def def = c.def;
        def.delta = 10;
        analog_rig rig(def);
        // Tries absolute, relative and key-only input. The sign of raw picks the key, and half a
        // frame is read so that interpolation runs over the empty range too.
        for (char cls : {'A', 'R', 'N'})
            for (s32 raw : {65536, -65536, 12345, INT32_MAX})
            {
                rig.set_source(cls, raw);
                rig.keys(raw > 0, raw < 0);
                rig.frame();
                EXPECT_EQ(c.expect, rig.read_at(FRAME_NS / 2));
            }
        EXPECT_FLOAT_EQ(0.0f, rig.analog().crosshair_read());
    }
}

// Range 0–255 with the default at 255: at rest 255, full travel 0, and a remap table of exactly
// 256 entries (on the heap, so the address checker sees any step outside) is never left.
TEST(AnalogFault, DefaultAtTheMaximum)
{
    // An identity table leaves the read equal to the position, so the checks below can name
    // positions directly.
    std::vector<ioport_value> const identity = []
    {
        std::vector<ioport_value> table(256);
        for (ioport_value i = 0; i < 256; ++i)
            table[i] = i;
        return table;
    }();
    for (ioport_type type : {IPT_PEDAL, IPT_AD_STICK_X})
    {
        analog_def def{type, 0xff, 255, 0, 255};
        def.remap = identity.data();
        def.delta = 50;
        analog_rig rig(def);
        if (type == IPT_PEDAL)
        {
            EXPECT_EQ(255u, rig.read()) << "at rest";
        }
        rig.set_source('A', 65536);
        rig.frame();
        EXPECT_EQ(0u, rig.read_at(FRAME_NS)) << "full travel";
        rig.set_source('A', -65536);
        rig.frame();
        EXPECT_EQ(255u, rig.read_at(FRAME_NS));
        // Takes 33 positions from end to end and reads them half a frame in, so the table is also
        // indexed by values between two host positions.
        for (s32 raw = -65536; raw <= 65536; raw += 4096)
        {
            rig.set_source('A', raw);
            rig.frame();
            EXPECT_LE(rig.read_at(FRAME_NS / 2), 255u);
        }
        // The direction alternates by two and the keys cycle by three, so six rounds cover both
        // directions with the increment key, the decrement key and none.
        for (int i = 0; i < 20; ++i)
        {
            rig.set_source('R', i % 2 ? INT32_MAX : -INT32_MAX);
            rig.keys(i % 3 == 0, i % 3 == 1);
            rig.frame();
            EXPECT_LE(rig.read_at(FRAME_NS), 255u);
        }
    }
}

TEST(AnalogFault, RelativeExtremesStayDefined)
{
    analog_def def{IPT_TRACKBALL_X, 0xff, 0, 0, 255};
    def.delta = INT32_MAX;
    def.centerdelta = INT32_MAX;
    analog_rig rig(def);
    // Two moves up and three down push the sum past the top of the s32 range and then back below
    // zero, with a saturating key step on top. Only the range is checked, not the position.
    for (s32 raw : {INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX, -INT32_MAX})
    {
        rig.set_source('R', raw);
        rig.keys(true, false);
        rig.frame();
        EXPECT_LE(rig.read_at(FRAME_NS / 2), 255u);
    }
}

void own_port_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // The dial on the low byte is enabled by bit 8 of its own port, so evaluating the condition
    // would mean reading the port that is being read.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("p")
        .field_alloc(IPT_DIAL, 0, 0xff)
        .set_condition(ioport_condition::EQUALS, "p", 0x100, 0)
        .field_alloc(IPT_BUTTON1, 0, 0x100);
}

// An analog field is read with its port: a condition on that port would read it again.
TEST(AnalogFault, ConditionOnItsOwnPort)
{
    zelk::test::mem_rig rig;
    rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev").m_ports = own_port_ports;
    rig.bind_devices();
    try
    {
        rig.machine().ioport().initialize();
        FAIL();
    }
    catch (emu_fatalerror const &err)
    {
        // The message carries the full tag, although the condition names the port only as "p",
        // relative to its device.
        EXPECT_STREQ("Condition of field reads its own port (port=:dev:p mask=FF)\n", err.what());
    }
}

TEST(AnalogFault, UnknownAnalogTypes)
{
    for (ioport_type type : {IPT_ANALOG_ABSOLUTE_FIRST, IPT_ANALOG_ABSOLUTE_LAST})
    {
        analog_def const def{type, 0xff, 0, 0, 255};
        try
        {
            // The throw comes out of the rig's constructor, while the manager sets up the field,
            // so the next statement is reached only if the type was accepted.
            analog_rig rig(def);
            ADD_FAILURE() << type;
        }
        catch (emu_fatalerror const &err)
        {
            EXPECT_STREQ("Unknown analog port type -- don't know if it is absolute or not\n", err.what());
        }
    }
}

} // namespace
