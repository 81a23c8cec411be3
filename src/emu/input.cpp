/*
 * Turns input codes, which name a device class, device index, item and modifier, into current
 * values, and converts codes and sequences to and from text. Reads go from a code to its class
 * object, then to one device or, when the class is merged, across the class's devices, and on to
 * the item that yields the number. Sequences build on this: alternatives split by an or code, with
 * a not code inverting the code after it. The token functions share lookup tables, so what one
 * writes another can parse, while the name functions produce display text. Edge detection and
 * recorded presses are kept between calls. Devices have to be added before tokens of non-standard
 * items or controller mappings can be matched to them.
 */
#include "input.h"

#include "emucore.h"
#include "machine.h"
#include "lib/osdcore/osdoutput.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <vector>

namespace
{

// One id and its text, searched in either direction. The row with id -1 only stops the search, so
// its text is not returned by a lookup and a real id must not be -1.
struct code_string_table
{
    int id;
    char const *string;
};

// Rows of one table, ended by id -1.
char const *find_string(code_string_table const *table, int id) noexcept
{
    for (; table->id != -1; ++table)
        if (table->id == id)
            return table->string;
    // Callers have to cope with null, which also comes back for an id of -1.
    return nullptr;
}

// The match is exact and case-sensitive, so callers that accept free text upper-case it first. The
// text of the closing row does not match: "UNKCODE" gives -1.
int find_id(code_string_table const *table, std::string_view string) noexcept
{
    for (; table->id != -1; ++table)
        if (string == table->string)
            return table->id;
    return -1;
}

// These texts are both written by code_to_token and matched by code_from_token, so changing one
// stops tokens written earlier from being read. No text in the token tables may contain an
// underscore, because code_from_token splits at that character.
constexpr code_string_table devclass_token_table[] = {
    {DEVICE_CLASS_KEYBOARD, "KEYCODE"},
    {DEVICE_CLASS_MOUSE, "MOUSECODE"},
    {DEVICE_CLASS_LIGHTGUN, "GUNCODE"},
    {DEVICE_CLASS_JOYSTICK, "JOYCODE"},
    {-1, "UNKCODE"},
};

// Display text for code_name; it is not parsed back, so it can change without affecting stored
// tokens.
constexpr code_string_table devclass_string_table[] = {
    {DEVICE_CLASS_KEYBOARD, "Kbd"},
    {DEVICE_CLASS_MOUSE, "Mouse"},
    {DEVICE_CLASS_LIGHTGUN, "Gun"},
    {DEVICE_CLASS_JOYSTICK, "Joy"},
    {-1, "Unk"},
};

constexpr code_string_table modifier_token_table[] = {
    {ITEM_MODIFIER_REVERSE, "REVERSE"}, {ITEM_MODIFIER_POS, "POS"},
    {ITEM_MODIFIER_NEG, "NEG"},         {ITEM_MODIFIER_LEFT, "LEFT"},
    {ITEM_MODIFIER_RIGHT, "RIGHT"},     {ITEM_MODIFIER_UP, "UP"},
    {ITEM_MODIFIER_DOWN, "DOWN"},       {-1, ""},
};

// The display counterpart of the modifier tokens. ITEM_MODIFIER_NONE has no row in either table,
// and callers test for it before they look a modifier up.
constexpr code_string_table modifier_string_table[] = {
    {ITEM_MODIFIER_REVERSE, "Reverse"}, {ITEM_MODIFIER_POS, "+"},
    {ITEM_MODIFIER_NEG, "-"},           {ITEM_MODIFIER_LEFT, "Left"},
    {ITEM_MODIFIER_RIGHT, "Right"},     {ITEM_MODIFIER_UP, "Up"},
    {ITEM_MODIFIER_DOWN, "Down"},       {-1, ""},
};

// Used as a suffix when a code's class differs from the natural class of its item, such as an axis
// read as a switch.
constexpr code_string_table itemclass_token_table[] = {
    {ITEM_CLASS_SWITCH, "SWITCH"},
    {ITEM_CLASS_ABSOLUTE, "ABSOLUTE"},
    {ITEM_CLASS_RELATIVE, "RELATIVE"},
    {-1, ""},
};

// Tokens of the standard item ids 1..230 in id order; null where an id has none.
constexpr char const *const standard_item_tokens[ITEM_ID_MAXIMUM] = {
    "A",         "B",        "C",         "D",         "E",          "F",         "G",         "H",
    "I",         "J",        "K",         "L",         "M",          "N",         "O",         "P",
    "Q",         "R",        "S",         "T",         "U",          "V",         "W",         "X",
    "Y",         "Z",        "0",         "1",         "2",          "3",         "4",         "5",
    "6",         "7",        "8",         "9",         "F1",         "F2",        "F3",        "F4",
    "F5",        "F6",       "F7",        "F8",        "F9",         "F10",       "F11",       "F12",
    "F13",       "F14",      "F15",       "F16",       "F17",        "F18",       "F19",       "F20",
    "ESC",       "TILDE",    "MINUS",     "EQUALS",    "BACKSPACE",  "TAB",       "OPENBRACE", "CLOSEBRACE",
    "ENTER",     "COLON",    "QUOTE",     "BACKSLASH", "BACKSLASH2", "COMMA",     "STOP",      "SLASH",
    "SPACE",     "INSERT",   "DEL",       "HOME",      "END",        "PGUP",      "PGDN",      "LEFT",
    "RIGHT",     "UP",       "DOWN",      "0PAD",      "1PAD",       "2PAD",      "3PAD",      "4PAD",
    "5PAD",      "6PAD",     "7PAD",      "8PAD",      "9PAD",       "SLASHPAD",  "ASTERISK",  "MINUSPAD",
    "PLUSPAD",   "DELPAD",   "ENTERPAD",  "BSPAD",     "TABPAD",     "00PAD",     "000PAD",    nullptr,
    nullptr, // the keypad's comma and equals have no token
    "PRTSCR",    "PAUSE",    "LSHIFT",    "RSHIFT",    "LCONTROL",   "RCONTROL",  "LALT",      "RALT",
    "SCRLOCK",   "NUMLOCK",  "CAPSLOCK",  "LWIN",      "RWIN",       "MENU",      "CANCEL",    "XAXIS",
    "YAXIS",     "ZAXIS",    "RXAXIS",    "RYAXIS",    "RZAXIS",     "SLIDER1",   "SLIDER2",   "BUTTON1",
    "BUTTON2",   "BUTTON3",  "BUTTON4",   "BUTTON5",   "BUTTON6",    "BUTTON7",   "BUTTON8",   "BUTTON9",
    "BUTTON10",  "BUTTON11", "BUTTON12",  "BUTTON13",  "BUTTON14",   "BUTTON15",  "BUTTON16",  "BUTTON17",
    "BUTTON18",  "BUTTON19", "BUTTON20",  "BUTTON21",  "BUTTON22",   "BUTTON23",  "BUTTON24",  "BUTTON25",
    "BUTTON26",  "BUTTON27", "BUTTON28",  "BUTTON29",  "BUTTON30",   "BUTTON31",  "BUTTON32",  "START",
    "SELECT",    "HAT1UP",   "HAT1DOWN",  "HAT1LEFT",  "HAT1RIGHT",  "HAT2UP",    "HAT2DOWN",  "HAT2LEFT",
    "HAT2RIGHT", "HAT3UP",   "HAT3DOWN",  "HAT3LEFT",  "HAT3RIGHT",  "HAT4UP",    "HAT4DOWN",  "HAT4LEFT",
    "HAT4RIGHT", "ADDSW1",   "ADDSW2",    "ADDSW3",    "ADDSW4",     "ADDSW5",    "ADDSW6",    "ADDSW7",
    "ADDSW8",    "ADDSW9",   "ADDSW10",   "ADDSW11",   "ADDSW12",    "ADDSW13",   "ADDSW14",   "ADDSW15",
    "ADDSW16",   "ADDAXIS1", "ADDAXIS2",  "ADDAXIS3",  "ADDAXIS4",   "ADDAXIS5",  "ADDAXIS6",  "ADDAXIS7",
    "ADDAXIS8",  "ADDAXIS9", "ADDAXIS10", "ADDAXIS11", "ADDAXIS12",  "ADDAXIS13", "ADDAXIS14", "ADDAXIS15",
    "ADDAXIS16", "ADDREL1",  "ADDREL2",   "ADDREL3",   "ADDREL4",    "ADDREL5",   "ADDREL6",   "ADDREL7",
    "ADDREL8",   "ADDREL9",  "ADDREL10",  "ADDREL11",  "ADDREL12",   "ADDREL13",  "ADDREL14",  "ADDREL15",
    "ADDREL16",
};
static_assert(std::size(standard_item_tokens) == ITEM_ID_MAXIMUM);

// Finds the id by binary search over a sorted index instead of scanning the table. "A" sits at
// index 0 and gives id 1; a token not in the table gives -1.
int find_item_token(std::string_view token) noexcept
{
    // The tokens in byte order, each with its first index.
    using indexed = std::pair<std::string_view, u32>;
    // Built on the first call and kept for the life of the program. The views point at string
    // literals, so they stay valid.
    static std::vector<indexed> const sorted = []
    {
        std::vector<indexed> result;
        // Null entries are skipped because a string_view must not be built from a null pointer.
        for (u32 index = 0; index < ITEM_ID_MAXIMUM; ++index)
            if (standard_item_tokens[index])
                result.emplace_back(standard_item_tokens[index], index);
        // The stable sort keeps equal tokens in index order, so lower_bound lands on the lowest id
        // should a token appear twice.
        std::stable_sort(result.begin(), result.end(),
                         [](indexed const &a, indexed const &b) { return a.first < b.first; });
        return result;
    }();
    auto const found = std::lower_bound(sorted.begin(), sorted.end(), token,
                                        [](indexed const &row, std::string_view key) { return row.first < key; });
    return (found != sorted.end() && found->first == token) ? int(found->second + 1) : -1;
}

// A decimal int as sscanf's %d would read it (leading blanks, a sign, trailing text ignored),
// except that a number outside int's range does not read.
bool read_decimal(std::string_view text, int &value) noexcept
{
    // For example " -12abc" skips the blank, notes the sign, collects 12, stops at the letter and
    // yields -12. The output value is left untouched whenever the result is false.
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    long long result = 0;
    std::size_t const first = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    {
        result = result * 10 + (text[pos] - '0');
        // The limit is one above INT_MAX so that the digits of INT_MIN, 2147483648, get through
        // before the sign is applied. Stopping here also keeps the multiplication by ten far
        // inside long long, however many digits follow.
        if (result > s64(INT_MAX) + 1)
            return false;
    }
    // At least one digit is required, so an empty text or a lone sign does not read.
    if (pos == first)
        return false;
    if (negative)
        result = -result;
    // Positive 2147483648 passed the check in the loop and is refused here, while -2147483648 is
    // accepted.
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = int(result);
    return true;
}

// Treats an empty device slot and a device without the item alike, as null. The caller keeps the
// index within the class's highest index.
input_device_item *item_at(input_class const &classobj, int index, input_item_id itemid) noexcept
{
    input_device *const device = classobj.device(index);
    return device ? device->item(itemid) : nullptr;
}

s32 saturating_add(s32 a, s32 b) noexcept
{
    // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then clamped:
    // 2147483647 + 1 stays 2147483647 instead of turning negative.
    s64 const sum = s64(a) + s64(b);
    return s32(std::clamp<s64>(sum, INT_MIN, INT_MAX));
}

} // namespace

