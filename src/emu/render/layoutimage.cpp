// The image and reel components, and the opening of their artwork files.
//
// Artwork comes from downloaded archives. A name from the layout ("file", "alphafile", a reel
// symbol's file) that is absolute or has a ".." component is refused before any path is built,
// so nothing outside the layout's folder is opened; SVG text is read only up to 64 MiB, and an
// SVG is drawn only where its temporary bitmap stays within 65,536 pixels a side and 2^26 in all.
#include "layoutcomp.h"

#include "emu/fileio.h"
#include "emu/machine.h"
#include "rendconv.h"
#include "render.h"
#include "rendfont.h"
#include "rendutil.h"

#include "lib/util/corefile.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/svg.h"
#include "lib/util/unicode.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using emu::render::detail::layout_syntax_error;

namespace
{

constexpr std::uint64_t MAX_SVG_TEXT = 64u << 20;
constexpr s64 MAX_SVG_SIDE = 65536;
// Held as s64 so that the product of two sides is compared without overflow. A 65536 by 1024
// bitmap is exactly 2^26 pixels and still passes.
constexpr s64 MAX_SVG_PIXELS = s64(1) << 26;

char const DEFAULT_SYMBOLS[] = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";

// A fixed list keeps the result independent of the locale, and bytes above 127, which may be
// negative as char, need no cast.
bool is_space(char ch) noexcept
{
    return ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r' || ch == ' ';
}

bool is_base64(char ch) noexcept
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' || ch == '/';
}

int base64_value(char ch) noexcept
{
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    return -1;
}

// Base64 characters and whitespace, then only whitespace and "=".
bool looks_like_base64(std::string_view text) noexcept
{
    // Markup fails at its first "<" and goes on undecoded. Empty text passes, and so does a plain
    // word, since the test looks at the characters and not at what they decode to.
    std::size_t i = 0;
    while (i < text.size() && (is_base64(text[i]) || is_space(text[i])))
        ++i;
    while (i < text.size() && (is_space(text[i]) || text[i] == '='))
        ++i;
    return i == text.size();
}

// In place: other characters are skipped, decoding stops at the first "=".
void decode_base64(std::string &text)
{
    // Writing into the string being read works because a byte is stored after at least two
    // characters have been consumed, so out stays behind the read position.
    std::size_t out = 0;
    u32 bits = 0;
    int count = 0;
    for (char const ch : text)
    {
        if (ch == '=')
            break;
        int const value = base64_value(ch);
        if (value < 0)
            continue;
        // Old bits may run off the top of the accumulator; the cast to u8 keeps the eight that
        // matter. For "TW" the values 19 and 22 give 1238 with count 12, and 1238 >> 4 is 77, the
        // letter M.
        bits = (bits << 6) | u32(value);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            text[out++] = char(u8(bits >> count));
        }
    }
    // Fewer than eight leftover bits are dropped, so "TQ==" yields the single byte 77.
    text.resize(out);
}

bool is_svg_text(std::string_view text) noexcept
{
    // A byte order mark, for UTF-8 here or for UTF-16 of either order below, is enough on its own;
    // without one the first character that is not whitespace must be "<".
    if (text.size() >= 3 && u8(text[0]) == 0xef && u8(text[1]) == 0xbb && u8(text[2]) == 0xbf)
        return true;
    if (text.size() >= 2 &&
        ((u8(text[0]) == 0xfe && u8(text[1]) == 0xff) || (u8(text[0]) == 0xff && u8(text[1]) == 0xfe)))
        return true;
    auto const first = std::find_if_not(text.begin(), text.end(), is_space);
    return first != text.end() && *first == '<';
}

