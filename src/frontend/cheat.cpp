/*
 * Builds cheats from XML, runs their scripts, keeps their text output for drawing and writes the
 * cheats back as XML. The manager's reload picks a file by the loaded image or the machine's name
 * and makes one entry for each cheat; an entry owns an optional parameter and at most one script
 * per state, and their expressions share the entry's symbol table, whose parent is the manager's.
 * A frame notifier drives the run scripts, while the select, set and activate calls move a cheat
 * between its states and parameter values. Errors while building are thrown and drop cheats;
 * errors while running are only logged.
 */
#include "cheat.h"

#include "zelkui.h"

#include "emu/device.h"
#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/render/render.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

using text_justify = ui::text_layout::text_justify;
using int_format = util::xml::data_node::int_format;

namespace
{

// The position of a name is its script_state value: loading turns the index into the state and
// saving indexes by the state, so the order must follow the enum.
constexpr char const *STATE_NAMES[SCRIPT_STATE_COUNT] = {"off", "on", "run", "change"};
// The largest field width or precision an output format may ask for.
constexpr unsigned MAX_FORMAT_FIELD = 255;
// The most temporary variables one cheat may ask for.
constexpr long long MAX_TEMPVARIABLES = 1024;

// Writes a text byte for byte (no mark, no line-end conversion), or throws: a short write must
// not pass for a saved file.
void put(util::core_file &file, std::string_view text)
{
    // The stream may accept fewer bytes than asked without reporting an error, so the count is
    // compared too.
    std::size_t actual = 0;
    if (!text.empty() && (file.write(text.data(), text.size(), actual) || actual != text.size()))
        throw emu_fatalerror("error writing cheat file");
}

// A string_view need not end in a null character, so the text is copied before its C string is
// taken.
std::string escaped(std::string_view text)
{
    return util::xml::normalize_string(std::string(text).c_str());
}

// Writes a number in the notation its attribute was read with, so a value given as $1F is saved as
// $1F and not as 31.
std::string number_text(u64 value, int_format format)
{
    u32 const low = u32(value);
    switch (format)
    {
    case util::xml::data_node::DECIMAL_HASH:
        return util::string_format("#%d", low);
    case util::xml::data_node::HEX_DOLLAR:
        return util::string_format("$%X", low);
    case util::xml::data_node::HEX_0X:
        return util::string_format("0x%X", low);
    default:
        return util::string_format("%d", low);
    }
}

// A CDATA section cannot hold its own end marker: the text is split around each one.
std::string cdata_text(std::string text)
{
    // Each marker is cut between its brackets and its last character: "a]]>b" becomes
    // "a]]]]><![CDATA[>b", where the first section ends after "a]]" and the next begins with ">b".
    // Neither section then holds the whole marker.
    strreplace(text, "]]>", "]]]]><![CDATA[>");
    return text;
}

// Tells whether two parsed expressions consist of the same tokens in the same order.
// quote_expression uses it to check that its rewritten text still means what the original did.
bool same_tokens(parsed_expression const &a, parsed_expression const &b)
{
    auto const &x = a.tokens();
    auto const &y = b.tokens();
    if (x.size() != y.size())
        return false;
    // Two spellings of one operator can carry different precedence, so those bits are left out of
    // the comparison; the rest of the operator word must match.
    constexpr u32 IGNORED = parsed_expression::TIN_PRECEDENCE_MASK;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        auto const &s = x[i];
        auto const &t = y[i];
        if (s.kind() != t.kind() || s.value() != t.value() || s.symbol() != t.symbol())
            return false;
        // The operator word is compared only for operator and memory tokens; for the other kinds
        // the value, symbol and string decide.
        if ((s.is_operator() || s.is_memory()) && (s.opword() & ~IGNORED) != (t.opword() & ~IGNORED))
            return false;
        // Strings are compared by content, because each expression may hold its own copy. The null
        // test comes first, since strcmp needs two real strings.
        char const *const ss = s.string();
        char const *const ts = t.string();
        if ((ss == nullptr) != (ts == nullptr) || (ss && std::strcmp(ss, ts) != 0))
            return false;
    }
    return true;
}

// A media name that may become a file name below the cheat path.
bool plain_name(char const *name)
{
    // The name becomes one path component. A slash would add further components, and "." or ".."
    // would name a directory instead of a file.
    return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/');
}

// Expands the index pack into separate arguments: with the indices 0, 1 and 2 the call becomes
// string_format(format, values[0], values[1], values[2]).
template <std::size_t... I>
std::string format_values(std::string const &format, u64 const *values, std::index_sequence<I...>)
{
    return util::string_format(format, values[I]...);
}

// A formatter for each argument count: an output passes only the values its format takes.
using values_formatter = std::string (*)(std::string const &format, u64 const *values);

// Fixes the argument count at compile time, which gives each count a plain function that fits in a
// table of values_formatter pointers.
template <std::size_t N> std::string format_count(std::string const &format, u64 const *values)
{
    return format_values(format, values, std::make_index_sequence<N>());
}

// Builds the table so that entry N formats exactly N values. A count known only at run time then
// picks its formatter by index.
template <std::size_t... N>
constexpr std::array<values_formatter, sizeof...(N)> make_formatters(std::index_sequence<N...>)
{
    return {&format_count<N>...};
}

} // namespace

//-------------------------------------------------
//  cheat_parameter
//-------------------------------------------------

cheat_parameter::cheat_parameter(cheat_manager &, symbol_table &symbols, std::string const &filename,
                                 util::xml::data_node const &paramnode)
    : m_minval(u64(paramnode.get_attribute_int("min", 0))), m_minformat(paramnode.get_attribute_int_format("min")),
      m_maxval(u64(paramnode.get_attribute_int("max", 0))), m_maxformat(paramnode.get_attribute_int_format("max")),
      m_stepval(u64(paramnode.get_attribute_int("step", 1))), m_stepformat(paramnode.get_attribute_int_format("step"))
{
    // When there are items, their list replaces the range: the minimum, maximum and step are no
    // longer used for stepping, and save leaves them out.
    for (util::xml::data_node const *itemnode = paramnode.get_child("item"); itemnode;
         itemnode = itemnode->get_next_sibling("item"))
    {
        char const *const text = itemnode->get_value();
        if (!text || !*text)
            throw emu_fatalerror("%s.xml(%d): item is missing text\n", filename, itemnode->get_line());
        if (!itemnode->has_attribute("value"))
            throw emu_fatalerror("%s.xml(%d): item is value\n", filename, itemnode->get_line());
        m_items.push_back(
            item{text, u64(itemnode->get_attribute_int("value", 0)), itemnode->get_attribute_int_format("value")});
    }
    // The symbol points straight at the member, so expressions see each new value without further
    // calls, and scripts can read it but not assign it. The parameter must stay at this address
    // for as long as the table is used.
    symbols.add("param", symbol_table::READ_ONLY, &m_value);
}

