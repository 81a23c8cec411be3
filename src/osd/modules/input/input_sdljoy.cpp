// SDL game controllers and joysticks. "sdlgame" presents each game controller with its pad
// layout and every other joystick with plain axes, hats and buttons; "sdljoy" presents every
// one as a plain joystick. A device unplugged while the machine runs is closed, and the same
// controller (its name and GUID) plugged in again resumes on the same core device. Every SDL
// call runs on the machine's thread.
#include "osd/modules/input_common.h"
#include "osd/modules/moduledefs.h"

#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"

#include <SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// Turns the state of SDL's joysticks into input items of the core. A module starts its SDL
// subsystem, walks SDL's device indexes and, for each device it can open, creates an object, hands
// it to the core and registers items that point straight at the object's own fields. After that,
// before_poll refreshes SDL, poll copies scaled values into those fields, and the core reads them
// through the registered pointers. Plug events only close or reopen an object that already exists,
// so the items are registered once and their pointers must stay good for the object's whole life.
constexpr int MAX_AXES = 8;
constexpr int MAX_HATS = 4;
constexpr int MAX_BUTTONS = 128;

// Indexed together with ITEM_ID_XAXIS + i in configure, so the order of the names has to follow
// the order of the axis ids.
char const *const default_axis_name[MAX_AXES] = {"X", "Y", "Z", "RX", "RY", "RZ", "SL1", "SL2"};

// v × 65536 / scale, truncated toward zero and held to ±65536.
int scale_limited(double v, double scale) noexcept
{
    // With a scale of 32767, a reading of -32768 gives about -65538 and is held to -65536, while
    // 32767 gives exactly 65536. The limits are tested on the double because converting an
    // out-of-range double to int is undefined.
    double const r = v * 65536.0 / scale;
    return r > 65536.0 ? 65536 : r < -65536.0 ? -65536 : int(r);
}

std::string guid_text(SDL_JoystickGUID guid)
{
    // A GUID is 16 bytes, so its text is 32 hexadecimal digits and a terminator.
    char text[33];
    SDL_JoystickGetGUIDString(guid, text, sizeof(text));
    return text;
}

class sdl_joystick_module_base;

// One SDL device: its name and GUID as SDL reports them, and whether it is open.
class sdl_device : public device_info
{
public:
    sdl_device(input_module_base &module, std::string name, std::string id, std::string sdl_name, SDL_JoystickGUID guid)
        : device_info(module, DEVICE_CLASS_JOYSTICK, std::move(name), std::move(id)), m_sdl_name(std::move(sdl_name)),
          m_guid(guid)
    {
    }

    // Takes SDL's device index, which is good only for the current device list; once open, the
    // device is known by its instance id instead. False means the device stayed closed.
    virtual bool open(int index) = 0;
    virtual void close() = 0;
    // Gives -1 while closed, which SDL never uses for a real device.
    virtual SDL_JoystickID instance() const = 0;
    virtual bool is_open() const = 0;

    // Both the name and all bytes of the GUID must match. Two identical units can compare equal,
    // so the caller also checks which of them is closed.
    bool same_controller(std::string const &name, SDL_JoystickGUID const &guid) const
    {
        return name == m_sdl_name && std::memcmp(&guid, &m_guid, sizeof(guid)) == 0;
    }

private:
    std::string const m_sdl_name;
    SDL_JoystickGUID const m_guid;
};

// A plain joystick: up to 8 axes, 4 hats and 128 buttons.
class sdl_joystick_device : public sdl_device
{
public:
    using sdl_device::sdl_device;
    // The base class has only a pure virtual close, so each concrete class must release its own
    // SDL handle here.
    ~sdl_joystick_device() override { close(); }

    bool open(int index) override
    {
        // Drops a handle still held, so that opening twice doesn't leak the first one.
        close();
        m_joystick = SDL_JoystickOpen(index);
        return m_joystick != nullptr;
    }
    void close() override
    {
        if (m_joystick)
            SDL_JoystickClose(m_joystick);
        // The null pointer marks the device as closed for poll, instance and is_open, and makes a
        // second close do nothing.
        m_joystick = nullptr;
    }
    SDL_JoystickID instance() const override { return m_joystick ? SDL_JoystickInstanceID(m_joystick) : -1; }
    bool is_open() const override { return m_joystick != nullptr; }

