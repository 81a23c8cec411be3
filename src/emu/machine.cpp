/*
 * Takes one emulated system from start to exit and ties its devices, managers and host together.
 * run() moves the phase from INIT through RESET to RUNNING, loops over timeslices, and finishes in
 * EXIT on normal and failed runs alike. start() builds the managers and starts the devices in a
 * fixed order, since later steps use what earlier ones made, and callbacks can be registered only
 * during INIT. Requests for a reset, an exit, a save or a load set flags or a timer, and the main
 * loop or the scheduler acts on them later. Battery-backed contents are read after the devices
 * start and before the first reset, and written back before the devices stop.
 */
#include "machine.h"

#include "bookkeeping.h"
#include "config.h"
#include "crosshair.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "devcpu.h"
#include "device.h"
#include "diimage.h"
#include "dinvram.h"
#include "dirtc.h"
#include "emucore.h"
#include "emu/memory/emumem.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "http.h"
#include "image.h"
#include "input.h"
#include "ioport.h"
#include "main.h"
#include "mconfig.h"
#include "natkeyboard.h"
#include "network.h"
#include "output.h"
#include "parameters.h"
#include "emu/render/render.h"
#include "rewind.h"
#include "romload.h"
#include "save.h"
#include "schedule.h"
#include "sound.h"
#include "systime.h"
#include "tilemap.h"
#include "uiinput.h"
#include "uimain.h"
#include "video.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"
#include "lib/util/unzip.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>

// Members are initialised in the order the header declares them, so the video, tilemap, output and
// image managers are built while the save manager and scheduler are still null. Their constructors
// must not reach for those through the machine.
running_machine::running_machine(emu_options &options, osd_interface &osd)
    : m_options(options), m_osd(osd), m_video(std::make_unique<video_manager>(*this)),
      m_tilemap(std::make_unique<tilemap_manager>(*this)), m_output(std::make_unique<output_manager>(*this)),
      m_image(std::make_unique<image_manager>(*this)), m_current_phase(machine_phase::INIT),
      m_save(std::make_unique<save_manager>(*this)), m_memory(std::make_unique<memory_manager>(*this)),
      m_ioport(std::make_unique<ioport_manager>(*this)), m_parameters(std::make_unique<parameters_manager>(*this)),
      m_scheduler(std::make_unique<device_scheduler>(*this))
{
    // The host's input modules register their devices with it when the host starts. Made here, in
    // the initialisation phase, since its classes subscribe to the machine's notifiers.
    m_input = std::make_unique<input_manager>(*this);
}

// Leaves the phase at PREINIT, so neither notifiers nor log receivers can be added until run()
// sets INIT. Only the managers that need no started machine are made here; start() makes the
// others.
running_machine::running_machine(machine_config const &config, machine_manager &manager)
    : m_config(&config), m_system(&config.gamedrv()), m_manager(&manager), m_options(config.options()),
      m_osd(manager.osd()), m_ui_active(m_options.int_value("ui_active") != 0), m_basename(config.gamedrv().name),
      m_sample_rate(m_options.int_value(emu_options::OPTION_SAMPLERATE)), m_save(std::make_unique<save_manager>(*this)),
      m_memory(std::make_unique<memory_manager>(*this)), m_ioport(std::make_unique<ioport_manager>(*this)),
      m_parameters(std::make_unique<parameters_manager>(*this)), m_scheduler(std::make_unique<device_scheduler>(*this))
{
    // Devices can reach the machine from here on. A device added to the tree later gets its
    // pointer in start_all_devices().
    for (device_t &device : device_enumerator(config.root_device()))
        device.set_machine(*this);

    if (m_options.int_value(emu_options::OPTION_DEBUG))
        debug_flags = DEBUG_FLAG_ENABLED | DEBUG_FLAG_CALL_HOOK | DEBUG_FLAG_OSD_ENABLED;
}

// Defaulted here and not in the header, because the header only forward-declares the types its
// unique_ptr members own. Destruction runs against declaration order, so the scheduler, memory and
// save managers go before the managers that start() made.
running_machine::~running_machine() = default;

