// Error text in message boxes: one box at a time, the rest gathered, captioned with the
// program's name, and a process that stays until its last box is closed.
#include "osd/sdl/winuierror.h"

#include "tests/support/outputcapture.h"
#include "probeprocess.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace zelk::test;

namespace
{

// Records every box; while held, a box stays open until released.
class recording_boxes
{
public:
    recording_boxes()
    {
        winui_output_error::set_message_box_function([this](std::string const &text, char const *caption)
                                                     { show(text, caption); });
    }
    ~recording_boxes()
    {
        release();
        winui_output_error::wait_until_idle();
        winui_output_error::set_message_box_function(nullptr);
    }

    void hold()
    {
        std::lock_guard const lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard const lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // Waits until that many boxes have been opened.
    bool wait_for(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_boxes.size() >= count; });
    }
    std::vector<std::pair<std::string, std::string>> boxes()
    {
        std::lock_guard const lock(m_mutex);
        return m_boxes;
    }

private:
    void show(std::string const &text, char const *caption)
    {
        std::unique_lock lock(m_mutex);
        m_boxes.emplace_back(text, caption);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

TEST(WinuiOutputError, ErrorsArrivingWhileABoxIsOpenShareTheNextBox)
{
    output_capture below;
    winui_output_error listener;
    osd_output::push(&listener);
    {
        recording_boxes boxes;
        boxes.hold();
        osd_printf_error("first %d\n", 1);
        ASSERT_TRUE(boxes.wait_for(1));
        // The box is open and blocks its own thread only: these calls return at once.
        osd_printf_error("second\n");
        osd_printf_warning("a warning\n");
        osd_printf_info("some info\n");
        osd_printf_error("third\n");
        boxes.release();
        ASSERT_TRUE(boxes.wait_for(2));
        winui_output_error::wait_until_idle();
        auto const shown = boxes.boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0], std::make_pair(std::string("first 1\n"), std::string("ZELK")));
        EXPECT_EQ(shown[1], std::make_pair(std::string("second\nthird\n"), std::string("ZELK")));

        // Once idle, the next error opens a box of its own.
        osd_printf_error("later\n");
        ASSERT_TRUE(boxes.wait_for(3));
        EXPECT_EQ(boxes.boxes()[2].first, "later\n");
    }
    osd_output::pop(&listener);
    // A second pop, as the program does whether or not it pushed, changes nothing.
    osd_output::pop(&listener);
    EXPECT_EQ(below.errors(), "");
    EXPECT_EQ(below.warnings(), "a warning\n");
    EXPECT_EQ(below.info(), "some info\n");
}

