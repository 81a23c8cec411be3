// The cassette test system casstest: a tape deck ":cass" routed to the speaker "mono", and a test
// device ":tester" that reads the tape every 20 us, counting zero crossings of input() (with a
// little hysteresis) into the output "cass_crossings" and, once the deck stops at the end of the
// tape, its position in samples into "cass_end"; in its recording mode it records a 500 Hz square
// wave for 2 s. In its muted mode it sets the deck's speaker bit.
#ifndef ZELK_TESTS_SUPPORT_CASSETTE_CASSSYSTEMS_H
#define ZELK_TESTS_SUPPORT_CASSETTE_CASSSYSTEMS_H

#include "devices/imagedev/cassette.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"

namespace zelk::test
{

class cassette_tester : public device_t
{
public:
    enum class mode
    {
        PLAY,
        MUTED,
        RECORD
    };
    // Chosen before the machine starts; the probe sets it from its own options.
    static inline mode s_mode = mode::PLAY;

    cassette_tester(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    int crossings() const noexcept { return m_crossings; }

protected:
    void device_start() override;
    void device_reset() override;

private:
    void sample(s32 param);
    void square(s32 param);

    cassette_image_device *m_cass = nullptr;
    emu_timer *m_sample_timer = nullptr;
    emu_timer *m_square_timer = nullptr;
    int m_crossings = 0;
    int m_sign = 0;
    int m_edges = 0;
    bool m_end_reported = false;
};

class cassette_test_state : public driver_device
{
public:
    cassette_test_state(machine_config const &mconfig, device_type type, char const *tag);

    void casstest(machine_config &config);
};

} // namespace zelk::test

DECLARE_DEVICE_TYPE(CASSETTE_TESTER, zelk::test::cassette_tester)

extern game_driver const driver_casstest;

#endif