device_t &running_machine::root_device() const noexcept
{
    return m_config->root_device();
}

attotime running_machine::time() const noexcept
{
    return m_scheduler->time();
}

void running_machine::clear_http() noexcept
{
    // The interim machine has no manager, and a manager may have no HTTP server.
    if (m_manager && m_manager->http())
        m_manager->http()->clear();
}

void running_machine::eat_all_cycles()
{
    m_scheduler->eat_all_cycles();
}

int running_machine::run(bool quiet)
{
    int error = EMU_ERR_NONE;
    try
    {
        clear_http();
        // add_notifier() and add_logerror_callback() throw in any other phase, so this comes
        // before the log receiver and start().
        m_current_phase = machine_phase::INIT;

        if (m_options.int_value(emu_options::OPTION_LOG) && !quiet)
        {
            m_logfile = std::make_unique<emu_file>(OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
            // open() returns a true value on failure, here and for the other files below.
            if (m_logfile->open("error.log"))
                throw emu_fatalerror("running_machine::run: unable to open error.log file");
            // Registered before start(), so lines logged while devices start reach the file too.
            add_logerror_callback([this](char const *text) { logfile_callback(text); });
        }

        if (m_options.int_value(emu_options::OPTION_DEBUG) && m_options.int_value("debuglog"))
        {
            // Only opened here; ownership passes on through steal_debuglogfile().
            m_debuglogfile = std::make_unique<emu_file>(OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_CREATE_PATHS);
            if (m_debuglogfile->open("debug.log"))
                throw emu_fatalerror("running_machine::run: unable to open debug.log file");
        }

        start();

        m_manager->before_load_settings(*this);
        m_configuration->load_settings();
        // Devices and managers register their saved items during start(), so registration closes
        // only after it.
        m_save->allow_registration(false);
        // Needs started devices, and comes before the first reset so that the reset already finds
        // the stored contents.
        nvram_load();

        system_time systime;
        base_datetime(systime);
        set_rtc_datetime(systime);

        m_sound->mute(false, sound_manager::MUTE_REASON_UI);
        if (!quiet)
            m_sound->start_recording();

        // A hard reset asked for during start (a system picked in the placeholder's chooser as
        // it opens) is kept: clearing it would lose the request and leave the machine running.
        m_manager->ui_initialize(*this);
        // Called directly and not through the timer, as no timeslice has run yet. This first reset
        // ends INIT: adding a notifier or log receiver throws from now on.
        soft_reset();

        // A load asked for at start ("state", "autosave") happens now; if anonymous timers keep
        // it waiting, the main loop retries it.
        if (m_saveload_schedule != saveload_schedule::NONE)
            handle_saveload();

        if (m_manager && m_manager->http() && m_manager->http()->active())
            export_machine_api(*m_manager->http(), m_basename, root_device());

        // The host's console control handler asks from another thread; the loop takes it here.
        while (!((m_hard_reset_pending || m_exit_pending) && m_saveload_schedule == saveload_schedule::NONE))
        {
            // The loop tests the exit flag only at its head, so the rest of this pass still runs.
            // An autosave that schedule_exit() queues can therefore be done below, and the loop
            // goes on until no save or load is pending.
            if (osd_take_exit_request())
                schedule_exit();
            // Tests the flag itself. While it is set no emulated time passes, but video updates
            // continue, so the user interface can still resume the machine.
            if (m_paused)
                m_video->frame_update();
            else
                m_scheduler->timeslice();
            if (m_saveload_schedule != saveload_schedule::NONE)
                handle_saveload();
        }

        clear_http();
        m_current_phase = machine_phase::EXIT;
        m_sound->mute(true, sound_manager::MUTE_REASON_UI);
        // Runs while the devices are still started. A run that ends in an exception skips this and
        // the settings below, so the files from the run before stay as they were.
        if (m_options.int_value(emu_options::OPTION_NVRAM_SAVE))
            nvram_save();
        m_configuration->save_settings();
    }
    catch (emu_fatalerror const &fatal)
    {
        osd_printf_error("Fatal error: %s\n", fatal.what());
        // A fatal error that carries exit code 0 is turned into the general code, so a failed run
        // cannot be taken for a normal end.
        error = fatal.exit_code() ? fatal.exit_code() : EMU_ERR_FATALERROR;
        clear_http();
    }
    catch (emu_exception const &)
    {
        osd_printf_error("Caught unhandled emulator exception\n");
        error = EMU_ERR_FATALERROR;
        clear_http();
    }
    catch (binding_type_exception const &bind)
    {
        osd_printf_error("Error performing a late bind of function expecting type %s to instance of type %s\n",
                         demangled_type_name(bind.target_type()), demangled_type_name(bind.actual_type()));
        error = EMU_ERR_FATALERROR;
        clear_http();
    }
    catch (tag_add_exception const &tag)
    {
        osd_printf_error("Tag '%s' already exists in tagged map\n", tag.tag());
        error = EMU_ERR_FATALERROR;
        clear_http();
    }
    catch (std::exception const &ex)
    {
        osd_printf_error("Caught unhandled %s exception: %s\n", demangled_type_name(typeid(ex)), ex.what());
        error = EMU_ERR_FATALERROR;
        clear_http();
    }
    catch (...)
    {
        osd_printf_error("Caught unhandled exception\n");
        error = EMU_ERR_FATALERROR;
        clear_http();
    }

    // Set again for the exception paths, which can arrive here from any phase.
    m_current_phase = machine_phase::EXIT;
    // Stops the devices through stop_all_devices(), provided start() got far enough to register
    // it.
    call_notifiers(MACHINE_NOTIFY_EXIT);
    util::archive_file::cache_clear();
    // Closed after the exit callbacks, so what they log is still written. The receiver stays
    // registered and drops later lines, as it finds no file.
    m_logfile.reset();
    return error;
}

// The order matters: managers first, then memory, then devices, then what needs started devices,
// such as the scheduled load of a state.
void running_machine::start()
{
    m_configuration = std::make_unique<configuration_manager>(*this);
    m_input = std::make_unique<input_manager>(*this);
    m_output = std::make_unique<output_manager>(*this);
    m_render = std::make_unique<render_manager>(*this);
    m_bookkeeping = std::make_unique<bookkeeping_manager>(*this);
    // Allocated but not armed; schedule_soft_reset() sets it going.
    m_soft_reset_timer = m_scheduler->timer_alloc(
        timer_expired_delegate(&running_machine::soft_reset, "running_machine::soft_reset", this));
    m_ui_input = std::make_unique<ui_input_manager>(*this);
    m_osd.init(*this);
    m_video = std::make_unique<video_manager>(*this);
    m_ui = m_manager->create_ui(*this);

    // Three sources in rising priority: the host's clock, a fixed override, and the time in a
    // playback file. A result of 0 from the input ports leaves the first two in force.
    m_base_time = base_time_override().value_or(std::time(nullptr));
    if (s64 const playback = m_ioport->initialize(); playback != 0)
        m_base_time = playback;

    m_natkeyboard = std::make_unique<natural_keyboard>(*this);
    m_sound = std::make_unique<sound_manager>(*this);

    // The devices' two resolve passes stand on either side of the memory set-up: this one before
    // the address maps are built, the other after.
    for (device_t &device : device_enumerator(root_device()))
        device.resolve_pre_map();

    m_rom_load = std::make_unique<rom_load_manager>(*this);
    m_memory->initialize();

    // With the seed in the state, rand() gives the same sequence again after a load.
    m_save->save_memory(nullptr, "global", nullptr, 0, "m_rand_seed", &m_rand_seed, 4, 1, 1);

    m_image = std::make_unique<image_manager>(*this);
    m_tilemap = std::make_unique<tilemap_manager>(*this);
    m_crosshair = std::make_unique<crosshair_manager>(*this);
    m_network = std::make_unique<network_manager>(*this);

    if (debug_enabled())
    {
        m_debug_view = std::make_unique<debug_view_manager>(*this);
        m_debugger = std::make_unique<debugger_manager>(*this);
    }

    m_manager->create_custom(*this);

    for (device_t &device : device_enumerator(root_device()))
        device.resolve_post_map();

    // Registered before the devices start, so this precedes reset callbacks that devices add in
    // their own start, unless those ask to come first.
    add_notifier(MACHINE_NOTIFY_RESET, machine_notify_delegate(&running_machine::reset_all_devices, this));
    // Exit callbacks go to the front of their list, so those that devices add while starting run
    // before this one stops the devices.
    add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&running_machine::stop_all_devices, this));
    m_save->register_presave(
        save_prepost_delegate(&running_machine::presave_all_devices, "running_machine::presave_all_devices", this));
    start_all_devices();
    // Devices give their banks memory in their own start, so a mapped bank is checked only now.
    m_memory->check_banks();
    // Registered after the devices start, whereas the presave pass is registered before, so the
    // two lie on opposite sides of any save callbacks that devices add in their own start.
    m_save->register_postload(
        save_prepost_delegate(&running_machine::postload_all_devices, "running_machine::postload_all_devices", this));
    m_output->register_save();
    m_render->resolve_tags();
    m_manager->load_cheatfiles(*this);

    char const *const mngfile = m_options.value("mngwrite");
    char const *const avifile = m_options.value("aviwrite");
    if (mngfile && *mngfile)
        m_video->begin_recording(mngfile, movie_recording::format::MNG);
    // With both options set, the MNG recording wins; AVI gets its turn only if no recording is
    // under way.
    if (avifile && *avifile && !m_video->is_recording())
        m_video->begin_recording(avifile, movie_recording::format::AVI);

    // A named state takes precedence over the autosave. The load is only scheduled here; run()
    // performs it after the first reset, which would otherwise wipe the loaded contents.
    char const *const state = m_options.value("state");
    if (state && *state)
        schedule_load(state);
    else if (m_options.int_value("autosave") && (m_system->flags & machine_flags::SUPPORTS_SAVE))
        schedule_load("auto");

    m_manager->update_machine();
}

