// The BDF text reader. It validates and points: each entered glyph keeps a pointer to its first
// bitmap line, decoded when the glyph is first drawn. The text is the user's file followed by
// one NUL; nothing is sized by a field before the field has been checked against the limits the
// cache can hold, and every scan stops at the closing NUL.
#include "rendfont.h"

#include "lib/osdcore/osdoutput.h"

#include <climits>
#include <string>

namespace
{

// The last Unicode code point, and the bound that keeps the page index inside the table: 0x10FFFF
// / 256 is 4351, the last of GLYPH_PAGE_COUNT's 4352 pages.
constexpr u32 MAX_CODE = 0x10FFFF;

bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%d" repeated up to count times, as sscanf reads it (white space, line ends included, then a
// sign and digits), looking only as far as it reads. A number outside the 32-bit range ends the
// scan. Returns how many numbers were read.
int scan_ints(char const *p, char const *end, int *values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // Line ends count as white space, so a scan given an end beyond its own line can take
        // numbers from the lines that follow. A caller to whom that matters must pass a tighter
        // end, as the ENCODING branch does.
        while (p < end && is_space(*p))
            ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
        {
            negative = *p == '-';
            ++p;
        }
        // A sign must touch its digits, so "- 5" stops here. On each early return the numbers
        // already read stay in values, and values[i] onward is left unwritten.
        if (p >= end || *p < '0' || *p > '9')
            return i;
        s64 value = 0;
        while (p < end && *p >= '0' && *p <= '9')
        {
            value = value * 10 + (*p - '0');
            // The magnitude may reach 2147483648 because the sign is applied later and -2147483648
            // is valid. Stopping here also bounds the s64: the next step is at most 2147483648 *
            // 10 + 9, however many digits the text has.
            if (value > s64(INT_MAX) + 1)
                return i;
            ++p;
        }
        if (negative)
            value = -value;
        // Catches the one magnitude the digit loop lets through without a minus sign, +2147483648.
        if (value > INT_MAX || value < INT_MIN)
            return i;
        values[i] = int(value);
    }
    return count;
}

bool is_hex(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Both views point into the scanned text and own nothing, so they hold only while that buffer is
// neither freed nor reallocated.
struct bdf_line
{
    std::string_view keyword;
    std::string_view value;
};

// Splits the text into a keyword and the rest of the line. For example "BBX 8 16 0 -2 " gives the
// keyword "BBX" and the value "8 16 0 -2", without the trailing blank.
class bdf_lines
{
public:
    bdf_lines(char const *text, std::size_t size) noexcept : m_pos(text), m_end(text + size) {}

    char const *end() const noexcept { return m_end; }

    // False at the end of the text.
    bool next(bdf_line &line) noexcept
    {
        // Skipping whole runs of line ends treats \n, \r and \r\n alike. It also means blank lines
        // are never returned, so they count neither as properties nor as bitmap lines.
        while (m_pos < m_end && (*m_pos == '\r' || *m_pos == '\n'))
            ++m_pos;
        if (m_pos >= m_end)
            return false;
        char const *const keyword = m_pos;
        // Blanks at the start of a line are not skipped, so an indented line yields an empty
        // keyword, with its first word in the value.
        while (m_pos < m_end && *m_pos != ' ' && *m_pos != '\t' && *m_pos != '\r' && *m_pos != '\n')
            ++m_pos;
        line.keyword = std::string_view(keyword, std::size_t(m_pos - keyword));
        while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\t'))
            ++m_pos;
        // With nothing after the keyword the value is empty, but its data() still points into the
        // text, so it can be handed to scan_ints.
        char const *const value = m_pos;
        while (m_pos < m_end && *m_pos != '\r' && *m_pos != '\n')
            ++m_pos;
        char const *valend = m_pos;
        while (valend > value && (valend[-1] == ' ' || valend[-1] == '\t'))
            --valend;
        line.value = std::string_view(value, std::size_t(valend - value));
        return true;
    }

private:
    char const *m_pos;
    char const *m_end;
};

// The "%.*s" format takes its precision as an int, so a longer view is clamped rather than
// converted to a wrong or negative length.
int len(std::string_view text) noexcept
{
    return int(std::min<std::size_t>(text.size(), INT_MAX));
}

} // namespace

