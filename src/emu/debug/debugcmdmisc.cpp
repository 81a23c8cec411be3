// Code comments, save states and rewind, snapshots, scripts, media images, the emulated
// keyboard and the symbol lists.
#include "debugcmd.h"

#include "debugcon.h"
#include "debugcpu.h"
#include "debugger.h"
#include "debugvw.h"
#include "emu/device.h"
#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "express.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "emu/softlist.h"
#include "emu/video.h"

#include "lib/osdcore/osdfile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace
{

constexpr u32 COMMENT_COLOR = 0xff0000;
// Limits how many names symlist collects, and so how many lines it prints below the heading.
constexpr std::size_t MAX_LISTED_SYMBOLS = 1000;

// Drops the visited-PC and memory-write records of each device. They describe execution that led
// up to the old state, so they would mislead once a load or rewind has moved the machine
// elsewhere. Devices without debug state are passed over.
void clear_tracking(running_machine &machine)
{
    for (device_t &device : device_enumerator(machine.root_device()))
    {
        if (device_debug *const debug = device.debug())
        {
            debug->track_pc_data_clear();
            debug->track_mem_data_clear();
        }
    }
}

// Compares the name exactly, case included, with the full and the brief instance name and returns
// the first match in device order. The image still belongs to the machine. A null result means no
// match, and both mount and unmount test for it before using the pointer.
device_image_interface *find_image(running_machine &machine, std::string_view name)
{
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine.root_device()))
        if (image.instance_name() == name || image.brief_instance_name() == name)
            return &image;
    return nullptr;
}

} // namespace

//-------------------------------------------------
// comments
//-------------------------------------------------

bool debugger_commands::add_comment(params const &params)
{
    // Parameter 0 is the address and parameter 1 the text. Every check comes before the change, so
    // a false return means that no comment was added.
    u64 address;
    if (!m_console.validate_number_parameter(params[0], address))
        return false;
    // A comment command takes no CPU parameter. Adding and deleting both pass an empty name, so
    // the console picks the target in the same way for each.
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(std::string_view(), cpu))
        return false;
    // The size test has to come first, because params[1] may only be read when a second parameter
    // exists.
    if (params.size() < 2 || params[1].empty())
    {
        m_console.printf("Error : comment text empty\n");
        return false;
    }
    // The temporary string supplies the terminating null that c_str() promises; its pointer is
    // valid only until this call ends.
    cpu->debug()->comment_add(offs_t(address), std::string(params[1]).c_str(), rgb_t(COMMENT_COLOR));
    m_machine.debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
    return true;
}

void debugger_commands::execute_comment_add(params const &params)
{
    add_comment(params);
}

void debugger_commands::execute_comment_del(params const &params)
{
    u64 address;
    if (!m_console.validate_number_parameter(params[0], address))
        return;
    device_t *cpu;
    if (!m_console.validate_cpu_parameter(std::string_view(), cpu))
        return;
    cpu->debug()->comment_remove(offs_t(address));
    m_machine.debug_view().update_all(VIEW_TYPE_DISASSEMBLY);
}

void debugger_commands::execute_comment_save(params const &)
{
    if (m_machine.debugger().cpu().comment_save())
        m_console.printf("Comment successfully saved\n");
    else
        m_console.printf("Comment not saved\n");
}

void debugger_commands::execute_comment_list(params const &)
{
    if (!m_machine.debugger().cpu().comment_load(false))
        m_console.printf("Error while parsing XML file\n");
}

void debugger_commands::execute_comment_commit(params const &params)
{
    add_comment(params);
    execute_comment_save(params);
}

//-------------------------------------------------
// states, snapshots and scripts
//-------------------------------------------------

void debugger_commands::execute_statesave(params const &params)
{
    // A refused slot name ends the command before the machine is asked to save anything.
    if (!m_console.check_file_name(params[0], debugger_console::file_use::slot))
        return;
    m_machine.immediate_save(params[0]);
    // No result is taken from immediate_save, so the message can only speak of an attempt.
    m_console.printf("State save attempted.  Please refer to window message popup for results.\n");
}

void debugger_commands::execute_stateload(params const &params)
{
    if (!m_console.check_file_name(params[0], debugger_console::file_use::slot))
        return;
    m_machine.immediate_load(params[0]);
    // This follows the load whatever its outcome, since no result is available to test.
    clear_tracking(m_machine);
    m_console.printf("State load attempted.  Please refer to window message popup for results.\n");
}

void debugger_commands::execute_rewind(params const &)
{
    // A rewind does report failure. The early return then keeps the tracking records, which still
    // fit the unchanged position.
    if (!m_machine.rewind_step())
    {
        m_console.printf("Rewind error occured.  See error.log for details.\n");
        return;
    }
    clear_tracking(m_machine);
}

