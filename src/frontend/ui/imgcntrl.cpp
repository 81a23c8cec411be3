/*
 * Walks through mounting, creating or unloading an image as a state machine over m_state. A step
 * pushes a chooser, hands it a member to write its answer to, and sets the state that will read
 * that answer once the chooser has popped. Steps that need no answer chain on through go(), whose
 * call to menu_activated() is virtual, so base-class code also reaches the states the floppy class
 * handles. The base class acts as soon as a file, name or part is settled. The floppy class
 * gathers paths, format and contents in members first, then hands them to do_load_create()
 * together.
 */
#include "imgcntrl.h"

#include "filecreate.h"
#include "filesel.h"
#include "swlist.h"

#include "frontend/audit.h"

#include "emu/diimage.h"
#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "formats/flopimg.h"
#include "formats/fsmgr.h"
#include "emu/image.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"
#include "lib/util/strformat.h"
#include "lib/util/zippath.h"

#include <functional>
#include <vector>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

// What is mounted decides the first step. A software item with its part record starts at the part
// chooser; everything else starts at the file selector, opened on the directory of the mounted
// file if there is one.
menu_control_device_image::menu_control_device_image(zelk_ui_manager &ui, render_container &container,
                                                     device_image_interface &image)
    : menu(ui, container), m_state(CHOOSING_FILE), m_image(image)
{
    // The name may be null or empty. The lookup is then skipped and m_software_list stays null,
    // which OTHER_PART_CHOSEN checks before it loads a part.
    char const *const list_name = m_image.software_list_name();
    if (list_name && *list_name)
        m_software_list = software_list_device::find_by_name(machine().config(), list_name);
    m_software_item = m_image.software_entry();
    m_software_part = m_image.part_entry();

    auto const working_directory = [this]()
    {
        m_directory = m_image.working_directory();
        if (m_directory.empty())
        {
            // The fallback is stored back in the device, so the next menu opened on it starts from
            // the same directory.
            m_directory = machine().image().setup_working_directory();
            m_image.set_working_directory(m_directory);
        }
    };
    // An item without a mounted part record has nothing to offer parts from: the file selector.
    if (m_software_item && m_software_part)
    {
        m_state = CHOOSING_OTHER_PART;
        working_directory();
        return;
    }
    if (m_image.filename())
    {
        m_file = m_image.filename();
        m_directory = util::zippath_parent(m_file);
    }
    else
        working_directory();
    util::zippath_directory::ptr folder;
    // open() returns an error code, so the branch runs on failure: a directory that cannot be
    // opened is replaced by the full path of the current one. The opened folder serves only as a
    // probe and is dropped on return.
    if (util::zippath_directory::open(m_directory, folder))
        osd_get_full_path(m_directory, ".");
}

menu_control_device_image::~menu_control_device_image() = default;

void menu_control_device_image::populate()
{
    // Reaching this means a step neither pushed a chooser nor popped the menu. A newly added state
    // has to do one of the two, directly or through go().
    throw emu_fatalerror("menu_control_device_image::populate: Shouldn't get here!");
}

void menu_control_device_image::handle(event const *ev)
{
    (void)ev;
    throw emu_fatalerror("menu_control_device_image::handle: Shouldn't get here!");
}

// Used both for a plain new file and for writing a loaded floppy to another file. Both continue at
// NAME_ENTERED, so both get the same overwrite check.
void menu_control_device_image::push_file_create()
{
    stack_push(std::make_unique<menu_file_create>(ui(), container(), &m_image, m_directory, m_file, m_name_accepted));
    m_state = NAME_ENTERED;
}

// Sorts the target path into three outcomes. Nothing there gives can_create alone, a regular file
// gives can_create with need_confirm, and a directory or other object gives neither and shows a
// message, after which the caller returns to the file selector.
void menu_control_device_image::test_create(bool &can_create, bool &need_confirm)
{
    std::string const path = util::zippath_combine(m_directory, m_file);
    std::unique_ptr<osd::directory::entry> const entry = osd_stat(path);
    can_create = false;
    need_confirm = false;
    if (!entry || entry->type == osd::directory::entry::entry_type::NONE)
        can_create = true;
    else if (entry->type == osd::directory::entry::entry_type::FILE)
        can_create = need_confirm = true;
    else if (entry->type == osd::directory::entry::entry_type::DIR)
        ui().popup_time_string(5, util::string_format("%s", lang_translate("Cannot save over directory")));
    else if (entry->type == osd::directory::entry::entry_type::OTHER)
        ui().popup_time_string(5, osd::not_regular_message(path));
}

