/*
 * Turns an SVG document into screen frames whose shapes are lit by named outputs. The constructor
 * parses the text twice, as an XML tree to find the keys and through librsvg to draw. From then on
 * a key's index in m_key_names also indexes its lit state, its measurable flag and its cache
 * entry. output_change only records a state; render notices the change, rebuilds the cache if the
 * bitmap's size differs, draws the state by compose or render_state, and copies the picture out.
 * Building the cache has a fixed order: background, single keys, combinations by size, then runs.
 */
#include "screensvg.h"

#include "emucore.h"
#include "emu/memory/emumem.h"
#include "lib/util/xmlfile.h"

#include "lib/osdcore/osdcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{

// Drops a namespace prefix, so "svg:rect" and "rect" both give "rect". A null name gives an empty
// view. The view points into the caller's string and must not outlive it.
std::string_view local_name(char const *name)
{
    std::string_view n(name ? name : "");
    std::size_t const colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Exact, case-sensitive match on the local name. A group is not in the list: it creates no key
// itself, but its id passes down to the shapes inside it.
bool is_shape(std::string_view name)
{
    for (char const *shape :
         {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "text", "image", "use"})
        if (name == shape)
            return true;
    return false;
}

// Content of these elements is drawn through references, not where it stands, so a shape inside
// one must not create a key. collect_keys passes the flag down to every depth below.
bool is_hidden_container(std::string_view name)
{
    for (char const *c : {"defs", "symbol", "clipPath", "mask", "pattern", "marker"})
        if (name == c)
            return true;
    return false;
}

// Walks the tree without recursion (documents may nest deeply), naming each shape's key in
// document order: the nearest non-empty id on the shape or an ancestor below the root. Every
// element's id is counted, hidden ones too, since librsvg measures only one element per id.
void collect_keys(util::xml::data_node const &root, std::vector<std::string> &names,
                  std::unordered_map<std::string, int> &ids, std::unordered_map<std::string, int> &id_uses)
{
    struct frame
    {
        util::xml::data_node const *node;
        std::string const *key;
        bool hidden;
    };
    std::vector<frame> stack;
    for (auto const *child = root.get_first_child(); child; child = child->get_next())
        stack.push_back({child, nullptr, false});
    // The stack is popped from the back, so children a, b, c must lie as c, b, a to come out in
    // document order.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty())
    {
        frame const f = stack.back();
        stack.pop_back();
        std::string_view const name = local_name(f.node->get_name());
        // A node without a name is skipped together with its children.
        if (name.empty())
            continue;
        bool const hidden = f.hidden || is_hidden_container(name);
        std::string const *key = f.key;
        if (std::string const *id = f.node->get_attribute_string_ptr("id"); id && !id->empty())
        {
            ++id_uses[*id];
            key = id;
        }
        // emplace comes last because it has a side effect: it must run only for a visible shape
        // that has a key. It fails for an id already present, so two rects under one group "a"
        // give a single key. The stored number is the index the name is about to take in names.
        if (!hidden && key && is_shape(name) && ids.emplace(*key, int(names.size())).second)
            names.push_back(*key);
        std::size_t const first = stack.size();
        for (auto const *child = f.node->get_first_child(); child; child = child->get_next())
            stack.push_back({child, key, hidden});
        // Reverses just the children pushed now; the siblings waiting below them keep their order.
        std::reverse(stack.begin() + std::ptrdiff_t(first), stack.end());
    }
}

// Writes text as a quoted CSS string, so that any id can stand in a selector. Quotes and
// backslashes get a backslash. Control characters become hex escapes: a newline turns into \a and
// a space, 0x1f into \1f and a space. The space ends the escape; without it a following "b" would
// be read as another hex digit.
void append_css_string(std::string &out, std::string const &text)
{
    static char const hex[] = "0123456789abcdef";
    out += '"';
    // The unsigned type keeps bytes from 0x80 up out of the control range, so UTF-8 sequences pass
    // through unchanged.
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
    // string_read takes a C string and would stop at an embedded NUL, while svg_image::parse gets
    // the whole text. Refusing NULs keeps both parsers on the same document.
    if (text.find('\0') != std::string::npos || !root)
        throw emu_fatalerror("%s: SVG region \"%s\" could not be parsed\n", screen.tag(), region.name());
    m_image = util::svg_image::parse(text);
    if (!m_image)
        throw emu_fatalerror("%s: SVG region \"%s\" could not be parsed\n", screen.tag(), region.name());

    float const w = m_image->width(), h = m_image->height();
    // The negated comparisons also catch NaN, which fails every ordering test.
    m_empty = !(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h);
    if (!m_empty)
    {
        std::unordered_map<std::string, int> id_uses;
        // The root's id never becomes a key, but it counts as a use: if a key below has the same
        // id, that key's bounds would be ambiguous.
        if (std::string const *id = root->get_attribute_string_ptr("id"); id && !id->empty())
            ++id_uses[*id];
        collect_keys(*root, m_key_names, m_key_ids, id_uses);
        for (std::string const &key : m_key_names)
            m_key_measurable.push_back(id_uses[key] == 1);
    }
    m_key_state.assign(m_key_names.size(), false);
    osd_printf_verbose("Parsed SVG '%s', aspect ratio %f\n", region.name(), m_empty ? 0.0 : double(w) / double(h));
}

// Builds one rule per key; state must hold a flag for each. Visibility is inherited but can be set
// again further down, so a lit key nested in a dark one still shows. The !important lets these
// rules win over ordinary ones in the document.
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

// Draws nothing: render compares m_key_state with the state last drawn. Any non-zero value lights
// the key, negative ones included.
void screen_device::svg_renderer::output_change(char const *name, s32 value)
{
    auto const found = m_key_ids.find(name);
    if (found != m_key_ids.end())
        m_key_state[found->second] = value != 0;
}

// Rasterises the whole image in one state at the current size and scale. An empty image gives
// plain opaque black.
void screen_device::svg_renderer::render_state(std::vector<u32> &pixels, std::vector<bool> const &state)
{
    std::size_t const count = std::size_t(m_sb_width) * m_sb_height;
    pixels.assign(count, 0xff000000);
    if (m_empty)
        return;
    m_image->set_stylesheet(stylesheet(state));
    m_rgba.assign(count * 4, 0);
    m_rasterizer.rasterize(*m_image, float(m_scale), m_rgba.data(), u32(m_sb_width), u32(m_sb_height),
                           u32(m_sb_width) * 4);
    // Composited over black: c * a / 255.
    for (std::size_t i = 0; i < count; ++i)
    {
        u8 const *p = &m_rgba[i * 4];
        u32 const a = p[3];
        // With c = 200 and a = 128 this is 25600 / 255 = 100, rounded down. An alpha of 255 skips
        // the arithmetic with the same result.
        u32 const r = a == 255 ? p[0] : p[0] * a / 255;
        u32 const g = a == 255 ? p[1] : p[1] * a / 255;
        u32 const b = a == 255 ? p[2] : p[2] * a / 255;
        // The top byte is always ff, so no rendered pixel is 0. The cache depends on this, because
        // 0 in an entry's image means "leave the pixel alone".
        pixels[i] = 0xff000000 | r << 16 | g << 8 | b;
    }
}

// Boxes are half-open here ([x0, x1) and [y0, y1), clamped to the bitmap), so the last row and
// column of the bitmap are searched too.
void screen_device::svg_renderer::compute_initial_bboxes(std::vector<bbox> &boxes) const
{
    // The whole bitmap is the fallback for a key whose bounds are unknown or ambiguous: slower to
    // search and impossible to batch with others, but it misses no pixel.
    bbox const whole{0, 0, m_sb_width, m_sb_height};
    boxes.assign(m_key_names.size(), whole);
    for (std::size_t k = 0; k < m_key_names.size(); ++k)
    {
        if (!m_key_measurable[k])
            continue;
        std::optional<util::svg_bounds> const b = m_image->element_bounds(m_key_names[k]);
        if (!b || !std::isfinite(b->x0) || !std::isfinite(b->y0) || !std::isfinite(b->x1) || !std::isfinite(b->y1))
            continue;
        // The comparison is made in double before the conversion, since converting a value outside
        // int's range is undefined.
        auto clamp = [](double v, int limit) { return v > 0.0 ? v < limit ? int(v) : limit : 0; };
        // Rounded outwards, with one more pixel at the far side. At scale 2, an x range of 3.2 to
        // 7.6 becomes 6.4 to 15.2, so x0 = 6 and x1 = 16 + 1 = 17, and columns 6 to 16 are
        // searched.
        boxes[k] =
            bbox{clamp(std::floor(b->x0 * m_scale), m_sb_width), clamp(std::floor(b->y0 * m_scale), m_sb_height),
                 clamp(std::ceil(b->x1 * m_scale) + 1, m_sb_width), clamp(std::ceil(b->y1 * m_scale) + 1, m_sb_height)};
    }
}

// Works in two passes: the first shrinks the box to the pixels that differ from m_background, the
// second copies those pixels into an image of that size.
void screen_device::svg_renderer::compute_diff_image(std::vector<u32> const &pixels, bbox const &box,
                                                     cached_bitmap &out) const
{
    // Starts inside out, so the first differing pixel sets all four limits, and x1 < x0 still
    // holds afterwards if none was found.
    int x0 = box.x1, y0 = box.y1, x1 = box.x0 - 1, y1 = box.y0 - 1;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
        {
            std::size_t const i = std::size_t(y) * m_sb_width + x;
            if (pixels[i] != m_background[i])
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    // A key that changes nothing keeps an empty entry, so that indexes still match m_key_names.
    // With zero size it collides with no other entry.
    if (x1 < x0)
    {
        out.x = out.y = out.sx = out.sy = 0;
        return;
    }
    out.x = x0;
    out.y = y0;
    out.sx = x1 - x0 + 1;
    out.sy = y1 - y0 + 1;
    out.image.assign(std::size_t(out.sx) * out.sy, 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            std::size_t const i = std::size_t(y) * m_sb_width + x;
            if (pixels[i] != m_background[i])
                out.image[std::size_t(y - y0) * out.sx + (x - x0)] = pixels[i];
        }
}

namespace
{

// The pixel of an entry at a screen position, 0 outside it.
u32 entry_pixel(screen_device::svg_renderer::cached_bitmap const &e, int x, int y)
{
    if (x < e.x || y < e.y || x >= e.x + e.sx || y >= e.y + e.sy)
        return 0;
    return e.image[std::size_t(y - e.y) * e.sx + (x - e.x)];
}

} // namespace

// Two entries collide where both change the pixel, equal or not: two translucent keys of one
// colour still darken each other where they overlap.
bool screen_device::svg_renderer::compute_mask_intersection_bbox(int i, int j, bbox &box) const
{
    cached_bitmap const &a = m_keyed_bitmaps[i];
    cached_bitmap const &b = m_keyed_bitmaps[j];
    int const ox0 = std::max(a.x, b.x), oy0 = std::max(a.y, b.y);
    int const ox1 = std::min(a.x + a.sx, b.x + b.sx), oy1 = std::min(a.y + a.sy, b.y + b.sy);
    if (ox0 >= ox1 || oy0 >= oy1)
        return false;
    bool found = false;
    for (int y = oy0; y < oy1; ++y)
        for (int x = ox0; x < ox1; ++x)
            if (entry_pixel(a, x, y) && entry_pixel(b, x, y))
            {
                // The result is inclusive at both ends, unlike the boxes of the single keys. It
                // stays unset when no pixel collides.
                if (!found)
                    box = bbox{x, y, x, y};
                found = true;
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
    return found;
}

// Takes the joint rendering's pixels wherever a and b both have one. They are not compared with
// the background: even a pixel equal to it must be stored, because blitting a and b has already
// painted over that place.
void screen_device::svg_renderer::compute_dual_diff_image(std::vector<u32> const &pixels, bbox const &box,
                                                          cached_bitmap const &a, cached_bitmap const &b,
                                                          cached_bitmap &out) const
{
    out.x = box.x0;
    out.y = box.y0;
    out.sx = box.x1 - box.x0 + 1;
    out.sy = box.y1 - box.y0 + 1;
    out.image.assign(std::size_t(out.sx) * out.sy, 0);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (entry_pixel(a, x, y) && entry_pixel(b, x, y))
                out.image[std::size_t(y - box.y0) * out.sx + (x - box.x0)] = pixels[std::size_t(y) * m_sb_width + x];
}

bool screen_device::svg_renderer::rebuild_cache(screen_device const &screen)
{
    m_keyed_bitmaps.clear();
    m_cached = false;
    m_drawn = false;
    std::size_t const n = m_key_names.size();
    // Must come first, since every single key's image is the difference from this background.
    render_state(m_background, std::vector<bool>(n, false));

    std::vector<bbox> boxes;
    compute_initial_bboxes(boxes);
    m_keyed_bitmaps.resize(n);
    std::vector<std::vector<int>> keys(n); // the keys of each entry
    std::vector<int> parent(n, -1);
    for (std::size_t k = 0; k < n; ++k)
        keys[k] = {int(k)};

    // One rasterisation per batch of entries whose boxes do not overlap (inclusive test). False
    // as soon as the single keys' images pass the pixel bound.
    std::size_t const pixel_limit = MAX_CACHED_BITMAPS * std::size_t(m_sb_width) * m_sb_height;
    std::size_t pixels = 0;
    std::vector<u32> scratch;
    auto render_batches = [&](std::size_t first, std::size_t last)
    {
        // Suits both kinds of box, the half-open ones of single keys and the inclusive ones of
        // combinations. For half-open boxes it is slightly strict: [0, 5) and [5, 9) count as
        // overlapping.
        auto overlaps = [](bbox const &a, bbox const &b)
        { return a.x1 >= b.x0 && b.x1 >= a.x0 && a.y1 >= b.y0 && b.y1 >= a.y0; };
        std::vector<std::size_t> todo, rest, batch;
        for (std::size_t e = first; e < last; ++e)
            todo.push_back(e);
        std::vector<bool> state(n);
        while (!todo.empty())
        {
            batch.clear();
            rest.clear();
            for (std::size_t e : todo)
            {
                bool const free = std::none_of(batch.begin(), batch.end(),
                                               [&](std::size_t t) { return overlaps(boxes[e], boxes[t]); });
                (free ? batch : rest).push_back(e);
            }
            state.assign(n, false);
            for (std::size_t e : batch)
                for (int k : keys[e])
                    state[k] = true;
            render_state(scratch, state);
            for (std::size_t e : batch)
            {
                // Indexes below n are single keys. A combination is its parent entry plus one more
                // key, the last in its list, whose own index is also its entry's index.
                if (e < n)
                {
                    compute_diff_image(scratch, boxes[e], m_keyed_bitmaps[e]);
                    pixels += m_keyed_bitmaps[e].image.size();
                }
                else
                    compute_dual_diff_image(scratch, boxes[e], m_keyed_bitmaps[parent[e]],
                                            m_keyed_bitmaps[keys[e].back()], m_keyed_bitmaps[e]);
            }
            // Pixels of combinations are counted before they are rendered, so this can fail only
            // for the single keys.
            if (pixels > pixel_limit)
                return false;
            todo.swap(rest);
        }
        return true;
    };
    bool fits = render_batches(0, n);

    // Combinations: pairs, then triples built on the pairs, and so on; the last entry of a pass
    // is not extended.
    std::size_t start = 0, end = n;
    while (fits)
    {
        std::size_t g = m_keyed_bitmaps.size();
        // j starts after the entry's highest key, so a set is built once: {0, 1, 2} comes from {0,
        // 1} and 2 alone. The last entry needs no extension: a key colliding with it would also
        // collide with the same set less its lowest key, and that set would come later in the
        // pass.
        for (std::size_t i = start; fits && i + 1 < end; ++i)
            for (std::size_t j = std::size_t(keys[i].back()) + 1; fits && j < n; ++j)
            {
                bbox box;
                if (!compute_mask_intersection_bbox(int(i), int(j), box))
                    continue;
                // Counted before the image is allocated, so the bound holds before the memory is
                // spent.
                pixels += std::size_t(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
                // g - n combinations exist already and this would be one more: the 4,096th is
                // accepted and the 4,097th gives up.
                if (g - n + 1 > MAX_COMBINATIONS || pixels > pixel_limit)
                {
                    fits = false;
                    break;
                }
                // Growing the vector can move its entries, so links between them are indexes, not
                // pointers. The link goes on the smaller set, where compose will follow it.
                m_keyed_bitmaps.emplace_back();
                m_keyed_bitmaps[i].pairs.push_back({int(j), int(g)});
                keys.push_back(keys[i]);
                keys.back().push_back(int(j));
                parent.push_back(int(i));
                boxes.push_back(box);
                ++g;
            }
        if (!fits || g == end)
            break;
        // The next pass intersects these images, so they must be rendered before it starts. The
        // result can be ignored because the pixel bound was checked above.
        render_batches(end, g);
        start = end;
        end = g;
    }
    if (!fits)
    {
        // clear alone would keep the vector's own storage. m_warned is not reset by a rebuild, so
        // later size changes stay silent.
        m_keyed_bitmaps.clear();
        m_keyed_bitmaps.shrink_to_fit();
        if (!m_warned)
            osd_printf_warning("%s: SVG keys overlap too much to cache; drawing each state directly\n", screen.tag());
        m_warned = true;
        return false;
    }
    for (cached_bitmap &e : m_keyed_bitmaps)
        find_runs(e);
    m_cached = true;
    return true;
}

// Overwrites pixels without blending, as the entries hold finished colours. No clipping is needed,
// because each entry's box lies within the bitmap it was built for.
void screen_device::svg_renderer::blit(cached_bitmap const &entry, std::vector<u32> &pixels) const
{
    for (cached_bitmap::run const &r : entry.runs)
        std::memcpy(&pixels[std::size_t(entry.y + r.row) * m_sb_width + entry.x + r.column], &entry.image[r.start],
                    std::size_t(r.length) * 4);
}

// The spans of non-zero pixels of each row, so that a blit is a few copies.
void screen_device::svg_renderer::find_runs(cached_bitmap &entry)
{
    entry.runs.clear();
    for (int y = 0; y < entry.sy; ++y)
    {
        std::size_t const row = std::size_t(y) * entry.sx;
        // Has no step of its own: both branches move x on. A row 0, 5, 7, 0, 9 gives runs at
        // column 1 of length 2 and at column 4 of length 1.
        for (int x = 0; x < entry.sx;)
        {
            if (!entry.image[row + x])
            {
                ++x;
                continue;
            }
            int const first = x;
            while (x < entry.sx && entry.image[row + x])
                ++x;
            entry.runs.push_back({y, first, x - first, row + first});
        }
    }
}

// The background, then the lit keys and, breadth first, their lit combinations: each
// combination after the keys it corrects, deeper ones after shallower.
void screen_device::svg_renderer::compose(std::vector<u32> &pixels)
{
    pixels = m_background;
    m_queue.clear();
    for (std::size_t k = 0; k < m_key_state.size(); ++k)
        if (m_key_state[k])
            m_queue.push_back(int(k));
    // Goes by index because the queue grows during the loop. With keys 0, 1 and 2 lit and all
    // colliding, it blits 0, 1, 2, then {0,1}, {0,2}, {1,2}, then {0,1,2}, which has the last word
    // where all three meet.
    for (std::size_t head = 0; head < m_queue.size(); ++head)
    {
        cached_bitmap const &e = m_keyed_bitmaps[m_queue[head]];
        blit(e, pixels);
        for (paired_entry const &p : e.pairs)
            if (m_key_state[p.key])
                m_queue.push_back(p.entry);
    }
}

// Ignores the clip rectangle and fills the whole bitmap on every call.
int screen_device::svg_renderer::render(screen_device &screen, bitmap_rgb32 &bitmap, rectangle const &)
{
    if (bitmap.width() != m_sb_width || bitmap.height() != m_sb_height)
    {
        // Size and scale must be set before rebuild_cache, which rasterises and places its boxes
        // with them. A 200 by 100 image in a 640 by 480 bitmap gets min(4.8, 3.2) = 3.2.
        m_sb_width = bitmap.width();
        m_sb_height = bitmap.height();
        if (!m_empty)
            m_scale = std::min(double(m_sb_height) / m_image->height(), double(m_sb_width) / m_image->width());
        m_drawn = false;
        rebuild_cache(screen);
    }
    // A state is drawn once into the picture, which every frame of that state copies.
    if (!m_drawn || m_drawn_state != m_key_state)
    {
        // m_cached picks the path, so a failed rebuild needs no handling where it was called.
        if (m_cached)
            compose(m_picture);
        else
            render_state(m_picture, m_key_state);
        m_drawn_state = m_key_state;
        m_drawn = true;
    }
    // Copied row by row, asking the bitmap for each row's address, while m_picture is packed
    // without gaps.
    for (int y = 0; y < m_sb_height; ++y)
        std::memcpy(bitmap.pix(y), &m_picture[std::size_t(y) * m_sb_width], std::size_t(m_sb_width) * 4);
    return 0;
}
