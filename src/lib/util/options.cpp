/*
 * Keeps named options as text, each with a type, a priority and, for simple entries, a default and
 * bounds, and fills them from tables, a command line or INI files. The list m_entries owns the
 * entries, and a map leads from their names to them; add_entry and remove_entry update both. The
 * parsers and the set_value overloads end in entry::set_value, which validates, compares
 * priorities, stores and then calls the change handler. Both parsers collect refused values
 * through do_set_value, carry on, and throw once at the end. output_ini writes the unsubstituted
 * texts back as lines for parse_ini_file.
 */
#include "options.h"

#include "corefile.h"
#include "corestr.h"
#include "lib/osdcore/osdcore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <locale>

namespace
{

using option_type = core_options::option_type;
using condition_type = core_options::condition_type;

// Numbers held as text read the way stream extraction reads them in the classic locale:
// leading white space skipped, trailing text ignored, out-of-range values refused.
template <typename T> bool read_number(std::string_view text, T &value)
{
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    stream >> value;
    // fail() rather than good(): a number that runs to the end of the text sets the end-of-file
    // flag although it was read.
    return !stream.fail();
}

// A bound that is missing or does not read as a number is no bound on that side.
template <typename T> bool read_bound(char const *text, T &value)
{
    return text && *text && read_number(text, value);
}

// A range test on the enumerators: those between BOOLEAN and MULTIPATH must all be kinds with a
// text value, so a new kind without one belongs outside that stretch.
bool holds_text(option_type type) noexcept
{
    return type >= option_type::BOOLEAN && type <= option_type::MULTIPATH;
}

// The condition only ever moves up, so a warning after an error leaves ERR; this needs the
// enumerators ordered from NONE to ERR.
void raise(condition_type &condition, condition_type level) noexcept
{
    condition = std::max(condition, level);
}

std::string const s_no_name;

} // namespace

// The option names that stand for plain words on the command line: the first such word goes to the
// first name, and so on. output_ini recognises them by the same texts.
char const *const core_options::s_option_unadorned[MAX_UNADORNED_OPTIONS] = {
    "<UNADORNED0>",  "<UNADORNED1>",  "<UNADORNED2>",  "<UNADORNED3>", "<UNADORNED4>",  "<UNADORNED5>",
    "<UNADORNED6>",  "<UNADORNED7>",  "<UNADORNED8>",  "<UNADORNED9>", "<UNADORNED10>", "<UNADORNED11>",
    "<UNADORNED12>", "<UNADORNED13>", "<UNADORNED14>", "<UNADORNED15>"};

//**************************************************************************
//  entry
//**************************************************************************

core_options::entry::entry(std::vector<std::string> &&names, option_type type, char const *description)
    : m_names(std::move(names)), m_priority(0), m_type(type), m_description(description)
{
}

core_options::entry::entry(std::string &&name, option_type type, char const *description)
    : entry(std::vector<std::string>{std::move(name)}, type, description)
{
}

core_options::entry::~entry() = default;

// Null means that this kind of entry holds no value, which is not the same as an empty text;
// output_ini and copying pass such entries over.
char const *core_options::entry::value() const noexcept
{
    return nullptr;
}

char const *core_options::entry::value_unsubstituted() const noexcept
{
    return value();
}

std::string const &core_options::entry::default_value() const noexcept
{
    // Only entry kinds that keep a default may be asked for it.
    std::abort();
}

char const *core_options::entry::minimum() const noexcept
{
    return nullptr;
}

char const *core_options::entry::maximum() const noexcept
{
    return nullptr;
}

void core_options::entry::set_default_value(std::string &&)
{
    throw false;
}

void core_options::entry::revert(int, int) {}

std::string const &core_options::entry::name() const noexcept
{
    return m_names.empty() ? s_no_name : m_names.front();
}

bool core_options::entry::has_range() const noexcept
{
    return minimum() && maximum();
}

