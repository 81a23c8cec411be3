/*
 * Draws and drives the browser screen that the system and software lists share, and carries a
 * choice through to a launch. For each frame, draw lays out list, panels, toolbar and boxes and
 * records what lies under the pointer in m_hover_index; handle_events later turns a click into an
 * action from that record, while handle_keys does the same for keys. A launch may pass through the
 * audits and the BIOS and part menus before launch_system sets the options and schedules the
 * restart. The right panel's picture and text are kept between frames and rebuilt when selection,
 * view or metrics change.
 */
#include "selmenu.h"

#include "frontend/cheat.h"
#include "datmenu.h"
#include "inifile.h"
#include "pluginmenu.h"
#include "uiglobals.h"
#include "selpictures.h"
#include "swlistinfo.h"
#include "systemlist.h"
#include "uiopts.h"
#include "utils.h"

#include "emu/drivenum.h"
#include "emu/emuinfo.h"
#include "emu/render/rendfont.h"
#include "emu/ioport.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/render/rendutil.h"
#include "emu/romentry.h"
#include "emu/screen.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"
#include "emu/uiinput.h"
#include "frontend/zelkmgr.h"
#include "emu/uiinput.h"
#include "frontend/luaengine.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"
#include "lib/util/msdib.h"
#include "lib/util/png.h"
#include "lib/util/svg.h"

#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

namespace ui
{

using util::lang_translate;

namespace
{

// Larger sides than this are outside input we do not decode.
constexpr std::uint32_t ICON_MAX_SIDE = 1024;

// Low byte first, as icon directories and bitmap headers store numbers: the bytes 0x00 0x01 give
// 256. Working byte by byte keeps the result the same whatever the host's byte order or the
// pointer's alignment.
std::uint16_t get_u16le(std::uint8_t const *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Every byte is widened before its shift; p[3] promoted to a signed int and shifted by 24 would
// overflow from 0x80 upwards.
std::uint32_t get_u32le(std::uint8_t const *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// High byte first, the order PNG uses for its sides: 00 00 04 00 reads as 1024.
std::uint32_t get_u32be(std::uint8_t const *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// One directory record of an icon file. The sides are in pixels with the stored 0 already turned
// into 256, size is in bytes and offset counts from the start of the file.
struct ico_entry
{
    std::uint32_t width, height, bpp, size, offset;
};

// Whether the image at the entry's offset declares sides we are willing to decode.
bool within_bounds(util::core_file &fp, ico_entry const &entry, bool &is_png)
{
    // 24 bytes reach to the end of the width and height of a PNG, which lie at 16 to 23, and past
    // those of a bitmap header. No more than entry.size is read, so a tiny image is not judged by
    // the bytes of its neighbour.
    std::uint8_t head[24];
    std::size_t actual = 0;
    std::size_t const wanted = std::min<std::size_t>(sizeof(head), entry.size);
    if (fp.seek(entry.offset, SEEK_SET) || fp.read(head, wanted, actual) || actual != wanted)
        return false;
    static constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    is_png = actual >= 24 && !std::memcmp(head, PNG_SIGNATURE, 8);
    // A PNG states its own sides, which need not agree with the directory, so the limit is checked
    // against the image itself before a decoder allocates memory for it.
    if (is_png)
        return get_u32be(head + 16) <= ICON_MAX_SIDE && get_u32be(head + 20) <= ICON_MAX_SIDE;
    if (actual < 12)
        return true; // the bitmap reader refuses it
    // The first four bytes of a bitmap header are its own size. 12 means the old core header with
    // 16-bit sides at 4 and 6; the later headers have signed 32-bit sides at 4 and 8.
    std::uint32_t const header = get_u32le(head);
    std::uint64_t width, height;
    if (header == 12)
    {
        width = get_u16le(head + 4);
        height = get_u16le(head + 6);
    }
    else
    {
        // A negative height marks rows stored top down, so the magnitude counts. Widening to 64
        // bits first matters for -2147483648, whose magnitude does not fit in 32 bits.
        width = std::uint64_t(std::abs(std::int64_t(std::int32_t(get_u32le(head + 4)))));
        height = std::uint64_t(std::abs(std::int64_t(std::int32_t(get_u32le(head + 8)))));
    }
    // A bitmap inside an icon declares twice its real height, because the transparency mask is
    // stacked with the colour rows: a 256 pixel icon says 512. Hence the doubled limit for the
    // height alone.
    return width <= ICON_MAX_SIDE && height <= 2 * ICON_MAX_SIDE;
}

// Tries the entry as a PNG and then as a headerless bitmap, true when one of them filled the
// bitmap. On failure after the bounds check the bitmap is left empty, so the caller can go on to
// its next entry.
bool decode_ico_entry(util::core_file &fp, ico_entry const &entry, bitmap_argb32 &bitmap)
{
    bool is_png = false;
    if (!within_bounds(fp, entry, is_png))
        return false;
    if (entry.size > 9)
    {
        // Both seek and the PNG reader return an error value, so the negations mean success. A PNG
        // that fails is no error yet: bitmap data simply does not have the signature.
        if (!fp.seek(entry.offset, SEEK_SET) && !util::png_read_bitmap(fp, bitmap))
            return true;
        bitmap.reset();
    }
    // The PNG attempt has moved the file position, so the bitmap reader needs it put back to the
    // start of the entry.
    if (fp.seek(entry.offset, SEEK_SET))
        return false;
    if (util::msdib_read_bitmap_data(fp, bitmap, entry.size, entry.height) == util::msdib_error::none)
        return true;
    bitmap.reset();
    return false;
}

} // namespace

// Applies one typed character to the text and tells whether the text changed, which callers use to
// decide on rebuilding the list. Backspace and delete both remove the last character; control
// characters and those that would pass maxbytes are refused whole.
bool edit_search_text(std::string &search, char32_t ch, std::size_t maxbytes)
{
    if (ch == 8 || ch == 0x7f)
    {
        if (search.empty())
            return false;
        std::size_t length = search.size() - 1;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a whole
        // character goes. For "aé", stored as 61 C3 A9, length starts at 2, A9 is a continuation,
        // and the text is cut to 1 byte.
        while (length && (static_cast<unsigned char>(search[length]) & 0xc0) == 0x80)
            --length;
        search.resize(length);
        return true;
    }
    char utf8[4];
    int const length = uchar_is_printable(ch) ? utf8_from_uchar(utf8, sizeof(utf8), ch) : -1;
    // The limit is in bytes, not characters. With 2 bytes of room a 3-byte character is turned
    // down entirely, so the text does not end in a broken sequence.
    if (length <= 0 || search.size() + std::size_t(length) > maxbytes)
        return false;
    search.append(utf8, std::size_t(length));
    return true;
}

// Adds a slash only where one is needed: "a" and "b" give "a/b", "a/" and "b" also give "a/b", and
// an empty folder gives just "b" rather than a path from the root.
std::string join_path(std::string folder, std::string_view name)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += name;
    return folder;
}

// Looks up a system by a file name with its extension cut at the first dot and its letters made
// lower case: "ABC.zip" looks for "abc". Returns -1 when nothing stands before the dot.
int find_system_by_file_name(char const *filename)
{
    char name[50];
    std::size_t length = 0;
    // One byte of the buffer stays free for the terminator, so at most 49 characters are compared.
    for (char const *p = filename; *p && *p != '.' && length < sizeof(name) - 1; ++p)
        name[length++] = char(std::tolower(static_cast<unsigned char>(*p)));
    name[length] = '\0';
    return length ? driver_list::find(name) : -1;
}

// Tells whether the name can stand as a single component of a path. "abc" passes; an empty name,
// "a/b", "a\b" and ".." do not. Callers use it before putting names from software lists into
// folder or file paths.
bool safe_path_name(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find_first_of("/\\") != std::string_view::npos)
        return false;
    return name != "..";
}

menu_select_launch::texture_and_bitmap::~texture_and_bitmap()
{
    bitmap.reset();
    if (texture)
        manager.texture_free(texture);
}

// The cache is fetched by the type menu_select_launch, not by the derived class, so the system
// browser and the software browser work with the same snapshot and toolbar images for the session.
menu_select_launch::menu_select_launch(zelk_ui_manager &mui, render_container &container, bool is_swlist)
    : menu(mui, container), m_cache(mui.get_session_data<menu_select_launch, cache_wrapper>(mui.machine())),
      m_is_software_browser(is_swlist), m_flags_cache(256)
{
    // handle_keys looks for this flag to let a held left or right key repeat.
    set_proc_flags(PF_LRREPEAT);
    set_back_item(false);
}

// Shows the message over the list until dismiss_error. While m_error_shown is set, handle_keys and
// the event code leave the list alone and pass the next input on to take the box away.
void menu_select_launch::set_error(reset_options ropt, std::string &&message)
{
    reset(ropt);
    m_error_shown = true;
    m_error_text = std::move(message);
}

bool menu_select_launch::dismiss_error()
{
    if (!m_error_shown)
        return false;
    m_error_shown = false;
    m_error_text.clear();
    // Clears the pending input, so the key that took the box away does not also act on the list
    // underneath.
    machine().ui_input().reset();
    return true;
}

bool menu_select_launch::draw_error_text()
{
    if (m_error_shown)
        ui().draw_text_box(container(), m_error_text, text_layout::text_justify::CENTER, 0.5f, 0.5f, rgb_t(0xefb20000));
    return m_error_shown;
}

// Deals with the events both browsers treat alike. True means the event is used up and the derived
// browser must not handle it as well.
bool menu_select_launch::handle_search_event(event const &ev)
{
    if (m_error_shown)
    {
        // Any event takes the error box away and does nothing else.
        if (ev.key != IPT_INVALID)
            dismiss_error();
        return true;
    }
    if (ev.key == IPT_UI_PASTE)
    {
        if (!accept_search())
            return true;
        // The inner min keeps the unsigned subtraction from wrapping if the text already fills the
        // limit: then room is 0 and not a huge number.
        std::size_t const room = MAX_SEARCH_BYTES - std::min(m_search.size(), MAX_SEARCH_BYTES);
        if (paste_text(m_search, room, [](char32_t ch) { return uchar_is_printable(ch); }))
            reset(reset_options::first_item);
        return true;
    }
    return false;
}

// Clears the search but keeps the selection by its reference, so the item found stays selected in
// the full list. False when there was nothing to clear, which leaves the cancel free for another
// use.
bool menu_select_launch::cancel_search()
{
    if (m_search.empty())
        return false;
    m_search.clear();
    reset(reset_options::keep_ref);
    return true;
}

// Copies plain values out of the info object. get_system_flags relies on that, since the
// configuration it builds for the purpose is gone once it returns.
menu_select_launch::system_flags::system_flags(machine_static_info const &info)
    : machine_flags(info.machine_flags()), unemulated_features(info.unemulated_features()),
      imperfect_features(info.imperfect_features()), has_keyboard(info.has_keyboard()), has_analog(info.has_analog()),
      status_color(info.status_color())
{
}

// Static because launch_system resets the menu stack: what was chosen has to outlive the menu
// objects for a later browser to find it again.
std::string menu_select_launch::reselect_last::s_driver;
std::string menu_select_launch::reselect_last::s_software;
std::string menu_select_launch::reselect_last::s_swlist;
bool menu_select_launch::reselect_last::s_reselect = false;

void menu_select_launch::reselect_last::reset()
{
    s_driver.clear();
    s_software.clear();
    s_swlist.clear();
    s_reselect = false;
}

// A system launched by itself must not leave the software of an earlier launch behind, so both
// software fields are emptied. s_reselect stays as the caller set it.
void menu_select_launch::reselect_last::set_driver(std::string const &name)
{
    s_driver = name;
    s_software.clear();
    s_swlist.clear();
}

// An item that starts the system without software has no short name to remember, so a fixed marker
// text takes its place and the list name is emptied.
void menu_select_launch::reselect_last::set_software(game_driver const &driver, ui_software_info const &item)
{
    s_driver = driver.name;
    if (item.startempty)
    {
        s_software = "[Start empty]";
        s_swlist.clear();
    }
    else
    {
        s_software = item.shortname;
        s_swlist = item.listname;
    }
}

// Records the choice in the machine's options and schedules the restart that uses them. swinfo
// null launches the system by itself, part null lets the software be given by name, and bios null
// leaves the BIOS option as it is. All arguments are read before the menu stack is reset.
void menu_select_launch::launch_system(zelk_ui_manager &ui, game_driver const &driver, ui_software_info const *swinfo,
                                       std::string const *part, int const *bios)
{
    emu_options &options = ui.machine().options();
    // Comes first, because the image device options looked up below depend on the system that is
    // set.
    options.set_system_name(driver.name);
    if (swinfo)
    {
        if (!swinfo->startempty)
        {
            // The device option exists only for this system's own image devices; one the record
            // names wrongly takes the software by name instead. Software the system cannot take
            // is reported and nothing is launched.
            try
            {
                // With a part and a known device the value names all three, as in "list:item:part"
                // for that device. Otherwise "list:item" goes in as an unadorned argument, with no
                // device named.
                if (part && !swinfo->instance.empty() && options.get_entry(swinfo->instance))
                    options.set_value(swinfo->instance,
                                      util::string_format("%s:%s:%s", swinfo->listname, swinfo->shortname, *part),
                                      OPTION_PRIORITY_CMDLINE);
                else
                    options.set_value("<UNADORNED1>", util::string_format("%s:%s", swinfo->listname, swinfo->shortname),
                                      OPTION_PRIORITY_CMDLINE);
            }
            catch (std::exception const &error)
            {
                osd_printf_error("%s\n", strtrimrightspace(error.what()));
                return;
            }
            // Names from a list never steer snapshots out of their folder.
            if ((swinfo->listname.empty() || safe_path_name(swinfo->listname)) && safe_path_name(swinfo->shortname))
                options.set_value(emu_options::OPTION_SNAPNAME, join_path(swinfo->listname, swinfo->shortname),
                                  OPTION_PRIORITY_CMDLINE);
        }
        // Reached after the options were accepted. Software that was refused returns above, so it
        // does not replace the remembered choice.
        reselect_last::set_software(driver, *swinfo);
    }
    else
    {
        reselect_last::set_driver(driver.name);
    }
    // The number goes in as decimal text counted from zero, as has_multiple_bios produced it: the
    // first BIOS is "0".
    if (bios)
        options.set_value(emu_options::OPTION_BIOS, std::to_string(*bios), OPTION_PRIORITY_CMDLINE);
    if (zelk_machine_manager *const manager = zelk_machine_manager::instance())
        manager->schedule_new_driver(driver);
    ui.machine().schedule_hard_reset();
    menu::get_global_state(ui).stack_reset();
}

// Collects the BIOS choices as pairs of description and number, the default one in front. Entries
// are added to out without clearing it, so pass it empty: the result is true only for more than
// one entry in it, and a system with a single BIOS gives false with that entry filled in.
bool menu_select_launch::has_multiple_bios(game_driver const &driver, bios_vector &out)
{
    if (!driver.rom)
        return false;
    char const *default_name = nullptr;
    // The default is found in a pass of its own, since its entry may come before or after the BIOS
    // it names. If several are given, the last one counts.
    for (tiny_rom_entry const *rom = driver.rom; rom->kind() != ROMENTRYTYPE_END; ++rom)
        if (rom->kind() == ROMENTRYTYPE_DEFAULT_BIOS)
            default_name = rom->name_;
    for (tiny_rom_entry const *rom = driver.rom; rom->kind() != ROMENTRYTYPE_END; ++rom)
    {
        if (rom->kind() != ROMENTRYTYPE_SYSTEM_BIOS)
            continue;
        std::string text = rom->hashdata_ ? rom->hashdata_ : "";
        // ROM entries number their BIOSes from 1, while the option takes them from 0: bios_number
        // 3 becomes 2.
        int const number = int(rom->bios_number()) - 1;
        if (default_name && rom->name_ && !std::strcmp(default_name, rom->name_))
        {
            // Put at the front, so the default is the first line of the BIOS menu. The others keep
            // the order of the ROM table.
            text += lang_translate(" (default)");
            out.emplace(out.begin(), std::move(text), number);
        }
        else
        {
            out.emplace_back(std::move(text), number);
        }
    }
    return out.size() > 1;
}

bool menu_select_launch::has_multiple_bios(ui_software_info const &item, bios_vector &out)
{
    return has_multiple_bios(*item.driver, out);
}

// Audits the system that the auditor was made for. Only a bad or a missing set stops the launch;
// any other result returns true. On false the error box is already set, so the caller has nothing
// left to report.
bool menu_select_launch::audit_system_media(media_auditor &auditor)
{
    media_auditor::summary const summary = auditor.audit_media("R");
    if (summary != media_auditor::SUMMARY_BAD && summary != media_auditor::SUMMARY_SET_MISSING)
        return true;
    set_error(reset_options::keep_ref, make_system_audit_fail_text(auditor, summary));
    return false;
}

// Finds the item in the enumerator's current system and audits it. Null comes back both for an
// item that the configuration does not hold and for a failed audit, but the error box is set for
// the failed audit alone.
software_info const *menu_select_launch::audit_software_media(driver_enumerator &enumerator, media_auditor &auditor,
                                                              ui_software_info const &item)
{
    software_list_device *const swlist = software_list_device::find_by_name(*enumerator.config(), item.listname);
    software_info const *const swinfo = swlist ? swlist->find(item.shortname) : nullptr;
    if (!swinfo)
        return nullptr;
    media_auditor::summary const summary = auditor.audit_software(*swlist, *swinfo, "R");
    if (summary != media_auditor::SUMMARY_BAD && summary != media_auditor::SUMMARY_SET_MISSING)
        return swinfo;
    set_error(reset_options::keep_ref, make_software_audit_fail_text(auditor, summary));
    return nullptr;
}

// Opens the BIOS menu if there is something to choose. True means the menu has taken over the
// launch and the caller must not launch as well; false, also given when the option skips the menu,
// means go on.
template <typename T> bool menu_select_launch::select_bios(T const &driver, bool inlist)
{
    if (ui().options().int_value("skip_biosmenu"))
        return false;
    bios_vector biosname;
    if (!has_multiple_bios(driver, biosname))
        return false;
    // The menu keeps the address of driver, not a copy, so the system or software record has to
    // live as long as the menu does.
    stack_push(std::make_unique<bios_selection>(ui(), container(), std::move(biosname), driver, inlist));
    return true;
}

// The template's body is in this source file, so the two kinds used elsewhere are instantiated
// here. Without these lines other sources would fail to link.
template bool menu_select_launch::select_bios(game_driver const &driver, bool inlist);
template bool menu_select_launch::select_bios(ui_software_info const &driver, bool inlist);

// Opens the menu of parts when more than one fits the item's interface. True means the menu will
// do the launching. The menu keeps a pointer to ui_info, which must therefore outlive it.
bool menu_select_launch::select_part(zelk_ui_manager &ui, render_container &container, software_info const &info,
                                     ui_software_info const &ui_info)
{
    if (ui.options().int_value("skip_partsmenu"))
        return false;
    if (!info.has_multiple_parts(ui_info.interface.c_str()))
        return false;
    software_parts::parts_map parts;
    for (software_part const &part : info.parts())
    {
        // A package may hold parts for other devices too; those cannot be loaded through this
        // interface and are left out of the choice.
        if (!part.matches_interface(ui_info.interface.c_str()))
            continue;
        // The key is the name that goes into the launch option; the value is just what the user
        // reads. A part with the id "Side A" shows "(Side A)", one without an id repeats its name.
        char const *const id = part.feature("part_id");
        parts.emplace(part.name(), id ? std::string("(") + id + ")" : part.name());
    }
    menu::get_global_state(ui).stack_push(std::make_unique<software_parts>(ui, container, std::move(parts), ui_info));
    return true;
}

bool menu_select_launch::select_part(software_info const &info, ui_software_info const &ui_info)
{
    return select_part(ui(), container(), info, ui_info);
}

// Writes one line for each record with a fault, such as "a.bin - not found", or "a.bin (dev) - not
// found" when the file belongs to a shared device, and ends with the prompt. A wholly missing set
// gets the prompt alone, as listing every file would add nothing.
void menu_select_launch::make_audit_fail_text(std::ostream &str, media_auditor const &auditor,
                                              media_auditor::summary summary)
{
    using detail = media_auditor::audit_record::record_detail;
    if (summary != media_auditor::SUMMARY_SET_MISSING && !auditor.records().empty())
    {
        for (media_auditor::audit_record const &record : auditor.records())
        {
            char const *reason = nullptr;
            switch (record.substatus())
            {
            case detail::RD_WRONG_HASH:
                reason = lang_translate("incorrect checksum");
                break;
            case detail::RD_WRONG_LENGTH:
                reason = lang_translate("incorrect length");
                break;
            case detail::RD_MISSING:
                reason = lang_translate("not found");
                break;
            default:
                break;
            }
            // Records with any other substatus have no reason text, so the list holds just the
            // files the user has to replace or find.
            if (!reason)
                continue;
            if (record.shared_device())
                str << util::string_format(lang_translate("%1$s (%2$s) - %3$s\n"), record.name(),
                                           record.shared_device()->shortname(), reason);
            else
                str << util::string_format(lang_translate("%1$s - %2$s\n"), record.name(), reason);
        }
        str << '\n';
    }
    str << lang_translate("Press any key to continue.");
}

namespace
{

// Builds the text of the error box and, when there are records, first sends the full audit summary
// to the log. The message comes in untranslated and is translated here.
std::string audit_fail_text(media_auditor const &auditor, media_auditor::summary summary, char const *message)
{
    std::ostringstream str;
    if (!auditor.records().empty())
    {
        str << "System media audit failed:\n";
        auditor.summarize(nullptr, &str);
        osd_printf_info("%s", str.str());
        // The same stream served for the log text. Without emptying it, the whole summary would
        // also appear in the error box.
        str.str("");
    }
    str << lang_translate(message);
    menu_select_launch::make_audit_fail_text(str, auditor, summary);
    return str.str();
}

} // namespace

std::string menu_select_launch::make_system_audit_fail_text(media_auditor const &auditor,
                                                            media_auditor::summary summary)
{
    return audit_fail_text(auditor, summary,
                           "Required ROM/disk images for the selected system are missing or incorrect. Please "
                           "acquire the correct files or select a different system.\n\n");
}

std::string menu_select_launch::make_software_audit_fail_text(media_auditor const &auditor,
                                                              media_auditor::summary summary)
{
    return audit_fail_text(auditor, summary,
                           "Required ROM/disk images for the selected software are missing or incorrect. Please "
                           "acquire the correct files or select a different software item.\n\n");
}

// Looks the flags up by the driver's address and works them out on first use, which is costly
// because it builds a whole machine configuration. The reference points into a cache of limited
// size: use it at once, since a later lookup may push the entry out.
menu_select_launch::system_flags const &menu_select_launch::get_system_flags(game_driver const &driver)
{
    auto const found = m_flags_cache.find(&driver);
    if (found != m_flags_cache.end())
        return found->second;
    // Fresh options, so the flags describe the system as it is by default and not with whatever
    // the running machine has configured.
    emu_options clean;
    machine_config const config(driver, clean);
    machine_static_info const info(ui().options(), config);
    return m_flags_cache.insert({&driver, system_flags(info)}).first->second;
}

menu_select_launch::bios_selection::bios_selection(zelk_ui_manager &ui, render_container &container,
                                                   bios_vector &&biosname, game_driver const &driver, bool inlist)
    : bios_selection(ui, container, std::move(biosname), &driver, false, inlist)
{
}

menu_select_launch::bios_selection::bios_selection(zelk_ui_manager &ui, render_container &container,
                                                   bios_vector &&biosname, ui_software_info const &swinfo, bool inlist)
    : bios_selection(ui, container, std::move(biosname), &swinfo, true, inlist)
{
}

// Both public constructors end here. m_driver holds either a game_driver or a ui_software_info,
// and m_software alone says which; handle casts by that flag, so the two must be passed in
// agreement.
menu_select_launch::bios_selection::bios_selection(zelk_ui_manager &ui, render_container &container,
                                                   bios_vector &&biosname, void const *driver, bool software,
                                                   bool inlist)
    : menu(ui, container), m_bios(std::move(biosname)), m_driver(driver), m_software(software), m_inlist(inlist)
{
    set_title(lang_translate("Select System BIOS"));
}

// Each line's reference is the address of its element in m_bios. handle compares addresses to find
// the choice, so m_bios must not change while the items exist.
void menu_select_launch::bios_selection::populate()
{
    for (auto &elem : m_bios)
        item_append(std::string(elem.first), 0, &elem);
    item_append(menu_item_type::separator);
}

void menu_select_launch::bios_selection::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    for (auto const &elem : m_bios)
    {
        if (ev->item_ref != &elem)
            continue;
        // Copied out of the list, since launch_system takes a pointer to the number and also
        // resets the menu stack.
        int const number = elem.second;
        if (m_software)
        {
            ui_software_info const &item = *static_cast<ui_software_info const *>(m_driver);
            // Here the BIOS was asked for from within the list, so the system starts without
            // software. A record made from the driver alone is enough, because launch_system only
            // reads it during the call.
            if (m_inlist)
            {
                ui_software_info const empty(*item.driver);
                launch_system(ui(), *item.driver, &empty, nullptr, &number);
                return;
            }
            emu_options &options = machine().options();
            // Set before the configuration is built and before the part menu may open. That menu
            // launches with a null BIOS number, so on that route this line is what records the
            // choice.
            options.set_value(emu_options::OPTION_BIOS, std::to_string(number), OPTION_PRIORITY_CMDLINE);
            driver_enumerator drivlist(options, *item.driver);
            // The enumerator has to be moved onto its one system before config or driver can be
            // asked of it.
            drivlist.next();
            software_list_device *const swlist = software_list_device::find_by_name(*drivlist.config(), item.listname);
            software_info const *const swinfo = swlist ? swlist->find(item.shortname) : nullptr;
            // An item gone from the rebuilt configuration launches as if it had one part; the
            // machine's start then reports it.
            if (!swinfo || !select_part(ui(), container(), *swinfo, item))
            {
                // Asks for the item to be selected again later. It is set before the launch and
                // not on the path above that starts the system empty.
                reselect_last::s_reselect = true;
                launch_system(ui(), drivlist.driver(), &item, nullptr, &number);
            }
        }
        else
        {
            game_driver const &driver = *static_cast<game_driver const *>(m_driver);
            reselect_last::s_reselect = true;
            launch_system(ui(), driver, nullptr, nullptr, &number);
        }
        return;
    }
}

menu_select_launch::software_parts::software_parts(zelk_ui_manager &ui, render_container &container, parts_map &&parts,
                                                   ui_software_info const &ui_info)
    : menu(ui, container), m_uiinfo(&ui_info), m_parts(std::move(parts))
{
    set_title(lang_translate("Select Software Package Part"));
}

void menu_select_launch::software_parts::populate()
{
    // Sorts pointers and not copies, because the same addresses become the item references that
    // handle compares with the elements of m_parts. The comparison ignores case, so "b" comes
    // before "C".
    std::vector<parts_map::value_type *> sorted;
    sorted.reserve(m_parts.size());
    for (auto &elem : m_parts)
        sorted.push_back(&elem);
    std::sort(sorted.begin(), sorted.end(),
              [](auto const *a, auto const *b) { return core_stricmp(a->first, b->first) < 0; });
    for (auto *elem : sorted)
        item_append(elem->first, elem->second, 0, elem);
    item_append(menu_item_type::separator);
}

void menu_select_launch::software_parts::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    for (auto const &elem : m_parts)
    {
        if (ev->item_ref == &elem)
        {
            // The key of the element is the part's name, which launch_system joins to list and
            // item. No BIOS number is passed, so one set earlier stays in force.
            launch_system(ui(), *m_uiinfo->driver, m_uiinfo, &elem.first, nullptr);
            return;
        }
    }
}