    // Registers the items once. It needs an open joystick for the counts and a device already
    // passed to create_device, because device() is dereferenced at once. Opening again after a
    // replug doesn't come through here, so the counts and items stay as first found.
    void configure()
    {
        osd::input_device &core = *device();
        // The counts are cut to the array sizes, since poll and the item pointers index the arrays
        // with them unchecked.
        m_axis_count = std::min(SDL_JoystickNumAxes(m_joystick), MAX_AXES);
        m_hat_count = std::min(SDL_JoystickNumHats(m_joystick), MAX_HATS);
        m_button_count = std::min(SDL_JoystickNumButtons(m_joystick), MAX_BUTTONS);
        for (int i = 0; i < m_axis_count; ++i)
            core.add_item(default_axis_name[i], input_item_id(ITEM_ID_XAXIS + i), &generic_axis_get_state<int>,
                          &m_axes[i]);
        // Left, Right, Up, Down is the order of this table, of first_ids and of the masks in
        // make_codes; all three must change together.
        static char const *const directions[4] = {"Left", "Right", "Up", "Down"};
        static input_item_id const first_ids[4] = {ITEM_ID_HAT1LEFT, ITEM_ID_HAT1RIGHT, ITEM_ID_HAT1UP,
                                                   ITEM_ID_HAT1DOWN};
        for (int h = 0; h < m_hat_count; ++h)
        {
            for (int d = 0; d < 4; ++d)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "Hat %d %s", h + 1, directions[d]);
                // Each hat takes four consecutive ids. Up on the second hat (h = 1, d = 2) gets
                // ITEM_ID_HAT1UP + 4 and the entry m_hat_codes[6].
                core.add_item(name, input_item_id(first_ids[d] + 4 * h), &hat_get_state, &m_hat_codes[4 * h + d]);
            }
        }
        for (int b = 0; b < m_button_count; ++b)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Button %d", b + 1);
            // Buttons 1 to 32 get button ids and 33 to 48 get the additional switch ids; from 49
            // on they share ITEM_ID_OTHER_SWITCH, so there only the name and the value pointer
            // tell them apart.
            input_item_id const id = b < 32   ? input_item_id(ITEM_ID_BUTTON1 + b)
                                     : b < 48 ? input_item_id(ITEM_ID_ADD_SWITCH1 + (b - 32))
                                              : ITEM_ID_OTHER_SWITCH;
            core.add_item(name, id, &generic_button_get_state<unsigned char>, &m_buttons[std::size_t(b)]);
        }
    }

    void poll() override
    {
        // A closed device keeps its last values, which is why the removal handler resets it before
        // closing it.
        if (!m_joystick)
            return;
        for (int i = 0; i < m_axis_count; ++i)
        {
            // SDL's range is -32768..32767, centred on -0.5.
            double const v = SDL_JoystickGetAxis(m_joystick, i) + 0.5;
            // The half added above makes both ends symmetric: 32767 becomes 32767.5 and gives
            // 65536, -32768 becomes -32767.5 and gives -65536. A reading of 0 gives 1, not 0.
            m_axes[i] = scale_limited(v, 32767.5);
        }
        for (int h = 0; h < m_hat_count; ++h)
            m_hats[std::size_t(h)] = SDL_JoystickGetHat(m_joystick, h);
        for (int b = 0; b < m_button_count; ++b)
            m_buttons[std::size_t(b)] = SDL_JoystickGetButton(m_joystick, b) ? 0x80 : 0x00;
    }

    // Clears the values in place; the arrays must not be replaced or moved, as the core's items
    // point into them.
    void reset() override
    {
        m_axes.fill(0);
        m_hats.fill(0);
        m_buttons.fill(0);
    }

