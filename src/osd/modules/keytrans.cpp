/*
 * Answers key look-ups by walking an array of rows from the start: a token gives a row index or an
 * item id, a scan code gives an item id, and an input code gives a virtual key. The table object
 * holds just a pointer and a row count, over either the built-in rows or an array it owns, so the
 * look-ups run the same way on both. They change nothing, and row order alone decides between rows
 * with equal values. A miss is reported by a fixed value, and except for the index's -1 a matching
 * row can give that same value.
 */
#include "keytrans.h"

#include <iterator>

// In row order. Several rows share scan code 0 or virtual key 0, and the first one wins the
// look-ups; the last row is the invalid id.
key_trans_entry const keyboard_trans_table::s_default_table[] = {
    {ITEM_ID_ESC, 0x01, 0x1B, 0x1B, "ITEM_ID_ESC", "ESCAPE"},
    {ITEM_ID_1, 0x02, 0x31, 0x31, "ITEM_ID_1", "1"},
    {ITEM_ID_2, 0x03, 0x32, 0x32, "ITEM_ID_2", "2"},
    {ITEM_ID_3, 0x04, 0x33, 0x33, "ITEM_ID_3", "3"},
    {ITEM_ID_4, 0x05, 0x34, 0x34, "ITEM_ID_4", "4"},
    {ITEM_ID_5, 0x06, 0x35, 0x35, "ITEM_ID_5", "5"},
    {ITEM_ID_6, 0x07, 0x36, 0x36, "ITEM_ID_6", "6"},
    {ITEM_ID_7, 0x08, 0x37, 0x37, "ITEM_ID_7", "7"},
    {ITEM_ID_8, 0x09, 0x38, 0x38, "ITEM_ID_8", "8"},
    {ITEM_ID_9, 0x0A, 0x39, 0x39, "ITEM_ID_9", "9"},
    {ITEM_ID_0, 0x0B, 0x30, 0x30, "ITEM_ID_0", "0"},
    {ITEM_ID_MINUS, 0x0C, 0xBD, 0x2D, "ITEM_ID_MINUS", "MINUS"},
    {ITEM_ID_EQUALS, 0x0D, 0xBB, 0x3D, "ITEM_ID_EQUALS", "EQUALS"},
    {ITEM_ID_BACKSPACE, 0x0E, 0x08, 0x08, "ITEM_ID_BACKSPACE", "BACKSPACE"},
    {ITEM_ID_TAB, 0x0F, 0x09, 0x09, "ITEM_ID_TAB", "TAB"},
    {ITEM_ID_Q, 0x10, 0x51, 0x51, "ITEM_ID_Q", "Q"},
    {ITEM_ID_W, 0x11, 0x57, 0x57, "ITEM_ID_W", "W"},
    {ITEM_ID_E, 0x12, 0x45, 0x45, "ITEM_ID_E", "E"},
    {ITEM_ID_R, 0x13, 0x52, 0x52, "ITEM_ID_R", "R"},
    {ITEM_ID_T, 0x14, 0x54, 0x54, "ITEM_ID_T", "T"},
    {ITEM_ID_Y, 0x15, 0x59, 0x59, "ITEM_ID_Y", "Y"},
    {ITEM_ID_U, 0x16, 0x55, 0x55, "ITEM_ID_U", "U"},
    {ITEM_ID_I, 0x17, 0x49, 0x49, "ITEM_ID_I", "I"},
    {ITEM_ID_O, 0x18, 0x4F, 0x4F, "ITEM_ID_O", "O"},
    {ITEM_ID_P, 0x19, 0x50, 0x50, "ITEM_ID_P", "P"},
    {ITEM_ID_OPENBRACE, 0x1A, 0xDB, 0x5B, "ITEM_ID_OPENBRACE", "OPENBRACE"},
    {ITEM_ID_CLOSEBRACE, 0x1B, 0xDD, 0x5D, "ITEM_ID_CLOSEBRACE", "CLOSEBRACE"},
    {ITEM_ID_ENTER, 0x1C, 0x0D, 0x0D, "ITEM_ID_ENTER", "RETURN"},
    {ITEM_ID_LCONTROL, 0x1D, 0xA2, 0x00, "ITEM_ID_LCONTROL", "LCONTROL"},
    {ITEM_ID_A, 0x1E, 0x41, 0x41, "ITEM_ID_A", "A"},
    {ITEM_ID_S, 0x1F, 0x53, 0x53, "ITEM_ID_S", "S"},
    {ITEM_ID_D, 0x20, 0x44, 0x44, "ITEM_ID_D", "D"},
    {ITEM_ID_F, 0x21, 0x46, 0x46, "ITEM_ID_F", "F"},
    {ITEM_ID_G, 0x22, 0x47, 0x47, "ITEM_ID_G", "G"},
    {ITEM_ID_H, 0x23, 0x48, 0x48, "ITEM_ID_H", "H"},
    {ITEM_ID_J, 0x24, 0x4A, 0x4A, "ITEM_ID_J", "J"},
    {ITEM_ID_K, 0x25, 0x4B, 0x4B, "ITEM_ID_K", "K"},
    {ITEM_ID_L, 0x26, 0x4C, 0x4C, "ITEM_ID_L", "L"},
    {ITEM_ID_COLON, 0x27, 0xBA, 0x3B, "ITEM_ID_COLON", "COLON"},
    {ITEM_ID_QUOTE, 0x28, 0xDE, 0x27, "ITEM_ID_QUOTE", "QUOTE"},
    {ITEM_ID_TILDE, 0x29, 0xC0, 0x60, "ITEM_ID_TILDE", "TILDE"},
    {ITEM_ID_LSHIFT, 0x2A, 0xA0, 0x00, "ITEM_ID_LSHIFT", "LSHIFT"},
    {ITEM_ID_BACKSLASH, 0x2B, 0xDC, 0x5C, "ITEM_ID_BACKSLASH", "BACKSLASH"},
    {ITEM_ID_BACKSLASH2, 0x56, 0xE2, 0x3C, "ITEM_ID_BACKSLASH2", "BACKSLASH2"},
    {ITEM_ID_Z, 0x2C, 0x5A, 0x5A, "ITEM_ID_Z", "Z"},
    {ITEM_ID_X, 0x2D, 0x58, 0x58, "ITEM_ID_X", "X"},
    {ITEM_ID_C, 0x2E, 0x43, 0x43, "ITEM_ID_C", "C"},
    {ITEM_ID_V, 0x2F, 0x56, 0x56, "ITEM_ID_V", "V"},
    {ITEM_ID_B, 0x30, 0x42, 0x42, "ITEM_ID_B", "B"},
    {ITEM_ID_N, 0x31, 0x4E, 0x4E, "ITEM_ID_N", "N"},
    {ITEM_ID_M, 0x32, 0x4D, 0x4D, "ITEM_ID_M", "M"},
    {ITEM_ID_COMMA, 0x33, 0xBC, 0x2C, "ITEM_ID_COMMA", "COMMA"},
    {ITEM_ID_STOP, 0x34, 0xBE, 0x2E, "ITEM_ID_STOP", "STOP"},
    {ITEM_ID_SLASH, 0x35, 0xBF, 0x2F, "ITEM_ID_SLASH", "SLASH"},
    {ITEM_ID_RSHIFT, 0x36, 0xA1, 0x00, "ITEM_ID_RSHIFT", "RSHIFT"},
    {ITEM_ID_ASTERISK, 0x37, 0x6A, 0x2A, "ITEM_ID_ASTERISK", "ASTERISK"},
    {ITEM_ID_LALT, 0x38, 0xA4, 0x00, "ITEM_ID_LALT", "LALT"},
    {ITEM_ID_SPACE, 0x39, 0x20, 0x20, "ITEM_ID_SPACE", "SPACE"},
    {ITEM_ID_CAPSLOCK, 0x3A, 0x14, 0x00, "ITEM_ID_CAPSLOCK", "CAPSLOCK"},
    {ITEM_ID_F1, 0x3B, 0x70, 0x00, "ITEM_ID_F1", "F1"},
    {ITEM_ID_F2, 0x3C, 0x71, 0x00, "ITEM_ID_F2", "F2"},
    {ITEM_ID_F3, 0x3D, 0x72, 0x00, "ITEM_ID_F3", "F3"},
    {ITEM_ID_F4, 0x3E, 0x73, 0x00, "ITEM_ID_F4", "F4"},
    {ITEM_ID_F5, 0x3F, 0x74, 0x00, "ITEM_ID_F5", "F5"},
    {ITEM_ID_F6, 0x40, 0x75, 0x00, "ITEM_ID_F6", "F6"},
    {ITEM_ID_F7, 0x41, 0x76, 0x00, "ITEM_ID_F7", "F7"},
    {ITEM_ID_F8, 0x42, 0x77, 0x00, "ITEM_ID_F8", "F8"},
    {ITEM_ID_F9, 0x43, 0x78, 0x00, "ITEM_ID_F9", "F9"},
    {ITEM_ID_F10, 0x44, 0x79, 0x00, "ITEM_ID_F10", "F10"},
    {ITEM_ID_NUMLOCK, 0x45, 0x90, 0x00, "ITEM_ID_NUMLOCK", "NUMLOCK"},
    {ITEM_ID_SCRLOCK, 0x46, 0x91, 0x00, "ITEM_ID_SCRLOCK", "SCRLOCK"},
    {ITEM_ID_7_PAD, 0x47, 0x67, 0x00, "ITEM_ID_7_PAD", "7_PAD"},
    {ITEM_ID_8_PAD, 0x48, 0x68, 0x00, "ITEM_ID_8_PAD", "8_PAD"},
    {ITEM_ID_9_PAD, 0x49, 0x69, 0x00, "ITEM_ID_9_PAD", "9_PAD"},
    {ITEM_ID_MINUS_PAD, 0x4A, 0x6D, 0x00, "ITEM_ID_MINUS_PAD", "MINUS_PAD"},
    {ITEM_ID_4_PAD, 0x4B, 0x64, 0x00, "ITEM_ID_4_PAD", "4_PAD"},
    {ITEM_ID_5_PAD, 0x4C, 0x65, 0x00, "ITEM_ID_5_PAD", "5_PAD"},
    {ITEM_ID_6_PAD, 0x4D, 0x66, 0x00, "ITEM_ID_6_PAD", "6_PAD"},
    {ITEM_ID_PLUS_PAD, 0x4E, 0x6B, 0x00, "ITEM_ID_PLUS_PAD", "PLUS_PAD"},
    {ITEM_ID_1_PAD, 0x4F, 0x61, 0x00, "ITEM_ID_1_PAD", "1_PAD"},
    {ITEM_ID_2_PAD, 0x50, 0x62, 0x00, "ITEM_ID_2_PAD", "2_PAD"},
    {ITEM_ID_3_PAD, 0x51, 0x63, 0x00, "ITEM_ID_3_PAD", "3_PAD"},
    {ITEM_ID_0_PAD, 0x52, 0x60, 0x00, "ITEM_ID_0_PAD", "0_PAD"},
    {ITEM_ID_DEL_PAD, 0x53, 0x6E, 0x00, "ITEM_ID_DEL_PAD", "DEL_PAD"},
    {ITEM_ID_F11, 0x57, 0x7A, 0x00, "ITEM_ID_F11", "F11"},
    {ITEM_ID_F12, 0x58, 0x7B, 0x00, "ITEM_ID_F12", "F12"},
    {ITEM_ID_F13, 0x64, 0x7C, 0x00, "ITEM_ID_F13", "F13"},
    {ITEM_ID_F14, 0x65, 0x7D, 0x00, "ITEM_ID_F14", "F14"},
    {ITEM_ID_F15, 0x66, 0x7E, 0x00, "ITEM_ID_F15", "F15"},
    {ITEM_ID_ENTER_PAD, 0x9C, 0x0D, 0x00, "ITEM_ID_ENTER_PAD", "ENTER_PAD"},
    {ITEM_ID_RCONTROL, 0x9D, 0xA3, 0x00, "ITEM_ID_RCONTROL", "RCONTROL"},
    {ITEM_ID_SLASH_PAD, 0xB5, 0x6F, 0x00, "ITEM_ID_SLASH_PAD", "SLASH_PAD"},
    {ITEM_ID_PRTSCR, 0xB7, 0x00, 0x00, "ITEM_ID_PRTSCR", "PRTSCR"},
    {ITEM_ID_RALT, 0xB8, 0xA5, 0x00, "ITEM_ID_RALT", "RALT"},
    {ITEM_ID_HOME, 0xC7, 0x24, 0x00, "ITEM_ID_HOME", "HOME"},
    {ITEM_ID_UP, 0xC8, 0x26, 0x00, "ITEM_ID_UP", "UP"},
    {ITEM_ID_PGUP, 0xC9, 0x21, 0x00, "ITEM_ID_PGUP", "PGUP"},
    {ITEM_ID_LEFT, 0xCB, 0x25, 0x00, "ITEM_ID_LEFT", "LEFT"},
    {ITEM_ID_RIGHT, 0xCD, 0x27, 0x00, "ITEM_ID_RIGHT", "RIGHT"},
    {ITEM_ID_END, 0xCF, 0x23, 0x00, "ITEM_ID_END", "END"},
    {ITEM_ID_DOWN, 0xD0, 0x28, 0x00, "ITEM_ID_DOWN", "DOWN"},
    {ITEM_ID_PGDN, 0xD1, 0x22, 0x00, "ITEM_ID_PGDN", "PGDN"},
    {ITEM_ID_INSERT, 0xD2, 0x2D, 0x00, "ITEM_ID_INSERT", "INSERT"},
    {ITEM_ID_DEL, 0xD3, 0x2E, 0x00, "ITEM_ID_DEL", "DELETE"},
    {ITEM_ID_LWIN, 0xDB, 0x5B, 0x00, "ITEM_ID_LWIN", "LWIN"},
    {ITEM_ID_RWIN, 0xDC, 0x5C, 0x00, "ITEM_ID_RWIN", "RWIN"},
    {ITEM_ID_MENU, 0xDD, 0x5D, 0x00, "ITEM_ID_MENU", "MENU"},
    {ITEM_ID_PAUSE, 0xC5, 0x13, 0x00, "ITEM_ID_PAUSE", "PAUSE"},
    {ITEM_ID_CANCEL, 0x00, 0x00, 0x00, "ITEM_ID_CANCEL", "CANCEL"},
    {ITEM_ID_BS_PAD, 0x00, 0x00, 0x00, "ITEM_ID_BS_PAD", "BS_PAD"},
    {ITEM_ID_TAB_PAD, 0x00, 0x00, 0x00, "ITEM_ID_TAB_PAD", "TAB_PAD"},
    {ITEM_ID_00_PAD, 0x00, 0x00, 0x00, "ITEM_ID_00_PAD", "00_PAD"},
    {ITEM_ID_000_PAD, 0x00, 0x00, 0x00, "ITEM_ID_000_PAD", "000_PAD"},
    {ITEM_ID_COMMA_PAD, 0xB3, 0x00, 0x00, "ITEM_ID_COMMA_PAD", "COMMA_PAD"},
    {ITEM_ID_EQUALS_PAD, 0x8D, 0x00, 0x00, "ITEM_ID_EQUALS_PAD", "EQUALS_PAD"},
    {ITEM_ID_OTHER_SWITCH, 0xA0, 0xAD, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xAE, 0xAE, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xB0, 0xAF, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xB2, 0xAC, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xE5, 0xAA, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xE6, 0xAB, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xE7, 0xA8, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xE8, 0xA9, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xE9, 0xA7, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xEA, 0xA6, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xEC, 0xB4, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_OTHER_SWITCH, 0xED, 0xB5, 0x00, "ITEM_ID_OTHER_SWITCH", "OTHER_SWITCH"},
    {ITEM_ID_INVALID, 0x01, 0x00, 0x00, "ITEM_ID_INVALID", "INVALID"},
};

