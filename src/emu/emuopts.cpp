/*
 * Keeps the emulator's options in step with the selected system. A fixed table supplies the
 * general options, while slot and image options are derived from the system's machine
 * configuration and come and go with it. Writing a slot or image entry goes through its option
 * object, which calls back into the host: a changed card derives the options again, a changed
 * image asks the slots for their default cards again, and the two steps may call each other until
 * nothing changes. A software name is resolved through the system's software lists into
 * assignments that take the same path, so the system must be selected first.
 */
#include "emuopts.h"

#include "device.h"
#include "diimage.h"
#include "dislot.h"
#include "drivenum.h"
#include "emucore.h"
#include "gamedrv.h"
#include "hashfile.h"
#include "mconfig.h"
#include "softlist.h"
#include "softlist_dev.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/util/hash.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <set>
#include <stdexcept>

namespace
{
using ot = core_options::option_type;

// The entries the option set makes for itself: string entries without default, range or
// description, never reverted. Options pin them to the top priority through pin().
class special_option_entry : public core_options::entry
{
public:
    using entry::entry;

    // No default, but listings that walk every entry still ask.
    std::string const &default_value() const noexcept override
    {
        // The method returns a reference, so the empty string has to outlive the call.
        static std::string const none;
        return none;
    }
    // No range: the empty texts a table row without one has.
    char const *minimum() const noexcept override { return ""; }
    char const *maximum() const noexcept override { return ""; }

    void pin() noexcept { set_priority(255); }
};

// Fixed slots and images that users cannot load have no entry, so an empty pointer is normal here
// and the pin is skipped. The cast holds because both setup_option_entry methods create classes
// derived from special_option_entry.
void pin_entry(std::weak_ptr<core_options::entry> const &entry) noexcept
{
    if (auto const held = entry.lock())
        static_cast<special_option_entry &>(*held).pin();
}

// The first plain word of a command line: writing it selects the system, reading it gives the
// selected system's name.
class system_name_option_entry : public special_option_entry
{
public:
    // The name has to match the engine's name for its first plain word; only then does the table
    // row for that word find this entry already in place.
    explicit system_name_option_entry(emu_options &host) : special_option_entry("<UNADORNED0>"), m_host(host) {}

    // Asks the host each time, so the answer follows the selection even when it was made by a
    // command argument and not through this entry.
    char const *value() const noexcept override { return m_host.system_name(); }

protected:
    // An unknown system makes the host throw, and the exception passes through to whoever wrote
    // the option.
    void internal_set_value(std::string &&newvalue, bool) override { m_host.set_system_name(std::move(newvalue)); }

private:
    emu_options &m_host;
};

// The second plain word: writing it applies a software name. It reports no value, so it never
// reaches an INI file.
class software_name_option_entry : public special_option_entry
{
public:
    explicit software_name_option_entry(emu_options &host) : special_option_entry("<UNADORNED1>"), m_host(host) {}

protected:
    // The host throws if a name is given while no system is selected, so on a command line the
    // system has to come before the software.
    void internal_set_value(std::string &&newvalue, bool) override { m_host.set_software(std::move(newvalue)); }

private:
    emu_options &m_host;
};

// Stands for one slot in the option engine. It refers to its slot_option directly, so it must
// leave the engine before that option is destroyed, as add_and_remove_slot_options takes care to
// do.
class slot_option_entry : public special_option_entry
{
public:
    slot_option_entry(char const *name, slot_option &option) : special_option_entry(name), m_option(option) {}

    // Unspecified slots report nothing; the text handed out stays valid until the next call.
    char const *value() const noexcept override
    {
        if (!m_option.specified())
            return nullptr;
        // specified_value returns a temporary, whose text would be gone before the caller could
        // read it, so the member holds on to it.
        m_temp = m_option.specified_value();
        return m_temp.c_str();
    }

protected:
    // Writes through the engine are not pinned here; set_software is the caller that asks for a
    // pin.
    void internal_set_value(std::string &&newvalue, bool) override { m_option.specify(std::move(newvalue), false); }

private:
    slot_option &m_option;
    mutable std::string m_temp;
};

// Stands for one image device in the option engine, under several names at once. As with slots,
// the entry has to be removed before its image_option goes.
class image_option_entry : public special_option_entry
{
public:
    image_option_entry(std::vector<std::string> &&names, image_option &option)
        : special_option_entry(std::move(names)), m_option(option)
    {
    }

    // Unlike a slot entry, this one never answers null, so an image without a file cannot be told
    // from one set to an empty path.
    char const *value() const noexcept override { return m_option.value().c_str(); }

protected:
    void internal_set_value(std::string &&newvalue, bool) override { m_option.specify(std::move(newvalue), false); }

private:
    image_option &m_option;
};

// The default-card hook's view of an image's entry in the hash files: the hashes of the file the
// hook opened, looked up along "hashpath" for the system of the image's configuration.
get_default_card_software_hook::extrainfo_func default_card_extrainfo(emu_options const &options,
                                                                      device_image_interface &image)
{
    // The lambda keeps references to both arguments, so it must not outlive the machine
    // configuration that the image belongs to. get_default_card_software uses it within a single
    // call, while that configuration is still alive.
    return [&options, &image](util::core_file &file, std::string &extrainfo)
    {
        util::hash_collection const hashes = image.calculate_hash_on_file(file);
        return hashfile_extrainfo(options.value(emu_options::OPTION_HASHPATH), image.device().mconfig().gamedrv(),
                                  hashes, extrainfo);
    };
}

// Counts the nesting of re-derivations for the duration of one.
class depth_guard
{
public:
    // The destructor lowers the count on exceptions too. That matters because a refused card
    // throws out of the middle of a derivation, and a count left too high would make later
    // derivations hit the bound early.
    explicit depth_guard(int &depth) noexcept : m_depth(depth) { ++m_depth; }
    ~depth_guard() { --m_depth; }
    // A copy would lower the counter a second time when destroyed.
    depth_guard(depth_guard const &) = delete;
    depth_guard &operator=(depth_guard const &) = delete;

private:
    int &m_depth;
};
} // namespace

