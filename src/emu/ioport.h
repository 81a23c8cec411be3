// I/O ports: the emulated side of input. A port is a 32-bit value that emulated hardware reads,
// and for output bits writes; each port belongs to one device and is divided into fields.
//
// Fields carry settings, DIP switch locations, conditions, default sequences and keyboard
// characters; the definitions build them through a configurer that resolves overlapping fields.
// Once per frame the port manager turns host input into the fields' bits: digital fields from
// their sequences, analog fields through an accumulated position read between frames.
#ifndef ZELK_EMU_IOPORT_H
#define ZELK_EMU_IOPORT_H

#include "attotime.h"
#include "config.h"
#include "lib/util/coretypes.h"
#include "devdelegate.h"
#include "lib/osdcore/inputcode.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class device_t;
class ioport_field;
class ioport_list;
class ioport_manager;
class ioport_port;
class running_machine;
class input_manager;
class emu_file;

namespace util
{
class read_stream;
class write_stream;
} // namespace util

using ioport_value = u32;

// Input types; the bounds ending in _FIRST and _LAST are values of their own.
enum ioport_type : u32
{
    IPT_INVALID = 0,
    IPT_UNUSED = 1,
    IPT_END = 2,
    IPT_UNKNOWN = 3,
    IPT_PORT = 4,
    IPT_DIPSWITCH = 5,
    IPT_CONFIG = 6,
    IPT_START1 = 7,
    IPT_START2 = 8,
    IPT_START3 = 9,
    IPT_START4 = 10,
    IPT_START5 = 11,
    IPT_START6 = 12,
    IPT_START7 = 13,
    IPT_START8 = 14,
    IPT_START9 = 15,
    IPT_START10 = 16,
    IPT_COIN1 = 17,
    IPT_COIN2 = 18,
    IPT_COIN3 = 19,
    IPT_COIN4 = 20,
    IPT_COIN5 = 21,
    IPT_COIN6 = 22,
    IPT_COIN7 = 23,
    IPT_COIN8 = 24,
    IPT_COIN9 = 25,
    IPT_COIN10 = 26,
    IPT_COIN11 = 27,
    IPT_COIN12 = 28,
    IPT_BILL1 = 29,
    IPT_SERVICE1 = 30,
    IPT_SERVICE2 = 31,
    IPT_SERVICE3 = 32,
    IPT_SERVICE4 = 33,
    IPT_TILT1 = 34,
    IPT_TILT2 = 35,
    IPT_TILT3 = 36,
    IPT_TILT4 = 37,
    IPT_POWER_ON = 38,
    IPT_POWER_OFF = 39,
    IPT_SERVICE = 40,
    IPT_TILT = 41,
    IPT_INTERLOCK = 42,
    IPT_MEMORY_RESET = 43,
    IPT_VOLUME_UP = 44,
    IPT_VOLUME_DOWN = 45,
    IPT_START = 46,
    IPT_SELECT = 47,
    IPT_KEYPAD = 48,
    IPT_KEYBOARD = 49,
    IPT_DIGITAL_JOYSTICK_FIRST = 50,
    IPT_JOYSTICK_UP = 51,
    IPT_JOYSTICK_DOWN = 52,
    IPT_JOYSTICK_LEFT = 53,
    IPT_JOYSTICK_RIGHT = 54,
    IPT_JOYSTICKRIGHT_UP = 55,
    IPT_JOYSTICKRIGHT_DOWN = 56,
    IPT_JOYSTICKRIGHT_LEFT = 57,
    IPT_JOYSTICKRIGHT_RIGHT = 58,
    IPT_JOYSTICKLEFT_UP = 59,
    IPT_JOYSTICKLEFT_DOWN = 60,
    IPT_JOYSTICKLEFT_LEFT = 61,
    IPT_JOYSTICKLEFT_RIGHT = 62,
    IPT_DIGITAL_JOYSTICK_LAST = 63,
    IPT_BUTTON1 = 64,
    IPT_BUTTON2 = 65,
    IPT_BUTTON3 = 66,
    IPT_BUTTON4 = 67,
    IPT_BUTTON5 = 68,
    IPT_BUTTON6 = 69,
    IPT_BUTTON7 = 70,
    IPT_BUTTON8 = 71,
    IPT_BUTTON9 = 72,
    IPT_BUTTON10 = 73,
    IPT_BUTTON11 = 74,
    IPT_BUTTON12 = 75,
    IPT_BUTTON13 = 76,
    IPT_BUTTON14 = 77,
    IPT_BUTTON15 = 78,
    IPT_BUTTON16 = 79,
    IPT_MAHJONG_FIRST = 80,
    IPT_MAHJONG_A = 81,
    IPT_MAHJONG_B = 82,
    IPT_MAHJONG_C = 83,
    IPT_MAHJONG_D = 84,
    IPT_MAHJONG_E = 85,
    IPT_MAHJONG_F = 86,
    IPT_MAHJONG_G = 87,
    IPT_MAHJONG_H = 88,
    IPT_MAHJONG_I = 89,
    IPT_MAHJONG_J = 90,
    IPT_MAHJONG_K = 91,
    IPT_MAHJONG_L = 92,
    IPT_MAHJONG_M = 93,
    IPT_MAHJONG_N = 94,
    IPT_MAHJONG_O = 95,
    IPT_MAHJONG_P = 96,
    IPT_MAHJONG_Q = 97,
    IPT_MAHJONG_KAN = 98,
    IPT_MAHJONG_PON = 99,
    IPT_MAHJONG_CHI = 100,
    IPT_MAHJONG_REACH = 101,
    IPT_MAHJONG_RON = 102,
    IPT_MAHJONG_FLIP_FLOP = 103,
    IPT_MAHJONG_BET = 104,
    IPT_MAHJONG_SCORE = 105,
    IPT_MAHJONG_DOUBLE_UP = 106,
    IPT_MAHJONG_BIG = 107,
    IPT_MAHJONG_SMALL = 108,
    IPT_MAHJONG_LAST_CHANCE = 109,
    IPT_MAHJONG_LAST = 110,
    IPT_HANAFUDA_FIRST = 111,
    IPT_HANAFUDA_A = 112,
    IPT_HANAFUDA_B = 113,
    IPT_HANAFUDA_C = 114,
    IPT_HANAFUDA_D = 115,
    IPT_HANAFUDA_E = 116,
    IPT_HANAFUDA_F = 117,
    IPT_HANAFUDA_G = 118,
    IPT_HANAFUDA_H = 119,
    IPT_HANAFUDA_YES = 120,
    IPT_HANAFUDA_NO = 121,
    IPT_HANAFUDA_LAST = 122,
    IPT_GAMBLING_FIRST = 123,
    IPT_GAMBLE_KEYIN = 124,
    IPT_GAMBLE_KEYOUT = 125,
    IPT_GAMBLE_SERVICE = 126,
    IPT_GAMBLE_BOOK = 127,
    IPT_GAMBLE_DOOR = 128,
    IPT_GAMBLE_PAYOUT = 129,
    IPT_GAMBLE_BET = 130,
    IPT_GAMBLE_DEAL = 131,
    IPT_GAMBLE_STAND = 132,
    IPT_GAMBLE_TAKE = 133,
    IPT_GAMBLE_D_UP = 134,
    IPT_GAMBLE_HALF = 135,
    IPT_GAMBLE_HIGH = 136,
    IPT_GAMBLE_LOW = 137,
    IPT_POKER_HOLD1 = 138,
    IPT_POKER_HOLD2 = 139,
    IPT_POKER_HOLD3 = 140,
    IPT_POKER_HOLD4 = 141,
    IPT_POKER_HOLD5 = 142,
    IPT_POKER_CANCEL = 143,
    IPT_SLOT_STOP1 = 144,
    IPT_SLOT_STOP2 = 145,
    IPT_SLOT_STOP3 = 146,
    IPT_SLOT_STOP4 = 147,
    IPT_SLOT_STOP_ALL = 148,
    IPT_GAMBLING_LAST = 149,
    IPT_ANALOG_FIRST = 150,
    IPT_ANALOG_ABSOLUTE_FIRST = 151,
    IPT_AD_STICK_X = 152,
    IPT_AD_STICK_Y = 153,
    IPT_AD_STICK_Z = 154,
    IPT_PADDLE = 155,
    IPT_PADDLE_V = 156,
    IPT_PEDAL = 157,
    IPT_PEDAL2 = 158,
    IPT_PEDAL3 = 159,
    IPT_LIGHTGUN_X = 160,
    IPT_LIGHTGUN_Y = 161,
    IPT_POSITIONAL = 162,
    IPT_POSITIONAL_V = 163,
    IPT_ANALOG_ABSOLUTE_LAST = 164,
    IPT_DIAL = 165,
    IPT_DIAL_V = 166,
    IPT_TRACKBALL_X = 167,
    IPT_TRACKBALL_Y = 168,
    IPT_MOUSE_X = 169,
    IPT_MOUSE_Y = 170,
    IPT_ANALOG_LAST = 171,
    IPT_ADJUSTER = 172,
    IPT_UI_FIRST = 173,
    IPT_UI_CONFIGURE = 174,
    IPT_UI_ON_SCREEN_DISPLAY = 175,
    IPT_UI_DEBUG_BREAK = 176,
    IPT_UI_PAUSE = 177,
    IPT_UI_PAUSE_SINGLE = 178,
    IPT_UI_REWIND_SINGLE = 179,
    IPT_UI_RESET_MACHINE = 180,
    IPT_UI_SOFT_RESET = 181,
    IPT_UI_SHOW_GFX = 182,
    IPT_UI_FRAMESKIP_DEC = 183,
    IPT_UI_FRAMESKIP_INC = 184,
    IPT_UI_THROTTLE = 185,
    IPT_UI_FAST_FORWARD = 186,
    IPT_UI_SHOW_FPS = 187,
    IPT_UI_SNAPSHOT = 188,
    IPT_UI_RECORD_MNG = 189,
    IPT_UI_RECORD_AVI = 190,
    IPT_UI_TOGGLE_CHEAT = 191,
    IPT_UI_UP = 192,
    IPT_UI_DOWN = 193,
    IPT_UI_LEFT = 194,
    IPT_UI_RIGHT = 195,
    IPT_UI_HOME = 196,
    IPT_UI_END = 197,
    IPT_UI_PAGE_UP = 198,
    IPT_UI_PAGE_DOWN = 199,
    IPT_UI_FOCUS_NEXT = 200,
    IPT_UI_FOCUS_PREV = 201,
    IPT_UI_SELECT = 202,
    IPT_UI_CANCEL = 203,
    IPT_UI_DISPLAY_COMMENT = 204,
    IPT_UI_CLEAR = 205,
    IPT_UI_ZOOM_IN = 206,
    IPT_UI_ZOOM_OUT = 207,
    IPT_UI_ZOOM_DEFAULT = 208,
    IPT_UI_PREV_GROUP = 209,
    IPT_UI_NEXT_GROUP = 210,
    IPT_UI_ROTATE = 211,
    IPT_UI_SHOW_PROFILER = 212,
    IPT_UI_TOGGLE_UI = 213,
    IPT_UI_RELEASE_POINTER = 214,
    IPT_UI_PASTE = 215,
    IPT_UI_SAVE_STATE = 216,
    IPT_UI_LOAD_STATE = 217,
    IPT_UI_TAPE_START = 218,
    IPT_UI_TAPE_STOP = 219,
    IPT_UI_DATS = 220,
    IPT_UI_FAVORITES = 221,
    IPT_UI_EXPORT = 222,
    IPT_UI_AUDIT = 223,
    IPT_OSD_1 = 224,
    IPT_OSD_2 = 225,
    IPT_OSD_3 = 226,
    IPT_OSD_4 = 227,
    IPT_OSD_5 = 228,
    IPT_OSD_6 = 229,
    IPT_OSD_7 = 230,
    IPT_OSD_8 = 231,
    IPT_OSD_9 = 232,
    IPT_OSD_10 = 233,
    IPT_OSD_11 = 234,
    IPT_OSD_12 = 235,
    IPT_OSD_13 = 236,
    IPT_OSD_14 = 237,
    IPT_OSD_15 = 238,
    IPT_OSD_16 = 239,
    IPT_UI_LAST = 240,
    IPT_OTHER = 241,
    IPT_SPECIAL = 242,
    IPT_CUSTOM = 243,
    IPT_OUTPUT = 244,
    IPT_COUNT = 245,
};

