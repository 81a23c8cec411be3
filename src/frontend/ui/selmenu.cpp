#include "selmenu.h"

#include "swlistinfo.h"
#include "uiopts.h"
#include "utils.h"

#include "drivenum.h"
#include "ioport.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "machine.h"
#include "mconfig.h"
#include "render.h"
#include "rendutil.h"
#include "romentry.h"
#include "softlist.h"
#include "softlist_dev.h"
#include "uiinput.h"
#include "zelkmgr.h"

#include "corefile.h"
#include "corestr.h"
#include "language.h"
#include "strformat.h"
#include "unicode.h"
#include "msdib.h"
#include "png.h"

#include "osdfile.h"
#include "osdoutput.h"

#include <algorithm>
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

std::uint16_t get_u16le(std::uint8_t const *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t get_u32le(std::uint8_t const *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint32_t get_u32be(std::uint8_t const *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct ico_entry
{
    std::uint32_t width, height, bpp, size, offset;
};

// Whether the image at the entry's offset declares sides we are willing to decode.
bool within_bounds(util::core_file &fp, ico_entry const &entry, bool &is_png)
{
    std::uint8_t head[24];
    std::size_t actual = 0;
    std::size_t const wanted = std::min<std::size_t>(sizeof(head), entry.size);
    if (fp.seek(entry.offset, SEEK_SET) || fp.read(head, wanted, actual) || actual != wanted)
        return false;
    static constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    is_png = actual >= 24 && !std::memcmp(head, PNG_SIGNATURE, 8);
    if (is_png)
        return get_u32be(head + 16) <= ICON_MAX_SIDE && get_u32be(head + 20) <= ICON_MAX_SIDE;
    if (actual < 12)
        return true; // the bitmap reader refuses it
    std::uint32_t const header = get_u32le(head);
    std::uint64_t width, height;
    if (header == 12)
    {
        width = get_u16le(head + 4);
        height = get_u16le(head + 6);
    }
    else
    {
        width = std::uint64_t(std::abs(std::int64_t(std::int32_t(get_u32le(head + 4)))));
        height = std::uint64_t(std::abs(std::int64_t(std::int32_t(get_u32le(head + 8)))));
    }
    return width <= ICON_MAX_SIDE && height <= 2 * ICON_MAX_SIDE;
}

bool decode_ico_entry(util::core_file &fp, ico_entry const &entry, bitmap_argb32 &bitmap)
{
    bool is_png = false;
    if (!within_bounds(fp, entry, is_png))
        return false;
    if (entry.size > 9)
    {
        if (!fp.seek(entry.offset, SEEK_SET) && !util::png_read_bitmap(fp, bitmap))
            return true;
        bitmap.reset();
    }
    if (fp.seek(entry.offset, SEEK_SET))
        return false;
    if (util::msdib_read_bitmap_data(fp, bitmap, entry.size, entry.height) == util::msdib_error::none)
        return true;
    bitmap.reset();
    return false;
}

} // namespace

bool edit_search_text(std::string &search, char32_t ch, std::size_t maxbytes)
{
    if (ch == 8 || ch == 0x7f)
    {
        if (search.empty())
            return false;
        std::size_t length = search.size() - 1;
        while (length && (static_cast<unsigned char>(search[length]) & 0xc0) == 0x80)
            --length;
        search.resize(length);
        return true;
    }
    char utf8[4];
    int const length = uchar_is_printable(ch) ? utf8_from_uchar(utf8, sizeof(utf8), ch) : -1;
    if (length <= 0 || search.size() + std::size_t(length) > maxbytes)
        return false;
    search.append(utf8, std::size_t(length));
    return true;
}

std::string join_path(std::string folder, std::string_view name)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    folder += name;
    return folder;
}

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

menu_select_launch::menu_select_launch(zelk_ui_manager &mui, render_container &container, bool is_swlist)
    : menu(mui, container), m_is_software_browser(is_swlist), m_flags_cache(256)
{
    set_proc_flags(PF_LRREPEAT);
    set_back_item(false);
}

void menu_select_launch::set_error(reset_options ropt, std::string &&message)
{
    reset(ropt);
    m_ui_error = true;
    m_error_text = std::move(message);
}

void menu_select_launch::dismiss_error()
{
    m_ui_error = false;
    m_error_text.clear();
    machine().ui_input().reset();
}

void menu_select_launch::draw_error_text()
{
    ui().draw_text_box(container(), m_error_text, text_layout::text_justify::CENTER, 0.5f, 0.5f, rgb_t(0xefb20000));
}

bool menu_select_launch::handle_search_event(event const &ev, std::size_t maxbytes)
{
    if (m_ui_error)
    {
        // Any event takes the error box away and does nothing else.
        if (ev.key != IPT_INVALID)
            dismiss_error();
        return true;
    }
    if (ev.key == IPT_SPECIAL)
    {
        if (edit_search_text(m_search, ev.character, maxbytes))
            reset(reset_options::first_item);
        return true;
    }
    if (ev.key == IPT_UI_PASTE)
    {
        std::size_t const room = maxbytes - std::min(m_search.size(), maxbytes);
        if (paste_text(m_search, room, [](char32_t ch) { return uchar_is_printable(ch); }))
            reset(reset_options::first_item);
        return true;
    }
    return false;
}

bool menu_select_launch::cancel_search()
{
    if (m_search.empty())
        return false;
    m_search.clear();
    reset(reset_options::keep_ref);
    return true;
}

menu_select_launch::system_flags::system_flags(machine_static_info const &info)
    : machine_flags(info.machine_flags()), unemulated_features(info.unemulated_features()),
      imperfect_features(info.imperfect_features()), has_keyboard(info.has_keyboard()), has_analog(info.has_analog()),
      status_color(info.status_color())
{
}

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

void menu_select_launch::reselect_last::set_driver(std::string const &name)
{
    s_driver = name;
    s_software.clear();
    s_swlist.clear();
}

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

void menu_select_launch::launch_system(zelk_ui_manager &ui, game_driver const &driver, ui_software_info const *swinfo,
                                       std::string const *part, int const *bios)
{
    emu_options &options = ui.machine().options();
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
                options.set_value("snapname", join_path(swinfo->listname, swinfo->shortname), OPTION_PRIORITY_CMDLINE);
        }
        reselect_last::set_software(driver, *swinfo);
    }
    else
    {
        reselect_last::set_driver(driver.name);
    }
    if (bios)
        options.set_value("bios", std::to_string(*bios), OPTION_PRIORITY_CMDLINE);
    if (zelk_machine_manager *const manager = zelk_machine_manager::instance())
        manager->schedule_new_driver(driver);
    ui.machine().schedule_hard_reset();
    menu::get_global_state(ui).stack_reset();
}

