/*
 * Types text into the emulated machine, either by pressing the key fields that produce each
 * character or by handing the characters to a callback. The constructor groups the key fields by
 * device and builds for each keyboard a map from character to the fields to press. The posting
 * functions decode their text and put the characters at the tail of a ring, while timer() works at
 * its head, one step a firing, and rearms itself until the ring is empty. The look-up of ASCII
 * characters is cached over all enabled keyboards, so a change of which keyboards are enabled has
 * to drop that cache.
 */
#include "natkeyboard.h"

#include "emuopts.h"
#include "input.h"
#include "machine.h"
#include "lib/osdcore/osdlib.h"
#include "schedule.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>

namespace
{

// Gives keys that have no character a code of their own, counted up from UCHAR_ZELKKEY_BEGIN;
// unicode_to_string subtracts the same base to get the item back.
constexpr char32_t zelkkey(input_item_id id) noexcept
{
    return char32_t(UCHAR_ZELKKEY_BEGIN) + char32_t(id);
}

// A replacement text for a character that the keyboards can't type themselves.
struct char_info
{
    char32_t ch;
    // May hold several characters, which are posted one after the other: U+00BD becomes the three
    // keys 1, / and 2.
    char const *alternate; // UTF-8

    static char_info const *find(char32_t target) noexcept;
};

// 251 rows, sorted by character.
constexpr char_info charinfo[] = {
    {0x0009, "    "},
    {0x0061, "A"},
    {0x0062, "B"},
    {0x0063, "C"},
    {0x0064, "D"},
    {0x0065, "E"},
    {0x0066, "F"},
    {0x0067, "G"},
    {0x0068, "H"},
    {0x0069, "I"},
    {0x006A, "J"},
    {0x006B, "K"},
    {0x006C, "L"},
    {0x006D, "M"},
    {0x006E, "N"},
    {0x006F, "O"},
    {0x0070, "P"},
    {0x0071, "Q"},
    {0x0072, "R"},
    {0x0073, "S"},
    {0x0074, "T"},
    {0x0075, "U"},
    {0x0076, "V"},
    {0x0077, "W"},
    {0x0078, "X"},
    {0x0079, "Y"},
    {0x007A, "Z"},
    {0x00A0, " "},
    {0x00A1, "!"},
    {0x00A6, "|"},
    {0x00A9, "(c)"},
    {0x00AB, "<<"},
    {0x00AE, "(r)"},
    {0x00BB, ">>"},
    {0x00BC, "1/4"},
    {0x00BD, "1/2"},
    {0x00BE, "3/4"},
    {0x00BF, "?"},
    {0x00C0, "A"},
    {0x00C1, "A"},
    {0x00C2, "A"},
    {0x00C3, "A"},
    {0x00C4, "A"},
    {0x00C5, "A"},
    {0x00C6, "AE"},
    {0x00C7, "C"},
    {0x00C8, "E"},
    {0x00C9, "E"},
    {0x00CA, "E"},
    {0x00CB, "E"},
    {0x00CC, "I"},
    {0x00CD, "I"},
    {0x00CE, "I"},
    {0x00CF, "I"},
    {0x00D0, "D"},
    {0x00D1, "N"},
    {0x00D2, "O"},
    {0x00D3, "O"},
    {0x00D4, "O"},
    {0x00D5, "O"},
    {0x00D6, "O"},
    {0x00D7, "X"},
    {0x00D8, "O"},
    {0x00D9, "U"},
    {0x00DA, "U"},
    {0x00DB, "U"},
    {0x00DC, "U"},
    {0x00DD, "Y"},
    {0x00DF, "SS"},
    {0x00E0, "a"},
    {0x00E1, "a"},
    {0x00E2, "a"},
    {0x00E3, "a"},
    {0x00E4, "a"},
    {0x00E5, "a"},
    {0x00E6, "ae"},
    {0x00E7, "c"},
    {0x00E8, "e"},
    {0x00E9, "e"},
    {0x00EA, "e"},
    {0x00EB, "e"},
    {0x00EC, "i"},
    {0x00ED, "i"},
    {0x00EE, "i"},
    {0x00EF, "i"},
    {0x00F0, "d"},
    {0x00F1, "n"},
    {0x00F2, "o"},
    {0x00F3, "o"},
    {0x00F4, "o"},
    {0x00F5, "o"},
    {0x00F6, "o"},
    {0x00F8, "o"},
    {0x00F9, "u"},
    {0x00FA, "u"},
    {0x00FB, "u"},
    {0x00FC, "u"},
    {0x00FD, "y"},
    {0x00FF, "y"},
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2014, "-"},
    {0x2015, "-"},
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, "'"},
    {0x201B, "'"},
    {0x201C, "\x22"},
    {0x201D, "\x22"},
    {0x201E, "\x22"},
    {0x201F, "\x22"},
    {0x2024, "."},
    {0x2025, ".."},
    {0x2026, "..."},
    {0x2047, "??"},
    {0x2048, "?!"},
    {0x2049, "!?"},
    {0xFF01, "!"},
    {0xFF02, "\x22"},
    {0xFF03, "#"},
    {0xFF04, "$"},
    {0xFF05, "%"},
    {0xFF06, "&"},
    {0xFF07, "'"},
    {0xFF08, "("},
    {0xFF09, ")"},
    {0xFF0A, "*"},
    {0xFF0B, "+"},
    {0xFF0C, ","},
    {0xFF0D, "-"},
    {0xFF0E, "."},
    {0xFF0F, "/"},
    {0xFF10, "0"},
    {0xFF11, "1"},
    {0xFF12, "2"},
    {0xFF13, "3"},
    {0xFF14, "4"},
    {0xFF15, "5"},
    {0xFF16, "6"},
    {0xFF17, "7"},
    {0xFF18, "8"},
    {0xFF19, "9"},
    {0xFF1A, ":"},
    {0xFF1B, ";"},
    {0xFF1C, "<"},
    {0xFF1D, "="},
    {0xFF1E, ">"},
    {0xFF1F, "?"},
    {0xFF20, "@"},
    {0xFF21, "A"},
    {0xFF22, "B"},
    {0xFF23, "C"},
    {0xFF24, "D"},
    {0xFF25, "E"},
    {0xFF26, "F"},
    {0xFF27, "G"},
    {0xFF28, "H"},
    {0xFF29, "I"},
    {0xFF2A, "J"},
    {0xFF2B, "K"},
    {0xFF2C, "L"},
    {0xFF2D, "M"},
    {0xFF2E, "N"},
    {0xFF2F, "O"},
    {0xFF30, "P"},
    {0xFF31, "Q"},
    {0xFF32, "R"},
    {0xFF33, "S"},
    {0xFF34, "T"},
    {0xFF35, "U"},
    {0xFF36, "V"},
    {0xFF37, "W"},
    {0xFF38, "X"},
    {0xFF39, "Y"},
    {0xFF3A, "Z"},
    {0xFF3B, "["},
    {0xFF3C, "\x5C"},
    {0xFF3D, "]"},
    {0xFF3E, "^"},
    {0xFF3F, "_"},
    {0xFF40, "`"},
    {0xFF41, "a"},
    {0xFF42, "b"},
    {0xFF43, "c"},
    {0xFF44, "d"},
    {0xFF45, "e"},
    {0xFF46, "f"},
    {0xFF47, "g"},
    {0xFF48, "h"},
    {0xFF49, "i"},
    {0xFF4A, "j"},
    {0xFF4B, "k"},
    {0xFF4C, "l"},
    {0xFF4D, "m"},
    {0xFF4E, "n"},
    {0xFF4F, "o"},
    {0xFF50, "p"},
    {0xFF51, "q"},
    {0xFF52, "r"},
    {0xFF53, "s"},
    {0xFF54, "t"},
    {0xFF55, "u"},
    {0xFF56, "v"},
    {0xFF57, "w"},
    {0xFF58, "x"},
    {0xFF59, "y"},
    {0xFF5A, "z"},
    {0xFF5B, "{"},
    {0xFF5C, "|"},
    {0xFF5D, "}"},
    {0xFF5E, "~"},
    {0xFF5F, "(("},
    {0xFF60, "))"},
    {0xFFE0, "\xC2\xA2"},
    {0xFFE1, "\xC2\xA3"},
    {0xFFE4, "\xC2\xA4"},
    {0xFFE5, "\xC2\xA5"},
    {0xFFE6, "\xE2\x82\xA9"},
    {0xFFE9, "\xE2\x86\x90"},
    {0xFFEA, "\xE2\x86\x91"},
    {0xFFEB, "\xE2\x86\x92"},
    {0xFFEC, "\xE2\x86\x93"},
    {0xFFED, "\xE2\x96\xAA"},
    {0xFFEE, "\xE2\x97\xA6"},
    {zelkkey(ITEM_ID_ESC), "\x1B"},
    {zelkkey(ITEM_ID_DEL), "\x08"},
    {zelkkey(ITEM_ID_HOME), "\x0C"},
    {zelkkey(ITEM_ID_0_PAD), "0"},
    {zelkkey(ITEM_ID_1_PAD), "1"},
    {zelkkey(ITEM_ID_2_PAD), "2"},
    {zelkkey(ITEM_ID_3_PAD), "3"},
    {zelkkey(ITEM_ID_4_PAD), "4"},
    {zelkkey(ITEM_ID_5_PAD), "5"},
    {zelkkey(ITEM_ID_6_PAD), "6"},
    {zelkkey(ITEM_ID_7_PAD), "7"},
    {zelkkey(ITEM_ID_8_PAD), "8"},
    {zelkkey(ITEM_ID_9_PAD), "9"},
    {zelkkey(ITEM_ID_SLASH_PAD), "/"},
    {zelkkey(ITEM_ID_ASTERISK), "*"},
    {zelkkey(ITEM_ID_MINUS_PAD), "-"},
    {zelkkey(ITEM_ID_PLUS_PAD), "+"},
    {zelkkey(ITEM_ID_DEL_PAD), "."},
    {zelkkey(ITEM_ID_ENTER_PAD), "\x0D"},
    {zelkkey(ITEM_ID_BS_PAD), "\x08"},
    {zelkkey(ITEM_ID_TAB_PAD), "\x09"},
    {zelkkey(ITEM_ID_00_PAD), "00"},
    {zelkkey(ITEM_ID_000_PAD), "000"},
    {zelkkey(ITEM_ID_COMMA_PAD), ","},
    {zelkkey(ITEM_ID_EQUALS_PAD), "="},
};