private:
    // What a hat item points at. One SDL hat byte holds all four directions, so each item needs
    // the hat's number and the bit to test, along with the device that owns the byte.
    struct hat_code
    {
        sdl_joystick_device *device;
        std::uint8_t hat;
        std::uint8_t mask;
    };

    static std::int32_t hat_get_state(void *device, void *item)
    {
        // Brings the module's readings up to date, if needed, before the hat byte is looked at.
        static_cast<device_info *>(device)->poll_module_if_necessary();
        auto const &code = *static_cast<hat_code const *>(item);
        // A diagonal sets two bits, so for up and left both the Up and the Left item read 1.
        return (code.device->m_hats[code.hat] & code.mask) ? 1 : 0;
    }

    // Entry i serves hat i / 4 and direction i % 4, the same layout as 4 * h + d in configure.
    // Entry 6 is hat 1 with SDL_HAT_UP. The entries store this, so a copied or moved device would
    // still read from the old object.
    std::array<hat_code, 4 * MAX_HATS> make_codes()
    {
        static std::uint8_t const masks[4] = {SDL_HAT_LEFT, SDL_HAT_RIGHT, SDL_HAT_UP, SDL_HAT_DOWN};
        std::array<hat_code, 4 * MAX_HATS> codes{};
        for (int i = 0; i < 4 * MAX_HATS; ++i)
            codes[std::size_t(i)] = {this, std::uint8_t(i / 4), masks[i % 4]};
        return codes;
    }

    SDL_Joystick *m_joystick = nullptr;
    // The three counts stay 0 until configure, so a poll before then reads nothing from SDL.
    int m_axis_count = 0;
    int m_hat_count = 0;
    int m_button_count = 0;
    std::array<int, MAX_AXES> m_axes{};
    std::array<std::uint8_t, MAX_HATS> m_hats{};
    std::array<unsigned char, MAX_BUTTONS> m_buttons{};
    // Filled for all hats at construction, whatever the joystick has; make_codes uses only the
    // object's address, so it can run before the device is open.
    std::array<hat_code, 4 *MAX_HATS> m_hat_codes = make_codes();
};

// A game controller, laid out by its kind.
class sdl_game_controller_device : public sdl_device
{
public:
    // Chooses the item names, and whether the triggers are shown as axes, as buttons or as the
    // rudder and throttle of a flight stick.
    enum class layout
    {
        GAMEPAD,
        WHEEL,
        ARCADE_STICK,
        FLIGHT_STICK,
        ARCADE_PAD
    };

    using sdl_device::sdl_device;
    ~sdl_game_controller_device() override { close(); }