// The groups the rows of the input type table are listed under; 1 to 10 are the players'.
enum ioport_group : u32
{
    IPG_UI = 0,
    IPG_PLAYER1,
    IPG_PLAYER2,
    IPG_PLAYER3,
    IPG_PLAYER4,
    IPG_PLAYER5,
    IPG_PLAYER6,
    IPG_PLAYER7,
    IPG_PLAYER8,
    IPG_PLAYER9,
    IPG_PLAYER10,
    IPG_OTHER,
    IPG_TOTAL_GROUPS,
    IPG_INVALID,
};

// One row of the input type table: a type and a player, with its configuration token, its
// display name and its default and current sequences. Token and name texts are static.
struct input_type_entry
{
public:
    input_type_entry(ioport_type type, ioport_group group, int player, char const *token, char const *name,
                     osd::input_seq const &standard) noexcept;
    // The analog rows' form: standard, then decrement, then increment.
    input_type_entry(ioport_type type, ioport_group group, int player, char const *token, char const *name,
                     osd::input_seq const &standard, osd::input_seq const &decrement,
                     osd::input_seq const &increment) noexcept;

    ioport_type type() const noexcept { return m_type; }
    ioport_group group() const noexcept { return m_group; }
    u8 player() const noexcept { return m_player; }
    char const *token() const noexcept { return m_token; }
    char const *raw_name() const noexcept { return m_name; }
    // Translated, with the player's label in place of "%p" in the player groups.
    std::string name() const;

