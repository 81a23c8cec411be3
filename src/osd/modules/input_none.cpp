// The input providers that add no devices: selecting one leaves the core without devices of
// that class.
#include "input_module.h"
#include "moduledefs.h"

namespace
{

// Everything the module interface asks for is answered here with nothing done. init returns 0, so
// choosing one of these providers counts as success; the subclasses differ only in the kind they
// pass up.
class input_none : public input_module
{
public:
    int init(osd_options const &) override { return 0; }

    void input_init(osd::input_manager &) override {}
    void poll_if_necessary(running_machine &) override {}
    void pause() override {}
    void resume() override {}

protected:
    explicit input_none(char const *kind) : input_module(kind, "none") {}
};

class keyboard_input_none : public input_none
{
public:
    keyboard_input_none() : input_none("keyboardprovider") {}
};

class mouse_input_none : public input_none
{
public:
    mouse_input_none() : input_none("mouseprovider") {}
};

class lightgun_input_none : public input_none
{
public:
    lightgun_input_none() : input_none("lightgunprovider") {}
};

class joystick_input_none : public input_none
{
public:
    joystick_input_none() : input_none("joystickprovider") {}
};

} // namespace

// Each constant takes the address of a creator function for its class, so these lines construct no
// module. The classes themselves stay private to this source, reachable through the constants.
module_type const KEYBOARD_NONE = &module_creator<keyboard_input_none>;
module_type const MOUSE_NONE = &module_creator<mouse_input_none>;
module_type const LIGHTGUN_NONE = &module_creator<lightgun_input_none>;
module_type const JOYSTICK_NONE = &module_creator<joystick_input_none>;