// Sets m_has_icons at the first sign of icons in the configured folders. Once set it stays set and
// later calls return at once. listname null asks for system icons; otherwise the subfolder of that
// name is searched in every icon folder.
void menu_select_launch::check_for_icons(char const *listname)
{
    if (m_has_icons)
        return;
    // The list name becomes a folder name below, so one that could lead elsewhere counts as having
    // no icons.
    if (listname && !safe_path_name(listname))
        return;
    path_iterator paths(ui().options().value("icons_directory"));
    std::string folder;
    while (paths.next(folder))
    {
        if (listname)
            folder = join_path(std::move(folder), listname);
        osd_printf_verbose("Checking for icons in directory %s\n", folder);
        osd::directory::ptr const dir = osd::directory::open(folder);
        if (!dir)
            continue;
        while (osd::directory::entry const *const entry = dir->read())
        {
            std::string_view const name(entry->name);
            // Looks at the ending and not at the contents: a file named "x.ico" is enough. Whether
            // it decodes shows when cached_icon loads it.
            if (name.size() >= 4 && name.substr(name.size() - 4) == ".ico")
            {
                osd_printf_verbose("Entry %s is a candidate icon file\n", name);
                m_has_icons = true;
                return;
            }
            // Covers a folder named "icons" as well as an archive such as "icons.zip", matching
            // the second path that make_icon_paths adds for every folder.
            if (name == "icons" || name.starts_with("icons."))
            {
                osd_printf_verbose("Entry %s is a candidate icon collection\n", name);
                m_has_icons = true;
                return;
            }
        }
    }
    osd_printf_verbose("No candidate icons found for %s%s\n", listname ? "software list " : "",
                       listname ? listname : "machines");
}

// Joins the search path for icons with semicolons, each folder followed by its "icons" entry. For
// the folders "a;b" and no list the result is "a;a/icons;b;b/icons"; with the list "x" the first
// pair becomes "a/x;a/x/icons".
std::string menu_select_launch::make_icon_paths(char const *listname) const
{
    std::string result;
    path_iterator paths(ui().options().value("icons_directory"));
    std::string folder;
    while (paths.next(folder))
    {
        if (listname)
            folder = join_path(std::move(folder), listname);
        if (!result.empty())
            result += ';';
        result += folder;
        if (!folder.empty())
            result += ';' + join_path(folder, "icons");
        else
            result += "icons";
    }
    osd_printf_verbose("Icon path for %s%s set to %s\n", listname ? "software list " : "",
                       listname ? listname : "machines", result);
    return result;
}

// Returns the icon for the key, loading it on first use, or null when there is none. The name is
// tried first and the fallback, such as a parent's name, only if that gave no picture.
template <typename Key>
render_texture *menu_select_launch::cached_icon(util::lru_cache_map<Key, texture_and_bitmap> &cache, Key key,
                                                std::string const &paths, std::string_view name,
                                                std::string_view fallback)
{
    auto found = cache.find(key);
    // A texture with an empty bitmap marks an icon looked for earlier without success. Returning
    // null here saves searching the folders again for every frame in which that line is drawn.
    if (found != cache.end() && found->second.texture)
        return found->second.bitmap.valid() ? found->second.texture : nullptr;
    render_manager &render = machine().render();
    // The entry is made before loading, so a failed search leaves its mark as well. An entry that
    // has lost its texture gets a new one and is then loaded afresh.
    if (found == cache.end())
        found = cache.insert({key, texture_and_bitmap(render, render.texture_alloc())}).first;
    else
        found->second.texture = render.texture_alloc();

    bitmap_argb32 scratch;
    emu_file file(paths, OPEN_FLAG_READ);
    // A name from a downloaded list never leaves the icon folders.
    auto const load = [&file, &scratch](std::string_view base)
    {
        // open returns an error value, so true means that the file is not there. The scratch
        // bitmap then stays empty and the next name gets its turn.
        if (base.empty() || !safe_path_name(base) || file.open(std::string(base) + ".ico"))
            return;
        render_load_ico_highest_detail(file, scratch);
        file.close();
    };
    load(name);
    if (!scratch.valid())
        load(fallback);
    return scale_icon(std::move(scratch), found->second) ? found->second.texture : nullptr;
}

// Instantiated for the two key types in use, drivers and software records, because the template's
// body is not visible to the other sources.
template render_texture *menu_select_launch::cached_icon(util::lru_cache_map<game_driver const *, texture_and_bitmap> &,
                                                         game_driver const *, std::string const &, std::string_view,
                                                         std::string_view);
template render_texture *
menu_select_launch::cached_icon(util::lru_cache_map<ui_software_info const *, texture_and_bitmap> &,
                                ui_software_info const *, std::string const &, std::string_view, std::string_view);

