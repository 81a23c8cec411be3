#include "video.h"

#include "crosshair.h"
#include "debugger.h"
#include "emuinfo.h"
#include "emuopts.h"
#include "machine.h"
#include "output.h"
#include "render.h"
#include "save.h"
#include "schedule.h"
#include "screen.h"

#include "osdinterface.h"
#include "osdoutput.h"
#include "strformat.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace
{

// The host's own clock.
class system_host_clock : public video_manager::host_clock
{
public:
    osd_ticks_t ticks() override { return osd_ticks(); }
    osd_ticks_t ticks_per_second() override { return osd_ticks_per_second(); }
    void sleep(osd_ticks_t duration) override { osd_sleep(duration); }
};

system_host_clock s_system_clock;

// A non-negative count of attoseconds as a normalised time.
attotime from_attoseconds(attoseconds_t attos) noexcept
{
    return attotime(seconds_t(attos / ATTOSECONDS_PER_SECOND), attos % ATTOSECONDS_PER_SECOND);
}

// Ticks times attoseconds per tick, limited to the largest count (a huge throttle rate).
attoseconds_t ticks_to_attoseconds(osd_ticks_t ticks, attoseconds_t attoseconds_per_tick) noexcept
{
    attoseconds_t result;
    if (ticks > osd_ticks_t(INT64_MAX) || __builtin_mul_overflow(attoseconds_t(ticks), attoseconds_per_tick, &result))
        return INT64_MAX;
    return result;
}

bool update_in_pause(running_machine &machine)
{
    return machine.options().int_value("update_in_pause") != 0;
}

} // anonymous namespace

// Row: the level; column: the position in the 12-frame cycle; true: skipped.
bool const video_manager::s_skiptable[FRAMESKIP_LEVELS][FRAMESKIP_LEVELS] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1},
    {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1}, {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};

video_manager::video_manager(running_machine &machine)
    : m_machine(machine), m_seconds_to_run(u32(machine.options().int_value("seconds_to_run"))),
      m_auto_frameskip(machine.options().int_value("autoframeskip") != 0),
      m_speed(u32(machine.options().float_value("speed") * 1000.0f + 0.5f)),
      m_low_latency(machine.options().int_value("lowlatency") != 0), m_clock(&s_system_clock)
{
    int const frameskip = machine.options().int_value("frameskip");
    if (m_auto_frameskip)
        m_frameskip_max = u8(frameskip);
    else
        m_frameskip_level = u8(frameskip);

    // The interim machine (the host's stand-in, made already initialising) has no system: no
    // screens, render system, frame timer or exit of its own.
    if (!machine.has_config())
        return;

    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&video_manager::exit, this));
    machine.save().register_postload(
        save_prepost_delegate(&video_manager::postload, "video_manager::postload", this));

    update_refresh_speed();

    if (screen_device_enumerator(machine.root_device()).count() == 0)
    {
        m_screenless_frame_timer = machine.scheduler().timer_alloc(timer_expired_delegate(
            &video_manager::screenless_update_callback, "video_manager::screenless_update_callback", this));
        m_screenless_frame_timer->adjust(screen_device::DEFAULT_FRAME_PERIOD, 0, screen_device::DEFAULT_FRAME_PERIOD);
        machine.output().set_global_notifier(&video_manager::video_notifier_callback, this);
    }
}

void video_manager::set_throttle_rate(float throttle_rate) noexcept
{
    if (std::isfinite(throttle_rate) && throttle_rate > 0.0f)
        m_throttle_rate = throttle_rate;
}

bool video_manager::effective_throttle() const noexcept
{
    if (m_machine.paused() && !update_in_pause(m_machine))
        return true;
    if (m_fastforward)
        return false;
    return m_throttled;
}

bool video_manager::effective_autoframeskip() const noexcept
{
    if (m_fastforward || m_machine.paused())
        return false;
    return m_auto_frameskip;
}