// Each class object is stored at the index equal to its device class, which is what lets the other
// methods index m_class directly once they have checked the range.
input_manager::input_manager(running_machine &machine) : m_machine(machine)
{
    m_class[DEVICE_CLASS_KEYBOARD] = std::make_unique<input_class_keyboard>(*this);
    m_class[DEVICE_CLASS_MOUSE] = std::make_unique<input_class_mouse>(*this);
    m_class[DEVICE_CLASS_LIGHTGUN] = std::make_unique<input_class_lightgun>(*this);
    m_class[DEVICE_CLASS_JOYSTICK] = std::make_unique<input_class_joystick>(*this);
}

input_manager::~input_manager()
{
    // Releases the class objects from the highest index down while the manager's other members
    // still exist. Resetting an empty slot does nothing.
    for (int index = DEVICE_CLASS_MAXIMUM - 1; index >= 0; --index)
        m_class[index].reset();
}

osd::input_device &input_manager::add_device(input_device_class devclass, std::string_view name, std::string_view id,
                                             void *host_data)
{
    // The range is checked before the class is used as an array index. Registration with a bad
    // class is a fatal error, whereas the query methods answer false, zero or null.
    if (devclass < DEVICE_CLASS_FIRST_VALID || devclass > DEVICE_CLASS_LAST_VALID)
        throw emu_fatalerror("Input: Invalid device class %d\n", int(devclass));
    return m_class[devclass]->add_device(name, id, host_data);
}

