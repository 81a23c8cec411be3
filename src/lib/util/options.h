// Option sets: named values held as text, each with the priority of whoever set it, filled from
// command lines and INI files and written back as INI or help text.
//
// A set is built from constant tables. A row's name text carries aliases separated by ";" and
// an optional range in parentheses ("numscreens(1-4)", "priority(-15-1)"); a boolean is also
// found under every name with "no" in front. A table ends with an all-zero row:
//
//   const options_entry s_my_options[] = {
//       { nullptr,          nullptr, core_options::option_type::HEADER,    "MY OPTIONS" },
//       { "help;h;?",       nullptr, core_options::option_type::COMMAND,   "show help message" },
//       { "rompath;rp",     "roms",  core_options::option_type::MULTIPATH, "path to ROM sets" },
//       { "numscreens(1-4)", "1",    core_options::option_type::INTEGER,   "number of screens" },
//       { "window;w",       "0",     core_options::option_type::BOOLEAN,   "run in a window" },
//       { nullptr,          nullptr, core_options::option_type::INVALID,   nullptr } };
//
//   core_options opts;
//   opts.add_entries(s_my_options);
//   opts.parse_command_line(args, 151);   // throws options_warning_exception / options_error_exception
//
// A value is stored only when its priority is at least the priority already held. Problems are
// reported through options_warning_exception (work can go on) and options_error_exception (the
// caller must stop); the parsers collect every problem of one pass into a single exception.
#ifndef ZELK_LIB_UTIL_OPTIONS_H
#define ZELK_LIB_UTIL_OPTIONS_H

#include "strformat.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace util
{
class core_file;
}

struct options_entry;

class options_exception : public std::exception
{
public:
    explicit options_exception(std::string message) : m_message(std::move(message)) {}

    char const *what() const noexcept override { return m_message.c_str(); }
    std::string const &message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// A problem after which work can continue: an illegal or out-of-range value, an unknown INI option.
class options_warning_exception : public options_exception
{
public:
    explicit options_warning_exception(std::string message) : options_exception(std::move(message)) {}

    template <typename Format, typename... Params>
    requires(sizeof...(Params) > 0) options_warning_exception(Format const &fmt, Params const &...args)
        : options_exception(util::string_format(fmt, args...))
    {
    }
};

// A problem that must stop the caller: an unknown command-line option, a missing parameter, two
// commands, an option that cannot take a value.
class options_error_exception : public options_exception
{
public:
    explicit options_error_exception(std::string message) : options_exception(std::move(message)) {}

    template <typename Format, typename... Params>
    requires(sizeof...(Params) > 0) options_error_exception(Format const &fmt, Params const &...args)
        : options_exception(util::string_format(fmt, args...))
    {
    }
};

class core_options
{
public:
    enum class option_type : int
    {
        INVALID = 0, // every value refused
        HEADER,      // a section title, kept as the description; no names
        COMMAND,     // a command of the front end; takes no value
        BOOLEAN,     // 0 or 1
        INTEGER,     // signed 32-bit decimal, within the range if one is given
        FLOAT,       // single-precision, within the range if one is given
        STRING,      // any text
        PATH,        // any text; environment references expanded
        MULTIPATH    // ";"-separated paths, each expanded
    };

    // The worst problem seen during one pass.
    enum class condition_type : int
    {
        NONE = 0,
        WARN = 1,
        ERR = 2
    };

    static constexpr int MAX_UNADORNED_OPTIONS = 16;
    // Names of the entries that plain command-line words fill, in order.
    static char const *const s_option_unadorned[MAX_UNADORNED_OPTIONS];

    // One option. Entries are always owned through std::shared_ptr; other subsystems derive
    // their own kinds, overriding internal_set_value() and usually value().
    class entry
    {
    public:
        using shared_ptr = std::shared_ptr<entry>;
        using shared_const_ptr = std::shared_ptr<entry const>;
        using weak_ptr = std::weak_ptr<entry>;

        entry(std::vector<std::string> &&names, option_type type = option_type::STRING,
              char const *description = nullptr);
        entry(std::string &&name, option_type type = option_type::STRING, char const *description = nullptr);
        entry(entry const &) = delete;
        entry &operator=(entry const &) = delete;

        virtual ~entry();
        // The current value; null for kinds that hold none (headers, commands).
        virtual char const *value() const noexcept;
        // The value exactly as supplied, environment references unexpanded.
        virtual char const *value_unsubstituted() const noexcept;
        // Aborts on an entry kind that does not provide it.
        virtual std::string const &default_value() const noexcept;
        virtual char const *minimum() const noexcept;
        virtual char const *maximum() const noexcept;
        // Throws false on an entry kind that does not provide it.
        virtual void set_default_value(std::string &&newvalue);
        // Back to the default when the priority lies within [priority_lo, priority_hi].
        virtual void revert(int priority_hi, int priority_lo);

        std::vector<std::string> const &names() const noexcept { return m_names; }
        // The main name; empty for a header.
        std::string const &name() const noexcept;
        int priority() const noexcept { return m_priority; }
        option_type type() const noexcept { return m_type; }
        char const *description() const noexcept { return m_description; }
        void set_description(char const *description) noexcept { m_description = description; }
        bool has_range() const noexcept;

        // Throws options_warning_exception or options_error_exception when the text is refused.
        void validate(std::string const &data) const;
        // Validates, then stores when always_override is set or the priority is high enough.
        void set_value(std::string &&newvalue, int priority, bool always_override = false,
                       bool perform_substitutions = false);
        void copy_from(entry const &that, bool always_override);
        void set_value_changed_handler(std::function<void(char const *)> &&handler)
        {
            m_value_changed_handler = std::move(handler);
        }

    protected:
        void set_priority(int priority) noexcept { m_priority = priority; }