// Needs the list, item and part pointers set, since it dereferences all three. It audits the item
// before loading, and ends by either popping the menu or moving on to the item chooser, so callers
// must do nothing more afterwards.
void menu_control_device_image::load_software_part()
{
    // The parts are joined as list:item:part, so list "carts", item "maze" and part "cart1" give
    // "carts:maze:cart1".
    std::string const identifier = util::string_format("%s:%s:%s", m_software_list->list_name(),
                                                       m_software_item->short_name(), m_software_part->name());
    driver_enumerator drivlist(machine().options(), machine().options().system_name());
    // The enumerator starts in front of its first match; next() has to step onto the running
    // system before the auditor uses it.
    drivlist.next();
    media_auditor auditor(drivlist);
    media_auditor::summary const summary = auditor.audit_software(*m_software_list, *m_software_item, "R");
    // This relies on the order of the summary values: whatever sorts after SUMMARY_BEST_DUMP
    // counts as not loadable.
    if (summary > media_auditor::SUMMARY_BEST_DUMP)
    {
        machine().popup_message(
            std::string(lang_translate("The software selected is missing one or more required ROM or CHD images.\n"
                                       "Please acquire the correct files or select a different one.")));
        // m_software_list is still set, so this reopens the item chooser on the same list. The
        // return then keeps the load and the pop below from running on top of that.
        go(CHOOSING_ITEM);
        return;
    }
    m_image.load_software(identifier);
    stack_pop();
}

// A plain image has no further questions, so it loads at once and the flow ends whatever the
// result. The floppy class overrides this to ask about access first.
void menu_control_device_image::hook_load(std::string const &filename)
{
    m_image.load(filename);
    stack_pop();
}

void menu_control_device_image::menu_activated()
{
    switch (m_state)
    {
    case CHOOSING_FILE:
        // -1 stands for no answer. If the selector closes without writing a result, FILE_CHOSEN
        // falls to its default case and ends the flow.
        m_choice = -1;
        stack_push(std::make_unique<menu_file_selector>(ui(), container(), &m_image, m_directory, m_file, true,
                                                        m_image.image_interface() != nullptr, m_image.is_creatable(),
                                                        m_choice));
        m_state = FILE_CHOSEN;
        break;

    case FILE_CHOSEN:
        switch (m_choice)
        {
        case menu_file_selector::SELECTOR_RESULT_EMPTY:
            unload_and_close();
            break;
        case menu_file_selector::SELECTOR_RESULT_SOFTWARE_LIST:
            go(CHOOSING_LIST);
            break;
        case menu_file_selector::SELECTOR_RESULT_CREATE:
            push_file_create();
            break;
        case menu_file_selector::SELECTOR_RESULT_FILE:
            hook_load(m_file);
            break;
        default:
            stack_pop();
            break;
        }
        break;

    case NAME_ENTERED:
        // A refused name goes back to the selector. For a floppy the virtual call also runs
        // clear_pass(), which forgets a load path kept for writing to another file.
        go(m_name_accepted ? CHECKING_NEW_FILE : CHOOSING_FILE);
        break;

    case CHECKING_NEW_FILE:
    {
        bool can_create = false;
        bool need_confirm = false;
        test_create(can_create, need_confirm);
        if (!can_create)
            go(CHOOSING_FILE);
        else if (need_confirm)
        {
            stack_push(std::make_unique<menu_confirm_save_as>(ui(), container(), &m_overwrite_confirmed));
            m_state = OVERWRITE_ANSWERED;
        }
        else
            go(CREATING);
        break;
    }

    case OVERWRITE_ANSWERED:
        go(m_overwrite_confirmed ? CREATING : CHOOSING_FILE);
        break;

    case CREATING:
    {
        // No format or options are passed here. The floppy class handles this state itself because
        // it has to ask for a format first.
        std::string const path = util::zippath_combine(m_directory, m_file);
        if (m_image.create(path, nullptr, nullptr) != image_init_result::PASS)
            machine().popup_message(util::string_format("Error: %s", m_image.error()));
        stack_pop();
        break;
    }

    case CHOOSING_LIST:
        // Cleared so that a list chooser closed without a choice leaves null, which makes
        // CHOOSING_ITEM end the flow instead of reusing the previous list.
        m_software_list = nullptr;
        stack_push(std::make_unique<menu_software>(ui(), container(), m_image.image_interface(), &m_software_list));
        m_state = CHOOSING_ITEM;
        break;

    case CHOOSING_ITEM:
        if (!m_software_list)
        {
            stack_pop();
            break;
        }
        // Without this, closing the item chooser without a choice would look up the item from an
        // earlier round again.
        m_item_name.clear();
        stack_push(std::make_unique<menu_software_list>(ui(), container(), m_software_list, m_image.image_interface(),
                                                        m_item_name));
        m_state = FINDING_ITEM;
        break;

    case FINDING_ITEM:
        // A name the list does not know leads one level up, to the list chooser.
        m_software_item = m_software_list->find(m_item_name);
        if (!m_software_item)
        {
            go(CHOOSING_LIST);
        }
        else if (m_software_item->has_multiple_parts(m_image.image_interface()))
        {
            // Both answers are reset because PART_CHOSEN loads only when the choice is PART and
            // the pointer is set; otherwise it returns to the item chooser.
            m_choice = -1;
            m_software_part = nullptr;
            stack_push(std::make_unique<menu_software_parts>(
                ui(), container(), m_software_item, m_image.image_interface(), &m_software_part, false, m_choice));
            m_state = PART_CHOSEN;
        }
        else
        {
            // With a single part there is nothing to ask. A null result means no part was found
            // for this image interface, and the item chooser comes back.
            m_software_part = m_software_item->find_part("", m_image.image_interface());
            if (m_software_part)
                load_software_part();
            else
                go(CHOOSING_ITEM);
        }
        break;

    case PART_CHOSEN:
        if (m_choice == menu_software_parts::PART && m_software_part)
            load_software_part();
        else
            go(CHOOSING_ITEM);
        break;

    case CHOOSING_OTHER_PART:
        m_choice = -1;
        stack_push(std::make_unique<menu_software_parts>(ui(), container(), m_software_item,
                                                         m_software_part->interface().c_str(), &m_software_part, true,
                                                         m_choice));
        m_state = OTHER_PART_CHOSEN;
        break;

    case OTHER_PART_CHOSEN:
        switch (m_choice)
        {
        case menu_software_parts::EMPTY_SLOT:
            unload_and_close();
            break;
        case menu_software_parts::FILE_MANAGER:
            go(CHOOSING_FILE);
            break;
        case menu_software_parts::SOFTWARE_LIST:
            go(CHOOSING_LIST);
            break;
        case menu_software_parts::PART:
            // The list lookup in the constructor may have found nothing even though an item and
            // part are mounted, and load_software_part() dereferences the list.
            if (m_software_list && m_software_part)
                load_software_part();
            else
                stack_pop();
            break;
        default:
            stack_pop();
            break;
        }
        break;

    default:
        break;
    }
}

