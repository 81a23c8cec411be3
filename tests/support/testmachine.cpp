#include "testmachine.h"

#include "emu/bookkeeping.h"
#include "emu/config.h"
#include "emu/crosshair.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "emu/device.h"
#include "emu/image.h"
#include "emu/input.h"
#include "emu/natkeyboard.h"
#include "emu/network.h"
#include "emu/output.h"
#include "emu/render/render.h"
#include "emu/save.h"
#include "emu/screen.h"
#include "emu/romload.h"
#include "emu/save.h"
#include "emu/sound.h"
#include "emu/tilemap.h"
#include "emu/uiinput.h"
#include "emu/uimain.h"
#include "emu/video.h"

#include <gtest/gtest.h>

namespace zelk::test
{

// Keeps the latest pop-up for the test.
class test_machine::popup_ui : public ui_manager
{
public:
    popup_ui(running_machine &machine, test_machine &owner) noexcept : ui_manager(machine), m_owner(owner) {}
    void popup_time_string(int seconds, std::string message) override
    {
        m_owner.m_popup_seconds = seconds;
        m_owner.m_popup_text = std::move(message);
        ++m_owner.m_popup_count;
    }
    void set_startup_text(char const *text, bool force) override
    {
        (void)force;
        if (test_machine::s_startup_texts)
            test_machine::s_startup_texts->emplace_back(text);
    }
    bool is_menu_active() override { return test_machine::s_menu_active; }
    void menu_reset() override { ++m_owner.m_menu_resets; }

private:
    test_machine &m_owner;
};

test_machine::test_machine(game_driver const &system, std::function<void(emu_options &)> const &setup, sound with_sound)
    : m_own_options(std::make_unique<emu_options>()), m_options(*m_own_options), m_host(m_osd),
      m_manager(m_options, m_host)
{
    m_config = std::make_unique<machine_config>(system, setup_options(setup));
    build(with_sound);
}

test_machine::test_machine(game_driver const &system, emu_options &options, osd_interface &host,
                           std::function<void(emu_options &)> const &setup, sound with_sound)
    : m_options(options), m_host(host), m_manager(m_options, m_host)
{
    m_config = std::make_unique<machine_config>(system, setup_options(setup));
    build(with_sound);
}

emu_options &test_machine::setup_options(std::function<void(emu_options &)> const &setup)
{
    if (setup)
        setup(m_options);
    return m_options;
}

void test_machine::build(sound with_sound)
{
    m_machine = std::make_unique<running_machine>(*m_config, m_manager);
    // The machine's start is never run here: its base time comes from the override alone.
    if (std::optional<std::time_t> const base_time = running_machine::base_time_override())
        m_machine->m_base_time = *base_time;
    // The managers the machine's start makes, for tests that start devices one step at a time.
    running_machine &m = *m_machine;
    // The managers register notifiers, which only the INIT phase allows.
    set_phase(machine_phase::INIT);
    m.m_configuration = std::make_unique<configuration_manager>(m);
    m.m_input = std::make_unique<input_manager>(m);
    m.m_output = std::make_unique<output_manager>(m);
    m.m_render = std::make_unique<render_manager>(m);
    m.m_bookkeeping = std::make_unique<bookkeeping_manager>(m);
    m.m_ui_input = std::make_unique<ui_input_manager>(m);
    // Tests never wait for real time; those of the throttle turn it on with a clock of their own.
    // Without screens the video manager's frame timer and state would stand among what the
    // tests without sound count, so they go without it too.
    if (with_sound == sound::WITH || device_type_enumerator<screen_device>(m_config->root_device()).count() != 0)
    {
        m.m_video = std::make_unique<video_manager>(m);
        m.m_video->set_throttled(false);
    }
    // Before the ROM loader, as in the machine's start: it shows its progress there.
    m_ui = std::make_unique<popup_ui>(m, *this);
    m.m_ui = m_ui.get();
    m.m_natkeyboard = std::make_unique<natural_keyboard>(m);
    if (with_sound == sound::WITH)
        m.m_sound = std::make_unique<sound_manager>(m);
    m.m_rom_load = std::make_unique<rom_load_manager>(m);
    m.m_image = std::make_unique<image_manager>(m);
    m.m_tilemap = std::make_unique<tilemap_manager>(m);
    m.m_crosshair = std::make_unique<crosshair_manager>(m);
    m.m_network = std::make_unique<network_manager>(m);
    m_machine->add_logerror_callback([this](char const *text) { m_log.emplace_back(text); });
}

void test_machine::set_ui(std::unique_ptr<ui_manager> ui)
{
    m_ui = std::move(ui);
    m_machine->m_ui = m_ui.get();
}

void test_machine::rebuild_crosshairs()
{
    m_retired_crosshairs.push_back(std::move(m_machine->m_crosshair));
    m_machine->m_crosshair = std::make_unique<crosshair_manager>(*m_machine);
}

natural_keyboard &test_machine::rebuild_natkeyboard()
{
    m_retired_natkeyboards.push_back(std::move(m_machine->m_natkeyboard));
    m_machine->m_natkeyboard = std::make_unique<natural_keyboard>(*m_machine);
    return *m_machine->m_natkeyboard;
}

void test_machine::init_host()
{
    m_host.init(*m_machine);
}

void test_machine::allocate_soft_reset_timer()
{
    running_machine &m = *m_machine;
    if (!m.m_soft_reset_timer)
        m.m_soft_reset_timer = m.scheduler().timer_alloc(
            timer_expired_delegate(&running_machine::soft_reset, "running_machine::soft_reset", &m));
}

void test_machine::register_device_state_steps()
{
    running_machine &m = *m_machine;
    m.save().register_presave(
        save_prepost_delegate(&running_machine::presave_all_devices, "running_machine::presave_all_devices", &m));
    m.save().register_postload(
        save_prepost_delegate(&running_machine::postload_all_devices, "running_machine::postload_all_devices", &m));
}

test_machine::~test_machine()
{
    // Debug states go with their devices, before the debugger they point at, as at a
    // machine's exit.
    if (m_machine && m_machine->m_debugger)
        stop_all_devices();
    // The machine goes first: devices keep pointing at the configuration, never the reverse.
    m_machine.reset();
    m_config.reset();
}

void test_machine::destroy_tilemap_manager()
{
    m_machine->m_tilemap.reset();
}

void test_machine::start_all_devices()
{
    running_machine &m = *m_machine;
    if (m.debug_enabled() && !m.m_debugger)
    {
        // As "-debug" gives it: a host front end, which the test host plays (resuming at once
        // unless a test scripts it).
        m.debug_flags |= DEBUG_FLAG_OSD_ENABLED;
        // Its stop loop redraws through the video manager.
        if (!m.m_video)
        {
            m.m_video = std::make_unique<video_manager>(m);
            m.m_video->set_throttled(false);
        }
        m.m_debug_view = std::make_unique<debug_view_manager>(m);
        m.m_debugger = std::make_unique<debugger_manager>(m);
    }
    m.start_all_devices();
}

void test_machine::stop_all_devices()
{
    for (device_t &device : device_enumerator(m_config->root_device()))
    {
        if (device.started())
            device.stop();
    }
}

void test_machine::start_and_reset()
{
    start_all_devices();
    // As the machine's start does once its devices have started: layout items bind their
    // outputs and ports.
    m_machine->render().resolve_tags();
    set_phase(machine_phase::RESET);
    root().reset();
    set_phase(machine_phase::RUNNING);
}

void test_machine::run_until(attotime const &target)
{
    device_scheduler &scheduler = m_machine->scheduler();
    // A timer at the target makes the last slice end there and not a quantum later.
    if (!m_run_until_timer)
        m_run_until_timer = scheduler.timer_alloc(timer_expired_delegate([](s32) {}, "test_machine::run_until"));
    if (scheduler.basetime() < target)
        m_run_until_timer->adjust(target - scheduler.basetime());
    while (scheduler.basetime() < target)
        scheduler.timeslice();
}

void *saved_item(running_machine &machine, device_t const &device, std::string_view item)
{
    for (auto const &entry : machine.save().entries())
    {
        std::string_view const name = entry->name();
        if (entry->device() == &device && name.size() > item.size() && name.ends_with(item) &&
            name[name.size() - item.size() - 1] == '/')
            return entry->data();
    }
    return nullptr;
}

std::vector<saved_layout> device_saved_layout(running_machine &machine, device_t const &device)
{
    std::vector<saved_layout> result;
    for (auto const &entry : machine.save().entries())
    {
        if (entry->device() != &device)
            continue;
        std::string const name = entry->name().substr(entry->name().rfind('/') + 1);
        if (name != "m_unscaled_clock" && name != "m_clock_scale")
            result.push_back({name, entry->typesize(), entry->typecount()});
    }
    return result;
}

std::size_t state_offset(save_manager const &save, std::string_view name)
{
    std::size_t offset = STATE_HEADER_SIZE;
    for (auto const &entry : save.entries())
    {
        if (entry->name() == name)
            return offset;
        offset += entry->statesize();
    }
    return std::string_view::npos;
}

std::vector<u8> saved_state(save_manager &save)
{
    if (save.registration_allowed())
        save.allow_registration(false);
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    if (save.write_buffer(state.data(), state.size()) != STATERR_NONE)
        state.clear();
    return state;
}

} // namespace zelk::test
