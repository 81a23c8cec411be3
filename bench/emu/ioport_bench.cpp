// I/O port hot paths beside references in the same run: a digital port read against two
// volatile loads and an XOR, an analog port read against the digital one, and the frame update
// of a port set shaped like the CV1000's against evaluating the same fields' sequences.
#include "bench/support/benchsupport.h"

#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/ioport.h"
#include "emu/machine.h"

#include "tests/emu/memrig.h"
#include "tests/support/inputtestmodule.h"
#include "tests/support/memtestdevice.h"

#include <memory>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

// Two machines carry all the cases here: ioport_rig builds one memory_test_device around a port
// constructor, and rig() and cv1000_rig() each keep one such rig alive from first use to process
// exit. The digital and analog cases therefore read ports of the same machine, and the two frame
// cases work on the same fields. The rig's constructor supplies input values, runs two frames and
// stops partway into a third, so the timed loops start from a settled state. References use the
// registered benchmark names, which the ratio lines repeat as strings.
void read_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("DIGITAL");
    // Odd bits default to their own mask and even bits to 0, so the port's default is 0x02 + 0x08
    // + 0x20 + 0x80 = 0xaa, the value s_defvalue holds in the reference. Adding bit to IPT_BUTTON1
    // relies on the eight button types being consecutive.
    for (int bit = 0; bit < 8; ++bit)
        cfg.field_alloc(ioport_type(IPT_BUTTON1 + bit), bit & 1 ? 1u << bit : 0, 1u << bit);
    // The stick takes the low byte and the dial the byte above it, so the masks 0xff and 0xff00 do
    // not overlap and one read combines both fields.
    cfg.port_alloc("ANALOG")
        .field_alloc(IPT_AD_STICK_X, 0x80, 0xff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(100)
        .field_set_delta(10)
        .field_alloc(IPT_DIAL, 0, 0xff00)
        .field_set_sensitivity(50);
}

// The CV1000's set: the S2 bank, system inputs, two players and the clock's output lines.
void cv1000_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("DSW");
    // Each switch has two settings, 0 and its own mask, and defaults to 0, which is "Off".
    for (ioport_value bit : {0x01u, 0x02u, 0x04u, 0x08u})
        cfg.field_alloc(IPT_DIPSWITCH, 0, bit, "Unused").setting_alloc(0, "Off").setting_alloc(bit, "On");
    // Together with the four switch masks this covers all 32 bits of the port.
    cfg.field_alloc(IPT_UNKNOWN, 0, 0xfffffff0);
    // Defaults equal to the masks make these inputs active low: an idle bit reads 1. The masks add
    // up to 0xff, with 0xc0 filling the two unused bits.
    cfg.port_alloc("PORT_C")
        .field_alloc(IPT_SERVICE1, 0x01, 0x01)
        .field_alloc(IPT_SERVICE2, 0x02, 0x02)
        .field_alloc(IPT_COIN1, 0x04, 0x04)
        .field_alloc(IPT_COIN2, 0x08, 0x08)
        .field_alloc(IPT_START1, 0x10, 0x10)
        .field_alloc(IPT_START2, 0x20, 0x20)
        .field_alloc(IPT_UNKNOWN, 0xc0, 0xc0);
    // Both player ports share one layout and differ only in tag and in the player number, which
    // counts from 0.
    for (auto [tag, player] : {std::pair{"PORT_D", 0}, std::pair{"PORT_L", 1}})
    {
        cfg.port_alloc(tag);
        ioport_type const types[] = {IPT_JOYSTICK_UP, IPT_JOYSTICK_DOWN, IPT_JOYSTICK_LEFT, IPT_JOYSTICK_RIGHT,
                                     IPT_BUTTON1,     IPT_BUTTON2,       IPT_BUTTON3,       IPT_BUTTON4};
        for (int bit = 0; bit < 8; ++bit)
            cfg.field_alloc(types[bit], 1u << bit, 1u << bit).field_set_player(u8(player));
    }
    cfg.port_alloc("PORT_F").field_alloc(IPT_SERVICE3, 0x02, 0x02).field_alloc(IPT_UNKNOWN, 0xfd, 0xfd);
    cfg.port_alloc("EEPROMOUT");
    // Of the three output bits only 0x04 starts high. The callback is a member of
    // memory_test_device looked up on the owner itself, so this constructor needs an owner of that
    // type.
    for (auto [bit, defvalue] : {std::pair{0x01u, 0u}, std::pair{0x02u, 0u}, std::pair{0x04u, 0x04u}})
        cfg.field_alloc(IPT_OUTPUT, defvalue, bit)
            .field_set_dynamic_write(ioport_field_write_delegate(
                owner, DEVICE_SELF, &memory_test_device::output_changed, "memory_test_device::output_changed"));
}

struct ioport_rig
{
    // Must stay the first member: device is initialised from it, and module, declared last, is
    // destroyed before it.
    zelk::test::mem_rig rig;
    memory_test_device &device = rig.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev");
    zelk::test::input_test_module module;

