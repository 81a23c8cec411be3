// Game controllers and joysticks on SDL's virtual joysticks: SDL, through its own mappings and
// conversions, produces every value the modules read. Headless, with background input on, so
// that polls read the devices without a focused window.
#include "inputrig.h"

#include "osd/modules/input_common.h"
#include "osd/modules/moduledefs.h"
#include "osd/sdl/winopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;

// One bit for each button: DPAD_RIGHT is 14, so this is (1 << 15) - 1 = 0x7fff. The six axes below
// give 0x3f in the same way.
constexpr Uint32 ALL_PAD_BUTTONS = (1u << (SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1)) - 1; // A .. D-pad right
constexpr Uint32 ALL_PAD_AXES = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;

// Describes a virtual controller. The two masks tell SDL which controls the pad really has, while
// the counts stay at the full layout, so a test removes a control by clearing its bit. The name is
// kept as a pointer and must stay valid until the device is attached.
SDL_VirtualJoystickDesc pad_desc(char const *name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                 Uint32 buttons = ALL_PAD_BUTTONS, Uint32 axes = ALL_PAD_AXES, Uint16 product = 0x0101)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(type);
    desc.naxes = Uint16(SDL_CONTROLLER_AXIS_MAX);
    desc.nbuttons = Uint16(SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);
    desc.button_mask = buttons;
    desc.axis_mask = axes;
    desc.vendor_id = 0x1234;
    desc.product_id = product;
    desc.name = name;
    return desc;
}

// Describes a plain joystick. The unknown type keeps SDL from treating it as a game controller,
// and the product number sets the devices of one test apart.
SDL_VirtualJoystickDesc stick_desc(char const *name, int axes, int buttons, int hats, Uint16 product = 0x0202)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(SDL_JOYSTICK_TYPE_UNKNOWN);
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.vendor_id = 0x5678;
    desc.product_id = product;
    desc.name = name;
    return desc;
}