void debugger_commands::execute_snap(params const &params)
{
    // Without parameters the video manager saves the active screens by itself. Otherwise parameter
    // 0 is the file name and parameter 1 an optional screen number, zero if left out.
    if (params.empty())
    {
        m_machine.video().save_active_screen_snapshots();
        m_console.printf("Saved snapshot\n");
        return;
    }
    u64 scrnum = 0;
    if (params.size() > 1 && !m_console.validate_number_parameter(params[1], scrnum))
        return;
    if (!m_console.check_file_name(params[0], debugger_console::file_use::slot))
        return;
    screen_device *screen = nullptr;
    u64 index = 0;
    // Screens are numbered from zero in enumeration order. For screen 1 the first candidate
    // compares 0 and is passed over, and the second compares 1 and is taken. A number past the
    // last screen leaves the pointer null.
    for (screen_device &candidate : screen_device_enumerator(m_machine.root_device()))
        if (index++ == scrnum)
        {
            screen = &candidate;
            break;
        }
    // The null test guards the dereference beside it. A screen that exists but is not live in the
    // renderer is refused with the same message.
    if (!screen || !m_machine.render().is_live(*screen))
    {
        m_console.printf("Invalid screen number '%d'\n", int(scrnum));
        return;
    }
    std::string filename(params[0]);
    // The suffix is added only if .png occurs nowhere in the name: title becomes title.png, while
    // title.png stays as it is.
    if (filename.find(".png") == std::string::npos)
        filename += ".png";
    // The file is opened relative to the snapshot directory option, and the last flag allows
    // missing folders on the way to be created.
    emu_file file(m_machine.options().value(emu_options::OPTION_SNAPSHOT_DIRECTORY),
                  OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
    std::error_condition const error = file.open(filename);
    if (error)
    {
        m_console.printf("Error creating file '%s' (%s:%d %s)\n", params[0], error.category().name(), error.value(),
                         error.message());
        return;
    }
    m_machine.video().save_snapshot(screen, file);
    m_console.printf("Saved screen #%d snapshot as '%s'\n", int(scrnum), params[0]);
}

void debugger_commands::execute_source(params const &params)
{
    // No line of the script runs unless check_script accepts its name.
    if (!m_console.check_script(params[0]))
        return;
    m_console.source_script(std::string(params[0]).c_str());
}

//-------------------------------------------------
// media and keyboard
//-------------------------------------------------

void debugger_commands::execute_images(params const &)
{
    int count = 0;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(m_machine.root_device()))
    {
        ++count;
        // The order of these tests matters: the software entry and part entry are dereferenced
        // only for an image that exists and came from a software list.
        if (!image.exists())
            m_console.printf("%s: [no media]\n", image.brief_instance_name());
        else if (image.loaded_through_softlist())
            m_console.printf("%s: %s:%s:%s\n", image.brief_instance_name(), image.software_list_name(),
                             image.software_entry()->short_name(), image.part_entry()->name());
        else
            m_console.printf("%s: %s\n", image.brief_instance_name(), image.filename());
    }
    if (!count)
        m_console.printf("No image devices present\n");
}

void debugger_commands::execute_mount(params const &params)
{
    device_image_interface *const image = find_image(m_machine, params[0]);
    if (!image)
    {
        m_console.printf("No image instance %s\n", params[0]);
        return;
    }
    // A writable image may be written back while mounted.
    if (!m_console.check_file_name(params[1], image->is_writeable() ? debugger_console::file_use::modify
                                                                    : debugger_console::file_use::read))
        return;
    if (image->load(params[1]) == image_init_result::PASS)
        m_console.printf("File %s mounted on %s\n", params[1], params[0]);
    else
        m_console.printf("Unable to mount file %s on %s\n", params[1], params[0]);
}

void debugger_commands::execute_unmount(params const &params)
{
    // The three outcomes are kept apart so that unload() is called only on an image that holds
    // media.
    device_image_interface *const image = find_image(m_machine, params[0]);
    if (!image)
        m_console.printf("No image instance %s\n", params[0]);
    else if (!image->exists())
        m_console.printf("No media mounted on %s\n", params[0]);
    else
    {
        image->unload();
        m_console.printf("Unmounted media from %s\n", params[0]);
    }
}

void debugger_commands::execute_input(params const &params)
{
    m_machine.natkeyboard().post_coded(params[0], attotime::zero);
}

void debugger_commands::execute_dumpkbd(params const &params)
{
    // Taken once, ahead of the branch, so the console and the file receive the same text.
    std::string const dump = m_machine.natkeyboard().dump();
    if (params.empty() || params[0].empty())
    {
        m_console.printf("%s\n", dump);
        return;
    }
    std::string const filename(params[0]);
    if (!m_console.check_file_name(filename, debugger_console::file_use::write))
        return;
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    if (!file.is_open())
    {
        m_console.printf("Cannot open \"%s\"\n", filename);
        return;
    }
    file << dump << '\n';
    // Finishing the file is left to close_written, whose result execute_dasm uses as its test for
    // success.
    close_written(file, filename);
}

//-------------------------------------------------
// symbols
//-------------------------------------------------

void debugger_commands::execute_symlist(params const &params)
{
    // Points to a table owned by the debugger: the global one without a parameter, otherwise the
    // table of the named CPU.
    symbol_table *symtable;
    if (params.empty())
    {
        symtable = &m_machine.debugger().cpu().global_symtable();
        m_console.printf("Global symbols:\n");
    }
    else
    {
        device_t *cpu;
        if (!m_console.validate_cpu_parameter(params[0], cpu))
            return;
        symtable = &cpu->debug()->symtable();
        m_console.printf("CPU '%s' symbols:\n", cpu->tag());
    }
    std::vector<char const *> names;
    for (auto const &[name, entry] : symtable->entries())
    {
        // Functions are skipped before the count is taken, so they do not use up the limit.
        if (entry->is_function())
            continue;
        names.push_back(entry->name());
        // The cut comes before the sort. With 1500 variables the output is the first 1000 met, put
        // in order, and not the alphabetically first 1000.
        if (names.size() == MAX_LISTED_SYMBOLS)
            break;
    }
    // Without this comparator std::sort would order the pointers by address instead of by their
    // text.
    std::sort(names.begin(), names.end(), [](char const *a, char const *b) { return std::strcmp(a, b) < 0; });
    for (char const *const name : names)
    {
        // Each name was just taken from this same table, which is why the result is used without a
        // null test.
        symbol_entry const *const entry = symtable->find(name);
        m_console.printf("%s = %X%s\n", name, entry->value(), entry->is_lval() ? "" : "  (read-only)");
    }
}
