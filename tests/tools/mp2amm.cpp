// mp2amm: rewrites the Layer II frames of an MPEG audio file as AMM frames, the form of the
// YMZ770/YMZ774 sound ROMs. Frames are split by their computed length; each header is rewritten
// in place (granules 12, extra blocks 0, the allocation table of ISO/IEC 11172-3 Annex B for
// ID 1 and table 4 for ID 0), the audio data kept as it is. Written from the header layouts
// alone, sharing nothing with the decoder it judges.
//
//   mp2amm [--last-blocks N] in.mp2 out.amm
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

int fail(char const *what, long frame = -1)
{
    if (frame >= 0)
        std::fprintf(stderr, "mp2amm: frame %ld: %s\n", frame, what);
    else
        std::fprintf(stderr, "mp2amm: %s\n", what);
    return 1;
}

// Annex B of ISO/IEC 11172-3: the table by sampling frequency and bit rate per channel.
int annex_b_table(int frequency_hz, int kbps_per_channel)
{
    bool const low = kbps_per_channel <= 48;
    if (low)
        return frequency_hz == 32000 ? 3 : 2;
    if (frequency_hz == 48000 || kbps_per_channel <= 80)
        return 0;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    int last_blocks = -1;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--last-blocks") == 0)
    {
        last_blocks = std::atoi(argv[arg + 1]);
        if (last_blocks < 0 || last_blocks > 48)
            return fail("--last-blocks takes 0 to 48");
        arg += 2;
    }
    if (argc - arg != 2)
        return fail("usage: mp2amm [--last-blocks N] in.mp2 out.amm");

    std::ifstream in(argv[arg], std::ios::binary);
    if (!in)
        return fail("cannot read the input");
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    static int const rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    static int const kbps[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}};

    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at + 4 <= data.size())
    {
        unsigned char const *h = &data[at];
        long const frame = long(starts.size());
        if (h[0] != 0xff || (h[1] & 0xf0) != 0xf0)
            return fail("no sync word where the previous frame ended", frame);
        int const id = (h[1] >> 3) & 1;
        if (((h[1] >> 1) & 3) != 2)
            return fail("not an MPEG-1/MPEG-2 Layer II frame", frame);
        if (!(h[1] & 1))
            return fail("CRC-protected input is refused (the AMM header has no CRC)", frame);
        int const rate_index = h[2] >> 4;
        int const frequency = (h[2] >> 2) & 3;
        int const padding = (h[2] >> 1) & 1;
        int const mode = h[3] >> 6;
        if (rate_index == 0 || rate_index == 15 || frequency == 3)
            return fail("free format, a reserved bit rate or a reserved frequency", frame);
        int const hz = rates[id][frequency];
        std::size_t const length = std::size_t(144 * 1000 * kbps[id][rate_index] / hz + padding);
        if (at + length > data.size())
            return fail("the last frame is cut short", frame);

        int const table = id ? annex_b_table(hz, kbps[id][rate_index] / (mode == 3 ? 1 : 2)) : 4;
        h = nullptr;
        unsigned char *w = &data[at];
        w[1] &= 0xfe;                                         // bit 15: 0
        w[2] = (unsigned char)((12 << 4) | (frequency << 2)); // granules 12, frequency, extra 0
        w[3] = (unsigned char)((w[3] & 0xf0) | (table << 1)); // mode, extension, table, bit 31 = 0
        starts.push_back(at);
        at += length;
    }
    if (at != data.size())
        return fail("trailing bytes after the last frame");
    if (starts.empty())
        return fail("no frames");
    if (last_blocks >= 0)
    {
        int const granules = last_blocks / 3 > 15 ? 15 : last_blocks / 3;
        int const extra = last_blocks - 3 * granules;
        unsigned char *w = &data[starts.back()];
        w[2] = (unsigned char)((granules << 4) | (w[2] & 0x0c) | extra);
    }

    std::ofstream out(argv[arg + 1], std::ios::binary);
    out.write(reinterpret_cast<char const *>(data.data()), std::streamsize(data.size()));
    return out ? 0 : fail("cannot write the output");
}