// Fixture that attaches virtual devices to SDL and runs a joystick module on them. A test attaches
// its devices, calls start(), moves controls through axis(), button() or hat() and polls. The test
// holds its own SDL handle for each device beside the one the module opens, so both have to be
// closed before a device is gone for good.
class SdlJoysticks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_rig = std::make_unique<screen_machine>(screen_system::EMPTY);
        // No focus here, the opposite of the keyboard and mouse fixture; the background option set
        // below is what lets polls read the devices all the same.
        fake_window_layer::focus = false;
        fake_window_layer::install();
        // Has to be set before SDL starts, since SDL reads it when it would install its signal
        // handlers.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        options.set_value("background_input", 1, OPTION_PRIORITY_CMDLINE);
    }
    void TearDown() override
    {
        // The module goes first so that it closes its own SDL handles before the devices are
        // detached and the subsystem ends.
        if (input)
            input->exit();
        module.reset();
        // Tests that detach a device close its handle themselves and leave a null in its place.
        for (SDL_Joystick *handle : m_handles)
            if (handle)
                SDL_JoystickClose(handle);
        // Always index 0, because SDL moves the remaining devices down after each detach.
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        // Detaching queues removal events. They are thrown away so that they do not turn up in the
        // next test.
        drain();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        fake_window_layer::remove();
        m_rig.reset();
    }

    // Attaches a virtual device and keeps a handle to move its controls; the handle's index.
    int attach(SDL_VirtualJoystickDesc const &desc)
    {
        int const index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // SDL sets the controls of a virtual device through an open handle, so the test needs one
        // of its own.
        SDL_Joystick *const handle = SDL_JoystickOpen(index);
        EXPECT_NE(nullptr, handle) << SDL_GetError();
        m_handles.push_back(handle);
        // This is a position in the handle list, neither SDL's device index nor its instance id.
        // It stays valid when other devices go, since closed handles are set to null and not
        // erased.
        return int(m_handles.size() - 1);
    }

    // Works as in the keyboard and mouse fixture: devices and options come first, and a module
    // started earlier must have had its exit() called.
    void start(module_type creator)
    {
        module = creator();
        input = dynamic_cast<wininput_module *>(module.get());
        ASSERT_NE(nullptr, input);
        ASSERT_EQ(0, input->init(options));
        input->set_machine(m_rig->machine());
        input->input_init(core);
    }
    void poll() { input->poll(m_rig->machine()); }

    // The window layer's part: SDL's device events go to the module.
    std::vector<bool> forward()
    {
        // One entry per device event, in the order of arrival, telling whether the module took it.
        // A controller raises both a joystick and a controller event, so tests look for at least
        // one true and not for a fixed count.
        std::vector<bool> taken;
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
            if (event.type == SDL_JOYDEVICEADDED || event.type == SDL_CONTROLLERDEVICEADDED)
                taken.push_back(input->handle_input_event(ARRIVAL, &event));
            else if (event.type == SDL_JOYDEVICEREMOVED || event.type == SDL_CONTROLLERDEVICEREMOVED)
                taken.push_back(input->handle_input_event(REMOVAL, &event));
        }
        return taken;
    }
    static void drain()
    {
        // Pumping first brings pending events into the queue; a flush alone would miss those that
        // SDL has not gathered yet.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // These setters change what the virtual device reports. The module sees the new value at the
    // next poll, so each change is followed by poll() before it is read.
    void axis(int handle, int index, Sint16 value) { SDL_JoystickSetVirtualAxis(m_handles.at(handle), index, value); }
    void button(int handle, int index, bool down) { SDL_JoystickSetVirtualButton(m_handles.at(handle), index, down); }
    void hat(int handle, int index, Uint8 value) { SDL_JoystickSetVirtualHat(m_handles.at(handle), index, value); }

    std::string guid(int handle)
    {
        // A GUID is 32 hex digits, and one more byte holds the terminating zero.
        char text[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(m_handles.at(handle)), text, sizeof(text));
        return text;
    }

    // A mapping file of the test's own for one virtual device.
    std::string mapping_file(int handle, std::string const &fields)
    {
        // The handle number in the name gives each device of a test its own file.
        std::filesystem::path const path = m_dir.path() / ("map" + std::to_string(handle) + ".txt");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when its path is returned. SDL skips mapping lines for other platforms, hence
        // the platform field. The GUID ties the line to this one device, which must already be
        // attached.
        std::ofstream(path) << guid(handle) << ",Mapped," << fields << ",platform:Linux,\n";
        return path.string();
    }

    std::unique_ptr<screen_machine> m_rig;
    temp_folder m_dir;
    windows_options options;
    recording_input_manager core;
    std::unique_ptr<osd_module> module;
    wininput_module *input = nullptr;
    // Filled by attach() and indexed by the value it returns; a null marks a device that the test
    // has already closed.
    std::vector<SDL_Joystick *> m_handles;
};

TEST_F(SdlJoysticks, FullPadItemsInLayoutOrder)
{
    int const pad = attach(pad_desc("Full Pad"));
    // Made before start(), because the line looked for at the end is written while the module
    // lists its devices.
    output_capture output;
    start(JOYSTICKINPUT_SDLGAME);
    ASSERT_EQ(1u, core.devices.size());
    auto const &device = core.devices[0];
    EXPECT_EQ(DEVICE_CLASS_JOYSTICK, device.devclass);
    EXPECT_EQ("Full Pad", device.name);
    // The id joins the name, the product GUID and an instance number that starts at 1, so
    // identical pads can still be told apart.
    EXPECT_EQ("Full Pad product_" + guid(pad) + " instance_1", device.id);
    EXPECT_EQ(32u, guid(pad).size());
    // Sticks, D-pad, buttons and then triggers: 4 + 4 + 10 + 2 = 20 items. The pad has 15 buttons,
    // but the guide button gets no item.
    EXPECT_EQ((std::vector<std::string>{"LSX",         "LSY", "RSX",   "RSY",  "D-pad Up", "D-pad Down", "D-pad Left",
                                        "D-pad Right", "A",   "B",     "X",    "Y",        "LB",         "RB",
                                        "LSB",         "RSB", "Start", "Back", "LT",       "RT"}),
              device.names());
    EXPECT_EQ((std::vector<input_item_id>{ITEM_ID_XAXIS,   ITEM_ID_YAXIS,    ITEM_ID_ZAXIS,    ITEM_ID_RZAXIS,
                                          ITEM_ID_HAT1UP,  ITEM_ID_HAT1DOWN, ITEM_ID_HAT1LEFT, ITEM_ID_HAT1RIGHT,
                                          ITEM_ID_BUTTON1, ITEM_ID_BUTTON2,  ITEM_ID_BUTTON3,  ITEM_ID_BUTTON4,
                                          ITEM_ID_BUTTON5, ITEM_ID_BUTTON6,  ITEM_ID_BUTTON7,  ITEM_ID_BUTTON8,
                                          ITEM_ID_START,   ITEM_ID_SELECT,   ITEM_ID_SLIDER1,  ITEM_ID_SLIDER2}),
              device.ids());
    EXPECT_NE(std::string::npos, output.verbose().find("Configuring SDL game controller 1: Full Pad (gamepad)\n"));
}