// With items, the minimum is the first one in file order, not the smallest value: for items 5, 3,
// 9 it is 5.
bool cheat_parameter::is_minimum() const noexcept
{
    return m_value == (m_items.empty() ? m_minval : m_items.front().value);
}

bool cheat_parameter::is_maximum() const noexcept
{
    return m_value == (m_items.empty() ? m_maxval : m_items.back().value);
}

// Returns a pointer into m_curtext, which the next call overwrites. Without items a value of 16
// reads "16 (0x10)"; with items it is the matching item's text.
char const *cheat_parameter::text()
{
    if (m_items.empty())
    {
        m_curtext = util::string_format("%u (0x%X)", m_value, m_value);
    }
    else
    {
        m_curtext = util::string_format("??? (%u)", m_value);
        auto const found =
            std::find_if(m_items.begin(), m_items.end(), [this](item const &i) { return i.value == m_value; });
        if (found != m_items.end())
            m_curtext = found->text;
    }
    return m_curtext.c_str();
}

// Goes to the first item, or to the minimum when there are none. The result tells whether the
// value changed.
bool cheat_parameter::set_minimum_state()
{
    u64 const origvalue = m_value;
    m_value = m_items.empty() ? m_minval : m_items.front().value;
    return m_value != origvalue;
}

bool cheat_parameter::set_prev_state()
{
    u64 const origvalue = m_value;
    if (m_items.empty())
    {
        // The test comes before the subtraction because the values are unsigned and would wrap
        // below zero. With minimum 0 and step 5, a value of 12 becomes 7, while 3 is below 0 + 5
        // and lands on 0.
        if (m_value < m_minval + m_stepval)
            m_value = m_minval;
        else
        {
            m_value -= m_stepval;
            // A step of zero leaves the value where it was, so it is reported as no change.
            return m_stepval != 0;
        }
    }
    else
    {
        // The current item is found by its value, so when two items share a value the first of
        // them counts as the current one.
        auto const found =
            std::find_if(m_items.begin(), m_items.end(), [this](item const &i) { return i.value == m_value; });
        // The first item has no predecessor. Returning here also keeps std::prev below from
        // stepping in front of the list.
        if (found == m_items.begin())
            return false;
        // A value that matches no item moves to the last item, from where further steps go back
        // through the list.
        m_value = found != m_items.end() ? std::prev(found)->value : m_items.back().value;
    }
    return m_value != origvalue;
}

bool cheat_parameter::set_next_state()
{
    u64 const origvalue = m_value;
    if (m_items.empty())
    {
        // A last step that would pass the maximum lands on it: with maximum 10 and step 3, a value
        // of 5 becomes 8, and 8, being above 7, becomes 10.
        if (m_value > m_maxval - m_stepval)
            m_value = m_maxval;
        else
        {
            m_value += m_stepval;
            return m_stepval != 0;
        }
    }
    else
    {
        auto const found =
            std::find_if(m_items.begin(), m_items.end(), [this](item const &i) { return i.value == m_value; });
        // Unlike the step back, a value that matches no item stays as it is; so does the last
        // item, as the list does not wrap around.
        if (found == m_items.end() || std::next(found) == m_items.end())
            return false;
        m_value = std::next(found)->value;
    }
    return m_value != origvalue;
}

void cheat_parameter::save(util::core_file &cheatfile) const
{
    put(cheatfile, "\t\t<parameter");
    if (m_items.empty())
    {
        // An attribute is written only when it differs from the default the constructor assumes: 0
        // for the minimum and maximum, 1 for the step. Changing a default there means changing it
        // here too.
        if (m_minval != 0)
            put(cheatfile, util::string_format(" min=\"%s\"", number_text(m_minval, m_minformat)));
        if (m_maxval != 0)
            put(cheatfile, util::string_format(" max=\"%s\"", number_text(m_maxval, m_maxformat)));
        if (m_stepval != 1)
            put(cheatfile, util::string_format(" step=\"%s\"", number_text(m_stepval, m_stepformat)));
        put(cheatfile, "/>\n");
        return;
    }
    put(cheatfile, ">\n");
    for (item const &i : m_items)
        put(cheatfile, util::string_format("\t\t\t<item value=\"%s\">%s</item>\n", number_text(i.value, i.style),
                                           escaped(i.text)));
    put(cheatfile, "\t\t</parameter>\n");
}

//-------------------------------------------------
//  cheat_script and its entries
//-------------------------------------------------

cheat_script::cheat_script(cheat_manager &manager, symbol_table &symbols, std::string const &filename,
                           util::xml::data_node const &scriptnode)
{
    std::string const state = scriptnode.get_attribute_string("state", "run");
    auto const found = std::find(std::begin(STATE_NAMES), std::end(STATE_NAMES), state);
    if (found == std::end(STATE_NAMES))
        throw emu_fatalerror("%s.xml(%d): invalid script state '%s'\n", filename, scriptnode.get_line(), state);
    m_state = script_state(found - std::begin(STATE_NAMES));

    // Entries keep their file order, which is also the order they run and are saved in. An unknown
    // element only draws a warning, so the rest of the script still loads.
    for (util::xml::data_node const *entrynode = scriptnode.get_first_child(); entrynode;
         entrynode = entrynode->get_next())
    {
        char const *const name = entrynode->get_name();
        if (name && !std::strcmp(name, "action"))
            m_entrylist.push_back(std::make_unique<script_entry>(manager, symbols, filename, *entrynode, true));
        else if (name && !std::strcmp(name, "output"))
            m_entrylist.push_back(std::make_unique<script_entry>(manager, symbols, filename, *entrynode, false));
        else
            osd_printf_warning("%s.xml(%d): unknown script item '%s' will be lost if saved\n", filename,
                               entrynode->get_line(), name ? name : "");
    }
}