    osd::input_seq &defseq(input_seq_type seqtype = SEQ_TYPE_STANDARD) noexcept { return m_defseq[seqtype]; }
    osd::input_seq const &defseq(input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept
    {
        return m_defseq[seqtype];
    }
    osd::input_seq const &seq(input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept { return m_seq[seqtype]; }
    std::string const &cfg(input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept { return m_cfg[seqtype]; }
    std::string &cfg(input_seq_type seqtype = SEQ_TYPE_STANDARD) noexcept { return m_cfg[seqtype]; }
    void set_seq(input_seq_type seqtype, osd::input_seq const &seq) noexcept { m_seq[seqtype] = seq; }

    // The defaults become the current sequences; the stored texts stay.
    void restore_default_seq() noexcept;
    // In the current sequences only.
    void replace_code(input_code oldcode, input_code newcode) noexcept;
    // For the host's customisation: a new token and name, nothing else.
    void configure_osd(char const *token, char const *name) noexcept;

private:
    ioport_type m_type;
    ioport_group m_group;
    u8 m_player;
    char const *m_token;
    char const *m_name;
    std::array<osd::input_seq, SEQ_TYPE_TOTAL> m_defseq;
    std::array<osd::input_seq, SEQ_TYPE_TOTAL> m_seq;
    std::array<std::string, SEQ_TYPE_TOTAL> m_cfg;
};

// The row builders, in the order the table is built; each appends its rows and nothing else.
namespace emu::detail
{
void emplace_core_types_p1(std::vector<input_type_entry> &typelist);
void emplace_core_types_p1_mahjong(std::vector<input_type_entry> &typelist);
void emplace_core_types_p1_hanafuda(std::vector<input_type_entry> &typelist);
void emplace_core_types_gamble(std::vector<input_type_entry> &typelist);
void emplace_core_types_poker(std::vector<input_type_entry> &typelist);
void emplace_core_types_slot(std::vector<input_type_entry> &typelist);
void emplace_core_types_p2(std::vector<input_type_entry> &typelist);
void emplace_core_types_p2_mahjong(std::vector<input_type_entry> &typelist);
void emplace_core_types_p2_hanafuda(std::vector<input_type_entry> &typelist);
void emplace_core_types_p3(std::vector<input_type_entry> &typelist);
void emplace_core_types_p3_mahjong(std::vector<input_type_entry> &typelist);
void emplace_core_types_p4(std::vector<input_type_entry> &typelist);
void emplace_core_types_p4_mahjong(std::vector<input_type_entry> &typelist);
void emplace_core_types_p5(std::vector<input_type_entry> &typelist);
void emplace_core_types_p6(std::vector<input_type_entry> &typelist);
void emplace_core_types_p7(std::vector<input_type_entry> &typelist);
void emplace_core_types_p8(std::vector<input_type_entry> &typelist);
void emplace_core_types_p9(std::vector<input_type_entry> &typelist);
void emplace_core_types_p10(std::vector<input_type_entry> &typelist);
void emplace_core_types_start(std::vector<input_type_entry> &typelist);
void emplace_core_types_coin(std::vector<input_type_entry> &typelist);
void emplace_core_types_service(std::vector<input_type_entry> &typelist);
void emplace_core_types_tilt(std::vector<input_type_entry> &typelist);
void emplace_core_types_other(std::vector<input_type_entry> &typelist);
void emplace_core_types_pedal(std::vector<input_type_entry> &typelist);
void emplace_core_types_pedal2(std::vector<input_type_entry> &typelist);
void emplace_core_types_pedal3(std::vector<input_type_entry> &typelist);
void emplace_core_types_paddle(std::vector<input_type_entry> &typelist);
void emplace_core_types_paddle_v(std::vector<input_type_entry> &typelist);
void emplace_core_types_positional(std::vector<input_type_entry> &typelist);
void emplace_core_types_positional_v(std::vector<input_type_entry> &typelist);
void emplace_core_types_dial(std::vector<input_type_entry> &typelist);
void emplace_core_types_dial_v(std::vector<input_type_entry> &typelist);
void emplace_core_types_trackball_x(std::vector<input_type_entry> &typelist);
void emplace_core_types_trackball_y(std::vector<input_type_entry> &typelist);
void emplace_core_types_ad_stick_x(std::vector<input_type_entry> &typelist);
void emplace_core_types_ad_stick_y(std::vector<input_type_entry> &typelist);
void emplace_core_types_ad_stick_z(std::vector<input_type_entry> &typelist);
void emplace_core_types_lightgun_x(std::vector<input_type_entry> &typelist);
void emplace_core_types_lightgun_y(std::vector<input_type_entry> &typelist);
void emplace_core_types_mouse_x(std::vector<input_type_entry> &typelist);
void emplace_core_types_mouse_y(std::vector<input_type_entry> &typelist);
void emplace_core_types_ui(std::vector<input_type_entry> &typelist);
void emplace_core_types_osd(std::vector<input_type_entry> &typelist);
void emplace_core_types_invalid(std::vector<input_type_entry> &typelist);
} // namespace emu::detail

// (field, write parameter, old value, new value), values in the field's own units.
using ioport_field_write_delegate = emu::device_delegate<void(ioport_field &, u32, ioport_value, ioport_value)>;
// The field's bits, in its own units.
using ioport_field_read_delegate = emu::device_delegate<ioport_value()>;
using ioport_field_crossmap_delegate = emu::device_delegate<float(float)>;

// Keyboard characters that are no characters: shift keys, and named keys (the base plus an
// item id).
enum : char32_t
{
    UCHAR_PRIVATE = 0x100000,
    UCHAR_SHIFT_1 = UCHAR_PRIVATE + 0,
    UCHAR_SHIFT_2 = UCHAR_PRIVATE + 1,
    UCHAR_SHIFT_BEGIN = UCHAR_SHIFT_1,
    UCHAR_SHIFT_END = UCHAR_SHIFT_2,
    UCHAR_ZELKKEY_BEGIN = UCHAR_PRIVATE + 2,
};

enum ioport_type_class
{
    INPUT_CLASS_INTERNAL = 0,
    INPUT_CLASS_KEYBOARD = 1,
    INPUT_CLASS_CONTROLLER = 2,
    INPUT_CLASS_CONFIG = 3,
    INPUT_CLASS_DIPSWITCH = 4,
    INPUT_CLASS_MISC = 5,
};

enum crosshair_axis_t
{
    CROSSHAIR_AXIS_NONE = 0,
    CROSSHAIR_AXIS_X = 1,
    CROSSHAIR_AXIS_Y = 2,
};

// A port tag's external definition default: a device's configuration may replace the default of
// its DIP switch and configuration fields. A table ends with a null tag.
struct port_default_override
{
    char const *tag; // relative to the device
    ioport_value mask;
    ioport_value defvalue;
};

// The condition under which a field or a setting exists.
class ioport_condition
{
public:
    enum condition_t
    {
        ALWAYS = 0,
        EQUALS,
        NOTEQUALS,
        GREATERTHAN,
        NOTGREATERTHAN,
        LESSTHAN,
        NOTLESSTHAN,
    };

    ioport_condition() noexcept = default;
    ioport_condition(condition_t condition, char const *tag, ioport_value mask, ioport_value value) noexcept
    {
        set(condition, tag, mask, value);
    }

    condition_t condition() const noexcept { return m_condition; }
    char const *tag() const noexcept { return m_tag; }
    ioport_value mask() const noexcept { return m_mask; }
    ioport_value value() const noexcept { return m_value; }
    ioport_port *port() const noexcept { return m_port; }
    bool none() const noexcept { return m_condition == ALWAYS; }

    // Reads the condition's port unless it is ALWAYS; a kind out of range holds.
    bool eval() const;
    // Finds the port relative to the device; emu_fatalerror when a tag names none.
    void initialize(device_t &device);
    void reset() noexcept { set(ALWAYS, nullptr, 0, 0); }
    void set(condition_t condition, char const *tag, ioport_value mask, ioport_value value) noexcept
    {
        m_condition = condition;
        m_tag = tag;
        m_mask = mask;
        m_value = value;
    }

    bool operator==(ioport_condition const &rhs) const noexcept;

private:
    condition_t m_condition = ALWAYS;
    char const *m_tag = nullptr; // not owned: definitions pass static texts
    ioport_port *m_port = nullptr;
    ioport_value m_mask = 0;
    ioport_value m_value = 0;
};

// One named setting of a DIP switch or configuration field.
class ioport_setting
{
public:
    ioport_setting(ioport_field &field, ioport_value value, char const *name) noexcept;

    ioport_field &field() const noexcept { return m_field; }
    ioport_value value() const noexcept { return m_value; }
    char const *name() const noexcept { return m_name; }
    ioport_condition &condition() noexcept { return m_condition; }
    ioport_condition const &condition() const noexcept { return m_condition; }
    bool enabled() const { return m_condition.eval(); }

private:
    std::reference_wrapper<ioport_field> m_field;
    ioport_value m_value;
    char const *m_name;
    ioport_condition m_condition;
};

// One physical switch of a DIP field.
class ioport_diplocation
{
public:
    ioport_diplocation(std::string name, u8 swnum, bool invert)
        : m_name(std::move(name)), m_number(swnum), m_invert(invert)
    {
    }

    std::string const &name() const noexcept { return m_name; }
    u8 number() const noexcept { return m_number; }
    bool inverted() const noexcept { return m_invert; }

private:
    std::string m_name;
    u8 m_number;
    bool m_invert;
};

class digital_joystick;
class analog_field;

// A field's state while the machine runs.
struct ioport_field_live
{
    explicit ioport_field_live(ioport_field &field);

    analog_field *analog = nullptr;
    digital_joystick *joystick = nullptr;
    std::array<osd::input_seq, SEQ_TYPE_TOTAL> seq;
    std::array<std::string, SEQ_TYPE_TOTAL> cfg;
    ioport_value value;
    u8 impulse = 0;
    bool last = false;
    bool toggle;
    int joydir;
    bool lockout = false;
    std::string name; // generated for unnamed keyboard keys
};

// One group of bits of a port with one meaning.
class ioport_field
{
public:
    enum : u32
    {
        FIELD_FLAG_OPTIONAL = 0x0001,
        FIELD_FLAG_COCKTAIL = 0x0002,
        FIELD_FLAG_TOGGLE = 0x0004,
        FIELD_FLAG_ROTATED = 0x0008,
        ANALOG_FLAG_REVERSE = 0x0010,
        ANALOG_FLAG_RESET = 0x0020,
        ANALOG_FLAG_WRAPS = 0x0040,
        ANALOG_FLAG_INVERT = 0x0080,
    };

    // What menus and scripts may read and change.
    struct user_settings
    {
        ioport_value value = 0;
        std::array<osd::input_seq, SEQ_TYPE_TOTAL> seq{};
        std::array<std::string, SEQ_TYPE_TOTAL> cfg{};
        s32 sensitivity = 0;
        s32 delta = 0;
        s32 centerdelta = 0;
        bool reverse = false;
        bool toggle = false;
    };

    ioport_field(ioport_port &port, ioport_type type, ioport_value defvalue, ioport_value maskbits,
                 char const *name = nullptr);
    ~ioport_field();

    ioport_field(ioport_field const &) = delete;
    ioport_field &operator=(ioport_field const &) = delete;

    ioport_field *next() const noexcept { return m_next.get(); }
    ioport_port &port() const noexcept { return m_port; }
    device_t &device() const noexcept;
    ioport_manager &manager() const;
    running_machine &machine() const;
    int modcount() const noexcept { return m_modcount; }
    std::vector<ioport_setting> const &settings() const noexcept { return m_settinglist; }
    std::vector<ioport_diplocation> const &diplocations() const noexcept { return m_diploclist; }
    ioport_value mask() const noexcept { return m_mask; }
    // Always within the mask.
    ioport_value defvalue() const noexcept { return m_defvalue; }
    ioport_condition &condition() noexcept { return m_condition; }
    ioport_condition const &condition() const noexcept { return m_condition; }
    ioport_type type() const noexcept { return m_type; }
    u8 player() const noexcept { return m_player; }
    u32 flags() const noexcept { return m_flags; }
    u8 impulse() const noexcept { return m_impulse; }
    u8 way() const noexcept { return m_way; }
    bool digital_value() const noexcept { return m_digital_value; }
    char const *specific_name() const noexcept { return m_name; }
    bool has_dynamic_read() const noexcept { return !m_read.isnull(); }
    bool has_dynamic_write() const noexcept { return !m_write.isnull(); }
    u32 write_param() const noexcept { return m_write_param; }

    bool optional() const noexcept { return m_flags & FIELD_FLAG_OPTIONAL; }
    bool cocktail() const noexcept { return m_flags & FIELD_FLAG_COCKTAIL; }
    bool toggle() const noexcept { return m_flags & FIELD_FLAG_TOGGLE; }
    bool rotated() const noexcept { return m_flags & FIELD_FLAG_ROTATED; }
    bool analog_reverse() const noexcept { return m_flags & ANALOG_FLAG_REVERSE; }
    bool analog_reset() const noexcept { return m_flags & ANALOG_FLAG_RESET; }
    bool analog_wraps() const noexcept { return m_flags & ANALOG_FLAG_WRAPS; }
    bool analog_invert() const noexcept { return m_flags & ANALOG_FLAG_INVERT; }

    bool is_analog() const noexcept { return m_type > IPT_ANALOG_FIRST && m_type < IPT_ANALOG_LAST; }
    bool is_digital_joystick() const noexcept
    {
        return m_type > IPT_DIGITAL_JOYSTICK_FIRST && m_type < IPT_DIGITAL_JOYSTICK_LAST;
    }
    bool is_coin() const noexcept { return m_type >= IPT_COIN1 && m_type <= IPT_COIN12; }

    ioport_value minval() const noexcept { return m_min; }
    ioport_value maxval() const noexcept { return m_max; }
    s32 sensitivity() const noexcept { return m_sensitivity; }
    s32 delta() const noexcept { return m_delta; }
    s32 centerdelta() const noexcept { return m_centerdelta; }
    crosshair_axis_t crosshair_axis() const noexcept { return m_crosshair_axis; }
    float crosshair_scale() const noexcept { return m_crosshair_scale; }
    float crosshair_offset() const noexcept { return m_crosshair_offset; }
    float crosshair_altaxis() const noexcept { return m_crosshair_altaxis; }
    u16 full_turn_count() const noexcept { return m_full_turn_count; }
    ioport_value const *remap_table() const noexcept { return m_remap_table; }
    ioport_field_live &live() const noexcept { return *m_live; }
    bool has_live() const noexcept { return bool(m_live); }

    // The display name: the generated key name, the field's own, else the type's.
    std::string name() const;
    // The sequence in force: the user's unless it is the default sequence, else defseq.
    osd::input_seq const &seq(input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept;
    // The field's own sequence, or the type row's current one when that is the default sequence.
    osd::input_seq const &defseq(input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept;
    osd::input_seq const &defseq_unresolved(input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept
    {
        return m_seq[seqtype];
    }
    void set_defseq(osd::input_seq const &newseq) noexcept { set_defseq(SEQ_TYPE_STANDARD, newseq); }
    void set_defseq(input_seq_type seqtype, osd::input_seq const &newseq) noexcept { m_seq[seqtype] = newseq; }
    ioport_type_class type_class() const noexcept;
    bool enabled() const { return m_condition.eval(); }

    // Settings navigation over the enabled settings, on the live value.
    char const *setting_name() const;
    bool has_previous_setting() const;
    void select_previous_setting();
    bool has_next_setting() const;
    void select_next_setting();

    // Both need live state.
    void get_user_settings(user_settings &settings) const;
    void set_user_settings(user_settings const &settings);

    // A value forced by software: an analog field takes it in its own units, clamped to its range.
    void set_value(ioport_value value);
    void clear_value();

    std::vector<char32_t> keyboard_codes(int which) const;
    std::string key_name(int which) const;

    // Where the player's crosshair stands on this axis: the analog position through the scale,
    // the offset and the mapper. Analog fields only.
    float crosshair_read() const;

    void set_crosshair_scale(float scale) noexcept { m_crosshair_scale = scale; }
    void set_crosshair_offset(float offset) noexcept { m_crosshair_offset = offset; }
    void set_player(u8 player) noexcept { m_player = player; }
    // A controller file's toggle setting becomes the definition's.
    void set_toggle_flag(bool toggle) noexcept
    {
        m_flags = toggle ? (m_flags | FIELD_FLAG_TOGGLE) : (m_flags & ~u32(FIELD_FLAG_TOGGLE));
    }

    // Replaces the DIP locations from their text, "name:number" or "name:!number" entries
    // separated by ","; problems become lines of the error text.
    void expand_diplocation(char const *location, std::string &errorbuf);

    // The name of a key's character.
    static std::string key_name(char32_t ch);

    // Resolves the callbacks, creates the live state and resolves the conditions.
    void init_live_state();
    // One frame of host input into the port's digital bits.
    void frame_update(ioport_value &result);

private:
    friend class ioport_configurer;
    friend class ioport_port;
    friend class dynamic_field;

    std::unique_ptr<ioport_field> m_next; // the port's list owns each field through its predecessor
    ioport_port &m_port;
    std::unique_ptr<ioport_field_live> m_live;
    int m_modcount;
    std::vector<ioport_setting> m_settinglist;
    std::vector<ioport_diplocation> m_diploclist;
    ioport_value m_mask;
    ioport_value m_defvalue;
    ioport_condition m_condition;
    ioport_type m_type;
    u8 m_player = 0;
    u32 m_flags = 0;
    u8 m_impulse = 0;
    char const *m_name; // null: the type's name
    std::array<osd::input_seq, SEQ_TYPE_TOTAL> m_seq;
    ioport_field_read_delegate m_read;
    ioport_field_write_delegate m_write;
    u32 m_write_param = 0;
    bool m_digital_value = false;
    ioport_value m_min = 0;
    ioport_value m_max;
    s32 m_sensitivity = 0;
    s32 m_delta = 0;
    s32 m_centerdelta = 0;
    crosshair_axis_t m_crosshair_axis = CROSSHAIR_AXIS_NONE;
    float m_crosshair_scale = 1.0f;
    float m_crosshair_offset = 0.0f;
    float m_crosshair_altaxis = 0.0f;
    ioport_field_crossmap_delegate m_crosshair_mapper;
    u16 m_full_turn_count = 0;
    ioport_value const *m_remap_table = nullptr;
    u8 m_way = 0;
    char32_t m_chars[4][2] = {};
};

// One player's digital joystick: the directions its fields report, filtered once per frame.
class digital_joystick
{
public:
    enum direction_t
    {
        JOYDIR_UP = 0,
        JOYDIR_DOWN,
        JOYDIR_LEFT,
        JOYDIR_RIGHT,
        JOYDIR_COUNT
    };
    enum : u8
    {
        UP_BIT = 1 << JOYDIR_UP,
        DOWN_BIT = 1 << JOYDIR_DOWN,
        LEFT_BIT = 1 << JOYDIR_LEFT,
        RIGHT_BIT = 1 << JOYDIR_RIGHT,
    };

    digital_joystick(int player, int number) noexcept : m_player(player), m_number(number) {}
    digital_joystick(digital_joystick const &) = delete;
    digital_joystick &operator=(digital_joystick const &) = delete;

    int player() const noexcept { return m_player; }
    int number() const noexcept { return m_number; }
    u8 current() const noexcept { return m_current; }
    u8 current4way() const noexcept { return m_current4way; }

    direction_t add_axis(ioport_field &field);
    // Reads the directions' sequences through the input manager.
    void frame_update(input_manager &input);
    // The filter on its own, for a frame whose pressed directions are given.
    void apply(u8 pressed) noexcept;

private:
    int m_player;
    int m_number;
    std::array<std::vector<std::reference_wrapper<ioport_field>>, JOYDIR_COUNT> m_field; // newest first
    u8 m_current = 0;
    u8 m_current4way = 0;
    u8 m_previous = 0;
};

// A field with a read or write callback, as its port's live state lists it.
class dynamic_field
{
public:
    explicit dynamic_field(ioport_field &field);

    ioport_field &field() const noexcept { return m_field; }
    // Replaces the field's bits of result by the callback's, while the field is enabled.
    void read(ioport_value &result);
    // Calls back when the field's bits of value changed since the last call.
    void write(ioport_value value);
    // The field's value (shifted down) as last read or written, its default before that.
    ioport_value last_value() const noexcept { return m_oldval; }

private:
    std::reference_wrapper<ioport_field> m_field;
    u8 m_shift;
    ioport_value m_oldval;
};

// The live state of one analog field: host input accumulated into a position once per frame,
// mapped through sensitivity, reversal, the field's range, remapping and inversion when read.
//
// Positions are in analog units: an absolute control spans -65536..65536, a relative one moves
// 512 units per step of the field's value. The accumulator holds analog units before
// sensitivity. Scale factors are fixed point with 24 fraction bits.
class analog_field
{
public:
    explicit analog_field(ioport_field &field);

    ioport_manager &manager() const;
    ioport_field &field() const noexcept { return m_field; }
    s32 sensitivity() const noexcept { return m_sensitivity; }
    bool reverse() const noexcept { return m_reverse; }
    s32 delta() const noexcept { return m_delta; }
    s32 centerdelta() const noexcept { return m_centerdelta; }
    // The position after the last frame, and after the one before; input recording keeps both.
    s32 accum() const noexcept { return m_accum; }
    s32 previous() const noexcept { return m_previous; }

    // Once per frame, while the field's condition holds.
    void frame_update(running_machine &machine);
    // Replaces the field's bits of result by its value.
    void read(ioport_value &result);
    // The position as a fraction of the field's range.
    float crosshair_read() const;
    // A value in the field's units, clamped to its range, replaces the computed one until cleared.
    void set_value(s32 value);
    void clear_value();

    s32 apply_min_max(s32 value) const;
    // An accumulator value to the field's value, before remapping and placement.
    s32 apply_settings(s32 value) const;
    s32 apply_sensitivity(s32 value) const;
    s32 apply_inverse_sensitivity(s32 value) const;
    // At least 1, whatever is given.
    void set_sensitivity(s32 sensitivity) noexcept;

private:
    friend class ioport_field;   // the user settings
    friend class ioport_manager; // configuration files and input recordings

    // A wrapping accumulator moves by whole periods before it can overflow.
    void rebase();

    ioport_field &m_field;
    u8 m_shift = 0;
    s32 m_adjdefvalue;
    s32 m_adjmin;
    s32 m_adjmax;
    s32 m_adjoverride;
    s32 m_sensitivity;
    bool m_reverse;
    s32 m_delta;
    s32 m_centerdelta;
    s32 m_accum = 0;
    s32 m_previous = 0;
    s32 m_previousanalog = 0;
    s32 m_minimum;
    s32 m_maximum;
    s32 m_center = 0;
    s32 m_reverse_val = 0;
    s64 m_scalepos = 0;
    s64 m_scaleneg = 0;
    s64 m_keyscalepos = 0;
    s64 m_keyscaleneg = 0;
    s64 m_positionalscale = 0;
    bool m_absolute = false;
    bool m_wraps = false;
    bool m_autocenter = false;
    bool m_single_scale = false;
    bool m_interpolate = false;
    bool m_lastdigital = false;
    bool m_use_adjoverride = false;
    bool m_default_at_max = false; // a single scale that runs down from the maximum
    s32 m_clamp_min = 0;           // the bounds in accumulator units at this sensitivity
    s32 m_clamp_max = 0;
};

// A port's state while the machine runs.
struct ioport_port_live
{
    explicit ioport_port_live(ioport_manager const &ports) noexcept : manager(ports) {}

    ioport_manager const &manager; // read on every read: kept at hand
    bool plain = true;             // no read callbacks and no analog fields
    std::vector<dynamic_field> readlist;
    std::vector<dynamic_field> writelist;
    std::list<analog_field> analoglist; // the fields point at their entries
    ioport_value defvalue = 0;          // every enabled field's live value, rebuilt each frame
    ioport_value digital = 0;           // the active digital bits of this frame
    ioport_value outputvalue = 0;
};

// One emulated input port.
class ioport_port
{
public:
    ioport_port(device_t &owner, std::string tag);
    ~ioport_port();

    ioport_port(ioport_port const &) = delete;
    ioport_port &operator=(ioport_port const &) = delete;

    device_t &device() const noexcept { return m_device; }
    running_machine &machine() const;
    ioport_manager &manager() const;
    ioport_field *first_field() const noexcept { return m_fieldlist.get(); }
    int field_count() const noexcept { return m_fieldcount; }
    std::string const &tag() const noexcept { return m_tag; }
    int modcount() const noexcept { return m_modcount; }
    // Every field's mask except those of unused and unknown bits.
    ioport_value active() const noexcept { return m_active; }

    // The first enabled field sharing a bit with the mask, or null.
    ioport_field *field(ioport_value mask) const;

    // Creates the live state: the callback lists, and every field's own.
    void init_live_state();
    ioport_port_live &live() const noexcept { return *m_live; }

    // The digital bits, the callbacks' bits, both XORed with the defaults, then the analog fields'
    // values; emu_fatalerror until the manager allows reads.
    ioport_value read() const;
    // Merges data into the output latch under mask, then tells each output field whose bits
    // changed through its write callback.
    void write(ioport_value data, ioport_value mem_mask = ~ioport_value(0));

    // Rebuilds the value at rest from the enabled fields; flush clears it first.
    void update_defvalue(bool flush);
    // Turns host input into this frame's digital bits.
    void frame_update();

    // Re-inserts every field in definition order, resolving overlaps.
    void collapse_fields(std::string &errorbuf);
    void insert_field(std::unique_ptr<ioport_field> &&newfield, ioport_value &disallowedbits, std::string &errorbuf);

private:
    friend class ioport_configurer;

    ioport_field &append_field(std::unique_ptr<ioport_field> &&field);

    device_t &m_device;
    std::unique_ptr<ioport_field> m_fieldlist;
    ioport_field *m_fieldtail = nullptr;
    int m_fieldcount = 0;
    std::string m_tag; // full tag
    int m_modcount = 0;
    ioport_value m_active = 0;
    std::unique_ptr<ioport_port_live> m_live;
    mutable bool m_reading = false; // only for ports with read callbacks or analog fields
};

// The ports of a machine by full tag, in tag order.
class ioport_list : public std::map<std::string, std::unique_ptr<ioport_port>>
{
public:
    ioport_list() = default;
    ioport_list(ioport_list const &) = delete;
    ioport_list &operator=(ioport_list const &) = delete;

    // Runs the device's port definitions, if it has any, into the list, then collapses every
    // port. The error text is cleared first, and left as it was when the device defines no ports.
    void append(device_t &device, std::string &errorbuf);
};

// The cursor through which a device's definitions create ports, fields and settings.
class ioport_configurer
{
public:
    ioport_configurer(device_t &owner, ioport_list &portlist, std::string &errorbuf) noexcept;

    // The text of a built-in string id (1 to 121), else the pointer itself.
    static char const *string_from_token(char const *string) noexcept;

    // A new port under the owner-relative tag becomes current; tag_add_exception when the list
    // already holds that full tag.
    ioport_configurer &port_alloc(char const *tag);
    // An existing port becomes current; later fields override its earlier ones.
    ioport_configurer &port_modify(char const *tag);
    // A new field at the end of the current port becomes current.
    ioport_configurer &field_alloc(ioport_type type, ioport_value defval, ioport_value mask,
                                   char const *name = nullptr);
    ioport_configurer &field_add_code(input_seq_type which, input_code code);
    // The characters of the next shift state: two at most are kept.
    ioport_configurer &field_add_char(std::initializer_list<char32_t> charlist);
    // On the current setting, else on the current field. The tag text is not copied.
    ioport_configurer &set_condition(ioport_condition::condition_t condition, char const *tag, ioport_value mask,
                                     ioport_value value);
    ioport_configurer &setting_alloc(ioport_value value, char const *name);
    // A DIP switch field with the settings "Off" (the default) and "On".
    ioport_configurer &onoff_alloc(char const *name, ioport_value defval, ioport_value mask, char const *diplocation);

    // Direct members of the current field.
    ioport_configurer &field_set_name(char const *name);
    ioport_configurer &field_set_player(u8 player);
    ioport_configurer &field_set_flags(u32 flags);
    ioport_configurer &field_set_impulse(u8 impulse);
    ioport_configurer &field_set_way(u8 way);
    ioport_configurer &field_set_min_max(ioport_value minval, ioport_value maxval);
    ioport_configurer &field_set_sensitivity(s32 sensitivity);
    ioport_configurer &field_set_delta(s32 delta);
    ioport_configurer &field_set_centerdelta(s32 centerdelta);
    ioport_configurer &field_set_crosshair(crosshair_axis_t axis, float altaxis, float scale, float offset);
    ioport_configurer &field_set_crossmapper(ioport_field_crossmap_delegate &&mapper);
    ioport_configurer &field_set_full_turn_count(u16 count);
    ioport_configurer &field_set_remap_table(ioport_value const *table);
    ioport_configurer &field_set_dynamic_read(ioport_field_read_delegate &&delegate);
    // The current field's write callback, a member of the device the tag names relative to the owner.
    ioport_configurer &field_set_dynamic_write(ioport_field_write_delegate &&delegate, u32 param = 0);
    ioport_configurer &field_set_diplocation(char const *location);

    device_t &owner() const noexcept { return m_owner; }
    std::string &errorbuf() const noexcept { return m_errorbuf; }

private:
    ioport_field &current_field(char const *operation) const;

    device_t &m_owner;
    ioport_list &m_portlist;
    std::string &m_errorbuf;
    ioport_port *m_curport = nullptr;
    ioport_field *m_curfield = nullptr;
    ioport_setting *m_cursetting = nullptr;
};

// The machine's ports.
class ioport_manager
{
public:
    explicit ioport_manager(running_machine &machine);
    ~ioport_manager();

    ioport_manager(ioport_manager const &) = delete;
    ioport_manager &operator=(ioport_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    ioport_list const &ports() const noexcept { return m_portlist; }
    ioport_port *port(std::string const &tag) const;
    // False until the configuration's final pass: ports refuse reads before.
    bool safe_to_read() const noexcept { return m_safe_to_read; }

    // The joystick of a player's stick, created at the end of the list on first use.
    digital_joystick &digjoystick(int player, int number);
    bool type_class_present(ioport_type_class inputclass) const;
    // The highest player of any controller field, plus one.
    int count_players() const;

    // One input frame: the frame time, joysticks, defaults, then every port's fields, read and
    // callbacks.
    void frame_update();
    // The value between two frames' values that the time since the last frame stands for; the
    // new value until a frame of some length has been measured.
    s32 frame_interpolate(s32 oldval, s32 newval) const;
    // Whether the configuration writes fields of the type.
    static bool save_this_input_field_type(ioport_type type) noexcept;

    // Input recording and playback ("record", "playback" in "input_directory"). Each frame
    // member does nothing while its file is not open.
    s64 playback_init();
    void playback_end(char const *message = nullptr);
    void playback_frame(attotime const &curtime);
    void playback_port(ioport_port &port);
    void record_init();
    void record_end(char const *message = nullptr);
    void record_frame(attotime const &curtime);
    void record_port(ioport_port &port);
    bool playback_active() const noexcept { return bool(m_playback_stream); }
    bool record_active() const noexcept { return bool(m_record_stream); }

    // The "input" node of the configuration files. The final pass allows reads and runs the
    // first frame.
    void load_config(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void save_config(config_type cfg_type, util::xml::data_node *parentnode);
    // A sequence per kind, the invalid code first when the element gave none, with its text.
    using seq_pairs = std::array<std::pair<osd::input_seq, std::string>, SEQ_TYPE_TOTAL>;
    void load_remap_table(util::xml::data_node const &parentnode);
    bool load_default_config(int type, int player, seq_pairs const &newseqs);
    bool load_controller_config(util::xml::data_node const &portnode, int type, int player, seq_pairs const &newseqs);
    void load_system_config(util::xml::data_node const &portnode, int type, int player, seq_pairs const &newseqs);
    void save_default_inputs(util::xml::data_node &parentnode);
    void save_game_inputs(util::xml::data_node &parentnode);
    // The stored elements of slot cards that are not inserted, or null.
    util::xml::file const *deselected_card_config() const noexcept { return m_deselected_card_config.get(); }

    // Builds the input type table, then every device's ports, root first and depth first,
    // printing their definition errors, then their live state; enables the host device classes
    // that analog controls call for and chooses the joystick map. Returns the base time of an
    // input playback file, or 0 without one.
    s64 initialize();

    // The input type table. Queries by type and player answer their fallbacks for a type of
    // IPT_COUNT or above or a player of 10 or above.
    static char const *const seqtypestrings[SEQ_TYPE_TOTAL];
    void init_port_types();
    std::vector<input_type_entry> const &types() const noexcept { return m_typelist; }
    std::string type_name(ioport_type type, u8 player) const;
    std::string input_type_to_token(ioport_type type, int player) const;
    ioport_type token_to_input_type(char const *token, int &player) const;
    static input_seq_type token_to_seq_type(char const *token);
    static bool type_is_analog(ioport_type type) noexcept { return type > IPT_ANALOG_FIRST && type < IPT_ANALOG_LAST; }
    ioport_group type_group(ioport_type type, int player) const noexcept;
    osd::input_seq const &type_seq(ioport_type type, int player = 0,
                                   input_seq_type seqtype = SEQ_TYPE_STANDARD) const noexcept;
    // The default sequence restores the row's default and clears its text.
    void set_type_seq(ioport_type type, int player, input_seq_type seqtype, osd::input_seq const &newseq);
    bool type_pressed(ioport_type type, int player = 0);

private:
    static constexpr int MAX_PLAYERS = 10;

    input_type_entry *entry(ioport_type type, int player) const noexcept
    {
        return (u32(type) < IPT_COUNT && u32(player) < MAX_PLAYERS) ? m_type_to_entry[type][player] : nullptr;
    }

    void exit();
    void frame_update_callback();
    void init_autoselect_devices(std::initializer_list<ioport_type> types, char const *option, char const *ananame);

    // Whether a loaded sequence replaces the one in force: not when none was given, nor when
    // it names only absent host controls.
    bool seq_applies(osd::input_seq const &seq) const;
    ioport_field *find_config_field(util::xml::data_node const &portnode, int type, int player) const;
    void load_keyboard_enables(util::xml::data_node const &parentnode);
    static void save_sequences(util::xml::data_node &portnode, std::array<std::string, SEQ_TYPE_TOTAL> const &cfg);

    template <typename T> void playback_read(T &result);
    u8 const *playback_span(std::size_t length) noexcept;
    template <typename T> void record_write(T value);
    void record_end_without_stream(char const *message);
    bool record_flush();

    // Destroyed from the last member up: the deselected cards, the streams before their files,
    // the joysticks, the type table, the ports.
    running_machine &m_machine;
    bool m_safe_to_read = false;
    ioport_list m_portlist;
    std::vector<input_type_entry> m_typelist;
    std::array<std::array<input_type_entry *, MAX_PLAYERS>, IPT_COUNT> m_type_to_entry{};
    // The rows by token, in byte order; rows sharing a token keep the list's order.
    std::vector<std::pair<std::string_view, input_type_entry const *>> m_token_index;
    std::list<digital_joystick> m_joystick_list; // never moved: fields point at them
    attotime m_last_frame_time;
    s64 m_last_delta_nsec = 0;
    std::unique_ptr<emu_file> m_record_file;
    std::unique_ptr<emu_file> m_playback_file;
    std::unique_ptr<util::write_stream> m_record_stream;
    std::unique_ptr<util::read_stream> m_playback_stream;
    u64 m_playback_accumulated_speed = 0;
    u32 m_playback_accumulated_frames = 0;
    // Values pass through these blocks on their way to and from the zlib streams.
    std::vector<u8> m_record_buffer;
    std::size_t m_record_length = 0;
    std::vector<u8> m_playback_buffer;
    std::size_t m_playback_position = 0;
    std::size_t m_playback_length = 0;
    s64 m_playback_base_time = 0;
    std::optional<std::pair<u64, u64>> m_playback_identity; // device and inode of the played file
    std::unique_ptr<util::xml::file> m_deselected_card_config;
};

#endif