void running_machine::start_all_devices()
{
    // A pass that defers as many devices as the one before made no progress.
    int last_failed_starts = -1;
    while (last_failed_starts != 0)
    {
        int failed_starts = 0;
        for (device_t &device : device_enumerator(root_device()))
        {
            // Later passes visit only the devices that are still waiting.
            if (device.started())
                continue;
            try
            {
                // Covers devices that joined the tree after the constructor handed out the
                // pointers.
                if (!device.has_running_machine())
                    device.set_machine(*this);
                osd_printf_verbose("Starting %s '%s'\n", device.name(), device.tag());
                device.start();
            }
            catch (device_missing_dependencies const &)
            {
                // Only this exception leads to another try; others end the run. A device that
                // throws it has its start() called again from the beginning, so it must throw
                // before doing anything that cannot be repeated.
                osd_printf_verbose("  (missing dependencies; rescheduling)\n");
                ++failed_starts;
            }
        }
        // If A needs B and B needs C, in tree order A, B, C, the passes defer 2, 1 and 0 devices
        // and the loop ends. If two devices need each other, two passes in a row defer 2, and this
        // throws instead of looping for ever.
        if (failed_starts != 0 && failed_starts == last_failed_starts)
            throw emu_fatalerror("Circular dependency in device startup!");
        last_failed_starts = failed_starts;
    }
}

