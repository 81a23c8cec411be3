// Input devices as the host input modules describe them: one class object per device class
// holding up to 255 devices, each device holding up to 4096 items, each item a switch, an
// absolute axis or a relative axis that can be read under any modifier. Joysticks add a dead
// zone, a saturation and the 9x9 map that turns a stick position into directions; keyboards add
// the steadykey filter, which reports keys only in frames where the whole keyboard is stable.
//
// Devices and items are added only while the machine initialises; afterwards the tables are
// fixed, apart from controller remapping and the global joystick map.
#ifndef ZELK_EMU_INPUTDEV_H
#define ZELK_EMU_INPUTDEV_H

#include "lib/util/coretypes.h"
#include "lib/osdcore/inputintf.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class input_manager;
class running_machine;
class input_class;
class input_device;

constexpr s32 INPUT_ABSOLUTE_MIN = -65536;
constexpr s32 INPUT_ABSOLUTE_MAX = 65536;
constexpr s32 INPUT_RELATIVE_PER_PIXEL = 512;
constexpr s32 INVALID_AXIS_VALUE = 0x7fffffff;
constexpr int DEVICE_INDEX_MAXIMUM = 255;
constexpr int INPUT_MAX_AXIS = 8;
constexpr int INPUT_MAX_BUTTONS = 32;
constexpr int INPUT_MAX_HATS = 4;
constexpr int INPUT_MAX_ADD_SWITCH = 16;
constexpr int INPUT_MAX_ADD_ABSOLUTE = 16;
constexpr int INPUT_MAX_ADD_RELATIVE = 16;

// 9 rows by 9 columns of direction bits over the stick's square, written as keypad digits.
class joystick_map
{
public:
    static constexpr u8 JOYSTICK_MAP_NEUTRAL = 0x00;
    static constexpr u8 JOYSTICK_MAP_LEFT = 0x01;
    static constexpr u8 JOYSTICK_MAP_RIGHT = 0x02;
    static constexpr u8 JOYSTICK_MAP_UP = 0x04;
    static constexpr u8 JOYSTICK_MAP_DOWN = 0x08;
    static constexpr u8 JOYSTICK_MAP_STICKY = 0x0f;

    joystick_map();

    // False for an empty first row or a character outside "789456123s"; the cells already
    // written stay. Text after the ninth row is ignored.
    bool parse(std::string_view text);
    std::string to_string() const;
    // The direction of a position; a sticky cell repeats the last direction.
    u8 update(s32 x, s32 y) noexcept;

    u8 cell(int row, int column) const noexcept { return m_map[row][column]; }
    u8 last_direction() const noexcept { return m_lastmap; }
    std::string const &source_text() const noexcept { return m_origstring; }

private:
    std::array<std::array<u8, 9>, 9> m_map{};
    u8 m_lastmap = 0;
    std::string m_origstring;
};

class input_device_item
{
public:
    virtual ~input_device_item() = default;
    input_device_item(input_device_item const &) = delete;
    input_device_item &operator=(input_device_item const &) = delete;

    virtual s32 read_as_switch(input_item_modifier modifier) = 0;
    virtual s32 read_as_relative(input_item_modifier modifier) = 0;
    virtual s32 read_as_absolute(input_item_modifier modifier) = 0;
    virtual bool item_check_axis(input_item_modifier modifier, s32 memory) = 0;

    bool check_axis(input_item_modifier modifier, s32 memory)
    {
        return memory != INVALID_AXIS_VALUE && item_check_axis(modifier, memory);
    }
    input_code code() const noexcept;

    input_device &device() const noexcept { return m_device; }
    std::string const &name() const noexcept { return m_name; }
    void *host_data() const noexcept { return m_host_data; }
    input_item_id item_id() const noexcept { return m_itemid; }
    input_item_class item_class() const noexcept { return m_itemclass; }
    std::string const &token() const noexcept { return m_token; }
    s32 current() const noexcept { return m_current; }

    // Calls the host and keeps the result as the current value.
    s32 update_value()
    {
        m_current = (*m_getstate)(m_device_host_data, m_host_data);
        return m_current;
    }

protected:
    input_device_item(input_device &device, std::string_view name, void *host_data, input_item_id itemid,
                      item_get_state_func getstate, input_item_class itemclass);
    input_device &m_device;
    input_device_class m_devclass; // the device's, kept here for the reads
    void *m_device_host_data;
    std::string m_name;
    void *m_host_data;
    input_item_id m_itemid;
    input_item_class m_itemclass;
    item_get_state_func m_getstate;
    std::string m_token;
    s32 m_current = 0;
};

