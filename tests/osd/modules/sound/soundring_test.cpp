#include "osd/modules/sound/soundring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{

// A clock the test moves by hand, at a rate other than 10^9.
osd_ticks_t fake_now = 0;
osd_ticks_t fake_ticks()
{
    return fake_now;
}
constexpr osd_ticks_t FAKE_RATE = 1000;

class SoundRing : public ::testing::Test
{
protected:
    void SetUp() override { fake_now = 1; }

    void start(std::int32_t rate, std::int32_t latency, std::int32_t threshold)
    {
        ASSERT_TRUE(ring.reset(rate, latency, 0, {&fake_ticks, FAKE_RATE}));
        ring.set_threshold(threshold);
    }

    // n frames of distinct non-zero values starting at first.
    static std::vector<std::int16_t> frames(int n, int first = 1)
    {
        std::vector<std::int16_t> v(std::size_t(n) * 2);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::int16_t>(first + int(i) % 30000);
        return v;
    }

    std::vector<std::int16_t> drain(int n)
    {
        std::vector<std::int16_t> out(std::size_t(n) * 2, 0x5555);
        ring.fill(out.data(), n);
        return out;
    }

    sound_ring ring;
};

TEST(SoundRingMath, ThresholdsAndGains)
{
    EXPECT_EQ(sound_ring::skip_threshold(48000, 2, 0.010, 0), 2880);
    EXPECT_EQ(sound_ring::skip_threshold(48000, 1, 0.025, 0), 1920);
    // The device latency counts between 10 and 20 ms.
    EXPECT_EQ(sound_ring::skip_threshold(48000, 1, 0.001, 0), 960);
    EXPECT_EQ(sound_ring::skip_threshold(48000, 5, 0.5, 0), 9600);
    EXPECT_EQ(sound_ring::skip_threshold(48000, 0, 0.5, 0.015), 1440);

    struct
    {
        int attenuation;
        int gain;
    } const cases[] = {{0, 32768}, {-6, 16422}, {-32, 0}, {-100, 0}, {5, 32768}, {100, 32768}, {-20, 3276}};
    for (auto const &c : cases)
        EXPECT_EQ(sound_ring::gain(c.attenuation), c.gain) << c.attenuation;
}

TEST_F(SoundRing, ScalesByTheVolumeOfEachUpdate)
{
    start(48000, 2, 2880);
    std::vector<std::int16_t> const in{32767, -32768, 1000, -1000};
    ring.update(in.data(), 2);
    EXPECT_EQ(drain(2), in);

    ring.set_attenuation(-6);
    ring.update(in.data(), 2);
    // (16422 v) >> 15, rounding toward minus infinity
    EXPECT_EQ(drain(2), (std::vector<std::int16_t>{16421, -16422, 501, -502}));

    ring.set_attenuation(-32);
    ring.update(in.data(), 2);
    EXPECT_EQ(drain(2), (std::vector<std::int16_t>{0, 0, 0, 0}));

    ring.set_attenuation(10);
    ring.update(in.data(), 2);
    EXPECT_EQ(drain(2), in);
}

// Every 16-bit value, in updates long enough for the vector copies and at odd offsets in the
// ring, scales as the scalar formula does.
TEST_F(SoundRing, ScalesEveryValueAsTheFormulaDoes)
{
    start(48000, 2, 2880);
    for (int attenuation : {-6, -20, -1})
    {
        SCOPED_TRACE(attenuation);
        std::int32_t const g = sound_ring::gain(attenuation);
        ring.set_attenuation(attenuation);
        std::vector<std::int16_t> in;
        for (int v = -32768; v <= 32767; ++v)
            in.push_back(static_cast<std::int16_t>(v));
        std::size_t mismatches = 0;
        // 2049 frames at a time move the write position across the ring.
        for (std::size_t at = 0; at < in.size(); at += 4098)
        {
            int const n = int(std::min<std::size_t>(4098, in.size() - at)) / 2;
            ring.update(&in[at], n);
            std::vector<std::int16_t> const out = drain(n);
            for (int i = 0; i < n * 2; ++i)
                mismatches += out[std::size_t(i)] != static_cast<std::int16_t>((g * in[at + std::size_t(i)]) >> 15);
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(SoundRing, SilenceBeforeTheFirstUpdateRaisesNothing)
{
    start(48000, 2, 2880);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drain(512), std::vector<std::int16_t>(1024, 0));
    auto const in = frames(10);
    ring.update(in.data(), 10);
    EXPECT_EQ(ring.underflows(), 0);
    EXPECT_EQ(ring.used(), 20);
}

TEST_F(SoundRing, UnderflowPlaysWhatIsLeftThenInsertsOneCushion)
{
    start(48000, 2, 2880);
    auto const in = frames(100);
    ring.update(in.data(), 100);
    auto const out = drain(150);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 200, out.end(), [](std::int16_t v) { return v == 0; }));

    ring.update(in.data(), 100);
    EXPECT_EQ(ring.underflows(), 1);
    EXPECT_EQ(ring.used(), 2880 / 4 + 200);
    auto const next = drain(360 + 100);
    EXPECT_TRUE(std::all_of(next.begin(), next.begin() + 720, [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), next.begin() + 720));

    // Counted once: the next update sees no flag.
    ring.update(in.data(), 10);
    EXPECT_EQ(ring.underflows(), 1);
}