//-------------------------------------------------------------------------------------------------
// The frame
//-------------------------------------------------------------------------------------------------

void video_manager::frame_update(bool from_debugger)
{
    // A hook that asks for a frame from inside one would recurse without end.
    if (m_in_frame_update)
    {
        if (!m_reported_recursion)
        {
            m_reported_recursion = true;
            m_machine.logerror("frame_update called recursively; ignored\n");
        }
        return;
    }
    struct in_frame
    {
        bool &flag;
        explicit in_frame(bool &f) noexcept : flag(f) { flag = true; }
        ~in_frame() { flag = false; }
    } const guard(m_in_frame_update);

    machine_phase const phase = m_machine.phase();
    bool skipped = m_skipping_this_frame;
    bool const past_init = phase > machine_phase::INIT;

    bool changed = false;
    if (phase == machine_phase::RUNNING && (!m_machine.paused() || update_in_pause(m_machine)))
        changed = finish_screen_updates();

    emulator_info::draw_user_interface(m_machine);
    if (emulator_info::frame_hook())
        changed = true;

    if (!changed && !m_auto_frameskip && m_frameskip_level == 0)
    {
        u8 const previous = m_empty_skip_count++;
        if (previous < 3)
            skipped = true;
        else
            m_empty_skip_count = 0;
    }
    else
    {
        m_empty_skip_count = 0;
    }

    attotime const now = m_machine.time();
    bool const throttle = !from_debugger && !skipped && past_init && effective_throttle();
    if (throttle && !m_low_latency)
        update_throttle(now);
    m_machine.osd().update(!from_debugger && skipped);
    if (throttle && m_low_latency)
        update_throttle(now);
    m_machine.osd().input_update();
    emulator_info::periodic_check();

    if (!from_debugger)
    {
        m_machine.call_notifiers(MACHINE_NOTIFY_FRAME);
        if (past_init)
            update_frameskip();
        if (past_init && !skipped)
            recompute_speed(now);
    }

    if (phase == machine_phase::RUNNING && m_machine.has_config())
    {
        screen_device *const screen = screen_device_enumerator(m_machine.root_device()).first();
        bool const in_hook = m_machine.debug_enabled() && m_machine.debugger().within_instruction_hook();
        if (screen && ((m_machine.paused() && update_in_pause(m_machine)) || from_debugger || in_hook))
            screen->reset_partial_updates();
    }
}

bool video_manager::finish_screen_updates()
{
    if (!m_machine.has_config())
        return true;
    screen_device_enumerator const screens(m_machine.root_device());
    render_manager &render = m_machine.render();
    bool any_live = false;
    for (screen_device &screen : screens)
    {
        if (screen.partial_scan_x() > 0)
            screen.update_now();
        screen.update_partial(screen.visible_area().max_y);
        any_live = any_live || render.is_live(screen);
    }

    bool changed = !any_live || m_output_changed;
    m_output_changed = false;

    for (screen_device &screen : screens)
    {
        if (screen.update_quads())
            changed = true;
    }

    // Movie frames come with the movie writers; burn-in with its accumulator.
    if (!m_machine.paused())
    {
        for (screen_device &screen : screens)
            screen.update_burnin();
    }

    for (screen_device &screen : screens)
        m_machine.crosshair().render(screen);
    return changed;
}

void video_manager::screenless_update_callback(s32 param)
{
    (void)param;
    frame_update(false);
}

void video_manager::video_notifier_callback(char const *outname, s32 value, void *param)
{
    (void)outname;
    (void)value;
    static_cast<video_manager *>(param)->m_output_changed = true;
}

//-------------------------------------------------------------------------------------------------
// Throttling
//-------------------------------------------------------------------------------------------------