// Fits the icon into a cell of m_icon_width by m_icon_height and hands it to the texture. An empty
// source empties dst.bitmap, the mark that cached_icon reads as no icon.
bool menu_select_launch::scale_icon(bitmap_argb32 &&src, texture_and_bitmap &dst) const
{
    if (!src.valid())
    {
        dst.bitmap.reset();
        return false;
    }
    // The tighter side decides. A 32 by 16 icon for a 20 by 20 cell has 0.625 and 1.25, so 0.625
    // is taken and the icon becomes 20 by 10. A ratio of 1 or more leaves it at its own size.
    float const ratio = std::min(float(m_icon_width) / float(src.width()), float(m_icon_height) / float(src.height()));
    bitmap_argb32 scaled;
    bitmap_argb32 const *image = &src;
    if (ratio < 1.0f)
    {
        scaled.allocate(std::max(1, int(std::ceil(float(src.width()) * ratio))),
                        std::max(1, int(std::ceil(float(src.height()) * ratio))));
        render_resample_argb_bitmap_hq(scaled, src, render_color{1.0f, 1.0f, 1.0f, 1.0f}, true);
        image = &scaled;
    }
    // The bitmap has the size of the whole cell and starts transparent, so a smaller icon sits in
    // the top left corner and is not stretched when the cell's quad is drawn.
    dst.bitmap.allocate(std::max(m_icon_width, 1), std::max(m_icon_height, 1));
    dst.bitmap.fill(0);
    // Rounding up may make the scaled icon a pixel larger than the cell. Copying the smaller of
    // the two sizes keeps the rows within both bitmaps.
    int const width = std::min(image->width(), dst.bitmap.width());
    int const height = std::min(image->height(), dst.bitmap.height());
    for (int y = 0; y < height; ++y)
        std::copy_n(image->pix(y), width, dst.bitmap.pix(y));
    if (dst.texture)
        dst.texture->set_bitmap(dst.bitmap, dst.bitmap.cliprect(), TEXFORMAT_ARGB32);
    return true;
}

// Asks the derived browser for the texture and draws it one line high. False leaves the place
// empty; the text is indented all the same, so the lines stay aligned.
bool menu_select_launch::draw_icon(int linenum, void *selectedref, float x0, float y0)
{
    render_texture *const texture = get_icon_texture(linenum, selectedref);
    if (!texture)
        return false;
    container().add_quad(x0, y0, x0 + m_scroll_arrow_w, y0 + m_line_h, rgb_t::white(), texture,
                         PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
    return true;
}

// Returns the number of images, or -1 if the header cannot be read or is not that of an icon (type
// 1) or a cursor (type 2). On success the file stands at byte 6, and
// render_load_ico_highest_detail reads the directory from there.
int images_in_ico(util::core_file &fp)
{
    std::uint8_t header[6];
    std::size_t actual = 0;
    if (fp.seek(0, SEEK_SET) || fp.read(header, sizeof(header), actual) || actual != sizeof(header))
        return -1;
    std::uint16_t const reserved = get_u16le(header);
    std::uint16_t const type = get_u16le(header + 2);
    if (reserved != 0 || (type != 1 && type != 2))
        return -1;
    return get_u16le(header + 4);
}

// Decodes the best image of an icon file: largest area first, then most bits per pixel, moving on
// to the next when one fails. The bitmap is empty afterwards if nothing could be decoded.
void render_load_ico_highest_detail(util::core_file &fp, bitmap_argb32 &bitmap)
{
    int const count = images_in_ico(fp);
    std::uint64_t length = 0;
    // Checks that the file is long enough for the directory it claims before allocating it, at 16
    // bytes a record. length - 6 cannot wrap, as images_in_ico has just read 6 bytes.
    if (count <= 0 || fp.length(length) || std::uint64_t(count) * 16 > length - 6)
    {
        bitmap.reset();
        return;
    }
    std::size_t const bytes = std::size_t(count) * 16;
    // The count comes from the file and can reach 65535. A failed allocation yields null here and
    // is treated like a file that cannot be read, so no exception leaves the function.
    std::unique_ptr<std::uint8_t[]> const directory(new (std::nothrow) std::uint8_t[bytes]);
    std::unique_ptr<ico_entry[]> const entries(new (std::nothrow) ico_entry[count]);
    std::unique_ptr<int[]> const order(new (std::nothrow) int[count]);
    std::size_t actual = 0;
    if (!directory || !entries || !order || fp.read(directory.get(), bytes, actual) || actual != bytes)
    {
        bitmap.reset();
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        std::uint8_t const *const p = directory.get() + 16 * i;
        // A side is one byte in the directory, so 256 is stored as 0. Left at 0, the largest
        // images would sort as the smallest.
        entries[i] = {p[0] ? p[0] : 256u, p[1] ? p[1] : 256u, get_u16le(p + 6), get_u32le(p + 8), get_u32le(p + 12)};
        order[i] = i;
    }
    // Sorts indexes and leaves the entries in place. Of 32x32 with 8 bits, 48x48 with 8 and 32x32
    // with 32, the areas 1024, 2304 and 1024 give the order second, third, first; full ties keep
    // the order of the file.
    std::stable_sort(order.get(), order.get() + count,
                     [&entries](int a, int b)
                     {
                         std::uint32_t const pa = entries[a].width * entries[a].height;
                         std::uint32_t const pb = entries[b].width * entries[b].height;
                         return (pa != pb) ? (pa > pb) : (entries[a].bpp > entries[b].bpp);
                     });
    for (int i = 0; i < count; ++i)
    {
        ico_entry const &entry = entries[order[i]];
        // Skips an image that reaches past the end of the file. Subtracting from length, after
        // offset is known to be within it, avoids the overflow that adding offset and size in 32
        // bits could have.
        if (entry.offset > length || entry.size > length - entry.offset)
            continue;
        if (decode_ico_entry(fp, entry, bitmap))
            return;
    }
    bitmap.reset();
}

} // namespace ui