bool input_manager::class_enabled(input_device_class devclass) const
{
    if (devclass < DEVICE_CLASS_FIRST_VALID || devclass > DEVICE_CLASS_LAST_VALID)
        return false;
    return m_class[devclass]->enabled();
}

char const *input_manager::standard_token(input_item_id itemid) noexcept
{
    // Ids start at 1 and the table at 0, hence the subtraction. Null is returned both for ids out
    // of range and for standard ids without a token.
    return (itemid >= ITEM_ID_FIRST_VALID && itemid <= ITEM_ID_MAXIMUM) ? standard_item_tokens[itemid - 1] : nullptr;
}

// Resolves the code to a range of device indexes, then combines the items found there by a rule
// that depends on the code's class, not on the item's own class. A code that cannot be resolved,
// or whose class is disabled, reads as 0, just like an idle control.
s32 input_manager::code_value(input_code code)
{
    input_device_class const devclass = code.device_class();
    if (devclass < DEVICE_CLASS_FIRST_VALID || devclass > DEVICE_CLASS_LAST_VALID)
        return 0;
    input_class &classobj = *m_class[devclass];
    if (!classobj.enabled())
        return 0;

    int const devindex = code.device_index();
    if (devindex > classobj.highest_index() || !classobj.device(devindex))
        return 0;

    // With separate devices the range is the single index in the code. With merged devices it
    // grows to cover the whole class, so a code for index 0 reads devices 0 to highest_index().
    int startindex = devindex;
    int stopindex = devindex;
    if (!classobj.multi())
    {
        // Merged: index 0 stands for every device of the class.
        if (devindex != 0)
            return 0;
        stopindex = classobj.highest_index();
    }

    input_item_id const itemid = code.item_id();
    input_item_modifier const modifier = code.item_modifier();
    input_item_class const itemclass = code.item_class();
    s32 result = 0;
    switch (itemclass)
    {
    case ITEM_CLASS_SWITCH:
        for (int index = startindex; index <= stopindex; ++index)
        {
            // Devices of one class need not have the same items, so gaps are skipped. The item may
            // be of another class than the code asks for, such as an axis read as a switch. The
            // static_cast below relies on an item that reports ITEM_CLASS_SWITCH being an
            // input_device_switch_item.
            input_device_item *const item = item_at(classobj, index, itemid);
            if (!item)
                continue;
            // Keys and buttons are read most: their read is called directly, not through the table.
            if (item->item_class() == ITEM_CLASS_SWITCH)
                result |=
                    static_cast<input_device_switch_item *>(item)->input_device_switch_item::read_as_switch(modifier);
            else
                result |= item->read_as_switch(modifier);
        }
        break;
    case ITEM_CLASS_RELATIVE:
        // Movements of merged devices add up: two mice moving by 100 and -30 give 70.
        for (int index = startindex; index <= stopindex; ++index)
            if (input_device_item *const item = item_at(classobj, index, itemid))
                result = saturating_add(result, item->read_as_relative(modifier));
        break;
    case ITEM_CLASS_ABSOLUTE:
        // The first device with a position wins.
        for (int index = startindex; index <= stopindex && result == 0; ++index)
            if (input_device_item *const item = item_at(classobj, index, itemid))
                result = item->read_as_absolute(modifier);
        break;
    default:
        break;
    }
    return result;
}

