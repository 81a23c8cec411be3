// Layout scopes: variables, parameters, generators, expansion and the attribute readers.
// Every text read here comes from a layout document, which may be hostile: numbers are read
// with range checks, conversions saturate, and nothing is sized by a value from the file.
#include "layoutenv.h"

#include "emu/device.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "lib/util/strformat.h"
#include "lib/util/svg.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <numeric>
#include <sstream>

namespace emu::render::detail
{

namespace
{

// The classic locale fixes '.' as the decimal point and turns off digit grouping, whatever global
// locale the process runs under. The stream holds its own copy of the text, so the view may go
// stale afterwards.
std::istringstream classic_stream(std::string_view text)
{
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    return stream;
}

// Casting a double outside the range of s64 is undefined, so those values are picked off first.
// The limits are exactly 2^63 and -2^63: the upper one is already too large, hence >=, while -2^63
// itself fits and goes on to the cast.
s64 saturate_to_s64(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<s64>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<s64>::min();
    return s64(value);
}

// Signed overflow is undefined, so the sum is taken in unsigned arithmetic and wraps: the largest
// s64 plus 1 becomes the smallest.
s64 wrapping_add(s64 a, s64 b) noexcept
{
    return s64(u64(a) + u64(b));
}

// A positive shift moves left, a negative one right. Counts of 64 and up would be undefined, so
// they get the value a long shift tends to: 0, or -1 for a negative value moved right. For
// example, -8 shifted by -1 gives -4, and by -70 gives -1.
s64 shifted(s64 value, int shift) noexcept
{
    if (shift > 0)
        return (shift >= 64) ? 0 : s64(u64(value) << shift);
    if (shift < 0)
        return (shift <= -64) ? ((value < 0) ? -1 : 0) : (value >> -shift);
    return value;
}

// How a number's text starts: prefix length and whether the rest is hexadecimal.
struct number_prefix
{
    // Characters to skip before the digits begin.
    std::size_t length = 0;
    bool hex = false;
    // Set by '#', which forces a decimal integer even where the text holds a '.' or an 'e'.
    bool hash = false;
};

// Reads the first one or two characters and does not check that digits follow, so "0x" alone
// yields an empty rest. A sign in front hides the prefix.
number_prefix prefix_of(std::string_view text) noexcept
{
    if (!text.empty() && text[0] == '$')
        return {1, true, false};
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return {2, true, false};
    if (!text.empty() && text[0] == '#')
        return {1, false, true};
    return {};
}

bool is_digit(char ch) noexcept
{
    return ch >= '0' && ch <= '9';
}

// The common plain forms ("-12", "3.25") read without a stream: the same values the classic
// stream extraction gives, much faster. Anything else goes through the stream.
bool plain_decimal_int(std::string_view text) noexcept
{
    // One leading digit is enough, because std::from_chars stops at the first non-digit just as
    // stream extraction does: "12abc" reads as 12. A '+' or leading space fails here, since
    // from_chars accepts neither.
    std::size_t const start = (!text.empty() && text[0] == '-') ? 1 : 0;
    return start < text.size() && is_digit(text[start]);
}

// Stricter than the integer test: the whole text must match. Digits are counted on both sides of
// the point, so ".5" and "5." pass while "." and "-" fail. Exponents are left to the stream.
bool plain_decimal_float(std::string_view text) noexcept
{
    std::size_t pos = (!text.empty() && text[0] == '-') ? 1 : 0;
    std::size_t digits = 0;
    while (pos < text.size() && is_digit(text[pos]))
        ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.')
    {
        ++pos;
        while (pos < text.size() && is_digit(text[pos]))
            ++pos, ++digits;
    }
    return digits && pos == text.size();
}

// Meaningful only for text without a hexadecimal prefix, where 'e' would be a digit; the callers
// test prefix.hex first.
bool has_float_char(std::string_view text) noexcept
{
    return text.find_first_of(".eE") != std::string_view::npos;
}

} // namespace

//-------------------------------------------------------------------------------------------------
// entry

layout_environment::entry::entry(std::string name, std::string text)
    : m_name(std::move(name)), m_text(std::move(text)), m_text_valid(true)
{
}

// Holds just the number; get_text() writes the text when it is first asked for.
layout_environment::entry::entry(std::string name, s64 value) : m_name(std::move(name)), m_int(value), m_int_valid(true)
{
}

// The start stays as text until the first increment(), so the first round substitutes it exactly
// as written: a start of "0x10" with increment 1 yields "0x10", then "17".
layout_environment::entry::entry(std::string name, std::string start, s64 increment, int shift)
    : m_name(std::move(name)), m_text(std::move(start)), m_int_increment(increment), m_shift(shift), m_text_valid(true),
      m_generator(true)
{
}

// Chosen by the type of the increment. increment() tells the two kinds apart by whether
// m_float_increment is nonzero.
layout_environment::entry::entry(std::string name, std::string start, double increment, int shift)
    : m_name(std::move(name)), m_text(std::move(start)), m_float_increment(increment), m_shift(shift),
      m_text_valid(true), m_generator(true)
{
}

// Both cached numbers are dropped with the old text; otherwise get_text() and increment() could
// work from a value that no longer applies.
void layout_environment::entry::set(std::string value)
{
    m_text = std::move(value);
    m_text_valid = true;
    m_int_valid = false;
    m_float_valid = false;
}

// Advances a generator by one round: read the current value as a number, add the increment, then
// shift. Afterwards just one of the text, integer and float forms is valid. Start "10" with
// increment 5 and shift 1 goes to 15, then 30; the next round gives 35, then 70. Entries that are
// not generators are left alone.
void layout_environment::entry::increment()
{
    if (!m_generator)
        return;

    if (m_float_increment != 0.0 || std::isnan(m_float_increment))
    {
        if (!m_float_valid)
        {
            // A shift in the previous round leaves an integer, which is then the base for this
            // one.
            if (m_int_valid)
            {
                m_float = double(m_int);
                m_float_valid = true;
            }
            else if (m_text_valid)
            {
                number_prefix const prefix = prefix_of(m_text);
                auto stream = classic_stream(std::string_view(m_text).substr(prefix.length));
                double value = 0.0;
                if (prefix.hex)
                {
                    // Read as unsigned, so the full 64-bit range is accepted. Here a large pattern
                    // becomes a large positive double, whereas the integer branch below keeps the
                    // bits and may yield a negative number.
                    unsigned long long hex = 0;
                    stream >> std::hex >> hex;
                    value = double(hex);
                }
                else if (prefix.hash)
                {
                    long long dec = 0;
                    stream >> dec;
                    if (stream)
                        m_int = dec;
                    value = double(dec);
                }
                else
                {
                    stream >> value;
                }
                m_float_valid = bool(stream);
                m_float = m_float_valid ? value : 0.0;
            }
        }
        // A start that is not a number counts as 0.
        m_float += m_float_increment;
        // Set even if the start could not be read, so that later rounds count on from here and do
        // not parse the text again.
        m_float_valid = true;
        m_text_valid = false;
        m_int_valid = false;
    }
    else
    {
        // Parse only while text is the sole form. After get_text() the text is valid beside the
        // number, but it may be rounded to six digits, so the number must win.
        if (m_text_valid && !m_int_valid && !m_float_valid)
        {
            number_prefix const prefix = prefix_of(m_text);
            std::string_view const digits = std::string_view(m_text).substr(prefix.length);
            // The '#' prefix overrides the float characters: "#1.5" is a decimal integer and
            // counts from 1, while "1.5" is read as a float.
            bool const decimal = !prefix.hex && (prefix.hash || !has_float_char(m_text));
            if (decimal && plain_decimal_int(digits))
            {
                long long dec = 0;
                auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), dec);
                (void)end;
                // A value too large for 64 bits fails here and counts as 0, like text that is no
                // number.
                m_int_valid = ec == std::errc();
                m_int = m_int_valid ? dec : 0;
            }
            else
            {
                auto stream = classic_stream(digits);
                if (prefix.hex)
                {
                    unsigned long long hex = 0;
                    stream >> std::hex >> hex;
                    m_int_valid = bool(stream);
                    // The cast keeps the bit pattern, so "0xFFFFFFFFFFFFFFFF" starts from -1.
                    m_int = m_int_valid ? s64(hex) : 0;
                }
                else if (decimal)
                {
                    long long dec = 0;
                    stream >> dec;
                    m_int_valid = bool(stream);
                    m_int = m_int_valid ? dec : 0;
                }
                else
                {
                    double value = 0.0;
                    stream >> value;
                    m_float_valid = bool(stream);
                    m_float = m_float_valid ? value : 0.0;
                }
            }
        }
        // A float start stays a float under an integer increment: "1.5" with increment 1 gives
        // 2.5.
        if (m_float_valid)
        {
            m_float += double(m_int_increment);
            m_text_valid = false;
            m_int_valid = false;
        }
        else
        {
            // After a failed parse m_int is 0, so the result is the increment itself.
            m_int = wrapping_add(m_int, m_int_increment);
            m_int_valid = true;
            m_text_valid = false;
            m_float_valid = false;
        }
    }

    // The shift acts on the sum, and its result is the base of the next round, so shifts
    // accumulate. A float is cut towards zero first (2.9 becomes 2), and the entry is an integer
    // from then on.
    if (m_shift != 0)
    {
        s64 const value = m_float_valid ? saturate_to_s64(m_float) : m_int;
        m_int = shifted(value, m_shift);
        m_int_valid = true;
        m_float_valid = false;
        m_text_valid = false;
    }
}