static_assert(std::size(charinfo) == 251);

// Strictly ascending, so a duplicate row fails as well. The last rows depend on the numeric order
// of the item ids, and a reordering of those ids can break this check.
constexpr bool charinfo_sorted() noexcept
{
    for (std::size_t i = 1; i < std::size(charinfo); ++i)
        if (charinfo[i - 1].ch >= charinfo[i].ch)
            return false;
    return true;
}
static_assert(charinfo_sorted(), "the character table is searched by bisection");

// The bisection yields the first row not below the target, which need not be the target itself:
// U+00DE has no row and lands on U+00DF, so the comparison turns it into null.
char_info const *char_info::find(char32_t target) noexcept
{
    auto const found = std::lower_bound(std::begin(charinfo), std::end(charinfo), target,
                                        [](char_info const &row, char32_t ch) { return row.ch < ch; });
    return (found != std::end(charinfo) && found->ch == target) ? found : nullptr;
}

struct coded_key
{
    char const *name;
    // Must not be 0, which post_coded takes to mean that no name matched.
    char32_t ch;
};

// The names post_coded knows between braces, matched without regard to case.
constexpr coded_key codes[] = {
    {"BACKSPACE", 8},
    {"BS", 8},
    {"BKSP", 8},
    {"DEL", zelkkey(ITEM_ID_DEL)},
    {"DELETE", zelkkey(ITEM_ID_DEL)},
    {"END", zelkkey(ITEM_ID_END)},
    {"ENTER", 13},
    {"ESC", 0x1b},
    {"HOME", zelkkey(ITEM_ID_HOME)},
    {"INS", zelkkey(ITEM_ID_INSERT)},
    {"INSERT", zelkkey(ITEM_ID_INSERT)},
    {"PGDN", zelkkey(ITEM_ID_PGDN)},
    {"PGUP", zelkkey(ITEM_ID_PGUP)},
    {"SPACE", 32},
    {"TAB", 9},
    {"F1", zelkkey(ITEM_ID_F1)},
    {"F2", zelkkey(ITEM_ID_F2)},
    {"F3", zelkkey(ITEM_ID_F3)},
    {"F4", zelkkey(ITEM_ID_F4)},
    {"F5", zelkkey(ITEM_ID_F5)},
    {"F6", zelkkey(ITEM_ID_F6)},
    {"F7", zelkkey(ITEM_ID_F7)},
    {"F8", zelkkey(ITEM_ID_F8)},
    {"F9", zelkkey(ITEM_ID_F9)},
    {"F10", zelkkey(ITEM_ID_F10)},
    {"F11", zelkkey(ITEM_ID_F11)},
    {"F12", zelkkey(ITEM_ID_F12)},
    {"QUOTE", 0x22},
};
static_assert(std::size(codes) == 28);

} // namespace