class input_device_switch_item : public input_device_item
{
public:
    input_device_switch_item(input_device &device, std::string_view name, void *host_data, input_item_id itemid,
                             item_get_state_func getstate);

    // Inline: the unfiltered read is the hot path of every key test.
    s32 read_as_switch(input_item_modifier) override { return m_filtered ? read_filtered() : update_value(); }
    s32 read_as_relative(input_item_modifier) override { return 0; }
    s32 read_as_absolute(input_item_modifier) override { return 0; }
    bool item_check_axis(input_item_modifier, s32) override { return false; }

    s32 steady_value() const noexcept { return m_steady_value; }
    // One frame of the keyboard filter: true when bit 0 changed against the last frame.
    bool steadykey_changed();
    void steadykey_update_to_current() noexcept { m_steady_value = m_current; }

private:
    s32 read_filtered();

    // Read through the gun's reload or the keyboard's steadykey filter rather than directly.
    bool m_filtered;
    s32 m_steady_value = 0;
    s32 m_previous_raw = 0;
};

class input_device_absolute_item : public input_device_item
{
public:
    input_device_absolute_item(input_device &device, std::string_view name, void *host_data, input_item_id itemid,
                               item_get_state_func getstate);

    s32 read_as_switch(input_item_modifier modifier) override;
    s32 read_as_relative(input_item_modifier) override { return 0; }
    s32 read_as_absolute(input_item_modifier modifier) override;
    bool item_check_axis(input_item_modifier modifier, s32 memory) override;
};

class input_device_relative_item : public input_device_item
{
public:
    input_device_relative_item(input_device &device, std::string_view name, void *host_data, input_item_id itemid,
                               item_get_state_func getstate);

    s32 read_as_switch(input_item_modifier modifier) override;
    s32 read_as_relative(input_item_modifier modifier) override;
    s32 read_as_absolute(input_item_modifier) override { return 0; }
    bool item_check_axis(input_item_modifier modifier, s32 memory) override;
};

class input_device : public osd::input_device
{
public:
    input_device(input_manager &manager, std::string_view name, std::string_view id, void *host_data);
    ~input_device() override;

    input_item_id add_item(std::string_view name, input_item_id itemid, item_get_state_func getstate,
                           void *host_data) override;
    void switch_pressed(input_item_id itemid) override;
    virtual input_device_class device_class() const noexcept = 0;
    virtual s32 adjust_absolute_value(s32 value) const noexcept { return value; }

    // Case-insensitive substring of the device id; an empty text matches every device.
    bool match_device_id(std::string_view deviceid) const;

    input_manager &manager() const noexcept { return m_manager; }
    running_machine &machine() const noexcept;
    input_class &classobj() const noexcept;
    std::string const &name() const noexcept { return m_name; }
    std::string const &id() const noexcept { return m_id; }
    int devindex() const noexcept { return m_devindex; }
    input_device_item *item(input_item_id index) const noexcept
    {
        return (u32(index) <= ITEM_ID_ABSOLUTE_MAXIMUM) ? m_item[index].get() : nullptr;
    }
    input_item_id highest_item() const noexcept { return m_highest_item; }
    void *host_data() const noexcept { return m_host_data; }
    bool steadykey_on() const noexcept { return m_steadykey_on; }
    bool reload_on_button2() const noexcept { return m_reload_on_button2; }

    void set_devindex(int devindex) noexcept { m_devindex = devindex; }

private:
    input_manager &m_manager;
    std::string m_name;
    std::string m_id;
    int m_devindex = -1;
    std::array<std::unique_ptr<input_device_item>, ITEM_ID_ABSOLUTE_MAXIMUM + 1> m_item;
    input_item_id m_highest_item = ITEM_ID_INVALID;
    void *m_host_data;
    bool m_steadykey_on;
    bool m_reload_on_button2;
};

