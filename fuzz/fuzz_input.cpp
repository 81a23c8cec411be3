// Configuration and script text reaching the input system: the bytes are read as a sequence,
// as one code, as an input type token and as a joystick map, on a machine with one device of
// each class. Every path gives a value; a sequence never holds more than its 16 slots.
#include "fuzzsupport.h"

#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"

#include "tests/support/inputtestmodule.h"
#include "tests/emu/memrig.h"
#include "tests/support/testmachine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{

// One rig, built on the first call and kept for the rest of the process, holds a machine and the
// module that supplies its devices. A run turns its bytes into one string, gives that string to
// the sequence, code, input type and joystick map parsers in turn, and passes what each returns to
// the functions that print or evaluate it. The joystick class belongs to the shared rig, so a
// global map set in one run can still be there in the next.
struct fuzz_rig
{
    zelk::test::test_machine machine{zelk::test::mem_rig_system};
    zelk::test::input_test_module module;

    fuzz_rig()
    {
        for (input_device_class devclass :
             {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_MOUSE, DEVICE_CLASS_LIGHTGUN, DEVICE_CLASS_JOYSTICK})
        {
            auto &device = module.add_device(machine.machine().input(), devclass, "Fuzz device", "USB#VID_0001");
            module.add_standard_items(device);
            module.add_item(device, "Dial_2 Left", ITEM_ID_OTHER_SWITCH);
        }
        machine.machine().ioport().init_port_types();
    }
};

fuzz_rig &rig()
{
    static std::unique_ptr<fuzz_rig> const s_rig = std::make_unique<fuzz_rig>();
    return *s_rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    fuzz_rig &r = rig();
    zelk::fuzz::capture().clear();
    std::string const text(reinterpret_cast<char const *>(data), size);
    input_manager &input = r.machine.machine().input();
    ioport_manager &ioport = r.machine.machine().ioport();

    osd::input_seq seq;
    input.seq_from_tokens(seq, text);
    if (seq.length() > osd::input_seq::max_size())
        zelk::fuzz::contract_broken("sequence longer than its slots");
    (void)seq.is_valid();
    std::string const tokens = input.seq_to_tokens(seq);
    osd::input_seq again;
    // The printed form of the parsed sequence goes back through the parser, so the parser also
    // meets text the input manager wrote itself.
    input.seq_from_tokens(again, tokens);
    (void)input.seq_name(seq);
    (void)input.seq_pressed(seq);
    input_item_class itemclass;
    (void)input.seq_axis_value(seq, itemclass);

    input_code const code = input.code_from_token(text);
    (void)input.code_to_token(code);
    (void)input.code_name(code);
    (void)input.code_value(code);

    int player = 0;
    // c_str() ends at the first zero byte: the input "A\0B" reaches this lookup as "A", while the
    // sequence, code and map parsers are handed the whole string.
    ioport_type const type = ioport.token_to_input_type(text.c_str(), player);
    (void)ioport.type_name(type, u8(player));
    (void)ioport.input_type_to_token(type, player);
    (void)ioport.type_group(type, player);
    (void)ioport.type_pressed(type, player);
    (void)ioport_manager::token_to_seq_type(text.c_str());

    auto &joysticks = static_cast<input_class_joystick &>(input.device_class(DEVICE_CLASS_JOYSTICK));
    joystick_map map;
    bool const parsed = map.parse(text);
    // Both must accept the text or both must reject it; rejected text is not a failure in itself.
    if (joysticks.set_global_joystick_map(text) != parsed)
        zelk::fuzz::contract_broken("the global map and a fresh map disagree");
    (void)map.to_string();
    (void)map.update(0, 0);
    return 0;
}
