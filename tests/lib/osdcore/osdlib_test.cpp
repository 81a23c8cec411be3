/*
 * Runs the process, debugger, clipboard, memory and dynamic-module calls against the live system
 * and checks their effects through independent witnesses: /proc, gdb, xclip, nm and a non-loading
 * dlopen. Calls that end or stop the caller are made in a separate process, by fork, under gdb or
 * as a death test, so the test runner survives. The memory tests follow one path: allocate without
 * access, set the rights, use the pages, free them. The module tests count on both test libraries
 * being unloaded when they start, so they must also leave nothing loaded behind.
 */
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdlib.h"

#include "tests/support/testsupport.h"
#include "tests/support/xvfbclipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using zelk::test::run_command;
using zelk::test::shell_quote;
using vma = osd::virtual_memory_allocation;

namespace
{

std::string self_path()
{
    // readlink does not terminate what it writes, so the string is built from the returned length.
    // On failure the result is an empty string.
    char buffer[4096];
    ssize_t const n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

// The permission letters ("r-xp" ...) of the mapping holding an address, or "" when unmapped.
std::string protection_of(void const *address)
{
    // The kernel lists the mappings one per line with hexadecimal bounds, and the file is read
    // anew on each call, so the answer reflects the rights at that moment.
    auto const where = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        // The end address is exclusive: an address equal to it belongs to the next mapping, if
        // there is one. Four permission letters and the terminator just fill the array, which is
        // why the format stops at four characters.
        std::uintptr_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) == 3 && where >= start && where < end)
            return perms;
    }
    return "";
}

} // namespace

TEST(OsdLibProcess, KillEndsTheProcessWithoutFlushing)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child receives a copy of the stdio buffers. Text still pending here would otherwise sit
    // in the child's buffer in front of its own.
    std::fflush(nullptr);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Standard output now goes to the pipe; buffered text without a line end stays in
        // the buffer unless something flushes it.
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        std::fputs("never seen", stdout);
        osd_process_kill();
    }
    ::close(fds[1]);
    // The read loop ends when no write end of the pipe is open any more. The parent therefore
    // closes its own copy first, or it would wait for itself forever.
    std::string seen;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof(buffer))) > 0)
        seen.append(buffer, std::size_t(got));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // An exit status keeps only the low eight bits, so an exit code of -1 arrives here as 255.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(seen, "");
}

TEST(OsdLibProcess, PidIsTheProcessId)
{
    EXPECT_EQ(osd_getpid(), int(::getpid()));
    // The first field of this file is the process id as the kernel reports it, a second source
    // beside getpid.
    std::ifstream stat("/proc/self/stat");
    int pid = 0;
    stat >> pid;
    EXPECT_EQ(osd_getpid(), pid);
}

// Also run under gdb by the next test, where it must stop with SIGTRAP.
TEST(OsdLibDebugger, BreakReturnsWhenNotTraced)
{
    osd_break_into_debugger("zelk: break requested\n");
    SUCCEED() << "returned";
}