void running_machine::reset_all_devices()
{
    root_device().reset();
}

void running_machine::stop_all_devices()
{
    if (debug_enabled() && m_debugger)
        m_debugger->comment_save();
    // A start-up that failed halfway leaves devices that never started, and those must not be
    // stopped.
    for (device_t &device : device_enumerator(root_device()))
        if (device.started())
            device.stop();
}

void running_machine::presave_all_devices()
{
    for (device_t &device : device_enumerator(root_device()))
        device.pre_save();
}

void running_machine::postload_all_devices()
{
    for (device_t &device : device_enumerator(root_device()))
        device.post_load();
}

// Reached from run() for the first reset and from the timer for later ones. While the callbacks
// run the phase is RESET, so paused() is true for them.
void running_machine::soft_reset(s32 param)
{
    (void)param;
    logerror("Soft reset\n");
    m_current_phase = machine_phase::RESET;
    call_notifiers(MACHINE_NOTIFY_RESET);
    m_current_phase = machine_phase::RUNNING;
}

void running_machine::logfile_callback(char const *buffer)
{
    if (m_logfile)
    {
        m_logfile->puts(buffer);
        // Flushed after each line, so the log is complete up to the last message even if the
        // process dies.
        m_logfile->flush();
    }
}

void running_machine::add_notifier(machine_notification event, machine_notify_delegate callback, bool first)
{
    if (m_current_phase != machine_phase::INIT)
        throw emu_fatalerror("Can only call running_machine::add_notifier at init time!");
    auto &list = m_notifier_list.at(event);
    auto item = std::make_unique<notifier_callback_item>(std::move(callback));
    // Exit callbacks run in reverse order, so what started last ends first.
    if (first || event == MACHINE_NOTIFY_EXIT)
        list.push_front(std::move(item));
    else
        list.push_back(std::move(item));
}

