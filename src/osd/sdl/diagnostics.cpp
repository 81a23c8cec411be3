#include "diagnostics.h"

#include "fixedtext.h"
#include "profiler.h"
#include "stackwalk.h"
#include "symbols.h"

#include "emu/debug/debugger.h"
#include "emu/emucore.h"
#include "lib/osdcore/osdlib.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdthread.h"
#include "lib/osdcore/posixfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

// A report that stalls (a lock held by the faulting code, a huge line table) still ends.
constexpr unsigned REPORT_TIME_LIMIT_SECONDS = 10;
// Ends a walk through a stack that loops.
constexpr int MAX_REPORT_FRAMES = 4096;

char const ACCESS_VIOLATION[] = "ACCESS VIOLATION";
char const DASHES[] = "-----------------------------------------------------\n";

// The symbols the fault handler reads; null while there are none.
std::atomic<symbol_manager *> s_symbols{nullptr};

// The thread whose fault is being reported, 0 before any.
std::atomic<pid_t> s_already_hit{0};

// The report is written line by line from here: the handler must not allocate.
fixed_text<4096> s_line;

void emit_line() noexcept
{
    osd::detail::write_all(STDERR_FILENO, s_line.c_str(), s_line.size());
    s_line.clear();
}

char const *symbol_text(std::uintptr_t address) noexcept
{
    symbol_manager *const symbols = s_symbols.load(std::memory_order_acquire);
    return symbols ? symbols->symbol_for_address(address) : " (not found)";
}

// The calling thread (the main thread, normally) gets what host threads get when they start: a
// signal stack, so that a stack overflow can still be reported, and its recorded bounds.
void prepare_calling_thread()
{
    osd::record_thread_stack_bounds();
    // Ours even when one is installed already: a sanitizer's is too small for the report.
    thread_local std::unique_ptr<osd::thread_signal_stack> t_stack;
    if (!t_stack)
        t_stack = std::make_unique<osd::thread_signal_stack>();
}

[[noreturn]] void wait_for_end() noexcept
{
    while (true)
        ::pause();
}

// Back to the default action, raised again: delivered as the handler returns, it ends the
// process by the signal, whatever kind of fault it was.
void reraise(int signal) noexcept
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

class diagnostics_win32 : public diagnostics_module
{
public:
    diagnostics_win32() = default;
    ~diagnostics_win32() override
    {
        s_symbols.store(nullptr);
        m_profiler.reset();
    }

    int init_crash_diagnostics() override;
    void start_profiler(std::uint32_t max_seconds, std::uint8_t stack_depth) override;
    void stop_profiler() override;
    void print_profiler_results() override;

    static void exception_filter(int signal, siginfo_t *info, void *context);
    [[noreturn]] static void terminate_handler() noexcept;
    static void print_stacktrace(ucontext_t *context) noexcept;

private:
    void ensure_symbols();
    static void print_report(int signal, siginfo_t const *info, ucontext_t *context) noexcept;

    std::unique_ptr<symbol_manager> m_symbols;
    std::unique_ptr<sampling_profiler> m_profiler;
};

void diagnostics_win32::ensure_symbols()
{
    if (m_symbols)
        return;
    std::string const path = osd_get_executable_path();
    if (path.empty())
    {
        osd_printf_error("Failed to get the executable path.\n");
        throw emu_fatalerror("Failed to get the executable path.");
    }
    m_symbols = std::make_unique<symbol_manager>(path.c_str());
}

int diagnostics_win32::init_crash_diagnostics()
{
    ensure_symbols();
    s_symbols.store(m_symbols.get(), std::memory_order_release);
    prepare_calling_thread();

    struct sigaction action = {};
    action.sa_sigaction = exception_filter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int const signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
    // An exception that escapes a thread (a work-queue callback, say) ends here, not in abort.
    std::set_terminate(&diagnostics_win32::terminate_handler);
    // A debugger takes breakpoints and single steps itself.
    if (!osd_debugger_present())
        ::sigaction(SIGTRAP, &action, nullptr);
    return 0;
}