void video_manager::update_throttle(attotime emutime)
{
    // The step since the last call, scaled by the speed; at full speed the time itself.
    attotime const machine_now = emutime;
    attoseconds_t const unscaled_step =
        attoseconds_within_second(machine_now.is_never() ? attotime::never : machine_now - m_throttle_last_emutime);
    bool const step_valid = unscaled_step >= 0 && unscaled_step <= ATTOSECONDS_PER_SECOND / 10;
    m_throttle_last_emutime = machine_now;
    bool const scaled = m_speed != 0 && m_speed != 1000;
    if (scaled)
    {
        attotime step = step_valid ? attotime(0, unscaled_step) : attotime::zero;
        step *= 1000;
        step /= m_speed;
        emutime = m_throttle_emutime + step;
    }

    osd_ticks_t const ticks_per_second = m_clock->ticks_per_second();
    float const product = float(u64(ATTOSECONDS_PER_SECOND) / ticks_per_second) * m_throttle_rate;
    attoseconds_t const attoseconds_per_tick =
        !(product >= 1.0f) ? 1 : product >= 9223372036854775808.0f ? INT64_MAX : attoseconds_t(product);

    if (m_machine.paused())
    {
        attotime const back(0, ATTOSECONDS_PER_SECOND / PAUSED_REFRESH_RATE);
        m_throttle_emutime = m_throttle_realtime = emutime.is_never() ? attotime::never : emutime - back;
    }

    auto const resync = [&] { m_throttle_realtime = m_throttle_emutime = emutime; };

    attoseconds_t const emu_delta = attoseconds_within_second(emutime - m_throttle_emutime);
    if (!step_valid || emu_delta < 0 || (!scaled && emu_delta > ATTOSECONDS_PER_SECOND / 10))
        return resync();

    osd_ticks_t const reading = m_clock->ticks();
    osd_ticks_t const diff_ticks = reading - m_throttle_last_ticks;
    m_throttle_last_ticks = reading;
    if (diff_ticks >= ticks_per_second)
        return resync();

    attoseconds_t const real_delta = ticks_to_attoseconds(diff_ticks, attoseconds_per_tick);
    m_throttle_emutime = emutime;
    m_throttle_realtime += from_attoseconds(real_delta);

    m_throttle_history = (m_throttle_history << 1) | (emu_delta > real_delta ? 1 : 0);

    attoseconds_t const ahead = attoseconds_within_second(m_throttle_emutime - m_throttle_realtime);
    if (ahead < -ATTOSECONDS_PER_SECOND / 10)
        return resync();
    if (ahead < 0)
    {
        if (std::popcount(m_throttle_history & 0xff) < 6)
            resync();
        return;
    }

    osd_ticks_t const target = m_throttle_last_ticks + osd_ticks_t(ahead / attoseconds_per_tick);
    osd_ticks_t const final_ticks = throttle_until_ticks(target);
    m_throttle_realtime += from_attoseconds(ticks_to_attoseconds(final_ticks - m_throttle_last_ticks, attoseconds_per_tick));
    m_throttle_last_ticks = final_ticks;
}

osd_ticks_t video_manager::throttle_until_ticks(osd_ticks_t target_ticks)
{
    bool const allowed_to_sleep =
        m_machine.paused() ||
        (m_machine.options().sleep() && (!effective_autoframeskip() || effective_frameskip() == 0));

    osd_ticks_t current = m_clock->ticks();
    while (current < target_ticks)
    {
        osd_ticks_t delta = target_ticks - current;
        osd_ticks_t const early = m_average_oversleep / 1000;
        delta = delta > early ? delta - early : 0;

        bool const slept = allowed_to_sleep && delta > 0;
        if (slept)
            m_clock->sleep(delta);

        osd_ticks_t const next = m_clock->ticks();
        if (slept && next - current > delta)
            m_average_oversleep = (m_average_oversleep * 99 + 1000 * (next - current - delta)) / 100;
        current = next;
    }
    return current;
}

//-------------------------------------------------------------------------------------------------
// Frame skipping and speed
//-------------------------------------------------------------------------------------------------

