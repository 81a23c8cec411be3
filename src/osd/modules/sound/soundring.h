// The ring both real sound modules share: the machine's thread scales each update by the master
// volume and writes it in; the output library's callback thread drains it. The amount buffered
// is kept near a target: a callback that runs dry plays silence and the next update inserts a
// cushion of silence; sound that stays buffered beyond the allowance for over a second is
// skipped. Positions and flags are atomics; nothing is locked and the two hot paths never
// allocate.
#ifndef ZELK_OSD_MODULES_SOUND_SOUNDRING_H
#define ZELK_OSD_MODULES_SOUND_SOUNDRING_H

#include "lib/osdcore/osdcore.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Where update times come from; tests replace it.
struct sound_tick_source
{
    osd_ticks_t (*now)() = &osd_ticks;
    osd_ticks_t per_second = osd_ticks_per_second();
};

class sound_ring
{
public:
    using tick_source = sound_tick_source;

    // The allowance in 16-bit values beyond the device's own latency. audio_latency 0 uses
    // latency0_seconds (the device's or the user's latency) alone.
    static std::int32_t skip_threshold(std::int32_t sample_rate, std::int32_t audio_latency,
                                       double device_latency_seconds, double latency0_seconds);
    // The fixed-point gain of an attenuation in dB, clamped to -32..0; -32 is silence.
    static std::int32_t gain(std::int32_t attenuation) noexcept;

    // Sizes the ring for sample_rate (half a second of stereo) and clears every position, flag
    // and count. Returns false when the storage cannot be had.
    bool reset(std::int32_t sample_rate, std::int32_t audio_latency, std::int32_t attenuation, tick_source ticks = {});
    void release();

    void set_threshold(std::int32_t threshold) noexcept { m_threshold = threshold; }
    std::int32_t threshold() const noexcept { return m_threshold; }
    // Takes effect from the next update.
    void set_attenuation(std::int32_t attenuation) noexcept { m_gain = gain(attenuation); }

    // The machine's thread: frames of two samples. A count of 0 or less does nothing; what
    // does not fit is lost.
    void update(std::int16_t const *buffer, int frames) noexcept;
    // The callback thread: always fills frames × 2 values.
    void fill(std::int16_t *out, int frames) noexcept;

    std::int32_t overflows() const noexcept { return m_overflows; }
    std::int32_t underflows() const noexcept { return m_underflows; }
    std::int32_t capacity() const noexcept { return m_capacity; }
    std::int32_t used() const noexcept;
    std::int32_t play_position() const noexcept { return m_play.load(std::memory_order_acquire); }
    std::int32_t write_position() const noexcept { return m_write.load(std::memory_order_acquire); }

private:
    static constexpr std::int32_t RESERVE = 2;
    static constexpr std::int32_t NO_FILL = 0x7fffffff;

    std::int32_t used(std::int32_t play, std::int32_t write) const noexcept
    {
        std::int32_t const d = write - play;
        return d < 0 ? d + m_capacity : d;
    }
    std::int32_t advance(std::int32_t pos, std::int32_t by) const noexcept
    {
        return static_cast<std::int32_t>((std::int64_t(pos) + by) % m_capacity);
    }

    std::unique_ptr<std::int16_t[]> m_storage;
    std::int32_t m_capacity = 0;
    std::int32_t m_sample_rate = 0;
    std::int32_t m_audio_latency = 0;
    std::int32_t m_gain = 32768;
    std::int32_t m_threshold = 0;
    std::atomic<std::int32_t> m_play{0};
    std::atomic<std::int32_t> m_write{0};
    std::atomic<bool> m_underflow{false};
    std::atomic<bool> m_overflow{false};
    std::int32_t m_underflows = 0;
    std::int32_t m_overflows = 0;
    tick_source m_ticks;
    std::atomic<osd_ticks_t> m_last_update{0};
    osd_ticks_t m_reference = 0; // callback thread only
    std::int32_t m_min_fill = NO_FILL;
};

#endif
