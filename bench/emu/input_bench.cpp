// The input system's hot paths beside hand-written references that call the same host state
// callbacks directly: a sequence evaluated each frame, a joystick direction through the stick
// map, and a type's "pressed" test through the type index.
#include "bench/support/benchsupport.h"

#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"

#include "tests/support/inputtestmodule.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <array>
#include <memory>

namespace
{

using zelk::test::input_test_module;

// The machine is declared before the module, so it exists when devices are added to its input
// manager and outlives the module at destruction. The four keyboards get the same standard items,
// which lets one key be looked up on each of them.
struct input_rig
{
    zelk::test::test_machine machine{driver_rigplain};
    input_test_module module;

    input_rig()
    {
        for (int n = 0; n < 4; ++n)
            module.add_standard_items(module.add_device(machine.machine().input(), DEVICE_CLASS_KEYBOARD, "Keys"));
        module.add_standard_items(module.add_device(machine.machine().input(), DEVICE_CLASS_JOYSTICK, "Pad"));
        machine.machine().ioport().init_port_types();
    }
    input_manager &input() { return machine.machine().input(); }
};

// One rig for all the benchmarks here. Values written to the module stay set for those that run
// later, so a benchmark that depends on a value sets it itself before its loop.
input_rig &rig()
{
    static std::unique_ptr<input_rig> const s_rig = std::make_unique<input_rig>();
    return *s_rig;
}

// The code always names keyboard 0, while hold_last_alternative presses keys on keyboard 3; the
// reference accordingly reads each key on all four keyboards.
input_code key(input_item_id id)
{
    return input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, id);
}

// Five alternatives of two keys joined by four ORs (14 slots); only the last is held, on the
// fourth keyboard.
osd::input_seq five_alternatives()
{
    constexpr input_code OR = osd::input_seq::or_code;
    return osd::input_seq(key(ITEM_ID_A), key(ITEM_ID_B), OR, key(ITEM_ID_C), key(ITEM_ID_D), OR, key(ITEM_ID_E),
                          key(ITEM_ID_F), OR, key(ITEM_ID_G), key(ITEM_ID_H), OR, key(ITEM_ID_I), key(ITEM_ID_J));
}

// With only the last pair held, the first four alternatives fail at their first key, and an
// evaluation has to go through the whole sequence before it finds a match.
void hold_last_alternative()
{
    rig().module.value(DEVICE_CLASS_KEYBOARD, 3, ITEM_ID_I) = 1;
    rig().module.value(DEVICE_CLASS_KEYBOARD, 3, ITEM_ID_J) = 1;
}

void BM_input_seq_pressed(benchmark::State &state)
{
    input_manager &input = rig().input();
    hold_last_alternative();
    osd::input_seq const seq = five_alternatives();
    for (auto _ : state)
        benchmark::DoNotOptimize(input.seq_pressed(seq));
}
BENCHMARK(BM_input_seq_pressed);

// What a host callback needs: the function and the two opaque pointers passed to it. The
// references call through this table to pay for the same indirect calls.
struct direct_call
{
    item_get_state_func function;
    void *device;
    void *item;
};

// The item pointer is the address of the value itself, and the device pointer is ignored, which is
// why the tables below hold null for it.
std::int32_t read_slot(void *, void *item)
{
    return *static_cast<std::int32_t *>(item);
}

