// The floppy toolbox and the drive's flux: reading a revolution through get_next_transition,
// recovering its bits, and laying out a PC track, each beside plain code doing the same work.
#include "bench/support/benchsupport.h"

#include "formats/flopimg.h"
#include "devices/imagedev/floppy.h"

#include "tests/support/floppy/floppysystems.h"
#include "tests/support/floppy/testfloppyformats.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "emu/emuopts.h"
#include "lib/util/hashing.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using fmt = floppy_image_format_t;

// A formatted MFM track of 100,000 cells: nine 512-byte sectors.
struct dd_track
{
    dd_track() : image(84, 2, floppy_image::FORM_3_5IN), data(9 * 512)
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = u8(i * 131 + i / 7);
        std::vector<fmt::desc_pc_sector> sectors;
        // Sector numbers run from 1 to 9, and size code 2 stands for 128 << 2 = 512 bytes. Each
        // entry points into data, which must stay alive while the track is built.
        for (int s = 0; s < 9; ++s)
            sectors.push_back({0, 0, u8(s + 1), 2, 512, data.data() + s * 512, false, false});
        // 100,000 cells in a 200 ms revolution make 2 us each, the 2000 ns that
        // BM_floppy_generate_bitstream passes as the cell size.
        fmt::build_pc_track_mfm(0, 0, &image, 100000, 9, sectors.data(), 84, 80, 50, 22);
    }
    floppy_image image;
    std::vector<u8> data;
};

dd_track &track()
{
    static dd_track t;
    return t;
}

// A floptest machine whose drive 0 spins the track at 300 rpm.
class spinning_drive
{
public:
    spinning_drive()
    {
        // s_mode is static state, set before the machine is made so that the controller starts in
        // it.
        zelk::test::floppy_test_controller::s_mode = zelk::test::floppy_test_controller::head_mode::IDLE;
        std::vector<u8> const bytes = zelk::test::tfa_format::image_bytes(track().image);
        zelk::test::write_file(m_folder / "t.tfa",
                               std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
        m_machine = std::make_unique<zelk::test::test_machine>(
            driver_floptest, [](emu_options &o) { o.set_value("samples", "0", OPTION_PRIORITY_CMDLINE); });
        m_machine->start_and_reset();
        m_drive = m_machine->device<floppy_connector>("0").get_device();
        m_drive->load(m_folder / "t.tfa");
        // The image is loaded before the motor is switched on, the motor line being active at 0.
        // The 10 ms of machine time let that take effect before an index time is asked for.
        m_drive->mon_w(0);
        m_machine->run_until(m_machine->machine().time() + attotime::from_msec(10));
    }
    floppy_image_device &drive() { return *m_drive; }

private:
    // Declared first and so destroyed last: the machine that loaded the file is gone before its
    // folder.
    zelk::test::temp_folder m_folder;
    std::unique_ptr<zelk::test::test_machine> m_machine;
    floppy_image_device *m_drive = nullptr;
};

void BM_floppy_read_revolution(benchmark::State &state)
{
    static spinning_drive spinning;
    floppy_image_device &d = spinning.drive();
    // From one index to the next is one revolution. The machine's time stands still during the
    // loop, so each iteration walks the same span.
    attotime const start = d.time_next_index();
    attotime const end = start + d.rev_time();
    std::size_t count = 0;
    for (auto _ : state)
    {
        count = 0;
        // Each answer is the start of the next question, so the walk relies on get_next_transition
        // returning a time later than the one it is given.
        for (attotime t = d.get_next_transition(start); t < end; t = d.get_next_transition(t))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["transitions"] = double(count);
}
BENCHMARK(BM_floppy_read_revolution);

// The same answers by one binary search over the revolution's sorted times per transition.
void BM_reference_upper_bound(benchmark::State &state)
{
    std::vector<attotime> times;
    attotime const rev(0, 200'000'002'980'232'224);
    for (u32 cell : track().image.get_buffer(0, 0))
        times.push_back(attotime::from_double(double(cell) / 1e9));
    for (auto _ : state)
    {
        std::size_t count = 0;
        for (attotime t = attotime::zero;;)
        {
            // upper_bound finds the first time strictly later than t, so feeding the result back
            // moves on and equal times count once. The walk stops at the end of the list or at the
            // first time from rev on.
            auto const next = std::upper_bound(times.begin(), times.end(), t);
            if (next == times.end() || *next >= rev)
                break;
            t = *next;
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_reference_upper_bound);

void BM_floppy_generate_bitstream(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fmt::generate_bitstream_from_track(0, 0, 2000, &track().image));
}
BENCHMARK(BM_floppy_generate_bitstream);

// Each cell's position quantised by the cell size into a bit vector of the same length.
void BM_reference_quantise(benchmark::State &state)
{
    std::vector<u32> const &cells = track().image.get_buffer(0, 0);
    for (auto _ : state)
    {
        std::vector<bool> bits(100000, false);
        // A transition at 7000 ns falls into cell 7000 / 2000 = 3. The mask keeps only the time
        // part of the entry, and min holds a position past the last cell within the vector.
        for (u32 cell : cells)
            bits[std::min<std::size_t>((cell & floppy_image::CELL_TIME_MASK) / 2000, bits.size() - 1)] = true;
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(BM_reference_quantise);

// list points into data, so a copy of this struct would still refer to the original's bytes.
struct hd_sectors
{
    hd_sectors() : data(18 * 512)
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = u8(i * 17);
        for (int s = 0; s < 18; ++s)
            list.push_back({0, 0, u8(s + 1), 2, 512, data.data() + s * 512, false, false});
    }
    std::vector<u8> data;
    std::vector<fmt::desc_pc_sector> list;
};

void BM_floppy_build_pc_track(benchmark::State &state)
{
    hd_sectors const s;
    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    for (auto _ : state)
    {
        // The image outlives the iterations, so the same track is rebuilt in place. 200,000 cells
        // per 200 ms are 1 us each, half the length used by dd_track.
        fmt::build_pc_track_mfm(0, 0, &image, 200000, 18, s.list.data(), 84, 80, 50, 22);
        benchmark::DoNotOptimize(image.get_buffer(0, 0).data());
    }
}
BENCHMARK(BM_floppy_build_pc_track);

// The buffer and CRC work alone: the sectors' CRC and 200,000 cells filled.
void BM_reference_crc_and_fill(benchmark::State &state)
{
    hd_sectors const s;
    std::vector<u32> cells;
    for (auto _ : state)
    {
        // One checksum runs over all 18 sectors, 9216 bytes, and assign reuses the vector's memory
        // after the first round.
        util::crc16_creator crc;
        for (int i = 0; i < 18; ++i)
            crc.append(s.data.data() + i * 512, 512);
        cells.assign(200000, fmt::CELL_BIT0 | 1000);
        benchmark::DoNotOptimize(crc.finish());
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_reference_crc_and_fill);

} // namespace

ZELK_BENCH_RATIO("BM_floppy_read_revolution", "BM_reference_upper_bound", 1.0);
ZELK_BENCH_RATIO("BM_floppy_generate_bitstream", "BM_reference_quantise", 3.0);
ZELK_BENCH_RATIO("BM_floppy_build_pc_track", "BM_reference_crc_and_fill", 4.0);