// Reports a press once, on the call that first sees it. The code then stays in m_switch_memory
// until a later call finds it released, so a caller must keep polling: a release and new press
// that both fall between two calls still count as the old press.
bool input_manager::code_pressed_once(input_code code)
{
    bool const pressed = code_value(code) != 0;
    int empty = -1;
    for (int index = 0; index < SWITCH_MEMORY_SIZE; ++index)
    {
        if (m_switch_memory[index] == code)
        {
            // Seeing the release frees the slot, so the next press is reported again.
            if (!pressed)
                m_switch_memory[index] = input_code();
            return false;
        }
        // Notes the first free slot but keeps searching, since the code itself may be stored
        // further on.
        if (empty < 0 && m_switch_memory[index] == input_code())
            empty = index;
    }
    if (!pressed)
        return false;
    // A full memory answers true and remembers nothing.
    if (empty >= 0)
        m_switch_memory[empty] = code;
    return true;
}

void input_manager::reset_memory() noexcept
{
    // Forgets which presses were reported, so a switch that is still held counts as a new press on
    // the next code_pressed_once call.
    m_switch_memory.fill(input_code());
}

// Looks up the exact index in the code, whether or not the class is merged or enabled. Null means
// that the class is invalid or that no device is there.
input_device *input_manager::device_from_code(input_code code) const noexcept
{
    input_device_class const devclass = code.device_class();
    if (devclass < DEVICE_CLASS_FIRST_VALID || devclass > DEVICE_CLASS_LAST_VALID)
        return nullptr;
    input_class const &classobj = *m_class[devclass];
    if (code.device_index() > classobj.highest_index())
        return nullptr;
    return classobj.device(code.device_index());
}

input_device_item *input_manager::item_from_code(input_code code) const noexcept
{
    input_device *const device = device_from_code(code);
    return device ? device->item(code.item_id()) : nullptr;
}