// Whether a name from a layout stays inside the folder it is looked up in.
bool artwork_name_allowed(std::string_view name) noexcept
{
    if (name.empty() || name.front() == '/')
        return false;
    std::size_t start = 0;
    for (;;)
    {
        // Whole components are compared, so "a/../b" is refused at its second component while
        // "a/..b" passes. The last component has no slash after it and is taken to the end of the
        // name.
        std::size_t const end = name.find('/', start);
        if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// The artwork file: over the search path, with the directory name in front, or over the
// directory alone when there is no search path. Null when refused or not found.
std::unique_ptr<emu_file> open_artwork(std::string const &searchpath, std::string const &dirname,
                                       std::string const &name)
{
    if (!artwork_name_allowed(name))
        return nullptr;
    std::unique_ptr<emu_file> file;
    std::string path;
    if (searchpath.empty())
    {
        file = std::make_unique<emu_file>(dirname, OPEN_FLAG_READ);
        path = name;
    }
    else
    {
        file = std::make_unique<emu_file>(searchpath, OPEN_FLAG_READ);
        path = dirname;
        // The separator is added just for a non-empty directory; with an empty one it would turn
        // the relative name into an absolute path.
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += name;
    }
    // A true result from open is an error; the file object is then released by its unique_ptr.
    if (file->open(std::move(path)))
        return nullptr;
    return file;
}

// Algorithm of the image kind: s over d, integer weights.
void blend_over(bitmap_argb32 &dest, rectangle const &bounds, bitmap_argb32 const &src)
{
    // The source is laid down from the bounds' top left corner with no clipping, so it must be no
    // larger than the bounds and these must lie inside dest. The callers pass a bitmap of exactly
    // that size.
    for (s32 y = 0; y < src.height(); ++y)
    {
        u32 const *const s = src.pix(y);
        u32 *const d = dest.pix(bounds.min_y + y, bounds.min_x);
        for (s32 x = 0; x < src.width(); ++x)
        {
            rgb_t const sp(s[x]);
            rgb_t const dp(d[x]);
            u32 const sa = sp.a();
            u32 const da = dp.a();
            // An opaque source, or any visible source over a fully transparent pixel, is a plain
            // copy; a source with zero alpha leaves the pixel as it was.
            if (sa == 255 || (sa && !da))
                d[x] = sp;
            else if (sa)
            {
                // Here l is the resulting alpha times 255, and it is above zero because sa is.
                // White at sa = 128 over opaque black gives k = 127, l = 65025, alpha 255 and
                // channels of 8323200 / 65025 = 128. The sums stay below 255 * 65025, well within
                // 32 bits.
                u32 const k = 255 - sa;
                u32 const l = 255 * sa + da * k;
                d[x] =
                    rgb_t(u8(l / 255), u8((sp.r() * sa * 255 + dp.r() * da * k) / l),
                          u8((sp.g() * sa * 255 + dp.g() * da * k) / l), u8((sp.b() * sa * 255 + dp.b() * da * k) / l));
            }
        }
    }
}

// The product is truncated, not rounded, so 0.5 becomes 127; values outside 0 to 1 are clamped.
u32 channel255(float value) noexcept
{
    return u32(std::clamp(render_trunc_int(value * 255.0f), 0, 255));
}

// A glyph's coverage blended into a pixel, opaque afterwards.
void blend_glyph(u32 &pixel, u32 coverage, u32 r, u32 g, u32 b, u32 a) noexcept
{
    // The two weights add up to 256, which lets a shift replace the division. With coverage and a
    // both 255, t is 255 and not 256, so white over black ends at 254.
    u32 const t = ((coverage + 1) * a) >> 8;
    rgb_t const d(pixel);
    pixel = rgb_t(0xff, u8((r * t + d.r() * (256 - t)) >> 8), u8((g * t + d.g() * (256 - t)) >> 8),
                  u8((b * t + d.b() * (256 - t)) >> 8));
}

} // namespace

//**************************************************************************
//  Images
//**************************************************************************

layout_element::image_component::image_component(environment &env, util::xml::data_node const &compnode)
    : component(env, compnode), m_rasterizer(env.svg_rasterizer()),
      m_search_path(env.search_path() ? env.search_path() : ""),
      m_directory_name(env.directory_name() ? env.directory_name() : ""),
      m_image_file(env.get_attribute_string(compnode, "file", "")),
      m_alpha_file(env.get_attribute_string(compnode, "alphafile", ""))
{
    if (util::xml::data_node const *const datanode = compnode.get_child("data"))
    {
        if (char const *const value = datanode->get_value())
            m_data = value;
    }
}

layout_element::image_component::~image_component() = default;

void layout_element::image_component::preload(running_machine &machine)
{
    // A failed load leaves a placeholder bitmap, which counts as loaded here, so the files are not
    // tried again.
    if (!m_bitmap.valid() && !m_svg)
        load_image(machine);
}

// The result tells whether the format was recognised, not whether decoding worked; callers find
// that out from m_bitmap.valid(). False is what sends the caller on to try SVG.
bool layout_element::image_component::load_bitmap(util::random_read &file)
{
    switch (render_detect_image(file))
    {
    case detected_image_format::JPEG:
        render_load_jpeg(m_bitmap, file);
        return true;
    case detected_image_format::MSDIB:
        render_load_msdib(m_bitmap, file);
        return true;
    case detected_image_format::PNG:
        m_hasalpha = render_load_png(m_bitmap, file, false);
        return true;
    default:
        return false;
    }
}

void layout_element::image_component::parse_svg(std::string_view text)
{
    if (!m_rasterizer)
    {
        osd_printf_warning("No SVG rasteriser available, won't attempt to parse component image '%s' as SVG\n",
                           m_image_file);
        return;
    }
    m_svg = util::svg_image::parse(text);
    if (!m_svg)
    {
        osd_printf_warning("Failed to parse component image '%s' as SVG\n", m_image_file);
        return;
    }
    float const w = m_svg->width();
    float const h = m_svg->height();
    // The negated comparisons also reject NaN. Sizes must be positive and finite because draw_svg
    // divides by them.
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h))
    {
        osd_printf_warning("Parsing component image '%s' as SVG produced empty image\n", m_image_file);
        // Dropping the image makes the rest of the class treat it as not loaded, so load_image
        // falls through to the placeholder.
        m_svg.reset();
    }
}

