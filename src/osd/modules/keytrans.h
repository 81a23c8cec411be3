// The host's key translation table: between the keyboard's scan codes and virtual keys and the
// core's item ids, with each key's token ("ITEM_ID_" and its name) and UI name.
#ifndef ZELK_OSD_MODULES_KEYTRANS_H
#define ZELK_OSD_MODULES_KEYTRANS_H

#include "lib/osdcore/inputcode.h"

#include <cstdint>
#include <memory>
#include <string_view>

struct key_trans_entry
{
    input_item_id zelk_key;
    int scan_code;            // the DirectInput key code; bit 7 marks extended keys
    std::uint8_t virtual_key; // the Windows virtual-key code
    std::uint8_t character;   // the key's character, 0 when none
    char const *zelk_token;   // "ITEM_ID_ESC"
    char const *ui_name;      // "ESCAPE"
};

class keyboard_trans_table
{
public:
    // The built-in rows.
    keyboard_trans_table();
    keyboard_trans_table(std::unique_ptr<key_trans_entry[]> table, unsigned int size);
    keyboard_trans_table(keyboard_trans_table const &) = delete;
    keyboard_trans_table &operator=(keyboard_trans_table const &) = delete;

    // The process-wide table, of the built-in rows.
    static keyboard_trans_table &instance();

    // Every look-up goes from the first row, and the first match wins.
    // The row whose token is exactly the text, or -1.
    int lookup_zelk_index(std::string_view token) const noexcept;
    // That row's item id, or ITEM_ID_INVALID.
    input_item_id lookup_zelk_code(std::string_view token) const noexcept;
    // The first row with the scan code's item id, or ITEM_ID_OTHER_SWITCH.
    input_item_id map_di_scancode_to_itemid(int scancode) const noexcept;
    // For a keyboard switch code, the virtual key of the first row with its item id; else 0.
    int vkey_for_zelk_code(input_code code) const noexcept;

    unsigned int size() const noexcept { return m_table_size; }
    key_trans_entry const &operator[](unsigned int i) const noexcept { return m_table[i]; }

    static key_trans_entry const s_default_table[];
    static unsigned int const s_default_table_size;

private:
    std::unique_ptr<key_trans_entry[]> m_owned;
    key_trans_entry const *m_table;
    unsigned int m_table_size;
};

#endif