// The cast is to a reference, so an image that is not a floppy device throws std::bad_cast instead
// of leaving m_floppy unusable.
menu_control_floppy_image::menu_control_floppy_image(zelk_ui_manager &ui, render_container &container,
                                                     device_image_interface &image)
    : menu_control_device_image(ui, container, image), m_floppy(dynamic_cast<floppy_image_device &>(image))
{
}

menu_control_floppy_image::~menu_control_floppy_image() = default;

bool menu_control_floppy_image::can_format(floppy_image_device::fs_info const &entry)
{
    // An entry without a manager counts as usable; one with a manager is offered only if that
    // manager can format.
    return !entry.m_manager || entry.m_manager->can_format();
}

void menu_control_floppy_image::clear_pass()
{
    // do_load_create() chooses its action from these members. A leftover load path would turn a
    // create into a load, and a leftover write path would send a loaded image's changes to the
    // wrong file.
    m_load_path.clear();
    m_write_path.clear();
    m_load_format = nullptr;
    m_write_format = nullptr;
    m_blank_contents = nullptr;
}

void menu_control_floppy_image::hook_load(std::string const &filename)
{
    m_load_path = filename;
    m_load_format = m_floppy.identify(filename);
    if (!m_load_format)
    {
        machine().popup_message(util::string_format("Error: %s\n", m_image.error()));
        stack_pop();
        return;
    }
    // Writing in place takes two things: a format that can save, and a file that opens for both
    // reading and writing. The probe handle closes at the end of the block, before the device
    // loads the file.
    bool can_in_place = m_load_format->supports_save();
    if (can_in_place)
    {
        // Opening for reading and writing without CREATE neither makes nor truncates a file.
        util::core_file::ptr file;
        std::string revised;
        can_in_place = !util::zippath_fopen(filename, OPEN_FLAG_READ | OPEN_FLAG_WRITE, file, revised);
    }
    m_choice = -1;
    stack_push(std::make_unique<menu_select_rw>(ui(), container(), can_in_place, m_choice));
    m_state = ACCESS_MODE_CHOSEN;
}