void layout_element::image_component::load_image(running_machine &)
{
    // A file name takes precedence over inline data: when the file cannot be opened or decoded,
    // the data is not tried and the placeholder is used.
    if (!m_image_file.empty())
    {
        if (std::unique_ptr<emu_file> const file = open_artwork(m_search_path, m_directory_name, m_image_file))
        {
            util::core_file &f = *file;
            if (!load_bitmap(f))
            {
                // Anything else is tried as SVG text.
                std::uint64_t length = 0;
                if (f.length(length))
                {
                    osd_printf_warning("Error getting length of component image '%s'\n", m_image_file);
                }
                else if (length == ~std::uint64_t(0) || length > MAX_SVG_TEXT)
                {
                    osd_printf_warning("Component image '%s' is too large to read into memory\n", m_image_file);
                }
                else
                {
                    // The nothrow form turns a failed allocation into a warning instead of an
                    // exception. The extra byte holds the terminator, which is left out of the
                    // view handed to parse_svg.
                    std::unique_ptr<char[]> text(new (std::nothrow) char[std::size_t(length) + 1]);
                    if (!text)
                    {
                        osd_printf_warning("Error allocating memory to read component image '%s'\n", m_image_file);
                    }
                    else
                    {
                        std::size_t total = 0;
                        bool failed = false;
                        // A read may return less than was asked for, so it is repeated until the
                        // length is reached. A read of zero bytes counts as a failure, since the
                        // loop would otherwise not end on a file shorter than its reported length.
                        while (total < length)
                        {
                            std::size_t actual = 0;
                            if (f.read(text.get() + total, std::size_t(length) - total, actual) || !actual)
                            {
                                failed = true;
                                break;
                            }
                            total += actual;
                        }
                        if (failed)
                        {
                            osd_printf_warning("Error reading component image '%s'\n", m_image_file);
                        }
                        else
                        {
                            text[total] = '\0';
                            parse_svg(std::string_view(text.get(), total));
                        }
                    }
                }
            }
            file->close();
        }
    }
    else if (!m_data.empty())
    {
        load_image_data();
    }

    if (!m_alpha_file.empty())
    {
        // This has to follow the loading of the picture, because the alpha channel is written into
        // an existing bitmap.
        if (m_bitmap.valid())
        {
            if (std::unique_ptr<emu_file> const file = open_artwork(m_search_path, m_directory_name, m_alpha_file))
            {
                // The flag is set but not cleared here, so alpha found in the picture itself
                // survives an alpha file that adds none.
                if (render_load_png(m_bitmap, *file, true))
                    m_hasalpha = true;
            }
        }
        else if (m_svg)
        {
            osd_printf_warning("Component alpha channel file '%s' ignored for SVG image '%s'\n", m_alpha_file,
                               m_image_file);
        }
    }

    if (!m_bitmap.valid() && !m_svg)
    {
        // Four wrapped white diagonals on transparent black.
        m_bitmap.allocate(100, 100);
        if (m_bitmap.valid())
        {
            m_bitmap.fill(0);
            // Row (x + k) % 100 wraps each line at the bottom edge: for k = 25, column 80 lands on
            // row 5.
            for (int x = 0; x < 100; ++x)
                for (int k : {0, 25, 50, 75})
                    m_bitmap.pix((x + k) % 100)[x] = 0xffffffff;
        }
        if (!m_alpha_file.empty())
            osd_printf_warning("Unable to load component image '%s'/'%s'\n", m_image_file, m_alpha_file);
        else
            osd_printf_warning("Unable to load component image '%s'\n", m_image_file);
    }

    // Only draw_svg uses the rasteriser, so the reference is given up when there is no SVG to
    // draw.
    if (!m_svg)
        m_rasterizer.reset();
    // The source is needed for one load. The names are cleared after the warnings that print them,
    // and a later call could do no more than retry the placeholder.
    m_data.clear();
    m_search_path.clear();
    m_directory_name.clear();
    m_image_file.clear();
    m_alpha_file.clear();
}

