/*
 * Drives a tape deck from two periodic timers, one that samples its input and one that feeds it a
 * square wave, and publishes what it finds as named machine outputs. device_start finds the deck
 * and allocates both timers; device_reset clears the counters and arms just the timer that s_mode
 * calls for, so the mode has to be set before the reset.
 */
#include "casssystems.h"

#include "emu/machine.h"
#include "emu/memory/memdelegate.h"
#include "emu/mconfig.h"
#include "emu/output.h"
#include "emu/schedule.h"
#include "emu/speaker.h"

#include <cmath>

DEFINE_DEVICE_TYPE(CASSETTE_TESTER, zelk::test::cassette_tester, "cassette_tester", "Cassette Tester")

using zelk::test::cassette_test_state;
DEFINE_DRIVER_TYPE(CASSTEST_TYPE, cassette_test_state, "casstest", "Cassette Test System");

namespace zelk::test
{

namespace
{

// 20 us between samples means 50,000 samples a second, so one period of a 500 Hz tone spans 100 of
// them.
constexpr attotime SAMPLE_PERIOD = attotime(0, 20 * ATTOSECONDS_PER_MICROSECOND);
// Half a period of 500 Hz; 2,000 edges make 2 s.
constexpr attotime HALF_PERIOD = attotime(0, 1 * ATTOSECONDS_PER_MILLISECOND);
constexpr int RECORDED_EDGES = 2000;
constexpr double HYSTERESIS = 1.0 / 128;

} // namespace

cassette_tester::cassette_tester(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, CASSETTE_TESTER, tag, owner, clock)
{
}

void cassette_tester::device_start()
{
    // The lookup starts at the root device, so the tag has to match the one casstest gives the
    // deck.
    m_cass = dynamic_cast<cassette_image_device *>(machine().root_device().subdevice("cass"));
    m_sample_timer = machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(cassette_tester::sample), this));
    m_square_timer = machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(cassette_tester::square), this));
}

void cassette_tester::device_reset()
{
    m_crossings = 0;
    m_sign = 0;
    m_edges = 0;
    m_end_reported = false;
    switch (s_mode)
    {
    case mode::PLAY:
        m_sample_timer->adjust(SAMPLE_PERIOD, 0, SAMPLE_PERIOD);
        break;
    case mode::MUTED:
        m_cass->change_state(TAPE_SPEAKER_OFF, TAPE_MASK_SPEAKER);
        m_sample_timer->adjust(SAMPLE_PERIOD, 0, SAMPLE_PERIOD);
        break;
    case mode::RECORD:
        m_cass->change_state(TAPE_RECORD, TAPE_MASK_TRANSPORT);
        m_cass->output(0.5);
        m_square_timer->adjust(HALF_PERIOD, 0, HALF_PERIOD);
        break;
    }
}

void cassette_tester::sample(s32)
{
    // A comparator with a little hysteresis, as a tape interface has: the dither of a tape's
    // quietest samples makes no crossings.
    double const value = m_cass->input();
    int const sign = value > HYSTERESIS ? 1 : value < -HYSTERESIS ? -1 : 0;
    // Zero readings are skipped here and never stored in m_sign, so the signs 1, 0, 0, -1 count as
    // one crossing, and the first non-zero reading after a reset counts as none.
    if (sign && m_sign && sign != m_sign)
        machine().output().set_value("cass_crossings", ++m_crossings);
    if (sign)
        m_sign = sign;
    // The deck stops by itself at the end of the tape: where, in the tape's samples.
    cassette_image *const image = m_cass->get_image();
    if (!m_end_reported && image && m_cass->is_stopped())
    {
        m_end_reported = true;
        // Position times sample rate gives the sample index: 1.5 s on a 44,100 Hz tape is 66,150.
        machine().output().set_value("cass_end", s32(std::lround(m_cass->get_position() * image->sample_frequency())));
    }
}

void cassette_tester::square(s32)
{
    // The count goes up first, so edge 1 gives -0.5 after the +0.5 set at reset. Edge 2,000 stops
    // the deck instead of switching the level.
    if (++m_edges >= RECORDED_EDGES)
    {
        m_cass->change_state(TAPE_STOPPED, TAPE_MASK_TRANSPORT);
        // Without this the periodic timer would keep firing after the deck has stopped.
        m_square_timer->reset();
        return;
    }
    m_cass->output(m_edges % 2 ? -0.5 : 0.5);
}

cassette_test_state::cassette_test_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void cassette_test_state::casstest(machine_config &config)
{
    auto &speaker = dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0));
    speaker.front_center();
    auto &cass = dynamic_cast<cassette_image_device &>(*config.device_add("cass", CASSETTE, 0));
    cass.add_route(ALL_OUTPUTS, "mono", 1.0);
    config.device_add("tester", CASSETTE_TESTER, 0);
}

} // namespace zelk::test

game_driver const driver_casstest = {
    CASSTEST_TYPE,
    "0",
    "2024",
    "zelk",
    &emu::detail::driver_machine_creator<zelk::test::cassette_test_state, &zelk::test::cassette_test_state::casstest>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::SUPPORTS_SAVE,
    "casstest"};