    explicit ioport_rig(ioport_constructor ports)
    {
        // The port constructor goes in before the devices are bound and the port manager is
        // initialised, so that the later steps find it.
        device.m_ports = ports;
        rig.bind_devices();
        input_manager &input = rig.machine().input();
        // The mouse class is enabled here because the mouse X axis below is one of the two inputs
        // given a value.
        input.device_class(DEVICE_CLASS_MOUSE).enable();
        module.add_standard_items(module.add_device(input, DEVICE_CLASS_KEYBOARD, "Keys"));
        module.add_standard_items(module.add_device(input, DEVICE_CLASS_MOUSE, "Mouse"));
        module.add_standard_items(module.add_device(input, DEVICE_CLASS_JOYSTICK, "Stick"));
        // Input devices and their items are registered before this point. The null node below
        // supplies no stored settings, so the ports keep the defaults from their constructor.
        manager().initialize();
        manager().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        // Two frames of a measured length, then a read point halfway into the next: the analog
        // reads interpolate.
        module.value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = 30000;
        module.value(DEVICE_CLASS_MOUSE, 0, ITEM_ID_XAXIS) = 700;
        rig.test().run_until(attotime(0, 16'666'667 * ATTOSECONDS_PER_NANOSECOND));
        manager().frame_update();
        rig.test().run_until(attotime(0, 2 * 16'666'667 * ATTOSECONDS_PER_NANOSECOND));
        manager().frame_update();
        // The stop is at 33,333,334 + 8,000,000 = 41,333,334 ns, about 48% of a frame after the
        // second update. No later code in the benchmarks moves the time on.
        rig.test().run_until(
            attotime(0, 2 * 16'666'667 * ATTOSECONDS_PER_NANOSECOND + 8'000'000 * ATTOSECONDS_PER_NANOSECOND));
    }
    ioport_manager &manager() { return rig.machine().ioport(); }
    // The device is tagged "dev" under the root, so "DIGITAL" becomes ":dev:DIGITAL". The tag must
    // name a port of this rig's constructor, as the result is dereferenced directly.
    ioport_port &port(char const *tag) { return *manager().port(std::string(":dev:") + tag); }
};

ioport_rig &rig()
{
    static std::unique_ptr<ioport_rig> const s_rig = std::make_unique<ioport_rig>(read_ports);
    return *s_rig;
}

ioport_rig &cv1000_rig()
{
    // Kept apart from rig() because a rig takes a single port constructor, fixed when it is built.
    static std::unique_ptr<ioport_rig> const s_rig = std::make_unique<ioport_rig>(cv1000_ports);
    return *s_rig;
}

void BM_ioport_read_digital(benchmark::State &state)
{
    // The tag lookup builds a string and searches, so it is done once, outside the timed loop.
    ioport_port &port = rig().port("DIGITAL");
    for (auto _ : state)
        benchmark::DoNotOptimize(port.read());
}
BENCHMARK(BM_ioport_read_digital);

// Volatile forces both loads on each call; otherwise the XOR could be folded into the constant
// 0xb8.
volatile u32 s_digital = 0x12;
volatile u32 s_defvalue = 0xaa;

// Keeping the call out of line makes the reference pay for a function call too.
[[gnu::noinline]] u32 two_loads_and_xor()
{
    return s_digital ^ s_defvalue;
}

void BM_ioport_read_digital_reference(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(two_loads_and_xor());
}
BENCHMARK(BM_ioport_read_digital_reference);
ZELK_BENCH_RATIO("BM_ioport_read_digital", "BM_ioport_read_digital_reference", 2.0);

// An interpolating stick and a wrapping dial: fixed-point arithmetic, a double division and a
// machine time read each.
void BM_ioport_read_analog(benchmark::State &state)
{
    ioport_port &port = rig().port("ANALOG");
    for (auto _ : state)
        benchmark::DoNotOptimize(port.read());
}
BENCHMARK(BM_ioport_read_analog);
ZELK_BENCH_RATIO("BM_ioport_read_analog", "BM_ioport_read_digital", 20.0);

void BM_ioport_frame_update_cv1000(benchmark::State &state)
{
    // The first call builds the whole rig, which therefore happens before the timed loop.
    ioport_manager &manager = cv1000_rig().manager();
    for (auto _ : state)
        manager.frame_update();
}
BENCHMARK(BM_ioport_frame_update_cv1000);

// The same fields' standard sequences, evaluated in a plain loop.
void BM_ioport_frame_update_cv1000_reference(benchmark::State &state)
{
    ioport_rig &r = cv1000_rig();
    input_manager &input = r.rig.machine().input();
    // The sequences are copied into one vector beforehand, so the loop walks no ports or fields.
    // The constructor allocates 5 + 7 + 8 + 2 + 8 + 3 = 33 fields over the six tags.
    std::vector<osd::input_seq> seqs;
    for (char const *tag : {"DSW", "PORT_C", "PORT_D", "PORT_F", "PORT_L", "EEPROMOUT"})
        for (ioport_field *field = r.port(tag).first_field(); field; field = field->next())
            seqs.push_back(field->seq(SEQ_TYPE_STANDARD));
    for (auto _ : state)
    {
        u32 pressed = 0;
        // Shifting each result into pressed makes every evaluation count towards a value the
        // compiler must produce. With 33 results the first bit drops off the top of the u32, which
        // is well defined, and nothing reads the value back.
        for (osd::input_seq const &seq : seqs)
            pressed = (pressed << 1) | u32(input.seq_pressed(seq));
        benchmark::DoNotOptimize(pressed);
    }
}
BENCHMARK(BM_ioport_frame_update_cv1000_reference);
ZELK_BENCH_RATIO("BM_ioport_frame_update_cv1000", "BM_ioport_frame_update_cv1000_reference", 3.0);

} // namespace