void video_manager::set_frameskip(int frameskip) noexcept
{
    if (frameskip < 0)
    {
        if (!m_auto_frameskip)
            m_frameskip_level = 0;
        m_auto_frameskip = true;
    }
    else
    {
        m_auto_frameskip = false;
        m_frameskip_level = u8(std::min(frameskip, MAX_FRAMESKIP));
    }
}

void video_manager::update_frameskip()
{
    if (effective_throttle() && effective_autoframeskip() && m_frameskip_counter == 0)
    {
        double const adjusted = m_speed_percent / double(m_throttle_rate);
        double const target = double(m_speed) * 0.001;
        if (adjusted >= 0.995 * target)
        {
            m_frameskip_adjust = s8(u8(m_frameskip_adjust + 1));
            if (m_frameskip_adjust >= 3)
            {
                m_frameskip_adjust = 0;
                if (m_frameskip_level > 0)
                    --m_frameskip_level;
            }
        }
        else
        {
            if (adjusted < 0.8 * target)
            {
                double const votes = (0.9 * target - m_speed_percent) / 0.05;
                double const result = double(m_frameskip_adjust) - votes;
                // Truncated toward zero to 32 bits; only the low 8 bits are kept.
                s64 const wide = std::isfinite(result) ? s64(std::clamp(result, -2147483648.0, 2147483647.0)) : 0;
                m_frameskip_adjust = s8(u8(u32(s32(wide))));
            }
            else if (m_frameskip_level < 8)
            {
                m_frameskip_adjust = s8(u8(m_frameskip_adjust - 1));
            }

            u8 const ceiling = m_frameskip_max ? m_frameskip_max : u8(MAX_FRAMESKIP);
            while (m_frameskip_adjust <= -2)
            {
                m_frameskip_adjust += 2;
                if (m_frameskip_level < ceiling)
                    ++m_frameskip_level;
            }
        }
    }

    m_frameskip_counter = u8((m_frameskip_counter + 1) % FRAMESKIP_LEVELS);
    m_skipping_this_frame = s_skiptable[effective_frameskip()][m_frameskip_counter];
}

void video_manager::update_refresh_speed()
{
    if (!m_machine.options().refresh_speed() || !m_machine.has_config())
        return;
    float const host_rate = m_machine.render().max_update_rate();
    if (host_rate == 0.0f)
        return;

    attoseconds_t min_period = ATTOSECONDS_PER_SECOND;
    for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
    {
        attoseconds_t const period = screen.frame_period();
        if (period != 0 && period < min_period)
            min_period = period;
    }

    double const game_rate = double(ATTOSECONDS_PER_SECOND) / double(min_period);
    double const target_speed = std::floor((double(host_rate) - 0.25) * 1000.0 / game_rate);
    u32 const configured = u32(m_machine.options().float_value("speed") * 1000.0f + 0.5f);
    s64 const target_wide =
        std::isfinite(target_speed) ? s64(std::clamp(target_speed, -9.2e18, 9.2e18)) : s64(configured);
    u32 speed = std::min(u32(u64(target_wide)), configured);
    // A host barely above a quarter hertz would otherwise choose a speed of 0.
    if (speed == 0)
        speed = 1;

    if (speed != m_speed)
    {
        osd_printf_verbose("Adjusting target speed to %.1f%% (hw=%.2fHz, game=%.2fHz, adjusted=%.2fHz)\n",
                           double(speed) / 10.0, double(host_rate), game_rate,
                           double(ATTOSECONDS_PER_SECOND) / double(s64(double(min_period) * 1000.0 / speed)));
        m_speed = speed;
    }
}