// Returns when the text is acceptable, throws a warning when it is malformed or out of bounds, and
// an error when the type cannot be given a value at all. Nothing is changed either way, so callers
// run it before storing.
void core_options::entry::validate(std::string const &data) const
{
    char const *const current = value() ? value() : "";
    switch (type())
    {
    case option_type::BOOLEAN:
    {
        int ival;
        if (!read_number(data, ival) || (ival != 0 && ival != 1))
            throw options_warning_exception("Illegal boolean value for %s: \"%s\"; reverting to %s\n", name(), data,
                                            current);
        break;
    }

    case option_type::INTEGER:
    {
        int ival;
        if (!read_number(data, ival))
            throw options_warning_exception("Illegal integer value for %s: \"%s\"; reverting to %s\n", name(), data,
                                            current);
        // The zeros are placeholders that count only when the flag beside them is set. With bounds
        // "1" and "10", 12 is refused; with "1" and "", anything from 1 up passes.
        int minimum_integer = 0, maximum_integer = 0;
        bool const has_minimum = read_bound(minimum(), minimum_integer);
        bool const has_maximum = read_bound(maximum(), maximum_integer);
        if ((has_minimum && ival < minimum_integer) || (has_maximum && ival > maximum_integer))
        {
            if (has_minimum && has_maximum)
                throw options_warning_exception(
                    "Out-of-range integer value for %s: \"%s\" (must be between %d and %d, inclusive); reverting to "
                    "%s\n",
                    name(), data, minimum_integer, maximum_integer, current);
            else if (has_minimum)
                throw options_warning_exception(
                    "Out-of-range integer value for %s: \"%s\" (must be no less than %d); reverting to %s\n", name(),
                    data, minimum_integer, current);
            else
                throw options_warning_exception(
                    "Out-of-range integer value for %s: \"%s\" (must be no greater than %d); reverting to %s\n", name(),
                    data, maximum_integer, current);
        }
        break;
    }

    case option_type::FLOAT:
    {
        float fval;
        if (!read_number(data, fval))
            throw options_warning_exception("Illegal float value for %s: \"%s\"; reverting to %s\n", name(), data,
                                            current);
        float minimum_float = 0.0F, maximum_float = 0.0F;
        bool const has_minimum = read_bound(minimum(), minimum_float);
        bool const has_maximum = read_bound(maximum(), maximum_float);
        // Written as "bound beyond value" so that a NaN passes.
        if ((has_minimum && minimum_float > fval) || (has_maximum && fval > maximum_float))
        {
            if (has_minimum && has_maximum)
                throw options_warning_exception(
                    "Out-of-range float value for %s: \"%s\" (must be between %f and %f, inclusive); reverting to %s\n",
                    name(), data, minimum_float, maximum_float, current);
            else if (has_minimum)
                throw options_warning_exception(
                    "Out-of-range float value for %s: \"%s\" (must be no less than %f); reverting to %s\n", name(),
                    data, minimum_float, current);
            else
                throw options_warning_exception(
                    "Out-of-range float value for %s: \"%s\" (must be no greater than %f); reverting to %s\n", name(),
                    data, maximum_float, current);
        }
        break;
    }

    case option_type::STRING:
    case option_type::PATH:
    case option_type::MULTIPATH:
        break;

    case option_type::INVALID:
    case option_type::HEADER:
    case option_type::COMMAND:
    default:
        throw options_error_exception("Attempted to set invalid option %s\n", name());
    }
}

// An equal priority wins: an entry at 100 ignores 50 but takes another 100. With always_override a
// lower priority is stored too, and so lowers the bar for later calls.
void core_options::entry::set_value(std::string &&newvalue, int priority, bool always_override,
                                    bool perform_substitutions)
{
    // Validation comes first: a refused text is reported even when its priority is too low.
    validate(newvalue);
    if (!always_override && priority < m_priority)
        return;
    internal_set_value(std::move(newvalue), perform_substitutions);
    // The handler must come last, when value and priority are both in place; it is called even if
    // the text is unchanged.
    m_priority = priority;
    value_changed();
}

// The source's priority comes along with its value, so later calls are compared with the level the
// source had. Equal priorities copy.
void core_options::entry::copy_from(entry const &that, bool always_override)
{
    if (!always_override && that.priority() < priority())
        return;
    if (internal_copy_value(that))
    {
        m_priority = that.priority();
        value_changed();
    }
}

// Knows the source only through value(), not its unsubstituted text, and stores what it gets as it
// stands. A source without a value changes nothing and gives false.
bool core_options::entry::internal_copy_value(entry const &that)
{
    char const *const source = that.value();
    if (!source)
        return false;
    std::string data(source);
    validate(data);
    internal_set_value(std::move(data), false);
    return true;
}