    bool open(int index) override
    {
        close();
        m_controller = SDL_GameControllerOpen(index);
        return m_controller != nullptr;
    }
    void close() override
    {
        if (m_controller)
            SDL_GameControllerClose(m_controller);
        m_controller = nullptr;
    }
    SDL_JoystickID instance() const override
    {
        // A game controller has no instance id of its own, so the id of the joystick beneath it is
        // used; removal events carry that same id.
        return m_controller ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_controller)) : -1;
    }
    bool is_open() const override { return m_controller != nullptr; }

    // The sub type's text and layout.
    static char const *sub_type(SDL_JoystickType type, layout &result)
    {
        // Set before the switch so that the types without a layout of their own, such as the dance
        // pad or an unknown type, are treated as gamepads. The caller's variable is therefore
        // written on every path.
        result = layout::GAMEPAD;
        switch (type)
        {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
            return "gamepad";
        case SDL_JOYSTICK_TYPE_WHEEL:
            result = layout::WHEEL;
            return "wheel";
        case SDL_JOYSTICK_TYPE_ARCADE_STICK:
            result = layout::ARCADE_STICK;
            return "arcade stick";
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
            result = layout::FLIGHT_STICK;
            return "flight stick";
        case SDL_JOYSTICK_TYPE_DANCE_PAD:
            return "dance pad";
        case SDL_JOYSTICK_TYPE_GUITAR:
            return "guitar";
        case SDL_JOYSTICK_TYPE_DRUM_KIT:
            return "drum kit";
        case SDL_JOYSTICK_TYPE_ARCADE_PAD:
            result = layout::ARCADE_PAD;
            return "arcade pad";
        case SDL_JOYSTICK_TYPE_THROTTLE:
            return "unsupported";
        default:
            return "unknown";
        }
    }

    // Registers the items for the layout, pointing them into m_state. The controller must be open,
    // since the has checks ask SDL about it, and already passed to create_device. The index is
    // used only for the log line.
    void configure(int index)
    {
        layout kind;
        char const *const text = sub_type(SDL_JoystickGetType(SDL_GameControllerGetJoystick(m_controller)), kind);
        osd_printf_verbose("Configuring SDL game controller %d: %s (%s)\n", index + 1, name().c_str(), text);
        osd::input_device &core = *device();
        auto const axis = [&](char const *name, input_item_id id, int *value)
        { core.add_item(name, id, &generic_axis_get_state<int>, value); };
        auto const button = [&](char const *name, input_item_id id, unsigned char *value)
        { core.add_item(name, id, &generic_button_get_state<unsigned char>, value); };
        // Tells whether the control is present on this controller. D-pad directions, buttons and
        // triggers that are absent get no item, whereas the stick axes are added without asking.
        auto const has = [this](SDL_GameControllerButton b)
        { return SDL_GameControllerHasButton(m_controller, b) == SDL_TRUE; };
        auto const has_axis = [this](SDL_GameControllerAxis a)
        { return SDL_GameControllerHasAxis(m_controller, a) == SDL_TRUE; };

        // a. the sticks, whatever the controller reports
        if (kind == layout::FLIGHT_STICK)
        {
            // The stick takes the left stick's two values. The rudder and throttle values come
            // from the left and right triggers in poll.
            axis("Joystick X", ITEM_ID_XAXIS, &m_state.stick[0]);
            axis("Joystick Y", ITEM_ID_YAXIS, &m_state.stick[1]);
            axis("Rudder", ITEM_ID_RZAXIS, &m_state.rudder);
            axis("Throttle", ITEM_ID_ZAXIS, &m_state.throttle);
        }
        else
        {
            static input_item_id const ids[4] = {ITEM_ID_XAXIS, ITEM_ID_YAXIS, ITEM_ID_ZAXIS, ITEM_ID_RZAXIS};
            static char const *const gamepad[4] = {"LSX", "LSY", "RSX", "RSY"};
            static char const *const wheel[4] = {"Wheel", "LSY", "RSX", "RSY"};
            for (int i = 0; i < 4; ++i)
                axis((kind == layout::WHEEL ? wheel : gamepad)[i], ids[i], &m_state.stick[i]);
        }

        // b. the D-pad, and the right stick as a hat on a flight stick
        static char const *const pad_hats[8] = {"D-pad Up",   "D-pad Down",   "D-pad Left",   "D-pad Right",
                                                "POV Hat Up", "POV Hat Down", "POV Hat Left", "POV Hat Right"};
        // Same order as dpad below and as hats 0 to 3 in poll: up, down, left, right.
        static char const *const stick_hats[4] = {"Joystick Up", "Joystick Down", "Joystick Left", "Joystick Right"};
        static SDL_GameControllerButton const dpad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                         SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                         SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
        for (int i = 0; i < 4; ++i)
        {
            if (has(dpad[i]))
                button((kind == layout::ARCADE_STICK ? stick_hats : pad_hats)[i], input_item_id(ITEM_ID_HAT1UP + i),
                       &m_state.hats[std::size_t(i)]);
        }
        // The right stick's axes get no items of their own in this layout, so its four directions
        // are offered as a second hat, hats 4 to 7.
        if (kind == layout::FLIGHT_STICK)
        {
            for (int i = 4; i < 8; ++i)
            {
                // Entries 4 and 5 are up and down and need the vertical axis; 6 and 7 are left and
                // right and need the horizontal one.
                if (has_axis(i < 6 ? SDL_CONTROLLER_AXIS_RIGHTY : SDL_CONTROLLER_AXIS_RIGHTX))
                    button(pad_hats[i], input_item_id(ITEM_ID_HAT1UP + i), &m_state.hats[std::size_t(i)]);
            }
        }

        // c. the buttons, numbered over those present
        bool const triggers_as_buttons = kind == layout::ARCADE_STICK || kind == layout::ARCADE_PAD;
        struct candidate
        {
            char const *name;
            bool present;
            unsigned char *value;
        };
        // The order here fixes the button numbers, while the pointers fix which poll value each
        // one reads, so rows can be reordered without touching poll.
        candidate const buttons[] = {
            {"A", has(SDL_CONTROLLER_BUTTON_A), &m_state.buttons[0]},
            {"B", has(SDL_CONTROLLER_BUTTON_B), &m_state.buttons[1]},
            {"X", has(SDL_CONTROLLER_BUTTON_X), &m_state.buttons[2]},
            {"Y", has(SDL_CONTROLLER_BUTTON_Y), &m_state.buttons[3]},
            {"LT", triggers_as_buttons && has_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT), &m_state.trigger_buttons[0]},
            {"RT", triggers_as_buttons && has_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), &m_state.trigger_buttons[1]},
            {"LB", has(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), &m_state.buttons[4]},
            {"RB", has(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), &m_state.buttons[5]},
            {"LSB", has(SDL_CONTROLLER_BUTTON_LEFTSTICK), &m_state.buttons[6]},
            {"RSB", has(SDL_CONTROLLER_BUTTON_RIGHTSTICK), &m_state.buttons[7]},
        };
        // Only controls that are present use up a number. On a gamepad LB is normally button 5; on
        // an arcade stick with both triggers, LT and RT take 5 and 6 and LB becomes 7. If X is
        // absent, Y and all that follow move down by one.
        int next = ITEM_ID_BUTTON1;
        for (candidate const &c : buttons)
        {
            if (c.present)
                button(c.name, input_item_id(next++), c.value);
        }
        // Start and Back have fixed ids and stay out of the numbering, so their presence doesn't
        // shift the other buttons.
        if (has(SDL_CONTROLLER_BUTTON_START))
            button("Start", ITEM_ID_START, &m_state.buttons[8]);
        if (has(SDL_CONTROLLER_BUTTON_BACK))
            button("Back", ITEM_ID_SELECT, &m_state.buttons[9]);

        // d. the triggers as axes
        if (kind == layout::GAMEPAD || kind == layout::WHEEL)
        {
            if (has_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT))
                axis(kind == layout::WHEEL ? "Brake" : "LT", ITEM_ID_SLIDER1, &m_state.triggers[0]);
            if (has_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT))
                axis(kind == layout::WHEEL ? "Accelerator" : "RT", ITEM_ID_SLIDER2, &m_state.triggers[1]);
        }
    }

    // Every value on every poll: SDL numbers no reports.
    void poll() override
    {
        if (!m_controller)
            return;
        // Positions match the indexes used in configure's table: 4 is LB, 8 is Start, 9 is Back.
        // Changing one without the other would swap buttons.
        static SDL_GameControllerButton const order[10] = {SDL_CONTROLLER_BUTTON_A,
                                                           SDL_CONTROLLER_BUTTON_B,
                                                           SDL_CONTROLLER_BUTTON_X,
                                                           SDL_CONTROLLER_BUTTON_Y,
                                                           SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                           SDL_CONTROLLER_BUTTON_START,
                                                           SDL_CONTROLLER_BUTTON_BACK};
        static SDL_GameControllerButton const dpad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                         SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                         SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
        // Values are written for controls without an item as well; nothing reads those, and the
        // loop needs no knowledge of the layout.
        for (int i = 0; i < 10; ++i)
            m_state.buttons[std::size_t(i)] = SDL_GameControllerGetButton(m_controller, order[i]) ? 0xff : 0x00;
        for (int i = 0; i < 4; ++i)
            m_state.hats[std::size_t(i)] = SDL_GameControllerGetButton(m_controller, dpad[i]) ? 0xff : 0x00;

        static SDL_GameControllerAxis const sticks[4] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                         SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
        // The unscaled readings are kept because the hat thresholds at the end are in SDL's units.
        std::int16_t raw[4];
        for (int i = 0; i < 4; ++i)
        {
            raw[i] = SDL_GameControllerGetAxis(m_controller, sticks[i]);
            m_state.stick[i] = scale_limited(raw[i], 32767.0);
        }
        for (int i = 0; i < 2; ++i)
        {
            // SDL gives a trigger as 0 at rest to 32767 fully pressed, with no negative half.
            int const t = SDL_GameControllerGetAxis(m_controller, i ? SDL_CONTROLLER_AXIS_TRIGGERRIGHT
                                                                    : SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            // A trigger axis runs from 0 at rest down to -65536 when fully pressed; half way,
            // 16384 gives -32769.
            m_state.triggers[i] = -int(t * 65536.0 / 32767.0);
            // The same reading also feeds the button form, which switches on from half travel, and
            // the centred form used for a rudder or throttle. There 0 gives -65536 and 32767 gives
            // 65536. All three are computed each time and the layout decides which of them has an
            // item.
            m_state.trigger_buttons[std::size_t(i)] = t >= 16384 ? 0xff : 0x00;
            (i ? m_state.throttle : m_state.rudder) = scale_limited(t - 16383.5, 16383.5);
        }
        // SDL's vertical axis grows downward, so up is the negative side. Readings between -16383
        // and 16383 press neither direction, and a diagonal can press one on each axis.
        m_state.hats[4] = raw[3] <= -16384 ? 0xff : 0x00;
        m_state.hats[5] = raw[3] >= 16384 ? 0xff : 0x00;
        m_state.hats[6] = raw[2] <= -16384 ? 0xff : 0x00;
        m_state.hats[7] = raw[2] >= 16384 ? 0xff : 0x00;
    }

    // Assigns over the same object, so the addresses given to the core in configure remain good.
    void reset() override { m_state = {}; }

private:
    struct gamepad_state
    {
        std::array<unsigned char, 10> buttons{}; // A B X Y LB RB LSB RSB Start Back
        std::array<unsigned char, 8> hats{};     // D-pad, then the right stick
        std::array<unsigned char, 2> trigger_buttons{};
        int triggers[2] = {};
        // Also read by the flight stick, whose X and Y are the first two entries.
        int stick[4] = {}; // LSX LSY RSX RSY
        // From the left trigger, centred at half travel; the throttle is the same from the right
        // trigger.
        int rudder = 0;
        int throttle = 0;
    };

    SDL_GameController *m_controller = nullptr;
    gamepad_state m_state;
};