// Formats the number on demand and keeps the text until the next set() or increment(). Floats are
// written with six significant digits, so 1234567.0 reads "1.23457e+06"; m_float keeps its
// precision, and rounding does not build up from round to round.
std::string const &layout_environment::entry::get_text()
{
    if (!m_text_valid)
    {
        if (m_float_valid)
        {
            // As the classic stream writes it (%g), without building a stream.
            char buffer[32];
            auto const [end, ec] =
                std::to_chars(buffer, buffer + sizeof(buffer), m_float, std::chars_format::general, 6);
            (void)ec;
            m_text.assign(buffer, end);
            m_text_valid = true;
        }
        else if (m_int_valid)
        {
            m_text = std::to_string(m_int);
            m_text_valid = true;
        }
    }
    return m_text;
}

//-------------------------------------------------------------------------------------------------
// scopes

layout_environment::nesting::nesting(layout_environment &env) : m_root(env.root())
{
    // Tested before the count goes up: when a constructor throws, its destructor does not run, so
    // nothing would take the level back.
    if (m_root.m_depth >= LAYOUT_MAX_NESTING)
        throw layout_syntax_error("layout nests groups, repeats and collections more than 256 levels deep");
    // The peak is what dependency_probe::depth() measures from.
    if (++m_root.m_depth > m_root.m_peak_depth)
        m_root.m_peak_depth = m_root.m_depth;
}

