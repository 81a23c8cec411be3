/*
 * Moves stereo samples from one producer thread to one consumer callback through a circular buffer
 * counted in 16-bit values, not frames. update() alone advances the write position and fill()
 * alone the play position; each publishes with a release store that the other side loads with
 * acquire, so samples are in place before the position covering them. fill() raises the underflow
 * and overflow flags, and update() counts and clears them. reset() and release() are not
 * synchronised with either path, so the callback must not be running then, and the threshold has
 * to be set after reset().
 */
#include "soundring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

// (g v) >> 15 for a gain below 32768, which fits 16 bits: the product's high half shifted up
// and the top bit of its low half, the two 16-bit multiplies a vector unit does. A second copy
// for AVX2 hosts is chosen at load time (not under ThreadSanitizer, whose instrumented
// resolver would run before its runtime starts).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void scale_values(std::int16_t const *__restrict in, std::int16_t *__restrict out, std::int32_t n,
                  std::int16_t g16) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Together the halves give the product shifted right by 15, rounded towards minus
        // infinity. With gain 16384, a sample of 3 gives 49152: high 0, low top bit 1, result 1. A
        // sample of -3 gives high -1 and low top bit 0, result -2.
        auto const high = static_cast<std::int16_t>((std::int32_t(g16) * std::int32_t(in[i])) >> 16);
        auto const low = static_cast<std::uint16_t>(std::uint32_t(std::uint16_t(g16)) * std::uint16_t(in[i]));
        out[i] = static_cast<std::int16_t>(std::uint16_t(std::uint16_t(high) << 1) | std::uint16_t(low >> 15));
    }
}

void scale(std::int16_t const *in, std::int16_t *out, std::int32_t n, std::int32_t gain) noexcept
{
    // Full gain is 32768, which doesn't fit the 16-bit factor, so it has to take the copying path.
    if (gain == 32768)
        std::memcpy(out, in, std::size_t(n) * sizeof(std::int16_t));
    else
        scale_values(in, out, n, static_cast<std::int16_t>(gain));
}

} // namespace

std::int32_t sound_ring::skip_threshold(std::int32_t sample_rate, std::int32_t audio_latency,
                                        double device_latency_seconds, double latency0_seconds)
{
    double seconds = latency0_seconds;
    // Each step above 1 adds 20 ms to a device share held between 10 and 20 ms. Setting 3 with a 5
    // ms device gives 40 + 10 = 50 ms, which is 4800 values at 48000 Hz.
    if (audio_latency >= 1)
        seconds = (20.0 * (audio_latency - 1) + std::clamp(device_latency_seconds * 1000.0, 10.0, 20.0)) / 1000.0;
    return static_cast<std::int32_t>(seconds * sample_rate * 2 + 0.5);
}

std::int32_t sound_ring::gain(std::int32_t attenuation) noexcept
{
    // Above 0 dB the gain would pass 32768 and the 16-bit results wrap; -32 is every mute.
    attenuation = std::clamp(attenuation, -32, 0);
    // The formula would still give about 823 for -32, so silence needs its own case. For
    // comparison, -6 gives 16422 and 0 gives 32768.
    if (attenuation == -32)
        return 0;
    float const exponent = float(attenuation) / 20.0f;
    return static_cast<std::int32_t>(float(std::pow(10.0, double(exponent))) * 32768.0f);
}

bool sound_ring::reset(std::int32_t sample_rate, std::int32_t audio_latency, std::int32_t attenuation,
                       tick_source ticks)
{
    release();
    // One value per hertz is half a second of stereo. The reserve keeps a full ring from having
    // equal positions, which mean empty: 48000 Hz gives 48002 values, of which 48000 can be used.
    std::int32_t const capacity = sample_rate + RESERVE;
    m_storage.reset(new (std::nothrow) std::int16_t[capacity]());
    if (!m_storage)
        return false;
    m_capacity = capacity;
    m_sample_rate = sample_rate;
    m_audio_latency = std::clamp(audio_latency, 0, 5);
    m_gain = gain(attenuation);
    m_threshold = 0;
    m_play.store(0);
    m_write.store(0);
    m_underflow.store(false);
    m_overflow.store(false);
    m_underflows = 0;
    m_overflows = 0;
    m_ticks = ticks;
    // Zero means no update has arrived yet; fill() then doesn't report its silence as an
    // underflow.
    m_last_update.store(0);
    m_reference = 0;
    m_min_fill = NO_FILL;
    return true;
}

void sound_ring::release()
{
    m_storage.reset();
    m_capacity = 0;
}

std::int32_t sound_ring::used() const noexcept
{
    return m_capacity ? used(m_play.load(std::memory_order_acquire), m_write.load(std::memory_order_acquire)) : 0;
}