// The 24 callbacks the short-circuit evaluation reads: the first key of each alternative on the
// four keyboards, and the second key of the last.
void BM_input_seq_pressed_reference(benchmark::State &state)
{
    hold_last_alternative();
    input_item_id const first[] = {ITEM_ID_A, ITEM_ID_C, ITEM_ID_E, ITEM_ID_G, ITEM_ID_I};
    // Entries 0 to 19 are the first keys, at alternative * 4 + keyboard, so ITEM_ID_G on keyboard
    // 2 is entry 14. Entries 20 to 23 are ITEM_ID_J on the four keyboards.
    std::array<direct_call, 24> calls{};
    std::size_t count = 0;
    for (input_item_id id : first)
        for (int keyboard = 0; keyboard < 4; ++keyboard)
            calls[count++] = {&read_slot, nullptr, rig().module.device(DEVICE_CLASS_KEYBOARD, keyboard).by_id[id]};
    for (int keyboard = 0; keyboard < 4; ++keyboard)
        calls[count++] = {&read_slot, nullptr, rig().module.device(DEVICE_CLASS_KEYBOARD, keyboard).by_id[ITEM_ID_J]};
    // The pointer is volatile, so it is loaded again on each pass and the compiler cannot assume
    // that it still leads to this array, which would let it inline the calls.
    direct_call const *volatile table = calls.data();
    for (auto _ : state)
    {
        direct_call const *const c = table;
        bool pressed = false;
        for (int alternative = 0; alternative < 5 && !pressed; ++alternative)
        {
            std::int32_t held = 0;
            for (int keyboard = 0; keyboard < 4; ++keyboard)
            {
                direct_call const &call = c[alternative * 4 + keyboard];
                // The values are combined with no early exit, so all four keyboards are read
                // whichever one holds the key.
                held |= call.function(call.device, call.item);
            }
            // The second key is read for the last alternative alone, because the first keys of the
            // others are not held. That makes 20 calls for the first keys and 4 more here.
            if (held && alternative == 4)
            {
                std::int32_t second = 0;
                for (int keyboard = 0; keyboard < 4; ++keyboard)
                {
                    direct_call const &call = c[20 + keyboard];
                    second |= call.function(call.device, call.item);
                }
                pressed = second != 0;
            }
        }
        benchmark::DoNotOptimize(pressed);
    }
}
BENCHMARK(BM_input_seq_pressed_reference);
ZELK_BENCH_RATIO("BM_input_seq_pressed", "BM_input_seq_pressed_reference", 3.0);

void BM_input_code_value_stick_left(benchmark::State &state)
{
    input_manager &input = rig().input();
    // Pushes the stick far to the left and leaves the vertical axis alone. The code below asks for
    // the axis as a switch with the left modifier, so a position has to be turned into a yes or
    // no.
    rig().module.value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = -60000;
    input_code const left(DEVICE_CLASS_JOYSTICK, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_LEFT, ITEM_ID_XAXIS);
    for (auto _ : state)
        benchmark::DoNotOptimize(input.code_value(left));
}
BENCHMARK(BM_input_code_value_stick_left);

void BM_input_code_value_stick_reference(benchmark::State &state)
{
    rig().module.value(DEVICE_CLASS_JOYSTICK, 0, ITEM_ID_XAXIS) = -60000;
    auto &pad = rig().module.device(DEVICE_CLASS_JOYSTICK, 0);
    std::array<direct_call, 2> calls{
        {{&read_slot, nullptr, pad.by_id[ITEM_ID_XAXIS]}, {&read_slot, nullptr, pad.by_id[ITEM_ID_YAXIS]}}};
    direct_call const *volatile table = calls.data();
    for (auto _ : state)
    {
        direct_call const *const c = table;
        // Both axes are read before the comparison, so its short circuit cannot save a callback.
        // With x at -60000 the first half of the test holds.
        std::int32_t const x = c[0].function(c[0].device, c[0].item);
        std::int32_t const y = c[1].function(c[1].device, c[1].item);
        benchmark::DoNotOptimize(x < -32768 && y > -32768);
    }
}
BENCHMARK(BM_input_code_value_stick_reference);
ZELK_BENCH_RATIO("BM_input_code_value_stick_left", "BM_input_code_value_stick_reference", 4.0);

void BM_input_type_pressed(benchmark::State &state)
{
    ioport_manager &ioport = rig().machine.machine().ioport();
    for (auto _ : state)
        benchmark::DoNotOptimize(ioport.type_pressed(IPT_UI_SELECT, 0));
}
BENCHMARK(BM_input_type_pressed);

void BM_input_type_pressed_reference(benchmark::State &state)
{
    // The sequence is copied out before the loop, so the reference times its evaluation alone and
    // the difference from BM_input_type_pressed is the cost of finding it by type and player.
    osd::input_seq const seq = rig().machine.machine().ioport().type_seq(IPT_UI_SELECT, 0);
    input_manager &input = rig().input();
    for (auto _ : state)
        benchmark::DoNotOptimize(input.seq_pressed(seq));
}
BENCHMARK(BM_input_type_pressed_reference);
ZELK_BENCH_RATIO("BM_input_type_pressed", "BM_input_type_pressed_reference", 1.2);

} // namespace