// What both SDL modules share: starting and stopping the subsystem, refreshing it before a poll,
// naming and adding devices, and handling unplugging and replugging. The derived classes only
// choose the subsystem and which devices to add in input_init.
class sdl_joystick_module_base : public wininput_module
{
public:
    void exit() override
    {
        // The base class's exit comes first, while the SDL subsystem is still running.
        wininput_module::exit();
        // SDL counts the starts of a subsystem, so exactly one quit must answer each successful
        // start. The flag also lets the destructor call exit again after an explicit one.
        if (m_started)
            SDL_QuitSubSystem(m_subsystem);
        m_started = false;
    }

    // Returns true only when a device was closed or reopened. The data must point to an SDL_Event,
    // and the event's own type is checked as well as the kind passed in.
    bool handle_input_event(input_event event, void *data) override
    {
        if (!data || (event != ARRIVAL && event != REMOVAL))
            return false;
        auto const &sdl = *static_cast<SDL_Event const *>(data);
        if (event == REMOVAL && sdl.type == SDL_JOYDEVICEREMOVED)
        {
            for (auto const &entry : devices())
            {
                auto *const device = dynamic_cast<sdl_device *>(entry.get());
                // For a removal, which is an instance id; closed devices are passed over, as they
                // have none.
                if (device && device->is_open() && device->instance() == sdl.jdevice.which)
                {
                    // Releases whatever was held at the moment of unplugging. Once the device is
                    // closed, poll returns early and a pressed button would stay pressed.
                    device->reset();
                    device->close();
                    return true;
                }
            }
            return false;
        }
        if (event == ARRIVAL && sdl.type == SDL_JOYDEVICEADDED && m_started)
        {
            // For an arrival, which is a device index and not an instance id, so it can be passed
            // to open and to the calls that take an index.
            int const index = sdl.jdevice.which;
            char const *const name = SDL_JoystickNameForIndex(index);
            std::string const sdl_name = name ? name : "";
            SDL_JoystickGUID const guid = SDL_JoystickGetDeviceGUID(index);
            for (auto const &entry : devices())
            {
                auto *const device = dynamic_cast<sdl_device *>(entry.get());
                // Devices that are still open are skipped, so with two identical units the first
                // closed one takes the arrival. If its open fails, no other is tried.
                if (device && !device->is_open() && device->same_controller(sdl_name, guid))
                    return device->open(index);
            }
        }
        return false;
    }

protected:
    sdl_joystick_module_base(char const *name, Uint32 subsystem)
        : wininput_module("joystickprovider", name), m_subsystem(subsystem)
    {
    }
    // A virtual call in a destructor runs this class's own version, so the subsystem is stopped
    // even if nobody called exit.
    ~sdl_joystick_module_base() override { exit(); }

