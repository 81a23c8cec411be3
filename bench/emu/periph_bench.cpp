// Steps of the device interfaces beside the core: decoding a 2048-tile table, a clock's
// second, a network frame's send and completion, and a pseudo-terminal's idle poll and byte
// round trip. Reported without a reference.
#include "bench/support/benchsupport.h"

#include "emu/digfx.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using namespace zelk::test;

constexpr gfx_layout charlayout{
    8, 8, RGN_FRAC(1, 1), 4, {0, 1, 2, 3}, {0, 4, 8, 12, 16, 20, 24, 28}, {0, 32, 64, 96, 128, 160, 192, 224}, 256};
gfx_decode_entry const table[]{{"gfx", 0, &charlayout, 0, 16, 0}, GFXDECODE_END};

void BM_decode_gfx_2048(benchmark::State &state)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("gfx", TEST_GFX, 0);
            dynamic_cast<test_gfx_device &>(*config.device("gfx")).set_palette_disable(true);
        });
    test_machine machine(driver_rigplain);
    machine.machine().memory().region_alloc(":gfx", 0x10000, 1, endianness_t::little);
    auto &gfx = machine.device<test_gfx_device>("gfx");
    for (auto _ : state)
    {
        gfx.decode_gfx(table);
        benchmark::DoNotOptimize(gfx.gfx(0));
    }
}
BENCHMARK(BM_decode_gfx_2048);

void BM_rtc_advance_seconds(benchmark::State &state)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("rtc", TEST_RTC, 0); });
    test_machine machine(driver_rigplain);
    auto &rtc = machine.device<test_rtc_device>("rtc");
    rtc.set_time(false, 26, 1, 1, 1, 0, 0, 0);
    for (auto _ : state)
    {
        rtc.advance_seconds();
        if (rtc.m_notices.size() > 4096)
            rtc.m_notices.clear();
    }
}
BENCHMARK(BM_rtc_advance_seconds);

void BM_network_send_and_complete(benchmark::State &state)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("net", TEST_NETWORK, 0); });
    test_machine machine(driver_rigplain);
    machine.start_and_reset();
    auto &net = machine.device<test_network_device>("net");
    device_scheduler &scheduler = machine.machine().scheduler();
    std::vector<u8> frame(64, 0x5A);
    for (auto _ : state)
    {
        net.send(frame.data(), 64, 4);
        machine.run_until(scheduler.basetime() + attotime(0, 64 * (ATTOSECONDS_PER_SECOND / 1310720)));
        if (net.m_events.size() > 4096)
            net.m_events.clear();
    }
}
BENCHMARK(BM_network_send_and_complete);

// What a serial device does on every tick when nobody types: a read that finds no byte.
void BM_pty_poll_idle(benchmark::State &state)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("pty", TEST_PTY, 0); });
    test_machine machine(driver_rigplain);
    auto &pty = machine.device<test_pty_device>("pty");
    if (!pty.open())
    {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    u8 buffer[16];
    for (auto _ : state)
        benchmark::DoNotOptimize(pty.read(buffer, sizeof(buffer)));
}
BENCHMARK(BM_pty_poll_idle);

// One byte out to a program on the slave side, which answers with one byte back. The host
// hands bytes across a terminal asynchronously, so the device polls until the answer is in.
void BM_pty_byte_round_trip(benchmark::State &state)
{
    rig_configuration const rig([](machine_config &config, rig_state &) { config.device_add("pty", TEST_PTY, 0); });
    test_machine machine(driver_rigplain);
    auto &pty = machine.device<test_pty_device>("pty");
    int const slave = pty.open() ? ::open(pty.slave_name(), O_RDWR | O_NOCTTY) : -1;
    termios attributes;
    if (slave < 0 || ::tcgetattr(slave, &attributes) != 0)
    {
        if (slave >= 0)
            ::close(slave);
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ::cfmakeraw(&attributes);
    ::tcsetattr(slave, TCSANOW, &attributes);
    for (auto _ : state)
    {
        u8 byte = 0;
        pty.write('Z');
        if (::read(slave, &byte, 1) != 1 || ::write(slave, &byte, 1) != 1)
        {
            state.SkipWithError("slave side failed");
            break;
        }
        ssize_t got;
        while ((got = pty.read(&byte, 1)) == 0)
        {
        }
        if (got != 1 || byte != 'Z')
        {
            state.SkipWithError("the byte did not come back");
            break;
        }
    }
    ::close(slave);
}
BENCHMARK(BM_pty_byte_round_trip);

} // namespace