natural_keyboard::natural_keyboard(running_machine &machine) : m_machine(machine)
{
    // Has to come first: the ring and the timer depend on whether any keyboard was found, and
    // set_in_use walks the list built here.
    build_codes();
    if (!m_keyboards.empty())
    {
        // Without a keyboard the ring stays at size zero and no timer is allocated; internal_post
        // and make_room test for that size before they do anything.
        m_queue.resize(QUEUE_STEP);
        m_timer = machine.scheduler().timer_alloc(
            timer_expired_delegate(&natural_keyboard::timer, "natural_keyboard::timer", this));
    }
    if (machine.options().int_value("natural"))
        set_in_use(true);
}

natural_keyboard::~natural_keyboard() = default;

// Once queue_chars is set, characters go to it and timer() presses no key fields. A null
// accept_char means that any character is taken, and a null charqueue_empty that nothing is
// pending beyond the ring.
void natural_keyboard::configure(ioport_queue_chars_delegate queue_chars, ioport_accept_char_delegate accept_char,
                                 ioport_charqueue_empty_delegate charqueue_empty)
{
    m_post_chars_callback = std::move(queue_chars);
    m_accept_char_callback = std::move(accept_char);
    m_queue_empty_callback = std::move(charqueue_empty);
}

// Works in two passes: the first collects the key fields by device, the second finds the shift
// keys of each keyboard and then enters every character under the chain of fields that types it.
void natural_keyboard::build_codes()
{
    for (auto const &entry : m_machine.ioport().ports())
    {
        for (ioport_field *field = entry.second->first_field(); field; field = field->next())
        {
            if (field->type() != IPT_KEYBOARD && field->type() != IPT_KEYPAD)
                continue;
            device_t &device = entry.second->device();
            auto found = std::find_if(m_keyboards.begin(), m_keyboards.end(),
                                      [&device](kbd_dev_info const &kbd) { return &kbd.device.get() == &device; });
            if (found == m_keyboards.end())
                found = m_keyboards.emplace(m_keyboards.end(), device);
            found->key_fields.emplace_back(*field);
            (field->type() == IPT_KEYBOARD ? found->has_keyboard_fields : found->has_keypad_fields) = true;
        }
    }
    // The order by tag fixes the index n of the public methods and decides which keyboard starts
    // enabled.
    std::stable_sort(m_keyboards.begin(), m_keyboards.end(),
                     [](kbd_dev_info const &a, kbd_dev_info const &b)
                     { return std::strcmp(a.device.get().tag(), b.device.get().tag()) < 0; });

    m_ascii_codes_valid = false;
    bool keyboard_seen = false;
    for (kbd_dev_info &kbd : m_keyboards)
    {
        // Only the first device with keyboard fields starts enabled, while devices with nothing
        // but a keypad all do. Keyboard, keypad, keyboard in tag order gives on, on, off.
        kbd.enabled = !kbd.has_keyboard_fields || !keyboard_seen;
        keyboard_seen = keyboard_seen || kbd.has_keyboard_fields;

        // Both shift fields must be known before any character is entered, since a shift may come
        // later in the list than the keys it modifies.
        std::array<ioport_field *, 2> shift{};
        for (ioport_field &field : kbd.key_fields)
        {
            if (field.type() != IPT_KEYBOARD)
                continue;
            // A shift field is known by its unshifted code. The code indexes an array of two, so
            // the shift range must not grow beyond that; if two fields carry the same shift, the
            // later one is used.
            for (char32_t const code : field.keyboard_codes(0))
                if (code >= UCHAR_SHIFT_BEGIN && code <= UCHAR_SHIFT_END)
                    shift[code - UCHAR_SHIFT_BEGIN] = &field;
        }

        for (ioport_field &field : kbd.key_fields)
        {
            // Stands before the type test so that the keypad fields of a disabled device are
            // locked too.
            field.live().lockout = !kbd.enabled;
            if (field.type() != IPT_KEYBOARD)
                continue;
            // Bit 0 of state is the first shift key and bit 1 the second, so 3 means both are
            // held.
            for (int state = 0; state < 4; ++state)
            {
                // A state that needs a shift key this keyboard lacks can't be typed: without the
                // second one, states 2 and 3 are skipped.
                if (((state & 1) && !shift[0]) || ((state & 2) && !shift[1]))
                    continue;
                for (char32_t const code : field.keyboard_codes(state))
                {
                    // Empty positions and the shift keys themselves are not characters to post.
                    if (code == 0 || code == UCHAR_SHIFT_1 || code == UCHAR_SHIFT_2)
                        continue;
                    keycode_map_entry newcode;
                    // Shifts go first and the key last, because timer() presses the fields in this
                    // order. State 3 fills three slots and state 0 only one; the first null after
                    // them ends the chain.
                    std::size_t slot = 0;
                    if (state & 1)
                        newcode.press_fields[slot++] = shift[0];
                    if (state & 2)
                        newcode.press_fields[slot++] = shift[1];
                    newcode.press_fields[slot] = &field;
                    newcode.shift_state = state;
                    newcode.condition = field.condition();
                    kbd.char_map[code].push_back(newcode);
                    m_has_mapped_chars = true;
                }
            }
        }
        // The least shifted way to type a character comes first, which is the one find_code
        // prefers. The stable sort keeps the field order among equal states.
        for (auto &entry : kbd.char_map)
            std::stable_sort(entry.second.begin(), entry.second.end(),
                             [](keycode_map_entry const &a, keycode_map_entry const &b)
                             { return a.shift_state < b.shift_state; });
        // These pointers lead into this keyboard's own char_map, so they are set only after
        // m_keyboards is sorted; a copy of the entry made later would still point at the lists of
        // the original.
        for (auto const &entry : kbd.char_map)
            if (entry.first < kbd.ascii.size())
                kbd.ascii[entry.first] = &entry.second;
    }
}

