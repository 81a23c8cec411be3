/*
 * Walks the stack with stack_walker from two starting points, the calling code itself and the
 * context a signal handler receives, and checks the frames by name through symbol_manager. The
 * extern "C" functions build a known chain of calls, and the innermost one appends its frames to
 * g_walked. The tests clear that shared vector, run the chain and then read it. The last test does
 * no walk: it checks which loaded library supplies the entry points for C++ exceptions.
 */
#include "osd/sdl/stackwalk.h"

#include "osd/sdl/symbols.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace
{

// Holds function names after the direct walk but decimal addresses after the signal walk, so a
// reader must know which chain filled it.
std::vector<std::string> g_walked;

// Cuts the bare name out of the formatted text by skipping the leading space and parenthesis and
// stopping at an offset, a file or the end. For " (main+0x01a4)" the '+' is at 6, so 4 characters
// from index 2 give "main".
std::string name_of(symbol_manager &symbols, std::uintptr_t address)
{
    std::string text = symbols.symbol_for_address(address);
    return text.substr(2, text.find_first_of("+,)") - 2);
}

} // namespace

extern "C" __attribute__((noinline)) void stackwalk_test_inner(symbol_manager *symbols)
{
    stack_walker walker;
    // A failed assertion only leaves this function, not the test; the size check in the test then
    // fails because g_walked stayed empty.
    ASSERT_TRUE(walker.reset());
    // unwind() comes before each address(), the first call included, so the first entry is this
    // function itself.
    for (int i = 0; i < 3 && walker.unwind(); ++i)
        g_walked.push_back(name_of(*symbols, walker.address()));
}

extern "C" __attribute__((noinline)) void stackwalk_test_outer(symbol_manager *symbols)
{
    stackwalk_test_inner(symbols);
    asm volatile("" ::: "memory"); // no tail call
}

extern "C" __attribute__((noinline)) void stackwalk_test_handler(int, siginfo_t *, void *context)
{
    stack_walker walker;
    if (!walker.reset(static_cast<ucontext_t *>(context)))
        return;
    // Only addresses are kept here; the test turns them into names once the handler has returned.
    for (int i = 0; i < 5 && walker.unwind(); ++i)
        g_walked.push_back(std::to_string(walker.address()));
}

extern "C" __attribute__((noinline)) void stackwalk_test_raiser()
{
    std::raise(SIGUSR1);
    // Keeps work after the raise, so that the call can't become a jump that drops this frame from
    // the walk.
    asm volatile("" ::: "memory");
}

namespace
{

TEST(StackWalk, FromTheCallersOwnContext)
{
    symbol_manager symbols("/nonexistent/program");
    g_walked.clear();
    stackwalk_test_outer(&symbols);
    ASSERT_EQ(g_walked.size(), 3u);
    EXPECT_EQ(g_walked[0], "stackwalk_test_inner");
    EXPECT_EQ(g_walked[1], "stackwalk_test_outer");
}

TEST(StackWalk, FromASignalContextStartsAtTheInterruptedCode)
{
    symbol_manager symbols("/nonexistent/program");
    struct sigaction action = {};
    struct sigaction old = {};
    action.sa_sigaction = stackwalk_test_handler;
    // Without SA_SIGINFO the handler would not be passed the context that the walk starts from.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    g_walked.clear();
    // raise() returns only after the handler has run on this thread, so g_walked is complete on
    // the next line.
    stackwalk_test_raiser();
    ::sigaction(SIGUSR1, &old, nullptr);
    ASSERT_GE(g_walked.size(), 3u);
    // The first frame is inside the kill that raise made, then come its callers: the handler
    // and the signal trampoline are not part of the walk.
    std::vector<std::string> names;
    for (std::string const &address : g_walked)
        names.push_back(name_of(symbols, std::stoull(address)));
    EXPECT_NE(names[0].find("kill"), std::string::npos) << names[0];
    EXPECT_NE(std::find(names.begin(), names.end(), "stackwalk_test_raiser"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "stackwalk_test_handler"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "__restore_rt"), names.end());
}

TEST(StackWalk, ExceptionsStayOnTheCompilersUnwinder)
{
    // libunwind exports the same entry points as libgcc_s; symbols resolve in load order, so
    // libgcc_s must come first for the program's exceptions to keep the compiler's unwinder.
    std::vector<std::string> objects;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data)
        {
            static_cast<std::vector<std::string> *>(data)->emplace_back(info->dlpi_name);
            // A nonzero result would end the iteration at the first object.
            return 0;
        },
        &objects);
    auto position = [&](char const *name)
    {
        return std::find_if(objects.begin(), objects.end(),
                            [&](std::string const &object) { return object.find(name) != std::string::npos; });
    };
    auto const gcc_s = position("/libgcc_s.so");
    auto const unwind = position("/libunwind.so");
    ASSERT_NE(gcc_s, objects.end());
    ASSERT_NE(unwind, objects.end());
    EXPECT_LT(gcc_s, unwind);

    // RTLD_DEFAULT searches in the default load order, so this finds the definition that a throw
    // in the program would bind to.
    void *const entry = ::dlsym(RTLD_DEFAULT, "_Unwind_RaiseException");
    Dl_info info{};
    ASSERT_NE(::dladdr(entry, &info), 0);
    EXPECT_EQ(std::string(info.dli_fname).find("libunwind"), std::string::npos) << info.dli_fname;
    EXPECT_THROW(throw std::runtime_error("unwinds"), std::runtime_error);
}

} // namespace