namespace ui
{

namespace
{

constexpr u32 FLAGS_ALPHA = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
constexpr u32 FLAGS_SELECTION_BOX = 0x4100;
constexpr u32 FLAGS_STAR = 0x200100;
constexpr float LINE_WIDTH = 0.002f;
constexpr rgb_t PANEL_STRIP_COLOR(0xef12477b);
constexpr rgb_t SELECTION_OUTLINE(0xff2b2b2b);
constexpr rgb_t SELECTED_TEXT(0xffffff00);
constexpr rgb_t SELECTED_CLONE_TEXT(0xffcccc00);
constexpr rgb_t SELECTED_TEXT_BG(0xffffffff);
constexpr rgb_t TOOLBAR_TINT(0xffcccccc);

// Indexed by toolbar button number in draw_toolbar, so the order must follow that of the button
// constants. The texts are translated where they are drawn.
char const *const HOVER_MSG[4] = {"Add or remove favorite", "Export displayed list to file", "Audit media",
                                  "Show DATs view"};

using justify = zelk_ui_manager::text_justify;
using wrapping = zelk_ui_manager::word_wrapping;
using drawmode = zelk_ui_manager::draw_mode;

// The picture scaled to fill a square bitmap of the side from the top-left corner; false when the
// document does not draw.
bool rasterize_square(util::svg_image const *image, bitmap_argb32 &bitmap, int side)
{
    // Redrawn at a new size, the bitmap keeps its memory when that is large enough.
    bitmap.resize(side, side);
    // A picture that did not parse or has no area would give a division by zero below. The bitmap
    // is cleared because, after a resize, it may still hold the previous drawing.
    if (!image || image->width() <= 0.0f || image->height() <= 0.0f)
    {
        bitmap.fill(0);
        return false;
    }
    // The larger factor makes the picture cover the square, and what sticks out is cut. A 24 by 12
    // picture for side 48 has factors 2 and 4: at 4 it is 96 by 48, and its left half shows.
    float const scale = std::max(float(side) / image->height(), float(side) / image->width());
    util::svg_rasterizer const rasterizer;
    return rasterizer.rasterize_argb(*image, scale, bitmap.pix(0), u32(side), u32(side), u32(bitmap.rowpixels()));
}

} // namespace

// m_image_view indexes this table. Entry 0 has to stay the snapshots: artwork_search takes its
// folder from the emulator's options and not from the UI's, and arts_render_images applies the 4:3
// shape to it alone. The last column is the name under which the view is saved.
menu_select_launch::arts_info_entry const menu_select_launch::ARTS_INFO[IMAGE_VIEW_COUNT] = {
    {"snapshot_directory", "Snapshots", "snap"},
    {"cabinets_directory", "Cabinet", "cabinet"},
    {"cpanels_directory", "Control Panel", "cpanel"},
    {"pcbs_directory", "PCB", "pcb"},
    {"flyers_directory", "Flyer", "flyer"},
    {"titles_directory", "Title Screen", "title"},
    {"ends_directory", "Ending", "ending"},
    {"artwork_preview_directory", "Artwork Preview", "artpreview"},
    {"bosses_directory", "Bosses", "boss"},
    {"logos_directory", "Logo", "logo"},
    {"versus_directory", "Versus", "versus"},
    {"gameover_directory", "Game Over", "gameover"},
    {"howto_directory", "HowTo", "howto"},
    {"scores_directory", "Scores", "scores"},
    {"select_directory", "Select", "select"},
    {"marquees_directory", "Marquee", "marquee"},
    {"covers_directory", "Covers", "cover"}};

// Index 0 is the images and 1 the information. draw_right_content, the tabs and the left and right
// keys all depend on that order.
menu_select_launch::right_panel_entry const menu_select_launch::RIGHT_PANEL_NAMES[2] = {{"image", "Images"},
                                                                                        {"info", "Info"}};

menu_select_launch::cache::cache(running_machine &machine)
    : m_snapshot_texture(make_texture(machine.render(), &render_texture::hq_scale)), m_toolbar_bitmaps(TOOLBAR_COUNT)
{
    m_toolbar_textures.reserve(TOOLBAR_COUNT);
    // If the built-in picture cannot be drawn, a plain dark square replaces it, so there is still
    // something to show for missing artwork.
    if (!rasterize_square(util::svg_image::parse(no_image_svg()).get(), m_no_image_bitmap, 256))
        m_no_image_bitmap.fill(0xff202020);
}

menu_select_launch::cache::~cache()
{
    // Textures go before the bitmaps they show.
    m_toolbar_textures.clear();
    m_toolbar_images.clear();
    m_toolbar_bitmaps.clear();
    m_no_image_bitmap.reset();
    m_snapshot_texture.reset();
    m_snapshot_bitmap.reset();
}

// Makes the toolbar textures for buttons of the given size in screen units. It is called for every
// drawn frame and does the work again only when the size in pixels has changed.
void menu_select_launch::cache::cache_toolbar(running_machine &machine, float width, float height)
{
    render_target *const target = machine.render().ui_target();
    float const target_width = target ? float(target->width()) : 0.0f;
    float const target_height = target ? float(target->height()) : 0.0f;
    // Buttons are kept as squares of the larger side, rounded up. A width of 0.02 on 1920 pixels
    // and a height of 0.035 on 1080 give 38.4 and 37.8, so side is 39. Without a target it is 1.
    int const side = std::max(1, int(std::ceil(std::max(width * target_width, height * target_height))));
    if (!m_toolbar_textures.empty() && m_toolbar_bitmaps[0].width() == side && m_toolbar_bitmaps[0].height() == side)
        return;
    // The textures refer to the bitmaps redrawn below, so they are dropped before those change.
    m_toolbar_textures.clear();
    // The drawings are parsed once and kept, so a new size costs only the drawing.
    if (m_toolbar_images.empty())
        for (int i = 0; i < TOOLBAR_COUNT; ++i)
            m_toolbar_images.push_back(util::svg_image::parse(toolbar_icon_svg(i)));
    for (int i = 0; i < TOOLBAR_COUNT; ++i)
    {
        bitmap_argb32 &bitmap = m_toolbar_bitmaps[std::size_t(i)];
        rasterize_square(m_toolbar_images[std::size_t(i)].get(), bitmap, side);
        texture_ptr texture = make_texture(machine.render());
        texture->set_bitmap(bitmap, bitmap.cliprect(), TEXFORMAT_ARGB32);
        m_toolbar_textures.push_back(std::move(texture));
    }
}

menu_select_launch::~menu_select_launch() = default;

// A value out of range yields the name of the first panel, so what is saved is a name that
// set_right_panel knows.
char const *menu_select_launch::right_panel_config_string() const
{
    return RIGHT_PANEL_NAMES[m_right_panel < 2 ? m_right_panel : 0].config_name;
}

char const *menu_select_launch::right_image_config_string() const
{
    return ARTS_INFO[m_image_view < IMAGE_VIEW_COUNT ? m_image_view : 0].config_name;
}

// Stops at the last view and does not wrap round. m_image_changed makes arts_render load a picture
// even though the selected item is the same.
void menu_select_launch::next_image_view()
{
    if (m_image_view < IMAGE_VIEW_COUNT - 1)
    {
        ++m_image_view;
        m_image_changed = true;
    }
}

void menu_select_launch::previous_image_view()
{
    if (m_image_view > 0)
    {
        --m_image_view;
        m_image_changed = true;
    }
}

// Takes the saved name. A name that matches neither panel leaves the current one as it is.
void menu_select_launch::set_right_panel(std::string_view name)
{
    for (std::uint8_t i = 0; i < 2; ++i)
        if (name == RIGHT_PANEL_NAMES[i].config_name)
            m_right_panel = i;
}

// The flag is raised only for a real change, so choosing the current view again does not load its
// picture a second time.
void menu_select_launch::set_right_image(std::uint8_t view)
{
    if (view != m_image_view)
    {
        m_image_view = view;
        m_image_changed = true;
    }
}

void menu_select_launch::set_right_image(std::string_view name)
{
    for (std::size_t i = 0; i < IMAGE_VIEW_COUNT; ++i)
    {
        if (name == ARTS_INFO[i].config_name)
        {
            m_image_view = std::uint8_t(i);
            return;
        }
    }
}

// Works out the sizes that depend on the window and throws away what was laid out for the old
// ones.
void menu_select_launch::recompute_metrics(u32 width, u32 height, float aspect)
{
    // The base class goes first, because the line height and borders used below are set there.
    menu::recompute_metrics(width, height, aspect);
    render_target *const target = machine().render().ui_target();
    // On a screen turned by 90 degrees the line height runs along the other pixel axis, so width
    // and height change places. Unrotated at 1920 by 1080, with a line height of 0.04 and an
    // aspect of 0.5625, both icon sides come to 43.
    if (target && (target->orientation() & ORIENTATION_SWAP_XY))
    {
        m_icon_width = int(float(height) * m_line_h * aspect);
        m_icon_height = int(float(width) * m_line_h);
    }
    else
    {
        m_icon_width = int(float(width) * m_line_h * aspect);
        m_icon_height = int(float(height) * m_line_h);
    }
    m_divider_width = 2.0f * m_border_x;
    m_divider_arrow_width = 0.4f * m_divider_width;
    m_divider_arrow_height = 2.0f * m_border_y;
    // The text was broken into lines for the old width and font size. infos_render lays it out
    // again when it finds none.
    m_info_layout.reset();
    m_info_line_height = ui().get_line_height(ui().options().float_value(ui_options::OPTION_INFOS_TEXT_SIZE));
    // Forgetting which item the picture belongs to makes arts_render scale it again for the new
    // panel size.
    m_cache.m_snapshot_driver = nullptr;
    m_cache.m_snapshot_software = nullptr;
}

// The option holds two bits, one for each side panel, so 0 shows both and 3 hides both. Clamping
// keeps a stray value from the settings within these four states.
void menu_select_launch::menu_activated()
{
    m_hidden_panels = std::uint8_t(std::clamp(ui().options().int_value(ui_options::OPTION_HIDE_MAIN_PANEL), 0, 3));
}

// Counterpart of menu_activated: the panels hidden by clicks on the dividers are written back, so
// the next browser opens in the same layout.
void menu_select_launch::menu_deactivated()
{
    ui().options().set_value(ui_options::OPTION_HIDE_MAIN_PANEL, int(m_hidden_panels), OPTION_PRIORITY_CMDLINE);
}

void menu_select_launch::draw_selection_box(float x0, float y0, float x1, float y1, rgb_t tint)
{
    ui().draw_textured_box(container(), x0, y0, x1, y1, tint, SELECTION_OUTLINE, global().bgrnd_texture(),
                           FLAGS_SELECTION_BOX);
}

// Sets m_first_shown so that the selected item, or the remembered one while an extra entry is
// selected, is on a visible line. Key and mouse code may leave m_first_shown below zero or too far
// down; this runs in every draw and brings it back into range.
void menu_select_launch::place_top_line(int visible)
{
    int const selected = m_selected_index;
    int const count = m_main_item_count;
    auto const around = [this, visible, count](int i)
    {
        // The top line counts as out of view, since it holds the up arrow when the list is
        // scrolled. With 20 lines from 0 and item 50 selected, the list jumps to 40, which puts
        // the item in the middle.
        if (i <= m_first_shown || i >= m_first_shown + visible)
            m_first_shown = std::max(0, i - visible / 2);
        // Near the end the last page is shown in full: of 100 items with 20 lines, m_first_shown
        // goes no further than 80. Otherwise an item on the line of the down arrow moves the list
        // by one: item 59 with the list at 40 gives 41.
        if (m_first_shown + visible >= count)
            m_first_shown = count - visible;
        else if (i >= m_first_shown + visible - 2)
            m_first_shown = i - visible + 1 + ((i != count - 1) ? 1 : 0);
    };
    if (selected < count)
    {
        if (selected == 0 || m_first_shown < 0)
            m_first_shown = 0;
        else
            around(selected);
        return;
    }
    if (count < 1)
    {
        m_first_shown = 0;
        return;
    }
    // Focus is on an extra entry, so the item to keep in view is searched by its reference. If it
    // is no longer listed, the list stays where it is, but not above the first item.
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
        if (m_items[std::size_t(i)].ref() == m_remembered_ref)
            found = i;
    if (found < 0)
    {
        if (m_first_shown < 0)
            m_first_shown = 0;
    }
    else if (found == 0 || m_first_shown < 0)
        m_first_shown = 0;
    else
        around(found);
}

// Paints the whole screen and, on the way, settles the state that input handling uses until the
// next frame: m_hover_index, m_main_item_count, m_shown_lines, m_shown_items and m_first_shown.
// Later parts overwrite the hover set by earlier ones, so the order of drawing matters.
void menu_select_launch::draw(u32 flags)
{
    ui_colors const &colors = ui().colors();
    int const count = int(m_items.size());
    float const icon_indent = m_has_icons ? 1.5f * m_scroll_arrow_w : 0.0f;
    float const right_width = (m_hidden_panels & HIDE_RIGHT) ? m_divider_width : 0.3f;
    rgb_t const mouseover = ui().options().rgb_value(ui_options::OPTION_UI_MOUSEOVER_COLOR);

    draw_background();

    // One past the end of the items means that nothing is under the pointer. The parts drawn below
    // replace it when the pointer is on them.
    m_hover_index = count + 1;
    m_main_item_count = count - m_extra_item_count;
    float const extra_height = float(m_extra_item_count) * m_line_h;

    if (flags & PF_NO_INPUT)
        ignore_mouse();
    else
        map_mouse();

    float const reserved = m_custom_top + m_custom_bottom + extra_height;
    // Counts the whole lines that fit after header, footer, borders and extra entries. With a
    // border of 0.005, 0.29 reserved and lines of 0.04, 0.70 / 0.04 gives 17. At least one line is
    // kept, however small the window.
    int const all_lines = std::max(1, int((1.0f - 2.0f * m_border_y - reserved) / m_line_h));
    float const list_top = (1.0f - (reserved + float(all_lines) * m_line_h)) * 0.5f + m_custom_top;
    float const y1 = list_top - m_border_y;
    float const y2 = list_top + float(all_lines) * m_line_h + m_border_y + extra_height;

    // The left panel decides its own width and returns where the text area of the list begins, so
    // it has to be drawn before the list box can be placed.
    float const left = draw_left_panel(m_border_x, y1, 3.0f * m_border_x, y2);
    float const x1 = left - m_border_x;
    float const x2 = 1.0f - m_border_x - right_width;
    ui().draw_outlined_box(container(), x1, y1, x2, y2, colors.background_color());
    float const text_x = left + m_gutter_w;
    float const inner = x2 - x1 - 2.0f * m_border_x;

    int visible = all_lines;
    if (m_main_item_count < visible)
        visible = m_main_item_count;
    // Kept at 1 or more for an empty list, as the paging code computes with it.
    m_shown_lines = std::max(visible, 1);
    place_top_line(visible);

    // The remembered item stands for the list while the focus is elsewhere. With the focus back on
    // a list item it would be a second mark in the list, so it is dropped.
    if (m_focus == MAIN_LIST && m_selected_index < m_main_item_count)
        m_remembered_ref = nullptr;

    render_target *const target = machine().render().ui_target();
    float const target_height = (target && target->height() > 0) ? float(target->height()) : 0.0f;
    // Moves the first row to a pixel boundary, so the top of the list does not fall between two
    // pixels.
    float const row0 = target_height > 0.0f ? std::round(list_top * target_height) / target_height : list_top;

    auto const hit = [this, x1, x2](float y) { return pointer_in(x1 + 0.001f, y, x2 - 0.001f, y + m_line_h); };
    auto const draw_separator = [&](float y)
    {
        container().add_line(left, y + 0.5f * m_line_h, left + inner, y + 0.5f * m_line_h, LINE_WIDTH,
                             colors.text_color(), FLAGS_ALPHA);
    };

    for (int line = 0; line < visible; ++line)
    {
        int const index = m_first_shown + line;
        if (index < 0 || index >= m_main_item_count)
            break;
        menu_item const &item = m_items[std::size_t(index)];
        float const y = row0 + float(line) * m_line_h;
        bool const clone = (item.flags() & ITEM_INVERT) != 0;
        rgb_t fg = clone ? colors.clone_color() : colors.text_color();
        rgb_t arrow_fg = colors.text_color();
        rgb_t bg = colors.text_bg_color();
        bool const hovered = hit(y) && !(item.flags() & ITEM_DISABLED) && item.type() != menu_item_type::separator;
        if (hovered)
            m_hover_index = index;

        // Selected comes before hovered and hovered before remembered, so a line has one style at
        // a time. The selection needs the focus in the list; while a side panel has it, the
        // remembered item is marked in the mouseover colours.
        if (index == m_selected_index && m_focus == MAIN_LIST)
        {
            fg = clone ? SELECTED_CLONE_TEXT : SELECTED_TEXT;
            arrow_fg = SELECTED_TEXT;
            bg = SELECTED_TEXT_BG;
            draw_selection_box(x1 + 0.011f, y, x2 - 0.011f, y + m_line_h, rgb_t::white());
        }
        else if (hovered)
        {
            fg = arrow_fg = mouseover;
            bg = colors.mouseover_bg_color();
            highlight(x1 + 0.001f, y, x2 - 0.001f, y + m_line_h, bg);
        }
        else if (m_remembered_ref && item.ref() == m_remembered_ref)
        {
            fg = arrow_fg = mouseover;
            bg = colors.mouseover_bg_color();
            draw_selection_box(x1 + 0.011f, y, x2 - 0.011f, y + m_line_h, colors.mouseover_bg_color());
        }

        float const mid = (x1 + x2) * 0.5f;
        // When items are hidden above, the first line is given up for an arrow, and the last one
        // likewise for those below. The hover code then changes from the item to scrolling, so a
        // click moves the list and does not select the item covered by the arrow.
        if (line == 0 && m_first_shown != 0)
        {
            draw_arrow(mid - m_scroll_arrow_w * 0.5f, y + 0.25f * m_line_h, mid + m_scroll_arrow_w * 0.5f,
                       y + 0.75f * m_line_h, arrow_fg, ROT0);
            if (hovered)
                m_hover_index = HOVER_LIST_SCROLL_UP;
        }
        else if (line == visible - 1 && index != m_main_item_count - 1)
        {
            draw_arrow(mid - m_scroll_arrow_w * 0.5f, y + 0.25f * m_line_h, mid + m_scroll_arrow_w * 0.5f,
                       y + 0.75f * m_line_h, arrow_fg, ORIENTATION_FLIP_Y);
            if (hovered)
                m_hover_index = HOVER_LIST_SCROLL_DOWN;
        }
        else if (item.type() == menu_item_type::separator)
        {
            draw_separator(y);
        }
        else
        {
            if (m_has_icons)
                draw_icon(line, item.ref(), text_x, y);
            float const room = inner - 2.0f * m_gutter_w - icon_indent;
            if (!item.subtext().empty())
            {
                // The subtext's width is set aside first and the name is cut to what remains. The
                // width the name really took then goes into placing the subtext at the right edge.
                float const sub_width = ui().get_string_width(item.subtext(), m_line_h) + m_gutter_w;
                float drawn = 0.0f;
                ui().draw_text_full(container(), item.text(), text_x + icon_indent, y, room - sub_width, justify::LEFT,
                                    wrapping::TRUNCATE, drawmode::plain, fg, bg, &drawn, nullptr, m_line_h);
                ui().draw_text_full(container(), item.subtext(), text_x + icon_indent + drawn, y, room - drawn,
                                    justify::RIGHT, wrapping::NEVER, drawmode::plain, fg, bg, nullptr, nullptr,
                                    m_line_h);
            }
            else
            {
                ui().draw_text_full(container(), item.text(), text_x + icon_indent, y, room, justify::LEFT,
                                    wrapping::TRUNCATE, drawmode::plain, fg, bg, nullptr, nullptr, m_line_h);
            }
        }
    }

    // The extra entries sit at the bottom of the box whatever the list's length.
    for (int index = m_main_item_count; index < count; ++index)
    {
        menu_item const &item = m_items[std::size_t(index)];
        float const y = list_top + float(all_lines + index - m_main_item_count) * m_line_h;
        rgb_t fg = colors.text_color();
        rgb_t bg = colors.text_bg_color();
        bool const hovered = hit(y) && !(item.flags() & ITEM_DISABLED) && item.type() != menu_item_type::separator;
        if (hovered)
            m_hover_index = index;
        if (index == m_selected_index && m_focus == MAIN_LIST)
        {
            fg = SELECTED_TEXT;
            bg = SELECTED_TEXT_BG;
            draw_selection_box(x1 + 0.011f, y, x2 - 0.011f, y + m_line_h, rgb_t::white());
        }
        else if (hovered)
        {
            fg = mouseover;
            bg = colors.mouseover_bg_color();
            highlight(x1 + 0.001f, y, x2 - 0.001f, y + m_line_h, bg);
        }
        if (item.type() == menu_item_type::separator)
            draw_separator(y);
        else
            ui().draw_text_full(container(), item.text(), text_x, y, inner - 2.0f * m_gutter_w, justify::CENTER,
                                wrapping::TRUNCATE, drawmode::plain, fg, bg, nullptr, nullptr, m_line_h);
    }

    draw_right_panel(x2, y1, x2 + right_width, y2);

    void *const selectedref = selected_ref();
    custom_render(selectedref, m_custom_top, m_custom_bottom, m_border_x, y1, 1.0f - m_border_x, y2);

    // Lines that hold items and not arrows: 20 lines from 40 of 100 items leave 18, while at the
    // top of the list only the lower arrow is taken off and 19 remain.
    m_shown_items = visible - ((m_first_shown != 0) ? 1 : 0) - ((m_first_shown + visible != m_main_item_count) ? 1 : 0);
    m_shown_items = std::max(m_shown_items, 0);

    if (flags & PF_NO_INPUT)
    {
        float const brightness = machine().options().float_value(emu_options::OPTION_PAUSE_BRIGHTNESS);
        // Another layer has the input, so the browser is darkened as a paused machine would be. A
        // brightness of 0.65 gives a black quad of alpha 89; well above 1 the value turns negative
        // and nothing is drawn.
        int alpha = int((1.0f - brightness) * 255.0f);
        alpha = std::min(alpha, 255);
        if (alpha >= 0)
            container().add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(u32(alpha) << 24), nullptr, FLAGS_ALPHA);
    }
}

// Returns to the item that had the selection before the focus moved away. With none remembered the
// first item is selected; with one that is no longer listed the index stays as it is.
void menu_select_launch::focus_back_to_list()
{
    m_focus = MAIN_LIST;
    if (!m_remembered_ref)
    {
        m_selected_index = 0;
        return;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i].ref() == m_remembered_ref)
        {
            m_selected_index = int(i);
            return;
        }
    }
}

// Moves the focus one step round the ring of list, extra entries, left panel, right tabs and right
// content, backwards for a negative dir. Hidden panels and missing extra entries are skipped.
void menu_select_launch::rotate_focus(int dir)
{
    int const count = int(m_items.size());
    int const main = m_main_item_count;
    // Goes to main + 1 and not to main. handle_keys stops the up key at the same index, so the
    // entry at main is not reached by keys.
    auto const to_extras = [this, main]
    {
        m_focus = MAIN_LIST;
        m_selected_index = main + 1;
    };
    auto const no_left = [this] { return (m_hidden_panels & HIDE_LEFT) != 0; };
    switch (m_focus)
    {
    case MAIN_LIST:
        if (m_selected_index <= main)
        {
            // With no extra entries and both panels hidden there is nowhere to go, and the focus
            // stays in the list.
            if (m_extra_item_count == 0 && m_hidden_panels == HIDE_BOTH)
                return;
            // Stored before leaving, so that focus_back_to_list can return here and draw can keep
            // the item marked and in view.
            m_remembered_ref = (m_selected_index >= 0 && m_selected_index < count)
                                   ? m_items[std::size_t(m_selected_index)].ref()
                                   : nullptr;
            if (dir > 0)
            {
                if (m_extra_item_count > 0)
                    to_extras();
                else
                    m_focus = no_left() ? RIGHT_TABS : LEFT_PANEL;
            }
            else if (m_hidden_panels == HIDE_RIGHT)
                m_focus = LEFT_PANEL;
            else if (m_hidden_panels == HIDE_BOTH)
                to_extras();
            else
                m_focus = RIGHT_CONTENT;
        }
        else if (dir > 0)
        {
            if (m_hidden_panels == HIDE_BOTH)
                focus_back_to_list();
            else
                m_focus = no_left() ? RIGHT_TABS : LEFT_PANEL;
        }
        else
        {
            focus_back_to_list();
        }
        break;
    case LEFT_PANEL:
        if (dir > 0)
        {
            if (m_hidden_panels == HIDE_RIGHT)
                focus_back_to_list();
            else
                m_focus = RIGHT_TABS;
        }
        else if (m_extra_item_count > 0)
            to_extras();
        else
            focus_back_to_list();
        break;
    case RIGHT_TABS:
        if (dir > 0)
            m_focus = RIGHT_CONTENT;
        else if (m_hidden_panels != HIDE_LEFT)
            m_focus = LEFT_PANEL;
        else if (m_extra_item_count > 0)
            to_extras();
        else
            focus_back_to_list();
        break;
    case RIGHT_CONTENT:
        if (dir > 0)
            focus_back_to_list();
        else
            m_focus = RIGHT_TABS;
        break;
    }
}

// Starts or continues the repeat of a held scroll arrow: half a second before the first repeat, a
// quarter between later ones. A zero m_repeat_time means that this is the first press;
// handle_events sets it back to zero on release.
void menu_select_launch::set_pressed()
{
    osd_ticks_t const second = osd_ticks_per_second();
    m_repeat_time = osd_ticks() + ((m_repeat_time == 0) ? (second >> 1) : (second >> 2));
    m_arrow_pressed = true;
}