// The header declares the array without a bound, so other sources cannot take its size; the count
// has to be computed here, after the rows. It follows the initialiser by itself when a row is
// added or removed.
unsigned int const keyboard_trans_table::s_default_table_size = std::size(s_default_table);

// m_owned stays null here, so destroying the table frees nothing: the built-in rows are static
// data.
keyboard_trans_table::keyboard_trans_table() : m_table(s_default_table), m_table_size(s_default_table_size) {}

// Takes ownership of the array. The initialisers rely on the header declaring m_owned before
// m_table and m_table_size, since members are set in declaration order; moved after them, it would
// still be unset when they read it. They use m_owned and not the parameter, which is null after
// the move. A null array forces the row count to 0, so the look-ups run no step and report a miss.
// Otherwise the size is taken as given and must not exceed the rows in the array.
keyboard_trans_table::keyboard_trans_table(std::unique_ptr<key_trans_entry[]> table, unsigned int size)
    : m_owned(std::move(table)), m_table(m_owned.get()), m_table_size(m_owned ? size : 0)
{
}

keyboard_trans_table &keyboard_trans_table::instance()
{
    // Built by the first call, and the language makes that safe when several threads arrive
    // together. Later calls return the same object.
    static keyboard_trans_table table;
    return table;
}

// Compares whole tokens, case included, and does not look at the UI names: "ITEM_ID_ESC" gives 0,
// "ITEM_ID_1" gives 1, while "ESCAPE" and "item_id_esc" give -1 with the built-in rows.
int keyboard_trans_table::lookup_zelk_index(std::string_view token) const noexcept
{
    // The null test must come first: a row in a supplied array may have no token, and comparing a
    // string_view with a null pointer is undefined.
    for (unsigned int i = 0; i < m_table_size; ++i)
        if (m_table[i].zelk_token && token == m_table[i].zelk_token)
            return int(i);
    return -1;
}

