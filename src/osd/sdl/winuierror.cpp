#include "winuierror.h"

#include "emu/emuinfo.h"
#include "lib/osdcore/osdthread.h"
#include "winproc.h"
#include "lib/osdcore/winutil.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace
{

void show_real_box(std::string const &text, char const *caption)
{
    win_message_box_utf8(nullptr, text.c_str(), caption, MB_OK);
}

// Shared by every error listener. Created on first use and never destroyed, so that an error
// printed by a machine that ends after main returned still finds it; the program's entry waits
// for the last box before it returns.
struct error_state
{
    std::ostringstream buffer;
    std::optional<std::thread> thread;
    std::mutex mutex;
    std::condition_variable idle; // signalled when the box thread ends
    bool active = false;
    winui_output_error::message_box_function show = show_real_box;
};

error_state &get_state()
{
    static auto *const s_state = new error_state;
    return *s_state;
}

void message_box_loop(error_state &state)
{
    for (;;)
    {
        std::string text;
        winui_output_error::message_box_function show;
        {
            std::lock_guard const lock(state.mutex);
            text = state.buffer.str();
            if (text.empty())
            {
                state.active = false;
                state.idle.notify_all();
                return;
            }
            state.buffer.str(std::string());
            show = state.show;
        }
        show(text, emulator_info::get_appname());
    }
}

} // namespace

void winui_output_error::output_callback(osd_output_channel channel,
                                         util::detail::format_argument_pack<std::ostream> const &args)
{
    if (channel != OSD_OUTPUT_CHANNEL_ERROR)
    {
        chain_output(channel, args);
        return;
    }

    // A full-screen window would hide the box: leave full screen first (from another thread,
    // at the machine thread's next pump).
    winwindow_error_leaves_full_screen();

    error_state &state = get_state();
    std::lock_guard const lock(state.mutex);
    util::stream_format(state.buffer, args);
    state.buffer.clear();
    if (!state.active)
    {
        // The previous thread cleared the flag on its way out: joining it cannot wait long.
        if (state.thread)
        {
            if (state.thread->joinable())
                state.thread->join();
            state.thread.reset();
        }
        state.thread.emplace(osd::start_host_thread("message box", [&state] { message_box_loop(state); }));
        state.active = true;
    }
}

void winui_output_error::set_message_box_function(message_box_function function)
{
    error_state &state = get_state();
    std::lock_guard const lock(state.mutex);
    state.show = function ? std::move(function) : message_box_function(show_real_box);
}

void winui_output_error::wait_until_idle()
{
    error_state &state = get_state();
    std::unique_lock lock(state.mutex);
    state.idle.wait(lock, [&state] { return !state.active; });
    // The thread cleared the flag on its way out: joining it cannot wait long.
    if (state.thread)
    {
        if (state.thread->joinable())
            state.thread->join();
        state.thread.reset();
    }
}