// n counts in tag order. Past the last keyboard the answer is null here and false in the three
// queries below.
device_t *natural_keyboard::keyboard_device(std::size_t n) const noexcept
{
    return n < m_keyboards.size() ? &m_keyboards[n].device.get() : nullptr;
}

bool natural_keyboard::keyboard_has_keyboard_fields(std::size_t n) const noexcept
{
    return n < m_keyboards.size() && m_keyboards[n].has_keyboard_fields;
}

bool natural_keyboard::keyboard_has_keypad_fields(std::size_t n) const noexcept
{
    return n < m_keyboards.size() && m_keyboards[n].has_keypad_fields;
}

bool natural_keyboard::keyboard_enabled(std::size_t n) const noexcept
{
    return n < m_keyboards.size() && m_keyboards[n].enabled;
}

// Switches between typing by the host's keys and typing by posted text. The choice is also written
// back to the option the constructor reads.
void natural_keyboard::set_in_use(bool usage)
{
    if (m_in_use == usage)
        return;
    m_in_use = usage;
    m_machine.options().set_value("natural", usage ? 1 : 0, OPTION_PRIORITY_CMDLINE);
    for (kbd_dev_info &kbd : m_keyboards)
    {
        for (ioport_field &field : kbd.key_fields)
        {
            bool const is_keyboard = field.type() == IPT_KEYBOARD;
            // Natural mode locks the keyboard fields only; keypad fields stay usable on an enabled
            // device.
            field.live().lockout = !kbd.enabled || (usage && is_keyboard);
            // Releases keys that timer() may have left pressed when the mode ends.
            if (!usage && is_keyboard)
                field.set_value(0);
        }
    }
}

