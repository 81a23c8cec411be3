#include "selmenu.h"

#include "uiopts.h"

#include "fileio.h"
#include "render.h"
#include "rendutil.h"

#include "corefile.h"
#include "msdib.h"
#include "png.h"

#include "osdfile.h"
#include "osdoutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace ui
{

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
    : menu(mui, container), m_is_software_browser(is_swlist)
{
    set_back_item(false);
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
