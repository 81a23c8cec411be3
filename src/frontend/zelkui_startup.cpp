// The start-up screens (system information, emulation warnings, missing mandatory media), each
// a text box that waits for a key, and the memory of acknowledged warnings kept in the system's
// cfg file as "ui_warnings". The wait loops draw whole frames; the emulated system does not run
// meanwhile. The memory's times are seconds since the epoch, compared with saturating
// arithmetic, so hostile values in the file cannot overflow.
#include "zelkui.h"

#include "frontend/ui/inputpoll.h"
#include "zelkmgr.h"

#include "emu/emuopts.h"
#include "infoxml.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/romload.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include "emu/config.h"
#include "lib/util/language.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdinterface.h"
#include "lib/util/xmlfile.h"

#include <cstring>
#include <limits>

using util::lang_translate;

namespace
{

constexpr s64 NANOSECONDS_PER_SECOND = 1'000'000'000;
constexpr s64 SEVEN_DAYS = 7 * 24 * 60 * 60;
constexpr s64 FOURTEEN_DAYS = 14 * 24 * 60 * 60;

// The overflow can only go the way b points, so the sign of b picks the limit: the largest value
// plus 1 stays the largest value.
s64 saturating_add(s64 a, s64 b) noexcept
{
    s64 result;
    if (__builtin_add_overflow(a, b, &result))
        return (b > 0) ? std::numeric_limits<s64>::max() : std::numeric_limits<s64>::min();
    return result;
}

// now (nanoseconds) <= then (seconds) + span (seconds) * 10^9, without overflow.
bool within(s64 now_ns, s64 then_s, s64 span_s) noexcept
{
    // There is no lower bound, so a stored time later than the present also counts as within the
    // span.
    s64 const limit = saturating_add(then_s, span_s);
    s64 whole = now_ns / NANOSECONDS_PER_SECOND;
    s64 rest = now_ns % NANOSECONDS_PER_SECOND;
    // Division rounds toward zero, so a negative time is moved down to the second below: -1 ns
    // becomes second -1 with a rest of 999,999,999.
    if (rest < 0)
    {
        --whole;
        rest += NANOSECONDS_PER_SECOND;
    }
    // The limit itself still counts. With then 1000 and a span of 604800 the limit is 605800:
    // exactly that second passes, one nanosecond later fails.
    return whole < limit || (whole == limit && rest == 0);
}

// Rounds down, also before the epoch, so -1 ns gives -1 and not 0.
s64 whole_seconds(s64 now_ns) noexcept
{
    s64 whole = now_ns / NANOSECONDS_PER_SECOND;
    if (now_ns % NANOSECONDS_PER_SECOND < 0)
        --whole;
    return whole;
}

// A time read from the file: anything below -1 means unknown too.
s64 known_or_unknown(long long value) noexcept
{
    return (value < -1) ? -1 : s64(value);
}

// Turns each set bit of the mask into a device and feature name pair; bits without a name are
// dropped.
void add_features(zelk_ui_manager::feature_set &set, char const *device, u32 mask)
{
    // If bit 31 is set in the mask, the last shift makes the bit zero, and the test for zero is
    // what ends the loop.
    for (u32 bit = 1; bit && bit <= mask; bit <<= 1)
        if (mask & bit)
            if (char const *const name = info_xml_creator::feature_name(device_feature::type(bit)))
                set.emplace(device, name);
}

} // namespace

