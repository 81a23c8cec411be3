// The emulator's option set: the core table every host builds on.
#ifndef ZELK_EMU_EMUOPTS_H
#define ZELK_EMU_EMUOPTS_H

#include "options.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

class device_slot_interface;
class emu_options;
class game_driver;

// The card chosen for one slot of the selected system, and the BIOS of that card. A slot is
// named by its device's full tag without the leading colon.
class slot_option
{
public:
    // A null default means the slot has no default card.
    slot_option(emu_options &host, char const *default_value);

    slot_option(slot_option const &) = delete;
    slot_option &operator=(slot_option const &) = delete;

    // The card in force: the user's choice when there is one (an empty choice is no card,
    // whatever the default), else the card the mounted media asked for, else the default.
    std::string const &value() const noexcept;
    // The user's choice with its BIOS, as it would be written back; empty when unspecified.
    std::string specified_value() const;
    bool specified() const noexcept { return m_specified; }
    std::string const &specified_bios() const noexcept { return m_specified_bios; }
    std::string const &default_card_software() const noexcept { return m_default_card_software; }
    std::string const &default_value() const noexcept { return m_default_value; }

    // "card" or "card,bios=name"; only the first ",bios=" splits.
    void specify(std::string &&text);
    void specify(std::string_view text);

private:
    emu_options &m_host;
    bool m_specified = false;
    std::string m_specified_value;
    std::string m_specified_bios;
    std::string m_default_card_software;
    std::string m_default_value;
};

class emu_options : public core_options
{
public:
    // How much of a selected system the set follows: the program's main set follows everything,
    // the early pass that only finds the system and its hash path stops at the system, and the
    // writer of the main INI file needs neither.
    enum option_support : int
    {
        SUPPORT_FULL = 0,
        SUPPORT_SYSTEM = 1,
        SUPPORT_GENERAL = 2
    };

    explicit emu_options(option_support support = SUPPORT_FULL);
    ~emu_options() override;

    option_support support() const noexcept { return m_support; }

    // The selected system, or null.
    game_driver const *system() const noexcept { return m_system; }
    // The selected system's short name; empty when none is selected.
    char const *system_name() const noexcept;
    // The name last given to set_system_name, even when it named no system.
    std::string const &attempted_system_name() const noexcept { return m_attempted_system_name; }
    std::string const &software_name() const noexcept { return m_software_name; }

    // Selects the system a name (or a file path, whose base name counts) names, or none for the
    // empty text; throws options_error_exception for a name the driver list lacks.
    void set_system_name(std::string &&name);
    void set_system_name(std::string const &name) { set_system_name(std::string(name)); }

    // Slot options of the selected system, by slot name.
    ::slot_option *find_slot_option(std::string_view name);
    ::slot_option const *find_slot_option(std::string_view name) const;
    // The slot must exist: callers name only slots of the current device tree.
    ::slot_option &slot_option(std::string_view name);
    ::slot_option const &slot_option(std::string_view name) const;
    std::map<std::string, std::unique_ptr<::slot_option>, std::less<>> const &slot_options() const noexcept
    {
        return m_slot_options;
    }

    // Gives the slot an option with the slot's default card when it has none yet; an option
    // already there keeps the user's choice. True when an option was added.
    bool add_slot_option(device_slot_interface const &slot);

    // The core table: the two plain-word slots, then every core option under its header.
    static options_entry const s_option_entries[];

private:
    option_support m_support;
    game_driver const *m_system = nullptr;
    std::string m_attempted_system_name;
    std::string m_software_name;
    std::map<std::string, std::unique_ptr<::slot_option>, std::less<>> m_slot_options;
};

#endif