void natural_keyboard::set_keyboard_enabled(std::size_t n, bool enable)
{
    if (n >= m_keyboards.size() || m_keyboards[n].enabled == enable)
        return;
    kbd_dev_info &kbd = m_keyboards[n];
    kbd.enabled = enable;
    // The cache holds the answer of the first enabled keyboard, which may now be another one; the
    // next look-up rebuilds it.
    m_ascii_codes_valid = false;
    // Keeps the same rule as set_in_use: disabling locks all fields, enabling frees the keypad at
    // once but the keyboard fields only outside natural mode.
    for (ioport_field &field : kbd.key_fields)
        field.live().lockout = enable ? (field.type() == IPT_KEYBOARD && m_in_use) : true;
}

// One slot stays unused, so a ring of 8 holds at most 7 characters. internal_post grows the ring
// as soon as it gets here.
bool natural_keyboard::full() const noexcept
{
    return !m_queue.empty() && next_slot(m_queue_tail) == m_queue_head;
}

bool natural_keyboard::is_posting() const
{
    // The callback is asked only once the ring has run empty, for characters already handed over
    // but not yet consumed.
    return !empty() || (!m_queue_empty_callback.isnull() && !m_queue_empty_callback());
}

// With a queue callback the key maps play no part. Otherwise the answer holds for this moment
// only, as an entry's condition may change before timer() looks the character up again.
bool natural_keyboard::can_post_now(char32_t ch) const
{
    if (!m_post_chars_callback.isnull())
        return m_accept_char_callback.isnull() || m_accept_char_callback(ch);
    keycode_map_entry const *const code = find_code(ch);
    return code && code->press_fields[0];
}

bool natural_keyboard::can_post_directly(char32_t ch) const
{
    return can_post_now(ch);
}

// All or nothing: one character that can't be typed refuses the whole text, so post_char doesn't
// leave half of it in the ring. There is no second replacement either: U+FFE1 needs a key for
// U+00A3 itself.
bool natural_keyboard::can_post_alternate(char32_t ch) const
{
    char_info const *const info = char_info::find(ch);
    if (!info || !info->alternate)
        return false;
    std::string_view text(info->alternate);
    while (!text.empty())
    {
        char32_t uchar;
        int const count = uchar_from_utf8(&uchar, text);
        if (count <= 0 || !can_post_now(uchar))
            return false;
        text.remove_prefix(std::size_t(count));
    }
    return true;
}

// Settles for each character in the table what find_code would answer, as far as that can't change
// by itself. A null code without the conditional mark means that no enabled keyboard types the
// character.
void natural_keyboard::cache_ascii_codes() const
{
    // The same index is used on each keyboard's ascii table, which must be at least as long as
    // this cache.
    for (char32_t ch = 0; ch < m_ascii_codes.size(); ++ch)
    {
        keycode_map_entry const *code = nullptr;
        bool conditional = false;
        for (kbd_dev_info const &kbd : m_keyboards)
        {
            if (!kbd.enabled || !kbd.ascii[ch])
                continue;
            for (keycode_map_entry const &entry : *kbd.ascii[ch])
            {
                if (entry.condition.none())
                    code = &entry;
                else
                    conditional = true;
                // Only the first entry is looked at, since it has precedence. If it has a
                // condition, the character is marked for a live search even when an unconditional
                // entry follows.
                break;
            }
            if (code || conditional)
                break;
        }
        m_ascii_codes[ch] = code;
        m_ascii_conditional[ch] = conditional;
    }
    m_ascii_codes_valid = true;
}

// Returns the entry to use now, or null. timer() keeps the pointer between firings, so the maps
// must not change while a character is being typed.
natural_keyboard::keycode_map_entry const *natural_keyboard::find_code(char32_t ch) const
{
    if (ch < m_ascii_codes.size())
    {
        if (!m_ascii_codes_valid)
            cache_ascii_codes();
        // A cached null is an answer too and ends the search here.
        if (!m_ascii_conditional[ch])
            return m_ascii_codes[ch];
    }
    // Reached by characters outside the cache and by those whose first entry has a condition.
    for (kbd_dev_info const &kbd : m_keyboards)
    {
        if (!kbd.enabled)
            continue;
        keycode_map_list const *list;
        if (ch < kbd.ascii.size())
        {
            list = kbd.ascii[ch];
        }
        else
        {
            auto const found = kbd.char_map.find(ch);
            list = found != kbd.char_map.end() ? &found->second : nullptr;
        }
        if (!list)
            continue;
        // An entry whose condition fails passes the turn to the next one in the list, and after
        // the last to the next enabled keyboard.
        for (keycode_map_entry const &entry : *list)
            if (entry.condition.none() || entry.condition.eval())
                return &entry;
    }
    return nullptr;
}