void diagnostics_win32::start_profiler(std::uint32_t max_seconds, std::uint8_t stack_depth)
{
    if (stack_depth > sampling_profiler::MAX_STACK_DEPTH)
    {
        osd_printf_warning("Warning: profiler stack depth %d is above 253. Profiler disabled ...\n", int(stack_depth));
        return;
    }
    m_profiler.reset();
    m_profiler = std::make_unique<sampling_profiler>(max_seconds, stack_depth);
    m_profiler->start();
}

void diagnostics_win32::stop_profiler()
{
    if (m_profiler)
        m_profiler->stop();
}

void diagnostics_win32::print_profiler_results()
{
    if (!m_profiler)
        return;
    ensure_symbols();
    m_profiler->print_results(*m_symbols);
}

void diagnostics_win32::exception_filter(int signal, siginfo_t *info, void *context)
{
    pid_t const self = ::gettid();
    pid_t first = 0;
    if (!s_already_hit.compare_exchange_strong(first, self))
    {
        // A fault inside the report ends the process at once; any other thread waits for the
        // report to end it.
        if (first == self)
        {
            reraise(signal);
            return;
        }
        wait_for_end();
    }

    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(REPORT_TIME_LIMIT_SECONDS);

    // No trace flush here: it is not async-signal-safe, and every traced line is flushed as
    // it is written.
    print_report(signal, info, static_cast<ucontext_t *>(context));
    // An abort is the program giving up, which ends with the code of an unhandled exception;
    // a fault ends by its signal.
    if (signal == SIGABRT)
        ::_exit(EMU_ERR_FATALERROR);
    reraise(signal);
}

void diagnostics_win32::terminate_handler() noexcept
{
    pid_t const self = ::gettid();
    pid_t first = 0;
    if (!s_already_hit.compare_exchange_strong(first, self))
    {
        if (first == self)
            ::_exit(EMU_ERR_FATALERROR);
        wait_for_end();
    }
    ::alarm(REPORT_TIME_LIMIT_SECONDS);

    // Not a signal: the exception's own type and text may be asked for.
    char const *type = "unknown exception";
    char *demangled = nullptr;
    char const *what = "";
    std::exception_ptr const current = std::current_exception();
    if (std::type_info const *const info = abi::__cxa_current_exception_type())
    {
        int status = 0;
        demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
        type = (status == 0 && demangled) ? demangled : info->name();
    }
    if (current)
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (std::exception const &exception)
        {
            what = exception.what();
        }
        catch (...)
        {
        }
    }

    debugger_flush_all_traces_on_abnormal_exit();
    s_line.append("\n").append(DASHES);
    emit_line();
    s_line.append("Unhandled exception ").append(current ? type : "(none)");
    if (*what)
        s_line.append(": ").append(what);
    s_line.append("\n");
    emit_line();
    s_line.append(DASHES);
    emit_line();
    s_line.append("Stack crawl:\n");
    emit_line();
    print_stacktrace(nullptr);
    ::_exit(EMU_ERR_FATALERROR);
}