// Gives the level back on normal exit and during unwinding alike; m_peak_depth keeps its high
// mark.
layout_environment::nesting::~nesting()
{
    --m_root.m_depth;
}

// Builds the root scope. It makes the rasterizer that nested scopes share, and its own m_root
// points to itself, so the counters and probes reached through root() live here.
layout_environment::layout_environment(device_t &device, char const *searchpath, char const *dirname)
    : m_svg_rasterizer(std::make_shared<util::svg_rasterizer>()), m_device(device), m_search_path(searchpath),
      m_directory_name(dirname), m_root(this)
{
}

// Opens a scope inside next, which must outlive it because lookups walk through m_next. The root
// is copied along, so limits are counted for the whole tree, and the level is one deeper than the
// parent's.
layout_environment::layout_environment(layout_environment &next)
    : m_svg_rasterizer(next.m_svg_rasterizer), m_device(next.m_device), m_search_path(next.m_search_path),
      m_directory_name(next.m_directory_name), m_next(&next), m_root(next.m_root), m_level(next.m_level + 1)
{
}

// Starts watching from env's level. The index is taken before the slot is pushed and so names that
// slot. The peak is lowered to the current depth so that depth() sees just the nesting reached
// while this probe is open.
layout_environment::dependency_probe::dependency_probe(layout_environment &env)
    : m_root(env.root()), m_index(m_root.m_probes.size()), m_start_steps(m_root.m_steps), m_start_depth(m_root.m_depth),
      m_saved_peak(m_root.m_peak_depth)
{
    m_root.m_probes.push_back(probe_slot{env.m_level, false});
    m_root.m_peak_depth = m_root.m_depth;
}

// Removes the last slot, so probes must end in the reverse order of their start. The larger peak
// is kept so that an enclosing probe still sees the depth reached in here: saved 7 and inner 5
// leaves 7.
layout_environment::dependency_probe::~dependency_probe()
{
    m_root.m_probes.pop_back();
    m_root.m_peak_depth = std::max(m_root.m_peak_depth, m_saved_peak);
}

// Looked up by index, as a nested probe's push may move the slots in memory.
bool layout_environment::dependency_probe::dependent() const noexcept
{
    return m_root.m_probes[m_index].dependent;
}

std::uint64_t layout_environment::dependency_probe::steps() const noexcept
{
    return m_root.m_steps - m_start_steps;
}

// Counts levels relative to the start: a probe opened at depth 6 that saw a peak of 9 reports 3.
unsigned layout_environment::dependency_probe::depth() const noexcept
{
    return m_root.m_peak_depth - m_start_depth;
}

// Flags the open probes whatever their level, for a dependence that does not come from a name
// lookup.
void layout_environment::mark_dependent() noexcept
{
    for (probe_slot &slot : root().m_probes)
        slot.dependent = true;
}

layout_environment::~layout_environment() = default;

running_machine &layout_environment::machine() const noexcept
{
    return m_device.machine();
}

// Scopes share one budget held in the root, so splitting work over nested scopes gains nothing.
// Reaching the limit exactly is still allowed; the next step throws.
void layout_environment::count_step()
{
    layout_environment &r = root();
    if (++r.m_steps > LAYOUT_MAX_STEPS)
        throw layout_syntax_error("layout is too complex to build (more than 1048576 steps)");
}

// Charges a batch to the same counter as count_step(), for work that is counted in one go.
void layout_environment::count_steps(std::uint64_t count)
{
    layout_environment &r = root();
    r.m_steps += count;
    if (r.m_steps > LAYOUT_MAX_STEPS)
        throw layout_syntax_error("layout is too complex to build (more than 1048576 steps)");
}

void layout_environment::count_object()
{
    layout_environment &r = root();
    if (++r.m_objects > LAYOUT_MAX_OBJECTS)
        throw layout_syntax_error("layout is too complex to build (more than 65536 elements and items)");
}

// Plain ASCII ranges instead of isalnum(), whose answer depends on the locale and which is
// undefined for negative char values.
bool layout_environment::is_variable_char(char ch) noexcept
{
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

// Binary search, which needs m_entries sorted by name. insert_entry() and increment_parameters()
// both keep that order.
std::vector<layout_environment::entry>::iterator layout_environment::lower_bound(std::string_view name)
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), name,
                            [](entry const &e, std::string_view n) { return std::string_view(e.name()) < n; });
}

// Looks in this scope alone. The pointer goes into the vector, so an insertion or erasure may
// leave it dangling.
layout_environment::entry *layout_environment::find_local(std::string_view name)
{
    auto const pos = lower_bound(name);
    return (pos != m_entries.end() && pos->name() == name) ? &*pos : nullptr;
}