void sound_ring::update(std::int16_t const *buffer, int frames) noexcept
{
    if (!m_storage || frames <= 0)
        return;
    std::int32_t write = m_write.load(std::memory_order_relaxed);
    // Reads the play position afresh on each call, as the callback may have freed room meanwhile,
    // and sees write as moved by the cushion.
    auto free_space = [&] { return m_capacity - RESERVE - used(m_play.load(std::memory_order_acquire), write); };

    // Several dry callbacks between two updates leave one flag, so they count once. The cushion is
    // a quarter of the threshold: 1152 values give 288, or 144 frames.
    if (m_underflow.load(std::memory_order_acquire))
    {
        ++m_underflows;
        // Whole frames only, so the channels never swap.
        std::int32_t const cushion = std::min(m_threshold / 4, free_space()) & ~1;
        std::int32_t const first = std::min(cushion, m_capacity - write);
        std::fill_n(&m_storage[write], first, std::int16_t(0));
        std::fill_n(&m_storage[0], cushion - first, std::int16_t(0));
        write = advance(write, cushion);
        m_write.store(write, std::memory_order_release);
        m_underflow.store(false, std::memory_order_relaxed);
    }
    if (m_overflow.load(std::memory_order_acquire))
    {
        ++m_overflows;
        m_overflow.store(false, std::memory_order_relaxed);
    }

    // Widened before doubling, so a huge frame count can't overflow.
    std::int32_t const wanted = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(frames) * 2, m_capacity));
    std::int32_t const count = std::min(wanted, free_space()) & ~1;
    // The part up to the end of the storage goes first and the rest starts at index 0. With
    // capacity 48002, write at 48000 and 1600 values, that is 2 and then 1598.
    std::int32_t const first = std::min(count, m_capacity - write);
    std::int32_t const gain = m_gain;
    scale(buffer, &m_storage[write], first, gain);
    scale(buffer + first, &m_storage[0], count - first, gain);
    m_write.store(advance(write, count), std::memory_order_release);

    m_last_update.store(m_ticks.now(), std::memory_order_relaxed);
}

void sound_ring::fill(std::int16_t *out, int frames) noexcept
{
    if (frames <= 0)
        return;
    // The cap is the largest even int, which keeps whole frames.
    std::int32_t const wanted = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(frames) * 2, 0x7ffffffe));
    if (!m_storage)
    {
        std::fill_n(out, wanted, std::int16_t(0));
        return;
    }
    std::int32_t play = m_play.load(std::memory_order_relaxed);
    std::int32_t const available = used(play, m_write.load(std::memory_order_acquire));
    osd_ticks_t const last = m_last_update.load(std::memory_order_relaxed);

    std::int32_t const count = std::min(available, wanted);
    std::int32_t const first = std::min(count, m_capacity - play);
    std::memcpy(out, &m_storage[play], std::size_t(first) * sizeof(std::int16_t));
    std::memcpy(out + first, &m_storage[0], std::size_t(count - first) * sizeof(std::int16_t));
    play = advance(play, count);

    // Ran dry: the remaining samples are played, silence completes the buffer, and the one-second
    // measurement starts again.
    if (available < wanted)
    {
        std::fill_n(out + count, wanted - count, std::int16_t(0));
        m_play.store(play, std::memory_order_release);
        if (last != 0)
            m_underflow.store(true, std::memory_order_release);
        m_reference = last;
        return;
    }

    std::int32_t const remaining = available - wanted;
    // The lowest level left after a callback is the part of the buffer that was never needed, so
    // it bounds what can be skipped.
    m_min_fill = std::min(m_min_fill, remaining);
    // The time compared is that of the latest update, not the current time, so it stands still
    // while no updates arrive.
    if (remaining < m_threshold)
        m_reference = last;
    else if (last - m_reference > m_ticks.per_second)
    {
        // Half the threshold is kept unless the setting is 0, and skips of 2 ms or less are not
        // made. With threshold 1152, a minimum of 2000 and 48000 Hz, the excess is 2000 - 576 =
        // 1424 values; its 712 frames exceed 96, so they are skipped. The excess never exceeds
        // what remains, so play can't pass write.
        std::int32_t const excess = (m_audio_latency == 0 ? m_min_fill : m_min_fill - m_threshold / 2) & ~1;
        if (m_audio_latency == 0 || excess / 2 > m_sample_rate / 500)
        {
            play = advance(play, excess);
            m_overflow.store(true, std::memory_order_release);
        }
        m_reference = last;
        m_min_fill = NO_FILL;
    }
    // Stored last, since it lets update() overwrite the samples just copied out.
    m_play.store(play, std::memory_order_release);
}
