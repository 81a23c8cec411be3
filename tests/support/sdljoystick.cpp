/*
 * Feeds SDL virtual joysticks into the core's input manager, so that a program can move a control
 * and have the core read it back. attach makes the sticks, input_init registers those attached so
 * far, and the setters pick a stick by its place in m_sticks. Each registered item points into
 * m_items, where read_item finds the SDL handle to ask, so the module must outlive the manager's
 * reads.
 */
#include "sdljoystick.h"

#include "lib/util/strformat.h"

#include <SDL.h>

#include <algorithm>

namespace zelk::test
{

sdl_virtual_joystick_module::sdl_virtual_joystick_module()
{
    // Set before SDL_Init, which looks at the hint while starting; without it SDL would catch
    // SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_ok = SDL_Init(SDL_INIT_JOYSTICK) == 0;
    if (!m_ok)
        m_error = SDL_GetError();
}

sdl_virtual_joystick_module::~sdl_virtual_joystick_module()
{
    for (SDL_Joystick *stick : m_sticks)
        SDL_JoystickClose(stick);
    // Highest index first: detaching renumbers the ones after it.
    for (auto it = m_device_indexes.rbegin(); it != m_device_indexes.rend(); ++it)
        SDL_JoystickDetachVirtual(*it);
    // SDL counts the starts of a subsystem, so only a start that succeeded is paired with a quit.
    if (m_ok)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool sdl_virtual_joystick_module::attach(std::uint16_t vendor, std::uint16_t product, char const *name)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = AXES;
    desc.nbuttons = BUTTONS;
    desc.nhats = 1;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = name;
    int const index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
    {
        m_error = SDL_GetError();
        return false;
    }
    // The device already exists here, so a failed open has to detach it again. Both lists grow
    // only after full success, which keeps them in the same order.
    SDL_Joystick *const stick = SDL_JoystickOpen(index);
    if (!stick)
    {
        m_error = SDL_GetError();
        SDL_JoystickDetachVirtual(index);
        return false;
    }
    m_device_indexes.push_back(index);
    m_sticks.push_back(stick);
    return true;
}

void sdl_virtual_joystick_module::input_init(osd::input_manager &manager)
{
    static char const *const axis_names[AXES] = {"X Axis", "Y Axis", "Z Axis", "RX Axis", "RY Axis", "RZ Axis"};
    static struct
    {
        char const *name;
        input_item_id id;
        std::uint8_t mask;
    } const hat[] = {{"Hat 1 Up", ITEM_ID_HAT1UP, SDL_HAT_UP},
                     {"Hat 1 Down", ITEM_ID_HAT1DOWN, SDL_HAT_DOWN},
                     {"Hat 1 Left", ITEM_ID_HAT1LEFT, SDL_HAT_LEFT},
                     {"Hat 1 Right", ITEM_ID_HAT1RIGHT, SDL_HAT_RIGHT}};
    for (SDL_Joystick *stick : m_sticks)
    {
        // Vendor 0x12ab and product 0x34 give "USB#VID_12AB&PID_0034"; two sticks with the same
        // pair get the same id.
        std::string const id =
            util::string_format("USB#VID_%04X&PID_%04X", SDL_JoystickGetVendor(stick), SDL_JoystickGetProduct(stick));
        osd::input_device &device = manager.add_device(DEVICE_CLASS_JOYSTICK, SDL_JoystickName(stick), id, stick);
        // The items' addresses are handed out while m_items still grows. A deque keeps them valid
        // when appending, a vector would not.
        for (int axis = 0; axis < AXES; ++axis)
            device.add_item(axis_names[axis], input_item_id(ITEM_ID_XAXIS + axis), &read_item,
                            &m_items.emplace_back(item{stick, 0, axis, 0}));
        for (int button = 0; button < BUTTONS; ++button)
            device.add_item(util::string_format("Button %d", button + 1), input_item_id(ITEM_ID_BUTTON1 + button),
                            &read_item, &m_items.emplace_back(item{stick, 1, button, 0}));
        for (auto const &direction : hat)
            device.add_item(direction.name, direction.id, &read_item,
                            &m_items.emplace_back(item{stick, 2, 0, direction.mask}));
    }
}

void sdl_virtual_joystick_module::set_axis(int stick, int axis, std::int16_t value)
{
    // at() throws std::out_of_range for a stick that was never attached.
    SDL_JoystickSetVirtualAxis(m_sticks.at(stick), axis, value);
}

void sdl_virtual_joystick_module::set_button(int stick, int button, bool pressed)
{
    SDL_JoystickSetVirtualButton(m_sticks.at(stick), button, pressed ? SDL_PRESSED : SDL_RELEASED);
}

void sdl_virtual_joystick_module::set_hat(int stick, std::uint8_t value)
{
    SDL_JoystickSetVirtualHat(m_sticks.at(stick), 0, value);
}

std::int32_t sdl_virtual_joystick_module::axis_value(std::int16_t sdl) noexcept
{
    // 32767 gives exactly 65536 and 16384 gives 32769 after truncation; -32768 would give -65538,
    // which the clamp brings to -65536.
    return std::clamp(std::int32_t(double(sdl) * 65536.0 / 32767.0), -65536, 65536);
}

std::int32_t sdl_virtual_joystick_module::read_item(void *, void *item_host_data)
{
    item const &it = *static_cast<item const *>(item_host_data);
    // Values set on a virtual stick reach SDL's joystick state only with an update, so each read
    // does one first.
    SDL_JoystickUpdate();
    switch (it.kind)
    {
    case 0:
        return axis_value(SDL_JoystickGetAxis(it.joystick, it.index));
    case 1:
        return SDL_JoystickGetButton(it.joystick, it.index) ? 1 : 0;
    default:
        // A diagonal sets two bits, so up and right together make both of those items read 1.
        return (SDL_JoystickGetHat(it.joystick, 0) & it.hatmask) ? 1 : 0;
    }
}

} // namespace zelk::test