// Goes through up to three screens in order, each with the same cycle: choose a text, install a
// message handler if there is one, wait for the keys to be released, draw frames until the box
// closes, then restore the in-game handler. A call that is not the first shows none of these
// boxes, but still refreshes m_has_warnings.
void zelk_ui_manager::display_startup_screens(bool first_time)
{
    running_machine &mach = machine();
    emu_options &opts = mach.options();
    int const str = opts.int_value(emu_options::OPTION_SECONDS_TO_RUN);
    bool const skip_gameinfo = opts.int_value("skip_gameinfo") != 0;

    bool show_warnings = first_time;
    bool show_gameinfo = false;
    if (first_time)
    {
        // A run limited to less than five minutes shows no screens, so it doesn't spend its time
        // waiting for a key: 120 skips them, while 0 or 300 does not.
        if (str >= 1 && str <= 299)
            show_warnings = false;
        else if (!std::strcmp(mach.system().name, "___empty") || mach.debug_enabled() || !mach.osd().video_shown())
            show_warnings = false;
        else
            show_gameinfo = !skip_gameinfo;
    }

    switch_code_poller poller(mach.input());
    std::string warning_text;
    rgb_t warning_color = colors().background_color();
    bool config_menu = false;

    // Besides answering whether to stop, this turns an exit request from the host into a scheduled
    // exit. The wait loops must keep calling it, or such a request would go unnoticed while a box
    // is up.
    auto const stopping = [&mach]
    {
        if (osd_take_exit_request())
            mach.schedule_exit();
        return mach.exit_pending() || mach.hard_reset_pending();
    };
    // Draws the shared text on each frame and decides how the box ends. It holds references to
    // locals of this function, so it must not stay installed once the function returns. Cancel
    // also schedules an exit, configure is remembered for the end, and another key just closes the
    // box.
    auto const message_box = [this, &poller, &warning_text, &warning_color,
                              &config_menu](render_container &container) -> u32
    {
        draw_text_box(container, warning_text, text_justify::LEFT, 0.5f, 0.5f, warning_color);
        if (machine().ui_input().pressed(IPT_UI_CANCEL))
        {
            machine().schedule_exit();
            return HANDLER_CANCEL;
        }
        if (machine().ui_input().pressed(IPT_UI_CONFIGURE))
        {
            config_menu = true;
            return HANDLER_CANCEL;
        }
        if (poller.poll() != input_code())
        {
            // The poller may see a key before the UI's own sample does: the key just pressed
            // can be the cancel or the configure key all the same.
            if (machine().ioport().type_pressed(IPT_UI_CANCEL))
                machine().schedule_exit();
            else if (machine().ioport().type_pressed(IPT_UI_CONFIGURE))
                config_menu = true;
            return HANDLER_CANCEL;
        }
        return 0;
    };

    set_handler(ui_callback_type::normal, handler_callback_func(&zelk_ui_manager::handler_ingame, this));

    bool leave_early = false;
    for (int state = 0; state < 3; ++state)
    {
        // Leaving here marks the run as cut short, so the launch time below is not recorded. The
        // special main menu also ends the screens but leaves that mark unset.
        if (stopping())
        {
            leave_early = true;
            break;
        }
        if (stack_has_special_main_menu())
            break;

        // Text and colour are shared by the three screens, so both start afresh; otherwise the
        // warning colour or text would carry over.
        warning_color = colors().background_color();
        warning_text.clear();

        switch (state)
        {
        case 0:
            if (show_gameinfo)
                warning_text = m_machine_info->game_info_string();
            if (!warning_text.empty())
            {
                warning_text += lang_translate("\n\nPress any key to continue");
                set_handler(ui_callback_type::message, handler_callback_func(message_box));
            }
            break;

        case 1:
        {
            warning_text = m_machine_info->warnings_string();
            // Kept up to date even when no warnings are to be shown, since the last step of this
            // function reads it.
            m_has_warnings = !warning_text.empty();
            bool need_warning = m_has_warnings;
            if (show_warnings)
            {
                // Severe warnings are never remembered, so their box comes back at each eligible
                // start. With no warnings at all, old entries are forgotten too.
                if (m_machine_info->has_severe_warnings() || !m_has_warnings)
                {
                    m_unemulated_features.clear();
                    m_imperfect_features.clear();
                    m_last_launch_time = -1;
                    m_last_warning_time = -1;
                }
                else
                {
                    feature_set unemulated;
                    feature_set imperfect;
                    for (device_t &device : device_enumerator(mach.root_device()))
                    {
                        add_features(unemulated, device.type().shortname(), device.type().unemulated_features());
                        add_features(imperfect, device.type().shortname(), device.type().imperfect_features());
                    }
                    // This one comes from the system's flags, not from a device's feature mask, so
                    // it is entered by hand under the root device.
                    if (mach.system().flags & machine_flags::NO_COCKTAIL)
                        unemulated.emplace(mach.root_device().type().shortname(), "cocktail");

                    // A changed set of features makes the old acknowledgement worthless.
                    // Forgetting the launch time also means that a run stopped at this box saves
                    // no memory, as saving needs both times.
                    if (unemulated != m_unemulated_features || imperfect != m_imperfect_features)
                    {
                        m_last_launch_time = -1;
                    }
                    else if (!mach.rom_load().warning_count() && m_last_launch_time >= 0 && m_last_warning_time >= 0 &&
                             options().int_value("skip_warnings"))
                    {
                        // Both limits must hold. The launch time is renewed by each completed
                        // start, the warning time only when the box is shown. Someone starting the
                        // system daily sees the box again once 14 days have passed; a gap of eight
                        // days brings it back sooner.
                        s64 const now = wall_clock_nanoseconds();
                        if (within(now, m_last_launch_time, SEVEN_DAYS) &&
                            within(now, m_last_warning_time, FOURTEEN_DAYS))
                            need_warning = false;
                    }
                    m_unemulated_features = std::move(unemulated);
                    m_imperfect_features = std::move(imperfect);
                    // Must follow the test above, which needs the time of the previous warning.
                    if (need_warning)
                        m_last_warning_time = whole_seconds(wall_clock_nanoseconds());
                }
                // The text stays filled even when the box is skipped; the handler type, not the
                // text, decides whether the loop below waits.
                if (need_warning)
                {
                    warning_text += lang_translate("\n\nPress any key to continue");
                    set_handler(ui_callback_type::message, handler_callback_func(message_box));
                    warning_color = m_machine_info->warnings_color();
                }
            }
            break;
        }

        case 2:
        {
            zelk_machine_manager *const manager = dynamic_cast<zelk_machine_manager *>(mach.manager());
            // Follows show_warnings too, so runs that skip the warnings are not stopped for
            // missing media either.
            if (manager && show_warnings)
            {
                auto const missing = manager->missing_mandatory_images();
                if (!missing.empty())
                {
                    std::string message =
                        lang_translate("This system requires media images to be mounted for the following device(s): ");
                    bool first = true;
                    // Builds a list of quoted names parted by commas without spaces, such as
                    // "cart","flop".
                    for (std::string const &name : missing)
                    {
                        if (!first)
                            message += ',';
                        message += '"';
                        message += name;
                        message += '"';
                        first = false;
                    }
                    force_file_manager(message);
                }
            }
            break;
        }
        }

        // Keys already held do not close the box, nor reach the screen after it.
        poller.reset();
        while (poller.poll() != input_code())
        {
        }
        // Drops presses the UI has already noted, which the poller's own reset does not cover.
        mach.ui_input().reset();

        // A configure request from an earlier box stands: the menu opens after the last screen.
        if (m_handler_callback_type == ui_callback_type::message)
        {
            while (!stopping() && !stack_has_special_main_menu())
            {
                mach.video().frame_update(false);
                // Drawing the frame runs the handler, which may have closed the box; the type is
                // then no longer message.
                if (m_handler_callback_type != ui_callback_type::message)
                    break;
            }
        }

        // Removes the message handler before its captured locals can go out of scope, and the
        // extra frame clears the old box from the screen.
        set_handler(ui_callback_type::normal, handler_callback_func(&zelk_ui_manager::handler_ingame, this));
        mach.video().frame_update(false);
    }

    // Recorded only when the start was not cut short and the warnings were eligible to be shown,
    // whether or not the box appeared. This is what keeps the seven-day limit moving.
    if (!leave_early && m_has_warnings && show_warnings && !stopping())
        m_last_launch_time = whole_seconds(wall_clock_nanoseconds());

    if (stack_has_special_main_menu())
    {
        show_menu();
    }
    else if (config_menu)
    {
        show_menu();
        // Holds the start until the user has left the menu, or until a stop is requested.
        while (m_handler_callback_type != ui_callback_type::normal && !stopping())
            mach.video().frame_update(false);
    }
}