TEST_F(SdlJoysticks, MissingButtonsAndAxesLeaveNoGaps)
{
    // X and Y are cleared from the button mask and both triggers from the axis mask; the other
    // controls stay.
    Uint32 const buttons = ALL_PAD_BUTTONS & ~((1u << SDL_CONTROLLER_BUTTON_X) | (1u << SDL_CONTROLLER_BUTTON_Y));
    Uint32 const axes =
        ALL_PAD_AXES & ~((1u << SDL_CONTROLLER_AXIS_TRIGGERLEFT) | (1u << SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    attach(pad_desc("Small Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, buttons, axes));
    start(JOYSTICKINPUT_SDLGAME);
    ASSERT_EQ(1u, core.devices.size());
    auto const &device = core.devices[0];
    std::vector<std::string> const names = device.names();
    std::vector<input_item_id> const ids = device.ids();
    // Looks up an item's id by its name, as both lists share one order. For a missing name the
    // index equals the list's size, and at() throws and so fails the test.
    auto const at = [&](char const *name)
    { return ids.at(std::size_t(std::find(names.begin(), names.end(), name) - names.begin())); };
    // Button numbers are given only to buttons that exist: A and B take 1 and 2, so LB becomes 3,
    // RB 4, LSB 5 and RSB 6.
    EXPECT_EQ(ITEM_ID_BUTTON3, at("LB"));
    EXPECT_EQ(ITEM_ID_BUTTON6, at("RSB"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "X"));
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ITEM_ID_SLIDER1)) << "no trigger axes";
    EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), ITEM_ID_SLIDER2));
    EXPECT_EQ(ITEM_ID_RZAXIS, ids.at(3)) << "the sticks are always there";
}

TEST_F(SdlJoysticks, StickAndTriggerValuesAsSdlGivesThem)
{
    int const pad = attach(pad_desc("Full Pad"));
    start(JOYSTICKINPUT_SDLGAME);
    auto const &device = core.devices.at(0);
    struct
    {
        Sint16 raw;
        // Each side of zero has its own scale, so that both ends and the centre are exact. 16384 *
        // 65536 / 32767 gives 32769, while -1 * 65536 / 32768 gives -2.
        int value;
    } const sticks[] = {{-32768, -65536}, {0, 0}, {32767, 65536}, {16384, 32769}, {-1, -2}};
    for (auto const &c : sticks)
    {
        axis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.raw);
        axis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.raw);
        poll();
        EXPECT_EQ(c.value, device.read("LSX")) << c.raw;
        EXPECT_EQ(c.value, device.read("LSY")) << "Y keeps SDL's direction: " << c.raw;
    }
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    poll();
    EXPECT_EQ(1, device.read("A"));
    EXPECT_EQ(1, device.read("D-pad Left"));
    EXPECT_EQ(0, device.read("B"));
    EXPECT_EQ(0, device.read("D-pad Right"));
}

