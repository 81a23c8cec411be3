// The information document's batches: the same document whatever the thread count, at most
// hardware threads + 10 batch tasks running and hardware threads + 30 batches outstanding, and a
// configuration that throws reaching the caller with no end tag and no task thread left.
#include "infoxml.h"

#include "emuopts.h"
#include "gamedrv.h"
#include "mconfig.h"

#include "testsystems.h"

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

enum class mode
{
    PLAIN,
    BLOCK_ALL,   // every configuration waits for the gate
    BLOCK_FIRST, // only the first system's waits
    THROW        // xc350's configuration throws
};

std::atomic<mode> s_mode{mode::PLAIN};
std::atomic<int> s_waiting{0}; // configurations waiting at the gate
std::atomic<int> s_built{0};   // configurations built past the gate
std::atomic<int> s_begun{0};   // batches whose first system's configuration has begun
std::mutex s_lock;
std::condition_variable s_changed;
bool s_open = true;

void wait_at_gate()
{
    std::unique_lock<std::mutex> lock(s_lock);
    ++s_waiting;
    s_changed.wait(lock, [] { return s_open; });
    --s_waiting;
}

class xc_state : public zelk::test::rig_state
{
public:
    using rig_state::rig_state;
    void config(machine_config &config)
    {
        char const *const name = config.gamedrv().name;
        mode const current = s_mode;
        if (std::atoi(name + 2) % 20 == 0)
            ++s_begun;
        if (current == mode::BLOCK_ALL || (current == mode::BLOCK_FIRST && !std::strcmp(name, "xc000")))
            wait_at_gate();
        if (current == mode::THROW && !std::strcmp(name, "xc350"))
            throw std::runtime_error("xc350 cannot be configured");
        ++s_built;
    }
};

tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto creator = &emu::detail::driver_machine_creator<xc_state, &xc_state::config>;

} // namespace

DEFINE_DRIVER_TYPE(XC_SYSTEM_TYPE, xc_state, "xcsys", "Batch Test System");

#define XC_SYSTEM(Name)                                                                                                \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name{XC_SYSTEM_TYPE, "0",     "2024", "Rig", creator, nullptr, nullptr, no_roms,        \
                                    nullptr,        nullptr, machine_flags::TYPE_OTHER, #Name};
#include "xc_systems.inc"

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

int task_threads()
{
    int count = 0;
    for ([[maybe_unused]] auto const &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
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

void set_gate(bool open)
{
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_open = open;
    }
    s_changed.notify_all();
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
        std::thread writer([&] {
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