void cheat_script::execute(cheat_manager &manager, u64 &argindex)
{
    // This is the one place where disabling takes effect: cheats keep their states, but no script
    // of theirs does anything until the manager is enabled again.
    if (!manager.enabled())
        return;
    for (auto const &entry : m_entrylist)
        entry->execute(manager, argindex);
}

void cheat_script::save(util::core_file &cheatfile) const
{
    put(cheatfile, util::string_format("\t\t<script state=\"%s\">\n", STATE_NAMES[m_state]));
    for (auto const &entry : m_entrylist)
        entry->save(cheatfile);
    put(cheatfile, "\t\t</script>\n");
}

// Builds either an action, which has an expression, or an output, which has a format and
// arguments. An action returns early with m_format empty, and an output must have a non-empty
// format, so execute and save tell the two apart by that string alone.
cheat_script::script_entry::script_entry(cheat_manager &manager, symbol_table &symbols, std::string const &filename,
                                         util::xml::data_node const &entrynode, bool isaction)
    : m_condition(symbols), m_expression(symbols)
{
    // Declared outside the try so that the handler can quote whichever text was being parsed, the
    // condition or the action.
    char const *expression = nullptr;
    try
    {
        expression = entrynode.get_attribute_string("condition", nullptr);
        if (expression)
            m_condition.parse(expression);

        if (isaction)
        {
            expression = entrynode.get_value();
            if (!expression || !*expression)
                throw emu_fatalerror("%s.xml(%d): missing expression in action tag\n", filename, entrynode.get_line());
            m_expression.parse(expression);
            return;
        }
    }
    catch (expression_error const &err)
    {
        // Parse errors are turned into emu_fatalerror because that is the type load_cheats catches
        // for a single cheat; an expression_error would pass both of its handlers.
        throw emu_fatalerror("%s.xml(%d): error parsing cheat expression \"%s\" (%s)\n", filename, entrynode.get_line(),
                             expression, err.code_string());
    }

    char const *const format = entrynode.get_attribute_string("format", nullptr);
    if (!format || !*format)
        throw emu_fatalerror("%s.xml(%d): missing format in output tag\n", filename, entrynode.get_line());
    m_format = format;

    m_line = s8(entrynode.get_attribute_int("line", 0));

    std::string const align = entrynode.get_attribute_string("align", "left");
    if (align == "center")
        m_justify = text_justify::CENTER;
    else if (align == "right")
        m_justify = text_justify::RIGHT;
    else if (align != "left")
        throw emu_fatalerror("%s.xml(%d): invalid alignment '%s' specified\n", filename, entrynode.get_line(), align);

    u64 totalargs = 0;
    for (util::xml::data_node const *argnode = entrynode.get_child("argument"); argnode;
         argnode = argnode->get_next_sibling("argument"))
    {
        auto arg = std::make_unique<output_argument>(manager, symbols, filename, *argnode);
        // The sum cannot overflow: it is at most MAX_ARGUMENTS before each addition, since the
        // check below throws otherwise, and one count is at most the largest signed 64-bit value.
        totalargs += arg->count();
        m_arglist.push_back(std::move(arg));
        if (totalargs > MAX_ARGUMENTS)
            throw emu_fatalerror("%s.xml(%d): too many arguments (found %d, max is %d)\n", filename,
                                 argnode->get_line(), totalargs, MAX_ARGUMENTS);
    }

    // Comes last, because it compares the format with the arguments gathered above.
    validate_format(filename, entrynode.get_line());
}

// Checks that the format takes exactly as many values as the arguments give and uses only integer
// conversions, as each value is passed as a u64. "%5d %04X" counts as two. A letter such as s, a
// width given as * or a doubled percent sign is refused.
void cheat_script::script_entry::validate_format(std::string const &filename, int line)
{
    u64 argsprovided = 0;
    for (auto const &arg : m_arglist)
        argsprovided += arg->count();

    u64 argscounted = 0;
    for (std::size_t pos = m_format.find('%'); pos != std::string::npos; pos = m_format.find('%', pos))
    {
        ++pos;
        unsigned field = 0;
        bool toolarge = false;
        // Skips flags, width, precision and length modifiers up to the conversion letter. Each run
        // of digits is measured by itself, so in "%10.5d" the 10 and the 5 are separate fields.
        while (pos < m_format.size() && std::strchr("lh0123456789.-+ #", m_format[pos]))
        {
            char const c = m_format[pos++];
            if (c >= '0' && c <= '9')
            {
                // Capping at one above the limit keeps a long run of digits from overflowing and
                // still marks it as too large: "%256d" goes through 2, 25 and 256, and 256 exceeds
                // 255.
                field = std::min(field * 10 + unsigned(c - '0'), MAX_FORMAT_FIELD + 1);
                toolarge = toolarge || field > MAX_FORMAT_FIELD;
            }
            else
            {
                field = 0;
            }
        }
        // A format that ends before its conversion letter is refused as well, and testing the
        // position first keeps the index inside the string.
        if (pos >= m_format.size() || !std::strchr("cdiouxX", m_format[pos]) || toolarge)
            throw emu_fatalerror("%s.xml(%d): invalid format specification \"%s\"\n", filename, line, m_format);
        ++argscounted;
    }

    if (argscounted < argsprovided)
        throw emu_fatalerror("%s.xml(%d): too many arguments provided (%d) for format \"%s\"\n", filename, line,
                             argsprovided, m_format);
    if (argscounted > argsprovided)
        throw emu_fatalerror("%s.xml(%d): not enough arguments provided (%d) for format \"%s\"\n", filename, line,
                             argsprovided, m_format);
}