// The caller must have found that the name is absent, since duplicates are not checked. The
// position is worked out before e is moved from, while its name is still intact.
void layout_environment::insert_entry(entry &&e)
{
    auto const pos = lower_bound(e.name());
    m_entries.insert(pos, std::move(e));
}

// Fills the root scope with the device and screen variables the first time a lookup reaches it;
// nested scopes return at once. Names already present are kept, so a parameter set in the root
// beforehand overrides the built-in one.
void layout_environment::cache_device_entries()
{
    if (m_next || m_cached)
        return;

    auto const add_text = [this](char const *name, char const *value)
    {
        if (!find_local(name))
            insert_entry(entry(name, std::string(value ? value : "")));
    };
    auto const add_int = [this](std::string const &name, s64 value)
    {
        if (!find_local(name))
            insert_entry(entry(name, value));
    };

    add_text("devicetag", m_device.tag());
    add_text("devicebasetag", m_device.basetag());
    add_text("devicename", m_device.name());
    add_text("deviceshortname", m_device.shortname());

    unsigned index = 0;
    for (screen_device &screen : screen_device_enumerator(machine().root_device()))
    {
        auto const [physx, physy] = screen.physical_aspect();
        rectangle const &visarea = screen.visible_area();
        // The visible area's edges are inclusive, hence the + 1: 0 to 319 is 320 wide. The
        // widening to s64 comes before the subtraction so that extreme edges cannot overflow.
        s64 const w = s64(visarea.right()) - s64(visarea.left()) + 1;
        s64 const h = s64(visarea.bottom()) - s64(visarea.top()) + 1;
        s64 xaspect = 0, yaspect = 0;
        // With both sizes 0 the gcd would be 0 and the division would fail, so the aspect stays 0
        // by 0. Otherwise 320 by 240 has gcd 80 and gives 4 by 3.
        if (w != 0 || h != 0)
        {
            s64 const d = std::gcd(w < 0 ? -w : w, h < 0 ? -h : h);
            xaspect = w / d;
            yaspect = h / d;
        }
        add_int(util::string_format("scr%uphysicalxaspect", index), s64(physx));
        add_int(util::string_format("scr%uphysicalyaspect", index), s64(physy));
        add_int(util::string_format("scr%unativexaspect", index), xaspect);
        add_int(util::string_format("scr%unativeyaspect", index), yaspect);
        add_int(util::string_format("scr%uwidth", index), w);
        add_int(util::string_format("scr%uheight", index), h);
        ++index;
    }
    // Set last: if something above throws, the next lookup runs the function again and skips the
    // entries already added.
    m_cached = true;
}

// Searches from this scope outwards, so an inner definition hides an outer one of the same name.
layout_environment::entry *layout_environment::find_entry(std::string_view name)
{
    entry *found = nullptr;
    layout_environment *scope = this;
    for (; scope; scope = scope->m_next)
    {
        // Must come before the search, or the first lookup to reach the root would miss the
        // built-in variables.
        scope->cache_device_entries();
        if ((found = scope->find_local(name)))
            break;
    }
    // A probe watching this scope's level or deeper sees a dependence (a miss reaches the root).
    if (!root().m_probes.empty())
    {
        unsigned const level = scope ? scope->m_level : 0;
        // For a probe at level 3, a name found at level 2 or 3 marks it dependent; one found at
        // level 4 was defined inside the probed part and does not.
        for (probe_slot &slot : root().m_probes)
        {
            if (level <= slot.level)
                slot.dependent = true;
        }
    }
    return found;
}

// Replaces ~name~ with the value of the variable: with n set to 3, "x~n~y" becomes "x3y". Inserted
// values are not scanned again. Without a substitution the input view itself comes back; otherwise
// the result lies in m_buffer and lasts until this scope's next substituting expand(). The input
// must therefore not point into m_buffer.
std::string_view layout_environment::expand(std::string_view text)
{
    std::size_t start = 0; // first input byte not yet copied
    bool substituted = false;
    std::size_t pos = text.find('~');
    while (pos != std::string_view::npos)
    {
        std::size_t term = pos + 1;
        while (term < text.size() && is_variable_char(text[term]))
            ++term;
        // The name ran into the end or a character that cannot be part of one, so the opening '~'
        // is ordinary text and the search goes on behind it.
        if (term >= text.size() || text[term] != '~')
        {
            pos = text.find('~', term);
            continue;
        }
        entry *const found = find_entry(text.substr(pos + 1, term - pos - 1));
        if (!found)
        {
            // The closing '~' of an unknown name may open the next one, so the search resumes
            // right after the opening one. With just b defined as 5, "~a~b~" becomes "~a5".
            pos = text.find('~', pos + 1);
            continue;
        }
        if (!substituted)
        {
            m_buffer.clear();
            substituted = true;
        }
        // Copies the untouched text since the last substitution, including any '~' that was passed
        // over.
        m_buffer.append(text.substr(start, pos - start));
        m_buffer.append(found->get_text());
        start = term + 1;
        pos = text.find('~', start);
    }
    if (!substituted)
        return text;
    m_buffer.append(text.substr(start));
    return m_buffer;
}