void diagnostics_win32::print_report(int signal, siginfo_t const *info, ucontext_t *context) noexcept
{
    greg_t const *const r = context->uc_mcontext.gregs;
    auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    char const *const name = exception_name(signal, info->si_code, address, osd::thread_stack_bounds());

    s_line.append("\n").append(DASHES);
    emit_line();
    s_line.append("Exception at EIP=").append_pointer(std::uintptr_t(r[REG_RIP]));
    s_line.append(symbol_text(std::uintptr_t(r[REG_RIP]))).append(": ").append(name).append("\n");
    emit_line();
    if (name == ACCESS_VIOLATION)
    {
        // Bit 1 of the page-fault error code is set for a write.
        s_line.append("While attempting to ").append((r[REG_ERR] & 2) ? "write" : "read").append(" memory at ");
        s_line.append_pointer(address).append("\n");
        emit_line();
    }
    s_line.append(DASHES);
    emit_line();

    struct named_register
    {
        char const *label;
        int index;
    };
    static constexpr named_register registers[] = {
        {"RAX=", REG_RAX}, {" RBX=", REG_RBX}, {" RCX=", REG_RCX}, {" RDX=", REG_RDX},
        {"RSI=", REG_RSI}, {" RDI=", REG_RDI}, {" RBP=", REG_RBP}, {" RSP=", REG_RSP},
        {" R8=", REG_R8},  {"  R9=", REG_R9},  {" R10=", REG_R10}, {" R11=", REG_R11},
        {"R12=", REG_R12}, {" R13=", REG_R13}, {" R14=", REG_R14}, {" R15=", REG_R15},
    };
    for (std::size_t i = 0; i < std::size(registers); ++i)
    {
        s_line.append(registers[i].label).append_pointer(std::uintptr_t(r[registers[i].index]));
        if (i % 4 == 3)
        {
            s_line.append("\n");
            emit_line();
        }
    }
    s_line.append(DASHES);
    emit_line();
    s_line.append("Stack crawl:\n");
    emit_line();
    print_stacktrace(context);
}

void diagnostics_win32::print_stacktrace(ucontext_t *context) noexcept
{
    stack_walker walker;
    if (context ? !walker.reset(context) : !walker.reset())
        return;
    // A recursion returns to one address thousands of times: its symbol is looked up once, or a
    // deep stack overflow would spend the report's whole time limit on the same look-up.
    std::uintptr_t named = 0;
    char const *name = nullptr;
    for (int frame = 0; frame < MAX_REPORT_FRAMES && walker.unwind(); ++frame)
    {
        if (!name || walker.address() != named)
        {
            named = walker.address();
            name = symbol_text(named);
        }
        s_line.append("  ").append_pointer(walker.frame()).append(": ").append_pointer(walker.address());
        s_line.append(name).append("\n");
        emit_line();
    }
}

} // namespace

diagnostics_module *diagnostics_module::get_instance()
{
    // Never destroyed: a machine's exit stops the profiler through it whenever that exit comes,
    // and a crash during static destruction is still reported with its symbols.
    static auto *const s_instance = new diagnostics_win32;
    return s_instance;
}

char const *exception_name(int signal, int code, std::uintptr_t address, osd::stack_bounds const &stack) noexcept
{
    switch (signal)
    {
    case SIGSEGV:
        if (stack.high != 0 && address < stack.high && address >= stack.low - std::min(stack.guard, stack.low))
            return "STACK OVERFLOW";
        return ACCESS_VIOLATION;
    case SIGBUS:
        return code == BUS_ADRALN ? "DATATYPE MISALIGNMENT" : "IN PAGE ERROR";
    case SIGILL:
        return code == ILL_PRVOPC ? "PRIVILEGED INSTRUCTION" : "ILLEGAL INSTRUCTION";
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV:
            return "INTEGER DIVIDE BY ZERO";
        case FPE_INTOVF:
            return "INTEGER OVERFLOW";
        case FPE_FLTDIV:
            return "FLOAT DIVIDE BY ZERO";
        case FPE_FLTOVF:
            return "FLOAT OVERFLOW";
        case FPE_FLTUND:
            return "FLOAT UNDERFLOW";
        case FPE_FLTRES:
            return "FLOAT INEXACT RESULT";
        case FPE_FLTINV:
            return "FLOAT INVALID OPERATION";
        case FPE_FLTSUB:
            return "ARRAY BOUNDS EXCEEDED";
        }
        break;
    case SIGABRT:
        return "ABORT";
    case SIGTRAP:
        // An int3 instruction arrives as a kernel-sent trap, a hardware breakpoint as TRAP_BRKPT.
        if (code == TRAP_BRKPT || code == SI_KERNEL)
            return "BREAKPOINT";
        if (code == TRAP_TRACE)
            return "SINGLE STEP";
        break;
    }
    return "UNKNOWN EXCEPTION";
}