void core_options::entry::value_changed() const
{
    if (m_value_changed_handler)
        m_value_changed_handler(value());
}

//**************************************************************************
//  simple_entry
//**************************************************************************

core_options::simple_entry::simple_entry(std::vector<std::string> &&names, char const *description, option_type type,
                                         std::string &&defdata, std::string &&minimum, std::string &&maximum)
    : entry(std::move(names), type, description), m_minimum(std::move(minimum)), m_maximum(std::move(maximum))
{
    // The substituted form is made first, because the next line moves defdata away. Nothing
    // validates the default here.
    m_default = type_specific_substitutions(defdata);
    m_default_unsubstituted = std::move(defdata);
    m_value = m_default;
    m_value_unsubstituted = m_default_unsubstituted;
}

bool core_options::simple_entry::holds_value() const noexcept
{
    return holds_text(type());
}

char const *core_options::simple_entry::value() const noexcept
{
    return holds_value() ? m_value.c_str() : nullptr;
}

char const *core_options::simple_entry::value_unsubstituted() const noexcept
{
    return holds_value() ? m_value_unsubstituted.c_str() : nullptr;
}

std::string const &core_options::simple_entry::default_value() const noexcept
{
    return m_default;
}

// Never null: a missing bound is an empty text, which read_bound takes as no bound.
char const *core_options::simple_entry::minimum() const noexcept
{
    return m_minimum.c_str();
}

char const *core_options::simple_entry::maximum() const noexcept
{
    return m_maximum.c_str();
}

void core_options::simple_entry::set_default_value(std::string &&newvalue)
{
    // The value held becomes the new default; the priority stays, so a later pass at a lower
    // priority still cannot override it.
    m_default = type_specific_substitutions(newvalue);
    m_default_unsubstituted = std::move(newvalue);
    m_value = m_default;
    m_value_unsubstituted = m_default_unsubstituted;
}

// Takes effect only when the priority lies between priority_lo and priority_hi, both included:
// revert(100, 50) resets values set at 50, 75 or 100. The default goes through the substitutions
// again, from its unsubstituted form, and priority 0 lets any source at 0 or above set the value
// afterwards.
void core_options::simple_entry::revert(int priority_hi, int priority_lo)
{
    if (priority() < priority_lo || priority() > priority_hi)
        return;
    std::string data(m_default_unsubstituted);
    validate(data);
    internal_set_value(std::move(data), true);
    value_changed();
    set_priority(0);
}

// m_value is derived before newvalue is moved. Without substitutions both members hold the same
// text.
void core_options::simple_entry::internal_set_value(std::string &&newvalue, bool perform_substitutions)
{
    m_value = perform_substitutions ? type_specific_substitutions(newvalue) : newvalue;
    m_value_unsubstituted = std::move(newvalue);
}

// Between two simple entries both forms are carried over, so output_ini still writes the text as
// it was given. The check uses this entry's own type and bounds, which may differ from the
// source's.
bool core_options::simple_entry::internal_copy_value(entry const &that)
{
    auto const *const simple = dynamic_cast<simple_entry const *>(&that);
    if (!simple)
        return entry::internal_copy_value(that);
    if (!holds_text(simple->type()))
        return false;
    validate(simple->m_value);
    m_value = simple->m_value;
    m_value_unsubstituted = simple->m_value_unsubstituted;
    return true;
}

std::string core_options::simple_entry::type_specific_substitutions(std::string_view s) const
{
    switch (type())
    {
    case option_type::PATH:
        return osd_subst_env(s);

    case option_type::MULTIPATH:
    {
        // Each piece on its own, empty ones included, so that every ";" survives.
        std::string result;
        // For "a;;b" the pieces are "a", "" and "b", each followed by its ";" except the last.
        // With no ";" left, semi is npos, substr takes the whole rest and the loop ends.
        result.reserve(s.size());
        for (;;)
        {
            std::size_t const semi = s.find(';');
            result += osd_subst_env(s.substr(0, semi));
            if (semi == std::string_view::npos)
                break;
            result += ';';
            s.remove_prefix(semi + 1);
        }
        return result;
    }

    default:
        return std::string(s);
    }
}

