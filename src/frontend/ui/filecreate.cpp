/*
 * Small question menus that share one pattern. populate() builds rows whose item references
 * identify the choices, and handle() turns a select event back into an answer, stores it through a
 * reference or pointer taken by the constructor, and pops the menu. The caller's variables must
 * therefore outlive the menu. The name question also keeps state of its own: it edits a private
 * copy of the name across rebuilds and copies it to the caller once it is accepted.
 */
#include "filecreate.h"

#include "typeahead.h"
#include "utils.h"

#include "lib/util/filename.h"
#include "formats/flopimg.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "lib/osdcore/osdfile.h"
#include "lib/util/strformat.h"

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// handle() tells rows apart by these references alone, so they must differ within one menu.
void *const NAME_REF = item_ref(1);
void *const CREATE_REF = item_ref(2);
void *const NO_REF = item_ref(4);
void *const YES_REF = item_ref(5);

// Passed to paste_text() as its filter, so pasted text meets the same host rule that handle()
// applies to typed characters.
bool valid_name_char(char32_t ch)
{
    return osd_is_valid_filename_char(ch);
}

} // namespace

menu_file_create::menu_file_create(zelk_ui_manager &ui, render_container &container, device_image_interface *image,
                                   std::string &directory, std::string &file, bool &accepted)
    : menu(ui, container), m_accepted(accepted), m_directory(directory), m_file(file)
{
    (void)image;
    // Acceptance is assumed from the start and only a cancel event withdraws it, so the flag means
    // nothing until the menu has closed.
    m_accepted = true;
    m_name.reserve(1024);
    m_name = core_filename_extract_base(m_file);
    // A suggested name of more than 255 bytes is dropped whole rather than cut, and the field
    // starts empty.
    if (m_name.size() > MAX_NAME)
        m_name.clear();
}

menu_file_create::~menu_file_create() = default;

bool menu_file_create::name_selected() noexcept
{
    return selected_ref() == NAME_REF;
}

// The name with a typing cursor while its row is selected.
std::string menu_file_create::shown_name() noexcept
{
    // The underscore goes onto a temporary copy, so the cursor does not become part of the stored
    // name.
    return name_selected() ? m_name + "_" : m_name;
}

void menu_file_create::populate()
{
    // The row starts with the bare name; the next handle() call adds the cursor if the row is
    // selected.
    item_append(std::string(lang_translate("New Image Name:")), std::string(m_name), 0, NAME_REF);
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("Create")), std::string(), 0, CREATE_REF);
}

void menu_file_create::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    // Makes room above the rows for the folder box that custom_render() draws: one text line and
    // three vertical borders.
    set_custom_space(m_line_h + 3.0f * m_border_y, 0.0f);
}

void menu_file_create::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref;
    extra_text_render(top, bottom, x1, y1, x2, y2, m_directory, std::string_view());
}

void menu_file_create::handle(event const *ev)
{
    // Called every frame: the name row shows its cursor only while selected.
    for (menu_item &item : m_items)
        if (item.ref() == NAME_REF)
        {
            std::string shown = shown_name();
            // Comparing first means the row is touched only when its text really differs, not on
            // every frame.
            if (item.subtext() != shown)
                item.set_subtext(std::move(shown));
        }
    if (!ev)
        return;
    switch (ev->key)
    {
    case IPT_UI_SELECT:
        if (ev->item_ref == NAME_REF || ev->item_ref == CREATE_REF)
        {
            // The first dot must exist and must not be the last character. "disk.img" has its dot
            // at 4 of 8 characters and passes; "disk." has it at 4 of 5 and is refused, as is
            // "disk". An empty name has no dot, so the size() - 1 test is not reached.
            std::string::size_type const dot = m_name.find('.');
            if (dot == std::string::npos || dot == m_name.size() - 1)
            {
                ui().popup_time_string(1,
                                       util::string_format("%s", lang_translate("Please enter a file extension too")));
            }
            else
            {
                // The caller's file name stays untouched until this point. The accepted flag is
                // already true and needs no write.
                m_file = m_name;
                stack_pop();
            }
        }
        break;
    case IPT_UI_CANCEL:
        // Only the flag changes here; this case does not pop the menu itself.
        m_accepted = false;
        break;
    case IPT_UI_PASTE:
        if (name_selected() && paste_text(m_name, MAX_NAME, valid_name_char))
            reset(reset_options::keep_position);
        break;
    case IPT_SPECIAL:
        if (!name_selected())
            break;
        // Backspace (8) and delete (127) both remove the last character, as the cursor is always
        // at the end of the name.
        if (ev->character == 8 || ev->character == 127)
        {
            if (erase_last_char(m_name))
                reset(reset_options::keep_position);
        }
        else if (ev->character > 31 && osd_is_valid_filename_char(ev->character))
        {
            // The character is added to a copy because it may take several bytes. With 254 bytes
            // stored, a two-byte character would make 256, over the limit, so the copy is
            // discarded and the name stays whole.
            std::string added = m_name;
            if (append_char(added, ev->character) && added.size() <= MAX_NAME)
            {
                m_name = std::move(added);
                reset(reset_options::keep_position);
            }
        }
        break;
    default:
        break;
    }
}

