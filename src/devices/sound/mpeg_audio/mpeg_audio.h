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

#include "coretypes.h"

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
    int gb(int count);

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

#endif