//**************************************************************************
//  core_options: building
//**************************************************************************

core_options::core_options() = default;

core_options::~core_options() = default;

// Headers have null names too, so the table ends at a nameless row of any other type.
void core_options::add_entries(options_entry const *entrylist, bool override_existing)
{
    for (; entrylist->name || entrylist->type == option_type::HEADER; ++entrylist)
        add_entry(*entrylist, override_existing);
}

// Splits a table row into names and bounds, then adds the option unless one of its names is taken.
// With override_existing false a single clash drops the whole row; with true each entry in the way
// is removed first.
void core_options::add_entry(options_entry const &data, bool override_existing)
{
    if (!data.name)
    {
        // Only headers come without names.
        add_header(data.description);
        return;
    }

    // "name;alias(minimum-maximum)": the range goes, text after ")" stays. A "-" right after
    // "(" is the sign of the minimum, not the separator.
    std::string working(data.name);
    // For "volume;vol(-32-0)", start steps over the sign, dash finds the "-" after 32, and the
    // result is minimum "-32", maximum "0" and the text "volume;vol". Without both a separating
    // "-" and a ")" after it the text is left as it is, parentheses included.
    std::string minimum, maximum;
    std::size_t const lparen = working.find('(');
    if (lparen != std::string::npos)
    {
        std::size_t start = lparen + 1;
        if (start < working.size() && working[start] == '-')
            ++start;
        std::size_t const dash = working.find('-', start);
        std::size_t const rparen = dash == std::string::npos ? dash : working.find(')', dash + 1);
        if (rparen != std::string::npos)
        {
            std::string_view const view(working);
            minimum = strtrimspace(view.substr(lparen + 1, dash - lparen - 1));
            maximum = strtrimspace(view.substr(dash + 1, rparen - dash - 1));
            working.erase(lparen, rparen + 1 - lparen);
        }
    }

    // A boolean gets a "no" form for each name: "sound;snd" yields sound, nosound, snd and nosnd,
    // all leading to one entry. names_negated_form later tells them apart.
    std::vector<std::string> names;
    for (std::string_view rest(working);;)
    {
        std::size_t const semi = rest.find(';');
        std::string_view const piece = rest.substr(0, semi);
        names.emplace_back(piece);
        if (data.type == option_type::BOOLEAN)
            names.emplace_back(std::string("no").append(piece));
        if (semi == std::string_view::npos)
            break;
        rest.remove_prefix(semi + 1);
    }

    for (auto name = names.begin(); name != names.end();)
    {
        auto const existing = get_entry(*name);
        if (!existing)
        {
            ++name;
            continue;
        }
        if (!override_existing)
            return;
        remove_entry(*existing);
        name = names.begin();
    }

    add_entry(std::move(names), data.description, data.type, data.defvalue ? data.defvalue : "", std::move(minimum),
              std::move(maximum));
}

void core_options::add_entry(std::vector<std::string> &&names, char const *description, option_type type,
                             std::string &&default_value, std::string &&minimum, std::string &&maximum)
{
    add_entry(std::make_shared<simple_entry>(std::move(names), description, type, std::move(default_value),
                                             std::move(minimum), std::move(maximum)));
}

// The list owns the entry while the map holds only a weak reference and an address. The map is
// filled first because the next line gives the pointer away.
void core_options::add_entry(entry::shared_ptr &&newentry)
{
    add_to_entry_map(newentry);
    m_entries.emplace_back(std::move(newentry));
}

void core_options::add_to_entry_map(entry::shared_ptr const &newentry)
{
    // The keys view the names inside the entry, which never change once it is built. A name
    // already present keeps its first entry.
    for (auto const &name : newentry->names())
        m_entrymap.try_emplace(std::string_view(name), entry_ref{newentry, newentry.get()});
}

void core_options::add_header(char const *description)
{
    add_entry(std::vector<std::string>(), description, option_type::HEADER);
}

void core_options::remove_entry(entry &delentry)
{
    auto const found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&delentry](entry::shared_ptr const &e) { return e.get() == &delentry; });
    if (found == m_entries.end())
        return;
    // The map's keys look into the entry's own strings, so they must go before the entry does.
    for (auto const &name : delentry.names())
        m_entrymap.erase(name);
    m_entries.erase(found);
}