void layout_element::image_component::load_image_data()
{
    // Decoding comes first, because both the bitmap detection and the SVG test below look at the
    // decoded bytes.
    if (looks_like_base64(m_data))
        decode_base64(m_data);

    util::core_file::ptr file;
    if (!util::core_file::open_ram(m_data.data(), m_data.size(), OPEN_FLAG_READ, file) && load_bitmap(*file))
        return;

    // Testing the text first keeps data that is plainly not markup away from the parser and its
    // warning.
    if (is_svg_text(m_data))
        parse_svg(m_data);
}

void layout_element::image_component::draw_aligned(running_machine &machine, bitmap_argb32 &dest,
                                                   rectangle const &bounds, int state)
{
    // An SVG does not fill m_bitmap, so its draws come through here each time. The load covers a
    // component that was not preloaded.
    if (!m_bitmap.valid())
    {
        if (!m_svg)
            load_image(machine);
        if (m_svg)
        {
            draw_svg(dest, bounds, state);
            return;
        }
        if (!m_bitmap.valid())
            return;
    }

    render_color const c = color(state);
    // With any transparency the picture is resampled into a temporary and blended, so that dest
    // shows through. Otherwise it is resampled straight into the part of dest under the bounds,
    // which saves the extra bitmap.
    if (m_hasalpha || c.a < 1.0f)
    {
        bitmap_argb32 temp(bounds.width(), bounds.height());
        if (!temp.valid())
            return;
        render_resample_argb_bitmap_hq(temp, m_bitmap, c, false);
        blend_over(dest, bounds, temp);
    }
    else
    {
        bitmap_argb32 view(dest, bounds);
        render_resample_argb_bitmap_hq(view, m_bitmap, c, false);
    }
}