class input_device_keyboard : public input_device
{
public:
    using input_device::input_device;
    input_device_class device_class() const noexcept override { return DEVICE_CLASS_KEYBOARD; }
    // Once a frame: keys follow the host only when no key changed in this frame.
    void apply_steadykey() const;
};

class input_device_mouse : public input_device
{
public:
    using input_device::input_device;
    input_device_class device_class() const noexcept override { return DEVICE_CLASS_MOUSE; }
};

class input_device_lightgun : public input_device
{
public:
    using input_device::input_device;
    input_device_class device_class() const noexcept override { return DEVICE_CLASS_LIGHTGUN; }
};

class input_device_joystick : public input_device
{
public:
    input_device_joystick(input_manager &manager, std::string_view name, std::string_view id, void *host_data);
    input_device_class device_class() const noexcept override { return DEVICE_CLASS_JOYSTICK; }
    s32 adjust_absolute_value(s32 value) const noexcept override;

    joystick_map &stick_map() noexcept { return m_joymap; }
    joystick_map const &stick_map() const noexcept { return m_joymap; }
    s32 dead_zone() const noexcept { return m_deadzone; }
    s32 saturation() const noexcept { return m_saturation; }
    void set_joystick_map(joystick_map const &map) { m_joymap = map; }

private:
    joystick_map m_joymap;
    s32 m_deadzone;
    s32 m_saturation;
};

class input_class
{
public:
    input_class(input_manager &manager, input_device_class devclass, char const *name, bool enabled, bool multi);
    virtual ~input_class();
    input_class(input_class const &) = delete;
    input_class &operator=(input_class const &) = delete;

    // Only while the machine initialises.
    input_device &add_device(std::string_view name, std::string_view id, void *host_data);
    // Into the first empty slot.
    input_device &add_device(std::unique_ptr<input_device> &&device);
    input_item_class standard_item_class(input_item_id itemid) const noexcept;
    // Swaps two slots; both indices 0..254.
    void remap_device_index(int oldindex, int newindex);

    input_manager &manager() const noexcept { return m_manager; }
    running_machine &machine() const noexcept;
    input_device_class devclass() const noexcept { return m_devclass; }
    char const *name() const noexcept { return m_name; }
    int highest_index() const noexcept { return m_highest_index; }
    bool enabled() const noexcept { return m_enabled; }
    // The port manager enables the class that an analog control calls for.
    void enable(bool state = true) noexcept { m_enabled = state; }
    bool multi() const noexcept { return m_multi; }
    input_device *device(int index) const noexcept
    {
        return (index >= 0 && index < DEVICE_INDEX_MAXIMUM) ? m_device[index].get() : nullptr;
    }

protected:
    virtual std::unique_ptr<input_device> make_device(std::string_view name, std::string_view id, void *host_data) = 0;

private:
    input_manager &m_manager;
    std::array<std::unique_ptr<input_device>, DEVICE_INDEX_MAXIMUM> m_device;
    input_device_class m_devclass;
    char const *m_name;
    int m_highest_index = 0; // highest index ever used; never falls
    bool m_enabled;
    bool m_multi;
};

class input_class_keyboard : public input_class
{
public:
    explicit input_class_keyboard(input_manager &manager);

protected:
    std::unique_ptr<input_device> make_device(std::string_view name, std::string_view id, void *host_data) override;

private:
    void frame_callback();
};

class input_class_mouse : public input_class
{
public:
    explicit input_class_mouse(input_manager &manager);

protected:
    std::unique_ptr<input_device> make_device(std::string_view name, std::string_view id, void *host_data) override;
};

class input_class_lightgun : public input_class
{
public:
    explicit input_class_lightgun(input_manager &manager);

protected:
    std::unique_ptr<input_device> make_device(std::string_view name, std::string_view id, void *host_data) override;
};

class input_class_joystick : public input_class
{
public:
    static constexpr char const map_8way[] = "7778...4445";
    static constexpr char const map_4way_diagonal[] =
        "4444s8888..444458888.444555888.ss5.222555666.222256666.2222s6666.2222s6666";

    explicit input_class_joystick(input_manager &manager);

    // Every joystick takes the map; a text that does not parse changes nothing.
    bool set_global_joystick_map(std::string_view mapstring);

protected:
    std::unique_ptr<input_device> make_device(std::string_view name, std::string_view id, void *host_data) override;
};

#endif