// Looks for one key in a fixed order and either acts on it here or leaves it in key for the
// derived browser. Setting key to IPT_INVALID marks it as used up. While the error box is up the
// list does not move, but key is still passed on, which is what takes the box away.
void menu_select_launch::handle_keys(u32 flags, int &key)
{
    int const count = int(m_items.size());
    if (count == 0)
        return;
    int const main = m_main_item_count;
    bool const left_focus = !(m_hidden_panels & HIDE_LEFT) && m_focus == LEFT_PANEL;
    bool const right_focus = !(m_hidden_panels & HIDE_RIGHT) && (m_focus == RIGHT_TABS || m_focus == RIGHT_CONTENT);

    if (exclusive_input_pressed(key, IPT_UI_SELECT, 0))
    {
        // In the left panel the key applies the filter under the cursor. Anywhere else it stays in
        // key, and the derived browser launches or opens the selected item.
        if (!m_error_shown && m_focus == LEFT_PANEL)
            filter_selected();
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_CANCEL, 0))
    {
        if (m_error_shown)
            return;
        // Cancel works in two steps: the first press empties the search and keeps the selected
        // item, and a press with no search text leaves the menu.
        if (!m_search.empty())
        {
            m_search.clear();
            reset(reset_options::keep_ref);
            return;
        }
        pop_and_maybe_exit();
        return;
    }

    // The list may have changed since the last key, so the index is put on an item that can be
    // selected before the moves below compute with it.
    validate_selection(1);
    int const lr_speed = (flags & PF_LRREPEAT) ? 6 : 0;
    if (exclusive_input_pressed(key, IPT_UI_LEFT, lr_speed))
    {
        // On the tabs, left and right choose the panel and the key is used up. With any other
        // focus it goes on to the derived browser, which can step the view.
        if (m_focus == RIGHT_TABS)
        {
            m_right_panel = 0;
            key = IPT_INVALID;
        }
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_RIGHT, lr_speed))
    {
        if (m_focus == RIGHT_TABS)
        {
            m_right_panel = 1;
            key = IPT_INVALID;
        }
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_UP, 6))
    {
        if (left_focus)
            return;
        if (right_focus)
        {
            // Moves without a check: infos_render brings the line back into range the next time it
            // draws the text.
            --m_info_top_line;
            return;
        }
        // Neither end wraps: the first list item and the first extra entry that can be reached
        // both stop the key. Crossing between list and extras is left to the focus keys.
        if (m_selected_index == main + 1 || m_selected_index == 0 || m_error_shown)
            return;
        --m_selected_index;
        // The first line shows the arrow while the list is scrolled. An item arriving there would
        // be covered by it, so the list moves along by one.
        if (m_selected_index == m_first_shown && m_first_shown != 0)
            --m_first_shown;
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_DOWN, 6))
    {
        if (left_focus)
            return;
        if (right_focus)
        {
            ++m_info_top_line;
            return;
        }
        if (m_selected_index == count - 1 || m_selected_index == main - 1 || m_error_shown)
            return;
        ++m_selected_index;
        // The sum is the line of the lower arrow. At 40 with 18 items shown it is 40 + 18 + 1 =
        // 59: selecting item 59 moves the list to 41. At the top, with 19 items shown, it is 19.
        if (m_selected_index == m_first_shown + m_shown_items + ((m_first_shown != 0) ? 1 : 0))
            ++m_first_shown;
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_PAGE_UP, 6))
    {
        if (right_focus)
        {
            m_info_top_line -= m_info_visible_lines - 3;
            return;
        }
        if (m_selected_index < main && !m_error_shown)
        {
            m_selected_index = std::max(0, m_selected_index - m_shown_items);
            // Moves list and selection together, so the selection keeps its place on the screen.
            // On the last page there is no lower arrow and one item more is shown; the correction
            // takes it off: from 80 with 19 shown the list goes to 62. Falling below zero is put
            // right by place_top_line.
            m_first_shown -= m_shown_items - ((m_shown_lines + m_first_shown == main) ? 1 : 0);
        }
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_PAGE_DOWN, 6))
    {
        if (right_focus)
        {
            m_info_top_line += m_info_visible_lines - 3;
            return;
        }
        if (m_selected_index < main && !m_error_shown)
        {
            m_first_shown += m_shown_lines - 2;
            m_selected_index =
                std::min(main - 1, m_selected_index + m_shown_lines - 2 + ((m_selected_index == 0) ? 1 : 0));
        }
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_HOME, 0))
    {
        if (left_focus)
            return;
        if (right_focus)
        {
            m_info_top_line = 0;
            return;
        }
        if (m_selected_index < main && !m_error_shown)
            select_first_item();
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_END, 0))
    {
        if (left_focus)
            return;
        if (right_focus)
        {
            // One past the last possible top line on purpose: infos_render cuts it back to the
            // last full page, whose size is known only there.
            m_info_top_line = m_info_total_lines;
            return;
        }
        // The same idea for the list: both are set to the last item, and place_top_line moves the
        // top back so that the last page is filled.
        if (m_selected_index < main && !m_error_shown)
            m_selected_index = m_first_shown = main - 1;
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_FOCUS_NEXT, 12))
    {
        if (!m_error_shown)
            rotate_focus(1);
        return;
    }
    if (exclusive_input_pressed(key, IPT_UI_FOCUS_PREV, 12))
    {
        if (!m_error_shown)
            rotate_focus(-1);
        return;
    }
    if (!m_error_shown && machine().ui_input().pressed_repeat(IPT_UI_TOGGLE_CHEAT, 0))
    {
        // The cast gives null for a manager of another kind, and cheat may be null too, so both
        // are checked before the switch is flipped.
        zelk_machine_manager *const manager = dynamic_cast<zelk_machine_manager *>(machine().manager());
        if (manager && manager->cheat())
            manager->cheat()->set_enable(!manager->cheat()->enabled());
    }
    // No key so far, so the remaining UI inputs are tried and the first one pressed is left in
    // key. The loop depends on those input types being numbered in one run between its two ends.
    // The focus keys are left out, as they were dealt with above.
    if (key == IPT_INVALID && !m_error_shown)
    {
        for (int type = int(IPT_UI_CONFIGURE); type <= int(IPT_OSD_16); ++type)
        {
            if (type == IPT_UI_PAUSE || type == IPT_UI_FOCUS_NEXT || type == IPT_UI_FOCUS_PREV)
                continue;
            if (exclusive_input_pressed(key, type, 0))
                break;
        }
    }
}

// Opens the DATs view for what is selected. An entry that starts the system empty has no data of
// its own, so it falls through to the system if there is one.
void menu_select_launch::inkey_dats()
{
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    get_selection(software, system);
    if (software && !software->startempty)
        stack_push(std::make_unique<menu_dats_view>(ui(), container(), *software));
    else if (system)
        stack_push(std::make_unique<menu_dats_view>(ui(), container(), system));
}

// Takes the queued input events one after the other until one needs the derived browser or changes
// what is on the screen. Everything is judged by the hover and the item counts of the last drawn
// frame, the one the user saw while clicking.
void menu_select_launch::handle_events(u32 flags, event &ev)
{
    (void)flags;
    ui_input_manager &input = machine().ui_input();
    int const filters = m_is_software_browser ? int(software_filter::COUNT) : int(machine_filter::COUNT);
    int const count = int(m_items.size());
    int const main = m_main_item_count;
    int const hover = m_hover_index;
    if (m_arrow_pressed)
    {
        // A held scroll arrow clicks itself again when its time comes.
        s32 x = 0, y = 0;
        bool button = false;
        render_target *const target = input.find_mouse(&x, &y, &button);
        if (target && button && (hover == HOVER_LIST_SCROLL_UP || hover == HOVER_LIST_SCROLL_DOWN))
        {
            // Queues another press at the same place, which comes back through the loop below,
            // scrolls again and sets the next time through set_pressed.
            if (osd_ticks() >= m_repeat_time)
                input.push_mouse_down_event(target, x, y);
        }
        else
        {
            // Button released or pointer moved off the arrow: the next press waits the longer
            // first delay again.
            m_arrow_pressed = false;
            m_repeat_time = 0;
        }
    }

    // A changed search text rebuilds the list; a pointer event queued behind it waits for the
    // next frame, whose drawing places the pointer over the new list.
    bool search_changed = false;
    auto const pointer_event = [](ui_event::type type)
    {
        return type == ui_event::type::MOUSE_DOWN || type == ui_event::type::MOUSE_RDOWN ||
               type == ui_event::type::MOUSE_DOUBLE_CLICK || type == ui_event::type::MOUSE_WHEEL;
    };
    ui_event local;
    while (input.pop_event(&local))
    {
        bool const stop = handle_one_event(local, ev, count, main, hover, filters, search_changed);
        if (stop || (search_changed && pointer_event(input.peek_event_type())))
            break;
    }
    // Done once after the loop, so several characters typed within one frame rebuild the list a
    // single time. The selection goes to the first item, where the best match is listed.
    if (search_changed)
        reset(reset_options::first_item);
}

// Returns true when the queue should be left for now, usually with ev.key set for the derived
// browser. Pure movements within the list return false, so the next event is taken in the same
// frame.
bool menu_select_launch::handle_one_event(ui_event const &local, event &ev, int count, int main, int hover, int filters,
                                          bool &search_changed)
{
    switch (local.event_type)
    {
    case ui_event::type::MOUSE_DOWN:
        if (m_error_shown)
        {
            ev.key = IPT_OTHER;
            return true;
        }
        if (hover >= 0 && hover < count)
        {
            // Going from the list to an extra entry remembers the list item, so toolbar and panels
            // still have something to refer to. The last list item passes this test too; draw then
            // drops the reference, as the focus is in the list.
            if (hover >= main - 1 && m_selected_index < main)
                m_remembered_ref = (m_selected_index >= 0 && m_selected_index < count)
                                       ? m_items[std::size_t(m_selected_index)].ref()
                                       : nullptr;
            m_selected_index = hover;
            m_focus = MAIN_LIST;
            return false;
        }
        return click_own_target(ev, hover, filters);

    case ui_event::type::MOUSE_RDOWN:
        if (hover >= 0 && hover < count - m_extra_item_count)
        {
            // A right click opens the item's own menu, so it is selected first. The pointer's
            // position goes along for placing that menu. Extra entries do not have one and are
            // excluded.
            m_selected_index = hover;
            m_remembered_ref = m_items[std::size_t(hover)].ref();
            m_focus = MAIN_LIST;
            ev.key = IPT_CUSTOM;
            ev.pointer_rect[0] = float(local.mouse_x);
            ev.pointer_rect[1] = float(local.mouse_y);
            return true;
        }
        return false;

    case ui_event::type::MOUSE_DOUBLE_CLICK:
        if (hover >= 0 && hover < count)
        {
            m_selected_index = hover;
            // The first press of the double click has already selected the item as a normal press.
            // This adds the select key, so a double click does the same as choosing by keyboard.
            ev.key = IPT_UI_SELECT;
        }
        return true;

    case ui_event::type::MOUSE_WHEEL:
    {
        // A hostile line count cannot move further than the list is long.
        int const lines = std::clamp(local.num_lines, -std::max(count, 1), std::max(count, 1));
        int const offset = (m_first_shown != 0) ? 1 : 0;
        if (hover == HOVER_INFO_TEXT)
            m_info_top_line += (local.zdelta > 0) ? -lines : lines;
        else if (hover >= 0 && hover < count - m_extra_item_count && !m_error_shown)
        {
            if (local.zdelta > 0)
            {
                if (m_selected_index < main && m_selected_index != 0)
                {
                    m_selected_index -= lines;
                    if (m_selected_index < m_first_shown + offset)
                        m_first_shown -= lines;
                }
            }
            else if (m_selected_index < main - 1)
            {
                // The wheel does not carry the selection past the last list item into the extra
                // entries. The list follows only when the selection would leave the lines that
                // show items.
                m_selected_index = std::min(main - 1, m_selected_index + lines);
                if (m_selected_index >= m_first_shown + m_shown_items + offset)
                    m_first_shown += lines;
            }
        }
        return false;
    }

    case ui_event::type::IME_CHAR:
        // The focus keys may also arrive as characters. They are tested first, so they change the
        // focus and are not taken as search text.
        if (exclusive_input_pressed(ev.key, IPT_UI_FOCUS_NEXT, 0) ||
            exclusive_input_pressed(ev.key, IPT_UI_FOCUS_PREV, 0))
            return true;
        if (m_error_shown)
        {
            // Any character takes the error box away. It is passed on as an event and not added to
            // the search.
            ev.key = IPT_SPECIAL;
            ev.character = local.ch;
            return true;
        }
        if (accept_search() && edit_search_text(m_search, local.ch, MAX_SEARCH_BYTES))
            search_changed = true;
        return false;

    default:
        return false;
    }
}

// Acts on a click outside the items, by the hover code that the drawing left. True ends event
// handling for this frame, either because ev carries a key for the derived browser or because a
// menu or the list has changed.
bool menu_select_launch::click_own_target(event &ev, int hover, int filters)
{
    switch (hover)
    {
    case HOVER_INFO_SCROLL_UP:
        m_info_top_line -= m_info_visible_lines - 3;
        return false;
    case HOVER_INFO_SCROLL_DOWN:
        m_info_top_line += m_info_visible_lines - 3;
        return false;
    case HOVER_TITLE_LEFT:
        // The arrows beside the panel's title are turned into the left and right keys, so the
        // derived browser steps the view in one place for mouse and keyboard.
        ev.key = IPT_UI_LEFT;
        return false;
    case HOVER_TITLE_RIGHT:
        ev.key = IPT_UI_RIGHT;
        return false;
    case HOVER_LIST_SCROLL_UP:
        // The same steps as the page up key, with set_pressed added so that holding the button
        // keeps scrolling.
        m_selected_index = std::max(0, m_selected_index - m_shown_items);
        m_first_shown -= m_shown_items - ((m_shown_lines + m_first_shown == m_main_item_count) ? 1 : 0);
        set_pressed();
        return false;
    case HOVER_LIST_SCROLL_DOWN:
        m_first_shown += m_shown_lines - 2;
        m_selected_index =
            std::min(m_main_item_count - 1, m_selected_index + m_shown_lines - 2 + ((m_selected_index == 0) ? 1 : 0));
        set_pressed();
        return false;
    case HOVER_TOOLBAR_FAVORITE:
        ev.key = IPT_UI_FAVORITES;
        return true;
    case HOVER_TOOLBAR_EXPORT:
        inkey_export();
        return true;
    case HOVER_TOOLBAR_AUDIT:
        ev.key = IPT_UI_AUDIT;
        return true;
    case HOVER_TOOLBAR_DATS:
        inkey_dats();
        return true;
    case HOVER_TOOLBAR_BACK:
        ev.key = IPT_UI_CANCEL;
        pop_and_maybe_exit();
        return true;
    case HOVER_RIGHT_DIVIDER:
        // A panel about to be hidden must not keep the focus, or the keys would go to something
        // that is not on the screen.
        if (m_focus == RIGHT_TABS || m_focus == RIGHT_CONTENT)
            focus_back_to_list();
        // Flips the bit of this side alone, so the same strip hides and shows the panel and the
        // other side keeps its state.
        m_hidden_panels ^= HIDE_RIGHT;
        return false;
    case HOVER_LEFT_DIVIDER:
        if (m_focus == LEFT_PANEL)
            focus_back_to_list();
        m_hidden_panels ^= HIDE_LEFT;
        return false;
    default:
        break;
    }
    if (hover >= HOVER_TAB_BASE && hover < HOVER_TAB_BASE + 2)
    {
        // The drawing adds the tab's number to HOVER_TAB_BASE, so subtracting gives the panel
        // back. The filters below work in the same way.
        m_right_panel = std::uint8_t(hover - HOVER_TAB_BASE);
        return true;
    }
    if (hover >= HOVER_FILTER_BASE && hover < HOVER_FILTER_BASE + filters)
    {
        // Set before the call, because filter_selected applies the filter under the cursor.
        m_filter_cursor = hover - HOVER_FILTER_BASE;
        filter_selected();
        return true;
    }
    return false;
}

// Draws the lines centred in a box of the full width between x1 and x2. One text size is used for
// all of them, so a single long line makes the whole block smaller.
void menu_select_launch::draw_text_lines_box(std::string const *lines, std::size_t count, float x1, float x2, float ya,
                                             float yb, rgb_t bgcolor)
{
    float const width = (x2 - x1) - 2.0f * m_border_x;
    float const widest = widest_line(lines, count, width);
    // Shrinks just enough for the widest line: 1.2 wide with room for 0.9 turns a line height of
    // 0.04 into 0.03.
    float const size = (widest > width) ? m_line_h * width / widest : m_line_h;
    ui_colors const &colors = ui().colors();
    ui().draw_outlined_box(container(), 0.5f - width * 0.5f - m_border_x, ya, 0.5f + width * 0.5f + m_border_x, yb,
                           bgcolor);
    float y = ya + m_border_y;
    // An empty line draws nothing but still takes up its height, so the texts below keep their
    // places.
    for (std::size_t i = 0; i < count; ++i, y += size)
        if (!lines[i].empty())
            ui().draw_text_full(container(), lines[i], 0.5f - width * 0.5f, y, width, justify::CENTER, wrapping::NEVER,
                                drawmode::plain, colors.text_color(), colors.text_bg_color(), nullptr, nullptr, size);
}