// Runs one entry: the condition decides whether anything happens, then an action evaluates its
// expression and an output fills its line. Evaluation errors are logged and not passed on, so the
// entries after this one still run.
void cheat_script::script_entry::execute(cheat_manager &manager, u64 &argindex)
{
    if (!m_condition.is_empty())
    {
        try
        {
            if (m_condition.execute() == 0)
                return;
        }
        catch (expression_error const &err)
        {
            osd_printf_warning("Error executing conditional expression \"%s\": %s\n", m_condition.original_string(),
                               err.code_string());
            // A condition that cannot be evaluated counts as not met, so the entry is skipped.
            return;
        }
        catch (emu_fatalerror const &err)
        {
            osd_printf_warning("Error executing conditional expression \"%s\": %s\n", m_condition.original_string(),
                               err.what());
            return;
        }
    }

    if (!m_expression.is_empty())
    {
        try
        {
            m_expression.execute();
        }
        catch (expression_error const &err)
        {
            osd_printf_warning("Error executing expression \"%s\": %s\n", m_expression.original_string(),
                               err.code_string());
        }
        catch (emu_fatalerror const &err)
        {
            osd_printf_warning("Error executing expression \"%s\": %s\n", m_expression.original_string(), err.what());
        }
    }

    if (m_format.empty())
        return;

    // Starts as zeros, so an argument whose evaluation fails prints as 0.
    u64 params[MAX_ARGUMENTS] = {};
    int curarg = 0;
    for (auto const &arg : m_arglist)
    {
        if (arg->count() > u64(MAX_ARGUMENTS - curarg))
            break; // construction refuses this; never write past the slots
        curarg += arg->values(argindex, &params[curarg]);
    }
    // The extra entry is for zero arguments: the indices run from 0 to MAX_ARGUMENTS inclusive.
    static constexpr auto formatters = make_formatters(std::make_index_sequence<MAX_ARGUMENTS + 1>());
    std::string text = formatters[std::size_t(curarg)](m_format, params);
    // Assigning replaces the line, so when two outputs reach the same line in one frame the later
    // one is seen.
    manager.get_output_string(m_line, m_justify) = std::move(text);
}

void cheat_script::script_entry::save(util::core_file &cheatfile) const
{
    if (m_format.empty())
    {
        put(cheatfile, "\t\t\t<action");
        if (!m_condition.is_empty())
            put(cheatfile,
                util::string_format(" condition=\"%s\"", escaped(cheat_manager::quote_expression(m_condition))));
        // Expressions go through quote_expression first and are escaped after it. The words keep
        // most & and < signs out of the file, and escaping deals with whatever remains.
        put(cheatfile, util::string_format(">%s</action>\n", escaped(cheat_manager::quote_expression(m_expression))));
        return;
    }

    put(cheatfile, util::string_format("\t\t\t<output format=\"%s\"", escaped(m_format)));
    if (!m_condition.is_empty())
        put(cheatfile, util::string_format(" condition=\"%s\"", escaped(cheat_manager::quote_expression(m_condition))));
    if (m_line != 0)
        put(cheatfile, util::string_format(" line=\"%d\"", int(m_line)));
    if (m_justify == text_justify::CENTER)
        put(cheatfile, " align=\"center\"");
    else if (m_justify == text_justify::RIGHT)
        put(cheatfile, " align=\"right\"");
    if (m_arglist.empty())
    {
        put(cheatfile, " />\n");
        return;
    }
    put(cheatfile, ">\n");
    for (auto const &arg : m_arglist)
        arg->save(cheatfile);
    put(cheatfile, "\t\t\t</output>\n");
}

cheat_script::script_entry::output_argument::output_argument(cheat_manager &, symbol_table &symbols,
                                                             std::string const &filename,
                                                             util::xml::data_node const &argnode)
    : m_expression(symbols), m_count(1)
{
    // Read as a signed number so that a negative count can be refused before it becomes a huge
    // unsigned one. Zero is accepted and yields no values.
    long long const count = argnode.get_attribute_int("count", 1);
    if (count < 0)
        throw emu_fatalerror("%s.xml(%d): invalid argument count (%d)\n", filename, argnode.get_line(), count);
    m_count = u64(count);

    char const *const expression = argnode.get_value();
    if (!expression || !*expression)
        throw emu_fatalerror("%s.xml(%d): missing expression in argument tag\n", filename, argnode.get_line());
    try
    {
        m_expression.parse(expression);
    }
    catch (expression_error const &err)
    {
        throw emu_fatalerror("%s.xml(%d): error parsing cheat expression \"%s\" (%s)\n", filename, argnode.get_line(),
                             expression, err.code_string());
    }
}

// Evaluates the same expression once for each slot. The loop counter is the cheat's own "argindex"
// variable, passed by reference, so the expression can use it to tell the slots apart: with a
// count of 3 it is evaluated with argindex 0, 1 and 2.
int cheat_script::script_entry::output_argument::values(u64 &argindex, u64 *out)
{
    for (argindex = 0; argindex < m_count; ++argindex)
    {
        try
        {
            out[argindex] = m_expression.execute();
        }
        catch (expression_error const &err)
        {
            osd_printf_warning("Error executing argument expression \"%s\": %s\n", m_expression.original_string(),
                               err.code_string());
        }
        catch (emu_fatalerror const &err)
        {
            osd_printf_warning("Error executing argument expression \"%s\": %s\n", m_expression.original_string(),
                               err.what());
        }
    }
    // The full count is returned even if some evaluations failed, so that later arguments keep the
    // places the format expects.
    return int(m_count);
}

void cheat_script::script_entry::output_argument::save(util::core_file &cheatfile) const
{
    put(cheatfile, "\t\t\t\t<argument");
    if (m_count != 1)
        put(cheatfile, util::string_format(" count=\"%d\"", m_count));
    put(cheatfile, util::string_format(">%s</argument>\n", escaped(cheat_manager::quote_expression(m_expression))));
}

//-------------------------------------------------
//  cheat_entry
//-------------------------------------------------

