// The floppy format toolbox: arbitrary cells read back as bits and sectors, and arbitrary track
// programs with random sector tables run into a track.
//
// Byte 0 chooses the half. Even: cells. Byte 1 is the track (its speed zone for the Macintosh
// reader), bytes 2-3 the cell size (little-endian, 500 to 10,499), the rest little-endian u32
// cells of track (byte 1 % 84), head 0. The cells go through the phase-locked loop, the PC, GCR5,
// Victor and nibble readers, and the Macintosh reader. Odd: a program. Byte 1 counts sectors
// (% 33), bytes 2-4 the track size (little-endian, % 300,000), then for each sector a size byte
// (times 4) and an id byte, then entries of 5 bytes: the opcode (% 59), p1 and p2 as signed
// 16-bit values (signed 8-bit for the loop and interleave entries). Data bytes come from the
// input, wrapped.
//
// Aborts when a bit stream is far from one revolution long, when a sector is longer than its size
// code allows, when the Macintosh reader gives another count than its zone's, when a program
// that succeeds leaves its track unsorted or with a position past the revolution, or when one
// that fails changes the track.
#include "fuzzsupport.h"

#include "formats/flopimg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{

using fmt = floppy_image_format_t;

void check_track_sorted(std::vector<u32> const &cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        if ((cells[i] & floppy_image::CELL_TIME_MASK) >= floppy_image::REVOLUTION)
            zelk::fuzz::contract_broken("a generated track holds a position past the revolution");
        if (i && (cells[i] & floppy_image::CELL_TIME_MASK) < (cells[i - 1] & floppy_image::CELL_TIME_MASK))
            zelk::fuzz::contract_broken("a generated track is out of order");
    }
}

void read_cells(std::uint8_t const *data, std::size_t size)
{
    if (size < 4)
        return;
    int const track = data[1] % 84;
    int const cell_size = 500 + (data[2] | (data[3] << 8)) % 10000;
    floppy_image image(84, 1, floppy_image::FORM_3_5IN);
    std::vector<u32> &cells = image.get_buffer(track, 0);
    for (std::size_t at = 4; at + 4 <= size && cells.size() < 50000; at += 4)
    {
        u32 cell;
        std::memcpy(&cell, data + at, 4);
        cells.push_back(cell);
    }

    int max_delta = 0;
    fmt::bitstream const bits = fmt::generate_bitstream_from_track(track, 0, cell_size, &image, 0, &max_delta);
    std::size_t const revolution = floppy_image::REVOLUTION / u32(cell_size);
    // Periods stay within a quarter of the cell size and phase steps within half a period.
    if (bits.size() < revolution / 2 || bits.size() > revolution * 3 + 2)
        zelk::fuzz::contract_broken("the bit stream is not about one revolution long");

    for (fmt::sector_list const &sectors :
         {fmt::extract_sectors_from_bitstream_mfm_pc(bits), fmt::extract_sectors_from_bitstream_fm_pc(bits)})
        for (std::vector<u8> const &s : sectors)
            if (s.size() > (128u << 7))
                zelk::fuzz::contract_broken("a PC sector longer than its size code allows");
    for (std::vector<u8> const &s : fmt::extract_sectors_from_bitstream_gcr5(bits, 0, 35))
        if (!s.empty() && s.size() != 256)
            zelk::fuzz::contract_broken("a Commodore sector is not 256 bytes");
    for (std::vector<u8> const &s : fmt::extract_sectors_from_bitstream_victor_gcr5(bits))
        if (!s.empty() && s.size() != 512)
            zelk::fuzz::contract_broken("a Victor sector is not 512 bytes");
    fmt::generate_nibbles_from_bitstream(bits);

    int const zone = track >= 80 ? 4 : track / 16;
    fmt::sector_list const mac = fmt::extract_sectors_from_track_mac_gcr6(0, track, &image);
    if (int(mac.size()) != 12 - zone)
        zelk::fuzz::contract_broken("the Macintosh reader gives another count than its zone's");
    for (std::vector<u8> const &s : mac)
        if (!s.empty() && s.size() != 524)
            zelk::fuzz::contract_broken("a Macintosh sector is not 524 bytes");
}

void run_program(std::uint8_t const *data, std::size_t size)
{
    if (size < 5)
        return;
    int const count = data[1] % 33;
    int const track_size = int((data[2] | (data[3] << 8) | (data[4] << 16)) % 300000);
    std::size_t at = 5;
    auto const next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

    std::vector<fmt::desc_s> sectors;
    for (int i = 0; i < count; ++i)
    {
        int const length = next() * 4;
        std::uint8_t const id = next();
        sectors.push_back({length, nullptr, id, std::uint8_t(id ^ 0x5a)});
    }
    std::vector<u8> bytes(data, data + size);
    std::size_t const longest = 255 * 4;
    bytes.resize(std::max(bytes.size(), longest + 1));
    for (std::size_t i = 0; i < sectors.size(); ++i)
        sectors[i].data = bytes.data() + (i * 37) % (bytes.size() - longest);

    std::vector<fmt::desc_e> program;
    while (at + 5 <= size && program.size() < 400)
    {
        int const type = data[at] % 59;
        s16 p1 = s16(data[at + 1] | (data[at + 2] << 8));
        s16 p2 = s16(data[at + 3] | (data[at + 4] << 8));
        if (type == fmt::OP_SECTOR_LOOP_START || type == fmt::OP_SECTOR_INTERLEAVE_SKEW)
        {
            p1 = s8(p1);
            p2 = s8(p2);
        }
        if (type != fmt::OP_END)
            program.push_back({type, p1, p2});
        at += 5;
    }
    program.push_back({fmt::OP_END, 0, 0});

    floppy_image image(84, 2, floppy_image::FORM_3_5IN);
    std::vector<u32> const before = {floppy_image::CELL_FLUX | 12345};
    image.get_buffer(7, 1) = before;
    try
    {
        fmt::generate_track(program.data(), 7, 1, sectors.data(), count, track_size, &image);
        check_track_sorted(image.get_buffer(7, 1));
    }
    catch (std::invalid_argument const &)
    {
        if (image.get_buffer(7, 1) != before)
            zelk::fuzz::contract_broken("a failed program changed the track");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    if (size < 1)
        return 0;
    if (data[0] & 1)
        run_program(data, size);
    else
        read_cells(data, size);
    return 0;
}