void video_manager::recompute_speed(attotime const &emutime)
{
    if (m_speed_last_realtime == 0 || m_machine.paused())
    {
        m_speed_last_realtime = m_clock->ticks();
        m_speed_last_emutime = emutime;
    }

    attotime const delta_emu = emutime - m_speed_last_emutime;
    if (delta_emu.seconds() > 0 ||
        (delta_emu.seconds() == 0 && delta_emu.attoseconds() > ATTOSECONDS_PER_SPEED_UPDATE))
    {
        osd_ticks_t const now = m_clock->ticks();
        osd_ticks_t const delta_real = now - m_speed_last_realtime;
        osd_ticks_t const ticks_per_second = m_clock->ticks_per_second();
        // No real time passed: keep the start point and the figure.
        if (delta_real != 0)
        {
            m_speed_percent = delta_emu.as_double() * double(ticks_per_second) / double(delta_real);
            m_speed_last_realtime = now;
            m_speed_last_emutime = emutime;

            if (m_fastforward)
            {
                m_overall_valid_counter = 0;
            }
            else if (++m_overall_valid_counter > 3)
            {
                m_overall_real_ticks += delta_real;
                while (m_overall_real_ticks >= ticks_per_second)
                {
                    m_overall_real_ticks -= ticks_per_second;
                    ++m_overall_real_seconds;
                }
                m_overall_emutime += delta_emu;
            }
        }
    }

    if (m_seconds_to_run != 0 && u32(emutime.seconds()) >= m_seconds_to_run)
    {
        if (!m_reported_final_snapshot)
        {
            m_reported_final_snapshot = true;
            osd_printf_warning("Final snapshot not written: snapshots are not available in this build yet\n");
        }
        m_machine.schedule_exit();
    }
}

std::string video_manager::speed_text() const
{
    std::string text;
    if (m_machine.paused())
    {
        text = "paused";
    }
    else
    {
        if (m_fastforward)
            text = "fast ";
        else if (m_auto_frameskip)
            text = util::string_format("auto%2d/%d", m_frameskip_level, m_frameskip_max ? m_frameskip_max : MAX_FRAMESKIP);
        else
            text = util::string_format("skip %d/%d", m_frameskip_level, MAX_FRAMESKIP);
        double const percent = m_speed_percent * 100.0 + 0.5;
        int const shown = !(percent < double(INT_MAX)) ? INT_MAX : percent <= double(INT_MIN) ? INT_MIN : int(percent);
        text += util::string_format(" %3d%%", shown);
    }

    if (m_machine.has_config())
    {
        int partials = 0;
        for (screen_device &screen : screen_device_enumerator(m_machine.root_device()))
            partials += screen.partial_updates();
        if (partials > 1)
            text += util::string_format("\n%d partial updates", partials);
    }
    return text;
}

//-------------------------------------------------------------------------------------------------
// Load and exit
//-------------------------------------------------------------------------------------------------

void video_manager::postload()
{
    m_speed_last_realtime = m_clock->ticks();
    m_speed_last_emutime = m_machine.time();
}

void video_manager::exit()
{
    if (m_snap_target)
        m_machine.render().target_free(m_snap_target);
    m_snap_target = nullptr;
    m_snap_bitmap.reset();

    if (emulator_info::standalone() || m_overall_emutime.seconds() < 1)
        return;
    osd_ticks_t const ticks_per_second = m_clock->ticks_per_second();
    double const real = double(m_overall_real_seconds) + double(m_overall_real_ticks) / double(ticks_per_second);
    if (real == 0.0)
        return;
    osd_printf_info("Average speed: %.2f%% (%d seconds)\n", 100.0 * m_overall_emutime.as_double() / real,
                    int((m_overall_emutime + attotime(0, ATTOSECONDS_PER_SECOND / 2)).seconds()));
}

//-------------------------------------------------------------------------------------------------
// Movies
//-------------------------------------------------------------------------------------------------

void video_manager::add_sound_to_recording(s16 const *sound, int numsamples)
{
    // No movie recording exists yet to take the frames.
    (void)sound;
    (void)numsamples;
}

void video_manager::begin_recording(char const *name, movie_recording_format format)
{
    osd_printf_warning("Movie recording is not available yet: %s %s is not written\n",
                       format == movie_recording_format::MNG ? "MNG" : "AVI", name ? name : "");
}