    int init_internal() override
    {
        emu_options const *const values = options();
        // Reading the controllers in the background needs the option to be set and the debugger to
        // be off; without options it is off.
        m_global_inputs_enabled =
            values && !values->int_value(emu_options::OPTION_DEBUG) && values->int_value("background_input");
        // The hints are set before the subsystem starts so that they apply from its first moment.
        // The first keeps SDL from installing its own handlers for interrupt and terminate
        // signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, m_global_inputs_enabled ? "1" : "0");
        if (SDL_InitSubSystem(m_subsystem) != 0)
        {
            osd_printf_error("Unable to start SDL game controllers: %s\n", SDL_GetError());
            return -1;
        }
        // Set only after success, so after a failure input_init adds no devices and exit doesn't
        // stop a subsystem that never started.
        m_started = true;
        return 0;
    }

    void before_poll(running_machine &machine) override
    {
        // SDL's getters return the state as of its last update, so the refresh has to come before
        // the devices are polled.
        if (m_subsystem & SDL_INIT_GAMECONTROLLER)
            SDL_GameControllerUpdate();
        else
            SDL_JoystickUpdate();
        wininput_module::before_poll(machine);
    }

    bool started() const noexcept { return m_started; }

    // The device's name and id; count is its GUID's number among the devices so far.
    void name_device(int index, char const *sdl_name, std::string &name, std::string &id)
    {
        SDL_JoystickGUID const guid = SDL_JoystickGetDeviceGUID(index);
        // A device without a name is called by its position counted from 1, so index 0 becomes
        // "SDL Joystick 1".
        if (sdl_name && *sdl_name)
            name = sdl_name;
        else
            name = "SDL Joystick " + std::to_string(index + 1);
        std::string const product = guid_text(guid);
        // The second device with the same GUID ends in instance_2, which keeps the ids of
        // identical units apart. The number depends on the order in which SDL lists them.
        int count = 1;
        for (std::string const &seen : m_products)
            count += seen == product ? 1 : 0;
        // Recorded before the device is opened, so a device that then fails to open still uses up
        // its number.
        m_products.push_back(product);
        id = name + " product_" + product + " instance_" + std::to_string(count);
    }