TEST(OsdLibDebugger, BreakStopsInAnAttachedDebugger)
{
    ZELK_REQUIRE_TOOL("gdb");
    // LeakSanitizer cannot run under ptrace.
    std::string const command =
        "ASAN_OPTIONS=detect_leaks=0 gdb -nx -batch -iex 'set debuginfod enabled off' -ex run --args " +
        shell_quote(self_path()) + " --gtest_filter=OsdLibDebugger.BreakReturnsWhenNotTraced 2>&1";
    // The filter selects only the untraced test, so the copy started under gdb does not start gdb
    // again. Merging the error stream into the output lets one string hold both the program's
    // message and gdb's report of the signal.
    auto const result = run_command(command);
    EXPECT_NE(result.out.find("SIGTRAP"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("zelk: break requested"), std::string::npos) << result.out;
}

TEST(OsdLibClipboard, NothingBeforeVideoStarts)
{
    // The two checks below hold only while SDL video is down, so a test that left it running must
    // stop this one here.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(osd_get_clipboard_text(), "");
    EXPECT_EQ(osd_set_clipboard_text("text"), std::make_error_condition(std::errc::not_supported));
}

namespace
{

// Adds nothing to the fixture but gives these tests a suite name of their own to filter by.
class OsdLibClipboardX11 : public zelk::test::XvfbClipboardTest
{
};

} // namespace

TEST_F(OsdLibClipboardX11, TextGoesBothWays)
{
    EXPECT_EQ(osd_get_clipboard_text(), "") << "a fresh server has an empty clipboard";

    // The text mixes ASCII with a three-byte and a four-byte UTF-8 sequence and a line break, so a
    // conversion to a narrower encoding or a cut at the line end would show.
    std::string const ours = "zelk \xE2\x9C\x93 clipboard \xF0\x9F\x8E\xAE\nsecond line";
    ASSERT_FALSE(osd_set_clipboard_text(ours));
    // Under X11 the owner of a selection hands out its text on request. This process must go on
    // handling events while xclip asks, or the request would stay unanswered.
    EXPECT_EQ(zelk::test::run_while_pumping("xclip -o -selection clipboard"), ours);
    EXPECT_EQ(osd_get_clipboard_text(), ours);

    std::string const theirs = "from xclip \xC3\xBC\xC3\x9F";
    // xclip leaves a process behind to serve the selection. Sending its output to /dev/null keeps
    // that process from holding on to the output of the command.
    ASSERT_EQ(
        run_command("printf %s " + shell_quote(theirs) + " | xclip -i -selection clipboard >/dev/null 2>&1").status, 0);
    // xclip's background process takes the selection on its own time; give it a few seconds.
    std::string got;
    // The text is fetched in the loop condition, so after the last try it still holds what was
    // read and the check below can print it. At most 300 pauses of a hundredth of a second give
    // about 3 seconds.
    for (int tries = 0; tries < 300 && (got = osd_get_clipboard_text()) != theirs; ++tries)
    {
        SDL_PumpEvents();
        osd_sleep(osd_ticks_per_second() / 100);
    }
    EXPECT_EQ(got, theirs);
}

TEST(OsdLibMemory, AllocationRoundsEveryBlockToPages)
{
    std::size_t const page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::size_t size = 1, page_size = 1;
    // Each block is rounded on its own: 1 byte takes one page and page + 1 bytes take two, three
    // in all. Rounding only the sum, page + 2 bytes, would give two.
    void *const block = vma::do_alloc({1, page + 1}, vma::READ | vma::WRITE, size, page_size);
    ASSERT_TRUE(block);
    EXPECT_EQ(page_size, page);
    EXPECT_EQ(size, 3 * page);
    if (page == 4096)
    {
        EXPECT_EQ(size, 12288u);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % page, 0u);
    // The rights passed to the allocation do not open the pages. They start without access, and a
    // caller must set the rights before touching them.
    EXPECT_EQ(protection_of(block), "---p");
    vma::do_free(block, size);
    EXPECT_EQ(protection_of(block), "");

    // Refusals leave both outputs alone.
    std::initializer_list<std::size_t> const refused[] = {{}, {0}, {0, 0}, {SIZE_MAX}, {SIZE_MAX / 2, SIZE_MAX / 2, 2}};
    // The refused lists are an empty one, sums of zero, and sizes that overflow. SIZE_MAX / 2
    // taken twice is SIZE_MAX - 1, and adding 2 wraps the sum to 0, while SIZE_MAX alone wraps
    // when it is rounded up to a page.
    for (auto const &blocks : refused)
    {
        // Neither 7 nor 9 could be a page-rounded result, so finding them again proves that the
        // outputs were not written.
        size = 7;
        page_size = 9;
        EXPECT_EQ(vma::do_alloc(blocks, 0, size, page_size), nullptr) << blocks.size();
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(page_size, 9u);
    }
}

TEST(OsdLibMemory, AccessRightsFollowTheTable)
{
    std::size_t size = 0, page = 0;
    char *const block = static_cast<char *>(vma::do_alloc({3 * 4096}, 0, size, page));
    ASSERT_TRUE(block);
    struct access_case
    {
        unsigned access;
        char const *perms;
    };
    // Write access brings read access with it: WRITE alone gives "rw-p" and WRITE with EXECUTE
    // gives "rwxp". EXECUTE alone does not add reading.
    access_case const cases[] = {
        {0, "---p"},
        {vma::READ, "r--p"},
        {vma::WRITE, "rw-p"},
        {vma::READ | vma::WRITE, "rw-p"},
        {vma::EXECUTE, "--xp"},
        {vma::READ | vma::EXECUTE, "r-xp"},
        {vma::WRITE | vma::EXECUTE, "rwxp"},
        {vma::READ | vma::WRITE | vma::EXECUTE, "rwxp"},
    };
    for (auto const &c : cases)
    {
        // The cases run one after another on the same block, so each call must replace the earlier
        // rights, not add to them: after READ | WRITE, EXECUTE alone has to take both away.
        // Checking the first and the last byte shows that the whole range changed.
        ASSERT_TRUE(vma::do_set_access(block, size, c.access)) << c.access;
        EXPECT_EQ(protection_of(block), c.perms) << c.access;
        EXPECT_EQ(protection_of(block + size - 1), c.perms) << c.access;
    }

    // A range inside one page changes that whole page and no other.
    ASSERT_TRUE(vma::do_set_access(block, size, 0));
    // Bytes page + 100 to page + 109 lie in the second page, so the range grows outward to that
    // page's two ends.
    ASSERT_TRUE(vma::do_set_access(block + page + 100, 10, vma::READ));
    EXPECT_EQ(protection_of(block), "---p");
    EXPECT_EQ(protection_of(block + page), "r--p");
    EXPECT_EQ(protection_of(block + 2 * page - 1), "r--p");
    EXPECT_EQ(protection_of(block + 2 * page), "---p");
    // A range crossing a page boundary touches both pages.
    ASSERT_TRUE(vma::do_set_access(block + page - 1, 2, vma::WRITE));
    // The two bytes are the last of the first page and the first of the second, with 4096-byte
    // pages offsets 4095 and 4096. The second page goes from read-only to writable, and the third
    // keeps no access.
    EXPECT_EQ(protection_of(block), "rw-p");
    EXPECT_EQ(protection_of(block + page), "rw-p");
    EXPECT_EQ(protection_of(block + 2 * page), "---p");
    vma::do_free(block, size);
}

#if defined(__x86_64__)
TEST(OsdLibMemory, GeneratedCodeRuns)
{
    std::size_t size = 0, page = 0;
    auto *const code = static_cast<unsigned char *>(vma::do_alloc({16}, 0, size, page));
    ASSERT_TRUE(code);
    // The pages are writable while the code is copied in and executable afterwards, but not both
    // at once.
    ASSERT_TRUE(vma::do_set_access(code, size, vma::READ | vma::WRITE));
    // The operand is stored low byte first, so 2A 00 00 00 is 42, and eax is where the caller
    // expects an int result.
    unsigned char const body[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3}; // mov eax, 42; ret
    std::memcpy(code, body, sizeof(body));
    ASSERT_TRUE(vma::do_set_access(code, size, vma::READ | vma::EXECUTE));
    // This belongs after the last write and before the first call, so that no stale instructions
    // are run.
    EXPECT_TRUE(osd::invalidate_instruction_cache(code, sizeof(body)));
    // The cast goes through an integer because C++ does not guarantee a direct conversion from an
    // object pointer to a function pointer.
    auto const function = reinterpret_cast<int (*)()>(reinterpret_cast<std::uintptr_t>(code));
    EXPECT_EQ(function(), 42);
    vma::do_free(code, size);
}
#endif

TEST(OsdLibMemoryDeathTest, WritingAReadOnlyPageFaults)
{
    // In this style the child starts the program again and runs this test from its beginning, so
    // it makes its own allocation before reaching the faulting write.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::size_t size = 0, page = 0;
    // Volatile keeps the compiler from dropping the read and the write below, whose effects on
    // memory are the point of the test.
    auto *const block = static_cast<char volatile *>(vma::do_alloc({1}, 0, size, page));
    ASSERT_TRUE(block);
    ASSERT_TRUE(vma::do_set_access(const_cast<char *>(block), size, vma::READ));
    EXPECT_EQ(block[0], 0);
    EXPECT_DEATH(block[0] = 1, "");
    vma::do_free(const_cast<char *>(block), size);
}

namespace
{

using int_function = int (*)();

int call(void *address)
{
    return reinterpret_cast<int_function>(reinterpret_cast<std::uintptr_t>(address))();
}

// Whether the library is loaded in this process, without loading it.
bool is_loaded(char const *path)
{
    // RTLD_NOLOAD yields a handle only for a library that is already loaded, but it also adds a
    // reference. Without the dlclose, the question itself would keep the library loaded and spoil
    // later answers.
    void *const handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

} // namespace

TEST(OsdLibDynamicModule, TestModulesExportWhatTheTestsExpect)
{
    ZELK_REQUIRE_TOOL("nm");
    struct export_case
    {
        char const *path;
        char const *present[2];
        char const *absent;
    };
    export_case const cases[] = {
        {ZELK_TEST_MODULE_A, {"only_a", "both"}, "only_b"},
        {ZELK_TEST_MODULE_B, {"only_b", "both"}, "only_a"},
    };
    // The module tests below rest on this layout: each library has one name of its own and shares
    // the other, so the value a function returns tells which library it came from.
    for (auto const &c : cases)
    {
        auto const result = run_command("nm -D --defined-only " + shell_quote(c.path));
        ASSERT_EQ(result.status, 0) << c.path;
        std::set<std::string> functions;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream fields(line);
            // A line of nm output holds an address, a type letter and a name. T marks a global
            // symbol in the code section, so exported data does not count as a function.
            std::string address, type, name;
            if (fields >> address >> type >> name && type == "T")
                functions.insert(name);
        }
        for (char const *name : c.present)
            EXPECT_EQ(functions.count(name), 1u) << c.path << " " << name;
        EXPECT_EQ(functions.count(c.absent), 0u) << c.path << " " << c.absent;
    }
}

TEST(OsdLibDynamicModule, FirstLibraryWithTheSymbolStaysBound)
{
    ASSERT_FALSE(is_loaded(ZELK_TEST_MODULE_A));
    ASSERT_FALSE(is_loaded(ZELK_TEST_MODULE_B));
    {
        auto module = osd::dynamic_module::open({ZELK_TEST_MODULE_A, ZELK_TEST_MODULE_B});
        ASSERT_TRUE(module);
        EXPECT_FALSE(is_loaded(ZELK_TEST_MODULE_A)) << "open loads nothing";

        // The first candidate lacks this symbol, so the search must load it, let it go again and
        // move on to the second.
        void *const only_b = module->get_symbol_address("only_b");
        ASSERT_TRUE(only_b);
        EXPECT_EQ(call(only_b), 'B');
        EXPECT_FALSE(is_loaded(ZELK_TEST_MODULE_A)) << "a candidate without the symbol stays loaded";
        EXPECT_TRUE(is_loaded(ZELK_TEST_MODULE_B));

        // Bound for good: A's symbols are out of reach, shared names come from B.
        EXPECT_EQ(module->get_symbol_address("only_a"), nullptr);
        void *const both = module->get_symbol_address("both");
        ASSERT_TRUE(both);
        // The first library exports this name too. A search from the front would return 'A', so
        // 'B' shows that the module kept its library.
        EXPECT_EQ(call(both), 'B');
    }
    EXPECT_FALSE(is_loaded(ZELK_TEST_MODULE_B)) << "destroying the module unloads its library";
}

TEST(OsdLibDynamicModule, NoMatchLeavesNothingLoadedAndStartsOver)
{
    // The first name cannot be loaded at all, and that must not end the search.
    auto module = osd::dynamic_module::open({"libzelk-no-such-library.so", ZELK_TEST_MODULE_A, ZELK_TEST_MODULE_B});
    EXPECT_EQ(module->get_symbol_address("no_such_symbol"), nullptr);
    EXPECT_FALSE(is_loaded(ZELK_TEST_MODULE_A));
    EXPECT_FALSE(is_loaded(ZELK_TEST_MODULE_B));

    // The failed lookup bound nothing, so this search begins at the front again and stops at the
    // first library that has the name.
    void *const both = module->get_symbol_address("both");
    ASSERT_TRUE(both);
    EXPECT_EQ(call(both), 'A');
    // The module is now bound to the first library, so a symbol found only in the second is no
    // longer reachable.
    EXPECT_EQ(module->get_symbol_address("only_b"), nullptr);
    EXPECT_EQ(module->get_symbol_address(nullptr), nullptr);
}

TEST(OsdLibDynamicModule, SonamesResolveThroughTheSystemSearch)
{
    // Names without a slash are looked up along the dynamic loader's search path, unlike the paths
    // used for the test modules.
    auto module = osd::dynamic_module::open({"libnonexistent.so", "libz.so.1"});
    void *const address = module->get_symbol_address("zlibVersion");
    ASSERT_TRUE(address);
    auto const version = reinterpret_cast<char const *(*)()>(reinterpret_cast<std::uintptr_t>(address))();
    ASSERT_TRUE(version);
    EXPECT_EQ(version[0], '1') << version;
}