bool core_options::header_exists(char const *description) const noexcept
{
    if (!description)
        return false;
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [description](entry::shared_ptr const &e) {
                           return e->type() == option_type::HEADER && e->description() &&
                                  std::string_view(e->description()) == description;
                       });
}

//**************************************************************************
//  core_options: looking up and changing values
//**************************************************************************

core_options::entry::shared_ptr core_options::get_entry(std::string_view name) noexcept
{
    auto const found = m_entrymap.find(name);
    return found == m_entrymap.end() ? entry::shared_ptr() : found->second.owner.lock();
}

core_options::entry::shared_const_ptr core_options::get_entry(std::string_view name) const noexcept
{
    auto const found = m_entrymap.find(name);
    return found == m_entrymap.end() ? entry::shared_const_ptr() : found->second.owner.lock();
}

// Gives no ownership, unlike get_entry: the pointer is good only until the entry is removed. It is
// not const even from a const object, which lets the getters and entry_for_change share this
// method.
core_options::entry *core_options::find_entry(std::string_view name) const noexcept
{
    auto const found = m_entrymap.find(name);
    return found == m_entrymap.end() ? nullptr : found->second.address;
}

char const *core_options::value(std::string_view name) const noexcept
{
    auto const *const found = find_entry(name);
    return found ? found->value() : nullptr;
}

char const *core_options::description(std::string_view name) const noexcept
{
    auto const *const found = find_entry(name);
    return found ? found->description() : nullptr;
}

// An unknown option, one without a value and a text that is not a number all give 0. The flag
// decides rather than result, since a number too large for int leaves the largest int there.
int core_options::int_value(std::string_view name) const
{
    char const *const text = value(name);
    int result = 0;
    return text && read_number(text, result) ? result : 0;
}

float core_options::float_value(std::string_view name) const
{
    char const *const text = value(name);
    float result = 0.0F;
    return text && read_number(text, result) ? result : 0.0F;
}

core_options::entry &core_options::entry_for_change(std::string_view name)
{
    auto *const found = find_entry(name);
    if (!found)
        throw options_error_exception("Attempted to set unknown option %s\n", name);
    return *found;
}

void core_options::set_value(std::string_view name, std::string &&value, int priority)
{
    entry_for_change(name).set_value(std::move(value), priority);
}

void core_options::set_value(std::string_view name, std::string_view value, int priority)
{
    set_value(name, std::string(value), priority);
}

void core_options::set_value(std::string_view name, char const *value, int priority)
{
    if (!value)
        throw false;
    set_value(name, std::string(value), priority);
}

void core_options::set_value(std::string_view name, int value, int priority)
{
    set_value(name, util::string_format(std::locale::classic(), "%d", value), priority);
}

void core_options::set_value(std::string_view name, float value, int priority)
{
    // "%f" keeps six decimals, so 0.25 is stored as 0.250000 and anything finer is lost; the
    // classic locale writes the decimal point that read_number expects.
    set_value(name, util::string_format(std::locale::classic(), "%f", value), priority);
}

void core_options::set_default_value(std::string_view name, std::string &&defvalue)
{
    entry_for_change(name).set_default_value(std::move(defvalue));
}

void core_options::set_description(std::string_view name, char const *description)
{
    entry_for_change(name).set_description(description);
}

void core_options::set_value_changed_handler(std::string_view name, std::function<void(char const *)> &&handler)
{
    entry_for_change(name).set_value_changed_handler(std::move(handler));
}

// validate rejects headers and commands with an error, so they must be left out here. A default
// that fails validation throws out of the loop, and the entries after it are then not reverted.
void core_options::revert(int priority_hi, int priority_lo)
{
    for (auto const &curentry : m_entries)
        if (curentry->type() != option_type::HEADER && curentry->type() != option_type::COMMAND)
            curentry->revert(priority_hi, priority_lo);
}

// Goes by each entry's first name, which may be any of the names in the source. Options missing
// there stay as they are, and a value held here at a higher priority is kept.
void core_options::copy_from(core_options const &that)
{
    for (auto const &curentry : m_entries)
    {
        if (curentry->names().empty())
            continue;
        if (auto const source = that.get_entry(curentry->name()))
            curentry->copy_from(*source, false);
    }
}