// The first two rows take the names of the option engine's first two plain-word slots, so that
// the system and software names given as plain words land here. Those names live in the
// engine's library, so these two rows are filled when the program starts, before main.
options_entry const emu_options::s_option_entries[] = {
    {core_options::s_option_unadorned[0], nullptr, ot::STRING, nullptr},
    {core_options::s_option_unadorned[1], nullptr, ot::STRING, nullptr},

    {nullptr, nullptr, ot::HEADER, "CORE CONFIGURATION OPTIONS"},
    {"readconfig;rc", "1", ot::BOOLEAN, "enable loading of configuration files"},
    {"writeconfig;wc", "0", ot::BOOLEAN, "write configuration to (driver).ini on exit"},
    {nullptr, nullptr, ot::HEADER, "CORE SEARCH PATH OPTIONS"},
    {"homepath", ".", ot::PATH, "path to base folder for plugin data (read/write)"},
    {"rompath;rp;biospath;bp", "roms", ot::MULTIPATH, "path to ROM sets and hard disk images"},
    {"hashpath;hash_directory;hash", "hash", ot::MULTIPATH, "path to software definition files"},
    {"samplepath;sp", "samples", ot::MULTIPATH, "path to audio sample sets"},
    {"artpath", "artwork", ot::MULTIPATH, "path to artwork files"},
    {"ctrlrpath", "ctrlr", ot::MULTIPATH, "path to controller definitions"},
    {"inipath", ".;ini;ini/presets", ot::MULTIPATH, "path to ini files"},
    {"fontpath", ".", ot::MULTIPATH, "path to font files"},
    {"cheatpath", "cheat", ot::MULTIPATH, "path to cheat files"},
    {"crosshairpath", "crosshair", ot::MULTIPATH, "path to crosshair files"},
    {"pluginspath", "plugins", ot::MULTIPATH, "path to plugin files"},
    {"languagepath", "language", ot::MULTIPATH, "path to UI translation files"},
    {"swpath", "software", ot::MULTIPATH, "path to loose software"},
    {nullptr, nullptr, ot::HEADER, "CORE OUTPUT DIRECTORY OPTIONS"},
    {"cfg_directory", "cfg", ot::PATH, "directory to save configurations"},
    {"nvram_directory", "nvram", ot::PATH, "directory to save NVRAM contents"},
    {"input_directory", "inp", ot::PATH, "directory to save input device logs"},
    {"state_directory", "sta", ot::PATH, "directory to save states"},
    {"snapshot_directory", "snap", ot::PATH, "directory to save/load screenshots"},
    {"diff_directory", "diff", ot::PATH, "directory to save hard drive image difference files"},
    {"comment_directory", "comments", ot::PATH, "directory to save debugger comments"},
    {"share_directory", "share", ot::PATH, "directory to share with emulated machines"},
    {nullptr, nullptr, ot::HEADER, "CORE STATE/PLAYBACK OPTIONS"},
    {"state", nullptr, ot::STRING, "saved state to load"},
    {"autosave", "0", ot::BOOLEAN, "automatically restore state on start and save on exit for supported systems"},
    {"rewind", "0", ot::BOOLEAN, "enable rewind savestates"},
    {"rewind_capacity(1-2048)", "100", ot::INTEGER, "rewind buffer size in megabytes"},
    {"playback;pb", nullptr, ot::STRING, "playback an input file"},
    {"record;rec", nullptr, ot::STRING, "record an input file"},
    {"exit_after_playback", "0", ot::BOOLEAN, "close the program at the end of playback"},
    {"mngwrite", nullptr, ot::PATH, "optional filename to write a MNG movie of the current session"},
    {"aviwrite", nullptr, ot::PATH, "optional filename to write an AVI movie of the current session"},
    {"wavwrite", nullptr, ot::PATH, "optional filename to write a WAV file of the current session"},
    {"snapname", "%g/%i", ot::STRING, "override of the default snapshot/movie naming; %g == gamename, %i == index"},
    {"snapsize", "auto", ot::STRING,
     "specify snapshot/movie resolution (<width>x<height>) or 'auto' to use minimal size "},
    {"snapview", "auto", ot::STRING,
     "snapshot/movie view - 'auto' for default, or 'native' for per-screen pixel-aspect views"},
    {"snapbilinear", "1", ot::BOOLEAN, "specify if the snapshot/movie should have bilinear filtering applied"},
    {"statename", "%g", ot::STRING, "override of the default state subfolder naming; %g == gamename"},
    {"burnin", "0", ot::BOOLEAN, "create burn-in snapshots for each screen"},
    {nullptr, nullptr, ot::HEADER, "CORE PERFORMANCE OPTIONS"},
    {"autoframeskip;afs", "0", ot::BOOLEAN, "enable automatic frameskip adjustment to maintain emulation speed"},
    {"frameskip;fs(0-10)", "0", ot::INTEGER, "set frameskip to fixed value, 0-10 (upper limit with autoframeskip)"},
    {"seconds_to_run;str", "0", ot::INTEGER, "number of emulated seconds to run before automatically exiting"},
    {"throttle", "1", ot::BOOLEAN, "throttle emulation to keep system running in sync with real time"},
    {"sleep", "1", ot::BOOLEAN, "enable sleeping, which gives time back to other applications when idle"},
    {"speed(0.01-100)", "1.0", ot::FLOAT,
     "controls the speed of gameplay, relative to realtime; smaller numbers are slower"},
    {"refreshspeed;rs", "0", ot::BOOLEAN,
     "automatically adjust emulation speed to keep the emulated refresh rate slower than the host screen"},
    {"lowlatency;lolat", "0", ot::BOOLEAN, "draws new frame before throttling to reduce input latency"},
    {nullptr, nullptr, ot::HEADER, "CORE RENDER OPTIONS"},
    {"keepaspect;ka", "1", ot::BOOLEAN, "maintain aspect ratio when scaling to fill output screen/window"},
    {"unevenstretch;ues", "1", ot::BOOLEAN,
     "allow non-integer ratios when scaling to fill output screen/window horizontally or vertically"},
    {"unevenstretchx;uesx", "0", ot::BOOLEAN,
     "allow non-integer ratios when scaling to fill output screen/window horizontally"},
    {"unevenstretchy;uesy", "0", ot::BOOLEAN,
     "allow non-integer ratios when scaling to fill otuput screen/window vertially"},
    {"autostretchxy;asxy", "0", ot::BOOLEAN,
     "automatically apply -unevenstretchx/y based on source native orientation"},
    {"intoverscan;ios", "0", ot::BOOLEAN, "allow overscan on integer scaled targets"},
    {"intscalex;sx", "0", ot::INTEGER, "set horizontal integer scale factor"},
    {"intscaley;sy", "0", ot::INTEGER, "set vertical integer scale factor"},
    {nullptr, nullptr, ot::HEADER, "CORE ROTATION OPTIONS"},
    {"rotate", "1", ot::BOOLEAN, "rotate the game screen according to the game's orientation when needed"},
    {"ror", "0", ot::BOOLEAN, "rotate screen clockwise 90 degrees"},
    {"rol", "0", ot::BOOLEAN, "rotate screen counterclockwise 90 degrees"},
    {"autoror", "0", ot::BOOLEAN, "automatically rotate screen clockwise 90 degrees if vertical"},
    {"autorol", "0", ot::BOOLEAN, "automatically rotate screen counterclockwise 90 degrees if vertical"},
    {"flipx", "0", ot::BOOLEAN, "flip screen left-right"},
    {"flipy", "0", ot::BOOLEAN, "flip screen upside-down"},
    {nullptr, nullptr, ot::HEADER, "CORE ARTWORK OPTIONS"},
    {"artwork_crop;artcrop", "0", ot::BOOLEAN,
     "crop artwork so emulated screen image fills output screen/window in one axis"},
    {"fallback_artwork", nullptr, ot::STRING,
     "fallback artwork if no external artwork or internal driver layout defined"},
    {"override_artwork", nullptr, ot::STRING, "override artwork for external artwork and internal driver layout"},
    {nullptr, nullptr, ot::HEADER, "CORE SCREEN OPTIONS"},
    {"brightness(0.1-2.0)", "1.0", ot::FLOAT, "default game screen brightness correction"},
    {"contrast(0.1-2.0)", "1.0", ot::FLOAT, "default game screen contrast correction"},
    {"gamma(0.1-3.0)", "1.0", ot::FLOAT, "default game screen gamma correction"},
    {"pause_brightness(0.0-1.0)", "0.65", ot::FLOAT, "amount to scale the screen brightness when paused"},
    {"effect", "none", ot::STRING, "name of a PNG file to use for visual effects, or 'none'"},
    {nullptr, nullptr, ot::HEADER, "CORE VECTOR OPTIONS"},
    {"beam_width_min", "1.0", ot::FLOAT, "set vector beam width minimum"},
    {"beam_width_max", "1.0", ot::FLOAT, "set vector beam width maximum"},
    {"beam_dot_size", "1.0", ot::FLOAT, "set vector beam size for dots"},
    {"beam_intensity_weight", "0", ot::FLOAT, "set vector beam intensity weight "},
    {"flicker", "0", ot::FLOAT, "set vector flicker effect"},
    {nullptr, nullptr, ot::HEADER, "CORE SOUND OPTIONS"},
    {"samplerate;sr(1000-1000000)", "48000", ot::INTEGER, "set sound output sample rate"},
    {"samples", "1", ot::BOOLEAN, "enable the use of external samples if available"},
    {"volume;vol", "0", ot::INTEGER, "sound volume in decibels (-32 min, 0 max)"},
    {"compressor", "1", ot::BOOLEAN, "enable compressor for sound"},
    {"speaker_report(0-4)", "0", ot::INTEGER, "print report of speaker ouput maxima (0=none, or 1-4 for more detail)"},
    {nullptr, nullptr, ot::HEADER, "CORE INPUT OPTIONS"},
    {"coin_lockout;coinlock", "1", ot::BOOLEAN, "ignore coin inputs if coin lockout output is active"},
    {"ctrlr", nullptr, ot::STRING, "preconfigure for specified controller"},
    {"mouse", "0", ot::BOOLEAN, "enable mouse input"},
    {"joystick;joy", "1", ot::BOOLEAN, "enable joystick input"},
    {"lightgun;gun", "0", ot::BOOLEAN, "enable lightgun input"},
    {"multikeyboard;multikey", "0", ot::BOOLEAN, "enable separate input from each keyboard device (if present)"},
    {"multimouse", "0", ot::BOOLEAN, "enable separate input from each mouse device (if present)"},
    {"steadykey;steady", "0", ot::BOOLEAN, "enable steadykey support"},
    {"ui_active", "0", ot::BOOLEAN, "enable user interface on top of emulated keyboard (if present)"},
    {"offscreen_reload;reload", "0", ot::BOOLEAN, "convert lightgun button 2 into offscreen reload"},
    {"joystick_map;joymap", "auto", ot::STRING, "explicit joystick map, or auto to auto-select"},
    {"joystick_deadzone;joy_deadzone;jdz(0.00-1)", "0.3", ot::FLOAT,
     "center deadzone range for joystick where change is ignored (0.0 center, 1.0 end)"},
    {"joystick_saturation;joy_saturation;jsat(0.00-1)", "0.85", ot::FLOAT,
     "end of axis saturation range for joystick where change is ignored (0.0 center, 1.0 end)"},
    {"natural;nat", "0", ot::BOOLEAN, "specifies whether to use a natural keyboard or not"},
    {"joystick_contradictory;joy_contradictory", "0", ot::BOOLEAN,
     "enable contradictory direction digital joystick input at the same time"},
    {"coin_impulse", "0", ot::INTEGER, "set coin impulse time (n<0 disable impulse, n==0 obey driver, 0<n set time n)"},
    {nullptr, nullptr, ot::HEADER, "CORE INPUT AUTOMATIC ENABLE OPTIONS"},
    {"paddle_device;paddle", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a paddle control is present"},
    {"adstick_device;adstick", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if an analog joystick control is present"},
    {"pedal_device;pedal", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a pedal control is present"},
    {"dial_device;dial", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a dial control is present"},
    {"trackball_device;trackball", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a trackball control is present"},
    {"lightgun_device", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a lightgun control is present"},
    {"positional_device", "keyboard", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a positional control is present"},
    {"mouse_device", "mouse", ot::STRING,
     "enable (none|keyboard|mouse|lightgun|joystick) if a mouse control is present"},
    {nullptr, nullptr, ot::HEADER, "CORE DEBUGGING OPTIONS"},
    {"verbose;v", "0", ot::BOOLEAN, "display additional diagnostic information"},
    {"log", "0", ot::BOOLEAN, "generate an error.log file"},
    {"oslog", "0", ot::BOOLEAN, "output error.log data to system diagnostic output (debugger or standard error)"},
    {"debug;d", "0", ot::BOOLEAN, "enable/disable debugger"},
    {"update_in_pause", "0", ot::BOOLEAN, "keep calling video updates while in pause"},
    {"debugscript", nullptr, ot::PATH, "script for debugger"},
    {"debuglog", "0", ot::BOOLEAN, "write debug console output to debug.log"},
    {nullptr, nullptr, ot::HEADER, "CORE COMM OPTIONS"},
    {"comm_localhost", "0.0.0.0", ot::STRING, "local address to bind to"},
    {"comm_localport", "15112", ot::STRING, "local port to bind to"},
    {"comm_remotehost", "127.0.0.1", ot::STRING, "remote address to connect to"},
    {"comm_remoteport", "15112", ot::STRING, "remote port to connect to"},
    {"comm_framesync", "0", ot::BOOLEAN, "sync frames"},
    {nullptr, nullptr, ot::HEADER, "CORE MISC OPTIONS"},
    {"drc", "1", ot::BOOLEAN, "enable DRC CPU core if available"},
    {"drc_use_c", "0", ot::BOOLEAN, "force DRC to use C backend"},
    {"drc_log_uml", "0", ot::BOOLEAN, "write DRC UML disassembly log"},
    {"drc_log_native", "0", ot::BOOLEAN, "write DRC native disassembly log"},
    {"bios", nullptr, ot::STRING, "select the system BIOS to use"},
    {"cheat;c", "0", ot::BOOLEAN, "enable cheat subsystem"},
    {"skip_gameinfo", "0", ot::BOOLEAN, "skip displaying the system information screen at startup"},
    {"uifont", "default", ot::STRING, "specify a font to use"},
    {"ui", "cabinet", ot::STRING, "type of UI (simple|cabinet)"},
    {"ramsize;ram", nullptr, ot::STRING, "size of RAM (if supported by driver)"},
    {"confirm_quit", "0", ot::BOOLEAN, "ask for confirmation before exiting"},
    {"ui_mouse", "1", ot::BOOLEAN, "display UI mouse cursor"},
    {"language;lang", "", ot::STRING, "set UI display language"},
    {"nvram_save;nvwrite", "1", ot::BOOLEAN, "save NVRAM data on exit"},
    {nullptr, nullptr, ot::HEADER, "SCRIPTING OPTIONS"},
    {"autoboot_command;ab", nullptr, ot::STRING, "command to execute after machine boot"},
    {"autoboot_delay", "0", ot::INTEGER, "delay before executing autoboot command (seconds)"},
    {"autoboot_script;script", nullptr, ot::PATH, "Lua script to execute after machine boot"},
    {"console", "0", ot::BOOLEAN, "enable emulator Lua console"},
    {"plugins", "1", ot::BOOLEAN, "enable Lua plugin support"},
    {"plugin", nullptr, ot::STRING, "list of plugins to enable"},
    {"noplugin", nullptr, ot::STRING, "list of plugins to disable"},
    {nullptr, nullptr, ot::HEADER, "HTTP SERVER OPTIONS"},
    {"http", "0", ot::BOOLEAN, "enable HTTP server"},
    {"http_port", "8080", ot::INTEGER, "HTTP server port"},
    {"http_root", "web", ot::PATH, "HTTP server document root"},
    {nullptr, nullptr, ot::INVALID, nullptr}};

emu_options::emu_options(option_support support) : m_support(support)
{
    // Levels below SUPPORT_GENERAL can select a system. Only SUPPORT_FULL also accepts a software
    // name, and only there does set_system_name derive slot and image options.
    if (m_support < SUPPORT_GENERAL)
        add_entry(std::make_shared<system_name_option_entry>(*this));
    if (m_support == SUPPORT_FULL)
        add_entry(std::make_shared<software_name_option_entry>(*this));
    // Rows never replace entries already present, so an entry added first under a plain-word
    // slot's name keeps that slot; without one, both slots are plain text entries.
    add_entries(s_option_entries);

    // The handlers keep a converted copy of the value in a member and refresh it on each change.
    // They capture this, so the object has to stay at its address once it is constructed.
    set_value_changed_handler("coin_impulse", [this](char const *) { m_coin_impulse = int_value("coin_impulse"); });
    set_value_changed_handler("joystick_contradictory", [this](char const *)
                              { m_joystick_contradictory = int_value("joystick_contradictory") != 0; });
    set_value_changed_handler(OPTION_SLEEP, [this](char const *) { m_sleep = int_value(OPTION_SLEEP) != 0; });
    set_value_changed_handler("refreshspeed",
                              [this](char const *) { m_refresh_speed = int_value("refreshspeed") != 0; });
    // Only the exact text "simple" selects the simple mode; null and other texts fall back to the
    // cabinet mode.
    set_value_changed_handler(
        "ui", [this](char const *value)
        { m_ui_mode = (value && !std::strcmp(value, "simple")) ? UI_MODE_SIMPLE : UI_MODE_CABINET; });
}

emu_options::~emu_options()
{
    // The options go before the engine's entries, which refer to them but are not used again.
    m_image_options.clear();
    // The map by instance name holds plain pointers into this one, so it is emptied before the
    // options it points at are destroyed.
    m_image_options_canonical.clear();
    m_slot_options.clear();
}

::slot_option *emu_options::find_slot_option(std::string_view name)
{
    // Null stands for an unknown slot. set_software relies on that to put an assignment aside for
    // a later pass, while slot_option throws for the same case.
    auto const it = m_slot_options.find(name);
    return it != m_slot_options.end() ? it->second.get() : nullptr;
}

::slot_option const *emu_options::find_slot_option(std::string_view name) const
{
    auto const it = m_slot_options.find(name);
    return it != m_slot_options.end() ? it->second.get() : nullptr;
}

::slot_option &emu_options::slot_option(std::string_view name)
{
    ::slot_option *const option = find_slot_option(name);
    if (!option)
        throw std::out_of_range("no slot option " + std::string(name));
    return *option;
}

::slot_option const &emu_options::slot_option(std::string_view name) const
{
    ::slot_option const *const option = find_slot_option(name);
    if (!option)
        throw std::out_of_range("no slot option " + std::string(name));
    return *option;
}

// Registers a slot of a configuration that the caller built, without an entry in the engine and
// without starting a derivation. The result is false if the name already has an option, which then
// stays as it is.
bool emu_options::add_slot_option(device_slot_interface const &slot)
{
    std::string_view name = slot.device().tag();
    assert(!name.empty() && name.front() == ':');
    // Tags are absolute and options are named without the leading colon, so ":isa1" becomes
    // "isa1". The other slot code cuts the tag the same way, which keeps the names comparable.
    name.remove_prefix(1);
    if (m_slot_options.count(name))
        return false;
    m_slot_options.emplace(std::string(name), std::make_unique<::slot_option>(*this, slot.default_option()));
    return true;
}

// A slot without a default card passes null, which is stored as an empty string so that value()
// can always return a reference.
slot_option::slot_option(emu_options &host, char const *default_value)
    : m_host(host), m_default_value(default_value ? default_value : "")
{
}

// The order of preference is the specified card, then the card chosen for the loaded media, then
// the slot's own default. A specified empty text still wins over the other two, so a slot with a
// default can be emptied on purpose.
std::string const &slot_option::value() const noexcept
{
    if (m_specified)
        return m_specified_value;
    if (!m_default_card_software.empty())
        return m_default_card_software;
    return m_default_value;
}

// Builds the text that specify takes apart again: card "abc" with BIOS "v2" gives "abc,bios=v2".
// An empty result means either nothing specified or an empty card specified, so callers that care
// must ask specified() as well.
std::string slot_option::specified_value() const
{
    if (!m_specified)
        return std::string();
    if (m_specified_bios.empty())
        return m_specified_value;
    return m_specified_value + ",bios=" + m_specified_bios;
}

// Takes a card name with an optional BIOS, stores both and derives the options again if the
// effective card changed. If the configuration refuses the card, the earlier choice is put back
// and the exception goes on to the caller.
void slot_option::specify(std::string &&text, bool pin)
{
    // Read before the members change, because possibly_changed compares the new effective card
    // with this one. The three copies after it are what the catch block restores.
    std::string const old_value = value();
    bool const old_specified = m_specified;
    std::string old_specified_value = m_specified_value;
    std::string old_specified_bios = m_specified_bios;
    static constexpr std::string_view bios_marker = ",bios=";
    std::string::size_type const pos = text.find(bios_marker);
    if (pos == std::string::npos)
    {
        m_specified_value = std::move(text);
        // A text without the marker also drops a BIOS chosen earlier, so the BIOS of one card is
        // not carried over to the next.
        m_specified_bios.clear();
    }
    else
    {
        // For "abc,bios=v2" the marker is found at 3 and is 6 long, so the BIOS starts at 9. It is
        // copied out first, because the resize cuts the text down to "abc".
        m_specified_bios = text.substr(pos + bios_marker.size());
        text.resize(pos);
        m_specified_value = std::move(text);
    }
    m_specified = true;
    if (pin)
        pin_entry(m_entry);
    try
    {
        // Only the effective card is compared. Specifying the card that is already in force, or
        // changing nothing but the BIOS, is recorded without a new derivation.
        possibly_changed(old_value);
    }
    catch (options_exception const &)
    {
        // A configuration that refuses the card leaves the old choice in force; the derivation
        // may have stopped half way, so it runs again from the old choice.
        m_specified = old_specified;
        m_specified_value = std::move(old_specified_value);
        m_specified_bios = std::move(old_specified_bios);
        // Without a system nothing was derived, so putting back the members is enough.
        if (m_host.system())
            m_host.update_slot_and_image_options();
        // The same exception goes on, so the caller learns of the refusal although the options are
        // consistent again.
        throw;
    }
}

void slot_option::specify(std::string_view text, bool pin)
{
    specify(std::string(text), pin);
}

// Choosing a BIOS turns the card in force into a specified one, so that specified_value has a card
// to put in front of it. The effective card stays the same, which is why no derivation follows.
void slot_option::set_bios(std::string &&text)
{
    if (!m_specified)
    {
        // Has to be read before m_specified is set: afterwards value() would return
        // m_specified_value itself and the card from the media or the slot's default would be
        // lost.
        m_specified_value = value();
        m_specified = true;
    }
    m_specified_bios = std::move(text);
}

// While the slot has a specified card, value() does not move, so the new default is stored for
// later and nothing is derived. Otherwise this may rebuild the whole set of options before it
// returns.
void slot_option::set_default_card_software(std::string &&text)
{
    std::string const old_value = value();
    m_default_card_software = std::move(text);
    possibly_changed(old_value);
}

// Starting a derivation only on a real change of the effective card is what lets the derivation
// and the default card evaluation, which call each other, come to rest.
void slot_option::possibly_changed(std::string const &old_value)
{
    // Options made for a configuration of the caller's own (no system selected) have no tree
    // to derive from; a derivation would only drop them.
    if (value() != old_value && m_host.system())
        m_host.update_slot_and_image_options();
}

// The engine gets the entry to hold, and m_entry remembers it so that the option can be pinned now
// and its entry removed later.
std::shared_ptr<core_options::entry> slot_option::setup_option_entry(char const *name)
{
    auto entry = std::make_shared<slot_option_entry>(name, *this);
    m_entry = entry;
    return entry;
}

image_option::image_option(emu_options &host, std::string &&canonical_instance_name)
    : m_host(host), m_canonical_instance_name(std::move(canonical_instance_name))
{
}

// Stores the path of an image and has the slots choose their default cards again, since a slot's
// answer may depend on the file.
void image_option::specify(std::string &&value, bool pin)
{
    // Pinned first: the re-evaluation may plug another card and so destroy this option.
    if (pin)
        pin_entry(m_entry);
    // Writing the same path again does not start another evaluation, which would build at least
    // one machine configuration.
    if (value != m_value)
    {
        m_value = std::move(value);
        // This has to stay the last step: the option may no longer exist when the call returns, so
        // no member can be used after it.
        m_host.reevaluate_default_card_software();
    }
}

void image_option::specify(std::string_view value, bool pin)
{
    specify(std::string(value), pin);
}

std::shared_ptr<core_options::entry> image_option::setup_option_entry(std::vector<std::string> &&names)
{
    auto entry = std::make_shared<image_option_entry>(std::move(names), *this);
    m_entry = entry;
    return entry;
}

// Without a system the answer is an empty text and not null, so callers can print or compare it
// directly.
char const *emu_options::system_name() const noexcept
{
    return m_system ? m_system->name : "";
}

// Selects a system by name or by a path to its file, and deselects on an empty name. An unknown
// name throws and leaves the earlier selection and its options in place.
void emu_options::set_system_name(std::string &&name)
{
    // Stored before the lookup, so the name as it was typed is still available after a failed
    // attempt.
    m_attempted_system_name = std::move(name);
    game_driver const *selected = nullptr;
    if (!m_attempted_system_name.empty())
    {
        // Directory and extension are cut off first, so "roms/abc.zip" is looked up as "abc".
        std::string const base(core_filename_extract_base(m_attempted_system_name, true));
        int const index = driver_list::find(base.c_str());
        if (index < 0)
            throw options_error_exception("Unknown system '%s'", m_attempted_system_name);
        selected = &driver_list::driver(index);
    }

    // The same system named another way changes nothing but the attempted name.
    if (selected == m_system)
        return;
    // The new system has to be in place before the derivation below, which builds its
    // configuration from m_system. The software name goes because it was resolved through the
    // lists of the previous system.
    m_system = selected;
    m_software_name.clear();

    // With no system selected, the derivation finds no devices and so removes the slot and image
    // options that were left.
    if (m_support == SUPPORT_FULL)
        update_slot_and_image_options();
}

// These listing commands take a system as their argument, and selecting it here derives its slot
// and image options before the command runs. Other commands leave the selection alone.
void emu_options::command_argument_processed()
{
    static constexpr std::string_view system_commands[] = {"listdevices", "listslots", "listmedia", "listsoftware"};
    std::vector<std::string> const &args = command_arguments();
    // A wildcard or several names may stand for more than one system, so there is no single one to
    // select.
    if (args.size() != 1 || core_iswildstr(args[0]))
        return;
    if (std::find(std::begin(system_commands), std::end(system_commands), command()) == std::end(system_commands))
        return;
    set_system_name(std::string(args[0]));
}

::image_option &emu_options::image_option(std::string_view instance_name)
{
    ::image_option *const option = find_image_option(instance_name);
    if (!option)
        throw std::out_of_range("no image option " + std::string(instance_name));
    return *option;
}

::image_option const &emu_options::image_option(std::string_view instance_name) const
{
    // A lookup that cannot fail quietly: the path of a missing image would otherwise look the same
    // as an empty one.
    auto const it = m_image_options.find(instance_name);
    if (it == m_image_options.end())
        throw std::out_of_range("no image option " + std::string(instance_name));
    return *it->second;
}

::image_option *emu_options::find_image_option(std::string_view instance_name)
{
    auto const it = m_image_options.find(instance_name);
    return it != m_image_options.end() ? it->second : nullptr;
}

// Bounds two things at once: the passes of one loop, and how deep derivations are nested inside
// each other through set_default_card_software. Cards that keep changing each other would
// otherwise loop or recurse without end. Pass number MAX_DERIVATION_PASSES still runs, and the one
// after it throws.
void emu_options::check_derivation_bound(int passes) const
{
    if (passes > MAX_DERIVATION_PASSES || m_derivation_depth > MAX_DERIVATION_PASSES)
        throw emu_fatalerror("Slot and image options of system '%s' did not settle after %d passes\n", system_name(),
                             MAX_DERIVATION_PASSES);
}

// Brings the slot options in line with the slots of the current configuration and tells whether
// one was added or removed. Options of slots that are still there keep their values.
bool emu_options::add_and_remove_slot_options()
{
    bool changed = false;
    // Starts with the known names; each slot found is struck off, and what is left at the end has
    // no slot any more.
    std::set<std::string, std::less<>> unseen;
    for (auto const &[name, option] : m_slot_options)
        unseen.insert(name);

    if (m_system)
    {
        // Built from the current option values, so the cards chosen so far are plugged in and the
        // slots they carry show up in the walk.
        machine_config const config(*m_system, *this);
        for (device_slot_interface &slot : device_interface_enumerator<device_slot_interface>(config.root_device()))
        {
            std::string_view name = slot.device().tag();
            assert(!name.empty() && name.front() == ':');
            name.remove_prefix(1);
            if (auto const found = unseen.find(name); found != unseen.end())
                unseen.erase(found);
            // A known slot keeps its option object, and with it the user's choice and its entry in
            // the engine.
            if (m_slot_options.count(name))
                continue;

            auto const inserted = m_slot_options.emplace(std::string(name),
                                                         std::make_unique<::slot_option>(*this, slot.default_option()));
            changed = true;
            // A fixed slot gets an option too, because reevaluate_default_card_software looks up
            // each slot and throws for a missing one. It gets no entry, so it cannot be set from a
            // command line or an INI file.
            if (!slot.fixed())
            {
                if (!header_exists("SLOT DEVICES"))
                    add_header("SLOT DEVICES");
                // The name is taken from the map key and not from the tag, since the tag goes away
                // with the temporary configuration at the end of this block.
                add_entry(inserted.first->second->setup_option_entry(inserted.first->first.c_str()));
            }
        }
    }

    for (std::string const &name : unseen)
    {
        auto const found = m_slot_options.find(name);
        // The entry refers to the option, so it is taken out of the engine before the option is
        // erased.
        if (auto const entry = found->second->option_entry())
            remove_entry(*entry);
        m_slot_options.erase(found);
        changed = true;
    }
    return changed;
}

// Does for image devices what add_and_remove_slot_options does for slots. The options are owned by
// the map under canonical names, while m_image_options is an index of plain pointers under
// instance names.
bool emu_options::add_and_remove_image_options()
{
    bool changed = false;
    std::set<std::string, std::less<>> unseen;
    for (auto const &[name, option] : m_image_options_canonical)
        unseen.insert(name);
    // The instance name of a device can change as cards come and go, so the index is rebuilt on
    // each call. The options survive under their canonical names and keep their paths.
    m_image_options.clear();

    if (m_system)
    {
        machine_config const config(*m_system, *this);
        for (device_image_interface &image : device_interface_enumerator<device_image_interface>(config.root_device()))
        {
            std::string const &canonical = image.canonical_instance_name();
            if (auto const found = unseen.find(canonical); found != unseen.end())
                unseen.erase(found);

            auto found = m_image_options_canonical.find(canonical);
            if (found == m_image_options_canonical.end())
            {
                found = m_image_options_canonical
                            .emplace(canonical, std::make_unique<::image_option>(*this, std::string(canonical)))
                            .first;
                changed = true;
                // An image that users cannot load still has an option, so that
                // get_default_card_software finds one for it, but there is no entry to set it by.
                if (image.user_loadable())
                {
                    if (!header_exists("IMAGE DEVICES"))
                        add_header("IMAGE DEVICES");
                    // One entry answers to up to four names. With the instance name "floppydisk",
                    // the brief name "flop" and the canonical name "floppydisk1", the list becomes
                    // floppydisk, flop, floppydisk1, flop1.
                    std::vector<std::string> names{image.instance_name()};
                    bool const brief_differs = image.brief_instance_name() != image.instance_name();
                    bool const canonical_differs = canonical != image.instance_name();
                    if (brief_differs)
                        names.push_back(image.brief_instance_name());
                    if (canonical_differs)
                        names.push_back(canonical);
                    // The numbered brief name is added only if both other names differ from the
                    // instance name; in the remaining cases the list ends without it.
                    if (brief_differs && canonical_differs)
                        names.push_back(image.brief_instance_name() + "1");
                    add_entry(found->second->setup_option_entry(std::move(names)));
                }
            }
            // Done for known and new images alike, since the index was emptied at the start.
            m_image_options[image.instance_name()] = found->second.get();
        }
    }

    // The index needs no cleaning here, because it was filled only from images that exist in this
    // configuration.
    for (std::string const &name : unseen)
    {
        auto const found = m_image_options_canonical.find(name);
        if (auto const entry = found->second->option_entry())
            remove_entry(*entry);
        m_image_options_canonical.erase(found);
        changed = true;
    }
    return changed;
}

// Repeats the derivation until a pass adds and removes nothing. A new card can bring slots and
// images, and those can lead to yet another card, so one pass is not enough: a system with a
// single slot needs two, one to add the option and one to find nothing new.
void emu_options::update_slot_and_image_options()
{
    depth_guard const nesting(m_derivation_depth);
    // With 0 passes only the nesting depth can exceed the bound, so this stops a runaway recursion
    // before it builds another configuration.
    check_derivation_bound(0);
    for (int passes = 1;; ++passes)
    {
        check_derivation_bound(passes);
        // Both calls are made before the results are tested. Joining them in one condition could
        // skip the images whenever the slots had changed.
        bool const slots_changed = add_and_remove_slot_options();
        bool const images_changed = add_and_remove_image_options();
        if (!slots_changed && !images_changed)
            return;
        // Slots that have just appeared may get a default card from the media already chosen. Such
        // a card changes the tree, and the next pass picks that up.
        reevaluate_default_card_software();
    }
}

// Asks each slot which card it wants for its current media and stores the answers that differ, one
// per walk, until a whole walk stores nothing.
void emu_options::reevaluate_default_card_software()
{
    if (!m_system)
        return;
    for (int walks = 1;; ++walks)
    {
        check_derivation_bound(walks);
        bool stored = false;
        // Made anew for each walk, because the answer stored in the previous one may have changed
        // which cards are plugged in.
        machine_config const config(*m_system, *this);
        // Each slot met here must already have its option, since slot_option throws for an unknown
        // name. The walk therefore depends on the derivation having covered the same
        // configuration.
        for (device_slot_interface &slot : device_interface_enumerator<device_slot_interface>(config.root_device()))
        {
            ::slot_option &option = slot_option(slot.device().tag() + 1);
            std::string answer = get_default_card_software(slot);
            // An unchanged answer is not stored again, and this is how the outer loop comes to its
            // end.
            if (answer == option.default_card_software())
                continue;
            if (answer.empty())
            {
                // Media that no longer speak up leave a card they chose before in place, as long
                // as the slot still offers it to the user.
                device_slot_interface::slot_option const *const old =
                    slot.option(option.default_card_software().c_str());
                if (old && old->selectable())
                    continue;
            }
            // The store may rebuild the options, so this walk is over.
            option.set_default_card_software(std::move(answer));
            stored = true;
            // Going on would use a configuration older than the options, and a later slot of it
            // might no longer have an option.
            break;
        }
        if (!stored)
            return;
    }
}

// Gives the slot's own choice of card for its current media, or an empty text if it makes none.
// The option itself is not changed here.
std::string emu_options::get_default_card_software(device_slot_interface &slot)
{
    std::string image_path;
    get_default_card_software_hook::extrainfo_func get_hashfile_extrainfo;
    device_image_interface *image = nullptr;
    // A slot whose device is also an image device can judge by the file. For other slots the hook
    // gets an empty path and no hash lookup.
    if (slot.device().interface(image))
    {
        // The path comes from the option because this configuration is only a description in which
        // no image is mounted. The lookup throws if the index by instance name does not cover the
        // image.
        image_path = this->image_option(image->instance_name()).value();
        get_hashfile_extrainfo = default_card_extrainfo(*this, *image);
    }
    get_default_card_software_hook hook(image_path, std::move(get_hashfile_extrainfo));
    return slot.get_default_card_software(hook);
}

// Turns a software name, alone or as "list:name", into image assignments and default cards.
// Nothing is applied here, so an exception from this method leaves the options as they were.
emu_options::software_options emu_options::evaluate_initial_softlist_options(std::string const &identifier)
{
    software_options results;
    // An empty name is valid and gives no assignments, also without a system. set_software then
    // just clears the software name.
    if (identifier.empty())
        return results;
    if (!m_system)
        throw options_error_exception("Cannot specify software without specifying system");

    // Reflects the cards plugged in now, so an image device that would come only with another card
    // is not seen. The list pointers collected below belong to this configuration and live no
    // longer than it does.
    machine_config const config(*m_system, *this);
    std::vector<software_list_device *> lists;
    for (software_list_device &swlistdev : device_type_enumerator<software_list_device>(config.root_device()))
        lists.push_back(&swlistdev);
    if (lists.empty())
        throw emu_fatalerror(3, "Error: unknown option: %s\n", identifier);

    // Each pending identifier carries the identifiers that required it, so that a requirement
    // that leads back to itself ends with an error instead of mounting copies forever.
    struct pending
    {
        std::string identifier;
        std::vector<std::string> chain;
    };
    std::vector<pending> stack;
    stack.push_back(pending{identifier, {}});
    while (!stack.empty())
    {
        // Moved out before the pop destroys it. Requirements are pushed on the same stack, so the
        // one added last is resolved next.
        pending current = std::move(stack.back());
        stack.pop_back();

        std::string list_name;
        std::string software_name;
        // The text is split at the first colon: "lista:game" searches only the list "lista" for
        // "game". Without a colon the lists are tried in order.
        std::string::size_type const colon = current.identifier.find(':');
        if (colon == std::string::npos)
        {
            software_name = current.identifier;
        }
        else
        {
            list_name = current.identifier.substr(0, colon);
            software_name = current.identifier.substr(colon + 1);
        }

        // Two flags, because the errors below tell software that was not found from software that
        // exists but does not suit the system.
        bool found = false;
        bool compatible = false;
        for (software_list_device *swlistdev : lists)
        {
            if (!list_name.empty() && list_name != swlistdev->list_name())
                continue;
            software_info const *const swinfo = swlistdev->find(software_name);
            if (swinfo)
            {
                for (software_part const &part : swinfo->parts())
                {
                    found = true;
                    if (swlistdev->is_compatible(part) != FILTER_COMPATIBLE)
                        continue;
                    compatible = true;
                    // The filter turns down images that already have an assignment, so the parts
                    // of a software with two disks go to two different drives.
                    device_image_interface *const image = software_list_device::find_mountable_image(
                        config, part,
                        [&results](device_image_interface const &candidate)
                        { return !results.image.count(candidate.instance_name()); });
                    // A compatible part for which no free image is left is passed over without an
                    // error, and its requirement is still followed.
                    if (image)
                    {
                        results.image[image->instance_name()] =
                            util::string_format("%s:%s:%s", swlistdev->list_name(), software_name, part.name());
                    }
                    if (char const *const requirement = part.feature("requirement"))
                    {
                        // If A requires B and B requires A, then B waits with the chain {A}.
                        // Resolving B makes a new entry for A with the chain {A, B}, which already
                        // contains A, and the method throws.
                        pending next{requirement, current.chain};
                        next.chain.push_back(current.identifier);
                        if (std::find(next.chain.begin(), next.chain.end(), next.identifier) != next.chain.end())
                            throw options_error_exception("Software '%s' has a circular requirement\n",
                                                          next.identifier);
                        stack.push_back(std::move(next));
                    }
                }

                static constexpr std::string_view default_suffix = "_default";
                for (software_info_item const &feature : swinfo->shared_features())
                {
                    std::string_view const name = feature.name();
                    // The name must be longer than the suffix itself, so a bare "_default" is
                    // skipped and does not yield an empty slot name.
                    if (name.size() <= default_suffix.size() || !name.ends_with(default_suffix))
                        continue;
                    // The feature "isa1_default" names the slot "isa1", and its value names the
                    // card.
                    std::string const slot_name(name.substr(0, name.size() - default_suffix.size()));
                    device_t *const slot_device = config.root_device().subdevice(slot_name);
                    device_slot_interface *slot = nullptr;
                    // Only a slot that exists in this configuration and offers the card is noted;
                    // other features of this kind are ignored without an error.
                    if (slot_device && slot_device->interface(slot) && slot->option(feature.value().c_str()))
                        results.slot_defaults[slot_name] = feature.value();
                }
            }
            // The first list with a compatible part wins, and later lists are not searched for
            // this identifier.
            if (compatible)
                break;
        }

        // This applies to requirements as well, so one that cannot be met rejects the whole
        // software, even if its own parts were found.
        if (!compatible)
        {
            software_list_device::display_matches(config, nullptr, software_name);
            if (found)
                throw options_error_exception("Software '%s' is incompatible with system '%s'\n", software_name,
                                              system_name());
            throw options_error_exception(std::string());
        }
    }
    return results;
}

// Resolves the name and assigns the results to slots and images, with a pin so that they stand as
// choices of top priority. Looking everything up comes first, so a misspelled name fails before an
// option is touched.
void emu_options::set_software(std::string &&name)
{
    software_options softopts = evaluate_initial_softlist_options(name);

    // Plugging a card can bring the image devices of that card, so a later pass may place what
    // an earlier one could not.
    while (!softopts.slot.empty() || !softopts.image.empty())
    {
        // Counted on each pass to tell progress from a standstill, since what could not be placed
        // is carried over to the next pass.
        std::size_t const before = softopts.slot.size() + softopts.image.size();
        std::unordered_map<std::string, std::string> slot_rest;
        std::unordered_map<std::string, std::string> image_rest;
        // Slots come before images, so an image device that arrives with a card can be found in
        // the same pass.
        for (auto &[slot, value] : softopts.slot)
        {
            // Each specify may rebuild the options, so the option is looked up right before use
            // and no pointer is kept from one round to the next.
            if (::slot_option *const option = find_slot_option(slot))
                option->specify(std::string(value), true);
            else
                slot_rest.emplace(slot, value);
        }
        for (auto &[image, value] : softopts.image)
        {
            if (::image_option *const option = find_image_option(image))
                option->specify(std::string(value), true);
            else
                image_rest.emplace(image, value);
        }
        softopts.slot = std::move(slot_rest);
        softopts.image = std::move(image_rest);
        std::size_t const after = softopts.slot.size() + softopts.image.size();
        // With two assignments before and one left after, the loop goes on; with one before and
        // one after, another pass would change nothing, so it throws. At zero the loop condition
        // ends the work.
        if (after && after >= before)
            throw options_error_exception("Could not assign software option");
    }

    // These cards are set as defaults and not as specified ones, so a card chosen by the user
    // still wins. They come last, when the cards above have brought their slots, and a slot that
    // is missing is skipped.
    for (auto &[slot, card] : softopts.slot_defaults)
        if (::slot_option *const option = find_slot_option(slot))
            option->set_default_card_software(std::string(card));

    // Recorded only after all assignments succeeded, so a failed attempt leaves the earlier name.
    // The move also has to wait because the evaluation above reads the same string.
    m_software_name = std::move(name);
}
