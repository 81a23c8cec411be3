// The MPEG audio decoder over hostile bytes: any accept mask, bit order, alignment, start
// position and limit. The stream sits in a heap buffer of exactly the limit's bytes and the
// output in one of exactly two frames of samples, so ASan sees any read or write past them.
//
// Input: byte 0 the accept mask (bits 0-4) and lsb_first (bit 5); byte 1 the alignment (0, or
// 1 to 64 in powers of two); bytes 2-5 the start position (signed, little-endian); bytes 6-9
// the limit (at most 8 x the rest); the rest is the stream.
#include "fuzzsupport.h"

#include "devices/sound/mpeg_audio/mpeg_audio.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace
{

std::uint32_t le32(std::uint8_t const *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool known_rate(int rate)
{
    for (int r : {44100, 48000, 32000, 0, 22050, 24000, 16000})
        if (rate == r)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    if (size < 10)
        return 0;
    unsigned const accepted = data[0] & 31;
    bool const lsb_first = data[0] & 32;
    int const align_code = data[1] % 8;
    int const align = align_code ? 1 << (align_code - 1) : 0;
    int pos = int(le32(data + 2));
    std::size_t const rest = size - 10;
    std::uint64_t const most = std::uint64_t(rest) * 8 > 0x7fffffff ? 0x7fffffff : std::uint64_t(rest) * 8;
    int const limit = int(le32(data + 6) % (most + 1));

    std::size_t const bytes = (std::size_t(limit) + 7) / 8;
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[bytes ? bytes : 1]);
    std::memcpy(stream.get(), data + 10, bytes);
    std::unique_ptr<s16[]> output(new s16[2304]);

    mpeg_audio decoder(stream.get(), accepted, lsb_first, align);
    for (int call = 0; call < 64; call++)
    {
        int const before = pos;
        int count = -1, rate = -7, channels = -7;
        bool decoded;
        try
        {
            decoded = decoder.decode_buffer(pos, limit, output.get(), count, rate, channels);
        }
        catch (...)
        {
            zelk::fuzz::contract_broken("an exception left decode_buffer");
        }
        if (!decoded)
        {
            if (pos != before)
                zelk::fuzz::contract_broken("pos changed on false");
            if (rate != -7 || channels != -7)
                zelk::fuzz::contract_broken("rate or channels written on false");
            break;
        }
        if (pos <= before)
            zelk::fuzz::contract_broken("pos did not move forward");
        if (count != -1 && (count <= 0 || count > 1152 || count % 32))
            zelk::fuzz::contract_broken("a sample count that no frame gives");
        if (channels != 1 && channels != 2)
            zelk::fuzz::contract_broken("a channel count other than 1 or 2");
        if (!known_rate(rate))
            zelk::fuzz::contract_broken("a sample rate outside the table");
    }
    return 0;
}