void layout_element::image_component::draw_svg(bitmap_argb32 &dest, rectangle const &bounds, int state)
{
    float const sw = m_svg->width();
    float const sh = m_svg->height();
    // The larger ratio makes the raster cover the bounds on both axes while keeping its
    // proportions; the fit comes afterwards. A 100 by 50 image in 200 by 200 bounds gets scale 4,
    // is drawn at 400 by 200 and then squeezed to the bounds.
    float const scale = std::max(float(bounds.height()) / sh, float(bounds.width()) / sw);
    s32 const tw = render_trunc_int(sw * scale);
    s32 const th = render_trunc_int(sh * scale);
    if (tw <= 0 || th <= 0)
        return;
    if (tw > MAX_SVG_SIDE || th > MAX_SVG_SIDE || s64(tw) * th > MAX_SVG_PIXELS)
    {
        // Drawing is repeated, so the flag limits the warning to one per component.
        if (!m_too_large_warned)
            osd_printf_warning("Warning: SVG component image too large to draw at %dx%d\n", tw, th);
        m_too_large_warned = true;
        return;
    }

    bitmap_argb32 temp(tw, th);
    if (!temp.valid())
        return;
    // The stride is given in bytes, hence four per pixel of the row, which may be longer than tw.
    m_rasterizer->rasterize(*m_svg, scale, static_cast<u8 *>(temp.raw_base()), u32(tw), u32(th),
                            u32(temp.rowpixels()) * 4);

    // Straight RGBA bytes to rgb_t, each channel times the colour's, rounded.
    render_color const c = color(state);
    bool translucent = false;
    for (s32 y = 0; y < th; ++y)
    {
        u32 *const row = temp.pix(y);
        for (s32 x = 0; x < tw; ++x)
        {
            u8 const *const bytes = reinterpret_cast<u8 const *>(&row[x]);
            // Adding a half before truncation rounds to nearest: 255 at a factor of 0.5 is 127.5
            // and becomes 128.
            auto const scaled = [](u8 value, float factor)
            { return u8(std::clamp(render_trunc_int(double(value) * double(factor) + 0.5), 0, 255)); };
            u8 const a = scaled(bytes[3], c.a);
            // The bytes being converted are the pixel being written, so all four must be read
            // before the store; the arguments of rgb_t see to that.
            row[x] = rgb_t(a, scaled(bytes[0], c.r), scaled(bytes[1], c.g), scaled(bytes[2], c.b));
            translucent = translucent || a < 255;
        }
    }

    bool const same = tw == bounds.width() && th == bounds.height();
    if (translucent)
    {
        if (same)
        {
            blend_over(dest, bounds, temp);
        }
        else
        {
            bitmap_argb32 sized(bounds.width(), bounds.height());
            if (!sized.valid())
                return;
            // The component's colour is already in the pixels, so white is passed here; using c
            // again would apply it twice.
            render_resample_argb_bitmap_hq(sized, temp, render_color{1.0f, 1.0f, 1.0f, 1.0f}, false);
            blend_over(dest, bounds, sized);
        }
    }
    else if (!same)
    {
        bitmap_argb32 view(dest, bounds);
        render_resample_argb_bitmap_hq(view, temp, render_color{1.0f, 1.0f, 1.0f, 1.0f}, false);
    }
    else
    {
        for (s32 y = 0; y < th; ++y)
            std::copy_n(temp.pix(y), tw, dest.pix(bounds.min_y + y, bounds.min_x));
    }
}

//**************************************************************************
//  Reels
//**************************************************************************