cheat_entry::cheat_entry(cheat_manager &manager, symbol_table &globaltable, std::string const &filename,
                         util::xml::data_node const &cheatnode)
    : m_manager(manager), m_symbols(manager.machine(), &globaltable)
{
    // The default of 10 is repeated in save, which leaves the attribute out for that number.
    long long const tempcount = cheatnode.get_attribute_int("tempvariables", 10);
    if (tempcount < 1 || tempcount > MAX_TEMPVARIABLES)
        throw emu_fatalerror("%s.xml(%d): invalid tempvariables attribute (%d)\n", filename, cheatnode.get_line(),
                             tempcount);
    m_numtemp = u32(tempcount);

    char const *const description = cheatnode.get_attribute_string("desc", nullptr);
    if (!description || !*description)
        throw emu_fatalerror("%s.xml(%d): empty or missing desc attribute on cheat\n", filename, cheatnode.get_line());
    m_description = description;

    // Most cheats use few of their temporaries, so each is made when an expression first names it.
    m_symbols.set_lazy_entries([this](symbol_table &table, char const *name) { return own_symbol(table, name); });

    if (util::xml::data_node const *const commentnode = cheatnode.get_child("comment"))
    {
        if (commentnode->get_value() && *commentnode->get_value())
            m_comment = commentnode->get_value();
        if (util::xml::data_node const *const second = commentnode->get_next_sibling("comment"))
            osd_printf_warning("%s.xml(%d): only one comment node is retained; ignoring additional nodes\n", filename,
                               second->get_line());
    }

    // The parameter must be built before the scripts, because its constructor adds the "param"
    // symbol that their expressions may name and those are parsed as each script is built. Only
    // the first parameter element is read.
    if (util::xml::data_node const *const paramnode = cheatnode.get_child("parameter"))
    {
        m_parameter = std::make_unique<cheat_parameter>(manager, m_symbols, filename, *paramnode);
        if (util::xml::data_node const *const second = paramnode->get_next_sibling("parameter"))
            osd_printf_warning("%s.xml(%d): only one parameter node allowed; ignoring additional nodes\n", filename,
                               second->get_line());
    }

    for (util::xml::data_node const *scriptnode = cheatnode.get_child("script"); scriptnode;
         scriptnode = scriptnode->get_next_sibling("script"))
    {
        // The script is built before its slot is checked, so a surplus script with an error in it
        // still rejects the whole cheat. When the slot is taken, the script that came first in the
        // file stays.
        auto script = std::make_unique<cheat_script>(manager, m_symbols, filename, *scriptnode);
        std::unique_ptr<cheat_script> &slot = script_for_state(script->state());
        if (slot)
            osd_printf_warning("%s.xml(%d): only one on script allowed; ignoring additional scripts\n", filename,
                               scriptnode->get_line());
        else
            slot = std::move(script);
    }
}

cheat_entry::~cheat_entry() = default;

// Called by the symbol table for a name it does not hold yet. It adds "argindex" or a valid
// temporary and returns the new entry; null means the name is not one of this cheat's own.
symbol_entry *cheat_entry::own_symbol(symbol_table &table, char const *name)
{
    if (!std::strcmp(name, "argindex"))
        return &table.add(name, symbol_table::READ_ONLY, &m_argindex);
    // "temp" and a number below the count, written without leading zeros.
    if (std::strncmp(name, "temp", 4) || !name[4] || (name[4] == '0' && name[5]))
        return nullptr;
    u32 index = 0;
    for (char const *digit = name + 4; *digit; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return nullptr;
        // The limit is checked after each digit, so the index stays small and cannot overflow.
        // With ten temporaries, "temp9" is accepted, while "temp12" passes at 1 and is refused at
        // 12.
        index = index * 10 + u32(*digit - '0');
        if (index >= m_numtemp)
            return nullptr;
    }
    return &table.add(name, symbol_table::READ_WRITE);
}

// Returns the slot itself, not the script, so that the constructor can both test it and fill it.
std::unique_ptr<cheat_script> &cheat_entry::script_for_state(script_state state)
{
    switch (state)
    {
    case SCRIPT_STATE_ON:
        return m_on_script;
    case SCRIPT_STATE_CHANGE:
        return m_change_script;
    case SCRIPT_STATE_OFF:
        return m_off_script;
    default:
        return m_run_script;
    }
}

void cheat_entry::execute(std::unique_ptr<cheat_script> const &script)
{
    if (script)
        script->execute(m_manager, m_argindex);
}

// Called once a frame by the manager. Only the run script repeats; the others run when the state
// or the parameter changes.
void cheat_entry::frame_update()
{
    if (m_state == SCRIPT_STATE_RUN)
        execute(m_run_script);
}

// Used when the manager is disabled, to undo what active cheats did. The state stays at run, so
// that execute_on_script can bring the same cheats back later.
void cheat_entry::execute_off_script()
{
    if (m_state == SCRIPT_STATE_RUN)
        execute(m_off_script);
}

void cheat_entry::execute_on_script()
{
    if (m_state == SCRIPT_STATE_RUN)
        execute(m_on_script);
}

// Sets a state directly and runs the script that goes with it: the off script for off, the on
// script for on or run. Setting the state the cheat already has runs nothing and returns false.
bool cheat_entry::set_state(script_state newstate)
{
    if (m_state == newstate)
        return false;
    m_state = newstate;
    if (newstate == SCRIPT_STATE_OFF)
        execute(m_off_script);
    else if (newstate == SCRIPT_STATE_ON || newstate == SCRIPT_STATE_RUN)
        execute(m_on_script);
    return true;
}

// Turns a cheat off if it has anything to turn off. A cheat with only an on script, or an on and a
// change script, has no lasting state to reset and is left alone.
bool cheat_entry::select_default_state()
{
    if (m_parameter || m_run_script || m_off_script)
    {
        if (m_state == SCRIPT_STATE_OFF)
            return false;
        m_state = SCRIPT_STATE_OFF;
        execute(m_off_script);
        return true;
    }
    if (m_on_script)
        return false;
    if (m_state == SCRIPT_STATE_OFF)
        return false;
    m_state = SCRIPT_STATE_OFF;
    return true;
}