// The pointer is written at once and so must not be null. Starting from false makes leaving the
// menu by any other way count as No.
menu_confirm_save_as::menu_confirm_save_as(zelk_ui_manager &ui, render_container &container, bool *yes)
    : menu(ui, container), m_yes(yes)
{
    *m_yes = false;
}

menu_confirm_save_as::~menu_confirm_save_as() = default;

void menu_confirm_save_as::populate()
{
    item_append(std::string(lang_translate("File Already Exists - Override?")), ITEM_DISABLED, nullptr);
    item_append(menu_item_type::separator);
    item_append(std::string(lang_translate("No")), 0, NO_REF);
    item_append(std::string(lang_translate("Yes")), 0, YES_REF);
}

void menu_confirm_save_as::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT)
        return;
    // No needs no branch: the constructor has already stored false.
    if (ev->item_ref == YES_REF)
        *m_yes = true;
    stack_pop();
}

menu_select_rw::menu_select_rw(zelk_ui_manager &ui, render_container &container, bool can_in_place, int &result)
    : menu(ui, container), m_can_in_place(can_in_place), m_result(result)
{
}

menu_select_rw::~menu_select_rw() = default;

void menu_select_rw::populate()
{
    item_append(std::string(lang_translate("Select access mode")), ITEM_DISABLED, nullptr);
    // The enum value itself serves as the row's reference, so handle() needs no lookup:
    // RW_WRITE_OTHER is 0x3002 and is read back as 0x3002.
    item_append(std::string(lang_translate("Read-only")), 0, itemref_from_result(RW_READ_ONLY));
    if (m_can_in_place)
        item_append(std::string(lang_translate("Read-write")), 0, itemref_from_result(RW_READ_WRITE));
    item_append(std::string(lang_translate("Read this image, write to another image")), 0,
                itemref_from_result(RW_WRITE_OTHER));
    item_append(std::string(lang_translate("Read this image, write to diff")), 0, itemref_from_result(RW_WRITE_DIFF));
}

void menu_select_rw::handle(event const *ev)
{
    // The title row has a null reference; without this test it could be stored as an answer of 0.
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    m_result = result_from_itemref(ev->item_ref);
    stack_pop();
}

// The list is copied but the formats it points to are not, so they must outlive the menu.
menu_select_format::menu_select_format(zelk_ui_manager &ui, render_container &container,
                                       std::vector<floppy_image_format_t const *> const &formats, int matching,
                                       floppy_image_format_t const **result)
    : menu(ui, container), m_formats(formats), m_matching(matching), m_result(result)
{
}

menu_select_format::~menu_select_format() = default;

void menu_select_format::populate()
{
    item_append(std::string(lang_translate("Select image format")), ITEM_DISABLED, nullptr);
    for (std::size_t i = 0; i < m_formats.size(); ++i)
    {
        floppy_image_format_t const *const format = m_formats[i];
        // Divides the first m_matching formats from the rest: with 2 of 5, the separator comes
        // before index 2. At 0, or when the count equals the list size, there is none.
        if (m_matching > 0 && i == std::size_t(m_matching))
            item_append(menu_item_type::separator);
        item_append(std::string(format->description()), std::string(format->name()), 0,
                    const_cast<floppy_image_format_t *>(format));
    }
}

void menu_select_format::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    *m_result = static_cast<floppy_image_format_t const *>(ev->item_ref);
    stack_pop();
}

menu_select_floppy_init::menu_select_floppy_init(
    zelk_ui_manager &ui, render_container &container,
    std::vector<std::reference_wrapper<floppy_image_device::fs_info const>> &&contents, int *result)
    : menu(ui, container), m_contents(std::move(contents)), m_result(result)
{
}

menu_select_floppy_init::~menu_select_floppy_init() = default;

void menu_select_floppy_init::populate()
{
    item_append(std::string(lang_translate("Select initial contents")), ITEM_DISABLED, nullptr);
    for (std::size_t i = 0; i < m_contents.size(); ++i)
    {
        floppy_image_device::fs_info const &entry = m_contents[i].get();
        // Null texts become empty ones, since a std::string must not be built from a null pointer.
        item_append(std::string(entry.m_description ? entry.m_description : ""),
                    std::string(entry.m_name ? entry.m_name : ""), 0, reinterpret_cast<void *>(i));
    }
}

void menu_select_floppy_init::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item)
        return;
    // The answer is the row's position: the first entry's reference is null like the title's.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (&m_items[i] == ev->item)
        {
            // Row 0 is the title, so row 1 answers 0. With three entries, rows 1 to 3 give 0 to 2
            // and any later row is ignored.
            if (i == 0 || i > m_contents.size())
                return;
            *m_result = int(i - 1);
            stack_pop();
            return;
        }
}

} // namespace ui