bool render_font::load_bdf_text(std::string_view text)
{
    clear();
    // The copy and its NUL must be complete before load_bdf runs: glyphs keep pointers into this
    // vector, and a later push_back could move the buffer. m_raw_size leaves the NUL out.
    m_raw_data.assign(text.begin(), text.end());
    m_raw_data.push_back(0);
    m_raw_size = text.size();
    return load_bdf();
}

// Reads in three stages: skip to STARTFONT, take the header up to CHARS, then the glyphs up to
// ENDFONT. A false return undoes nothing, so the format, the metrics and glyphs entered before the
// error remain set.
bool render_font::load_bdf()
{
    m_format = font_format::BDF_TEXT;
    // An empty vector has no closing NUL, and size() - 1 below would wrap around.
    if (m_raw_data.empty())
    {
        osd_printf_error("render_font::load_bdf: expected STARTFONT\n");
        return false;
    }
    // The closing NUL ends the text; NULs before it are ordinary characters.
    bdf_lines lines(m_raw_data.data(), m_raw_data.size() - 1);
    // One past the closing NUL, unlike the end that the line reader uses. The NUL is neither a
    // digit nor white space, so scan_ints stops on it.
    char const *const end = m_raw_data.data() + m_raw_data.size();
    bdf_line line;

    // Before the font.
    for (;;)
    {
        if (!lines.next(line))
        {
            osd_printf_error("render_font::load_bdf: expected STARTFONT\n");
            return false;
        }
        if (line.keyword == "STARTFONT")
            break;
    }

    // The header, up to CHARS.
    bool have_bbox = false;
    // These flags only detect repeats for properties, which are optional, while CHARS also insists
    // on the bounding box. Header keywords not handled below are skipped.
    bool have_properties = false;
    int declared = 0;
    for (;;)
    {
        if (!lines.next(line))
        {
            osd_printf_error("render_font::load_bdf: no glyph section found\n");
            return false;
        }
        if (line.keyword == "FONTBOUNDINGBOX")
        {
            if (have_bbox)
            {
                osd_printf_error("render_font::load_bdf: found additional bounding box \"%.*s\"\n", len(line.value),
                                 line.value.data());
                return false;
            }
            have_bbox = true;
            int v[4];
            if (scan_ints(line.value.data(), end, v, 4) != 4)
            {
                osd_printf_error("render_font::load_bdf: failed to parse bounding box \"%.*s\"\n", len(line.value),
                                 line.value.data());
                return false;
            }
            // The order is width, height, x offset, y offset. Only the height and y offset are
            // kept; the height must be above 0 because the scale divides by it.
            if (v[0] <= 0 || v[1] <= 0 || v[1] > 65535 || v[3] < -32768 || v[3] > 32767)
            {
                osd_printf_error("render_font::load_bdf: bounding box is invalid\n");
                return false;
            }
            m_height = v[1];
            m_y_offset = v[3];
        }
        else if (line.keyword == "STARTPROPERTIES")
        {
            if (have_properties)
            {
                osd_printf_error("render_font::load_bdf: found additional properties\n");
                return false;
            }
            have_properties = true;
            int expected = 0;
            if (scan_ints(line.value.data(), end, &expected, 1) != 1)
            {
                osd_printf_error("render_font::load_bdf: failed to parse property count \"%.*s\"\n", len(line.value),
                                 line.value.data());
                return false;
            }
            int counted = 0;
            bool have_default = false;
            for (;;)
            {
                if (!lines.next(line))
                {
                    osd_printf_error("render_font::load_bdf: end of properties not found\n");
                    return false;
                }
                if (line.keyword == "ENDPROPERTIES")
                    break;
                // Counts the lines between STARTPROPERTIES and ENDPROPERTIES, whatever their
                // keyword. "STARTPROPERTIES 2" followed by DEFAULT_CHAR and FONT_ASCENT lines ends
                // with 2 and passes.
                if (counted < INT_MAX)
                    ++counted;
                if (line.keyword == "DEFAULT_CHAR")
                {
                    if (have_default)
                    {
                        osd_printf_error("render_font::load_bdf: found additional default character \"%.*s\"\n",
                                         len(line.value), line.value.data());
                        return false;
                    }
                    have_default = true;
                    // scan_ints writes only on success, so a value that fails to parse leaves
                    // m_default_char as it was.
                    if (scan_ints(line.value.data(), end, &m_default_char, 1) != 1)
                    {
                        osd_printf_error("render_font::load_bdf: failed to parse default character \"%.*s\"\n",
                                         len(line.value), line.value.data());
                        return false;
                    }
                }
            }
            if (counted != expected)
            {
                osd_printf_error("render_font::load_bdf: incorrect number of properties %d\n", counted);
                return false;
            }
        }
        else if (line.keyword == "CHARS")
        {
            if (!have_bbox)
            {
                osd_printf_error("render_font::load_bdf: no bounding box found\n");
                return false;
            }
            // The bounding box check has just ensured a height of at least 1. A height of 16 gives
            // a scale of 0.0625.
            m_scale = 1.0f / float(m_height);
            if (scan_ints(line.value.data(), end, &declared, 1) != 1)
            {
                osd_printf_error("render_font::load_bdf: failed to parse character count \"%.*s\"\n", len(line.value),
                                 line.value.data());
                return false;
            }
            // Leaves the header loop for good: a bounding box or properties placed after CHARS are
            // no longer read.
            break;
        }
    }

    // The glyph list.
    int loaded = 0;
    for (;;)
    {
        if (!lines.next(line))
        {
            osd_printf_error("render_font::load_bdf: end of font not found\n");
            return false;
        }
        if (line.keyword == "ENDFONT")
        {
            // The one successful way out. The count covers each glyph parsed, including those that
            // were not entered in a page, so a file with unencoded glyphs still matches its CHARS
            // line. A negative declared count can never match.
            if (loaded == declared)
                return true;
            osd_printf_error("render_font::load_bdf: incorrect character count %d\n", loaded);
            return false;
        }
        if (line.keyword != "STARTCHAR")
            continue;

        // One glyph.
        int code = -1, advance = -1, width = -1, height = -1, xoff = -1, yoff = -1;
        int bitmap_lines = 0;
        char const *bits = nullptr;
        bool have_encoding = false, have_dwidth = false, have_bbx = false, in_bitmap = false;
        for (;;)
        {
            // At the end of the text the line still holds its previous content, so the result is
            // tested before the keyword.
            bool const more = lines.next(line);
            if (more && line.keyword == "ENDCHAR")
                break;
            if (!more)
            {
                osd_printf_error("render_font::load_bdf: end of glyph not found\n");
                return false;
            }
            // After BITMAP each line up to ENDCHAR is taken as pixel data, which is why this test
            // comes before the keyword tests. Only the first word of the line is examined.
            if (in_bitmap)
            {
                // Rows are padded to whole bytes at two hex digits each: width 8 needs 2 digits,
                // width 9 needs 4. The width is not negative here, because BITMAP is refused until
                // BBX has been accepted.
                std::size_t const expected = 2 * ((std::size_t(width) + 7) / 8);
                if (line.keyword.size() != expected)
                {
                    osd_printf_error("render_font::load_bdf: incorrect length for bitmap line \"%.*s\"\n",
                                     len(line.keyword), line.keyword.data());
                    return false;
                }
                for (char const c : line.keyword)
                {
                    if (!is_hex(c))
                    {
                        osd_printf_error("render_font::load_bdf: found invalid character in bitmap line \"%.*s\"\n",
                                         len(line.keyword), line.keyword.data());
                        return false;
                    }
                }
                // Only the first row is remembered. The rows stay hex text with line ends between
                // them, and a glyph of height 0 keeps a null pointer.
                if (!bits)
                    bits = line.keyword.data();
                if (bitmap_lines < INT_MAX)
                    ++bitmap_lines;
            }
            else if (line.keyword == "ENCODING")
            {
                if (have_encoding)
                {
                    osd_printf_error("render_font::load_bdf: found additional glyph encoding \"%.*s\"\n",
                                     len(line.value), line.value.data());
                    return false;
                }
                have_encoding = true;
                // How many numbers are found decides the meaning here, so the scan is confined to
                // this line's value; otherwise a number starting the next line could be counted as
                // the second.
                std::string const copy(line.value);
                int v[2];
                int const found = scan_ints(copy.c_str(), copy.c_str() + copy.size(), v, 2);
                // Two forms are accepted: "65" gives code 65, and "-1 300" gives code 300. A pair
                // whose first number is not -1, such as "65 3", is an error.
                if (found == 2 && v[0] == -1 && v[1] >= 0)
                    code = v[1];
                else if (found == 1 && v[0] >= 0)
                    code = v[0];
                else
                {
                    osd_printf_error("render_font::load_bdf: failed to parse glyph encoding \"%.*s\"\n",
                                     len(line.value), line.value.data());
                    return false;
                }
            }
            else if (line.keyword == "DWIDTH")
            {
                if (have_dwidth)
                {
                    osd_printf_error("render_font::load_bdf: found additional pixel width \"%.*s\"\n", len(line.value),
                                     line.value.data());
                    return false;
                }
                have_dwidth = true;
                int v[2];
                // Both numbers must be present, though only the horizontal one is used. A negative
                // width passes here, and the glyph is then counted without being entered.
                if (scan_ints(line.value.data(), end, v, 2) != 2 || v[0] > 65535)
                {
                    osd_printf_error("render_font::load_bdf: failed to parse pixel width \"%.*s\"\n", len(line.value),
                                     line.value.data());
                    return false;
                }
                advance = v[0];
            }
            else if (line.keyword == "BBX")
            {
                if (have_bbx)
                {
                    osd_printf_error("render_font::load_bdf: found additional black pixel box \"%.*s\"\n",
                                     len(line.value), line.value.data());
                    return false;
                }
                have_bbx = true;
                int v[4];
                if (scan_ints(line.value.data(), end, v, 4) != 4)
                {
                    osd_printf_error("render_font::load_bdf: failed to parse black pixel box \"%.*s\"\n",
                                     len(line.value), line.value.data());
                    return false;
                }
                // Zero width or height is allowed in the box. The sizes fit 16 unsigned bits and
                // the offsets 16 signed bits.
                if (v[0] < 0 || v[1] < 0 || v[0] > 65535 || v[1] > 65535 || v[2] < -32768 || v[2] > 32767 ||
                    v[3] < -32768 || v[3] > 32767)
                {
                    osd_printf_error("render_font::load_bdf: black pixel box is invalid\n");
                    return false;
                }
                width = v[0];
                height = v[1];
                xoff = v[2];
                yoff = v[3];
            }
            else if (line.keyword == "BITMAP")
            {
                // The row check needs the box width, so BBX must come before BITMAP, and DWIDTH is
                // held to the same order. ENCODING is not required: without it the code stays -1
                // and the glyph is not entered.
                if (!have_dwidth)
                {
                    osd_printf_error("render_font::load_bdf: glyph has no pixel width\n");
                    return false;
                }
                if (!have_bbx)
                {
                    osd_printf_error("render_font::load_bdf: glyph has no black pixel box\n");
                    return false;
                }
                in_bitmap = true;
            }
        }

        if (!in_bitmap)
        {
            osd_printf_error("render_font::load_bdf: glyph has no bitmap\n");
            return false;
        }
        // The height was set by BBX and is at most 65535, so a line count that saturated at
        // INT_MAX cannot match it.
        if (bitmap_lines != height)
        {
            osd_printf_error("render_font::load_bdf: incorrect number of bitmap lines %d\n", bitmap_lines);
            return false;
        }
        // Glyphs without a usable code or with a negative advance are dropped without an error,
        // after their syntax has been checked in full.
        if (advance >= 0 && code >= 0 && u32(code) <= MAX_CODE)
        {
            // Code 0x263A goes to page 0x26, slot 0x3A. The page table must already have its full
            // length, since this indexes it without growing it.
            auto &page = m_glyph_pages[u32(code) / GLYPH_PAGE_SIZE];
            if (!page)
            {
                // make_page is noexcept and reports a failed allocation as null, which ends the
                // load.
                page = make_page();
                if (!page)
                {
                    osd_printf_error("render_font::load_bdf: allocation failed\n");
                    return false;
                }
            }
            // A repeated code overwrites the earlier glyph, and both count towards the total. The
            // texture and bitmap are not touched, so the slot must not have been expanded before;
            // load_bdf_text ensures that by calling clear() first.
            glyph &g = (*page)[u32(code) % GLYPH_PAGE_SIZE];
            g.advance = advance;
            g.box_width = width;
            g.box_height = height;
            g.x_offset = xoff;
            g.y_offset = yoff;
            g.raw_bits = bits;
        }
        if (loaded < INT_MAX)
            ++loaded;
        if (loaded % 256 == 0)
            osd_printf_info("Loading BDF font... (%d characters loaded)\n", loaded);
    }
}