// The time to one timer step, not to a whole character. A rate given by the caller wins, and zero
// leaves the choice to this function; carriage returns get four times the time of other keys.
attotime natural_keyboard::choose_delay(char32_t ch) const
{
    if (m_post_rate != attotime::zero)
        return m_post_rate;
    if (!m_post_chars_callback.isnull())
        return attotime::from_msec(10);
    return ch == '\r' ? attotime::from_msec(200) : attotime::from_msec(50);
}

void natural_keyboard::internal_post(char32_t ch)
{
    if (m_queue.empty())
        return;
    // An empty ring means that the timer is idle, so it is started here and the press state begins
    // afresh. Otherwise it is already running, and adjusting it again would put off the step in
    // progress.
    if (empty())
    {
        m_timer->adjust(choose_delay(ch));
        m_field_step = 0;
        m_key_down = false;
    }
    // There is a free slot here because each earlier call grew the ring before it could stay full.
    m_queue[m_queue_tail] = ch;
    m_queue_tail = next_slot(m_queue_tail);

    // Grown by at least its own size when full.
    if (next_slot(m_queue_tail) == m_queue_head)
        grow_queue(m_queue.size() + std::max<std::size_t>(QUEUE_STEP, m_queue.size()));
}

// Room for count more characters without growing one step at a time: a long text is laid out
// once.
void natural_keyboard::make_room(std::size_t count)
{
    if (m_queue.empty())
        return;
    // The size is added before the subtraction so that a wrapped ring doesn't go below zero: size
    // 64, head 60 and tail 4 give 72 - 60 = 12 - 4 = 8 stored.
    std::size_t const stored = (m_queue_tail + m_queue.size() - m_queue_head) % m_queue.size();
    std::size_t const needed = stored + count + 2; // never full after the last one
    if (needed <= m_queue.size())
        return;
    std::size_t const doubled = m_queue.size() + std::max<std::size_t>(QUEUE_STEP, m_queue.size());
    // Rounds up to whole steps but at least doubles. If the step were 1024, a need of 5000 slots
    // would give 5120.
    grow_queue(std::max(doubled, (needed + QUEUE_STEP - 1) / QUEUE_STEP * QUEUE_STEP));
}

// The stored part laid out from the start of a ring of the given size.
void natural_keyboard::grow_queue(std::size_t slots)
{
    std::vector<char32_t> grown(slots);
    auto const head = m_queue.begin() + m_queue_head;
    auto const tail = m_queue.begin() + m_queue_tail;
    // A wrapped ring is joined from two pieces: with size 8, head 6 and tail 2, slots 6, 7, 0 and
    // 1 move to 0 to 3 and the tail becomes 4. The new size must exceed the number stored.
    auto const next = (m_queue_head <= m_queue_tail)
                          ? std::copy(head, tail, grown.begin())
                          : std::copy(m_queue.begin(), tail, std::copy(head, m_queue.end(), grown.begin()));
    // Measured against grown, so it has to happen before grown is moved away.
    m_queue_tail = u32(next - grown.begin());
    m_queue_head = 0;
    m_queue = std::move(grown);
}

// With normalising, CR LF counts as one return: CR LF LF posts two. The flag lasts across calls,
// so a CR that ends one text still swallows an LF that starts the next. A character with neither a
// key nor a usable alternate is dropped.
void natural_keyboard::post_char(char32_t ch, bool normalise_line_ends)
{
    if (normalise_line_ends)
    {
        // A lone line feed is a carriage return, and leaves the flag clear: LF LF is two.
        if (ch == '\n')
        {
            if (m_last_was_cr)
            {
                m_last_was_cr = false;
                return;
            }
            ch = '\r';
        }
        else
        {
            m_last_was_cr = ch == '\r';
        }
    }

    if (can_post_now(ch))
    {
        internal_post(ch);
    }
    else if (can_post_alternate(ch))
    {
        // The row exists, because can_post_alternate has just found it. Its characters skip the
        // line end rules and go straight to the ring.
        std::string_view text(char_info::find(ch)->alternate);
        while (!text.empty())
        {
            char32_t uchar;
            int const count = uchar_from_utf8(&uchar, text);
            if (count <= 0)
                break;
            internal_post(uchar);
            text.remove_prefix(std::size_t(count));
        }
    }
}

void natural_keyboard::post(char32_t const *text, std::size_t length, attotime const &rate)
{
    // One rate serves the whole ring, so characters still waiting from an earlier call take it
    // over as well.
    m_post_rate = rate;
    if (!text)
        return;
    // A length of zero means that the text ends at its first zero character.
    if (length == 0)
    {
        for (; *text; ++text)
            post_char(*text, true);
    }
    else
    {
        make_room(length);
        for (std::size_t i = 0; i < length; ++i)
            post_char(text[i], true);
    }
}