void layout_environment::set_parameter(util::xml::data_node const &node)
{
    std::string const *const name = attribute(node, "name");
    if (!name)
        throw layout_syntax_error("parameter lacks name attribute");
    // Copied into a string because the expansion of the value below may overwrite m_buffer.
    std::string const expanded(expand(*name));
    if (attribute(node, "start") || attribute(node, "increment") || attribute(node, "lshift") ||
        attribute(node, "rshift"))
        throw layout_syntax_error("start/increment/lshift/rshift attributes are only allowed for repeat parameters");
    std::string const *const value = attribute(node, "value");
    if (!value)
        throw layout_syntax_error("parameter lacks value attribute");
    // The value is expanded now, so later changes to the variables it mentions do not affect it.
    std::string expval(expand(*value));
    // Looks in this scope only: setting a name that an outer scope also defines hides that one and
    // leaves it unchanged.
    if (entry *const existing = find_local(expanded))
        existing->set(std::move(expval));
    else
        insert_entry(entry(expanded, std::move(expval)));
}

// Stores the value as given, without expanding it.
void layout_environment::set_text(std::string name, std::string value)
{
    if (entry *const existing = find_local(name))
        existing->set(std::move(value));
    else
        insert_entry(entry(std::move(name), std::move(value)));
}

// Handles one parameter of a repeat. With init true a generator is created; with false its node is
// only checked, because increment_parameters() carries the entry forward. Plain values are
// expanded and stored whatever init is, so they can follow the generators from round to round.
void layout_environment::set_repeat_parameter(util::xml::data_node const &node, bool init)
{
    std::string const *const name = attribute(node, "name");
    if (!name)
        throw layout_syntax_error("parameter lacks name attribute");
    std::string const expanded(expand(*name));

    if (std::string const *const start = attribute(node, "start"))
    {
        if (attribute(node, "value"))
            throw layout_syntax_error("start attribute may not be used in combination with value attribute");
        // The default of -1 makes an unreadable shift fail the test below, while an absent one
        // counts as 0.
        int const lshift = attribute(node, "lshift") ? get_attribute_int(node, "lshift", -1) : 0;
        int const rshift = attribute(node, "rshift") ? get_attribute_int(node, "rshift", -1) : 0;
        if (lshift < 0 || rshift < 0)
            throw layout_syntax_error("lshift/rshift attributes must be non-negative integers");

        s64 intincrement = 0;
        double floatincrement = 0.0;
        if (std::string const *const increment = attribute(node, "increment"))
        {
            // This view may lie in m_buffer, so the increment has to be parsed completely before
            // the start is expanded further down.
            std::string_view const text = expand(*increment);
            number_prefix const prefix = prefix_of(text);
            std::string_view const digits = text.substr(prefix.length);
            bool const decimal = !prefix.hex && (prefix.hash || !has_float_char(text));
            if (decimal && plain_decimal_int(digits))
            {
                long long dec = 0;
                auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), dec);
                (void)end;
                // Unlike a start value, which falls back to 0, an unreadable or overflowing
                // increment is an error.
                if (ec != std::errc())
                    throw layout_syntax_error("increment attribute must be a number");
                intincrement = dec;
            }
            else
            {
                auto stream = classic_stream(digits);
                if (prefix.hex)
                {
                    unsigned long long hex = 0;
                    stream >> std::hex >> hex;
                    // The cast keeps the bits, so an increment of "0xFFFFFFFFFFFFFFFF" counts down
                    // by 1.
                    intincrement = s64(hex);
                }
                else if (prefix.hash || !has_float_char(text))
                {
                    long long dec = 0;
                    stream >> dec;
                    intincrement = dec;
                }
                else
                {
                    stream >> floatincrement;
                }
                if (!stream)
                    throw layout_syntax_error("increment attribute must be a number");
            }
        }

        if (init)
        {
            // Clashes with plain parameters of this scope too, not just with other generators.
            if (find_local(expanded))
                throw layout_syntax_error("generator parameters must be defined exactly once per scope");
            std::string starttext(expand(*start));
            // A float increment of zero is stored as the integer 0, which is what the test in
            // entry::increment() expects. The two shifts merge into one net shift, left if
            // positive: lshift 3 with rshift 1 gives 2. Both are non-negative, so the difference
            // cannot overflow.
            if (floatincrement != 0.0 || std::isnan(floatincrement))
                insert_entry(entry(expanded, std::move(starttext), floatincrement, lshift - rshift));
            else
                insert_entry(entry(expanded, std::move(starttext), intincrement, lshift - rshift));
        }
    }
    else
    {
        if (attribute(node, "increment") || attribute(node, "lshift") || attribute(node, "rshift"))
            throw layout_syntax_error("increment/lshift/rshift attributes require start attribute");
        std::string const *const value = attribute(node, "value");
        if (!value)
            throw layout_syntax_error("parameter lacks value attribute");
        std::string expval(expand(*value));
        // Found after the expansions, since the entry pointer must still be good when it is used.
        // An existing plain entry is overwritten; a generator may not be.
        entry *const existing = find_local(expanded);
        if (!existing)
            insert_entry(entry(expanded, std::move(expval)));
        else if (existing->is_generator())
            throw layout_syntax_error("generator parameters must be defined exactly once per scope");
        else
            existing->set(std::move(expval));
    }
}

