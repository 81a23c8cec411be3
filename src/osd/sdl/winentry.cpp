#include "winentry.h"

#include "diagnostics.h"
#include "winmain.h"
#include "winopts.h"
#include "winuierror.h"

#include "lib/osdcore/libmessages.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdthread.h"

#include <SDL.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace
{

std::atomic<int> s_gui_mode_override = -1; // -1 follows the rule, else 0 or 1

sigset_t console_signals() noexcept
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    return set;
}

// The console control thread: the one thread that takes the console signals, which every
// other thread has blocked. It is never stopped, so that a Ctrl+C still ends the process while
// the exit waits for the last message box; it keeps no state that could go away before it.
void console_control_loop()
{
    sigset_t const set = console_signals();
    for (;;)
    {
        int const signo = ::sigwaitinfo(&set, nullptr);
        if (signo < 0)
            continue;
        if (std::optional<unsigned> const event = console_event_for_signal(signo))
            control_handler(*event);
    }
}

// A redirected stream gathers short messages into small blocks. glibc ignores the size when
// it allocates the buffer itself, so each stream gets one of its own.
void buffer_redirected_streams() noexcept
{
    static char s_stdout_buffer[64];
    static char s_stderr_buffer[64];
    if (!::isatty(STDOUT_FILENO))
        std::setvbuf(stdout, s_stdout_buffer, _IOFBF, sizeof(s_stdout_buffer));
    if (!::isatty(STDERR_FILENO))
        std::setvbuf(stderr, s_stderr_buffer, _IOFBF, sizeof(s_stderr_buffer));
}

bool env_nonempty(char const *name) noexcept
{
    char const *const value = std::getenv(name);
    return value && *value;
}

} // namespace

std::optional<unsigned> console_event_for_signal(int signo) noexcept
{
    switch (signo)
    {
    case SIGINT:
        return CTRL_C_EVENT;
    case SIGQUIT:
        return CTRL_BREAK_EVENT;
    case SIGHUP:
        return CTRL_CLOSE_EVENT;
    case SIGTERM:
        return CTRL_SHUTDOWN_EVENT;
    default:
        return std::nullopt;
    }
}

console_control_action console_control_decide(unsigned type, bool machine_current) noexcept
{
    static constexpr char const exiting[] = ", exiting\n";
    static constexpr char const requested[] = ", exit requested\n";
    switch (type)
    {
    case CTRL_C_EVENT:
        return {"Caught Ctrl+C", exiting, true};
    case CTRL_BREAK_EVENT:
        return {"Caught Ctrl+break", exiting, true};
    default:
        break;
    }
    char const *text = "Caught unexpected console event";
    if (type == CTRL_CLOSE_EVENT)
        text = "Caught console close";
    else if (type == CTRL_LOGOFF_EVENT)
        text = "Caught logoff";
    else if (type == CTRL_SHUTDOWN_EVENT)
        text = "Caught shutdown";
    // A running machine leaves its main loop in order; without one there is nothing to save.
    if (machine_current)
        return {text, requested, false};
    return {text, exiting, true};
}

namespace
{
std::atomic<void (*)() noexcept> s_terminate_hook = nullptr;
} // namespace

void set_console_terminate_hook(void (*hook)() noexcept) noexcept
{
    s_terminate_hook.store(hook);
}

BOOL control_handler(unsigned type)
{
    bool const machine_current = g_current_machine.load(std::memory_order_acquire) != nullptr;
    console_control_action const action = console_control_decide(type, machine_current);
    std::fputs(action.text, stderr);
    std::fputs(action.tail, stderr);
    // A redirected stderr holds text back; what the user is told must reach them.
    std::fflush(stderr);
    if (action.terminate)
    {
        if (void (*const hook)() noexcept = s_terminate_hook.load())
            hook();
        ::_exit(3);
    }
    // The exit that follows must not wait for the user, nor leave a box behind.
    win_message_box_close_all();
    osd_request_exit();
    return 1;
}

bool win_gui_mode(gui_mode_facts const &facts) noexcept
{
    if (facts.under_ci)
        return false;
    if (facts.gui_application)
        return true;
    return facts.argument_count <= 1 && !facts.stream_is_terminal && facts.display_available;
}

gui_mode_facts win_gui_mode_facts(std::vector<std::string> const &args) noexcept
{
    gui_mode_facts facts;
    facts.gui_application = win_is_gui_application() != 0;
    facts.argument_count = args.size();
    facts.stream_is_terminal = ::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO);
    facts.display_available = env_nonempty("DISPLAY") || env_nonempty("WAYLAND_DISPLAY");
    char const *const ci = std::getenv("CI");
    facts.under_ci = ci && std::strcmp(ci, "true") == 0;
    return facts;
}

void win_set_gui_mode_override(std::optional<bool> gui_mode) noexcept
{
    s_gui_mode_override.store(gui_mode ? int(*gui_mode) : -1, std::memory_order_relaxed);
}

int osd_main(int argc, char *argv[], osd_frontend_function frontend)
{
    // The copy of the program started to draw one message box does only that.
    if (std::optional<int> const box = win_message_box_process_main())
        return *box;

    // Before any thread starts, so that every later thread inherits the mask and the console
    // signals reach only the console control thread.
    sigset_t const signals = console_signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A peer that goes away shows as a failed write, never as the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    std::setlocale(LC_ALL, "");
    osd_route_library_messages();

    std::vector<std::string> args = osd_get_command_line(argc, argv);

    buffer_redirected_streams();

    [[maybe_unused]] static bool const console_control_started = []
    {
        osd::start_host_thread("console", console_control_loop).detach();
        return true;
    }();

    // Also gives this thread the signal stack a stack overflow is reported on.
    diagnostics_module::get_instance()->init_crash_diagnostics();

    windows_options options;
    windows_osd_interface osd(options);
    winui_output_error winerror;
    win_message_box_use_processes();

    int const forced = s_gui_mode_override.load(std::memory_order_relaxed);
    bool const gui_mode = forced >= 0 ? forced != 0 : win_gui_mode(win_gui_mode_facts(args));
    // Unlike a console on Windows, the terminal is not ours to give up: nothing to free.
    if (gui_mode)
        osd_output::push(&winerror);

    // The module registry reports on the verbose channel before any option is parsed; the option
    // itself takes over once the command line is read (the front end's trial passes stay quiet).
    bool early_verbose = false;
    for (std::size_t i = 1; i < args.size(); ++i)
        early_verbose = early_verbose || args[i] == "-verbose" || args[i] == "-v";
    osd.set_verbose(early_verbose);
    osd.register_options();
    osd.set_verbose(false);

    int const result = frontend(options, osd, args);

    osd_output::pop(&winerror);
    // Until the user has closed the last box.
    winui_output_error::wait_until_idle();
    return result;
}