// What post_char does for ASCII that a keyboard types without a condition, into a queue that
// already holds something and has room: the run stops before anything else, which goes the
// general way. Returns the bytes taken.
std::size_t natural_keyboard::post_ascii_run(char const *text, std::size_t length)
{
    // The first character into an empty ring must go through internal_post, which starts the
    // timer, and a callback has its own test for what it accepts.
    if (!m_post_chars_callback.isnull() || m_queue.empty() || empty())
        return 0;
    if (!m_ascii_codes_valid)
        cache_ascii_codes();
    // The ring's state is held in locals and written back once after the loop; nothing called
    // inside the loop touches the members.
    char32_t *const ring = m_queue.data();
    u32 const size = u32(m_queue.size());
    u32 const head = m_queue_head;
    u32 tail = m_queue_tail;
    bool last_was_cr = m_last_was_cr;
    std::size_t taken = 0;
    for (; taken < length; ++taken)
    {
        u8 const byte = u8(text[taken]);
        // Part of a longer UTF-8 sequence, which the caller decodes.
        if (byte >= 0x80)
            break;
        char32_t ch = byte;
        if (byte == '\n')
        {
            if (last_was_cr)
            {
                last_was_cr = false;
                // The line feed after a return is not stored but still counts as taken.
                continue;
            }
            ch = '\r';
        }
        keycode_map_entry const *const code = m_ascii_codes[ch];
        // Nothing has been changed for this byte yet, so the caller can pass it to post_char from
        // the start.
        if (m_ascii_conditional[ch] || !code || !code->press_fields[0])
            break;
        u32 const next = tail + 1 == size ? 0 : tail + 1;
        // With size 8, head 0 and tail 6, storing would move the tail to 7 and leave no free slot,
        // so the run ends before it.
        if ((next + 1 == size ? 0 : next + 1) == head)
            break; // this one fills the ring, which then grows
        ring[tail] = ch;
        tail = next;
        // Tests the byte and not ch: a line feed turned into a return must leave the flag clear.
        last_was_cr = byte == '\r';
    }
    m_queue_tail = tail;
    m_last_was_cr = last_was_cr;
    return taken;
}

void natural_keyboard::post_utf8_text(char const *text, std::size_t length)
{
    make_room(length); // at most one character a byte, but for alternate texts
    while (length > 0)
    {
        // Zero taken means that the next character needs the general way; after it the fast run is
        // tried again.
        if (std::size_t const taken = post_ascii_run(text, length))
        {
            text += taken;
            length -= taken;
            continue;
        }
        char32_t uchar;
        int const count = uchar_from_utf8(&uchar, text, length);
        if (count <= 0)
        {
            // A byte that doesn't decode becomes a question mark and only that byte is skipped, so
            // decoding can pick up again at the next one.
            post_char('?', true);
            ++text;
            --length;
        }
        else
        {
            post_char(uchar, true);
            text += count;
            length -= std::size_t(count);
        }
    }
}

void natural_keyboard::post_utf8(char const *text, std::size_t length, attotime const &rate)
{
    m_post_rate = rate;
    if (!text)
        return;
    post_utf8_text(text, length ? length : std::strlen(text));
}

void natural_keyboard::post_utf8(std::string_view text, attotime const &rate)
{
    // An empty view has to stop here: a length of zero would make the other overload search for a
    // terminator, which a view need not have. The rate stays as it was.
    if (!text.empty())
        post_utf8(text.data(), text.size(), rate);
}

// Replaces names in braces by their keys and posts the rest as it stands: {ENTER} is seven bytes
// and gives one character 13. Line ends are not normalised here.
void natural_keyboard::post_coded(char const *text, std::size_t length, attotime const &rate)
{
    m_post_rate = rate;
    if (!text)
        return;
    if (length == 0)
        length = std::strlen(text);

    std::size_t pos = 0;
    while (pos < length)
    {
        char32_t ch = 0;
        std::size_t used = 1;
        if (text[pos] == '{')
        {
            for (coded_key const &code : codes)
            {
                std::size_t const namelen = std::strlen(code.name);
                // The length test keeps the read of the closing brace inside the text. The brace
                // also keeps F1 from matching {F10}, where a 0 follows the name.
                if (pos + 1 + namelen < length && !core_strnicmp(code.name, text + pos + 1, namelen) &&
                    text[pos + 1 + namelen] == '}')
                {
                    ch = code.ch;
                    used = namelen + 2;
                    break;
                }
            }
        }
        // An unknown name is no error: its opening brace is posted as an ordinary character and
        // the rest follows in the next rounds.
        if (ch == 0)
        {
            // Outside brace groups the text is UTF-8, as post_utf8 reads it.
            int const count = uchar_from_utf8(&ch, text + pos, length - pos);
            // used is still 1 here, so a bad byte is skipped alone.
            if (count <= 0)
                ch = '?';
            else
                used = std::size_t(count);
        }
        // A zero character in the text decodes to 0 and is skipped.
        if (ch)
            post_char(ch, false);
        pos += used;
    }
}

void natural_keyboard::post_coded(std::string_view text, attotime const &rate)
{
    // As with post_utf8, an empty view must not reach the overload that measures the text itself.
    if (!text.empty())
        post_coded(text.data(), text.size(), rate);
}

void natural_keyboard::paste()
{
    std::string const text = osd_get_clipboard_text();
    if (text.empty())
        return;
    // Zero lets choose_delay pick the pace; an earlier caller's rate would otherwise still apply.
    m_post_rate = attotime::zero;
    post_utf8_text(text.data(), text.size());
}