// Both kinds of message share one text, and the worst condition picks the exception type. The last
// throw is reached only with a value outside the enumeration.
void core_options::throw_options_exception_if_appropriate(condition_type condition, std::ostringstream &messages)
{
    switch (condition)
    {
    case condition_type::NONE:
        return;
    case condition_type::WARN:
        throw options_warning_exception(messages.str());
    case condition_type::ERR:
        throw options_error_exception(messages.str());
    }
    throw false;
}

// Turns a refusal into a message and a raised condition, so that one bad value does not stop the
// rest of the line or file. The priority rule holds, as always_override is false.
void core_options::do_set_value(entry &curentry, std::string_view data, int priority, std::ostream &error_stream,
                                condition_type &condition, bool perform_substitutions)
{
    try
    {
        curentry.set_value(std::string(data), priority, false, perform_substitutions);
    }
    catch (options_warning_exception const &ex)
    {
        error_stream << ex.what();
        raise(condition, condition_type::WARN);
    }
    catch (options_error_exception const &ex)
    {
        error_stream << ex.what();
        raise(condition, condition_type::ERR);
    }
}

//**************************************************************************
//  core_options: command line
//**************************************************************************

namespace
{

// True when a boolean was named by one of its "no" forms. Comparing the entries, rather than
// looking at the letters alone, keeps a boolean whose own name begins with "no" from being
// turned off when it is given plainly.
bool names_negated_form(core_options const &options, core_options::entry const &curentry, std::string_view name)
{
    // For a boolean "sound", "nosound" leaves "sound", the same entry, and gives true. For a
    // boolean "notify", the plain name leaves "tify", which does not lead back to it, while
    // "nonotify" gives true.
    return name.starts_with("no") && options.get_entry(name.substr(2)).get() == &curentry;
}

} // namespace

// Makes two passes over the words, skipping word 0. The first finds the command, if any; the
// second sets options and hands out plain words. A second command, an unknown option that is not
// ignored or a missing parameter throws at once, leaving the options already set as they are.
void core_options::parse_command_line(std::vector<std::string> const &args, int priority, bool ignore_unknown_options)
{
    std::ostringstream error_stream;
    condition_type condition = condition_type::NONE;
    m_command.clear();

    // Commands first, so that plain words anywhere on the line become their arguments.
    for (std::size_t arg = 1; arg < args.size(); ++arg)
    {
        std::string const &word = args[arg];
        if (word.empty() || word[0] != '-')
            continue;
        auto const curentry = get_entry(std::string_view(word).substr(1));
        if (curentry && curentry->type() == option_type::COMMAND)
        {
            if (!m_command.empty())
                throw options_error_exception("Error: multiple commands specified -%s and %s\n", m_command, word);
            m_command = curentry->name();
        }
    }

    std::size_t unadorned_index = 0;
    for (std::size_t arg = 1; arg < args.size(); ++arg)
    {
        std::string const &word = args[arg];
        bool const is_unadorned = word.empty() || word[0] != '-';
        std::string_view name;
        if (is_unadorned)
        {
            if (!m_command.empty())
            {
                m_command_arguments.push_back(word);
                command_argument_processed();
                continue;
            }
            // Without a command, plain words fill the slots in order; once these run out, further
            // words all go to the last one, each replacing the word before it at equal priority.
            name = s_option_unadorned[std::min<std::size_t>(unadorned_index++, MAX_UNADORNED_OPTIONS - 1)];
        }
        else
        {
            name = std::string_view(word).substr(1);
        }

        auto const curentry = get_entry(name);
        if (!curentry)
        {
            // The word after an ignored option is not skipped, so it is read as a word in its own
            // right.
            if (ignore_unknown_options)
                continue;
            throw options_error_exception("Error: unknown option: -%s\n", name);
        }
        if (curentry->type() == option_type::COMMAND)
            continue;

        // A boolean takes no parameter, a plain word is its own value, and any other option takes
        // the next word even when it starts with "-", so "-volume -12" passes -12. ++arg keeps
        // that word from being read again.
        std::string_view newdata;
        if (curentry->type() == option_type::BOOLEAN)
            newdata = names_negated_form(*this, *curentry, name) ? "0" : "1";
        else if (is_unadorned)
            newdata = word;
        else if (arg + 1 < args.size())
            newdata = args[++arg];
        else
            throw options_error_exception("Error: option %s expected a parameter\n", word);

        // No substitutions on this path: the word is stored as typed.
        do_set_value(*curentry, newdata, priority, error_stream, condition, false);
    }

    throw_options_exception_if_appropriate(condition, error_stream);
}