input_code input_manager::code_from_itemid(input_item_id itemid) const noexcept
{
    // Searches by class order and then by device index, so when several devices have the item the
    // first one found supplies the code. Without a match the result is a default-constructed code.
    for (int devclass = int(DEVICE_CLASS_FIRST_VALID); devclass <= int(DEVICE_CLASS_LAST_VALID); ++devclass)
    {
        input_class const &classobj = *m_class[devclass];
        for (int index = 0; index <= classobj.highest_index(); ++index)
            if (input_device *const device = classobj.device(index))
                if (input_device_item *const item = device->item(itemid))
                    return item->code();
    }
    return input_code();
}

// Joins class, device number, item name and modifier with spaces. For index 1 of separate
// joysticks and an item named "Button 3" the result is "Joy 2 Button 3". A code whose item is
// absent gives an empty string.
std::string input_manager::code_name(input_code code) const
{
    input_device_item *const item = item_from_code(code);
    if (!item)
        return std::string();

    input_class const &classobj = *m_class[code.device_class()];
    char const *devclass = find_string(devclass_string_table, code.device_class());
    std::string devindex = classobj.multi() ? util::string_format("%d", code.device_index() + 1) : std::string();
    // With a single keyboard the class and number would tell the user nothing, so the item name
    // stands alone.
    if (item->device().device_class() == DEVICE_CLASS_KEYBOARD && classobj.highest_index() == 0)
    {
        devclass = "";
        devindex.clear();
    }

    char const *itemname = item->name().c_str();
    input_item_modifier const modifier = code.item_modifier();
    if (code.device_class() == DEVICE_CLASS_JOYSTICK && code.item_class() == ITEM_CLASS_SWITCH &&
        modifier >= ITEM_MODIFIER_LEFT && modifier <= ITEM_MODIFIER_DOWN)
        itemname = ""; // the direction alone names it
    char const *const modstring = (modifier != ITEM_MODIFIER_NONE) ? find_string(modifier_string_table, modifier) : "";

    std::string result;
    for (std::string_view part : {std::string_view(devclass ? devclass : ""), std::string_view(devindex),
                                  std::string_view(itemname), std::string_view(modstring ? modstring : "")})
    {
        // Empty parts are skipped so that they leave no double spaces.
        if (part.empty())
            continue;
        if (!result.empty())
            result += ' ';
        result += part;
    }
    return std::string(strtrimspace(result));
}

std::string input_manager::code_to_token(input_code code) const
{
    input_device_class const devclass = code.device_class();
    if (devclass < DEVICE_CLASS_FIRST_VALID || devclass > DEVICE_CLASS_LAST_VALID)
        return "INVALID";

    std::string result = find_string(devclass_token_table, devclass);
    // Numbers are written from 1. The first keyboard goes without one, which code_from_token reads
    // back as index 0; other classes carry the number even for their first device.
    if (devclass != DEVICE_CLASS_KEYBOARD || code.device_index() > 0)
        result += util::string_format("_%d", code.device_index() + 1);

    // An absent item still produces a token, with UNKNOWN in the item's place.
    input_device_item *const item = item_from_code(code);
    result += '_';
    result += item ? item->token() : std::string("UNKNOWN");

    if (code.item_modifier() != ITEM_MODIFIER_NONE)
        if (char const *const modifier = find_string(modifier_token_table, code.item_modifier()))
            result.append("_").append(modifier);

    // The class is written only when the reader could not take it from the item: an absolute XAXIS
    // read as a switch to the left on joystick 1 becomes JOYCODE_1_XAXIS_LEFT_SWITCH.
    if (!item || item->item_class() != code.item_class())
        if (char const *const itemclass = find_string(itemclass_token_table, code.item_class()))
            result.append("_").append(itemclass);
    return result;
}