layout_element::reel_component::reel_component(environment &env, util::xml::data_node const &compnode)
    : component(env, compnode), m_search_path(env.search_path() ? env.search_path() : ""),
      m_directory_name(env.directory_name() ? env.directory_name() : "")
{
    osd_printf_warning("Warning: layout file contains deprecated reel component\n");

    std::string const symbols(env.get_attribute_string(compnode, "symbollist", DEFAULT_SYMBOLS));
    // There is one more symbol than there are commas, so even an empty list gives one symbol with
    // an empty name. The drawing code relies on this when it divides by the count.
    long long const total = 1 + std::count(symbols.begin(), symbols.end(), ',');
    if (total > MAX_REEL_SYMBOLS)
        osd_printf_warning("Warning: reel component has %d symbols; only the first 32 are used\n", total);
    std::size_t start = 0;
    for (m_symbol_count = 0; m_symbol_count < MAX_REEL_SYMBOLS; ++m_symbol_count)
    {
        std::size_t const end = symbols.find(',', start);
        std::string symbol = symbols.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t const colon = symbol.find(':');
        // The first colon separates the name from its picture: "bar:bar.png" gives the text "bar"
        // and the file "bar.png". Later colons stay in the file name.
        if (colon != std::string::npos)
        {
            m_symbol_files[m_symbol_count] = symbol.substr(colon + 1);
            symbol.resize(colon);
        }
        m_symbol_names[m_symbol_count] = std::move(symbol);
        if (end == std::string::npos)
        {
            // Leaving by break skips the loop's own increment, so the last symbol is counted by
            // hand.
            ++m_symbol_count;
            break;
        }
        start = end + 1;
    }

    m_stateoffset = env.get_attribute_int(compnode, "stateoffset", 0);
    m_numsymbolsvisible = env.get_attribute_int(compnode, "numsymbolsvisible", 3);
    // Both draw methods divide by this value, so zero must not get past the constructor.
    if (m_numsymbolsvisible < 1)
        throw layout_syntax_error("reel component numsymbolsvisible must be a positive integer");
    m_reelreversed = env.get_attribute_int(compnode, "reelreversed", 0);
    m_beltreel = env.get_attribute_int(compnode, "beltreel", 0);
}

void layout_element::reel_component::preload(running_machine &)
{
    for (int i = 0; i < m_symbol_count; ++i)
    {
        if (!m_symbol_files[i].empty() && !m_symbol_bitmaps[i].valid())
            load_reel_bitmap(i);
    }
}

// Clearing the file name on failure is what stops preload and the draw methods from opening the
// same picture again.
void layout_element::reel_component::load_reel_bitmap(int number)
{
    if (std::unique_ptr<emu_file> const file = open_artwork(m_search_path, m_directory_name, m_symbol_files[number]))
        render_load_png(m_symbol_bitmaps[number], *file, false);
    // A symbol whose picture does not load is text from now on.
    if (!m_symbol_bitmaps[number].valid())
        m_symbol_files[number].clear();
}