// Moves on to the next round of a repeat: generators advance and plain parameters are dropped, to
// be defined again. The survivors are packed to the front in their old order, so the vector stays
// sorted: generator a, plain b, generator c becomes a, c.
void layout_environment::increment_parameters()
{
    auto out = m_entries.begin();
    for (auto in = m_entries.begin(); in != m_entries.end(); ++in)
    {
        if (!in->is_generator())
            continue;
        in->increment();
        // Skips a move onto itself, which could leave the entry's strings in an unspecified state.
        if (out != in)
            *out = std::move(*in);
        ++out;
    }
    m_entries.erase(out, m_entries.end());
}

//-------------------------------------------------------------------------------------------------
// attributes

std::string const *layout_environment::attribute(util::xml::data_node const &node, std::string_view name) noexcept
{
    // Returns the raw value, not yet expanded, of the first attribute with that name. It belongs
    // to the node. Null means absent, which callers tell apart from an empty value.
    for (util::xml::data_node::attribute_node const &attr : node.attributes())
    {
        if (attr.name.size() == name.size() && !std::memcmp(attr.name.data(), name.data(), name.size()))
            return &attr.value;
    }
    return nullptr;
}

int layout_environment::parse_int(std::string_view text, int defvalue)
{
    number_prefix const prefix = prefix_of(text);
    if (prefix.hex)
    {
        auto stream = classic_stream(text.substr(prefix.length));
        // Unsigned 32-bit extraction accepts a sign and wraps it; hexadecimal digits only here.
        if (prefix.length >= text.size() || text[prefix.length] == '-' || text[prefix.length] == '+')
            return defvalue;
        // Read as unsigned so that all 32 bits can be given: "0xFFFFFFFF" yields -1. "0x100000000"
        // does not fit, fails the stream and yields the default.
        unsigned int value = 0;
        stream >> std::hex >> value;
        return stream ? int(value) : defvalue;
    }
    // There is no test for float characters here, so "3.7" reads as 3.
    std::string_view const digits = text.substr(prefix.length);
    if (plain_decimal_int(digits))
    {
        int value = 0;
        auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        (void)end;
        return (ec == std::errc()) ? value : defvalue;
    }
    // Reached by forms such as a leading space or '+', and by text that is no number, which yields
    // the default.
    auto stream = classic_stream(digits);
    int value = 0;
    stream >> value;
    return stream ? value : defvalue;
}

// The view points into the attribute or into m_buffer, so copy it before the next expansion in
// this scope. The default is returned without being expanded.
std::string_view layout_environment::get_attribute_string(util::xml::data_node const &node, std::string_view name,
                                                          std::string_view defvalue)
{
    std::string const *const value = attribute(node, name);
    return value ? expand(*value) : defvalue;
}

// The default covers both an absent attribute and an unreadable one, so callers that must tell
// them apart test attribute() first, as set_repeat_parameter() does for the shifts.
int layout_environment::get_attribute_int(util::xml::data_node const &node, std::string_view name, int defvalue)
{
    std::string const *const value = attribute(node, name);
    return value ? parse_int(expand(*value), defvalue) : defvalue;
}

float layout_environment::get_attribute_float(util::xml::data_node const &node, std::string_view name, float defvalue)
{
    std::string const *const value = attribute(node, name);
    if (!value)
        return defvalue;
    std::string_view const text = expand(*value);
    float result = 0.0f;
    if (plain_decimal_float(text))
    {
        auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
        (void)end;
        // from_chars leaves the result untouched when the value is out of range, so the error code
        // has to be tested or 0 would be returned.
        return (ec == std::errc()) ? result : defvalue;
    }
    auto stream = classic_stream(text);
    stream >> result;
    return stream ? result : defvalue;
}

bool layout_environment::get_attribute_bool(util::xml::data_node const &node, std::string_view name, bool defvalue)
{
    std::string const *const value = attribute(node, name);
    if (!value)
        return defvalue;
    std::string_view const text = expand(*value);
    // The words are matched exactly, in lower case. "Yes" falls through to parse_int(), is no
    // number there and keeps the default.
    if (text == "yes" || text == "true")
        return true;
    if (text == "no" || text == "false")
        return false;
    return parse_int(text, defvalue ? 1 : 0) != 0;
}