bool cheat_entry::select_previous_state()
{
    // Without a parameter a cheat is a plain switch, which needs a run script or both an on and an
    // off script. Anything else has no off position to go to.
    if (!m_parameter)
    {
        if (!m_run_script && (!m_off_script || !m_on_script))
            return false;
        if (m_state == SCRIPT_STATE_OFF)
            return false;
        m_state = SCRIPT_STATE_OFF;
        execute(m_off_script);
        return true;
    }

    // Off lies one step below the minimum: stepping back from the lowest value turns the cheat off
    // and leaves the value unchanged.
    if (m_parameter->is_minimum())
    {
        if (m_state == SCRIPT_STATE_OFF)
            return false;
        m_state = SCRIPT_STATE_OFF;
        execute(m_off_script);
        return true;
    }

    if (!m_parameter->set_prev_state())
        return false;
    if (m_state != SCRIPT_STATE_RUN)
    {
        m_state = SCRIPT_STATE_RUN;
        execute(m_on_script);
    }
    // The change script runs after the new value is set, since it reads it through "param". For a
    // one-shot parameter stepping only chooses the value, and activate applies it.
    if (!is_oneshot_parameter())
        execute(m_change_script);
    return true;
}

bool cheat_entry::select_next_state()
{
    if (!m_parameter)
    {
        if (!m_run_script && (!m_off_script || !m_on_script))
            return false;
        if (m_state == SCRIPT_STATE_RUN)
            return false;
        m_state = SCRIPT_STATE_RUN;
        execute(m_on_script);
        return true;
    }

    // The first step from off turns the cheat on at the lowest value and does not advance further.
    // The minimum is set before the change script runs, so that script sees the new value.
    if (m_state == SCRIPT_STATE_OFF)
    {
        m_state = SCRIPT_STATE_RUN;
        execute(m_on_script);
        m_parameter->set_minimum_state();
        if (!is_oneshot_parameter())
            execute(m_change_script);
        return true;
    }

    if (!m_parameter->set_next_state())
        return false;
    if (!is_oneshot_parameter())
        execute(m_change_script);
    return true;
}

// Applies a one-shot cheat on request, returning true only if it was carried out. Cheats with a
// run or off script are refused, as they are switched through their state instead.
bool cheat_entry::activate()
{
    // Without this test the message would announce an activation although the script does nothing
    // while cheats are disabled.
    if (!m_manager.enabled())
        return false;
    if (m_run_script || m_off_script)
        return false;
    if (m_parameter)
    {
        // While the state is off no value has been chosen yet, so there is nothing to apply.
        if (!m_change_script || m_state == SCRIPT_STATE_OFF)
            return false;
        execute(m_change_script);
        m_manager.machine().popup_message(
            util::string_format("Activated\n %s = %s", m_description, m_parameter->text()));
        return true;
    }
    if (!m_on_script)
        return false;
    execute(m_on_script);
    m_manager.machine().popup_message(util::string_format("Activated %s", m_description));
    return true;
}

void cheat_entry::menu_text(std::string &description, std::string &state, u32 &flags)
{
    description = m_description;
    state.clear();
    flags = 0;

    if (is_text_only())
    {
        // The constructor refuses only an empty description, so one made of spaces gets this far;
        // trimmed to nothing, it is shown as a separator line.
        description = std::string(strtrimspace(description));
        if (description.empty())
            description = "---";
        flags = MENU_FLAG_DISABLE;
    }
    else if (!m_parameter)
    {
        if (is_onoff())
        {
            state = m_state == SCRIPT_STATE_RUN ? "On" : "Off";
            flags = m_state != SCRIPT_STATE_OFF ? MENU_FLAG_LEFT_ARROW : MENU_FLAG_RIGHT_ARROW;
        }
        else if (is_oneshot())
        {
            state = "Set";
        }
    }
    else if (m_state == SCRIPT_STATE_OFF)
    {
        state = (m_run_script || m_off_script) ? "Off" : m_change_script ? "Set" : "Off";
        flags = MENU_FLAG_RIGHT_ARROW;
    }
    else
    {
        state = m_parameter->text();
        // The left arrow is offered even at the minimum, because one more step back turns the
        // cheat off. The right arrow ends at the maximum, where select_next_state finds nothing
        // further.
        flags = MENU_FLAG_LEFT_ARROW;
        if (!m_parameter->is_maximum())
            flags |= MENU_FLAG_RIGHT_ARROW;
    }
}

bool cheat_entry::is_duplicate() const
{
    for (auto const &entry : m_manager.entries())
        if (std::strcmp(entry->description().c_str(), m_description.c_str()) == 0)
            return true;
    return false;
}

void cheat_entry::save(util::core_file &cheatfile) const
{
    put(cheatfile, util::string_format("\t<cheat desc=\"%s\"", escaped(m_description)));
    if (m_numtemp != 10)
        put(cheatfile, util::string_format(" tempvariables=\"%d\"", m_numtemp));

    // A cheat with nothing but a description is written as one self-closing element.
    if (m_comment.empty() && !m_parameter && !m_on_script && !m_off_script && !m_change_script && !m_run_script)
    {
        put(cheatfile, " />\n");
        return;
    }
    put(cheatfile, ">\n");
    if (!m_comment.empty())
        put(cheatfile, util::string_format("\t\t<comment><![CDATA[\n%s\n\t\t]]></comment>\n", cdata_text(m_comment)));
    if (m_parameter)
        m_parameter->save(cheatfile);
    // The scripts are written in a fixed order, whatever their order in the loaded file. Loading
    // does not depend on it, as each script names its state.
    for (cheat_script const *script :
         {m_on_script.get(), m_off_script.get(), m_change_script.get(), m_run_script.get()})
        if (script)
            script->save(cheatfile);
    put(cheatfile, "\t</cheat>\n");
}

//-------------------------------------------------
//  cheat_manager
//-------------------------------------------------

// The frame notifier outlives the manager on its machine; it forwards only while the manager
// lives.
struct cheat_manager::frame_forwarder
{
    // Set to null by the manager's destructor; the notifier tests it on each frame.
    cheat_manager *manager;
};