//**************************************************************************
//  core_options: writers
//**************************************************************************

namespace
{

bool is_unadorned_name(std::string_view name) noexcept
{
    return std::any_of(std::begin(core_options::s_option_unadorned), std::end(core_options::s_option_unadorned),
                       [name](char const *slot) { return name == slot; });
}

} // namespace

// Given diff, leaves out options whose unsubstituted text is the same there. Texts are compared,
// not numbers, so "1" and "1.0" count as different.
std::string core_options::output_ini(core_options const *diff) const
{
    std::ostringstream buffer;
    buffer.imbue(std::locale::classic());

    // A header appears only just before the first option written under it.
    entry const *pending_header = nullptr;
    int headers_written = 0;
    for (auto const &curentry : m_entries)
    {
        if (curentry->type() == option_type::HEADER)
        {
            pending_header = curentry.get();
            continue;
        }

        std::string const &name = curentry->name();
        char const *const value = curentry->value_unsubstituted();
        if (!value)
            continue;
        if (diff)
        {
            // An option that diff lacks, or holds no value for, counts as different.
            auto const other = diff->get_entry(name);
            char const *const other_value = other ? other->value_unsubstituted() : nullptr;
            if (other_value && std::string_view(value) == other_value)
                continue;
        }

        if (pending_header)
        {
            if (headers_written++)
                buffer << '\n';
            char const *const title = pending_header->description();
            util::stream_format(buffer, "#\n# %s\n#\n", title ? title : "");
            pending_header = nullptr;
        }

        // Plain-word slots hold what the command line gave this run; they never go to a file.
        if (is_unadorned_name(name))
            continue;

        // The quotes let parse_ini_file keep leading and trailing spaces, which it would otherwise
        // trim; it takes the outer pair off again.
        if (std::string_view(value).find(' ') != std::string_view::npos)
            util::stream_format(buffer, "%-25s \"%s\"\n", name, value);
        else
            util::stream_format(buffer, "%-25s %s\n", name, value);
    }
    return std::move(buffer).str();
}

std::string core_options::output_help() const
{
    std::ostringstream buffer;
    buffer.imbue(std::locale::classic());
    for (auto const &curentry : m_entries)
    {
        char const *const description = curentry->description();
        if (curentry->type() == option_type::HEADER)
            util::stream_format(buffer, "\n#\n# %s\n#\n", description ? description : "");
        else if (description)
            util::stream_format(buffer, "-%-20s%s\n", curentry->name(), description);
    }
    return std::move(buffer).str();
}

//**************************************************************************
//  core_options: INI files
//**************************************************************************

namespace
{

// The line buffer of the INI reader; longer lines are refused.
constexpr int INI_LINE_LENGTH = 4096;

bool is_space(char c) noexcept
{
    return std::isspace(static_cast<unsigned char>(c));
}

// True when the line read has its line end, so that nothing of it is left in the file. gets
// stops at the first CR it stores, so a CR in the buffer is this line's last byte unless an
// earlier, longer line left it behind the NUL; that happens only after a short line, which
// cannot be longer than the buffer anyway. A full buffer holds nothing of earlier lines.
bool holds_line_end(char const *buffer, std::size_t length) noexcept
{
    return std::memchr(buffer, '\r', length) != nullptr;
}

// Far above any real INI file (the largest the program writes is under 100 kB): a link to
// /dev/zero or a huge file must not stall every command before it starts.
constexpr std::size_t INI_FILE_LIMIT = 16 * 1024 * 1024;

// The file from its position to its end, or nothing (and true) when that is over the limit.
bool read_bounded(util::core_file &file, std::string &text)
{
    // A file whose length is known is refused before any reading. Where the length cannot be told
    // or reads as 0, as it may for a device, the loop below does the counting.
    std::uint64_t length = 0, position = 0;
    if (!file.length(length) && !file.tell(position) && length > position && length - position > INI_FILE_LIMIT)
        return true;
    char chunk[65536];
    for (std::size_t actual = 0; !file.read(chunk, sizeof(chunk), actual) && actual != 0;)
    {
        if (text.size() + actual > INI_FILE_LIMIT)
            return true;
        text.append(chunk, actual);
    }
    return false;
}

} // namespace

