// The emulator's option set: the core table every host builds on.
#ifndef ZELK_EMU_EMUOPTS_H
#define ZELK_EMU_EMUOPTS_H

#include "lib/util/options.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class device_image_interface;
class device_slot_interface;
class emu_options;

// Who set an option: a value is taken only at a priority at least that of the current one.
enum option_priority : int
{
    OPTION_PRIORITY_PLUGIN_INI = 100, // plugin.ini, read into its own set
    OPTION_PRIORITY_MAIN_INI = 101,   // the program's own INI file
    OPTION_PRIORITY_DEBUG_INI = 102,
    OPTION_PRIORITY_ORIENTATION_INI = 103,
    OPTION_PRIORITY_SYSTYPE_INI = 104,
    OPTION_PRIORITY_SCREEN_INI = 105,
    OPTION_PRIORITY_SOURCE_INI = 106,
    OPTION_PRIORITY_GPARENT_INI = 107,
    OPTION_PRIORITY_PARENT_INI = 108,
    OPTION_PRIORITY_DRIVER_INI = 109,
    OPTION_PRIORITY_INI_HIGHEST = 110, // above everything an INI file can set
    OPTION_PRIORITY_CMDLINE = 151
};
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

    // "card" or "card,bios=name"; only the first ",bios=" splits. Pinning raises the entry to
    // the highest priority, so that later writes from INI files cannot undo a software's card.
    // A change of the card in force re-derives the host's slot and image options.
    void specify(std::string &&text, bool pin = false);
    void specify(std::string_view text, bool pin = false);
    // Freezes the card in force as the user's choice, so nothing is re-derived.
    void set_bios(std::string &&text);
    void set_default_card_software(std::string &&text);

    // The engine's entry for this slot; the option keeps only a weak reference.
    std::shared_ptr<core_options::entry> setup_option_entry(char const *name);
    // The entry, while the engine still holds it.
    std::shared_ptr<core_options::entry> option_entry() const noexcept { return m_entry.lock(); }

private:
    void possibly_changed(std::string const &old_value);

    emu_options &m_host;
    bool m_specified = false;
    std::string m_specified_value;
    std::string m_specified_bios;
    std::string m_default_card_software;
    std::string m_default_value;
    std::weak_ptr<core_options::entry> m_entry;
};

// What is mounted on one image device of the selected system: a path, or a software reference
// "list:software:part".
class image_option
{
public:
    image_option(emu_options &host, std::string &&canonical_instance_name);

    image_option(image_option const &) = delete;
    image_option &operator=(image_option const &) = delete;

    std::string const &value() const noexcept { return m_value; }
    std::string const &canonical_instance_name() const noexcept { return m_canonical_instance_name; }

    // A new text re-evaluates the slots' default cards; pinning raises the entry's priority
    // even when the text stays.
    void specify(std::string &&value, bool pin = false);
    void specify(std::string_view value, bool pin = false);

    std::shared_ptr<core_options::entry> setup_option_entry(std::vector<std::string> &&names);
    std::shared_ptr<core_options::entry> option_entry() const noexcept { return m_entry.lock(); }

private:
    emu_options &m_host;
    std::string m_canonical_instance_name;
    std::string m_value;
    std::weak_ptr<core_options::entry> m_entry;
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

    enum ui_option : int
    {
        UI_MODE_CABINET = 0,
        UI_MODE_SIMPLE = 1
    };

    // What a software name means for the selected system: slot choices, default cards per
    // slot, and software references per image instance name.
    struct software_options
    {
        std::unordered_map<std::string, std::string> slot;
        std::unordered_map<std::string, std::string> slot_defaults;
        std::unordered_map<std::string, std::string> image;
    };

    // The most add/remove passes, default-card walks and nested re-derivations one change may
    // take before the selection is declared unsettled.
    static constexpr int MAX_DERIVATION_PASSES = 16;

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

    // Values of options read often, kept current by value-changed handlers.
    int coin_impulse() const noexcept { return m_coin_impulse; }
    bool joystick_contradictory() const noexcept { return m_joystick_contradictory; }
    bool sleep() const noexcept { return m_sleep; }
    bool refresh_speed() const noexcept { return m_refresh_speed; }
    ui_option ui_mode() const noexcept { return m_ui_mode; }

    // Selects the system a name (or a file path, whose base name counts) names, or none for the
    // empty text; throws options_error_exception for a name the driver list lacks.
    void set_system_name(std::string &&name);
    void set_system_name(std::string const &name) { set_system_name(std::string(name)); }

    // Mounts a software's parts, follows their requirements and sets the slots' default cards.
    // Throws options_error_exception or emu_fatalerror; the name is kept only after success.
    void set_software(std::string &&name);
    // Works out what a software name means without changing anything.
    software_options evaluate_initial_softlist_options(std::string const &identifier);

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