// The paths select the action. A load path alone loads, a load path with a write path loads and
// then reopens for writing to the second file, and a write path alone creates a new image.
void menu_control_floppy_image::do_load_create()
{
    image_init_result result;
    if (!m_load_path.empty())
    {
        result = m_image.load(m_load_path);
        if (result == image_init_result::PASS && !m_write_path.empty() && m_image.reopen_for_write(m_write_path))
            result = image_init_result::FAIL;
    }
    else
    {
        result = m_image.create(m_write_path, nullptr, nullptr);
        // finish_load() has to succeed before init_fs() can put the chosen contents on the new
        // image.
        if (result == image_init_result::PASS && m_blank_contents && m_image.finish_load() == image_init_result::PASS)
            m_floppy.init_fs(m_blank_contents, fs::meta_data());
    }
    if (result != image_init_result::PASS)
    {
        machine().popup_message(util::string_format("Error: %s", m_image.error()));
        return;
    }
    // Reached only after success, so a failed load or create never sets a write format.
    if (m_write_format)
        m_floppy.setup_write(m_write_format);
}

void menu_control_floppy_image::menu_activated()
{
    auto const back_to_file = [this]()
    {
        clear_pass();
        go(CHOOSING_FILE);
    };
    auto const candidates = [this]()
    {
        // FORMAT_CHOSEN and CONTENTS_CHOSEN each build this list anew, and the second uses an
        // index picked from the first. Filter and order must therefore stay identical in both.
        std::vector<std::reference_wrapper<floppy_image_device::fs_info const>> result;
        for (floppy_image_device::fs_info const &entry : m_floppy.get_fs_list())
            if (can_format(entry))
                result.emplace_back(entry);
        return result;
    };

    switch (m_state)
    {
    case CHOOSING_FILE:
        clear_pass();
        menu_control_device_image::menu_activated();
        break;

    case CREATING:
    {
        std::vector<floppy_image_format_t const *> formats;
        for (floppy_image_format_t const *format : m_floppy.get_formats())
            if (format->supports_save() && format->extension_matches(m_file.c_str()))
                formats.push_back(format);
        // Taken between the two loops, this marks where the formats matching the file's extension
        // end. With five saving formats of which two match, the list holds those two, then the
        // other three, and matching is 2.
        int const matching = int(formats.size());
        for (floppy_image_format_t const *format : m_floppy.get_formats())
            if (format->supports_save() && !format->extension_matches(m_file.c_str()))
                formats.push_back(format);
        m_write_format = nullptr;
        stack_push(std::make_unique<menu_select_format>(ui(), container(), formats, matching, &m_write_format));
        m_state = FORMAT_CHOSEN;
        break;
    }

    case FORMAT_CHOSEN:
    {
        if (!m_write_format)
        {
            back_to_file();
            break;
        }
        auto contents = candidates();
        m_write_path = util::zippath_combine(m_directory, m_file);
        if (contents.size() == 1)
        {
            // The address is that of the wrapped entry, not of the vector element, because the
            // vector is gone when this case ends.
            m_blank_contents = &contents.front().get();
            do_load_create();
            stack_pop();
        }
        else
        {
            m_choice = -1;
            stack_push(std::make_unique<menu_select_floppy_init>(ui(), container(), std::move(contents), &m_choice));
            m_state = CONTENTS_CHOSEN;
        }
        break;
    }

    case CONTENTS_CHOSEN:
    {
        m_blank_contents = nullptr;
        auto const contents = candidates();
        // Rejects both -1, for no answer, and an index beyond the rebuilt list, before the index
        // is used.
        if (m_choice < 0 || std::size_t(m_choice) >= contents.size())
        {
            back_to_file();
            break;
        }
        m_blank_contents = &contents[std::size_t(m_choice)].get();
        do_load_create();
        stack_pop();
        break;
    }

    case ACCESS_MODE_CHOSEN:
        switch (m_choice)
        {
        case menu_select_rw::RW_READ_ONLY:
            do_load_create();
            // Done after the load, so the device ends up without a write format.
            m_floppy.setup_write(nullptr);
            stack_pop();
            break;
        case menu_select_rw::RW_READ_WRITE:
            // Changes go back in the format the file was identified as. m_write_path is still
            // empty here, so do_load_create() does not reopen another file.
            m_write_format = m_load_format;
            do_load_create();
            stack_pop();
            break;
        case menu_select_rw::RW_WRITE_OTHER:
            // m_load_path stays set through the naming, overwrite and format steps, so
            // do_load_create() later loads that file and redirects writing to the new one.
            push_file_create();
            break;
        case menu_select_rw::RW_WRITE_DIFF:
            machine().popup_message(std::string("Sorry, diffs are not supported yet\n"));
            stack_pop();
            break;
        case -1:
            back_to_file();
            break;
        default:
            stack_pop();
            break;
        }
        break;

    default:
        menu_control_device_image::menu_activated();
        break;
    }
}

} // namespace ui