// Each line is a name, white space and a value, with "#" starting a comment. Malformed lines,
// unknown names and refused values each add a message and the next line is read; only a failure to
// load the file stops it early.
void core_options::parse_ini_file(util::core_file &source, int priority, bool ignore_unknown_options,
                                  [[maybe_unused]] bool always_override)
{
    // Read whole before any value is taken, so that a file over the limit is skipped whole.
    std::string text;
    if (read_bounded(source, text))
        throw options_error_exception(std::string("file too large"));
    // text is declared before inifile and so outlives it, which keeps the bytes handed to open_ram
    // valid to the end.
    util::core_file::ptr inifile;
    if (util::core_file::open_ram(text.data(), text.size(), OPEN_FLAG_READ, inifile))
        throw std::bad_alloc();

    std::ostringstream error_stream;
    condition_type condition = condition_type::NONE;

    // Zeroed because holds_line_end searches the whole buffer, past what the first line fills.
    char buffer[INI_LINE_LENGTH] = {};
    while (inifile->gets(buffer, INI_LINE_LENGTH))
    {
        // Without its line end the line was either the last one or longer than the buffer; the
        // rest of a long line is read and thrown away, never taken for a line of its own.
        bool too_long = false;
        // A last line without a line end comes here too; nothing more is read, too_long stays
        // false and the line is taken as usual.
        if (!holds_line_end(buffer, INI_LINE_LENGTH))
        {
            char rest[512] = {};
            while (inifile->gets(rest, sizeof(rest)))
            {
                too_long = true;
                if (holds_line_end(rest, sizeof(rest)))
                    break;
            }
        }

        // A NUL byte ends the line's text.
        std::string_view const line(buffer, ::strnlen(buffer, INI_LINE_LENGTH));
        std::size_t const start = std::find_if_not(line.begin(), line.end(), is_space) - line.begin();
        // Comments are passed over before too_long is looked at, so a comment may be of any
        // length.
        if (start == line.size() || line[start] == '#')
            continue;

        std::size_t const name_end = std::find_if(line.begin() + start, line.end(), is_space) - line.begin();
        // White space has to follow the name. A stored line end counts as such, so a name with
        // nothing else before its line end gets an empty value.
        if (too_long || name_end == line.size())
        {
            raise(condition, condition_type::WARN);
            util::stream_format(error_stream, "Warning: invalid line in INI: %s", line);
            continue;
        }
        std::string_view const name = line.substr(start, name_end - start);

        // The value runs to the first "#" outside double quotes.
        bool in_quotes = false;
        // In the line volume "a # b" # note, the first "#" is inside quotes and passed over, and
        // the second ends the value; trimming leaves "a # b" with its quotes, which then come off.
        std::size_t value_end = name_end;
        for (; value_end < line.size(); ++value_end)
        {
            if (line[value_end] == '"')
                in_quotes = !in_quotes;
            else if (line[value_end] == '#' && !in_quotes)
                break;
        }
        // Only one outer pair of quotes is removed, and the size test keeps a lone quote mark from
        // counting as both ends.
        std::string_view optiondata = strtrimspace(line.substr(name_end, value_end - name_end));
        if (optiondata.size() > 1 && optiondata.front() == '"' && optiondata.back() == '"')
            optiondata = optiondata.substr(1, optiondata.size() - 2);

        if (entry *const curentry = find_entry(name))
        {
            // Substitutions are on here, unlike on the command line; a simple entry keeps the raw
            // text as well, and output_ini writes that one.
            do_set_value(*curentry, optiondata, priority, error_stream, condition, true);
        }
        else if (!ignore_unknown_options)
        {
            raise(condition, condition_type::WARN);
            util::stream_format(error_stream, "Warning: unknown option in INI: %s\n", name);
        }
    }

    throw_options_exception_if_appropriate(condition, error_stream);
}
