/*
 * Checks the built-in keyboard translation table row by row and through its lookups from token,
 * scan code and input code. The first test compares each row's token, id and display name with one
 * another and with the core's names; the next three give the lookups matching and non-matching
 * keys and fix what a miss returns. The last test builds tables of its own, to show that a lookup
 * searches the object it is called on and not the shared instance.
 */
#include "osd/modules/keytrans.h"

#include "emu/input.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// Works on its own copy. Both names in a comparison pass through it, so a difference in
// underscores alone does not count.
std::string without_underscores(std::string text)
{
    std::erase(text, '_');
    return text;
}

TEST(KeyTransTable, EveryTokenNamesItsOwnItemId)
{
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    ASSERT_EQ(table.size(), 128u);
    int other = 0;
    int unnamed = 0;
    std::set<int> ids;
    for (unsigned int i = 0; i < table.size(); ++i)
    {
        key_trans_entry const &row = table[i];
        std::string const token = row.zelk_token;
        SCOPED_TRACE(token);
        // rfind() from position 0 can match only at the front, which makes this a prefix test. The
        // prefix is 8 characters long, hence substr(8) below.
        ASSERT_EQ(token.rfind("ITEM_ID_", 0), 0u);
        std::string const name = token.substr(8);
        // These rows share one id and one token, so they skip the uniqueness and lookup checks: a
        // lookup finds the first of them, at 115, and not row i.
        if (row.zelk_key == ITEM_ID_OTHER_SWITCH)
        {
            ++other;
            EXPECT_EQ(name, "OTHER_SWITCH");
            continue;
        }
        if (row.zelk_key == ITEM_ID_INVALID)
        {
            EXPECT_EQ(i, table.size() - 1);
            EXPECT_EQ(name, "INVALID");
            continue;
        }
        // The core's own name of the id, which writes "7_PAD" as "7PAD" (a few ids have none).
        if (char const *const core_name = input_manager::standard_token(row.zelk_key))
            EXPECT_EQ(without_underscores(name), without_underscores(core_name));
        else
            ++unnamed;
        // insert() reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(row.zelk_key).second) << "a second row for the id";
        EXPECT_EQ(table.lookup_zelk_code(token), row.zelk_key);
        EXPECT_EQ(table.lookup_zelk_index(token), int(i));
        // The display name repeats the end of the token except for three keys that are spelled
        // differently.
        char const *const ui = name == "ESC"     ? "ESCAPE"
                               : name == "ENTER" ? "RETURN"
                               : name == "DEL"   ? "DELETE"
                                                 : name.c_str();
        EXPECT_STREQ(row.ui_name, ui);
    }
    // The counts add up to the table: 115 distinct ids, 12 OTHER_SWITCH rows and the closing
    // INVALID row make 128.
    EXPECT_EQ(other, 12);
    EXPECT_EQ(ids.size(), 115u);
    // A loose bound that allows for a few ids without a core name but keeps the name comparison
    // from being skipped for the bulk of the rows.
    EXPECT_LT(unnamed, 10);
}

// Wrong case, a missing prefix, a bare prefix and a trailing space are all misses, which give
// ITEM_ID_INVALID and index -1.
TEST(KeyTransTable, TokenLookupsAreExact)
{
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    struct token_case
    {
        char const *token;
        input_item_id id;
        int index;
    };
    // ITEM_ID_INVALID is itself a row, so its code looks the same as a miss; only the index, 127
    // against -1, tells them apart.
    token_case const cases[] = {
        {"ITEM_ID_ESC", ITEM_ID_ESC, 0},           {"ITEM_ID_SCRLOCK", ITEM_ID_SCRLOCK, 70},
        {"ITEM_ID_scrlock", ITEM_ID_INVALID, -1},  {"SCRLOCK", ITEM_ID_INVALID, -1},
        {"ITEM_ID_", ITEM_ID_INVALID, -1},         {"", ITEM_ID_INVALID, -1},
        {"ITEM_ID_ESC ", ITEM_ID_INVALID, -1},     {"ITEM_ID_OTHER_SWITCH", ITEM_ID_OTHER_SWITCH, 115},
        {"ITEM_ID_INVALID", ITEM_ID_INVALID, 127},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(table.lookup_zelk_code(c.token), c.id);
        EXPECT_EQ(table.lookup_zelk_index(c.token), c.index);
    }
}