bool menu_select_launch::has_multiple_bios(game_driver const &driver, bios_vector &out)
{
    if (!driver.rom)
        return false;
    char const *default_name = nullptr;
    for (tiny_rom_entry const *rom = driver.rom; rom->kind() != ROMENTRYTYPE_END; ++rom)
        if (rom->kind() == ROMENTRYTYPE_DEFAULT_BIOS)
            default_name = rom->name_;
    for (tiny_rom_entry const *rom = driver.rom; rom->kind() != ROMENTRYTYPE_END; ++rom)
    {
        if (rom->kind() != ROMENTRYTYPE_SYSTEM_BIOS)
            continue;
        std::string text = rom->hashdata_ ? rom->hashdata_ : "";
        int const number = int(rom->bios_number()) - 1;
        if (default_name && rom->name_ && !std::strcmp(default_name, rom->name_))
        {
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

template <typename T> bool menu_select_launch::select_bios(T const &driver, bool inlist)
{
    if (ui().options().int_value("skip_biosmenu"))
        return false;
    bios_vector biosname;
    if (!has_multiple_bios(driver, biosname))
        return false;
    stack_push(std::make_unique<bios_selection>(ui(), container(), std::move(biosname), driver, inlist));
    return true;
}

template bool menu_select_launch::select_bios(game_driver const &driver, bool inlist);
template bool menu_select_launch::select_bios(ui_software_info const &driver, bool inlist);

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
        if (!part.matches_interface(ui_info.interface.c_str()))
            continue;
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

std::string audit_fail_text(media_auditor const &auditor, media_auditor::summary summary, char const *message)
{
    std::ostringstream str;
    if (!auditor.records().empty())
    {
        str << "System media audit failed:\n";
        auditor.summarize(nullptr, &str);
        osd_printf_info("%s", str.str());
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

menu_select_launch::system_flags const &menu_select_launch::get_system_flags(game_driver const &driver)
{
    auto const found = m_flags_cache.find(&driver);
    if (found != m_flags_cache.end())
        return found->second;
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

menu_select_launch::bios_selection::bios_selection(zelk_ui_manager &ui, render_container &container,
                                                   bios_vector &&biosname, void const *driver, bool software,
                                                   bool inlist)
    : menu(ui, container), m_bios(std::move(biosname)), m_driver(driver), m_software(software), m_inlist(inlist)
{
    set_title(lang_translate("Select System BIOS"));
}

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
        int const number = elem.second;
        if (m_software)
        {
            ui_software_info const &item = *static_cast<ui_software_info const *>(m_driver);
            if (m_inlist)
            {
                ui_software_info const empty(*item.driver);
                launch_system(ui(), *item.driver, &empty, nullptr, &number);
                return;
            }
            emu_options &options = machine().options();
            options.set_value("bios", std::to_string(number), OPTION_PRIORITY_CMDLINE);
            driver_enumerator drivlist(options, *item.driver);
            drivlist.next();
            software_list_device *const swlist = software_list_device::find_by_name(*drivlist.config(), item.listname);
            software_info const *const swinfo = swlist ? swlist->find(item.shortname) : nullptr;
            // An item gone from the rebuilt configuration launches as if it had one part; the
            // machine's start then reports it.
            if (!swinfo || !select_part(ui(), container(), *swinfo, item))
            {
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
            launch_system(ui(), *m_uiinfo->driver, m_uiinfo, &elem.first, nullptr);
            return;
        }
    }
}

void menu_select_launch::check_for_icons(char const *listname)
{
    if (m_has_icons)
        return;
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
            if (name.size() >= 4 && name.substr(name.size() - 4) == ".ico")
            {
                osd_printf_verbose("Entry %s is a candidate icon file\n", name);
                m_has_icons = true;
                return;
            }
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

bool menu_select_launch::scale_icon(bitmap_argb32 &&src, texture_and_bitmap &dst) const
{
    if (!src.valid())
    {
        dst.bitmap.reset();
        return false;
    }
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
    dst.bitmap.allocate(std::max(m_icon_width, 1), std::max(m_icon_height, 1));
    dst.bitmap.fill(0);
    int const width = std::min(image->width(), dst.bitmap.width());
    int const height = std::min(image->height(), dst.bitmap.height());
    for (int y = 0; y < height; ++y)
        std::copy_n(image->pix(y), width, dst.bitmap.pix(y));
    if (dst.texture)
        dst.texture->set_bitmap(dst.bitmap, dst.bitmap.cliprect(), TEXFORMAT_ARGB32);
    return true;
}

bool menu_select_launch::draw_icon(int linenum, void *selectedref, float x0, float y0)
{
    render_texture *const texture = get_icon_texture(linenum, selectedref);
    if (!texture)
        return false;
    container().add_quad(x0, y0, x0 + m_scroll_arrow_w, y0 + m_line_h, rgb_t::white(), texture,
                         PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
    return true;
}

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

void render_load_ico_highest_detail(util::core_file &fp, bitmap_argb32 &bitmap)
{
    int const count = images_in_ico(fp);
    std::uint64_t length = 0;
    if (count <= 0 || fp.length(length) || std::uint64_t(count) * 16 > length - 6)
    {
        bitmap.reset();
        return;
    }
    std::size_t const bytes = std::size_t(count) * 16;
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
        entries[i] = {p[0] ? p[0] : 256u, p[1] ? p[1] : 256u, get_u16le(p + 6), get_u32le(p + 8), get_u32le(p + 12)};
        order[i] = i;
    }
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
        if (entry.offset > length || entry.size > length - entry.offset)
            continue;
        if (decode_ico_entry(fp, entry, bitmap))
            return;
    }
    bitmap.reset();
}

} // namespace ui