// Fills the footer for the selected software, the selected system or, with neither, the program
// itself. The colour tells the state at a glance: software by its support level, systems by the
// status worked out from their flags. lines must come in empty, as some may not be set.
void menu_select_launch::make_infobox_text(std::string (&lines)[4], rgb_t &color, bool &favorite)
{
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    get_selection(software, system);
    color = ui().colors().background_color();
    favorite = false;
    favorite_manager const *const favorites =
        zelk_machine_manager::instance() && zelk_machine_manager::instance()->has_favorite()
            ? &zelk_machine_manager::instance()->favorite()
            : nullptr;
    // A software entry that starts empty is described by its system, so the driver may come from
    // the software record when no system is given.
    game_driver const *const driver = system ? system->driver : software ? software->driver : nullptr;
    if (software && !software->startempty)
    {
        lines[0] = make_software_description(*software, system);
        lines[1] = util::string_format(lang_translate("%1$s, %2$s"), software->year, software->publisher);
        if (software->parentname.empty())
            lines[2] = lang_translate("Software is parent");
        else
            lines[2] =
                util::string_format(lang_translate("Software is clone of: %1$s"),
                                    software->parentlongname.empty() ? software->parentname : software->parentlongname);
        if (software->supported == software_support::NO)
        {
            lines[3] = lang_translate("Supported: No");
            color = rgb_t(0xefb20000);
        }
        else if (software->supported == software_support::PARTIAL)
        {
            lines[3] = lang_translate("Supported: Partial");
            color = rgb_t(0xefcc7a28);
        }
        else
        {
            lines[3] = lang_translate("Supported: Yes");
            color = rgb_t(0xef0a660a);
        }
        favorite = favorites && favorites->is_favorite_system_software(*software);
    }
    else if (driver)
    {
        lines[0] = util::string_format(lang_translate("%1$s, %2$s"), driver->year, driver->manufacturer);
        int const self = driver_list::find(*driver);
        int const parent = self >= 0 ? driver_list::find(driver_list::driver(std::size_t(self)).parent) : -1;
        // A parent that is only a BIOS root is shared firmware and not an earlier version of the
        // system, so such a system counts as a parent itself.
        if (parent < 0 || (driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT))
            lines[1] = lang_translate("System is parent");
        else
            lines[1] = util::string_format(
                lang_translate("System is clone of: %1$s"),
                system ? system->parent : std::string(driver_list::driver(std::size_t(parent)).type.fullname()));
        system_flags const &flags = get_system_flags(*driver);
        using feature = device_feature::type;
        device_feature::type const unemulated = flags.unemulated_features;
        device_feature::type const imperfect = flags.imperfect_features;
        if (flags.machine_flags & machine_flags::NOT_WORKING)
            lines[2] = lang_translate("Overall: NOT WORKING");
        else if ((unemulated | imperfect) & feature::PROTECTION)
            lines[2] = lang_translate("Overall: Unemulated Protection");
        else
            lines[2] = lang_translate("Overall: Working");
        // The worst state is tested first, so an unimplemented part is not reported as merely
        // imperfect. The text ends in a comma because the sound state is added to the same line.
        if (unemulated & feature::GRAPHICS)
            lines[3] = lang_translate("Graphics: Unimplemented, ");
        else if ((unemulated | imperfect) & (feature::GRAPHICS | feature::PALETTE))
            lines[3] = lang_translate("Graphics: Imperfect, ");
        else
            lines[3] = lang_translate("Graphics: OK, ");
        if (driver->flags & machine_flags::NO_SOUND_HW)
            lines[3] += lang_translate("Sound: None");
        else if (unemulated & feature::SOUND)
            lines[3] += lang_translate("Sound: Unimplemented");
        else if (imperfect & feature::SOUND)
            lines[3] += lang_translate("Sound: Imperfect");
        else
            lines[3] += lang_translate("Sound: OK");
        color = flags.status_color;
        favorite = favorites && favorites->is_favorite_system(*driver);
    }
    else
    {
        lines[0] = util::string_format(lang_translate("%1$s %2$s"), emulator_info::get_appname(),
                                       emulator_info::get_build_version());
        std::string_view const copyright = emulator_info::get_copyright();
        // Splits the text at its first and last line break. "a\nb\nc" fills the three lines with
        // a, b and c; with a single break the middle line stays empty, and with none everything
        // goes into the first.
        std::size_t const first = copyright.find('\n');
        std::size_t const last = copyright.rfind('\n');
        lines[1] = std::string(copyright.substr(0, first));
        if (first != std::string_view::npos)
        {
            if (last > first)
                lines[2] = std::string(copyright.substr(first + 1, last - first - 1));
            lines[3] = std::string(copyright.substr(last + 1));
        }
    }
}

// Fills the areas above and below the list: header, toolbar, information box and star. draw passes
// the edges of the list box as y1 and y2, and top and bottom are the heights reserved there.
void menu_select_launch::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                       float y2)
{
    (void)selectedref;
    ui_colors const &colors = ui().colors();
    std::string header[3];
    make_topbox_text(header[0], header[1], header[2]);
    // Three borders and one line above the list: one border of distance below the strip and one
    // inside it on either side, which leaves the buttons exactly one line high.
    float const toolbar_top = y1 - 3.0f * m_border_y - m_line_h;
    draw_text_lines_box(header, 3, x1, x2, y1 - top, toolbar_top, colors.background_color());
    draw_toolbar(x1, toolbar_top, x2, y1 - m_border_y);

    std::string lines[4];
    rgb_t color;
    bool favorite = false;
    make_infobox_text(lines, color, favorite);
    draw_text_lines_box(lines, 4, x1, x2, y2 + m_border_y, y2 + bottom, color);
    // Comes after draw_toolbar, which loads the textures the star is taken from, and after the box
    // it lies on.
    if (favorite)
        draw_star(x1 + m_border_x, y2 + 2.0f * m_border_y);
}

void menu_select_launch::draw_star(float x, float y)
{
    if (m_cache.toolbar_textures().empty())
        return;
    // The aspect turns the height into a width with the same number of pixels, so the star is
    // square on the screen.
    float const width = m_line_h * machine().render().ui_aspect(&container());
    container().add_quad(x, y, x + width, y + m_line_h, rgb_t::white(),
                         m_cache.toolbar_textures()[TOOLBAR_FAVORITE].get(), FLAGS_STAR);
}

// Draws the strip of buttons and sets the hover codes that click_own_target acts on. The button
// for going back is at the right end and the others are grouped in the middle.
void menu_select_launch::draw_toolbar(float x1, float y1, float x2, float y2)
{
    ui().draw_outlined_box(container(), x1, y1, x2, y2, PANEL_STRIP_COLOR);
    float const ya = y1 + m_border_y;
    float const yb = y2 - m_border_y;
    float const h = yb - ya;
    float const w = h * machine().render().ui_aspect(&container());
    // Must come before the textures are used below, as it fills the vector they are taken from.
    m_cache.cache_toolbar(machine(), w, h);

    static constexpr int SOFTWARE_BUTTONS[] = {TOOLBAR_FAVORITE, TOOLBAR_DATS};
    static constexpr int SYSTEM_BUTTONS[] = {TOOLBAR_FAVORITE, TOOLBAR_EXPORT, TOOLBAR_AUDIT, TOOLBAR_DATS};
    int const *const buttons = m_is_software_browser ? SOFTWARE_BUTTONS : SYSTEM_BUTTONS;
    int const n = m_is_software_browser ? 2 : 4;
    // When the system browser is the main menu there is nothing to go back to, so the last button
    // shows the exit picture and text.
    bool const exit = !m_is_software_browser && global().stack_has_special_main_menu();
    std::vector<texture_ptr> const &textures = m_cache.toolbar_textures();
    auto const hover_text = [this, yb](std::string_view text, float x, text_layout::text_justify how) {
        ui().draw_text_box(container(), text, how, x, yb + m_line_h + 2.0f * m_border_y,
                           ui().colors().background_color());
    };

    float const xr = x2 - m_border_x;
    rgb_t tint = TOOLBAR_TINT;
    if (pointer_in(xr - w, ya, xr, yb))
    {
        m_hover_index = HOVER_TOOLBAR_BACK;
        hover_text(lang_translate(exit ? "Exit" : "Return to Previous Menu"), 1.0f - m_border_x,
                   text_layout::text_justify::RIGHT);
        tint = rgb_t::white();
    }
    container().add_quad(xr - w, ya, xr, yb, tint, textures[exit ? TOOLBAR_EXIT : TOOLBAR_BACK].get(), FLAGS_ALPHA);

    // Buttons are 1.5 widths apart, without a gap after the last one: four take 5.5 widths and two
    // take 2.5.
    float const group = (float(n) * 1.5f - 0.5f) * w;
    float x = ((xr - (x1 + m_border_x)) - group) * 0.5f + (x1 + m_border_x);
    // In a narrow window the group gives way to the left. Four buttons start at least 7 widths
    // before xr and so end half a width before the button at the right.
    x = std::min(x, xr - w - float(n) * 1.5f * w);
    // Extra entries have small numbers as references and list items have addresses, so a value no
    // greater than the number of extras is not an item. The remembered item is then what the
    // buttons apply to.
    void *const selected = (selected_item() && std::uintptr_t(selected_ref()) > std::uintptr_t(m_extra_item_count))
                               ? selected_ref()
                               : m_remembered_ref;
    for (int i = 0; i < n; ++i, x += 1.5f * w)
    {
        int const button = buttons[i];
        tint = TOOLBAR_TINT;
        if (pointer_in(x, ya, x + w, yb))
        {
            // Export and audit work on the list as a whole and can be clicked at any time. The
            // other two need an item: without one the tip still appears, but the button neither
            // lights up nor sets a hover code.
            if (button == TOOLBAR_EXPORT || button == TOOLBAR_AUDIT)
            {
                m_hover_index = (button == TOOLBAR_EXPORT) ? HOVER_TOOLBAR_EXPORT : HOVER_TOOLBAR_AUDIT;
                tint = rgb_t::white();
            }
            else if (selected)
            {
                m_hover_index = (button == TOOLBAR_FAVORITE) ? HOVER_TOOLBAR_FAVORITE : HOVER_TOOLBAR_DATS;
                tint = rgb_t::white();
            }
            hover_text(lang_translate(HOVER_MSG[button]), x + 0.5f * w, text_layout::text_justify::CENTER);
        }
        container().add_quad(x, ya, x + w, yb, tint, textures[std::size_t(button)].get(), FLAGS_ALPHA);
    }
}

// Draws the column of filters with its divider and returns the x at which the list's text area
// begins. A collapsed panel returns the same kind of value, so draw need not tell them apart.
template <typename Filter>
float menu_select_launch::draw_left_panel(typename Filter::type current,
                                          std::map<typename Filter::type, typename Filter::ptr> const &filters,
                                          float x1, float y1, float x2, float y2)
{
    if (m_hidden_panels & HIDE_LEFT)
        return draw_collapsed_left_panel(x1, y1, x2, y2);

    constexpr int COUNT = int(Filter::COUNT);
    ui_colors const &colors = ui().colors();
    float const size = m_info_line_height;
    // Rows move closer together when there are too many for the height: the free height is then
    // divided evenly among all of them.
    float row = m_info_line_height;
    if (row * float(COUNT) > y2 - y1 - 2.0f * m_border_y)
        row = (y2 - y1 - 2.0f * m_border_y) / float(COUNT);

    std::string const indent_glyph = convert_command_glyph("_# ");
    std::string const current_glyph = convert_command_glyph("_> ");
    float const indent = ui().get_string_width(indent_glyph, size);
    float widest = 0.0f;
    for (int j = 0; j < COUNT; ++j)
        widest = std::max(widest, ui().get_string_width(Filter::display_name(typename Filter::type(j)), size) + indent);
    // Wide enough for the longest name with its mark, but no more than a quarter of the screen.
    // Longer names are cut when drawn.
    float const text_width = std::min(0.25f, widest);
    float const xp = x1 + text_width + 2.0f * m_border_x;
    ui().draw_outlined_box(container(), x1, y1, xp, y2, colors.background_color());

    auto const found = filters.find(current);
    Filter const *const filter = (found != filters.end()) ? found->second.get() : nullptr;
    rgb_t const mouseover = ui().options().rgb_value(ui_options::OPTION_UI_MOUSEOVER_COLOR);
    for (int j = 0; j < COUNT; ++j)
    {
        auto const type = typename Filter::type(j);
        float const ry = y1 + m_border_y + float(j) * row;
        float const rx0 = x1 + m_border_x;
        float const rx1 = xp - m_border_x;
        std::string const plain = Filter::display_name(type);
        // The filter object puts the marks on the names itself, as it may know of filters within
        // it. With no object for the current type, the mark is added here.
        std::string text = filter ? filter->adorned_display_name(type) : plain;
        if (!filter && type == current)
            text = current_glyph + text;
        rgb_t fg = colors.text_color();
        rgb_t bg = colors.text_bg_color();
        if (pointer_in(rx0, ry, rx1, ry + row))
        {
            // click_own_target subtracts the base again to find the filter, so j has to be the
            // number of the type.
            m_hover_index = HOVER_FILTER_BASE + j;
            fg = mouseover;
            bg = colors.mouseover_bg_color();
            highlight(rx0, ry, rx1, ry + row, bg);
        }
        if (j == m_filter_cursor && m_focus == LEFT_PANEL)
        {
            draw_selection_box(rx0, ry, rx1, ry + row, rgb_t::white());
            fg = SELECTED_TEXT;
            bg = SELECTED_TEXT_BG;
        }
        // A name without a mark is moved right by the width of one, so that marked and plain names
        // line up.
        float const tx = rx0 + ((text == plain) ? indent : 0.0f);
        ui().draw_text_full(container(), text, tx, ry, rx1 - tx, justify::LEFT, wrapping::TRUNCATE, drawmode::plain, fg,
                            bg, nullptr, nullptr, size);
    }

    float const xd = xp + m_divider_width;
    ui().draw_outlined_box(container(), xp, y1, xd, y2, PANEL_STRIP_COLOR);
    rgb_t arrow = colors.text_color();
    if (pointer_in(xp, y1, xd, y2))
    {
        arrow = colors.mouseover_color();
        m_hover_index = HOVER_LEFT_DIVIDER;
    }
    float const ax = (xp + xd - m_divider_arrow_width) * 0.5f;
    float const ay = (y2 + y1 - m_divider_arrow_height) * 0.5f;
    draw_arrow(ax, ay, ax + m_divider_arrow_width, ay + m_divider_arrow_height, arrow, ORIENTATION_SWAP_XY);
    return xd + m_border_x;
}

// One instantiation for each browser; the derived classes call these from other sources.
template float
menu_select_launch::draw_left_panel<machine_filter>(machine_filter::type current,
                                                    std::map<machine_filter::type, machine_filter::ptr> const &filters,
                                                    float x1, float y1, float x2, float y2);
template float menu_select_launch::draw_left_panel<software_filter>(
    software_filter::type current, std::map<software_filter::type, software_filter::ptr> const &filters, float x1,
    float y1, float x2, float y2);

// With the panel hidden just a narrow strip remains. All of it reacts to the pointer, and a click
// shows the panel again.
float menu_select_launch::draw_collapsed_left_panel(float x1, float y1, float x2, float y2)
{
    ui().draw_outlined_box(container(), x1, y1, x2, y2, PANEL_STRIP_COLOR);
    rgb_t arrow = ui().colors().text_color();
    if (pointer_in(x1, y1, x2, y2))
    {
        arrow = ui().options().rgb_value(ui_options::OPTION_UI_MOUSEOVER_COLOR);
        m_hover_index = HOVER_LEFT_DIVIDER;
    }
    float const ax = (x1 + x2 - m_divider_arrow_width) * 0.5f;
    float const ay = (y1 + y2 - m_divider_arrow_height) * 0.5f;
    draw_arrow(ax, ay, ax + m_divider_arrow_width, ay + m_divider_arrow_height, arrow, ROT90);
    return x2 + m_border_x;
}

void menu_select_launch::draw_right_panel(float x1, float y1, float x2, float y2)
{
    bool const hidden = (m_hidden_panels & HIDE_RIGHT) != 0;
    // When hidden, the divider takes up the whole width given, so everything down to the right
    // edge brings the panel back. Otherwise the panel's contents start after the divider.
    float const xs = hidden ? x2 : x1 + m_divider_width;
    ui().draw_outlined_box(container(), x1, y1, x2, y2, PANEL_STRIP_COLOR);
    rgb_t arrow = ui().colors().text_color();
    if (pointer_in(x1, y1, xs, y2))
    {
        arrow = ui().options().rgb_value(ui_options::OPTION_UI_MOUSEOVER_COLOR);
        m_hover_index = HOVER_RIGHT_DIVIDER;
    }
    float const ax = (xs + x1 - m_divider_arrow_width) * 0.5f;
    float const ay = (y2 + y1 - m_divider_arrow_height) * 0.5f;
    draw_arrow(ax, ay, ax + m_divider_arrow_width, ay + m_divider_arrow_height, arrow,
               hidden ? ORIENTATION_SWAP_XY : ROT90);
    if (hidden)
        return;
    float const y = draw_right_box_title(xs, y1, x2, y2);
    draw_right_content(xs, y, x2, y2);
}