// A scan code that no row carries, -1 included, gives OTHER_SWITCH and not INVALID, unlike a
// failed token lookup.
TEST(KeyTransTable, ScanCodesTakeTheFirstRowElseOtherSwitch)
{
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    std::pair<int, input_item_id> const cases[] = {
        {0x00, ITEM_ID_CANCEL},       {0x01, ITEM_ID_ESC},          {0x1C, ITEM_ID_ENTER},
        {0x9C, ITEM_ID_ENTER_PAD},    {0xC8, ITEM_ID_UP},           {0xA0, ITEM_ID_OTHER_SWITCH},
        {0x54, ITEM_ID_OTHER_SWITCH}, {0x59, ITEM_ID_OTHER_SWITCH}, {0x70, ITEM_ID_OTHER_SWITCH},
        {-1, ITEM_ID_OTHER_SWITCH},   {0x56, ITEM_ID_BACKSLASH2},
    };
    for (auto const &[scan, id] : cases)
        EXPECT_EQ(table.map_di_scancode_to_itemid(scan), id) << std::hex << scan;
}

TEST(KeyTransTable, VirtualKeysOnlyForKeyboardSwitches)
{
    keyboard_trans_table const &table = keyboard_trans_table::instance();
    // Builds a code for a keyboard switch on device 0 unless told otherwise, so the refused cases
    // below can change one property at a time.
    auto const key = [](input_item_id id, input_device_class devclass = DEVICE_CLASS_KEYBOARD,
                        input_item_class itemclass = ITEM_CLASS_SWITCH)
    { return input_code(devclass, 0, itemclass, ITEM_MODIFIER_NONE, id); };
    EXPECT_EQ(table.vkey_for_zelk_code(key(ITEM_ID_ESC)), 0x1B);
    EXPECT_EQ(table.vkey_for_zelk_code(key(ITEM_ID_A)), 0x41);
    EXPECT_EQ(table.vkey_for_zelk_code(key(ITEM_ID_F12)), 0x7B);
    // Device index 3 instead of 0: the index plays no part in the result.
    EXPECT_EQ(table.vkey_for_zelk_code(
                  input_code(DEVICE_CLASS_KEYBOARD, 3, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_RCONTROL)),
              0xA3);
    // Keyboard switches without a virtual key give 0, the same answer as a wrong device or item
    // class, so a caller must take 0 to mean no key.
    for (input_item_id const id : {ITEM_ID_PRTSCR, ITEM_ID_CANCEL, ITEM_ID_BS_PAD, ITEM_ID_TAB_PAD, ITEM_ID_00_PAD,
                                   ITEM_ID_000_PAD, ITEM_ID_COMMA_PAD, ITEM_ID_EQUALS_PAD, ITEM_ID_F20})
        EXPECT_EQ(table.vkey_for_zelk_code(key(id)), 0) << id;
    EXPECT_EQ(table.vkey_for_zelk_code(key(ITEM_ID_ESC, DEVICE_CLASS_MOUSE)), 0);
    EXPECT_EQ(table.vkey_for_zelk_code(key(ITEM_ID_ESC, DEVICE_CLASS_KEYBOARD, ITEM_CLASS_ABSOLUTE)), 0);
    EXPECT_EQ(table.vkey_for_zelk_code(input_code()), 0);
}

TEST(KeyTransTable, AnOwnedTableIsSearchedInstead)
{
    auto rows = std::make_unique<key_trans_entry[]>(2);
    // Both rows carry scan code 0x10, so the lookup below has to settle on the first, Q.
    rows[0] = {ITEM_ID_Q, 0x10, 0x51, 'q', "ITEM_ID_Q", "Q"};
    rows[1] = {ITEM_ID_W, 0x10, 0x57, 'w', "ITEM_ID_W", "W"};
    // Ownership of the array moves into the table, and rows is null from here on.
    keyboard_trans_table const table(std::move(rows), 2);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.map_di_scancode_to_itemid(0x10), ITEM_ID_Q);
    EXPECT_EQ(table.lookup_zelk_code("ITEM_ID_W"), ITEM_ID_W);
    // ESC is in the built-in table but not in this one, so a miss does not fall back to the shared
    // instance.
    EXPECT_EQ(table.lookup_zelk_code("ITEM_ID_ESC"), ITEM_ID_INVALID);
    // A null array must count as size 0 whatever length is passed; otherwise a search would walk
    // five rows that do not exist.
    keyboard_trans_table const empty(nullptr, 5);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.lookup_zelk_index("ITEM_ID_Q"), -1);
}

} // namespace