void running_machine::call_notifiers(machine_notification which)
{
    for (auto &item : m_notifier_list.at(which))
        item->m_func();
}

void running_machine::add_logerror_callback(logerror_callback callback)
{
    if (m_current_phase != machine_phase::INIT)
        throw emu_fatalerror("Can only call running_machine::add_logerror_callback at init time!");
    // Reserved here because logerror() formats into this buffer only once a receiver exists.
    m_string_buffer.reserve(1024);
    m_logerror_list.push_back(std::make_unique<logerror_callback_item>(std::move(callback)));
}

void running_machine::strlog(char const *text) const
{
    for (auto const &item : m_logerror_list)
        item->m_func(text);
}

std::unique_ptr<emu_file> running_machine::steal_debuglogfile()
{
    // Leaves the member null, so a second call returns a null pointer.
    return std::move(m_debuglogfile);
}

void running_machine::pause()
{
    // Tests m_paused and not paused(), so the notifiers run only when the flag really changes and
    // the machine can also be paused outside its running phase.
    if (m_paused)
        return;
    m_paused = true;
    call_notifiers(MACHINE_NOTIFY_PAUSE);
}

void running_machine::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    call_notifiers(MACHINE_NOTIFY_RESUME);
}

void running_machine::toggle_pause()
{
    // Outside the running phase paused() is true even with the flag clear; resume() then returns
    // without calling anyone.
    if (paused())
    {
        rewind_invalidate();
        resume();
    }
    else
    {
        pause();
    }
}

void running_machine::schedule_soft_reset()
{
    // A timer due at once makes the reset happen inside the scheduler and not in the middle of the
    // caller, which may be a device that is executing.
    m_soft_reset_timer->adjust(attotime::zero);
    // A paused machine would never reach the timer.
    resume();
    eat_all_cycles();
}

void running_machine::schedule_hard_reset()
{
    // The flag is not cleared here, so the owner can still read it after run() returns and tell a
    // reset from an exit.
    m_hard_reset_pending = true;
    // A pending save or load runs to its end or gives up before the loop ends.
    if (m_saveload_schedule != saveload_schedule::NONE)
        resume();
    eat_all_cycles();
}

void running_machine::schedule_exit()
{
    m_exit_pending = true;
    if (m_saveload_schedule != saveload_schedule::NONE)
        resume();
    eat_all_cycles();
    // The interim machine has no system. At time zero nothing has been emulated yet, and saving
    // would replace a useful autosave with a fresh start.
    if (m_options.int_value("autosave") && m_system && (m_system->flags & machine_flags::SUPPORTS_SAVE) &&
        time() > attotime::zero)
        schedule_save("auto");
}

namespace
{
// Shared by all machines in the process and kept until it is set again; an empty value returns to
// the host's clock.
std::optional<std::time_t> s_base_time_override;
}

void running_machine::set_base_time_override(std::optional<std::time_t> base_time) noexcept
{
    s_base_time_override = base_time;
}

std::optional<std::time_t> running_machine::base_time_override() noexcept
{
    return s_base_time_override;
}

void running_machine::base_datetime(system_time &systime)
{
    systime.set(m_base_time);
}