// Draws the two tabs and returns the y below them, where the contents begin. The tab in front has
// no line under it and so appears joined to the contents.
float menu_select_launch::draw_right_box_title(float x1, float y1, float x2, float y2)
{
    ui_colors const &colors = ui().colors();
    ui().draw_outlined_box(container(), x1, y1, x2, y2, colors.background_color());
    float const half = (x2 - x1) * 0.5f;
    float const mid = x1 + half;
    container().add_line(mid, y1, mid, y1 + m_line_h, LINE_WIDTH, colors.border_color(), FLAGS_ALPHA);

    std::string const titles[2] = {lang_translate(RIGHT_PANEL_NAMES[0].title),
                                   lang_translate(RIGHT_PANEL_NAMES[1].title)};
    // One scale for both titles, taken from the longer one: with half at 0.15 and a title of 0.19,
    // 0.15 / 0.20 makes both three quarters of the size. Short titles are not enlarged.
    float scale = 1.0f;
    for (std::string const &title : titles)
        scale = std::min(scale, half / (ui().get_string_width(title, m_line_h) + 0.01f));

    rgb_t const mouseover = ui().options().rgb_value(ui_options::OPTION_UI_MOUSEOVER_COLOR);
    for (int k = 0; k < 2; ++k)
    {
        float const edge = x1 + float(k) * half;
        float const right = edge + half;
        float const xt = edge + 0.002f;
        rgb_t fg = colors.text_color();
        rgb_t bg = colors.text_bg_color();
        if (k != m_right_panel && pointer_in(edge, y1, right, y1 + m_line_h))
        {
            fg = mouseover;
            bg = colors.mouseover_bg_color();
            m_hover_index = HOVER_TAB_BASE + k;
        }
        if (k != m_right_panel)
        {
            container().add_line(edge, y1 + m_line_h, right, y1 + m_line_h, LINE_WIDTH, colors.border_color(),
                                 FLAGS_ALPHA);
            // The tab at the back is written in the weaker colour unless the pointer is on it,
            // when the mouseover colour has to stay.
            if (fg != mouseover)
                fg = colors.clone_color();
        }
        if (k == m_right_panel && m_focus == RIGHT_TABS)
        {
            draw_selection_box(xt, y1 + 0.002f, right - 0.002f, y1 + m_line_h, rgb_t::white());
            fg = SELECTED_TEXT;
            bg = SELECTED_TEXT_BG;
        }
        else if (bg == colors.mouseover_bg_color())
        {
            container().add_quad(xt, y1 + 0.002f, right - 0.002f, y1 + m_line_h, bg, nullptr, FLAGS_SELECTION_BOX);
        }
        ui().draw_text_full(container(), titles[k], xt, y1, half - 0.002f, justify::CENTER, wrapping::NEVER,
                            drawmode::plain, fg, bg, nullptr, nullptr, m_line_h * scale);
    }
    return y1 + m_line_h + 0.002f;
}

// Draws the arrows beside a panel's title for stepping from dmin to dmax. At either end the arrow
// leading further is left out, and with a single view there is none. The clicks come back as the
// left and right keys.
void menu_select_launch::draw_common_arrow(float x1, float y1, float x2, float y2, int current, int dmin, int dmax,
                                           float title_width)
{
    (void)y2;
    ui_colors const &colors = ui().colors();
    float const mid = (x1 + x2) * 0.5f;
    float const arrow_width = m_side_arrow_w;
    float const ya = y1 + 0.1f * m_line_h;
    float const yb = y1 + 0.9f * m_line_h;
    // Placed by the width of the title area and not of the current title. The arrows therefore
    // stay put while stepping, so that the pointer can rest on one.
    float const xl = mid - title_width * 0.5f - m_gutter_w;
    float const xr = mid + title_width * 0.5f + m_gutter_w;
    if (dmin == dmax)
        return;
    auto const one = [&](float ax0, float ax1, u32 orientation, int code)
    {
        rgb_t fg = colors.text_color();
        if (pointer_in(ax0, ya, ax1, yb))
        {
            draw_selection_box(ax0 + 0.01f, ya, ax1 - 0.01f, yb, colors.mouseover_bg_color());
            fg = colors.mouseover_color();
            m_hover_index = code;
        }
        draw_arrow(ax0, ya, ax1, yb, fg, orientation);
    };
    if (current != dmin)
        one(xl, xl + arrow_width, ORIENTATION_SWAP_XY, HOVER_TITLE_LEFT);
    if (current != dmax)
        one(xr - arrow_width, xr, ROT90, HOVER_TITLE_RIGHT);
}

// Draws the arrow that takes the place of the first or last line of the information text. Under
// the pointer it replaces the hover code of the text with that of scrolling, so infos_render has
// to draw it after setting the former.
void menu_select_launch::draw_info_arrow(int down, float x1, float x2, float y, float line_height, float arrow_width)
{
    ui_colors const &colors = ui().colors();
    rgb_t fg = colors.text_color();
    if (pointer_in(x1, y, x2, y + line_height))
    {
        draw_selection_box(x1 + 0.01f, y, x2 - 0.01f, y + line_height, colors.mouseover_bg_color());
        fg = colors.mouseover_color();
        m_hover_index = down ? HOVER_INFO_SCROLL_DOWN : HOVER_INFO_SCROLL_UP;
    }
    float const mid = (x1 + x2) * 0.5f;
    draw_arrow(mid - arrow_width * 0.5f, y + 0.25f * line_height, mid + arrow_width * 0.5f, y + 0.75f * line_height, fg,
               down ? ORIENTATION_FLIP_Y : ROT0);
}

} // namespace ui