// Replaces the whole memory with what the system's section holds. Without a section everything
// becomes unknown, so nothing from before the load can suppress a warning.
void zelk_ui_manager::config_load(config_type cfg_type, config_level, util::xml::data_node const *parentnode)
{
    if (cfg_type != config_type::SYSTEM)
        return;

    m_unemulated_features.clear();
    m_imperfect_features.clear();
    if (!parentnode)
    {
        m_last_launch_time = -1;
        m_last_warning_time = -1;
        return;
    }

    // A missing attribute reads as -1, which keeps display_startup_screens from skipping the box.
    m_last_launch_time = known_or_unknown(parentnode->get_attribute_int("launched", -1));
    m_last_warning_time = known_or_unknown(parentnode->get_attribute_int("warned", -1));
    for (util::xml::data_node const *node = parentnode->get_child("feature"); node;
         node = node->get_next_sibling("feature"))
    {
        char const *const device = node->get_attribute_string("device", nullptr);
        char const *const type = node->get_attribute_string("type", nullptr);
        char const *const status = node->get_attribute_string("status", nullptr);
        // Incomplete entries are skipped, as are those with another status. The set then differs
        // from the one the devices give, so the warning is shown again.
        if (!device || !*device || !type || !*type || !status || !*status)
            continue;
        if (!std::strcmp(status, "unemulated"))
            m_unemulated_features.emplace(device, type);
        else if (!std::strcmp(status, "imperfect"))
            m_imperfect_features.emplace(device, type);
    }
}

void zelk_ui_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;
    // Both times are needed to skip a warning, so if either is unknown nothing is written, not
    // even the features. With launched at -1 and warned at 5000 the node stays as it was.
    if (m_last_launch_time < 0 || m_last_warning_time < 0)
        return;

    parentnode->set_attribute_int("launched", m_last_launch_time);
    parentnode->set_attribute_int("warned", m_last_warning_time);
    auto const write = [parentnode](feature_set const &set, char const *status)
    {
        // Writes the same three attributes that config_load demands; a name changed in one place
        // must be changed in the other, or the entries are dropped on loading.
        for (auto const &[device, type] : set)
        {
            util::xml::data_node *const node = parentnode->add_child("feature", nullptr);
            node->set_attribute("device", device.c_str());
            node->set_attribute("type", type.c_str());
            node->set_attribute("status", status);
        }
    };
    write(m_unemulated_features, "unemulated");
    write(m_imperfect_features, "imperfect");
}