// Reads a rectangle, with each axis choosing its own form: two edges, or a size with a centre or a
// start. No node means the unit square.
void layout_environment::parse_bounds(util::xml::data_node const *node, render_bounds &result)
{
    if (!node)
    {
        result = render_bounds{0.0f, 0.0f, 1.0f, 1.0f};
        return;
    }

    // "left" selects the edge form and outranks "xc", which outranks "x". "right" is read only
    // beside "left".
    if (attribute(*node, "left"))
    {
        result.x0 = get_attribute_float(*node, "left", 0.0f);
        result.x1 = get_attribute_float(*node, "right", 1.0f);
    }
    else
    {
        float const width = get_attribute_float(*node, "width", 1.0f);
        // With xc 10 and width 4 the edges are 8 and 12.
        if (attribute(*node, "xc"))
            result.x0 = get_attribute_float(*node, "xc", 0.0f) - 0.5f * width;
        else
            result.x0 = get_attribute_float(*node, "x", 0.0f);
        result.x1 = result.x0 + width;
    }

    if (attribute(*node, "top"))
    {
        result.y0 = get_attribute_float(*node, "top", 0.0f);
        result.y1 = get_attribute_float(*node, "bottom", 1.0f);
    }
    else
    {
        float const height = get_attribute_float(*node, "height", 1.0f);
        if (attribute(*node, "yc"))
            result.y0 = get_attribute_float(*node, "yc", 0.0f) - 0.5f * height;
        else
            result.y0 = get_attribute_float(*node, "y", 0.0f);
        result.y1 = result.y0 + height;
    }

    // Equal edges pass, so an empty rectangle is allowed; a negative width or height ends up here.
    if (result.x0 > result.x1 || result.y0 > result.y1)
        throw layout_syntax_error(
            util::string_format("illegal bounds (%f-%f)-(%f-%f)", result.x0, result.x1, result.y0, result.y1));
    // NaN compares false and so slips past the order test above; this test stops it along with the
    // infinities.
    if (!std::isfinite(result.x0) || !std::isfinite(result.x1) || !std::isfinite(result.y0) ||
        !std::isfinite(result.y1))
        throw layout_syntax_error(
            util::string_format("bounds are not finite (%f-%f)-(%f-%f)", result.x0, result.x1, result.y0, result.y1));
}

render_color layout_environment::parse_color(util::xml::data_node const *node)
{
    if (!node)
        return render_color{1.0f, 1.0f, 1.0f, 1.0f};
    render_color const result{get_attribute_float(*node, "alpha", 1.0f), get_attribute_float(*node, "red", 1.0f),
                              get_attribute_float(*node, "green", 1.0f), get_attribute_float(*node, "blue", 1.0f)};
    float const lo = std::min({result.a, result.r, result.g, result.b});
    float const hi = std::max({result.a, result.r, result.g, result.b});
    // NaN compares false both ways: refuse it as well.
    if (!(lo >= 0.0f) || !(hi <= 1.0f))
        throw layout_syntax_error(
            util::string_format("illegal RGBA color %f,%f,%f,%f", result.r, result.g, result.b, result.a));
    return result;
}

// Builds a bit set: 1 flips x, 2 flips y, 4 swaps the axes. Rotations are combinations of these:
// 90 is swap with flip x (5), 180 both flips (3), 270 swap with flip y (6). Other angles,
// including -90, throw; unreadable text counts as 0.
int layout_environment::parse_orientation(util::xml::data_node const *node)
{
    if (!node)
        return 0;
    int result = 0;
    if (std::string const *const rotate = attribute(*node, "rotate"))
    {
        int const value = parse_int(expand(*rotate), 0);
        switch (value)
        {
        case 0:
            result = 0;
            break;
        case 90:
            result = 5;
            break;
        case 180:
            result = 3;
            break;
        case 270:
            result = 6;
            break;
        default:
            throw layout_syntax_error(util::string_format("invalid rotate attribute %d", value));
        }
    }
    // XOR lets an explicit flip or swap cancel the one inside a rotation: rotate 180 (3) with
    // flipx leaves 2, a flip in y alone.
    if (get_attribute_bool(*node, "swapxy", false))
        result ^= 4;
    if (get_attribute_bool(*node, "flipx", false))
        result ^= 1;
    if (get_attribute_bool(*node, "flipy", false))
        result ^= 2;
    return result;
}

//-------------------------------------------------------------------------------------------------
// view scopes

view_environment::view_environment(layout_environment &next, char const *name) : layout_environment(next), m_name(name)
{
}

// Opens a scope within a view. With visibility it claims the next free bit and adds it to the bits
// inherited from next: mask 1 with next bit 1 becomes mask 3 with next bit 2. The test against 32
// keeps the shift defined even where the body is about to throw.
view_environment::view_environment(view_environment &next, bool visibility)
    : layout_environment(next), m_next_view(&next), m_name(next.m_name),
      m_visibility_mask(next.m_visibility_mask |
                        ((visibility && next.m_next_visibility_bit < 32) ? (u32(1) << next.m_next_visibility_bit) : 0)),
      m_next_visibility_bit(next.m_next_visibility_bit + (visibility ? 1 : 0))
{
    // A count of 32 means that bits 0 to 31 are in use, which still fits the mask; the 33rd toggle
    // throws.
    if (m_next_visibility_bit > 32)
    {
        m_next_view = nullptr; // nothing to write back from a scope that never opened
        throw layout_syntax_error(
            util::string_format("view '%s' contains too many visibility toggles", m_name ? m_name : ""));
    }
}

// Hands the bit counter back to the parent, so that a scope opened afterwards claims fresh bits. A
// nested scope must therefore end before its next sibling opens.
view_environment::~view_environment()
{
    if (m_next_view)
        m_next_view->m_next_visibility_bit = m_next_visibility_bit;
}

//-------------------------------------------------------------------------------------------------
// state steps

bool add_bounds_step(layout_environment &env, std::vector<bounds_step> &steps, util::xml::data_node const &node)
{
    // Steps are kept sorted with distinct states, which the interpolation and the deltas rely on.
    // A second step for the same state is refused with false, and the caller decides what that
    // means.
    int const state = env.get_attribute_int(node, "state", 0);
    auto const pos =
        std::lower_bound(steps.begin(), steps.end(), state, [](bounds_step const &s, int v) { return s.state < v; });
    if (pos != steps.end() && pos->state == state)
        return false;
    auto const inserted = steps.insert(pos, bounds_step{state, {}, {}});
    env.parse_bounds(&node, inserted->bounds);
    return true;
}

