// MPEG audio Layer II and AMM frame decoder, one frame per call.
//
// decode_buffer scans from a bit position for a sync word, reads the frame that follows and
// writes its samples as 16-bit PCM (channels interleaved), then returns the position after it.
// The stream is the caller's bytes from `base`; nothing at or past the limit's bit is read:
// every read of a header field, side information or sample is checked against the limit
// before it is made, and only the sync scan (bounded by the limit itself) goes unchecked. A
// frame cut by the limit gives false and leaves the position as it was.
//
// AMM frames are the Layer II variant of the YMZ770/YMZ774 sound ROMs: a header with a block
// count and an explicit allocation table, no CRC. The synthesis history survives frames and
// calls until clear(), so consecutive frames filter together.
#ifndef ZELK_DEVICES_SOUND_MPEG_AUDIO_MPEG_AUDIO_H
#define ZELK_DEVICES_SOUND_MPEG_AUDIO_MPEG_AUDIO_H

#include "lib/util/coretypes.h"

class mpeg_audio
{
public:
    // Thrown by value when a read would pass the bit limit; decode_buffer catches it.
    struct limit_hit
    {
    };

    enum
    {
        ACCEPT_L1 = 1,
        ACCEPT_L2 = 2,
        ACCEPT_L2_LSF = 4,
        ACCEPT_L3 = 8,
        ACCEPT_AMM = 16
    };

    mpeg_audio(void const *base, unsigned int accepted, bool lsb_first, int position_align);

    // Decodes the next frame at or after pos. On true: pos follows the frame, output_samples
    // holds the samples per channel (written only when there are any), sample_rate and
    // channel_count describe the frame. On false pos and the two descriptions are untouched.
    bool decode_buffer(int &pos, int limit, s16 *output, int &output_samples, int &sample_rate, int &channel_count);

    // Silences the synthesis history: the next frame starts from nothing.
    void clear();

private:
    friend struct mpeg_audio_test_access;

    struct band_info
    {
        s32 levels;
        s32 bits_per_sample;
        s32 bits_per_triplet;
        double c;
        double d;
    };

    static s32 const sample_rates[8];
    static s32 const joint_band_counts[4];
    static s32 const total_band_counts[5];
    static s32 const layer2_param_index[2][4][16];
    static s32 const band_parameter_index_bits_count[5][32];
    static s32 const band_parameter_indexed_values[5][32][17];
    static band_info const band_infos[18];
    static double const scalefactors[64];
    static double const synthesis_filter[512];

    u8 const *stream_base;
    u32 accepted_kinds;
    s32 position_align_mask;

    s32 sampling_rate_index = 0;
    s32 block_count = 0;
    s32 allocation_table = 0;
    s32 channel_count = 1;
    s32 band_limit = 0;
    s32 joint_bound = 0;

    s32 band_class[2][32] = {};
    s32 scfsi[2][32] = {};
    s32 scalefactor_index[2][3][32] = {};
    double band_amplitude[2][3][32] = {};
    double band_samples[2][3][32] = {};
    double subbuffer[2][32] = {};
    double synthesis_history[2][1024] = {};
    s32 synthesis_pos[2] = {512, 512};
    double idct_matrix[32][32];

    s32 bit_cursor = 0;
    s32 bit_limit = 0;
    int (*read_bits)(u8 const *, int &, int);

    static int do_gb_msb(u8 const *src, int &pos, int count);
    static int do_gb_lsb(u8 const *src, int &pos, int count);
    // Reads count bits at bit_cursor through read_bits, after checking them against bit_limit.
    int gb(int count);
    [[noreturn, gnu::cold, gnu::noinline]] static void past_the_limit();

    void read_header_amm(bool half_rate);
    // The frame length in bytes, 0 for free format, -1 when the header names no table.
    int read_header_mpeg2(bool half_rate);
    void set_channels_and_bands(int mode, int mode_ext);
    void read_data_mpeg2();
    void read_band_params();
    void read_scfci();
    void read_band_amplitude_params();
    int get_band_param(int band);
    void build_amplitudes();
    void read_band_value_triplet(int chan, int band);

    void decode_mpeg2(s16 *output, int &output_samples);
    void build_next_segments(int step);
    void retrieve_subbuffer(int step);
    // One block of one channel: transform, window, PCM at every channel_count-th sample.
    void synthesise(int chan, s16 *output);
    static void idct32(double const *input, double *output);
    static void resynthesis(double const *input, double *output);
    static void scale_and_clamp(double const *input, s16 *output, int step);
};

// Both readers make the first bit taken the most significant of the result. This one takes
// the bytes that hold the count bits (at most three for 16 bits) at once, which gives the same
// bits as one at a time and reads no byte past the last bit.
[[gnu::always_inline]] inline int mpeg_audio::do_gb_msb(u8 const *src, int &pos, int count)
{
    if (count <= 0)
        return 0;
    int result = 0;
    while (count > 16)
    {
        result = (result << 1) | ((src[pos >> 3] >> (7 - (pos & 7))) & 1);
        pos++;
        count--;
    }
    u8 const *const first = src + (pos >> 3);
    int const offset = pos & 7;
    int const bytes = (offset + count + 7) >> 3;
    u32 window = u32(first[0]) << 16;
    if (bytes > 1)
        window |= u32(first[1]) << 8;
    if (bytes > 2)
        window |= first[2];
    pos += count;
    return (result << count) | int(((window << offset) & 0xffffff) >> (24 - count));
}

[[gnu::always_inline]] inline int mpeg_audio::gb(int count)
{
    if (count > bit_limit - bit_cursor)
        past_the_limit();
    // The chips' reader, called directly so that it inlines.
    if (read_bits == do_gb_msb)
        return do_gb_msb(stream_base, bit_cursor, count);
    return read_bits(stream_base, bit_cursor, count);
}

#endif
