// Synthesis and output: the frame loop, the subband synthesis filter bank, the PCM conversion
// and the public entry points.
#include "mpeg_audio.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

// The synthesis runs in four-wide vectors where the host has them, chosen when the program loads
// (g++ builds; clang wants the attribute on the declarations in the header, and its build is
// the sanitized fuzz build, where speed does not count). Sanitized builds do without: the
// resolver runs before the sanitizer's run time is set up, which crashes ThreadSanitizer.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZELK_MPEG_SYNTHESIS_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZELK_MPEG_SYNTHESIS_CLONES
#endif

namespace
{

// ISO/IEC 11172-3 Table 3-B.3, in units of 2^-16 (the printed values are these to nine places).
constexpr s32 synthesis_window[512] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,     -4,
    -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,    -16,    -17,
    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,    -53,    -58,    -63,
    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,
    -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,
    228,    227,    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,   -459,   -519,
    -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,
    -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,
    -2080,  -2063,  2037,   2000,   1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,
    794,    605,    402,    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,
    -3004,  -3351,  -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,   4561,
    3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,  -9975,  -11455,
    -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838,
    -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,  74992,  74856,  74630,  74313,  73908,  73415,  72835,  72169,  71420,
    70590,  69679,  68692,  67629,  66494,  65290,  64019,  62684,  61289,  59838,  58333,  56778,  55178,  53534,
    51853,  50137,  48390,  46617,  44821,  43006,  41176,  39336,  37489,  35640,  33791,  31947,  30112,  28289,
    26482,  24694,  22929,  21189,  19478,  17799,  16155,  14548,  12980,  11455,  9975,   8540,   7154,   5818,
    4533,   3300,   2122,   998,    -70,    -1082,  -2037,  -2935,  -3776,  -4561,  -5288,  -5959,  6574,   7134,
    7640,   8092,   8492,   8840,   9139,   9389,   9592,   9750,   9863,   9935,   9966,   9959,   9916,   9838,
    9727,   9585,   9416,   9219,   8998,   8755,   8491,   8209,   7910,   7597,   7271,   6935,   6589,   6237,
    5879,   5517,   5153,   4788,   4425,   4063,   3705,   3351,   3004,   2663,   2330,   2006,   1692,   1388,
    1095,   814,    545,    288,    45,     -185,   -402,   -605,   -794,   -970,   -1131,  -1280,  -1414,  -1535,
    -1644,  -1739,  -1822,  -1893,  -1952,  -2000,  2037,   2063,   2080,   2087,   2085,   2075,   2057,   2032,
    2001,   1962,   1919,   1870,   1817,   1759,   1698,   1634,   1567,   1498,   1428,   1356,   1283,   1210,
    1137,   1064,   991,    919,    848,    779,    711,    645,    581,    519,    459,    401,    347,    294,
    244,    197,    153,    111,    72,     36,     2,      -29,    -57,    -83,    -106,   -127,   -146,   -163,
    -177,   -189,   -200,   -208,   -215,   -221,   -224,   -227,   -228,   -228,   -227,   -225,   -222,   -218,
    213,    208,    202,    196,    190,    183,    176,    169,    161,    154,    147,    139,    132,    125,
    117,    111,    104,    97,     91,     85,     79,     73,     68,     63,     58,     53,     49,     45,
    41,     38,     35,     31,     29,     26,     24,     21,     19,     17,     16,     14,     13,     11,
    10,     9,      8,      7,      7,      6,      5,      5,      4,      4,      3,      3,      2,      2,
    2,      2,      1,      1,      1,      1,      1,      1,
};

constexpr double window_at(int i) noexcept
{
    return synthesis_window[i] / 65536.0;
}

// Coefficients of the factored 32-point transform and of the window pass.
struct synthesis_tables
{
    // 1 / (2 cos(pi (2k + 1) / 2n)) for the transform of size n, from offset n / 2 - 1.
    double lee[31];
    // Per window block b: the weight of history value 64b + t (direct, on output t) and of
    // 64b + 1 + t (reversed, on output 31 - t).
    alignas(32) double direct[8][32];
    alignas(32) double reversed[8][32];

    synthesis_tables() noexcept
    {
        for (int n = 2; n <= 32; n *= 2)
            for (int k = 0; k < n / 2; k++)
                lee[n / 2 - 1 + k] = 0.5 / std::cos(3.141592653589793 * (2 * k + 1) / (2 * n));
        for (int b = 0; b < 8; b++)
            for (int j = 0; j < 32; j++)
            {
                int const w = 64 * b;
                double e, f;
                if (j < 16)
                    e = window_at(w + j), f = -window_at(w + 32 + j);
                else if (j == 16)
                    e = -window_at(w + 48), f = 0.0;
                else
                    e = -window_at(w + 32 + j), f = -window_at(w + j);
                direct[b][j] = e;
                reversed[b][31 - j] = f;
            }
    }
};