cheat_manager::cheat_manager(running_machine &machine) : m_machine(machine), m_symtable(machine)
{
    // With the option off, the manager stays empty: no notifier, no output lines and no symbols
    // are set up.
    if (!machine.options().int_value(emu_options::OPTION_CHEAT))
        return;

    int rows = 30;
    if (zelk_ui_manager *const ui = dynamic_cast<zelk_ui_manager *>(machine.ui()))
        rows = int(ui->options().int_value(ui_options::OPTION_FONT_ROWS));
    // A negative row count would turn into an enormous size when converted to std::size_t.
    rows = std::max(rows, 0);
    m_output.resize(std::size_t(rows) * 2);
    m_justify.resize(std::size_t(rows) * 2, text_justify::LEFT);

    // The notifier's closure holds a shared reference, so the small struct lives on after the
    // manager is gone, while the pointer in it can be cleared.
    m_forwarder = std::make_shared<frame_forwarder>(frame_forwarder{this});
    machine.add_notifier(MACHINE_NOTIFY_FRAME, machine_notify_delegate(
                                                   [forwarder = m_forwarder]()
                                                   {
                                                       if (forwarder->manager)
                                                           forwarder->manager->frame_update();
                                                   }));

    // These symbols must exist before reload, which parses the cheats' expressions that name them.
    // The counter is read through a function, so each use gets the current frame.
    m_symtable.add("frame", [this]() { return m_framecount; });
    m_symtable.add("frombcd", 1, 1, &cheat_manager::execute_frombcd);
    m_symtable.add("tobcd", 1, 1, &cheat_manager::execute_tobcd);

    reload();
}

cheat_manager::~cheat_manager()
{
    // The forwarder was never made if the option was off at construction.
    if (m_forwarder)
        m_forwarder->manager = nullptr;
    // The cheats' tables have the manager's as parent: they go first.
    m_cheatlist.clear();
}

void cheat_manager::set_enable(bool enable)
{
    if (!m_machine.options().int_value(emu_options::OPTION_CHEAT))
        return;
    if (!m_disabled && !enable)
    {
        // The off scripts must run before the flag is set, since a disabled manager makes
        // cheat_script::execute return at once. Enabling below clears the flag first for the same
        // reason.
        for (auto const &cheat : m_cheatlist)
            cheat->execute_off_script();
        m_machine.popup_message("Cheats Disabled");
        m_disabled = true;
    }
    else if (m_disabled && enable)
    {
        m_disabled = false;
        for (auto const &cheat : m_cheatlist)
            cheat->execute_on_script();
        m_machine.popup_message("Cheats Enabled");
    }
}

// Starts over from an empty list and looks for cheats in order of preference: by software list
// item, by an image's checksum, then by the machine's name. Enabling and the frame count are reset
// as well.
void cheat_manager::reload()
{
    if (!m_machine.options().int_value(emu_options::OPTION_CHEAT))
        return;

    m_cheatlist.clear();
    m_disabled = false;
    m_framecount = 0;
    m_numlines = 0;
    m_lastline = 0;

    // The first image that can be identified decides the file and ends the search, even if it
    // yields no cheats. Images that do not exist, have an unusable name or have a zero checksum
    // are passed over.
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(m_machine.root_device()))
    {
        if (!image.exists())
            continue;
        if (image.loaded_through_softlist())
        {
            // A name from the medium never leaves the cheat path.
            if (!plain_name(image.software_list_name()) || !plain_name(image.basename()))
                continue;
            load_cheats(util::string_format("%s/%s", image.software_list_name(), image.basename()));
            break;
        }
        u32 const crc = image.crc();
        if (crc != 0)
        {
            // The checksum is padded to eight upper-case digits: 0xBEEF looks for the file
            // 0000BEEF.xml under the machine's name.
            load_cheats(util::string_format("%s/%08X", m_machine.basename(), crc));
            break;
        }
    }

    // Covers both cases: no image named a file, or the one it named gave no cheats.
    if (m_cheatlist.empty())
        load_cheats(m_machine.basename());

    if (!m_cheatlist.empty())
        save_all("output");
}

// Adds the cheats of each matching file on the search path to the list. An error in one cheat
// drops that cheat alone; an error in a file itself, such as bad XML or a wrong version, empties
// the whole list, including cheats read from earlier files.
void cheat_manager::load_cheats(std::string const &filename)
{
    std::string const cheatpath = m_machine.options().value("cheatpath");
    std::string searchpath = cheatpath;
    // Adds a cheat subdirectory for each directory, after all the plain ones: "a;b" becomes
    // "a;b;a/cheat;b/cheat".
    for (std::string_view rest = cheatpath; !rest.empty();)
    {
        std::size_t const semi = rest.find(';');
        std::string_view const dir = rest.substr(0, semi);
        searchpath.append(";").append(dir).append("/cheat");
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }

    emu_file cheatfile(searchpath, OPEN_FLAG_READ);
    try
    {
        // An error condition converts to true on failure, so the loop goes on while files open and
        // ends when open_next has no more.
        for (std::error_condition err = cheatfile.open(filename + ".xml"); !err; err = cheatfile.open_next())
        {
            osd_printf_verbose("Loading cheats file from %s\n", cheatfile.fullpath());

            util::xml::parse_error_record error;
            util::xml::parse_options options;
            options.error = &error;
            util::xml::file::ptr const rootnode = util::xml::file::read(cheatfile, &options);
            if (!rootnode)
                throw emu_fatalerror("%s.xml(%d): error parsing XML (%s)\n", filename, error.line,
                                     error.message ? error.message : "");

            util::xml::data_node const *const cheatsnode = rootnode->get_child("zelkcheat");
            if (!cheatsnode)
                throw emu_fatalerror("%s.xml: missing zelkcheatnode node", filename);

            if (s32(cheatsnode->get_attribute_int("version", 0)) != CHEAT_VERSION)
                throw emu_fatalerror("%s.xml(%d): Invalid cheat XML file: unsupported version", filename,
                                     cheatsnode->get_line());

            for (util::xml::data_node const *cheatnode = cheatsnode->get_child("cheat"); cheatnode;
                 cheatnode = cheatnode->get_next_sibling("cheat"))
            {
                try
                {
                    m_cheatlist.push_back(std::make_unique<cheat_entry>(*this, m_symtable, filename, *cheatnode));
                }
                catch (emu_fatalerror const &err)
                {
                    osd_printf_error("%s\n", err.what());
                }
            }
        }
    }
    catch (emu_fatalerror const &err)
    {
        osd_printf_error("%s\n", err.what());
        m_cheatlist.clear();
    }
}

