#include "screensvg.h"

#include "emucore.h"
#include "emumem.h"
#include "xmlfile.h"

#include "osdcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

std::string_view local_name(char const *name)
{
    std::string_view n(name ? name : "");
    std::size_t const colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool is_shape(std::string_view name)
{
    for (char const *shape : {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "text", "image", "use"})
        if (name == shape)
            return true;
    return false;
}

bool is_hidden_container(std::string_view name)
{
    for (char const *c : {"defs", "symbol", "clipPath", "mask", "pattern", "marker"})
        if (name == c)
            return true;
    return false;
}

// Walks the tree without recursion (documents may nest deeply), naming each shape's key in
// document order: the nearest non-empty id on the shape or an ancestor below the root.
void collect_keys(util::xml::data_node const &root, std::vector<std::string> &names,
                  std::unordered_map<std::string, int> &ids)
{
    struct frame
    {
        util::xml::data_node const *node;
        std::string const *key;
    };
    std::vector<frame> stack;
    for (auto const *child = root.get_first_child(); child; child = child->get_next())
        stack.push_back({child, nullptr});
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty())
    {
        frame const f = stack.back();
        stack.pop_back();
        std::string_view const name = local_name(f.node->get_name());
        if (name.empty() || is_hidden_container(name))
            continue;
        std::string const *key = f.key;
        if (std::string const *id = f.node->get_attribute_string_ptr("id"); id && !id->empty())
            key = id;
        if (key && is_shape(name) && ids.emplace(*key, int(names.size())).second)
            names.push_back(*key);
        std::size_t const first = stack.size();
        for (auto const *child = f.node->get_first_child(); child; child = child->get_next())
            stack.push_back({child, key});
        std::reverse(stack.begin() + std::ptrdiff_t(first), stack.end());
    }
}

void append_css_string(std::string &out, std::string const &text)
{
    static char const hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text)
    {
        if (c == '\\' || c == '"')
        {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            out += '\\';
            if (c >= 0x10)
                out += hex[c >> 4];
            out += hex[c & 15];
            out += ' ';
        }
        else
            out += char(c);
    }
    out += '"';
}

} // namespace

screen_device::svg_renderer::svg_renderer(screen_device const &screen, memory_region &region)
{
    std::string const text(reinterpret_cast<char const *>(region.base()), region.bytes());
    util::xml::file::ptr const tree = util::xml::file::string_read(text.c_str(), nullptr);
    util::xml::data_node const *root = tree ? tree->get_first_child() : nullptr;
    while (root && local_name(root->get_name()) != "svg")
        root = root->get_next();
    if (text.find('\0') != std::string::npos || !root)
        throw emu_fatalerror("%s: SVG region \"%s\" could not be parsed\n", screen.tag(), region.name());
    m_image = util::svg_image::parse(text);
    if (!m_image)
        throw emu_fatalerror("%s: SVG region \"%s\" could not be parsed\n", screen.tag(), region.name());

    float const w = m_image->width(), h = m_image->height();
    m_empty = !(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h);
    if (!m_empty)
        collect_keys(*root, m_key_names, m_key_ids);
    m_key_state.assign(m_key_names.size(), false);
    osd_printf_verbose("Parsed SVG '%s', aspect ratio %f\n", region.name(), m_empty ? 0.0 : double(w) / double(h));
}

std::string screen_device::svg_renderer::stylesheet(std::vector<bool> const &state) const
{
    std::string css;
    for (std::size_t i = 0; i < m_key_names.size(); ++i)
    {
        css += "[id=";
        append_css_string(css, m_key_names[i]);
        css += state[i] ? "]{visibility:visible !important}\n" : "]{visibility:hidden !important}\n";
    }
    return css;
}

void screen_device::svg_renderer::output_change(char const *name, s32 value)
{
    auto const found = m_key_ids.find(name);
    if (found != m_key_ids.end())
        m_key_state[found->second] = value != 0;
}

void screen_device::svg_renderer::render_state()
{
    std::size_t const count = std::size_t(m_sb_width) * m_sb_height;
    m_picture.assign(count, 0xff000000);
    if (m_empty)
        return;
    m_image->set_stylesheet(stylesheet(m_key_state));
    m_rgba.assign(count * 4, 0);
    m_rasterizer.rasterize(*m_image, float(m_scale), m_rgba.data(), u32(m_sb_width), u32(m_sb_height),
                           u32(m_sb_width) * 4);
    // Composited over black: c * a / 255.
    for (std::size_t i = 0; i < count; ++i)
    {
        u8 const *p = &m_rgba[i * 4];
        u32 const a = p[3];
        u32 const r = a == 255 ? p[0] : p[0] * a / 255;
        u32 const g = a == 255 ? p[1] : p[1] * a / 255;
        u32 const b = a == 255 ? p[2] : p[2] * a / 255;
        m_picture[i] = 0xff000000 | r << 16 | g << 8 | b;
    }
}

int screen_device::svg_renderer::render(screen_device &, bitmap_rgb32 &bitmap, rectangle const &)
{
    if (bitmap.width() != m_sb_width || bitmap.height() != m_sb_height)
    {
        m_sb_width = bitmap.width();
        m_sb_height = bitmap.height();
        if (!m_empty)
            m_scale = std::min(double(m_sb_height) / m_image->height(), double(m_sb_width) / m_image->width());
        m_drawn = false;
    }
    if (!m_drawn || m_drawn_state != m_key_state)
    {
        render_state();
        m_drawn_state = m_key_state;
        m_drawn = true;
    }
    for (int y = 0; y < m_sb_height; ++y)
        std::memcpy(bitmap.pix(y), &m_picture[std::size_t(y) * m_sb_width], std::size_t(m_sb_width) * 4);
    return 0;
}