TEST_F(SoundRing, CushionKeepsTheChannelsInStep)
{
    // T / 4 = 661 values here; an odd cushion would swap left and right from then on.
    start(44100, 2, 2646);
    std::vector<std::int16_t> const in{1, 2};
    ring.update(in.data(), 1);
    drain(4);
    ring.update(in.data(), 1);
    EXPECT_EQ(ring.used() % 2, 0);
    auto const out = drain((ring.used()) / 2);
    EXPECT_EQ(out[out.size() - 2], 1);
    EXPECT_EQ(out[out.size() - 1], 2);
}

TEST_F(SoundRing, OverAllowanceForASecondSkipsTheExcess)
{
    struct
    {
        int latency;
        std::int32_t threshold;
        std::int32_t keep; // values left after each callback
        bool skips;
    } const cases[] = {
        // excess = min fill - T / 2
        {2, 2880, 4880, true}, // 3440 values, 1720 frames
        {2, 300, 344, true},   // 194 values, 97 frames: above 2 ms (96 frames)
        {2, 300, 342, false},  // 192 values, 96 frames: not above
        {0, 1000, 1200, true}, // latency 0 skips the whole minimum fill
        {0, 1000, 1000, true},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.latency << " " << c.threshold << " " << c.keep);
        fake_now = 1;
        start(48000, c.latency, c.threshold);
        auto const in = frames(c.keep / 2 + 100);
        ring.update(in.data(), c.keep / 2 + 100);
        drain(100);
        // The fill stays at keep through the updates of just over a second.
        auto const top = frames(100);
        int skipped_at = -1;
        for (int step = 0; step < 12 && skipped_at < 0; ++step)
        {
            fake_now += FAKE_RATE / 10;
            ring.update(top.data(), 100);
            std::int32_t const before = ring.play_position();
            drain(100);
            std::int32_t const moved = (ring.play_position() - before + ring.capacity()) % ring.capacity();
            if (moved != 200)
            {
                skipped_at = step;
                EXPECT_EQ(moved - 200, c.latency == 0 ? c.keep : c.keep - c.threshold / 2);
            }
        }
        ring.update(top.data(), 1);
        if (c.skips)
        {
            // Not before the updates span a second (1 -> 1001 ticks at the tenth step).
            EXPECT_EQ(skipped_at, 9);
            EXPECT_EQ(ring.overflows(), 1);
        }
        else
        {
            EXPECT_EQ(skipped_at, -1);
            EXPECT_EQ(ring.overflows(), 0);
        }
    }
}

TEST_F(SoundRing, UpdatesOfNothingAndBeyondTheFreeSpace)
{
    start(1000, 2, 100);
    auto const in = frames(100000);
    ring.update(in.data(), -1);
    ring.update(in.data(), 0);
    EXPECT_EQ(ring.used(), 0);
    EXPECT_EQ(ring.write_position(), 0);
    drain(0);
    EXPECT_EQ(ring.play_position(), 0);

    // 100,000 frames into a ring of 1000 values: the tail is lost.
    ring.update(in.data(), 100000);
    EXPECT_EQ(ring.used(), 1000);
    auto const out = drain(500);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
}

TEST_F(SoundRing, WrapsMidCopy)
{
    start(1000, 2, 100);
    auto const first = frames(400);
    ring.update(first.data(), 400); // 800 of 1002 values
    drain(400);
    auto const second = frames(300, 7); // 600 values: 202 before the end, 398 after
    ring.update(second.data(), 300);
    EXPECT_LT(ring.write_position(), 800);
    EXPECT_EQ(drain(300), second);
}

// The machine's thread and a free-running callback thread: what is played is what was made, in
// order, with only silence between.
TEST(SoundRingThreads, ProducerAndCallbackKeepOrder)
{
    sound_ring ring;
    ASSERT_TRUE(ring.reset(48000, 1, 0));
    ring.set_threshold(960);
    std::atomic<bool> done{false};
    std::vector<std::int16_t> played;
    played.reserve(4'000'000);
    std::thread consumer(
        [&]
        {
            std::vector<std::int16_t> out(2 * 64);
            while (!done.load())
            {
                ring.fill(out.data(), 64);
                for (std::int16_t v : out)
                    if (v != 0)
                        played.push_back(v);
                std::this_thread::yield();
            }
        });
    std::thread producer(
        [&]
        {
            std::vector<std::int16_t> in(2 * 10);
            int next = 0;
            for (int update = 0; update < 100000; ++update)
            {
                // Kept well short of a full ring, so that a skip drops fewer values than the check
                // below can tell from a step back (a slow consumer under a sanitizer otherwise lets
                // the ring fill and drop more).
                while (ring.used() > 8000 && !done.load())
                    std::this_thread::yield();
                for (auto &v : in)
                    v = static_cast<std::int16_t>(1 + next++ % 32000);
                ring.update(in.data(), 10);
                if (update % 8 == 0)
                    std::this_thread::yield();
            }
        });
    producer.join();
    while (ring.used() > 0)
        std::this_thread::yield();
    done = true;
    consumer.join();

    ASSERT_FALSE(played.empty());
    // Values only move forward (skips and a full ring drop some); a step back means a torn or
    // reordered copy. The sequence wraps at 32000.
    std::size_t back_steps = 0;
    for (std::size_t i = 1; i < played.size(); ++i)
    {
        int const step = (played[i] - played[i - 1] + 32000) % 32000;
        if (step == 0 || step > 16000)
            ++back_steps;
    }
    EXPECT_EQ(back_steps, 0u);
}

} // namespace