    // Image options by instance name; the device must exist.
    ::image_option &image_option(std::string_view instance_name);
    ::image_option const &image_option(std::string_view instance_name) const;
    ::image_option *find_image_option(std::string_view instance_name);
    std::map<std::string, std::unique_ptr<::image_option>, std::less<>> const &image_options() const noexcept
    {
        return m_image_options_canonical;
    }

    // Gives the slot an option with the slot's default card when it has none yet; an option
    // already there keeps the user's choice. True when an option was added. For callers that
    // derive options from a configuration of their own without selecting a system.
    bool add_slot_option(device_slot_interface const &slot);

    // Derivation of the slot and image options from the selected system's device tree.
    bool add_and_remove_slot_options();
    bool add_and_remove_image_options();
    void update_slot_and_image_options();
    void reevaluate_default_card_software();
    std::string get_default_card_software(device_slot_interface &slot);

    // The core table: the two plain-word slots, then every core option under its header.
    static options_entry const s_option_entries[];
    // The names of the options read in more than one file, in table order.
    static constexpr char const *OPTION_READCONFIG = "readconfig";
    static constexpr char const *OPTION_ROMPATH = "rompath";
    static constexpr char const *OPTION_HASHPATH = "hashpath";
    static constexpr char const *OPTION_SAMPLEPATH = "samplepath";
    static constexpr char const *OPTION_ARTPATH = "artpath";
    static constexpr char const *OPTION_INIPATH = "inipath";
    static constexpr char const *OPTION_FONTPATH = "fontpath";
    static constexpr char const *OPTION_CROSSHAIRPATH = "crosshairpath";
    static constexpr char const *OPTION_PLUGINSPATH = "pluginspath";
    static constexpr char const *OPTION_LANGUAGEPATH = "languagepath";
    static constexpr char const *OPTION_NVRAM_DIRECTORY = "nvram_directory";
    static constexpr char const *OPTION_STATE_DIRECTORY = "state_directory";
    static constexpr char const *OPTION_SNAPSHOT_DIRECTORY = "snapshot_directory";
    static constexpr char const *OPTION_WAVWRITE = "wavwrite";
    static constexpr char const *OPTION_SNAPNAME = "snapname";
    static constexpr char const *OPTION_SNAPSIZE = "snapsize";
    static constexpr char const *OPTION_STATENAME = "statename";
    static constexpr char const *OPTION_SECONDS_TO_RUN = "seconds_to_run";
    static constexpr char const *OPTION_THROTTLE = "throttle";
    static constexpr char const *OPTION_SLEEP = "sleep";
    static constexpr char const *OPTION_KEEPASPECT = "keepaspect";
    static constexpr char const *OPTION_PAUSE_BRIGHTNESS = "pause_brightness";
    static constexpr char const *OPTION_SAMPLERATE = "samplerate";
    static constexpr char const *OPTION_SAMPLES = "samples";
    static constexpr char const *OPTION_VOLUME = "volume";
    static constexpr char const *OPTION_COMPRESSOR = "compressor";
    static constexpr char const *OPTION_SPEAKER_REPORT = "speaker_report";
    static constexpr char const *OPTION_MOUSE = "mouse";
    static constexpr char const *OPTION_LIGHTGUN = "lightgun";
    static constexpr char const *OPTION_JOYSTICK_MAP = "joystick_map";
    static constexpr char const *OPTION_VERBOSE = "verbose";
    static constexpr char const *OPTION_LOG = "log";
    static constexpr char const *OPTION_OSLOG = "oslog";
    static constexpr char const *OPTION_DEBUG = "debug";
    static constexpr char const *OPTION_DRC_USE_C = "drc_use_c";
    static constexpr char const *OPTION_BIOS = "bios";
    static constexpr char const *OPTION_CHEAT = "cheat";
    static constexpr char const *OPTION_UIFONT = "uifont";
    static constexpr char const *OPTION_LANGUAGE = "language";
    static constexpr char const *OPTION_NVRAM_SAVE = "nvram_save";
    static constexpr char const *OPTION_PLUGINS = "plugins";

protected:
    void command_argument_processed() override;

private:
    void check_derivation_bound(int passes) const;

    option_support m_support;
    game_driver const *m_system = nullptr;
    std::string m_attempted_system_name;
    std::string m_software_name;
    std::map<std::string, std::unique_ptr<::slot_option>, std::less<>> m_slot_options;
    std::map<std::string, std::unique_ptr<::image_option>, std::less<>> m_image_options_canonical;
    std::map<std::string, ::image_option *, std::less<>> m_image_options;
    int m_derivation_depth = 0;

    int m_coin_impulse = 0;
    bool m_joystick_contradictory = false;
    bool m_sleep = true;
    bool m_refresh_speed = false;
    ui_option m_ui_mode = UI_MODE_CABINET;
};

#endif
