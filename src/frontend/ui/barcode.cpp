#include "barcode.h"

#include "typeahead.h"
#include "utils.h"

#include "emu/ioport.h"
#include "lib/util/language.h"
#include "lib/util/unicode.h"

#include <cstdint>
#include <limits>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

void *const NEW_BARCODE_REF = item_ref(1);
void *const ENTER_CODE_REF = item_ref(2);
void *const DEVICE_REF = item_ref(3);

} // namespace

menu_barcode_reader::menu_barcode_reader(zelk_ui_manager &ui, render_container &container,
                                         barcode_reader_device *device)
    : menu_device_control<barcode_reader_device>(ui, container, device)
{
    set_title(lang_translate("Barcode Reader"));
    set_proc_flags(PF_LRREPEAT);
}

menu_barcode_reader::~menu_barcode_reader() = default;

void menu_barcode_reader::populate()
{
    if (!m_device)
        return;
    char const *tag = m_device->tag();
    if (*tag == ':')
        ++tag;
    item_append(current_display_name(), std::string(tag), current_arrow_flags(), DEVICE_REF);
    item_append(std::string(lang_translate("New Barcode:")), std::string(m_code), 0, NEW_BARCODE_REF);
    item_append(std::string(lang_translate("Enter Code")), std::string(), 0, ENTER_CODE_REF);
    item_append(menu_item_type::separator);
}

// Typing changes the row in place; the menu is not rebuilt.
void menu_barcode_reader::show_code()
{
    if (menu_item *const item = selected_item())
        item->set_subtext(m_code);
}

void menu_barcode_reader::handle(event const *ev)
{
    if (!ev)
        return;
    if (ev->item_ref == DEVICE_REF)
    {
        if ((ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT) && step_device(ev->key))
            reset(reset_options::keep_position);
        return;
    }
    if (ev->item_ref == ENTER_CODE_REF)
    {
        if (ev->key != IPT_UI_SELECT)
            return;
        std::size_t const length = m_code.size();
        if (length == 8 || length == 12 || length == 13)
        {
            m_device->write_code(m_code.c_str(), int(length));
            m_code.clear();
            reset(reset_options::keep_position);
        }
        else
        {
            ui().popup_time_string(5, util::string_format("%s", lang_translate("Barcode length invalid!")));
        }
        return;
    }
    if (selected_ref() != NEW_BARCODE_REF)
        return;
    switch (ev->key)
    {
    case IPT_UI_CLEAR:
        m_code.clear();
        reset(reset_options::keep_position);
        break;
    case IPT_SPECIAL:
        if (ev->character == 8 || ev->character == 127)
        {
            if (erase_last_char(m_code))
                show_code();
        }
        else if (ev->character > 31 && uchar_is_digit(ev->character))
        {
            m_code.push_back(char(ev->character));
            show_code();
        }
        break;
    case IPT_UI_PASTE:
        if (paste_text(m_code, std::numeric_limits<std::size_t>::max(), uchar_is_digit))
            show_code();
        break;
    default:
        break;
    }
}

} // namespace ui