// Performs one step of typing. A key chain goes down one field a firing and comes up in a single
// firing: a shifted letter takes three, for shift, letter and release. The character leaves the
// ring only after the release.
void natural_keyboard::timer(s32 param)
{
    (void)param;
    if (!m_post_chars_callback.isnull())
    {
        while (!empty())
        {
            // Zero means that the callback didn't take the character; it stays at the head and is
            // offered again after the delay.
            if (m_post_chars_callback(&m_queue[m_queue_head], 1) == 0)
            {
                m_timer->adjust(choose_delay(m_queue[m_queue_head]));
                return;
            }
            m_queue_head = next_slot(m_queue_head);
            // A rate set by the caller allows one character a firing; without one, the callback
            // gets as many as it accepts.
            if (m_post_rate != attotime::zero)
                break;
        }
    }
    else if (!empty())
    {
        // Looked up only at the start of a chain and kept while its fields go down one by one.
        if (m_field_step == 0)
            m_current_entry = find_code(m_queue[m_queue_head]);

        // Stays true when no entry was found, so such a character passes through a press and a
        // release that touch no field, and then leaves the ring.
        bool chain_done = true;
        if (m_current_entry)
        {
            auto const &fields = m_current_entry->press_fields;
            if (!m_key_down)
            {
                ioport_field &field = *fields[m_field_step];
                // A toggle field changes state with the press and keeps it, so the release below
                // leaves it alone.
                if (field.live().toggle)
                    field.set_value(field.digital_value() ? 0 : 1);
                else
                    field.set_value(1);
                ++m_field_step;
                // The chain ends at the last slot or at the first null, as build_codes filled it.
                chain_done = m_field_step >= fields.size() || !fields[m_field_step];
            }
            else
            {
                // m_field_step was set back to 0 when the press ended, so this covers the whole
                // chain.
                for (u32 i = m_field_step; i < fields.size() && fields[i]; ++i)
                    if (!fields[i]->live().toggle)
                        fields[i]->set_value(0);
            }
        }
        if (chain_done)
        {
            m_field_step = 0;
            m_key_down = !m_key_down;
            if (!m_key_down)
                m_queue_head = next_slot(m_queue_head);
        }
    }

    // With nothing left the timer stays idle until internal_post starts it again.
    if (!empty())
        m_timer->adjust(m_post_rate != attotime::zero ? m_post_rate : choose_delay(m_queue[m_queue_head]));
}

std::string natural_keyboard::unicode_to_string(char32_t ch) const
{
    switch (ch)
    {
    case 0:
        return "\\0";
    case 9:
        return "\\t";
    case 10:
        return "\\n";
    case 13:
        return "\\r";
    default:
        break;
    }
    if (ch >= 0x20 && ch <= 0x7f)
        return std::string(1, char(ch));
    // Undoes zelkkey to ask the input system for the key's name; if that is empty, the code is
    // printed as a number below.
    if (ch >= UCHAR_ZELKKEY_BEGIN)
    {
        input_code const code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE,
                              input_item_id((ch - UCHAR_ZELKKEY_BEGIN) % 4096));
        if (std::string name = m_machine.input().code_name(code); !name.empty())
            return name;
    }
    return util::string_format("U+%04X", unsigned(ch));
}

void natural_keyboard::dump(std::ostream &str) const
{
    constexpr int LEFT_COLUMN_SIZE = 24;
    bool first = true;
    for (kbd_dev_info const &kbd : m_keyboards)
    {
        if (!first)
            str << '\n';
        first = false;
        device_t const &device = kbd.device.get();
        util::stream_format(str, "%s(%s) - %s%s%s %sabled\n", device.shortname(), device.tag(),
                            kbd.has_keyboard_fields ? "keyboard" : "",
                            (kbd.has_keyboard_fields && kbd.has_keypad_fields) ? "/" : "",
                            kbd.has_keypad_fields ? "keypad" : "", kbd.enabled ? "en" : "dis");

        // Ascending code order, so the listing does not depend on the hash map.
        std::vector<char32_t> chars;
        chars.reserve(kbd.char_map.size());
        for (auto const &entry : kbd.char_map)
            chars.push_back(entry.first);
        std::sort(chars.begin(), chars.end());
        for (char32_t const ch : chars)
        {
            bool firstline = true;
            for (keycode_map_entry const &entry : kbd.char_map.at(ch))
            {
                // Only the first way to type a character carries its code; further ones get a
                // blank column of the same width, so that the key names line up.
                std::string const left =
                    firstline ? util::string_format("%08X (%s) ", unsigned(ch), unicode_to_string(ch)) : std::string();
                util::stream_format(str, "%-*s", LEFT_COLUMN_SIZE, left);
                firstline = false;
                // Lists the fields in the order in which they are pressed, shifts first.
                for (std::size_t i = 0; i < entry.press_fields.size() && entry.press_fields[i]; ++i)
                    util::stream_format(str, "%s'%s'", i > 0 ? ", " : "", entry.press_fields[i]->name());
                str << '\n';
            }
        }
    }
}

std::string natural_keyboard::dump() const
{
    std::ostringstream buffer;
    dump(buffer);
    return std::move(buffer).str();
}