    void add_joystick(osd::input_manager &manager, int index)
    {
        char const *const raw = SDL_JoystickNameForIndex(index);
        std::string name, id;
        name_device(index, raw, name, id);
        auto device =
            std::make_unique<sdl_joystick_device>(*this, name, id, raw ? raw : "", SDL_JoystickGetDeviceGUID(index));
        // On failure the object is simply dropped; it hasn't been given to the core yet, so there
        // is nothing to undo.
        if (!device->open(index))
            return;
        // The object is handed over before its items are added, because configure needs the core
        // device that device() returns.
        create_device(manager, std::move(device)).configure();
    }

    void add_controller(osd::input_manager &manager, int index)
    {
        char const *const raw = SDL_GameControllerNameForIndex(index);
        std::string name, id;
        name_device(index, raw, name, id);
        auto device = std::make_unique<sdl_game_controller_device>(*this, name, id, raw ? raw : "",
                                                                   SDL_JoystickGetDeviceGUID(index));
        if (!device->open(index))
            return;
        create_device(manager, std::move(device)).configure(index);
    }

private:
    Uint32 const m_subsystem;
    bool m_started = false;
    std::vector<std::string> m_products;
};

// Adds the mappings of a file, read here rather than by SDL: SDL takes a folder's size as
// the largest file offset and asks for that much memory.
constexpr std::size_t MAPPING_FILE_LIMIT = std::size_t(64) << 20;