// Each round attaches a device that SDL knows only as a joystick, turns it into a controller with
// a mapping file and checks the item names for its kind. The kind comes from the type in the
// device description, and the name from the mapping.
TEST_F(SdlJoysticks, MappedKindsGetTheirLayouts)
{
    // Full-range axes a0..a3, half-range triggers a4 and a5, buttons in SDL's order.
    std::string const base = "a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                             "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,"
                             "leftx:a0,lefty:a1,lefttrigger:+a4,righttrigger:+a5";
    struct
    {
        SDL_JoystickType type;
        char const *text;
        char const *fields;
        std::vector<std::string> names;
    } const kinds[] = {
        {SDL_JOYSTICK_TYPE_WHEEL,
         "wheel",
         ",rightx:a2,righty:a3",
         {"Wheel", "LSY", "RSX", "RSY", "D-pad Up", "D-pad Down", "D-pad Left", "D-pad Right", "A",     "B",
          "X",     "Y",   "LB",  "RB",  "LSB",      "RSB",        "Start",      "Back",        "Brake", "Accelerator"}},
        {SDL_JOYSTICK_TYPE_ARCADE_STICK, "arcade stick", ",rightx:a2,righty:a3", {"LSX",
                                                                                  "LSY",
                                                                                  "RSX",
                                                                                  "RSY",
                                                                                  "Joystick Up",
                                                                                  "Joystick Down",
                                                                                  "Joystick Left",
                                                                                  "Joystick Right",
                                                                                  "A",
                                                                                  "B",
                                                                                  "X",
                                                                                  "Y",
                                                                                  "LT",
                                                                                  "RT",
                                                                                  "LB",
                                                                                  "RB",
                                                                                  "LSB",
                                                                                  "RSB",
                                                                                  "Start",
                                                                                  "Back"}},
        {SDL_JOYSTICK_TYPE_FLIGHT_STICK,
         "flight stick",
         ",righty:a3",
         {"Joystick X",  "Joystick Y", "Rudder",       "Throttle", "D-pad Up", "D-pad Down", "D-pad Left",
          "D-pad Right", "POV Hat Up", "POV Hat Down", "A",        "B",        "X",          "Y",
          "LB",          "RB",         "LSB",          "RSB",      "Start",    "Back"}},
        {SDL_JOYSTICK_TYPE_ARCADE_PAD,
         "arcade pad",
         ",rightx:a2,righty:a3",
         {"LSX", "LSY", "RSX", "RSY", "D-pad Up", "D-pad Down", "D-pad Left", "D-pad Right", "A",     "B",
          "X",   "Y",   "LT",  "RT",  "LB",       "RB",         "LSB",        "RSB",         "Start", "Back"}},
    };
    for (auto const &kind : kinds)
    {
        SCOPED_TRACE(kind.text);
        // Zero masks are passed because the controls are to come from the mapping and not from the
        // description.
        SDL_VirtualJoystickDesc desc = pad_desc("Kind", kind.type, 0, 0);
        // The numbers match the mapping text, which uses b0 to b14 and a0 to a5.
        desc.nbuttons = 15;
        desc.naxes = 6;
        int const handle = attach(desc);
        // Device index 0 is right because each round detaches its device before the next one
        // attaches.
        ASSERT_FALSE(SDL_IsGameController(0)) << "a joystick until the mapping";
        // The file can only be written after attach(), since it contains the device's GUID, and
        // before start(), since the module reads the option while starting.
        options.set_value("controller_map", mapping_file(handle, base + kind.fields).c_str(), OPTION_PRIORITY_CMDLINE);
        output_capture output;
        core.devices.clear();
        start(JOYSTICKINPUT_SDLGAME);
        ASSERT_EQ(1u, core.devices.size());
        auto const &device = core.devices[0];
        EXPECT_EQ(kind.names, device.names());
        // The device was attached as Kind; finding Mapped here shows that the mapping file was
        // read and applied.
        EXPECT_NE(std::string::npos, output.verbose().find(std::string("Configuring SDL game controller 1: Mapped (") +
                                                           kind.text + ")\n"));
        EXPECT_EQ("", output.warnings());

        if (kind.type == SDL_JOYSTICK_TYPE_FLIGHT_STICK)
        {
            // On a flight stick the triggers act as full axes: their range of 0 to 32767 is spread
            // over -65536 to 65536, so a trigger at rest reads -65536 and a full one 65536.
            axis(handle, 4, 0);
            axis(handle, 5, 32767);
            // The axis works as two switches with a threshold at half its travel: -16384 is on and
            // -16383 is off. On the other side 16384 turns the down switch on.
            axis(handle, 3, -16384);
            poll();
            EXPECT_EQ(-65536, device.read("Rudder"));
            EXPECT_EQ(65536, device.read("Throttle"));
            EXPECT_EQ(1, device.read("POV Hat Up"));
            EXPECT_EQ(0, device.read("POV Hat Down"));
            axis(handle, 3, -16383);
            poll();
            EXPECT_EQ(0, device.read("POV Hat Up"));
            axis(handle, 3, 16384);
            poll();
            EXPECT_EQ(1, device.read("POV Hat Down"));
        }
        if (kind.type == SDL_JOYSTICK_TYPE_ARCADE_PAD)
        {
            struct
            {
                Sint16 raw;
                // Here the triggers are plain switches that turn on at half travel: 16383 is still
                // off and 16384 is on.
                int pressed;
            } const triggers[] = {{0, 0}, {16383, 0}, {16384, 1}, {32767, 1}};
            for (auto const &t : triggers)
            {
                axis(handle, 4, t.raw);
                poll();
                EXPECT_EQ(t.pressed, device.read("LT")) << t.raw;
            }
        }
        if (kind.type == SDL_JOYSTICK_TYPE_WHEEL)
        {
            // Pedals run from 0 at rest to -65536 when fully pressed, so the brake reads -65536
            // and the untouched accelerator 0. The wheel itself is the left stick's X axis and
            // keeps the normal signed range.
            axis(handle, 4, 32767);
            axis(handle, 0, -32768);
            poll();
            EXPECT_EQ(-65536, device.read("Brake"));
            EXPECT_EQ(0, device.read("Accelerator"));
            EXPECT_EQ(-65536, device.read("Wheel"));
        }
        // The order matters: the module closes its handle, then the test closes its own, and then
        // the device is detached. Its removal events are drained at the end so that the next round
        // starts with an empty queue.
        input->exit();
        module.reset();
        input = nullptr;
        SDL_JoystickClose(m_handles.back());
        // Keeps the teardown from closing this handle a second time.
        m_handles.back() = nullptr;
        SDL_JoystickDetachVirtual(0);
        drain();
    }
}