        virtual void internal_set_value(std::string &&newvalue, bool perform_substitutions) = 0;
        virtual bool internal_copy_value(entry const &that);

        // Calls the value-changed handler, if any, with value().
        void value_changed() const;

    private:
        std::vector<std::string> m_names;
        int m_priority;
        option_type m_type;
        char const *m_description;
        std::function<void(char const *)> m_value_changed_handler;
    };

    // The entry kind built from table rows.
    class simple_entry : public entry
    {
    public:
        simple_entry(std::vector<std::string> &&names, char const *description, option_type type, std::string &&defdata,
                     std::string &&minimum, std::string &&maximum);

        char const *value() const noexcept override;
        char const *value_unsubstituted() const noexcept override;
        std::string const &default_value() const noexcept override;
        char const *minimum() const noexcept override;
        char const *maximum() const noexcept override;
        void set_default_value(std::string &&newvalue) override;
        void revert(int priority_hi, int priority_lo) override;

    protected:
        void internal_set_value(std::string &&newvalue, bool perform_substitutions) override;
        bool internal_copy_value(entry const &that) override;

    private:
        std::string type_specific_substitutions(std::string_view s) const;
        bool holds_value() const noexcept;

        std::string m_value;
        std::string m_value_unsubstituted;
        std::string m_default;
        std::string m_default_unsubstituted;
        std::string m_minimum;
        std::string m_maximum;
    };

    core_options();
    core_options(core_options const &) = delete;
    core_options &operator=(core_options const &) = delete;
    core_options(core_options &&) = default;
    core_options &operator=(core_options &&) = default;
    virtual ~core_options();

    // Building. Rows whose names collide with existing entries are dropped unless
    // override_existing is set, in which case the old entries are removed first.
    void add_entries(options_entry const *entrylist, bool override_existing = false);
    void add_entry(options_entry const &data, bool override_existing = false);
    // The two forms below do not check collisions: a name already present keeps its entry.
    void add_entry(std::vector<std::string> &&names, char const *description, option_type type,
                   std::string &&default_value = "", std::string &&minimum = "", std::string &&maximum = "");
    void add_entry(entry::shared_ptr &&entry);
    void add_header(char const *description);
    // Does nothing for an entry that is not in the set.
    void remove_entry(entry &delentry);
    bool header_exists(char const *description) const noexcept;

    // Looking up, by any name of an entry; empty, null or 0 for an unknown name.
    entry::shared_ptr get_entry(std::string_view name) noexcept;
    entry::shared_const_ptr get_entry(std::string_view name) const noexcept;
    std::vector<entry::shared_ptr> const &entries() const noexcept { return m_entries; }
    char const *value(std::string_view name) const noexcept;
    char const *description(std::string_view name) const noexcept;
    int int_value(std::string_view name) const;
    float float_value(std::string_view name) const;
    std::string const &command() const noexcept { return m_command; }
    std::vector<std::string> const &command_arguments() const noexcept { return m_command_arguments; }

    // Changing values by name. An unknown name throws options_error_exception; a refused value
    // throws from validation; a priority lower than the one held leaves the value silently.
    void set_value(std::string_view name, std::string &&value, int priority);
    void set_value(std::string_view name, std::string_view value, int priority);
    void set_value(std::string_view name, char const *value, int priority);
    void set_value(std::string_view name, int value, int priority);
    void set_value(std::string_view name, float value, int priority);
    void set_default_value(std::string_view name, std::string &&defvalue);
    void set_description(std::string_view name, char const *description);
    void set_value_changed_handler(std::string_view name, std::function<void(char const *)> &&handler);
    void revert(int priority_hi = std::numeric_limits<int>::max(), int priority_lo = std::numeric_limits<int>::min());
    // Takes over the values of like-named entries of another set, priorities permitting.
    void copy_from(core_options const &that);

    // Parsing. Structural errors throw options_error_exception at once; value problems are
    // collected and thrown together at the end, after every good value has been stored.
    void parse_command_line(std::vector<std::string> const &args, int priority, bool ignore_unknown_options = false);
    void parse_ini_file(util::core_file &inifile, int priority, bool ignore_unknown_options = false,
                        bool always_override = false);

    // Writing. With diff, options whose unsubstituted value equals the one in diff are left out.
    std::string output_ini(core_options const *diff = nullptr) const;
    std::string output_help() const;

    // NONE returns, WARN and ERR throw the matching exception with the collected text.
    static void throw_options_exception_if_appropriate(condition_type condition, std::ostringstream &messages);

protected:
    // Called each time a word has been added to command_arguments().
    virtual void command_argument_processed() {}

private:
    entry &entry_for_change(std::string_view name);
    void add_to_entry_map(entry::shared_ptr const &newentry);
    void do_set_value(entry &curentry, std::string_view data, int priority, std::ostream &error_stream,
                      condition_type &condition, bool perform_substitutions);

    // What a name leads to: the weak pointer hands out owners, the address serves reads without
    // touching reference counts. Removing an entry erases all of its names, so every address in
    // the map belongs to an entry that m_entries still owns.
    struct entry_ref
    {
        entry::weak_ptr owner;
        entry *address;
    };

    entry *find_entry(std::string_view name) const noexcept;

    std::vector<entry::shared_ptr> m_entries;
    std::unordered_map<std::string_view, entry_ref> m_entrymap;
    std::string m_command;
    std::vector<std::string> m_command_arguments;
};

// One row of a constant option table; the table ends with the first row that has no name and
// is not a header.
struct options_entry
{
    char const *name;     // "name;alias(min-max)", null for headers and the end row
    char const *defvalue; // null is the empty text
    core_options::option_type type;
    char const *description; // help text, or a header's title; must outlive the set
};

#endif
