// The information document's batches: the same document whatever the thread count, at most
// hardware threads + 10 batch tasks running and hardware threads + 30 batches outstanding, and a
// configuration that throws reaching the caller with no end tag and no task thread left.
#include "frontend/infoxml.h"

#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"

#include "tests/support/childprocess.h"
#include "tests/support/testsystems.h"
#include "xcsystems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{

using namespace zelk::test::xc;

} // namespace

namespace
{

std::string document(int threads)
{
    emu_options options;
    info_xml_creator creator(options, true);
    creator.set_hardware_threads(threads);
    std::ostringstream out;
    creator.output(out, {}, true);
    return out.str();
}

// The process's threads once the count has held for 50 ms: a joined thread can stay listed in
// procfs for a moment after its join returns.
int task_threads()
{
    auto const count = []
    {
        int n = 0;
        for ([[maybe_unused]] auto const &entry : std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    int last = count();
    for (int steady = 0; steady < 5;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int const now = count();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    return last;
}

// Waits until a counter has stayed put for a while: the writer has stopped starting batches.
int settled(std::atomic<int> const &counter)
{
    int last = -1;
    for (int steady = 0; steady < 20;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int const now = counter;
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    return last;
}

TEST(ListXmlBatches, EveryThreadCountGivesTheSameDocument)
{
    s_mode = mode::PLAIN;
    std::string const reference = document(0);
    EXPECT_NE(reference.find("<machine name=\"xc699\""), std::string::npos);
    EXPECT_LT(reference.find("<machine name=\"xc000\""), reference.find("<machine name=\"xc001\""));
    EXPECT_LT(reference.find("<machine name=\"xc398\""), reference.find("<machine name=\"xc401\""));
    EXPECT_EQ(reference.substr(reference.size() - 8), "</zelk>\n");
    EXPECT_EQ(document(1), reference);
    EXPECT_EQ(document(16), reference);
}

TEST(ListXmlBatches, RunningTasksStayWithinTheLimit)
{
    for (int threads : {0, 1})
    {
        s_mode = mode::BLOCK_ALL;
        set_gate(false);
        std::string result;
        std::thread writer([&] { result = document(threads); });
        int const running = settled(s_waiting);
        set_gate(true);
        writer.join();
        EXPECT_EQ(running, threads + 10) << threads;
        EXPECT_NE(result.find("<machine name=\"xc699\""), std::string::npos);
    }
    s_mode = mode::PLAIN;
}

// Samples, at every write, how many batches have begun and not yet been written.
class recording_buffer : public std::stringbuf
{
public:
    int high_water = 0;

protected:
    std::streamsize xsputn(char const *data, std::streamsize count) override
    {
        std::string_view const text(data, std::size_t(count));
        for (std::size_t pos = text.find("<machine name=\"xc"); pos != std::string_view::npos;
             pos = text.find("<machine name=\"xc", pos + 1))
            ++m_written;
        high_water = std::max(high_water, s_begun - m_written / 20);
        return std::stringbuf::xsputn(data, count);
    }

private:
    int m_written = 0;
};

TEST(ListXmlBatches, OutstandingBatchesStayWithinTheLimit)
{
    for (int threads : {0, 1})
    {
        // The writer starts batches until the running or the outstanding limit stops it, then
        // waits for the blocked first one and starts nothing more meanwhile.
        s_mode = mode::BLOCK_FIRST;
        s_built = 0;
        s_begun = 0;
        set_gate(false);
        recording_buffer buffer;
        std::thread writer(
            [&]
            {
                emu_options options;
                info_xml_creator creator(options, true);
                creator.set_hardware_threads(threads);
                std::ostream out(&buffer);
                creator.output(out, {}, true);
            });
        int const built = settled(s_built);
        set_gate(true);
        writer.join();
        EXPECT_GE(built, (threads + 10 - 1) * 20) << threads;
        EXPECT_LE(built, (threads + 30 - 1) * 20) << threads;
        EXPECT_EQ(built % 20, 0) << threads;
        // Afterwards finished batches pile up unwritten, but never beyond the outstanding limit.
        EXPECT_LE(buffer.high_water, threads + 30) << threads;
        EXPECT_GT(buffer.high_water, 1) << threads;
        EXPECT_NE(buffer.str().find("<machine name=\"xc699\""), std::string::npos);
    }
    s_mode = mode::PLAIN;
}

TEST(ListXmlBatches, AThrowingConfigurationReachesTheCallerAfterEveryTask)
{
    // A thread come and gone first: ThreadSanitizer's runtime starts a thread of its own with the
    // process's first one, which must not count against the writer.
    std::thread([] {}).join();
    int const before = task_threads();
    s_mode = mode::THROW;
    emu_options options;
    info_xml_creator creator(options, true);
    std::ostringstream out;
    EXPECT_THROW(creator.output(out, {}, true), std::runtime_error);
    s_mode = mode::PLAIN;
    std::string const partial = out.str();
    EXPECT_EQ(partial.find("</zelk>"), std::string::npos);
    EXPECT_EQ(partial.find("<machine name=\"xc340\""), std::string::npos); // its batch is never written
    EXPECT_NE(partial.find("<machine name=\"xc339\""), std::string::npos);
    EXPECT_EQ(task_threads(), before);
}

} // namespace

namespace
{

// A reader that takes the first 1,000 bytes and closes the pipe: the writer's next check fails
// with EPIPE, and the program stops its batches and ends quietly with the shell's SIGPIPE code.
TEST(ListXmlPipe, AReaderThatStopsEarlyEndsTheRunQuietly)
{
    zelk::test::spawn_request request;
    request.program = ZELK_XML_MANY;
    request.args = {"zelk", "-listxml"};
    request.stdout_to = zelk::test::spawn_request::output::READ_LIMIT;
    request.stdout_limit = 1000;
    zelk::test::spawn_result const result = zelk::test::spawn_process(request);
    ASSERT_TRUE(result.exited()) << result.err;
    EXPECT_EQ(result.exit_code(), 141) << result.err;
    EXPECT_EQ(result.out.size(), 1000u);
    EXPECT_EQ(result.err, "");
}

} // namespace