// Reads class, optional device number, item, optional modifier and optional item class, in that
// order. JOYCODE_2_XAXIS_LEFT_SWITCH has five parts: the number gives index 1, curpart moves past
// XAXIS to 3, LEFT takes it to 4 and SWITCH to 5, which equals numparts. Failure returns a
// default-constructed code. Matching is case-sensitive, so callers pass upper case.
input_code input_manager::code_from_token(std::string_view token) const
{
    // At most six parts; anything after the sixth is dropped.
    std::array<std::string_view, 6> parts;
    int numparts = 0;
    while (numparts < int(parts.size()))
    {
        std::size_t const split = token.find('_');
        parts[numparts++] = token.substr(0, split);
        if (split == std::string_view::npos)
            break;
        token.remove_prefix(split + 1);
    }

    int const devclass = find_id(devclass_token_table, parts[0]);
    if (devclass < 0 || numparts < 2)
        return input_code();

    int curpart = 1;
    int devindex = 0;
    int number;
    // A number counts as a device only if an item can still follow it. KEYCODE_1 has two parts, so
    // its "1" is the key and the device index stays 0.
    if (numparts >= 3 && read_decimal(parts[1], number))
    {
        devindex = number - 1; // wraps in the code's 8 bits
        curpart = 2;
    }
    std::string_view const itemtoken = parts[curpart++];

    input_class const &classobj = *m_class[devclass];
    input_item_id itemid;
    input_item_class itemclass;
    // Standard items resolve by name alone, so their tokens parse even when the device is not
    // present. Other items are looked up on the device itself, which therefore has to exist
    // already.
    if (int const standard = find_item_token(itemtoken); standard >= 0)
    {
        itemid = input_item_id(standard);
        itemclass = classobj.standard_item_class(itemid);
    }
    else
    {
        // Applies the same 8-bit wrap that the finished code will have, so the lookup uses the
        // index that the code would refer to: number 0 gives -1, which becomes 255.
        int const index = devindex & 0xff;
        input_device *const device = (index <= classobj.highest_index()) ? classobj.device(index) : nullptr;
        input_device_item *found = nullptr;
        if (device)
            for (u32 id = ITEM_ID_FIRST_VALID; id <= device->highest_item() && !found; ++id)
                if (input_device_item *const item = device->item(input_item_id(id)); item && item->token() == itemtoken)
                    found = item;
        if (!found)
            return input_code();
        itemid = found->item_id();
        itemclass = found->item_class();
    }

    input_item_modifier modifier = ITEM_MODIFIER_NONE;
    if (curpart < numparts)
    {
        // A part that is not a modifier is not an error yet; it is left in place to be tried as an
        // item class.
        if (int const mod = find_id(modifier_token_table, parts[curpart]); mod >= 0)
        {
            modifier = input_item_modifier(mod);
            ++curpart;
        }
    }
    if (curpart < numparts)
    {
        int const cls = find_id(itemclass_token_table, parts[curpart]);
        if (cls < 0)
            return input_code();
        itemclass = input_item_class(cls);
        ++curpart;
    }
    // A part still unused at this point makes the whole token invalid instead of being ignored.
    if (curpart != numparts)
        return input_code();
    return input_code(input_device_class(devclass), devindex, itemclass, modifier, itemid);
}

namespace
{

// The sequence's value, a code being held when held(code, inverted) says so.
template <typename Held> bool evaluate_seq(osd::input_seq const &seq, Held &&held)
{
    // Codes within an alternative must hold together, and one true alternative is enough. For "A
    // not B or C" with A and B held, A sets result to true, B is held but inverted and makes it
    // false, and C then decides. An alternative without codes counts as false.
    bool result = false;
    bool invert = false;
    bool first = true;
    for (int slot = 0; slot < osd::input_seq::max_size(); ++slot)
    {
        input_code const code = seq[slot];
        if (code == osd::input_seq::not_code)
        {
            invert = true;
        }
        else if (code == osd::input_seq::or_code || code == osd::input_seq::end_code)
        {
            if (result)
                return true;
            if (code == osd::input_seq::end_code)
                return false;
            first = true;
            invert = false;
        }
        else
        {
            // Once an alternative fails, its remaining codes are not read.
            if (first)
                result = held(code, invert) != invert;
            else if (result)
                result = held(code, invert) != invert;
            // An inversion applies to one code only, so it is cleared after each.
            first = false;
            invert = false;
        }
    }
    // Reached only if the sequence fills its slots without an end code; the last alternative then
    // decides.
    return result;
}

} // namespace

bool input_manager::seq_pressed(osd::input_seq const &seq)
{
    return evaluate_seq(seq, [this](input_code code, bool) { return code_pressed(code); });
}

// Also accepts codes from a list as held, so a press that is already over can still trigger a
// sequence. The list does not apply to inverted codes: with "A not B" and B only in the list, B
// counts as released and cannot block A.
bool input_manager::seq_pressed(osd::input_seq const &seq, std::span<input_code const> also_pressed)
{
    return evaluate_seq(seq,
                        [this, also_pressed](input_code code, bool inverted)
                        {
                            return code_pressed(code) ||
                                   (!inverted &&
                                    std::find(also_pressed.begin(), also_pressed.end(), code) != also_pressed.end());
                        });
}

