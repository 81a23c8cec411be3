// The validity checker: proves the static description of systems and devices consistent
// without running a machine. For each system it builds the configuration from default option
// values, walks it, and reports every inconsistency of the system record, its ROM definitions,
// input ports, devices and selectable slot cards; the full check also runs the framework's
// self-tests and checks every registered device type.
//
// Checks report by printing: while a check runs the checker is on top of the output stack and
// counts every error and warning, collecting each behind the name of the device and input port
// in check. A system's findings are printed as one block after its checks; nothing is printed
// for a system without findings.
#ifndef ZELK_EMU_VALIDITY_H
#define ZELK_EMU_VALIDITY_H

#include "lib/osdcore/osdoutput.h"

#include "lib/util/coretypes.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class device_t;
class device_slot_interface;
class emu_options;
class game_driver;
class ioport_condition;
class ioport_field;
class machine_config;

namespace emu::detail
{
class device_type_impl_base;
}

class validity_checker : public osd_output
{
public:
    // One of the self-tests the full check runs first; it reports by printing errors.
    struct self_test
    {
        char const *name;
        std::function<void()> run;
    };

    // No options read: quick mode and verbose output off.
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

    // Counts since the last validate_begin.
    int errors() const noexcept { return m_errors; }
    int warnings() const noexcept { return m_warnings; }
    // The collected texts of the current item, each message after its prefix.
    std::string const &error_text() const noexcept { return m_error_text; }
    std::string const &warning_text() const noexcept { return m_warning_text; }
    std::string const &verbose_text() const noexcept { return m_verbose_text; }

    // One system.
    void check_driver(game_driver const &driver);
    // Every listed system from the same source file as this one; true without new errors.
    bool check_shared_source(game_driver const &driver);
    // The full check: the self-tests, every listed system whose short name fits the pattern
    // (null: all but the internal ones, then every registered device type). Throws exit code 5
    // when a pattern fits nothing; true without errors and warnings.
    bool check_all_matching(char const *pattern);

    // The self-tests check_all_matching runs, in their order.
    static std::vector<self_test> default_self_tests();
    void set_self_tests(std::vector<self_test> tests) { m_self_tests = std::move(tests); }

    // Puts the checker on the output stack and clears the tables of a run; false when the
    // stack had no room, so that nothing would be captured.
    bool validate_begin();
    void validate_end();
    // Builds one system's configuration from default option values, runs every check on it and
    // reports the system's findings as one block.
    void validate_one(game_driver const &driver);
    // Whether messages of the verbose channel are collected and reported.
    void set_verbose(bool verbose) noexcept { m_verbose = verbose; }

    // For the devices' own checks and the object finders.
    // Reports a malformed tag: a reserved generic name, upper case, a space or a character
    // outside the tag alphabet, or an empty last element. A null tag is the empty tag.
    void validate_tag(char const *tag);
    // Whether a port of that full tag was built for the system so far.
    bool port_tag_exists(std::string const &full_tag) const { return m_port_tags.count(full_tag) != 0; }
    void add_port_tag(std::string full_tag) { m_port_tags.insert(std::move(full_tag)); }
    // True while a slot card outside the system's default configuration is checked: its ports
    // are never built, so finders take every port as present.
    bool in_card_check() const noexcept { return m_in_card_check; }
    void set_in_card_check(bool checking) noexcept { m_in_card_check = checking; }
    bool quick_mode() const noexcept { return m_quick_mode; }
    // True the first time a key is given: things named by several systems are checked once.
    bool check_once(std::string key) { return m_checked_keys.insert(std::move(key)).second; }

    // The checks of one system, in the order validate_one runs them (validity_driver.cpp,
    // validity_inputs.cpp, validity_devices.cpp).
    void validate_driver(device_t &root);
    void validate_roms(device_t &root);
    void validate_inputs(device_t &root);
    void validate_devices(machine_config &config);
    // One device of every registered type, with its own summary block.
    void validate_device_types();

    // The self-tests (validity_selftest.cpp); each prints one "Error testing " line per failed
    // check and nothing when everything is right.
    static void validate_inlines();
    static void validate_rgb();
    static void validate_delegates_mfp();
    static void validate_delegates_latebind();
    static void validate_delegates_functoid();

private:
    // "<type> device '<tag>': " for the device in check unless it is the root, then
    // "ioport '<tag>': " for the port in check.
    void build_output_prefix(std::ostream &out) const;
    std::string prefixed(util::detail::format_argument_pack<std::ostream> const &args) const;
    // "<header>:\n   <text>\n" past the checker, every further line indented by three spaces.
    void output_indented_errors(std::string &text, char const *header);
    template <typename... Params>
    void output_via_next(osd_output_channel channel, char const *format, Params const &...args)
    {
        chain_output(channel, util::detail::bind_format_arguments<std::ostream>(format, args...));
    }
    // The counts and blocks of one item, when it added any.
    void output_summary(int errors_before, int warnings_before);
    void clear_collected() noexcept;

    // validity_inputs.cpp
    void validate_analog_input_field(ioport_field const &field);
    void validate_dip_settings(ioport_field const &field);
    void validate_condition(ioport_condition const &condition, device_t &device);
    u64 default_string_index(char const *name) const;

    // validity_devices.cpp
    void validate_slot_cards(machine_config &config, device_t &owner, device_slot_interface const &slot);
    struct type_names;
    void validate_device_type(machine_config &config, emu::detail::device_type_impl_base const &type,
                              std::string const &display_name, std::string const &display, type_names &names);

    std::unique_ptr<emu_options> m_own_options; // never parsed: default values only
    int m_errors = 0;
    int m_warnings = 0;
    bool m_verbose = false;
    std::string m_prefix; // of an item_scope
    std::string m_error_text;
    std::string m_warning_text;
    std::string m_verbose_text;
    // Across one run, from validate_begin to the next.
    std::unordered_map<std::string, game_driver const *> m_driver_names;
    std::unordered_map<std::string, game_driver const *> m_driver_descriptions;
    // For the checker's life: the text of each default input string to its index.
    std::unordered_map<std::string, u64> m_default_strings;
    game_driver const *m_driver_in_check = nullptr;
    device_t const *m_device_in_check = nullptr;
    char const *m_port_in_check = nullptr;
    // Per system.
    std::unordered_set<std::string> m_region_tags;
    std::unordered_set<std::string> m_port_tags;
    // Across one run.
    std::unordered_set<std::string> m_checked_keys;
    std::unordered_set<std::string> m_checked_cards;
    bool m_in_card_check = false;
    bool m_quick_mode = false;
    std::vector<self_test> m_self_tests;
};

#endif