bool add_color_step(layout_environment &env, std::vector<color_step> &steps, util::xml::data_node const &node)
{
    int const state = env.get_attribute_int(node, "state", 0);
    auto const pos =
        std::lower_bound(steps.begin(), steps.end(), state, [](color_step const &s, int v) { return s.state < v; });
    if (pos != steps.end() && pos->state == state)
        return false;
    // Parsed before the insertion, so an illegal colour throws with the steps unchanged.
    render_color const color = env.parse_color(&node);
    steps.insert(pos, color_step{state, color, {}});
    return true;
}

namespace
{

// Works out the change per unit of state up to the following step: x0 going from 0 at state 0 to 5
// at state 10 gives 0.5. The last step is not written, so its delta stays as inserted, zero.
void compute_bounds_deltas(std::vector<bounds_step> &steps)
{
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
    {
        bounds_step &s = steps[i];
        bounds_step const &n = steps[i + 1];
        // Subtracted in s64 because two int states can lie further apart than an int can hold.
        // Distinct states keep the divisor from being 0.
        float const d = float(s64(n.state) - s64(s.state));
        s.delta = render_bounds{(n.bounds.x0 - s.bounds.x0) / d, (n.bounds.y0 - s.bounds.y0) / d,
                                (n.bounds.x1 - s.bounds.x1) / d, (n.bounds.y1 - s.bounds.y1) / d};
    }
}

} // namespace

// Call it once the steps are complete, since a later insertion changes the neighbours the deltas
// were taken from. An empty list gets the unit square, so the interpolation has a first step to
// read.
void set_bounds_deltas(std::vector<bounds_step> &steps)
{
    if (steps.empty())
        steps.push_back(bounds_step{0, {0.0f, 0.0f, 1.0f, 1.0f}, {}});
    else
        compute_bounds_deltas(steps);
}

// The colour counterpart of set_bounds_deltas(): an empty list becomes opaque white for every
// state.
void set_color_deltas(std::vector<color_step> &steps)
{
    if (steps.empty())
    {
        steps.push_back(color_step{0, {1.0f, 1.0f, 1.0f, 1.0f}, {}});
        return;
    }
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
    {
        color_step &s = steps[i];
        color_step const &n = steps[i + 1];
        float const d = float(s64(n.state) - s64(s.state));
        s.delta = render_color{(n.color.a - s.color.a) / d, (n.color.r - s.color.r) / d, (n.color.g - s.color.g) / d,
                               (n.color.b - s.color.b) / d};
    }
}

// Moves and scales the steps: with xoffs 10, xscale 0.1 and x0 0, an edge at 15 lands on 0.5. The
// deltas were measured in the old scale and have to be computed again.
void normalize_bounds(std::vector<bounds_step> &steps, float x0, float y0, float xoffs, float yoffs, float xscale,
                      float yscale)
{
    for (bounds_step &s : steps)
    {
        s.bounds.x0 = (s.bounds.x0 - xoffs) * xscale + x0;
        s.bounds.x1 = (s.bounds.x1 - xoffs) * xscale + x0;
        s.bounds.y0 = (s.bounds.y0 - yoffs) * yscale + y0;
        s.bounds.y1 = (s.bounds.y1 - yoffs) * yscale + y0;
    }
    compute_bounds_deltas(steps);
}

// Needs at least one step, which set_color_deltas() provides. States up to the first step take its
// colour. Later ones start from the last step below them: with alpha 0 at state 0 and 1 at state
// 10, state 4 gives 0 + 0.1 * 4 = 0.4.
render_color interpolate_color(std::vector<color_step> const &steps, int state)
{
    auto const pos =
        std::lower_bound(steps.begin(), steps.end(), state, [](color_step const &s, int v) { return s.state < v; });
    if (pos == steps.begin())
        return steps.front().color;
    // Past the last step this is that step itself, whose zero delta holds the colour constant.
    color_step const &p = *(pos - 1);
    float const d = float(s64(state) - s64(p.state));
    return render_color{p.color.a + p.delta.a * d, p.color.r + p.delta.r * d, p.color.g + p.delta.g * d,
                        p.color.b + p.delta.b * d};
}

// Same scheme for bounds, with the four edges moving independently; a state beyond the last step
// keeps that step's bounds.
render_bounds interpolate_bounds(std::vector<bounds_step> const &steps, int state)
{
    auto const pos =
        std::lower_bound(steps.begin(), steps.end(), state, [](bounds_step const &s, int v) { return s.state < v; });
    if (pos == steps.begin())
        return steps.front().bounds;
    bounds_step const &p = *(pos - 1);
    // Widened before subtracting, as the distance between two int states may overflow an int.
    float const d = float(s64(state) - s64(p.state));
    return render_bounds{p.bounds.x0 + p.delta.x0 * d, p.bounds.y0 + p.delta.y0 * d, p.bounds.x1 + p.delta.x1 * d,
                         p.bounds.y1 + p.delta.y1 * d};
}

} // namespace emu::render::detail