TEST(WinuiOutputError, WithNothingBelowOtherChannelsAreDropped)
{
    winui_output_error listener;
    recording_boxes boxes;
    osd_output::push(&listener);
    osd_printf_warning("dropped\n");
    osd_printf_info("dropped\n");
    osd_output::pop(&listener);
    winui_output_error::wait_until_idle();
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(WinuiOutputError, NoMessageIsLostAcrossThreads)
{
    winui_output_error listener;
    osd_output::push(&listener);
    std::vector<std::string> expected;
    {
        recording_boxes boxes;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            threads.emplace_back(
                [t]
                {
                    for (int i = 0; i < 50; ++i)
                        osd_printf_error("t%d-%d\n", t, i);
                });
            for (int i = 0; i < 50; ++i)
                expected.push_back("t" + std::to_string(t) + "-" + std::to_string(i));
        }
        for (auto &thread : threads)
            thread.join();
        winui_output_error::wait_until_idle();
        std::vector<std::string> got;
        for (auto const &[text, caption] : boxes.boxes())
        {
            EXPECT_EQ(caption, "ZELK");
            std::size_t start = 0, end;
            while ((end = text.find('\n', start)) != std::string::npos)
            {
                got.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            EXPECT_EQ(start, text.size()) << "a box cut a message";
        }
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
    osd_output::pop(&listener);
}

class MessageBoxProcess : public TempDirTest
{
};

// The front end has returned while the box is open; the exit waits for the user.
TEST_F(MessageBoxProcess, ExitWaitsForTheLastBox)
{
    std::string const fifo = tmp("release.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    probe_process::options opts;
    opts.argv = {ZELK_HOST_PROBE};
    opts.env = {{"ZELK_PROBE_MODE", "gui"}, {"ZELK_PROBE_BOX", "fifo"}, {"ZELK_PROBE_BOX_FIFO", fifo}};
    opts.stdout_path = tmp("out.txt");
    opts.stderr_path = tmp("err.txt");
    probe_process child(opts);
    ASSERT_TRUE(child.wait_ready());
    for (int i = 0; i < 3000 && read_file(tmp("out.txt")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(tmp("out.txt")), "box 1 (ZELK): error 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(child.running()) << "the process ended with its box still open";

    std::ofstream(fifo) << "\n";
    int const status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Errors went to the box, not to the console.
    EXPECT_EQ(read_file(tmp("err.txt")), "");
}

// The console still works while the exit waits for the user.
TEST_F(MessageBoxProcess, CtrlCWhileTheExitWaitsForABox)
{
    std::string const fifo = tmp("release.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    probe_process::options opts;
    opts.argv = {ZELK_HOST_PROBE};
    opts.env = {{"ZELK_PROBE_MODE", "gui"}, {"ZELK_PROBE_BOX", "fifo"}, {"ZELK_PROBE_BOX_FIFO", fifo}};
    opts.stdout_path = tmp("out.txt");
    opts.stderr_path = tmp("err.txt");
    probe_process child(opts);
    ASSERT_TRUE(child.wait_ready());
    for (int i = 0; i < 3000 && read_file(tmp("out.txt")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    int const status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(read_file(tmp("err.txt")), "Caught Ctrl+C, exiting\n");
}

// A real box on a private X server through SDL's x11 driver, found and closed with xdotool.
// The installed xdotool's search --name does not read UTF8_STRING titles, which is what SDL's
// boxes carry, so the box is found among all windows by the name getwindowname gives.
TEST_F(MessageBoxProcess, RealBoxUnderXvfb)
{
    ZELK_REQUIRE_TOOL("xvfb-run");
    ZELK_REQUIRE_TOOL("xdotool");
    std::string const script = tmp("smoke.sh");
    write_file(script, R"sh(probe=$1 ready=$2
# CI=true would keep the box from opening: this one is closed by the script itself.
env -u CI ZELK_PROBE_MODE=gui ZELK_PROBE_READY_FD=3 SDL_VIDEODRIVER=x11 "$probe" 3>"$ready" &
p=$!
w=
for i in $(seq 400); do
    for c in $(xdotool search --class '.*' 2>/dev/null); do
        [ "$(xdotool getwindowname "$c" 2>/dev/null)" = ZELK ] && w=$c
    done
    [ -n "$w" ] && [ -s "$ready" ] && break
    sleep 0.1
done
[ -n "$w" ] || { echo "no box"; kill $p; exit 1; }
sleep 0.3
kill -0 $p 2>/dev/null && echo "waiting for the box"
# On a loaded machine the box may be mapped before it takes keys: Return is pressed again,
# as a user would, until the program has gone.
for i in $(seq 10); do
    xdotool windowfocus --sync "$w" key Return 2>/dev/null
    for j in $(seq 20); do kill -0 $p 2>/dev/null || break 2; sleep 0.1; done
done
wait $p
echo "status $?"
)sh");
    auto const r = run_command("timeout 120 xvfb-run -a sh " + shell_quote(script) + " " +
                               shell_quote(ZELK_HOST_PROBE) + " " + shell_quote(tmp("ready")));
    EXPECT_EQ(r.out, "waiting for the box\nstatus 0\n");
    EXPECT_EQ(read_file(tmp("ready")), "ready\n");
}

// The sound module's error in a real box while a machine runs, then a shutdown: the orderly
// exit does not wait for the user, and no process of the run nor its box is left. And when the
// program is killed outright, the box goes with it.
TEST_F(MessageBoxProcess, NoBoxOutlivesTheProgram)
{
    ZELK_REQUIRE_TOOL("xvfb-run");
    ZELK_REQUIRE_TOOL("xwininfo");
    ZELK_REQUIRE_TOOL("pgrep");
    std::string const script = tmp("shutdown.sh");
    write_file(script, R"sh(probe=$1
boxes() { xwininfo -root -tree | grep -c '"ZELK": ()'; }
for how in TERM KILL; do
    # A session of its own, as a program started from a desktop has.
    env -u CI ZELK_PROBE_MODE=machine ZELK_PROBE_GUI=1 SDL_AUDIODRIVER=nonexistent SDL_VIDEODRIVER=x11 \
        setsid "$probe" >/dev/null 2>&1 &
    p=$!
    for i in $(seq 200); do [ "$(boxes)" = 1 ] && break; sleep 0.1; done
    [ "$(boxes)" = 1 ] || { echo "no box"; kill -KILL $p; exit 1; }
    [ "$(pgrep -s $p | wc -l)" -ge 2 ] && echo "$how: the box has a process of its own"
    kill -$how $p
    # Within 2 s of the signal: the program ended (this shell reaps it below) with nothing left.
    for i in $(seq 20); do
        left=$(pgrep -s $p | grep -vx $p | wc -l)
        # Killed outright, the program reaps nothing: init reaps what it leaves.
        [ $how = KILL ] && left=$(pgrep -s $p | while read q; do ps -o stat= -p $q | grep -q ^Z || echo $q; done | wc -l)
        [ $left = 0 ] && [ "$(boxes)" = 0 ] && ! ps -o stat= -p $p | grep -q '^[^Z]' && break
        sleep 0.1
    done
    kill -KILL $p 2>/dev/null
    wait $p 2>/dev/null
    echo "$how: status $?"
    echo "$how: $left processes and $(boxes) boxes left"
done
)sh");
    auto const r =
        run_command("timeout 120 xvfb-run -a sh " + shell_quote(script) + " " + shell_quote(ZELK_HOST_PROBE));
    EXPECT_EQ(r.out, "TERM: the box has a process of its own\nTERM: status 0\nTERM: 0 processes and 0 boxes left\n"
                     "KILL: the box has a process of its own\nKILL: status 137\nKILL: 0 processes and 0 boxes left\n");
}

} // namespace