namespace ui
{

// Tries base with .png, .jpg and .bmp, in that order, and stops at the first that decodes. A file
// that opens but is damaged does not end the search. Without success the bitmap holds whatever the
// last reader left, so callers ask valid.
void load_image(bitmap_argb32 &bitmap, emu_file &file, std::string const &base)
{
    static constexpr std::pair<char const *, void (*)(bitmap_argb32 &, util::random_read &)> LOADERS[] = {
        {".png", [](bitmap_argb32 &b, util::random_read &f) { render_load_png(b, f); }},
        {".jpg", [](bitmap_argb32 &b, util::random_read &f) { render_load_jpeg(b, f); }},
        {".bmp", [](bitmap_argb32 &b, util::random_read &f) { render_load_msdib(b, f); }}};
    for (auto const &[extension, loader] : LOADERS)
    {
        if (file.open(base + extension))
            continue;
        loader(bitmap, file);
        file.close();
        if (bitmap.valid())
            return;
    }
}

// Tries "name/0000" and "name" and then the same two for the parent, so a clone without artwork
// shows its parent's. Pass an empty bitmap: one that already holds a picture would pass for a hit.
void load_driver_image(bitmap_argb32 &bitmap, emu_file &file, game_driver const &driver)
{
    load_image(bitmap, file, join_path(driver.name, "0000"));
    if (!bitmap.valid())
        load_image(bitmap, file, driver.name);
    // A parent of "0" means that the system has none.
    if (bitmap.valid() || !std::strcmp(driver.parent, "0"))
        return;
    int const parent = driver_list::find(driver.parent);
    // Artwork of a BIOS root shows the firmware and not this system, so it is not used in its
    // place.
    if (parent >= 0 && (driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT))
        return;
    load_image(bitmap, file, join_path(driver.parent, "0000"));
    if (!bitmap.valid())
        load_image(bitmap, file, driver.parent);
}

void menu_select_launch::draw_right_content(float x1, float y1, float x2, float y2)
{
    if (m_right_panel == 0)
        arts_render(x1, y1, x2, y2);
    else
        infos_render(x1, y1, x2, y2);
}

// Draws the information panel. The text is fetched when the item or the view changes and laid out
// when the text, width or font changes; in other frames only the scrolling is worked out and the
// visible lines are sent.
void menu_select_launch::infos_render(float x1, float y1, float x2, float y2)
{
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    get_selection(software, system);
    lua_engine *const engine = find_ui_lua_engine(ui());
    // Brings the text up to date for a new item or view. view and total refer to the shared
    // globals, so the choice lasts beyond this menu. A new item goes back to view 0 and asks the
    // plug-in for its list of views; the same item only takes over the view chosen.
    auto const fetch = [&](std::string const &key, unsigned char &view, unsigned char &total, bool same)
    {
        m_info_buffer.clear();
        m_info_layout.reset();
        if (same)
        {
            m_info_view = view;
        }
        else
        {
            view = 0;
            m_info_view = 0;
            m_info_items.clear();
            if (!engine || !engine->call_plugin_strings("data_list", key.c_str(), m_info_items))
                m_info_items.clear();
            // View 0 is the built-in text, so there is one view more than the plug-in has names.
            // The count is kept in one byte, hence the limit.
            total = (unsigned char)std::min<std::size_t>(m_info_items.size() + 1, 255);
        }
        // The plug-in counts its views from 0 and this panel from 1, as 0 is its own text. The
        // caller fills the buffer for view 0.
        if (m_info_view && engine)
            m_info_buffer = plugin_string(*engine, "data", m_info_view - 1);
    };

    std::string first_title;
    int total = 1;
    if (software && !software->startempty)
    {
        m_info_driver = nullptr;
        first_title = lang_translate("Software List Info");
        // The shared view number differs from the one shown once the user has stepped to another
        // view, and that is noticed here in the next frame.
        if (software != m_info_software || ui_globals::cur_sw_dats_view != m_info_view)
        {
            bool const same = software == m_info_software;
            m_info_software = software;
            fetch(software->shortname + "," + software->listname, ui_globals::cur_sw_dats_view,
                  ui_globals::cur_sw_dats_total, same);
            if (!m_info_view)
                m_info_buffer = software->infotext;
        }
        total = ui_globals::cur_sw_dats_total;
    }
    else
    {
        game_driver const *const driver = system ? system->driver : software ? software->driver : nullptr;
        if (!driver)
            return;
        m_info_software = nullptr;
        first_title = lang_translate("General Info");
        if (driver != m_info_driver || ui_globals::curdats_view != m_info_view)
        {
            bool const same = driver == m_info_driver;
            m_info_driver = driver;
            fetch(driver->name, ui_globals::curdats_view, ui_globals::curdats_total, same);
            if (!m_info_view)
                general_info(system, *driver, m_info_buffer);
        }
        total = ui_globals::curdats_total;
    }

    ui_colors const &colors = ui().colors();
    float const aspect = machine().render().ui_aspect(&container());
    float const margin = 1.3f * (0.4f * m_line_h * aspect);
    float const width = x2 - x1;
    float y = y1 + m_border_y;

    // Names are stored from 0 while views with names start at 1. View 0, or a number beyond the
    // list, has the first title.
    std::string const &title = (m_info_view > 0 && std::size_t(m_info_view) <= m_info_items.size())
                                   ? m_info_items[std::size_t(m_info_view) - 1]
                                   : first_title;
    // Measured over all the titles and not just the current one, so the arrows beside it do not
    // move from view to view.
    float title_width = ui().get_string_width(first_title, m_line_h);
    for (std::string const &name : m_info_items)
        title_width = std::max(title_width, ui().get_string_width(name, m_line_h));
    title_width += 0.01f;
    float scale = 1.0f;
    if (title_width + 2.0f * margin > width)
    {
        // A width of 0.3 with margins of 0.02 and titles of 0.36 gives 0.26 / 0.40 = 0.65, so the
        // title area shrinks to 0.234 and fits with its margins.
        scale = (width - 2.0f * margin) / (title_width + 2.0f * margin);
        title_width *= scale;
    }
    bool const focused = m_focus == RIGHT_CONTENT;
    rgb_t const fg = focused ? SELECTED_TEXT : colors.text_color();
    rgb_t const bg = focused ? SELECTED_TEXT_BG : colors.background_color();
    if (bg != colors.background_color())
        ui().draw_textured_box(container(), x1 + (width - title_width) * 0.5f, y, x1 + (width + title_width) * 0.5f,
                               y + m_line_h, bg, SELECTION_OUTLINE, global().hilight_texture(), FLAGS_SELECTION_BOX);
    ui().draw_text_full(container(), title, x1, y, width, justify::CENTER, wrapping::NEVER, drawmode::plain, fg, bg,
                        nullptr, nullptr, m_line_h * scale);

    float const text_width = std::max(width - 2.0f * margin, 0.001f);
    // The width comes from the same calculation in every frame, so comparing it exactly is enough
    // to notice a new panel size. New text and font sizes clear the layout where they are set.
    if (!m_info_layout || m_info_layout->width() != text_width)
    {
        m_info_layout.emplace(ui().get_font(), m_info_line_height * aspect, m_info_line_height, text_width,
                              text_layout::text_justify::LEFT, text_layout::word_wrapping::WORD);
        menu_dats_view::add_info_text(*m_info_layout, m_info_buffer, colors.text_color());
        m_info_total_lines = int(m_info_layout->lines());
    }

    draw_common_arrow(x1, y, x2, y2, m_info_view, 0, total - 1, title_width);

    float const top = y + m_line_h;
    m_info_visible_lines = std::max(0, std::min(int(std::floor((y2 - top) / m_info_line_height)), m_info_total_lines));
    // Brings back what keys, wheel and clicks have added without a check. The lower end comes
    // second: the visible lines never exceed the total, so the result is not below zero, and a
    // text that fits starts at 0.
    if (m_info_top_line < 0)
        m_info_top_line = 0;
    if (m_info_top_line + m_info_visible_lines >= m_info_total_lines)
        m_info_top_line = m_info_total_lines - m_info_visible_lines;
    bool const up = m_info_top_line > 0;
    bool const down = m_info_top_line + m_info_visible_lines < m_info_total_lines;

    // Set before the arrows are drawn, which lie within this area and have to win over it.
    if (pointer_in(x1 + margin, top, x2 - margin, y2))
        m_hover_index = HOVER_INFO_TEXT;
    float const arrow_width = m_info_line_height * aspect;
    if (up)
        draw_info_arrow(0, x1, x2, top, m_info_line_height, arrow_width);
    if (down)
        draw_info_arrow(1, x1, x2, top + float(m_info_visible_lines - 1) * m_info_line_height, m_info_line_height,
                        arrow_width);
    // Each arrow covers one line. With 20 visible lines of 50 and the top at 10, both arrows show
    // and 18 lines from number 11 are sent, starting one line lower.
    int const shown = m_info_visible_lines - (up ? 1 : 0) - (down ? 1 : 0);
    if (shown > 0)
        m_info_layout->emit(container(), up ? m_info_top_line + 1 : 0, shown, x1 + margin,
                            up ? top + m_info_line_height : top);
}

// Writes the facts about a system as lines of name, tab and value, which the information panel
// sets in two columns. Whole lines are translated, tab and line break included, so a changed text
// needs its translations changed as well.
void menu_select_launch::general_info(ui_system_info const *system, game_driver const &driver, std::string &buffer)
{
    // The lambdas below hold this reference into the flags cache. No other system's flags are
    // looked up in this function, so the entry stays in place.
    system_flags const &flags = get_system_flags(driver);
    std::ostringstream str;
    auto const line = [&str](char const *text) { str << lang_translate(text); };
    auto const value = [&str](char const *format, std::string_view text)
    { str << util::string_format(lang_translate(format), text); };

    str << "#j2\n";
    str << (system ? system->description : std::string(driver.type.fullname())) << "\t\n\n";
    value("Short Name\t%1$s\n", driver.name);
    value("Year\t%1$s\n", driver.year);
    value("Manufacturer\t%1$s\n", driver.manufacturer);

    int const parent = driver_list::find(driver.parent);
    if (parent >= 0 && !(driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT))
        value("System is Clone of\t%1$s\n",
              system ? system->parent : std::string(driver_list::driver(std::size_t(parent)).type.fullname()));
    else
        line("System is Parent\t\n");

    if (flags.has_analog)
        line("Analog Controls\tYes\n");
    if (flags.has_keyboard)
        line("Keyboard Inputs\tYes\n");

    using feature = device_feature::type;
    auto const unemulated = [&flags](u32 f) { return (flags.unemulated_features & f) != 0; };
    auto const imperfect = [&flags](u32 f) { return (flags.imperfect_features & f) != 0; };
    if (flags.machine_flags & machine_flags::NOT_WORKING)
        line("Overall\tNOT WORKING\n");
    else if (unemulated(feature::PROTECTION) || imperfect(feature::PROTECTION))
        line("Overall\tUnemulated Protection\n");
    else
        line("Overall\tWorking\n");

    // From worst to mildest, with the first match deciding: a system whose palette is unemulated
    // and whose graphics are imperfect is listed as having wrong colours.
    if (unemulated(feature::GRAPHICS))
        line("Graphics\tUnimplemented\n");
    else if (unemulated(feature::PALETTE))
        line("Graphics\tWrong Colors\n");
    else if (imperfect(feature::PALETTE))
        line("Graphics\tImperfect Colors\n");
    else if (imperfect(feature::GRAPHICS))
        line("Graphics\tImperfect\n");
    else
        line("Graphics\tOK\n");

    if (flags.machine_flags & machine_flags::NO_SOUND_HW)
        line("Sound\tNone\n");
    else if (unemulated(feature::SOUND))
        line("Sound\tUnimplemented\n");
    else if (imperfect(feature::SOUND))
        line("Sound\tImperfect\n");
    else
        line("Sound\tOK\n");

    static constexpr struct
    {
        u32 feature;
        char const *unemulated;
        char const *imperfect;
    } FEATURES[] = {
        {feature::CAPTURE, "Capture\tUnimplemented\n", "Capture\tImperfect\n"},
        {feature::CAMERA, "Camera\tUnimplemented\n", "Camera\tImperfect\n"},
        {feature::MICROPHONE, "Microphone\tUnimplemented\n", "Microphone\tImperfect\n"},
        {feature::CONTROLS, "Controls\tUnimplemented\n", "Controls\tImperfect\n"},
        {feature::KEYBOARD, "Keyboard\tUnimplemented\n", "Keyboard\tImperfect\n"},
        {feature::MOUSE, "Mouse\tUnimplemented\n", "Mouse\tImperfect\n"},
        {feature::MEDIA, "Media\tUnimplemented\n", "Media\tImperfect\n"},
        {feature::DISK, "Disk\tUnimplemented\n", "Disk\tImperfect\n"},
        {feature::PRINTER, "Printer\tUnimplemented\n", "Printer\tImperfect\n"},
        {feature::TAPE, "Mag. Tape\tUnimplemented\n", "Mag. Tape\tImperfect\n"},
        {feature::PUNCH, "Punch Tape\tUnimplemented\n", "Punch Tape\tImperfect\n"},
        {feature::DRUM, "Mag. Drum\tUnimplemented\n", "Mag. Drum\tImperfect\n"},
        {feature::ROM, "(EP)ROM\tUnimplemented\n", "(EP)ROM\tImperfect\n"},
        {feature::COMMS, "Communications\tUnimplemented\n", "Communications\tImperfect\n"},
        {feature::LAN, "LAN\tUnimplemented\n", "LAN\tImperfect\n"},
        {feature::WAN, "WAN\tUnimplemented\n", "WAN\tImperfect\n"},
        {feature::TIMING, "Timing\tUnimplemented\n", "Timing\tImperfect\n"},
    };
    // Features that work are not mentioned. One marked both ways is listed once, as unimplemented.
    for (auto const &entry : FEATURES)
    {
        if (unemulated(entry.feature))
            line(entry.unemulated);
        else if (imperfect(entry.feature))
            line(entry.imperfect);
    }

    auto const yes_no = [&line](bool yes, char const *on, char const *off) { line(yes ? on : off); };
    u32 const mflags = u32(flags.machine_flags);
    yes_no(mflags & machine_flags::MECHANICAL, "Mechanical System\tYes\n", "Mechanical System\tNo\n");
    yes_no(mflags & machine_flags::REQUIRES_ARTWORK, "Requires Artwork\tYes\n", "Requires Artwork\tNo\n");
    yes_no(mflags & machine_flags::CLICKABLE_ARTWORK, "Requires Clickable Artwork\tYes\n",
           "Requires Clickable Artwork\tNo\n");
    if (mflags & machine_flags::NO_COCKTAIL)
        line("Support Cocktail\tNo\n");
    yes_no(mflags & machine_flags::IS_BIOS_ROOT, "System is BIOS\tYes\n", "System is BIOS\tNo\n");
    yes_no(mflags & machine_flags::SUPPORTS_SAVE, "Support Save\tYes\n", "Support Save\tNo\n");
    yes_no(mflags & ORIENTATION_SWAP_XY, "Screen Orientation\tVertical\n", "Screen Orientation\tHorizontal\n");

    // Only the system's own regions count, not those of its devices.
    bool disk = false;
    for (tiny_rom_entry const *rom = driver.rom; rom && !ROMENTRY_ISEND(rom) && !disk; ++rom)
        disk = ROMENTRY_ISREGION(rom) && (rom->get_flags() & ROMREGION_DATATYPEDISK);
    yes_no(disk, "Requires CHD\tYes\n", "Requires CHD\tNo\n");

    // An audit reads the system's files and is repeated whenever this text is built for another
    // selection, so the user can turn it off. The text then says so and does not claim a result.
    if (ui().options().int_value("info_audit_enabled"))
    {
        driver_enumerator enumerator(machine().options(), driver);
        // The enumerator must be moved onto its one system before the auditor can work with it.
        enumerator.next();
        media_auditor auditor(enumerator);
        media_auditor::summary const media = auditor.audit_media("R");
        media_auditor::summary const samples = auditor.audit_samples();
        // Depends on the order of the summary values: the best available dump and everything
        // before it count as good.
        line(media > media_auditor::SUMMARY_BEST_DUMP ? "Media Audit Result\tBAD\n" : "Media Audit Result\tOK\n");
        if (samples == media_auditor::SUMMARY_NOTHING_TO_CHECK)
            line("Samples Audit Result\tNone Needed\n");
        else if (samples == media_auditor::SUMMARY_GOOD || samples == media_auditor::SUMMARY_BEST_DUMP)
            line("Samples Audit Result\tOK\n");
        else
            line("Samples Audit Result\tBAD\n");
    }
    else
    {
        line("Media Audit\tDisabled\nSamples Audit\tDisabled\n");
    }
    buffer = str.str();
}

// Builds the folders searched for the current image view: the configured ones first, then each of
// them with the default folder name below it. With "a;b" configured and "snap" as the default, the
// result is "a;b;a/snap;b/snap".
std::string menu_select_launch::artwork_search() const
{
    arts_info_entry const &entry = ARTS_INFO[m_image_view < IMAGE_VIEW_COUNT ? m_image_view : 0];
    // The defaults never change, so one set of options of each kind answers them.
    static emu_options const s_emu_defaults;
    static ui_options const s_ui_defaults;
    std::string search;
    std::string defaults;
    // Snapshots belong to the emulator's own options and the other views to the UI's, so both the
    // value and its default have to come from the matching set.
    if (m_image_view == 0)
    {
        search = machine().options().value(entry.option);
        defaults = s_emu_defaults.get_entry(entry.option)->default_value();
    }
    else
    {
        search = ui().options().value(entry.option);
        defaults = s_ui_defaults.get_entry(entry.option)->default_value();
    }
    // The loop adds to search while walking the folders. Walking a copy keeps the added ones from
    // being visited too.
    std::string const configured = search;
    path_iterator folders(configured);
    std::string folder;
    while (folders.next(folder))
    {
        path_iterator subs(defaults);
        std::string sub;
        while (subs.next(sub))
            search += ';' + join_path(folder, sub);
    }
    return search;
}

// Draws the title of the image view with its arrows. arts_render calls it in every frame, whereas
// the picture below is loaded only after a change.
void menu_select_launch::arts_render_common(float x1, float y1, float x2, float y2)
{
    ui_colors const &colors = ui().colors();
    arts_info_entry const &entry = ARTS_INFO[m_image_view < IMAGE_VIEW_COUNT ? m_image_view : 0];
    std::string const title = lang_translate("selmenu-artwork", entry.title);

    float title_width = 0.0f;
    for (std::size_t i = 0; i < IMAGE_VIEW_COUNT - 1; ++i)
        title_width = std::max(title_width,
                               ui().get_string_width(lang_translate("selmenu-artwork", ARTS_INFO[i].title), m_line_h));
    title_width += 0.01f;
    float const width = x2 - x1;
    float const margin = 2.0f * m_gutter_w;
    float scale = 1.0f;
    if (title_width + 2.0f * margin > width)
    {
        scale = (width - 2.0f * margin) / (title_width + 2.0f * margin);
        title_width *= scale;
    }
    bool const focused = m_focus == RIGHT_CONTENT;
    rgb_t const fg = focused ? SELECTED_TEXT : colors.text_color();
    rgb_t const bg = focused ? SELECTED_TEXT_BG : colors.background_color();
    float const y = y1 + m_border_y;
    if (focused)
        ui().draw_textured_box(container(), x1 + (width - title_width) * 0.5f, y, x1 + (width + title_width) * 0.5f,
                               y + m_line_h, bg, SELECTION_OUTLINE, global().hilight_texture(), FLAGS_SELECTION_BOX);
    ui().draw_text_full(container(), title, x1, y, width, justify::CENTER, wrapping::TRUNCATE, drawmode::plain, fg, bg,
                        nullptr, nullptr, m_line_h * scale);
    draw_common_arrow(x1, y, x2, y2, m_image_view, 0, int(IMAGE_VIEW_COUNT) - 1, title_width);
}

// Shows the picture for the selected software or system. The cache remembers which item the
// snapshot belongs to; setting one of the two pointers clears the other, so moving from software
// to its system and back loads each picture anew.
void menu_select_launch::arts_render(float x1, float y1, float x2, float y2)
{
    ui_software_info const *software = nullptr;
    ui_system_info const *system = nullptr;
    get_selection(software, system);
    bitmap_argb32 &snapshot = m_cache.snapshot_bitmap();

    // An entry that starts the system empty is shown as its system when one is given. Without one,
    // the software record's driver supplies the picture.
    if (software && (!software->startempty || !system))
    {
        m_cache.m_snapshot_driver = nullptr;
        arts_render_common(x1, y1, x2, y2);
        // Loading and scaling are too slow for every frame, so they wait for another item, another
        // view or a snapshot that was emptied.
        if (m_cache.m_snapshot_software != software || !snapshot.valid() || m_image_changed)
        {
            emu_file file(artwork_search(), OPEN_FLAG_READ);
            bitmap_argb32 picture;
            if (software->startempty)
            {
                load_driver_image(picture, file, *software->driver);
            }
            else if ((software->listname.empty() || safe_path_name(software->listname)) &&
                     safe_path_name(software->shortname))
            {
                // Names from a downloaded list never steer the look-up out of the folders.
                load_image(picture, file, join_path(software->listname, software->shortname));
                // Second choice: a folder named after system and part run together. System "abc"
                // with part "cart" and item "x" looks for "abccart/x".
                std::string const folder = std::string(software->driver->name) + software->part;
                if (!picture.valid() && safe_path_name(folder))
                    load_image(picture, file, join_path(folder, software->shortname));
            }
            m_cache.m_snapshot_software = software;
            m_image_changed = false;
            arts_render_images(std::move(picture), x1, y1, x2, y2);
        }
    }
    else if (system)
    {
        m_cache.m_snapshot_software = nullptr;
        arts_render_common(x1, y1, x2, y2);
        if (m_cache.m_snapshot_driver != system->driver || !snapshot.valid() || m_image_changed)
        {
            emu_file file(artwork_search(), OPEN_FLAG_READ);
            bitmap_argb32 picture;
            load_driver_image(picture, file, *system->driver);
            m_cache.m_snapshot_driver = system->driver;
            m_image_changed = false;
            arts_render_images(std::move(picture), x1, y1, x2, y2);
        }
    }
    else
    {
        return;
    }
    draw_snapx(x1, y1, x2, y2);
}

// The quad leaves room for the title above and a line below. The snapshot already holds the
// picture centred in the panel, so it is drawn over the whole area.
void menu_select_launch::draw_snapx(float x1, float y1, float x2, float y2)
{
    if (!m_cache.snapshot_bitmap().valid())
        return;
    container().add_quad(x1 + 0.01f, y1 + 2.0f * m_border_y + m_line_h, x2 - 0.01f, y2 - m_border_y - m_line_h,
                         rgb_t::white(), m_cache.snapshot_texture(), FLAGS_ALPHA);
}

// Fits the picture into the panel and puts it into the cached snapshot. The snapshot always gets
// the panel's size with a transparent border, so draw_snapx needs to know nothing of the picture's
// shape.
void menu_select_launch::arts_render_images(bitmap_argb32 &&picture, float x1, float y1, float x2, float y2)
{
    bitmap_argb32 &snapshot = m_cache.snapshot_bitmap();
    bool placeholder = false;
    if (!picture.valid())
    {
        bitmap_argb32 const &noimage = m_cache.no_image_bitmap();
        // A copy is needed, as the shared no-image picture must survive for the next item without
        // artwork.
        picture.allocate(noimage.width(), noimage.height());
        if (!picture.valid())
        {
            snapshot.reset();
            return;
        }
        for (int y = 0; y < noimage.height(); ++y)
            std::copy_n(noimage.pix(y), noimage.width(), picture.pix(y));
        // Remembered so that the enlarging option is not applied to the notice that there is no
        // picture.
        placeholder = true;
    }

    render_target *const target = machine().render().ui_target();
    float target_width = target ? float(target->width()) : 0.0f;
    float target_height = target ? float(target->height()) : 0.0f;
    // On a rotated screen the target's sides are those of the unrotated window, while the
    // coordinates here follow the rotated one.
    if (target && (target->orientation() & ORIENTATION_SWAP_XY))
        std::swap(target_width, target_height);
    // The panel in pixels. The width is that of the quad in draw_snapx, so the picture is not
    // scaled a second time across.
    int const panel_width = int((x2 - x1 - 0.02f) * target_width);
    int const panel_height = int((y2 - y1 - 0.02f - 3.0f * m_border_y - 2.0f * m_line_h) * target_height);
    if (panel_width < 1 || panel_height < 1)
    {
        // Too small a panel to show anything.
        snapshot.reset();
        return;
    }

    int const width = picture.width();
    int const height = picture.height();
    float const rw = float(panel_width) / float(width);
    float const rh = float(panel_height) / float(height);
    int dest_width = width;
    int dest_height = height;
    // Flat snapshots get the 4:3 shape of the original monitor. 320 by 224 has a ratio of 0.7 and
    // is treated as 320 by 240; in a panel of 640 by 600 the factor is the smaller of 2.5 and 2,
    // which gives 640 by 480.
    if (ui().options().int_value("forced4x3") && float(height) / float(width) < 0.75f && m_image_view == 0)
    {
        int const h43 = int(0.75f * float(width));
        float const r = std::min(float(panel_height) / float(h43), rw);
        dest_width = int(float(width) * r);
        dest_height = int(float(h43) * r);
    }
    else if (rw < 1.0f || rh < 1.0f || (ui().options().int_value("enlarge_snaps") && !placeholder))
    {
        // The smaller factor keeps the proportions: 800 by 600 in 400 by 400 becomes 400 by 300. A
        // picture that already fits is left alone unless the user wants it enlarged.
        float const r = std::min(rw, rh);
        dest_width = int(float(width) * r);
        dest_height = int(float(height) * r);
    }
    // Cutting off the fraction can bring a very flat picture to a height of 0, for which no bitmap
    // could be made. The upper limit keeps the rows copied below inside the snapshot.
    dest_width = std::clamp(dest_width, 1, panel_width);
    dest_height = std::clamp(dest_height, 1, panel_height);

    bitmap_argb32 resized;
    bitmap_argb32 const *shown = &picture;
    if (dest_width != width || dest_height != height)
    {
        resized.allocate(dest_width, dest_height);
        render_resample_argb_bitmap_hq(resized, picture, render_color{1.0f, 1.0f, 1.0f, 1.0f}, true);
        shown = &resized;
    }

    snapshot.allocate(panel_width, panel_height);
    snapshot.fill(0);
    // Centres the picture: 480 rows in a panel of 600 start at row 60. Rounding down leaves a
    // spare pixel at the far edge, so the copy stays within the panel.
    int const x0 = int(0.5f * float(panel_width) - 0.5f * float(dest_width));
    int const y0 = int(0.5f * float(panel_height) - 0.5f * float(dest_height));
    for (int y = 0; y < dest_height; ++y)
        std::copy_n(shown->pix(y), dest_width, snapshot.pix(y0 + y, x0));
    m_cache.snapshot_texture()->set_bitmap(snapshot, snapshot.cliprect(), TEXFORMAT_ARGB32);
}

} // namespace ui