void running_machine::current_datetime(system_time &systime)
{
    // Follows emulated time, not the host's clock: with a base of 1000 and 2.9 emulated seconds
    // gone, the result is 1002. Pausing holds it still.
    systime.set(m_base_time + time().seconds());
}

void running_machine::set_rtc_datetime(system_time const &systime)
{
    // A clock without a battery is left alone, as it would not have kept the time while switched
    // off.
    for (device_rtc_interface &rtc : device_interface_enumerator<device_rtc_interface>(root_device()))
        if (rtc.rtc_battery_backed())
            rtc.set_current_time(systime);
}

u32 running_machine::rand() noexcept
{
    // Unsigned arithmetic wraps modulo 2^32, as the generator needs. The seed is stored unswapped;
    // only the returned value has its halves exchanged, so 0x12345678 is returned as 0x56781234.
    m_rand_seed = 1664525 * m_rand_seed + 1013904223;
    // The low bits of a power-of-two LCG are poor; the swap puts the better half low.
    return (m_rand_seed >> 16) | (m_rand_seed << 16);
}

std::string running_machine::describe_context() const
{
    // Null when no device is executing. That case, and an executing device that is not a CPU,
    // gives "(no context)".
    device_execute_interface *const executing = m_scheduler->currently_executing();
    if (executing)
    {
        cpu_device *const cpu = dynamic_cast<cpu_device *>(&executing->device());
        if (cpu)
        {
            address_space_config const *const program = cpu->space_config(0);
            offs_t const pc = cpu->pcbase();
            if (program && program->is_octal())
                return util::string_format("'%s' (%0*o)", cpu->tag(), (program->logaddr_width() + 2) / 3, pc);
            // Digits are rounded up to cover the address width: 20 bits give (20 + 3) / 4 = 5 hex
            // digits, and 16 bits in octal give (16 + 2) / 3 = 6. Without a program space, 8 are
            // used.
            int const digits = program ? (program->logaddr_width() + 3) / 4 : 8;
            return util::string_format("'%s' (%0*X)", cpu->tag(), digits, pc);
        }
    }
    return "(no context)";
}

std::string running_machine::nvram_filename(device_t &device) const
{
    std::string result = m_basename;
    device_t &root = root_device();
    // Each non-default BIOS has its own file, so their contents do not mix. With default 1 and
    // BIOS 3 selected, the name gains "_2"; the default keeps the plain name.
    if (root.system_bios() != 0 && root.default_bios() != root.system_bios())
        result += util::string_format("_%d", root.system_bios() - 1);

    if (&device != &root)
    {
        // Media carry their own NVRAM: a device below an image device with a file mounted
        // keeps its file in a folder named after that file.
        for (device_t *dev = &device; dev && dev != &root; dev = dev->owner())
        {
            device_image_interface *image = nullptr;
            if (dev->interface(image))
            {
                char const *const base = image->basename_noext();
                // A name that would climb out of, or stay in, the folder is no folder.
                if (base && *base && std::string_view(base) != "." && std::string_view(base) != "..")
                    result.append("/").append(base);
                // The nearest image device on the way up decides, even with nothing mounted; image
                // devices further up are not looked at.
                break;
            }
        }
        // Skips the tag's leading colon. For system "game", the tag ":cart:eeprom" gives
        // "game/cart_eeprom", or "game/file/cart_eeprom" with "file" mounted. The root device uses
        // the bare system name.
        std::string tag(device.tag() + 1);
        for (char &ch : tag)
            if (ch == ':')
                ch = '_';
        result.append("/").append(tag);
    }
    return result;
}

