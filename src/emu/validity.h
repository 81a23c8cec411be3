// The validity checker: listens to the output channels while a system's configuration is
// checked, counting and collecting the errors and warnings of each item under test.
#ifndef ZELK_EMU_VALIDITY_H
#define ZELK_EMU_VALIDITY_H

#include "osdoutput.h"

#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>

class device_t;
class emu_options;
class game_driver;

class validity_checker : public osd_output
{
public:
    validity_checker();
    // Quick mode is the check made before a system runs; full mode is the front end's
    // validation. Verbose messages are collected only when "verbose" is on.
    validity_checker(emu_options &options, bool quick);
    ~validity_checker() override;

    // Errors and warnings printed while the checker is on the output stack.
    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override;

    // Puts the checker on the output stack for one item, named in front of its messages; the
    // destructor takes it off again.
    class item_scope
    {
    public:
        item_scope(validity_checker &checker, std::string prefix);
        ~item_scope();
        item_scope(item_scope const &) = delete;
        item_scope &operator=(item_scope const &) = delete;

    private:
        validity_checker &m_checker;
    };

    int errors() const noexcept { return m_errors; }
    int warnings() const noexcept { return m_warnings; }
    // The collected texts of the current item, each message after the item's prefix.
    std::string const &error_text() const noexcept { return m_error_text; }
    std::string const &warning_text() const noexcept { return m_warning_text; }

    // Full tags of the I/O ports built for the devices checked so far.
    std::unordered_set<std::string> const &ioport_set() const noexcept { return m_ioport_set; }
    void add_ioport(std::string tag) { m_ioport_set.insert(std::move(tag)); }

    // Checks every listed system from the same source as this one, printing what it finds;
    // true when nothing was wrong.
    bool check_shared_source(game_driver const &driver);
    // The full check: every listed system whose short name fits the pattern (null: all but the
    // internal ones). Throws exit code 5 when a pattern fits nothing; true without errors and
    // warnings.
    bool check_all_matching(char const *pattern);
    // Builds one system's configuration from default option values and runs every device's
    // own check; reports the system's findings as one block.
    void validate_one(game_driver const &driver);
    // Whether messages of the verbose channel are collected and reported.
    void set_verbose(bool verbose) noexcept { m_verbose = verbose; }
    // Reports a malformed tag on the error channel: a reserved generic name, upper case,
    // spaces, characters outside the tag alphabet, or no name at all.
    void validate_tag(char const *tag);

    bool quick_mode() const noexcept { return m_quick; }
    // True the first time a key is given: things named by several systems are checked once.
    bool check_once(std::string key) { return m_checked_keys.insert(std::move(key)).second; }
    std::string const &verbose_text() const noexcept { return m_verbose_text; }

    // Puts the checker on the output stack, and takes it off again.
    void validate_begin();
    void validate_end();

    // Set while the card devices of slot options are checked.
    bool validate_all() const noexcept { return m_checking_card; }
    void set_checking_card(bool checking) noexcept { m_checking_card = checking; }

private:
    // "<type> device '<tag>': " for the device under check, unless it is the root.
    void build_output_prefix(std::ostream &out) const;
    std::string prefixed(util::detail::format_argument_pack<std::ostream> const &args) const;
    // "<header>:\n   <text>\n" past the checker, every further line indented by three spaces.
    void output_indented_errors(std::string &text, char const *header);
    template <typename... Params> void output_via_next(osd_output_channel channel, char const *format, Params const &...args);

    std::unique_ptr<emu_options> m_own_options;
    device_t const *m_device_in_check = nullptr;
    int m_errors = 0;
    int m_warnings = 0;
    std::string m_prefix;
    std::string m_error_text;
    std::string m_warning_text;
    std::string m_verbose_text;
    std::unordered_set<std::string> m_ioport_set;
    std::unordered_set<std::string> m_checked_keys;
    bool m_checking_card = false;
    bool m_quick = false;
    bool m_verbose = false;
};

#endif