synthesis_tables const transform_tables;

// Four doubles in one vector (g++ and clang: two registers without AVX). Only ever a local,
// never passed or returned, so no calling convention depends on the target.
typedef double quad __attribute__((vector_size(32)));

// X[i] = the sum over k of x[k] cos(pi i (2k + 1) / 2N), by the even/odd split of Lee's
// algorithm: the even outputs are the half-size transform of the folded sums, the odd ones
// neighbouring pairs of the half-size transform of the weighted differences.
template <int N> [[gnu::always_inline]] inline void fast_dct(double const *x, double *out) noexcept
{
    if constexpr (N == 1)
        out[0] = x[0];
    else
    {
        constexpr int H = N / 2;
        double sum[H], diff[H], even[H], odd[H];
        double const *c = transform_tables.lee + H - 1;
        for (int k = 0; k < H; k++)
        {
            sum[k] = x[k] + x[N - 1 - k];
            diff[k] = (x[k] - x[N - 1 - k]) * c[k];
        }
        fast_dct<H>(sum, even);
        fast_dct<H>(diff, odd);
        for (int r = 0; r < H - 1; r++)
        {
            out[2 * r] = even[r];
            out[2 * r + 1] = odd[r] + odd[r + 1];
        }
        out[N - 2] = even[H - 1];
        out[N - 1] = odd[H - 1];
    }
}

} // namespace

double const mpeg_audio::synthesis_filter[512] = {
#define W(i) window_at(i)
#define W8(i) W(i), W(i + 1), W(i + 2), W(i + 3), W(i + 4), W(i + 5), W(i + 6), W(i + 7)
#define W64(i) W8(i), W8(i + 8), W8(i + 16), W8(i + 24), W8(i + 32), W8(i + 40), W8(i + 48), W8(i + 56)
    W64(0),   W64(64),  W64(128), W64(192), W64(256),
    W64(320), W64(384), W64(448)
#undef W64
#undef W8
#undef W
};

void mpeg_audio::clear()
{
    std::memset(synthesis_history, 0, sizeof(synthesis_history));
    synthesis_pos[0] = synthesis_pos[1] = 512;
}

bool mpeg_audio::decode_buffer(int &pos, int limit, s16 *output, int &output_samples, int &sample_rate, int &channels)
{
    if (pos < 0 || s64(limit) - s64(pos) < 16)
        return false;
    bit_cursor = pos;
    bit_limit = limit;

    s64 frame_end = -1;
    try
    {
        // The scan is bounded by the limit itself: no read of it can pass.
        int sync = read_bits(stream_base, bit_cursor, 12);
        for (;;)
        {
            while (sync != 0xfff && bit_cursor < bit_limit)
                sync = ((sync << 1) | read_bits(stream_base, bit_cursor, 1)) & 0xfff;
            if (bit_limit - bit_cursor <= 3)
                return false;

            int const kind_pos = bit_cursor;
            int const kind = gb(3);
            bool taken = true;
            bool mpeg = false;
            if (kind == 6 || kind == 2)
            {
                bool const half_rate = kind == 2;
                u32 const mpeg_kinds = half_rate ? u32(ACCEPT_L2_LSF) : u32(ACCEPT_L2 | ACCEPT_L2_LSF);
                if (accepted_kinds & mpeg_kinds)
                {
                    int const length = read_header_mpeg2(half_rate);
                    taken = length >= 0;
                    mpeg = true;
                    if (length > 0)
                        frame_end = s64(kind_pos) - 12 + 8 * s64(length);
                }
                else if (accepted_kinds & ACCEPT_AMM)
                    read_header_amm(half_rate);
                else
                    taken = false;
            }
            else
                taken = false; // Layer I and III are not decoded; other kinds are no frame

            if (!taken)
            {
                // Give the kind back and look for a sync word one bit further on.
                bit_cursor = kind_pos;
                sync = ((sync << 1) | read_bits(stream_base, bit_cursor, 1)) & 0xfff;
                continue;
            }

            read_data_mpeg2();
            if (mpeg || block_count)
                decode_mpeg2(output, output_samples);
            break;
        }
    }
    catch (limit_hit const &)
    {
        return false;
    }

    // An MPEG frame of a known bit rate ends where its length says, never before the audio
    // data read and never past the limit.
    s64 end = bit_cursor;
    if (frame_end >= 0)
    {
        end = frame_end < bit_limit ? frame_end : bit_limit;
        if (end < bit_cursor)
            end = bit_cursor;
    }
    if (position_align_mask)
        end = (end + position_align_mask) & ~s64(position_align_mask);
    pos = end > INT_MAX ? INT_MAX : int(end);
    sample_rate = sample_rates[sampling_rate_index];
    channels = channel_count;
    return true;
}