TEST_F(SdlJoysticks, PlainJoysticksTakeAxesHatsAndButtons)
{
    // More axes, hats and buttons than the module has ordinary items for, to show where each list
    // is cut or changes its ids.
    int const big = attach(stick_desc("Big Stick", 12, 40, 6));
    attach(stick_desc("", 0, 0, 0, 0x0303));
    attach(stick_desc("Many Buttons", 2, 200, 0, 0x0404));
    start(JOYSTICKINPUT_SDLGAME);
    ASSERT_EQ(3u, core.devices.size());

    auto const &stick = core.devices[0];
    std::vector<input_item_id> const ids = stick.ids();
    // Axes come first, then four directions for each hat, then buttons: 8 + 16 + 40 = 64 items.
    // Hats therefore start at index 8 and buttons at 24.
    ASSERT_EQ(8u + 16u + 40u, ids.size()) << "8 of 12 axes, 4 of 6 hats";
    EXPECT_EQ(ITEM_ID_XAXIS, ids[0]);
    EXPECT_EQ(ITEM_ID_SLIDER2, ids[7]);
    EXPECT_EQ("SL2", stick.items[7].name);
    EXPECT_EQ("Hat 1 Left", stick.items[8].name);
    // The directions of a hat begin with left and end with down, so hat 2 covers indices 12 to 15
    // and hat 4 ends at 23.
    EXPECT_EQ(ITEM_ID_HAT1LEFT, ids[8]);
    EXPECT_EQ("Hat 2 Down", stick.items[15].name);
    EXPECT_EQ(ITEM_ID_HAT2DOWN, ids[15]);
    EXPECT_EQ(ITEM_ID_HAT4DOWN, ids[23]);
    for (int b = 0; b < 40; ++b)
    {
        // There are 32 button ids; from the 33rd button on, the additional switch ids take over.
        // Button 40 is b = 39 and gets the id at ITEM_ID_ADD_SWITCH1 + 7.
        input_item_id const expected =
            b < 32 ? input_item_id(ITEM_ID_BUTTON1 + b) : input_item_id(ITEM_ID_ADD_SWITCH1 + (b - 32));
        EXPECT_EQ(expected, ids[std::size_t(24 + b)]) << b;
    }
    EXPECT_EQ("Button 40", stick.items.back().name);

    EXPECT_EQ("SDL Joystick 2", core.devices[1].name) << "an empty name";
    EXPECT_TRUE(core.devices[1].items.empty());
    auto const &many = core.devices[2];
    // Two axes and the first 128 of 200 buttons. The last ones lie beyond the additional switch
    // ids and share the general switch id.
    EXPECT_EQ(2u + 128u, many.items.size());
    EXPECT_EQ(ITEM_ID_OTHER_SWITCH, many.items.back().id);

    axis(big, 0, 32767);
    axis(big, 1, -32768);
    axis(big, 2, 0);
    // SDL counts buttons from 0 and the item names from 1, so button 39 is read as Button 40.
    button(big, 39, true);
    hat(big, 0, SDL_HAT_UP);
    // A diagonal sets two directions at once, so both the up and the right item of hat 2 read 1.
    hat(big, 1, SDL_HAT_RIGHTUP);
    hat(big, 2, SDL_HAT_CENTERED);
    poll();
    EXPECT_EQ(65536, stick.read("X"));
    EXPECT_EQ(-65536, stick.read("Y"));
    // Plain joysticks are scaled over the whole range in one step: 32768 * 131072 / 65535 - 65536
    // comes to 1. A controller's stick gives 0 for the same raw value.
    EXPECT_EQ(1, stick.read("Z")) << "0 lies just above the centre of -32768..32767";
    EXPECT_EQ(1, stick.read("Button 40"));
    EXPECT_EQ(0, stick.read("Button 39"));
    struct
    {
        char const *name;
        int value;
    } const hats[] = {{"Hat 1 Up", 1}, {"Hat 1 Right", 0}, {"Hat 1 Left", 0}, {"Hat 1 Down", 0},
                      {"Hat 2 Up", 1}, {"Hat 2 Right", 1}, {"Hat 2 Left", 0}, {"Hat 2 Down", 0},
                      {"Hat 3 Up", 0}, {"Hat 3 Right", 0}, {"Hat 3 Left", 0}, {"Hat 3 Down", 0}};
    for (auto const &h : hats)
        EXPECT_EQ(h.value, stick.read(h.name)) << h.name;
}

