// The blitter's worker beside the emulation thread, for ThreadSanitizer: exactly one worker, lists
// back to back with screen copies, resets, saves, loads and a stop between them; and the same
// lists run on the emulation thread give the same frame buffers and busy periods.
#include "epic12_rig.h"

#include "tests/support/testsupport.h"

#include "emu/save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace zelk::test
{
namespace
{

int thread_count()
{
    int n = 0;
    for ([[maybe_unused]] auto const &entry : std::filesystem::directory_iterator("/proc/self/task"))
        n++;
    return n;
}

void sync(epic12_device &blitter)
{
    bitmap_rgb32 screen(1, 1);
    blitter.draw_screen(screen, rectangle(0, 0, 0, 0));
}

// An upload and some draws over it, seeded.
void write_list(address_space &space, u32 address, u32 seed)
{
    std::mt19937 rng(seed);
    list_builder l(space, address);
    std::vector<u16> colours(64 * 64);
    for (u16 &c : colours)
        c = u16(rng());
    l.upload(rng() % 8000, rng() % 4000, 64, 64, colours).clip(0);
    for (int i = 0; i < 40; i++)
    {
        list_builder::draw_cmd d;
        d.attr = u16(rng() & 0x0fff);
        d.sa = u8(rng());
        d.da = u8(rng());
        d.src_x = u16(rng() % 8192);
        d.src_y = u16(rng() % 4096);
        d.dst_x = u16(rng() % 8192);
        d.dst_y = u16(rng() % 4096);
        d.w = 1 + rng() % 96;
        d.h = 1 + rng() % 96;
        d.tr = u8(rng());
        d.tg = u8(rng());
        d.tb = u8(rng());
        l.draw(d);
    }
    l.end();
}

struct run_record
{
    std::vector<attotime> busy;
    std::vector<u32> frame;
};

// Lists back to back, with a screen copy, a reset, a save and a load between them.
run_record run_lists(char const *max_threads, int workers)
{
    // ThreadSanitizer starts a thread of its own beside the first one a program makes: let that
    // happen here, so the count below sees the queue's workers alone.
    std::thread([] {}).join();
    scoped_env env;
    env.set("OSDPROCESSORS", "2").set("OSDWORKQUEUEMAXTHREADS", max_threads);
    int before = 0, after = 0;
    epic12_rig_options options;
    options.before_reset = [&] { before = thread_count(); };
    epic12_rig rig(options);
    after = thread_count();
    EXPECT_EQ(before + workers, after) << "workers made with the queue";
    rig.tm().register_device_state_steps();
    rig.run_for(attotime::from_nsec(1));

    run_record out;
    epic12_device &b = rig.blitter();
    bitmap_rgb32 screen(320, 240);
    std::vector<u8> state;
    for (u32 n = 0; n < 8; n++)
    {
        u32 const address = EPIC12_RAM + 0x20000 * (n & 3);
        write_list(rig.program(), address, n + 1);
        rig.start_list(address, 100 * n, 50 * n);
        out.busy.push_back(rig.busy_left());
        switch (n % 4)
        {
        case 0:
            b.draw_screen(screen, rectangle(0, 319, 0, 239));
            break;
        case 1:
            b.reset();
            break;
        case 2:
            state = saved_state(rig.machine().save());
            EXPECT_FALSE(state.empty());
            break;
        default:
            EXPECT_EQ(STATERR_NONE, rig.machine().save().read_buffer(state.data(), state.size()));
            break;
        }
        rig.run_for(attotime::from_nsec(200000));
    }
    sync(b);
    u32 const *const fb = b.frame_buffer().pix(0);
    out.frame.assign(fb, fb + std::size_t(epic12_device::FB_WIDTH) * epic12_device::FB_HEIGHT);

    // A stop with a list pending waits for it.
    write_list(rig.program(), EPIC12_RAM, 99);
    rig.start_list(EPIC12_RAM);
    rig.tm().stop_all_devices();
    return out;
}

TEST(Epic12Tsan, WorkerBesideTheEmulationThread)
{
    run_record const threaded = run_lists("1", 1);
    run_record const inline_run = run_lists("0", 0);
    EXPECT_EQ(threaded.busy, inline_run.busy);
    ASSERT_EQ(threaded.frame.size(), inline_run.frame.size());
    EXPECT_EQ(0, std::memcmp(threaded.frame.data(), inline_run.frame.data(), threaded.frame.size() * 4));
}

} // namespace
} // namespace zelk::test