void mpeg_audio::decode_mpeg2(s16 *output, int &output_samples)
{
    output_samples = 0;
    build_amplitudes();
    int const blocks_wanted = block_count < 36 ? block_count : 36;
    int blocks = 0;
    for (int part = 0; part < 3; part++)
        for (int granule = 0; granule < 4; granule++)
        {
            build_next_segments(part);
            for (int k = 0; k < 3; k++)
            {
                retrieve_subbuffer(k);
                for (int chan = 0; chan < channel_count; chan++)
                    synthesise(chan, output + chan);
                output_samples += 32;
                output += 32 * channel_count;
                if (++blocks == blocks_wanted)
                    return;
            }
        }
}

ZELK_MPEG_SYNTHESIS_CLONES void mpeg_audio::synthesise(int chan, s16 *output)
{
    double *const history = synthesis_history[chan];
    double samples[32];
    idct32(subbuffer[chan], history + synthesis_pos[chan]);
    resynthesis(history + synthesis_pos[chan] + 16, samples);
    scale_and_clamp(samples, output, channel_count);
    // The history is written downward; every 17 blocks its newest 480 values move to the top.
    synthesis_pos[chan] -= 32;
    if (synthesis_pos[chan] < 0)
    {
        std::memmove(history + 544, history, 480 * sizeof(double));
        synthesis_pos[chan] = 512;
    }
}

void mpeg_audio::retrieve_subbuffer(int step)
{
    for (int chan = 0; chan < channel_count; chan++)
        std::memcpy(subbuffer[chan], band_samples[chan][step], sizeof(subbuffer[chan]));
}

ZELK_MPEG_SYNTHESIS_CLONES void mpeg_audio::idct32(double const *input, double *output)
{
    fast_dct<32>(input, output);
}

// The standard's 16-term window sums over the 32 transform values of each block: V is
// X[16 + i] for i < 16, 0 at 16 and -X[48 - i] above, and its second half mirrors the first.
ZELK_MPEG_SYNTHESIS_CLONES void mpeg_audio::resynthesis(double const *input, double *output)
{
    synthesis_tables const &t = transform_tables;
    double direct[32];
    double reversed[32];
    // Four outputs at a time, each summed over the eight window blocks in registers.
    for (int i = 0; i < 32; i += 4)
    {
        quad d = {0.0, 0.0, 0.0, 0.0};
        quad r = {0.0, 0.0, 0.0, 0.0};
        for (int b = 0; b < 8; b++)
        {
            quad in_d, w_d, in_r, w_r;
            std::memcpy(&in_d, input + 64 * b + i, sizeof(quad));
            std::memcpy(&w_d, &t.direct[b][i], sizeof(quad));
            std::memcpy(&in_r, input + 64 * b + 1 + i, sizeof(quad));
            std::memcpy(&w_r, &t.reversed[b][i], sizeof(quad));
            d += in_d * w_d;
            r += in_r * w_r;
        }
        std::memcpy(direct + i, &d, sizeof(d));
        std::memcpy(reversed + i, &r, sizeof(r));
    }
    for (int j = 0; j < 32; j++)
        output[j] = direct[j] + reversed[31 - j];
}

void mpeg_audio::scale_and_clamp(double const *input, s16 *output, int step)
{
    // The sample is input x 32768 clamped to -32768 .. 32767 and rounded to the nearest integer
    // (a half to the even one), for either sign alike. After adding 1.5 x 2^52 the last place
    // is worth 1, so the addition itself rounds (the host's default mode, to nearest) and the
    // low 32 bits of the sum are the integer. Four at a time.
    typedef int oct_int __attribute__((vector_size(32)));
    typedef int quad_int __attribute__((vector_size(16)));
    constexpr int low_half = std::endian::native == std::endian::little ? 0 : 1;
    quad const low = {-32768.0, -32768.0, -32768.0, -32768.0};
    quad const high = {32767.0, 32767.0, 32767.0, 32767.0};
    for (int i = 0; i < 32; i += 4)
    {
        quad v;
        std::memcpy(&v, input + i, sizeof(v));
        v = v * 32768.0;
        v = v < low ? low : v;
        v = v > high ? high : v;
        v += 6755399441055744.0;
        oct_int words;
        std::memcpy(&words, &v, sizeof(words));
        quad_int const samples =
            __builtin_shufflevector(words, words, low_half, 2 + low_half, 4 + low_half, 6 + low_half);
        for (int j = 0; j < 4; j++)
            output[(i + j) * step] = s16(samples[j]);
    }
}