void add_mappings(char const *path)
{
    std::string text;
    int error = 0;
    // Opening a folder for reading succeeds, so the type is checked separately below.
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0)
        error = errno;
    else if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else
    {
        char buffer[65536];
        // A read of 0 is the end of the file. A read interrupted by a signal is repeated, and any
        // other failure ends the loop with its error kept.
        for (ssize_t got; (got = ::read(fd, buffer, sizeof(buffer))) != 0;)
        {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                error = errno;
                break;
            }
            text.append(buffer, std::size_t(got));
            // Tested after the append, so the text can pass the limit by at most one buffer of
            // 65536 bytes before reading stops; a file of exactly the limit is accepted.
            if (text.size() > MAPPING_FILE_LIMIT) // a device that never ends, such as /dev/zero
            {
                error = EFBIG;
                break;
            }
        }
    }
    // The error was saved earlier because close may change errno.
    if (fd >= 0)
        ::close(fd);
    if (error)
    {
        osd_printf_warning("Unable to read game controller mapping file %s: %s\n", path, std::strerror(error));
        return;
    }
    // SDL refuses a memory stream of size 0, so without this an empty file would be reported as
    // unreadable.
    if (text.empty())
        return;
    // The stream reads from text without copying it, so text must live until the mappings are
    // added. The 1 passed to the next call makes SDL close the stream itself.
    SDL_RWops *const stream = SDL_RWFromConstMem(text.data(), int(std::min<std::size_t>(text.size(), INT32_MAX)));
    if (!stream || SDL_GameControllerAddMappingsFromRW(stream, 1) < 0)
        osd_printf_warning("Unable to read game controller mapping file %s: %s\n", path, SDL_GetError());
}

class sdl_game_controller_module : public sdl_joystick_module_base
{
public:
    sdl_game_controller_module() : sdl_joystick_module_base("sdlgame", SDL_INIT_GAMECONTROLLER) {}

    void input_init(osd::input_manager &manager) override
    {
        // Done even when SDL failed to start, before the early return.
        set_manager(manager);
        if (!started())
            return;
        emu_options const *const values = options();
        char const *const map = values ? values->value("controller_map") : nullptr;
        // The mappings must be in place before the loops below, because SDL_IsGameController
        // answers from the known mappings and so decides which kind of device each index becomes.
        if (map && *map && std::strcmp(map, "none") != 0)
            add_mappings(map);
        int const count = SDL_NumJoysticks();
        // The plain joysticks first, then the game controllers, each once.
        for (int i = 0; i < count; ++i)
        {
            if (!SDL_IsGameController(i))
                add_joystick(manager, i);
        }
        for (int i = 0; i < count; ++i)
        {
            if (SDL_IsGameController(i))
                add_controller(manager, i);
        }
    }
};

// Asks for the joystick subsystem alone, so before_poll takes the plain update, and it adds every
// index as a joystick even if SDL has a controller mapping for it.
class sdl_joystick_module : public sdl_joystick_module_base
{
public:
    sdl_joystick_module() : sdl_joystick_module_base("sdljoy", SDL_INIT_JOYSTICK) {}

    void input_init(osd::input_manager &manager) override
    {
        set_manager(manager);
        if (!started())
            return;
        int const count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i)
            add_joystick(manager, i);
    }
};

} // namespace

module_type const JOYSTICKINPUT_SDLGAME = &module_creator<sdl_game_controller_module>;
module_type const JOYSTICKINPUT_SDLJOY = &module_creator<sdl_joystick_module>;