void layout_element::reel_component::draw_aligned(running_machine &machine, bitmap_argb32 &dest,
                                                  rectangle const &bounds, int state)
{
    if (m_beltreel)
    {
        draw_beltreel(machine, dest, bounds, state);
        return;
    }

    // The sum is formed in 64 bits so that a large state and offset cannot overflow. The remainder
    // keeps the sign of the sum.
    s64 const use_state = (s64(state) + m_stateoffset) % 65536;
    render_color const c = color(state);
    u32 const r = channel255(c.r), g = channel255(c.g), b = channel255(c.b), a = channel255(c.a);

    s64 const h = s64(bounds.height()) / m_numsymbolsvisible;
    if (h <= 0)
        return;
    // One turn of the reel is 65536 states. With 16 symbols a step is 4096 states, so at h = 100
    // state 6144 gives a shift of 150 pixels, one and a half symbols, and wrap is 1600, the length
    // of the whole strip.
    s64 const step = 65536 / m_symbol_count;
    s64 const shift = (use_state * h) / step;
    s64 const wrap = (h * 65536) / step;

    std::unique_ptr<render_font> const font = machine.render().font_alloc("default");
    bitmap_argb32 glyphs;
    for (int i = 0; i < m_symbol_count; ++i)
    {
        // The two corrections together keep a symbol that straddles the top edge. With bounds 0 to
        // 299, shift 150 and wrap 1600, symbol 1 starts at -50, moves to 1550, is past the bottom
        // and returns to -50, where its lower half is drawn.
        s64 y = bounds.min_y + (m_reelreversed ? shift : -shift) + i * h;
        if (y < bounds.min_y)
            y += wrap;
        if (y > bounds.max_y)
            y -= wrap;
        if (y + h < bounds.min_y || y > bounds.max_y)
            continue;

        if (!m_symbol_files[i].empty() && !m_symbol_bitmaps[i].valid())
            load_reel_bitmap(i);
        if (m_symbol_bitmaps[i].valid())
        {
            // The temporary is as wide as dest, so column x is the same in both; the bounds then
            // select which columns are copied.
            bitmap_argb32 temp(dest.width(), s32(h));
            if (!temp.valid())
                continue;
            render_resample_argb_bitmap_hq(temp, m_symbol_bitmaps[i], c, false);
            for (s32 j = 0; j < temp.height(); ++j)
            {
                s64 const dy = y + j;
                if (dy < bounds.min_y || dy > bounds.max_y)
                    continue;
                u32 const *const src = temp.pix(j);
                u32 *const d = dest.pix(s32(dy));
                for (s32 x = bounds.min_x; x <= bounds.max_x; ++x)
                {
                    // A pixel with zero alpha leaves dest alone; the others are copied whole,
                    // without blending.
                    if (rgb_t(src[x]).a())
                        d[x] = src[x];
                }
            }
            continue;
        }

        // Text, squeezed to the width and centred.
        std::string_view text = m_symbol_names[i];
        float const height = float(h);
        float const unsqueezed = font->string_width(height, 1.0f, text); // linear in the aspect
        float aspect = 1.0f;
        int width;
        // The text shrinks by a tenth at a time until it is narrower than the bounds. At a width
        // of 100, text of 130 goes through 117 and 105 to 94, and centring then starts it 3 pixels
        // in.
        for (;;)
        {
            width = render_trunc_int(unsqueezed * aspect);
            if (width < bounds.width())
                break;
            aspect *= 0.9f;
        }
        // Allocated for the first symbol drawn as text and reused for later ones; a reel made of
        // pictures does without it.
        if (!glyphs.valid())
        {
            glyphs.allocate(dest.width(), dest.height());
            if (!glyphs.valid())
                return;
        }
        s64 curx = bounds.min_x + (bounds.width() - width) / 2;
        while (!text.empty())
        {
            char32_t ch;
            int const count = uchar_from_utf8(&ch, text);
            // Malformed UTF-8 ends this symbol's text; the characters before it are already drawn.
            if (count == -1)
                break;
            rectangle chbounds;
            font->get_scaled_bitmap_and_bounds(glyphs, height, aspect, ch, chbounds);
            s32 const gw = chbounds.width();
            // A glyph that does not fit the scratch bitmap gets no rows, so nothing is read
            // outside it, but the position below still advances past the character.
            s32 const gh = (gw > glyphs.width() || chbounds.height() > glyphs.height()) ? 0 : chbounds.height();
            for (s32 j = 0; j < gh; ++j)
            {
                s64 const dy = y + j;
                if (dy < bounds.min_y || dy > bounds.max_y)
                    continue;
                u32 const *const src = glyphs.pix(j);
                u32 *const d = dest.pix(s32(dy));
                for (s32 x = 0; x < gw; ++x)
                {
                    s64 const dx = curx + chbounds.min_x + x;
                    u32 const coverage = rgb_t(src[x]).a();
                    if (coverage && dx >= bounds.min_x && dx <= bounds.max_x)
                        blend_glyph(d[dx], coverage, r, g, b, a);
                }
            }
            curx = render_trunc_int(double(curx) + font->char_width(height, aspect, ch));
            text.remove_prefix(std::size_t(count));
        }
    }
}