bool cheat_manager::save_all(std::string const &filename)
{
    atomic_output_file cheatfile(m_machine.options().value("cheatpath"));
    // A true result here is an error, not success; the same holds for commit at the end, which is
    // why that one is negated.
    if (cheatfile.open(filename + ".xml"))
        return false;
    try
    {
        util::core_file &file = cheatfile.file();
        put(file, "<?xml version=\"1.0\"?>\n");
        put(file, "<!-- This file is autogenerated; comments and unknown tags will be stripped -->\n");
        put(file, util::string_format("<zelkcheat version=\"%d\">\n", CHEAT_VERSION));
        for (auto const &cheat : m_cheatlist)
            cheat->save(file);
        put(file, "</zelkcheat>\n");
    }
    catch (emu_fatalerror const &err)
    {
        osd_printf_error("%s\n", err.what());
        // put throws on any failed or short write, so commit is reached only after the closing tag
        // has been written.
        cheatfile.discard();
        return false;
    }
    return !cheatfile.commit();
}

// One frame: the line count is refreshed, the old text cleared, each running cheat gets its turn
// and the counter moves on. Text lasts until the next frame, so a run script has to output it
// again each time.
void cheat_manager::frame_update()
{
    // Outputs without a line number count on from the previous one, so each frame starts again
    // from the top.
    m_lastline = 0;

    int lines = 0;
    if (zelk_ui_manager *const ui = dynamic_cast<zelk_ui_manager *>(m_machine.ui()))
    {
        float const height = ui->get_line_height(1.0f);
        // A line height of 0.03125 gives 32 lines. The cap of 255 is what m_numlines, a u8, can
        // hold; without a UI manager the count stays 0 and output is discarded.
        if (height > 0.0f)
            lines = int(std::min(std::floor(1.0f / height), 255.0f));
    }
    m_numlines = u8(std::min<std::size_t>(std::size_t(lines), m_output.size()));

    for (std::string &line : m_output)
        line.clear();

    for (auto const &cheat : m_cheatlist)
        cheat->frame_update();

    // Raised after the cheats have run, so "frame" is 0 for the first frame after a reload.
    ++m_framecount;
}

// Draws what the last frame_update left, without running any script. A line's index is its row
// from the top of the screen, and empty lines are skipped.
void cheat_manager::render_text(zelk_ui_manager &mui, render_container &container)
{
    float const height = mui.get_line_height(1.0f);
    for (std::size_t i = 0; i < m_output.size(); ++i)
    {
        if (m_output[i].empty())
            continue;
        mui.draw_text_full(container, m_output[i], 0.0f, float(i) * height, 1.0f, m_justify[i],
                           ui::text_layout::word_wrapping::NEVER, zelk_ui_manager::draw_mode::opaque, rgb_t(0xffffffff),
                           rgb_t(0xff000000));
    }
}

// Gives the buffer for a line, counted from 1 at the top or from -1 at the bottom. The reference
// stays owned by the manager; the caller replaces the text in it.
std::string &cheat_manager::get_output_string(int row, text_justify justify)
{
    // Row 0 means the next line, going on in the direction of the last one used: after 3 comes 4,
    // after -1 comes -2, and at the start of a frame it is 1.
    if (row == 0)
        row = m_lastline >= 0 ? m_lastline + 1 : m_lastline - 1;
    m_lastline = s8(row);

    // No line is usable before the first frame: the text goes nowhere.
    if (m_numlines == 0)
    {
        m_discard.clear();
        return m_discard;
    }

    // With 25 lines, row 1 is index 0 and row -1 is index 24. Rows beyond either end are moved to
    // the nearest line: 40 also gives 24.
    int index = row < 0 ? int(m_numlines) + row : row - 1;
    index = std::clamp(index, 0, int(m_numlines) - 1);
    m_justify[std::size_t(index)] = justify;
    return m_output[std::size_t(index)];
}

// Replaces operators that XML would have to escape with their word forms, so that a saved
// expression stays readable: "a && b" becomes "a and b".
std::string cheat_manager::quote_expression(parsed_expression const &expression)
{
    std::string quoted(expression.original_string());
    // Longer operators come before their own prefixes. If "&" went first, "&&" would be taken as
    // two single ones, and "<" would likewise break up "<=" and "<<".
    static constexpr std::pair<char const *, char const *> GROUPS[] = {
        {"&&", " and "}, {"&", " band "}, {"<=", " le "}, {"<<", " lshift "}, {"<", " lt "}};
    for (auto const &[op, word] : GROUPS)
    {
        std::string const o(op);
        // The forms with spaces around the operator go first, so those spaces are absorbed by the
        // ones in the word. "a&&b" and "a && b" both end up as "a and b".
        strreplace(quoted, " " + o + " ", word);
        strreplace(quoted, " " + o, word);
        strreplace(quoted, o + " ", word);
        strreplace(quoted, o, word);
    }

    // The word forms bind differently from some symbols ("and" is looser than "|"), and the
    // replacements also reach into string literals: keep the words only where they mean the same.
    try
    {
        // Parsed against the same symbols as the original, so that same_tokens can compare symbols
        // directly.
        parsed_expression reparsed(expression.symbols());
        reparsed.parse(quoted);
        if (same_tokens(expression, reparsed))
            return quoted;
    }
    catch (expression_error const &)
    {
    }
    // Reached when the rewritten text does not parse or parses to something else. The original is
    // always usable, because the callers escape the result.
    return expression.original_string();
}

// Reads each hexadecimal digit as a decimal one, lowest first: 0x1234 gives 4 + 30 + 200 + 1000 =
// 1234. Digits above 9 are not refused but keep their weight, so 0x1A gives 10 + 10 = 20.
u64 cheat_manager::execute_frombcd(int, u64 const *param)
{
    u64 value = param[0];
    u64 multiplier = 1;
    u64 result = 0;
    while (value != 0)
    {
        result += (value & 0x0f) * multiplier;
        value >>= 4;
        multiplier *= 10;
    }
    return result;
}

// Packs each decimal digit into four bits, lowest first: 25 gives 5, then 2 shifted by 4, which is
// 0x25.
u64 cheat_manager::execute_tobcd(int, u64 const *param)
{
    u64 value = param[0];
    u64 result = 0;
    // Sixteen digits fill the result. The limit drops any higher ones and keeps the shift below
    // 64, beyond which it would be undefined.
    for (int shift = 0; value != 0 && shift < 64; shift += 4)
    {
        result |= (value % 10) << shift;
        value /= 10;
    }
    return result;
}