void input_manager::record_switch_press(input_code code)
{
    input_device_class const devclass = code.device_class();
    if (devclass < DEVICE_CLASS_FIRST_VALID || devclass > DEVICE_CLASS_LAST_VALID || !m_class[devclass]->enabled())
        return;
    // At the limit the presses already kept stay and the new one is dropped. A code is stored once
    // however often it is recorded before the list is taken.
    if (m_switch_presses.size() >= SWITCH_PRESSES_KEPT ||
        std::find(m_switch_presses.begin(), m_switch_presses.end(), code) != m_switch_presses.end())
        return;
    m_switch_presses.push_back(code);
}

void input_manager::take_switch_presses(std::vector<input_code> &presses)
{
    // Clearing first and then swapping hands over the presses in recorded order and leaves the
    // member empty. The caller's old buffer becomes the member's, so repeated calls with one
    // vector can reuse storage.
    presses.clear();
    presses.swap(m_switch_presses);
}

// Adds up the axes of a sequence, with switches as gates: a switch that fails its test disables
// the codes after it up to the next or code. Alternatives do not end the loop, so axes from
// several of them contribute to one result. An inversion has no effect on an axis.
s32 input_manager::seq_axis_value(osd::input_seq const &seq, input_item_class &itemclass)
{
    itemclass = ITEM_CLASS_INVALID;
    input_item_class itemclasszero = ITEM_CLASS_INVALID;
    s32 result = 0;
    bool invert = false;
    bool enable = true;
    for (int slot = 0; slot < osd::input_seq::max_size(); ++slot)
    {
        input_code const code = seq[slot];
        if (code == osd::input_seq::end_code)
            break;
        if (code == osd::input_seq::not_code)
        {
            invert = true;
            continue;
        }
        if (code == osd::input_seq::or_code)
        {
            invert = false;
            enable = true;
            continue;
        }
        if (enable)
        {
            if (code.item_class() == ITEM_CLASS_SWITCH)
            {
                enable = code_pressed(code) != invert;
            }
            else
            {
                s32 const value = code_value(code);
                if (value != 0 && code.item_class() == ITEM_CLASS_ABSOLUTE)
                {
                    // Absolute input outranks relative. A relative sum of 300 followed by an
                    // absolute 1000 gives 1000, and relative values met later are ignored; further
                    // absolute values are added.
                    result = (itemclass == ITEM_CLASS_ABSOLUTE) ? saturating_add(result, value) : value;
                    itemclass = ITEM_CLASS_ABSOLUTE;
                }
                else if (value != 0 && code.item_class() == ITEM_CLASS_RELATIVE)
                {
                    if (itemclass != ITEM_CLASS_ABSOLUTE)
                    {
                        result = saturating_add(result, value);
                        itemclass = ITEM_CLASS_RELATIVE;
                    }
                }
                else if (itemclasszero == ITEM_CLASS_INVALID)
                {
                    // Remembers the class of the first axis that read zero, for use when nothing
                    // moved.
                    itemclasszero = code.item_class();
                }
            }
        }
        invert = false;
    }
    if (itemclass == ITEM_CLASS_ABSOLUTE)
        result = std::clamp(result, INPUT_ABSOLUTE_MIN, INPUT_ABSOLUTE_MAX);
    // A resting axis can still report its class this way. The class stays ITEM_CLASS_INVALID if no
    // enabled axis read zero.
    if (result == 0)
        itemclass = itemclasszero;
    return result;
}

// Builds a copy without the codes that cannot be read at present, along with the operators in
// front of them. "A or X", with X absent, becomes "A".
osd::input_seq input_manager::seq_clean(osd::input_seq const &seq) const
{
    osd::input_seq result;
    int clean_index = 0;
    for (int slot = 0; slot < osd::input_seq::max_size(); ++slot)
    {
        input_code const code = seq[slot];
        if (code == osd::input_seq::end_code)
            break;
        if (code == osd::input_seq::not_code || code.internal())
        {
            // A not code is kept even at the start because it belongs to the code after it. Other
            // internal codes are dropped until something has been added, so "X or A" with X absent
            // becomes "A".
            if (code == osd::input_seq::not_code || clean_index > 0)
            {
                result += code;
                ++clean_index;
            }
            continue;
        }
        input_class const *const classobj =
            (code.device_class() >= DEVICE_CLASS_FIRST_VALID && code.device_class() <= DEVICE_CLASS_LAST_VALID)
                ? m_class[code.device_class()].get()
                : nullptr;
        // In a merged class only index 0 is kept, which matches code_value, where the other
        // indexes read as 0.
        if (classobj && (code.device_index() == 0 || classobj->multi()) && item_from_code(code))
        {
            result += code;
            ++clean_index;
        }
        else
        {
            // Drop the operators that led to the missing code.
            while (result.length() > 0 && result[result.length() - 1].internal())
                result.backspace();
        }
    }
    return result;
}