void layout_element::reel_component::draw_beltreel(running_machine &machine, bitmap_argb32 &dest,
                                                   rectangle const &bounds, int state)
{
    s64 const use_state = (s64(state) + m_stateoffset) % 65536;
    render_color const c = color(state);
    u32 const r = channel255(c.r), g = channel255(c.g), b = channel255(c.b), a = channel255(c.a);

    // The horizontal counterpart of draw_aligned: w takes the place of h, and shift and wrap are
    // measured along x.
    s64 const w = s64(bounds.width()) / m_numsymbolsvisible;
    if (w <= 0)
        return;
    s64 const step = 65536 / m_symbol_count;
    s64 const shift = (use_state * w) / step;
    s64 const wrap = (w * 65536) / step;

    std::unique_ptr<render_font> const font = machine.render().font_alloc("default");
    bitmap_argb32 glyphs;
    for (int i = 0; i < m_symbol_count; ++i)
    {
        // Here just the value 1 reverses the reel, while the vertical reel takes any non-zero
        // value.
        s64 x = bounds.min_x + ((m_reelreversed == 1) ? shift : -shift) + i * w;
        if (x < bounds.min_x)
            x += wrap;
        if (x > bounds.max_x)
            x -= wrap;
        if (x + w < bounds.min_x || x > bounds.max_x)
            continue;

        if (!m_symbol_files[i].empty() && !m_symbol_bitmaps[i].valid())
            load_reel_bitmap(i);
        if (m_symbol_bitmaps[i].valid())
        {
            // The picture is scaled to the full height of dest, so row j is the same in both
            // bitmaps and the bounds pick the rows to copy.
            bitmap_argb32 temp(s32(w), dest.height());
            if (!temp.valid())
                continue;
            render_resample_argb_bitmap_hq(temp, m_symbol_bitmaps[i], c, false);
            for (s32 j = bounds.min_y; j <= bounds.max_y; ++j)
            {
                u32 const *const src = temp.pix(j);
                u32 *const d = dest.pix(j);
                for (s32 k = 0; k < temp.width(); ++k)
                {
                    s64 const dx = x + k;
                    if (dx >= bounds.min_x && dx <= bounds.max_x && rgb_t(src[k]).a())
                        d[dx] = src[k];
                }
            }
            continue;
        }

        // Text at the destination's height, squeezed to the bounds' width.
        std::string_view text = m_symbol_names[i];
        float const height = float(dest.height());
        float const unsqueezed = font->string_width(height, 1.0f, text); // linear in the aspect
        float aspect = 1.0f;
        // This ends for any bounds at least one pixel wide, because the truncated width reaches
        // zero in the end.
        while (render_trunc_int(unsqueezed * aspect) >= bounds.width())
            aspect *= 0.9f;
        if (!glyphs.valid())
        {
            glyphs.allocate(dest.width(), dest.height());
            if (!glyphs.valid())
                return;
        }
        s64 pos = bounds.min_x;
        while (!text.empty())
        {
            char32_t ch;
            int const count = uchar_from_utf8(&ch, text);
            if (count == -1)
                break;
            rectangle chbounds;
            font->get_scaled_bitmap_and_bounds(glyphs, height, aspect, ch, chbounds);
            s32 const gw = chbounds.width();
            s32 const gh = (gw > glyphs.width() || chbounds.height() > glyphs.height()) ? 0 : chbounds.height();
            for (s32 j = 0; j < gh; ++j)
            {
                if (j < bounds.min_y || j > bounds.max_y)
                    continue;
                u32 const *const src = glyphs.pix(j);
                u32 *const d = dest.pix(j);
                for (s32 k = 0; k < gw; ++k)
                {
                    s64 const dx = x + pos + k;
                    u32 const coverage = rgb_t(src[k]).a();
                    if (coverage && dx >= bounds.min_x && dx <= bounds.max_x)
                        blend_glyph(d[dx], coverage, r, g, b, a);
                }
            }
            pos = render_trunc_int(double(pos) + font->char_width(height, aspect, ch));
            text.remove_prefix(std::size_t(count));
        }
    }
}