// The text "ITEM_ID_INVALID" matches the last built-in row and so gives the same answer as an
// unknown token. A caller that must tell the two apart needs lookup_zelk_index.
input_item_id keyboard_trans_table::lookup_zelk_code(std::string_view token) const noexcept
{
    int const index = lookup_zelk_index(token);
    // The index is tested before it is used, since -1 would read ahead of the first row.
    return index < 0 ? ITEM_ID_INVALID : m_table[index].zelk_key;
}

// Extended keys differ from their plain twins by bit 7: 0x1C gives ITEM_ID_ENTER, and 0x1C + 0x80
// = 0x9C gives ITEM_ID_ENTER_PAD. The caller has to set that bit before asking.
input_item_id keyboard_trans_table::map_di_scancode_to_itemid(int scancode) const noexcept
{
    // Row order matters here. Code 0x01 stands in both the first row and the last, and gives
    // ITEM_ID_ESC only because that row comes first. Code 0 is not refused: it gives
    // ITEM_ID_CANCEL, the first row that has it.
    for (unsigned int i = 0; i < m_table_size; ++i)
        if (m_table[i].scan_code == scancode)
            return m_table[i].zelk_key;
    // Some rows carry this id themselves, such as the one for 0xA0, so the result does not tell
    // whether the code was listed.
    return ITEM_ID_OTHER_SWITCH;
}

// Not a one-to-one mapping: ITEM_ID_ENTER and ITEM_ID_ENTER_PAD both give 0x0D, so the virtual key
// alone cannot lead back to the item.
int keyboard_trans_table::vkey_for_zelk_code(input_code code) const noexcept
{
    // The rows describe keyboard switches alone, so a code of another device or item class is
    // turned away before its item id can match a row by number.
    if (code.device_class() != DEVICE_CLASS_KEYBOARD || code.item_class() != ITEM_CLASS_SWITCH)
        return 0;
    input_item_id const id = code.item_id();
    // Among the rows that share ITEM_ID_OTHER_SWITCH the first one answers, so that id gives 0xAD
    // whichever key was meant.
    for (unsigned int i = 0; i < m_table_size; ++i)
        if (m_table[i].zelk_key == id)
            return m_table[i].virtual_key;
    // Also what a matching row with no virtual key returns, ITEM_ID_PRTSCR for one, so 0 means
    // that there is no key to use and not that the item is unknown.
    return 0;
}