std::string input_manager::seq_name(osd::input_seq const &seq) const
{
    osd::input_seq const cleaned = seq_clean(seq);
    // Tells a sequence that was empty from the start ("None") from one whose codes are not
    // available now ("n/a").
    if (cleaned.empty())
        return seq.empty() ? "None" : "n/a";

    std::string result;
    for (int slot = 0; slot < cleaned.length(); ++slot)
    {
        input_code const code = cleaned[slot];
        if (!result.empty())
            result += ' ';
        if (code == osd::input_seq::or_code)
            result += "or";
        else if (code == osd::input_seq::not_code)
            result += "not";
        else
            result += code_name(code);
    }
    return result;
}

// Works on the sequence as given, without seq_clean, so codes of absent devices are written too.
std::string input_manager::seq_to_tokens(osd::input_seq const &seq) const
{
    std::string result;
    for (int slot = 0; slot < seq.length(); ++slot)
    {
        input_code const code = seq[slot];
        if (!result.empty())
            result += ' ';
        if (code == osd::input_seq::or_code)
            result += "OR";
        else if (code == osd::input_seq::not_code)
            result += "NOT";
        else if (code == osd::input_seq::default_code)
            result += "DEFAULT";
        else
            result += code_to_token(code);
    }
    return result;
}

void input_manager::seq_from_tokens(osd::input_seq &seq, std::string_view text) const
{
    seq.reset();
    // Counts the operators added since the last code, so that an invalid token can take them back
    // out. In "KEYCODE_A OR NOT BOGUS" the count is 2 when BOGUS fails, and two backspaces leave
    // just KEYCODE_A.
    int operators = 0;
    while (!text.empty())
    {
        std::size_t start = 0;
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
            ++start;
        std::size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        if (start == end)
            break;
        // The token tables are upper case and compared exactly, so this is what makes the input
        // case-insensitive.
        std::string const token = strmakeupper(text.substr(start, end - start));
        text.remove_prefix(end);

        if (token == "OR")
        {
            seq += osd::input_seq::or_code;
            ++operators;
        }
        else if (token == "NOT")
        {
            seq += osd::input_seq::not_code;
            ++operators;
        }
        else if (token == "DEFAULT")
        {
            seq += osd::input_seq::default_code;
            operators = 0;
        }
        else
        {
            input_code const code = code_from_token(token);
            if (code.device_class() != DEVICE_CLASS_INVALID)
            {
                seq += code;
            }
            else
            {
                osd_printf_warning("Input: Dropping invalid input token %s\n", token);
                for (; operators > 0; --operators)
                    seq.backspace();
            }
            operators = 0;
        }
    }
}

// Moves devices to fixed indexes, given a device id and a controller such as "JOYCODE_2", which
// means index 1. It acts on devices already added; an id that matches none is skipped without an
// error. A malformed controller ends the call with false, and remaps made for earlier entries
// remain.
bool input_manager::map_device_to_controller(std::map<std::string, std::string> const &table)
{
    for (auto const &[deviceid, controller] : table)
    {
        std::size_t const split = controller.find('_');
        if (split == std::string::npos)
            return false;
        std::string const classpart = strmakeupper(std::string_view(controller).substr(0, split));
        std::string_view numberpart = std::string_view(controller).substr(split + 1);
        // Text after a second underscore is ignored, so "JOYCODE_2_BUTTON1" maps the same way as
        // "JOYCODE_2".
        numberpart = numberpart.substr(0, numberpart.find('_'));

        int const devclass = find_id(devclass_token_table, classpart);
        int number;
        if (devclass < 0 || !read_decimal(numberpart, number) || number < 1 || number > DEVICE_INDEX_MAXIMUM)
            return false;

        input_class &classobj = *m_class[devclass];
        for (int index = 0; index <= classobj.highest_index(); ++index)
        {
            input_device *const device = classobj.device(index);
            if (!device || !device->match_device_id(deviceid))
                continue;
            classobj.remap_device_index(device->devindex(), number - 1);
            osd_printf_verbose("Input: Remapped %s #%d: %s (device id: %s)\n", classobj.name(), number, device->name(),
                               device->id());
            // Only the first match is moved. Stopping here also avoids walking on through indexes
            // that the remap has just changed.
            break;
        }
    }
    return true;
}