void running_machine::nvram_load()
{
    // Filled below and read by nvram_save(), to tell a file that must be set aside from one that
    // may be replaced.
    m_unusable_nvram.clear();
    for (device_nvram_interface &nvram : device_interface_enumerator<device_nvram_interface>(root_device()))
    {
        if (!nvram.nvram_backup_enabled())
        {
            nvram.nvram_default();
            continue;
        }
        std::string const name = nvram_filename(nvram.device());
        emu_file file(m_options.value(emu_options::OPTION_NVRAM_DIRECTORY), OPEN_FLAG_READ);
        if (!file.open(name))
        {
            util::core_file &stream = file;
            if (!nvram.nvram_read(stream))
            {
                osd_printf_error("Error reading NVRAM file %s\n", file.filename());
                // A failed read may have filled the device in part, so the defaults are put in
                // over it.
                nvram.nvram_default();
                m_unusable_nvram[nvram.device().tag()] = file.fullpath();
            }
            file.close();
            continue;
        }

        // A file that is there but does not open is the user's data all the same.
        path_iterator paths(m_options.value(emu_options::OPTION_NVRAM_DIRECTORY));
        std::string folder;
        // Takes the first folder in search order that has the file, and records that full path for
        // the later rename.
        while (paths.next(folder))
        {
            std::string path = folder;
            if (!path.empty() && path.back() != '/')
                path += '/';
            path += name;
            std::error_code ec;
            // symlink_status() does not follow links, so a link whose target is gone still counts
            // as an existing file.
            if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            {
                m_unusable_nvram[nvram.device().tag()] = path;
                break;
            }
        }
        // Reached both when there is no file at all, as on a first run, and when one exists but
        // does not open.
        nvram.nvram_default();
    }
}

void running_machine::nvram_save()
{
    for (device_nvram_interface &nvram : device_interface_enumerator<device_nvram_interface>(root_device()))
    {
        // A device that cannot write now keeps its old file untouched.
        if (!nvram.nvram_backup_enabled() || !nvram.nvram_can_write())
            continue;
        std::string const name = nvram_filename(nvram.device());

        // The file the load could not use goes aside first, in its own folder.
        if (auto const unusable = m_unusable_nvram.find(nvram.device().tag()); unusable != m_unusable_nvram.end())
        {
            // Set by unusable_file_backup() and used only for the wording of the warning.
            bool replacing;
            std::string const kept = unusable_file_backup(unusable->second, replacing);
            if (::rename(unusable->second.c_str(), kept.c_str()) != 0)
            {
                osd_printf_error("Error writing NVRAM file %s\n", name);
                // If the old file cannot be moved, nothing is written over it. Its entry stays in
                // the map, so a later save tries again.
                continue;
            }
            osd_printf_warning("Keeping unusable NVRAM file %s as %s%s\n", unusable->second, kept,
                               replacing ? " (replacing the newest kept copy)" : "");
            // From here the path belongs to a good file, which a second save must not move aside.
            // The erase also comes after the warning, which still reads the path through the
            // iterator.
            m_unusable_nvram.erase(unusable);
        }

        // Written beside the target and renamed over it: a failed write keeps the old file.
        atomic_output_file file(m_options.value(emu_options::OPTION_NVRAM_DIRECTORY));
        // The three calls run in order and stop at the first failure. open() and commit() return a
        // true value on error, while nvram_write() returns false, hence the single negation.
        if (file.open(name) || !nvram.nvram_write(file.file()) || file.commit())
        {
            // A file that cannot be written loses the contents: say so.
            file.discard();
            osd_printf_error("Error writing NVRAM file %s\n", name);
        }
    }
}

void running_machine::popup_clear() const
{
    if (m_ui)
        m_ui->popup_time_string(0, " ");
}

void running_machine::popup_message(std::string const &text) const
{
    // Two seconds plus one for each full 40 characters: a text of 100 characters stays for 100 /
    // 40 + 2 = 4 seconds. The text is passed as an argument and not as the format, so a percent
    // sign in it is shown as it is.
    if (m_ui)
        m_ui->popup_time_string(int(text.length() / 40) + 2, util::string_format("%s", text));
}

void running_machine::debug_break()
{
    // The flag is set in the constructor, but the debugger exists only once start() has made it,
    // so both are tested.
    if (debug_enabled() && m_debugger)
        m_debugger->debug_break();
}

bool running_machine::rewind_capture()
{
    return m_save->rewind().capture();
}

bool running_machine::rewind_step()
{
    return m_save->rewind().step();
}

void running_machine::rewind_invalidate()
{
    m_save->rewind().invalidate();
}