// The game controller module takes controllers and plain joysticks alike, in two groups, while the
// joystick module treats everything as a joystick in SDL's order. Neither may list the pad twice.
TEST_F(SdlJoysticks, EachModuleListsEachDeviceOnce)
{
    attach(pad_desc("Full Pad"));
    attach(stick_desc("Plain Stick", 2, 4, 1));
    start(JOYSTICKINPUT_SDLGAME);
    ASSERT_EQ(2u, core.devices.size());
    EXPECT_EQ("Plain Stick", core.devices[0].name) << "plain joysticks first";
    EXPECT_EQ("Full Pad", core.devices[1].name);
    // Leaves the first module before start() replaces it; the records are then cleared so that
    // only the second module's devices are counted.
    input->exit();

    core.devices.clear();
    start(JOYSTICKINPUT_SDLJOY);
    ASSERT_EQ(2u, core.devices.size());
    EXPECT_EQ("Full Pad", core.devices[0].name) << "in SDL's order, the pad as a joystick";
    // As a joystick the pad has six axes and no hats, so its first button is item 6.
    EXPECT_EQ("Button 1", core.devices[0].items.at(6).name);
    EXPECT_EQ("Plain Stick", core.devices[1].name);
}

// Two pads with the same name and product differ only in their instance number. The test follows
// the first one through removal and return, and checks that the core's list keeps its two entries
// throughout.
TEST_F(SdlJoysticks, IdenticalPadsDetachAndReattach)
{
    int const first = attach(pad_desc("Twin Pad"));
    attach(pad_desc("Twin Pad"));
    start(JOYSTICKINPUT_SDLGAME);
    ASSERT_EQ(2u, core.devices.size());
    std::string const stem = "Twin Pad product_" + guid(first) + " instance_";
    EXPECT_EQ(stem + "1", core.devices[0].id);
    EXPECT_EQ(stem + "2", core.devices[1].id);
    // The arrival events were queued when the pads were attached, before the module started and
    // opened them itself.
    for (bool taken : forward())
        EXPECT_FALSE(taken) << "arrivals of open devices are not taken";

    axis(first, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    poll();
    EXPECT_EQ(65536, core.devices[0].read("LSX"));

    // Detached: reset and closed.
    SDL_JoystickClose(m_handles[std::size_t(first)]);
    m_handles[std::size_t(first)] = nullptr;
    ASSERT_EQ(0, SDL_JoystickDetachVirtual(0));
    std::vector<bool> const removed = forward();
    // The joystick removal is taken and the controller removal for the same pad is not, so the
    // test asks for at least one true.
    EXPECT_NE(removed.end(), std::find(removed.begin(), removed.end(), true));
    // The reset happens when the removal event is handled, with no call to poll() in between.
    EXPECT_EQ(0, core.devices[0].read("LSX"));
    poll();
    EXPECT_EQ(0, core.devices[0].read("LSX")) << "a closed device reads nothing";

    // Attached again: the same core device resumes.
    int const again = attach(pad_desc("Twin Pad"));
    std::vector<bool> const arrived = forward();
    EXPECT_NE(arrived.end(), std::find(arrived.begin(), arrived.end(), true));
    axis(again, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    poll();
    EXPECT_EQ(-65536, core.devices[0].read("LSX"));
    EXPECT_EQ(2u, core.devices.size());

    // Events of devices the module never opened, and the controller pair, are not taken.
    SDL_Event stray{};
    // SDL's field has two meanings: the instance id for a removal, but the device index for an
    // arrival. Both numbers used here are far beyond the attached devices.
    stray.type = SDL_JOYDEVICEREMOVED;
    stray.jdevice.which = 99999;
    EXPECT_FALSE(input->handle_input_event(REMOVAL, &stray));
    stray.type = SDL_JOYDEVICEADDED;
    stray.jdevice.which = 99;
    EXPECT_FALSE(input->handle_input_event(ARRIVAL, &stray));
    stray.type = SDL_CONTROLLERDEVICEREMOVED;
    // This names a pad that the module does have open, so the refusal is due to the kind of event
    // and not to an unknown id. The read further down confirms that the pad was not closed.
    stray.cdevice.which = SDL_JoystickInstanceID(m_handles[std::size_t(again)]);
    EXPECT_FALSE(input->handle_input_event(REMOVAL, &stray));
    EXPECT_FALSE(input->handle_input_event(REMOVAL, nullptr));
    poll();
    EXPECT_EQ(-65536, core.devices[0].read("LSX")) << "still open";

    // A third pad after the start is not taken.
    attach(pad_desc("Twin Pad"));
    for (bool taken : forward())
        EXPECT_FALSE(taken);
    EXPECT_EQ(2u, core.devices.size());
}

// A mapping file that cannot be read costs a warning and nothing else; one that can be read but
// holds no usable lines costs not even that. The pad must be listed in every case.
TEST_F(SdlJoysticks, UnreadableMappingFilesWarnAndTheModuleGoesOn)
{
    attach(pad_desc("Full Pad"));
    std::filesystem::path const garbage = m_dir.path() / "garbage.txt";
    {
        std::ofstream file(garbage, std::ios::binary);
        // Since 37 is odd, i * 37 runs through all 256 byte values in each 256 steps, so the file
        // has zero bytes and line ends in it.
        for (int i = 0; i < 4096; ++i)
            file.put(char(i * 37));
        // A single line of 1048576 characters, followed by one that has the form of a mapping but
        // no valid GUID.
        file << std::string(1 << 20, 'x') << "\n";
        file << "zz-not-a-guid,Broken,a:b0,platform:Linux,\n";
    }
    struct
    {
        // The missing file, the directory and the endless device count as unreadable and warn. The
        // garbage file opens and reads normally, so its contents are passed over in silence.
        std::string path;
        bool warns;
    } const cases[] = {
        {(m_dir.path() / "missing.txt").string(), true},
        {m_dir.path().string(), true},
        {"/dev/zero", true},
        {garbage.string(), false},
        {"none", false},
        {"", false},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.path);
        options.set_value("controller_map", c.path.c_str(), OPTION_PRIORITY_CMDLINE);
        // A new capture for each case, so that a warning from one path is not counted for the
        // next.
        output_capture output;
        core.devices.clear();
        start(JOYSTICKINPUT_SDLGAME);
        EXPECT_EQ(1u, core.devices.size());
        // Position 0 means that the output starts with this message. The reason after the colon is
        // left open, as it differs between the cases.
        if (c.warns)
            EXPECT_EQ(0u, output.warnings().find("Unable to read game controller mapping file " + c.path + ": "))
                << output.warnings();
        else
            EXPECT_EQ("", output.warnings());
        // Each round ends its module here, since the next start() destroys it.
        input->exit();
    }
}

} // namespace
