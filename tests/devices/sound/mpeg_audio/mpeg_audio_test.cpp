// The MPEG audio decoder: whole files against mpg123 and ffmpeg, the AMM road through mp2amm,
// and the edge cases of the bit readers, headers, side information, scan and synthesis.
#include "devices/sound/mpeg_audio/mpeg_audio.h"

#include "tests/support/pcmrule.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zelk::test;

// Reaches the decoder's private parts.
struct mpeg_audio_test_access
{
    // These helpers are private statics, so the decoder must name this struct as a friend. It
    // stays outside the unnamed namespace below, where it would be a different type.
    static int msb(u8 const *src, int pos, int count) { return mpeg_audio::do_gb_msb(src, pos, count); }
    static int lsb(u8 const *src, int pos, int count) { return mpeg_audio::do_gb_lsb(src, pos, count); }
    static void scale_and_clamp(double const *in, s16 *out, int step) { mpeg_audio::scale_and_clamp(in, out, step); }
    static double const *window() { return mpeg_audio::synthesis_filter; }
    static int sample_rate(mpeg_audio const &m) { return mpeg_audio::sample_rates[m.sampling_rate_index]; }

    // Positions the reader over the decoder's stream.
    static void at(mpeg_audio &m, int cursor, int limit)
    {
        // Skips the scan for a sync word, so a test can run one stage of decoding on bits it wrote
        // itself. The limit is a bit position, not a count of bits left.
        m.bit_cursor = cursor;
        m.bit_limit = limit;
    }
    static void read_header_amm(mpeg_audio &m, bool half) { m.read_header_amm(half); }
    static void read_band_params(mpeg_audio &m) { m.read_band_params(); }
    static void read_scfci(mpeg_audio &m) { m.read_scfci(); }
    static void read_band_amplitude_params(mpeg_audio &m) { m.read_band_amplitude_params(); }
    static void read_band_value_triplet(mpeg_audio &m, int ch, int sb) { m.read_band_value_triplet(ch, sb); }
    static void build_amplitudes(mpeg_audio &m) { m.build_amplitudes(); }
    static double amplitude(mpeg_audio const &m, int ch, int part, int sb) { return m.band_amplitude[ch][part][sb]; }
    static void synthesise(mpeg_audio &m, double const *subbands, s16 *out)
    {
        // One channel puts the 32 output samples side by side in out. The copy below takes its
        // size from the decoder's buffer, so subbands must hold a full block of 32 values.
        m.channel_count = 1;
        std::memcpy(m.subbuffer[0], subbands, sizeof(m.subbuffer[0]));
        m.synthesise(0, out);
    }

    static int gb(mpeg_audio &m, int count) { return m.gb(count); }
    // Returned by reference, like the others of its kind below, so that a test can set the field
    // as well as read it.
    static int &cursor(mpeg_audio &m) { return m.bit_cursor; }
    static int block_count(mpeg_audio const &m) { return m.block_count; }
    static int channel_count(mpeg_audio const &m) { return m.channel_count; }
    static int band_limit(mpeg_audio const &m) { return m.band_limit; }
    static int joint_bound(mpeg_audio const &m) { return m.joint_bound; }
    static int &allocation_table(mpeg_audio &m) { return m.allocation_table; }
    static int &channels(mpeg_audio &m) { return m.channel_count; }
    static int &limit(mpeg_audio &m) { return m.band_limit; }
    static int &bound(mpeg_audio &m) { return m.joint_bound; }
    // A reference to the array keeps both dimensions, which the range loops in the tests need.
    static s32 (&band_class(mpeg_audio &m))[2][32] { return m.band_class; }
    static s32 (&scfsi(mpeg_audio &m))[2][32] { return m.scfsi; }
    static s32 (&scalefactor_index(mpeg_audio &m))[2][3][32] { return m.scalefactor_index; }
    static double (&band_samples(mpeg_audio &m))[2][3][32] { return m.band_samples; }
    // Channel 0's position only; synthesise above runs that channel alone.
    static int synthesis_pos(mpeg_audio const &m) { return m.synthesis_pos[0]; }
    static double idct(mpeg_audio const &m, int i, int k) { return m.idct_matrix[i][k]; }
};

using mpa = mpeg_audio_test_access;

namespace
{

// Bits written most significant first.
struct bit_writer
{
    std::vector<u8> bytes;
    long bits = 0;

    // Appends the low count bits of value, highest first, and adds a byte whenever the next bit
    // starts one. On an empty writer put(5, 3) gives the byte 0xa0. It returns the writer so that
    // calls can be chained.
    bit_writer &put(u64 value, int count)
    {
        for (int i = count - 1; i >= 0; i--)
        {
            if ((bits >> 3) >= long(bytes.size()))
                bytes.push_back(0);
            // The bound is tested before the shift, since shifting a 64-bit value by 64 or more is
            // undefined. It lets put(0, 969) serve as plain padding.
            if (i < 64 && ((value >> i) & 1)) // longer counts pad with zeros
                bytes[bits >> 3] |= u8(0x80 >> (bits & 7));
            bits++;
        }
        return *this;
    }
    // Characters other than 0 and 1 are skipped, so spaces can group the bits of a literal.
    bit_writer &put_bits(char const *text)
    {
        for (; *text; text++)
            if (*text == '0' || *text == '1')
                put(*text - '0', 1);
        return *this;
    }
};

// An AMM header: ID, granules, frequency, extra blocks, mode, extension, table.
bit_writer &amm_header(bit_writer &w, int id, int granules, int frequency, int extra, int mode, int ext, int table)
{
    // The fields add up to 32 bits. ID and the two bits after it form the kind that follows the
    // sync word: 6 with ID 1, 2 with ID 0.
    return w.put(0xfff, 12)
        .put(id, 1)
        .put(2, 2)
        .put(0, 1)
        .put(granules, 4)
        .put(frequency, 2)
        .put(extra, 2)
        .put(mode, 2)
        .put(ext, 2)
        .put(table, 3)
        .put(0, 1);
}

std::vector<float> floats_of(std::string const &bytes)
{
    // Whole floats only: up to three bytes left at the end are dropped. Copying avoids reading
    // floats through a char pointer that may not be aligned for them.
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::vector<u8> bytes_of(std::string const &text)
{
    return std::vector<u8>(text.begin(), text.end());
}

struct decoded
{
    std::vector<s16> samples;
    // Counts successful decode calls, including one that yields no samples; rate and channels keep
    // what the last call stored.
    int frames = 0;
    int rate = 0;
    int channels = 0;
};

// Every frame from pos on, in a buffer of exactly the stream's bytes.
decoded decode_all(std::vector<u8> const &stream, unsigned accepted, int pos = 0)
{
    // The copy has no spare bytes behind it, so under a memory checker a read past the stream is
    // caught.
    auto const copy = std::make_unique<u8[]>(stream.size());
    std::memcpy(copy.get(), stream.data(), stream.size());
    mpeg_audio decoder(copy.get(), accepted, false, 0);
    decoded out;
    // Room for the largest frame here, 1152 samples in each of two channels.
    std::vector<s16> frame(2 * 1152);
    for (;;)
    {
        // Set to 0 on each round because a frame with no blocks decodes without writing a count; a
        // value left from the previous frame would add samples twice.
        int count = 0;
        // pos is in bits and moves past each decoded frame, so the same call steps through the
        // stream until no further frame is found.
        if (!decoder.decode_buffer(pos, int(stream.size() * 8), frame.data(), count, out.rate, out.channels))
            break;
        // count is per channel while the buffer is interleaved, hence the product.
        out.samples.insert(out.samples.end(), frame.begin(), frame.begin() + count * out.channels);
        out.frames++;
    }
    return out;
}

// ffmpeg's mp2float synthesises in single precision: on these signals it lies up to 8e-6 from
// mpg123 (and from the exact sums), twice the rule's margin, so it is judged with 1.2e-5.
constexpr double FFMPEG_EPS = 1.2e-5;

// ffmpeg's demuxer passes over the first frame of some files (it probes it as a tag frame);
// such output is judged against a fresh decoder started at the second frame.
::testing::AssertionResult meets_ffmpeg(std::vector<u8> const &stream, unsigned accepted, decoded const &ours,
                                        std::vector<float> const &ref)
{
    std::size_t const frame = std::size_t(1152 * ours.channels);
    // The special case applies only when the reference is exactly one frame short, 2304 values in
    // stereo. Any other length goes to the plain comparison.
    if (ref.size() + frame != ours.samples.size())
        return meets_pcm_rule(ours.samples, ref, FFMPEG_EPS);
    // This decoder serves only to find where the second frame starts; its samples are thrown away.
    mpeg_audio first(stream.data(), accepted, false, 0);
    std::vector<s16> out(2304);
    int pos = 0, count = 0, rate = 0, channels = 0;
    if (!first.decode_buffer(pos, int(stream.size() * 8), out.data(), count, rate, channels))
        return ::testing::AssertionFailure() << "no first frame";
    // decode_all builds a new decoder, so the second frame is synthesised with no history from the
    // first, just as in a decoder that never saw it.
    return meets_pcm_rule(decode_all(stream, accepted, pos).samples, ref, FFMPEG_EPS);
}

class MpegAudioFiles : public TempDirTest
{
protected:
    // Stops at the first missing tool; callers have to return at once on false, before they run
    // anything.
    bool tools()
    {
        for (char const *tool : {"sox", "twolame", "mpg123", "ffmpeg"})
            if (!require_tool(tool))
                return false;
        return true;
    }

    void run(std::string const &command)
    {
        auto const result = run_command(command);
        // A googletest ASSERT leaves only the function it is in, so after a failed command the
        // calling test goes on; the failure is still recorded.
        ASSERT_EQ(0, result.status) << command;
    }

    // A signal made by sox at the encode's rate and encoded by twolame with the options.
    std::string encode(std::string const &name, int rate, int channels, std::string const &signal,
                       std::string const &options)
    {
        // Both file names come from name, so encoding again under the same name replaces the
        // earlier files, and a test can pick up the WAV by that name afterwards.
        std::string const wav = tmp(name + ".wav"), mp2 = tmp(name + ".mp2");
        // sox takes no input file (-n) and makes ten seconds of signal at the given rate.
        run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + shell_quote(wav) +
            " synth 10 " + signal);
        run("twolame --quiet " + options + " " + shell_quote(wav) + " " + shell_quote(mp2));
        return mp2;
    }

    std::vector<float> mpg123(std::string const &mp2)
    {
        // The samples arrive on standard output as raw floats, with -q keeping messages quiet.
        return floats_of(run_command("mpg123 -q -e f32 -s " + shell_quote(mp2)).out);
    }
    std::vector<float> ffmpeg(std::string const &mp2)
    {
        // The codec option stands before -i, so it selects the decoder for the input and not an
        // encoder for the output.
        return floats_of(run_command("ffmpeg -v error -c:a mp2float -i " + shell_quote(mp2) + " -f f32le -").out);
    }
};

// sox spreads synth types over the channels, so in stereo the first channel gets the sweep and the
// second the 440 Hz tone. Halving the volume leaves headroom below full scale.
constexpr char SWEEP[] = "sine 20-20000 sine 440 vol 0.5";
constexpr char NOISE[] = "whitenoise vol 0.5";

TEST_F(MpegAudioFiles, LayerTwoEncodesMatchMpg123AndFfmpeg)
{
    if (!tools())
        return;
    struct
    {
        char const *name;
        int rate, channels;
        char const *options;
        // The lower sampling rates, 16, 22.05 and 24 kHz, are accepted under ACCEPT_L2_LSF; the
        // others use ACCEPT_L2.
        unsigned accepted;
    } const cases[] = {
        {"j48", 48000, 2, "-m j -b 192", mpeg_audio::ACCEPT_L2},
        {"s48", 48000, 2, "-m s -b 192", mpeg_audio::ACCEPT_L2},
        {"d48", 48000, 2, "-m d -b 192", mpeg_audio::ACCEPT_L2},
        {"j44", 44100, 2, "-m j -b 192", mpeg_audio::ACCEPT_L2},
        {"m48", 48000, 1, "-m m -b 48", mpeg_audio::ACCEPT_L2},
        {"m32", 32000, 1, "-m m -b 32", mpeg_audio::ACCEPT_L2},
        {"crc48", 48000, 2, "-m j -b 192 -p", mpeg_audio::ACCEPT_L2},
        {"pad44", 44100, 2, "-m j -b 192 -d", mpeg_audio::ACCEPT_L2},
        {"m16", 16000, 1, "-m m -b 64", mpeg_audio::ACCEPT_L2_LSF},
        {"j24", 24000, 2, "-m j -b 96", mpeg_audio::ACCEPT_L2_LSF},
        {"s22", 22050, 2, "-m s -b 64", mpeg_audio::ACCEPT_L2_LSF},
        {"energy48", 48000, 2, "-m j -b 192 -E", mpeg_audio::ACCEPT_L2},
    };
    // Each set of options is tried on a tonal signal and on noise, which spread their energy over
    // the subbands very differently.
    for (auto const &c : cases)
        for (char const *signal : {SWEEP, NOISE})
        {
            SCOPED_TRACE(std::string(c.name) + " " + signal);
            std::string const mp2 = encode(c.name, c.rate, c.channels, signal, c.options);
            auto const stream = bytes_of(read_file(mp2));
            decoded const ours = decode_all(stream, c.accepted);
            EXPECT_EQ(c.rate, ours.rate);
            EXPECT_EQ(c.channels, ours.channels);
            // Both references judge the same decode, each by its own margin: the default one for
            // mpg123, the wider one for ffmpeg.
            EXPECT_TRUE(meets_pcm_rule(ours.samples, mpg123(mp2)));
            EXPECT_TRUE(meets_ffmpeg(stream, c.accepted, ours, ffmpeg(mp2)));
        }
}

TEST_F(MpegAudioFiles, FrameEndsByItsLengthPastReservedBitsAndAnotherEncoder)
{
    if (!tools())
        return;
    // Reserved bits at the end of every frame, set to ones: twelve of them read as a sync word
    // to a scan, but the frame's length says where the next one starts.
    std::string const mp2 = encode("r32", 48000, 2, SWEEP, "-m j -b 192 -R 32");
    std::string bytes = read_file(mp2);
    // At 192 kb/s and 48 kHz a frame is 144 * 192000 / 48000 = 576 bytes with no padding, so the
    // loop below can step by that size.
    ASSERT_EQ(0u, bytes.size() % 576);
    for (std::size_t frame = 0; frame < bytes.size(); frame += 576)
        bytes.replace(frame + 572, 4, 4, '\xff');
    // Written back so that mpg123 decodes the altered bytes too, and not the encoder's original
    // file.
    write_file(mp2, bytes);
    EXPECT_TRUE(meets_pcm_rule(decode_all(bytes_of(bytes), mpeg_audio::ACCEPT_L2).samples, mpg123(mp2)));

    // The WAV that encode() left behind for r32, now given to ffmpeg's own Layer II encoder for a
    // stream with different coding choices.
    std::string const wav = tmp("r32.wav"), other = tmp("ffmpeg.mp2");
    run("ffmpeg -v error -i " + shell_quote(wav) + " -c:a mp2 -b:a 160k " + shell_quote(other));
    decoded const ours = decode_all(bytes_of(read_file(other)), mpeg_audio::ACCEPT_L2);
    EXPECT_TRUE(meets_pcm_rule(ours.samples, mpg123(other)));
    EXPECT_TRUE(meets_ffmpeg(bytes_of(read_file(other)), mpeg_audio::ACCEPT_L2, ours, ffmpeg(other)));
}

TEST_F(MpegAudioFiles, AmmConversionsPlayAsTheOriginal)
{
    if (!tools())
        return;
    std::string const mp2 = encode("m16", 16000, 1, SWEEP, "-m m -b 64");
    std::string const amm = tmp("m16.amm");
    run(std::string(ZELK_MP2AMM) + " " + shell_quote(mp2) + " " + shell_quote(amm));
    // The reference is the decode of the MPEG original: the conversion changes the framing and
    // must leave the sound as it was.
    std::vector<float> const ref = mpg123(mp2);
    auto const converted = bytes_of(read_file(amm));
    decoded const ours = decode_all(converted, mpeg_audio::ACCEPT_AMM);
    EXPECT_EQ(16000, ours.rate);
    EXPECT_TRUE(meets_pcm_rule(ours.samples, ref));
    // The AMM header has no CRC word: protected input is refused.
    std::string const crc = encode("crc16", 16000, 1, SWEEP, "-m m -b 64 -p");
    EXPECT_NE(0, run_command(std::string(ZELK_MP2AMM) + " " + shell_quote(crc) + " " + shell_quote(tmp("crc.amm")) +
                             " 2>/dev/null")
                     .status);

    // One-frame buffers whose block count cuts the frame short. The smallest limit that decodes
    // shows which granules are read: granules 0-2 for 7 and 9 blocks, one more for 10.
    write_file(tmp("one.mp2"), read_file(mp2).substr(0, 576));
    // Binary search over the bit limit. It relies on decoding being monotonic: if a frame decodes
    // within some limit, it does so within any larger one. high starts at the whole frame and low
    // ends up on the smallest limit that works.
    auto smallest_limit = [&](int blocks, std::vector<s16> &samples)
    {
        std::string const out = tmp("one" + std::to_string(blocks) + ".amm");
        run(std::string(ZELK_MP2AMM) + " --last-blocks " + std::to_string(blocks) + " " + shell_quote(tmp("one.mp2")) +
            " " + shell_quote(out));
        std::string const frame = read_file(out);
        int low = 16, high = int(frame.size() * 8);
        while (low < high)
        {
            int const mid = (low + high) / 2;
            // Holds just the bytes that mid bits touch, 3 bytes for 17 bits, so a read beyond the
            // limit's last byte also leaves the allocation.
            auto const copy = std::make_unique<u8[]>((mid + 7) / 8);
            std::memcpy(copy.get(), frame.data(), (mid + 7) / 8);
            mpeg_audio decoder(copy.get(), mpeg_audio::ACCEPT_AMM, false, 0);
            int pos = 0, count = 0, rate, channels;
            std::vector<s16> buffer(2304);
            if (decoder.decode_buffer(pos, mid, buffer.data(), count, rate, channels))
            {
                high = mid;
                // Overwritten by each success, and each is at a smaller limit than the one before,
                // so what remains comes from the tightest limit that decoded. The stream is mono,
                // so count is the number of values.
                samples.assign(buffer.begin(), buffer.begin() + count);
            }
            else
                low = mid + 1;
        }
        return low;
    };
    std::vector<s16> s7, s9, s10, s1, s48;
    int const l7 = smallest_limit(7, s7), l9 = smallest_limit(9, s9), l10 = smallest_limit(10, s10);
    // Only the samples are wanted from this call and the next; the limits they return are not
    // compared.
    smallest_limit(1, s1);
    smallest_limit(48, s48);
    // A granule is three blocks, so 7 and 9 blocks both need three granules and the same number of
    // bits, while 10 needs a fourth.
    EXPECT_EQ(l7, l9);
    EXPECT_LT(l9, l10);
    // A block is 32 samples: 7 blocks give 224 and 1 gives 32. Asking for 48 yields the frame's
    // own 36 blocks, 1152 samples.
    for (auto const &[samples, count] : {std::pair{&s7, 224}, {&s1, 32}, {&s48, 1152}})
    {
        ASSERT_EQ(std::size_t(count), samples->size());
        // A frame cut short must match the start of the full decode, so the bits read for blocks
        // that are not played cannot disturb those that are.
        EXPECT_TRUE(meets_pcm_rule(*samples, std::vector<float>(ref.begin(), ref.begin() + count)));
    }
}

TEST_F(MpegAudioFiles, HeadersThatNameNoTableArePassedOver)
{
    if (!tools())
        return;
    // Three valid frames: mpg123 wants a frame's successor before it plays it.
    std::string const valid = read_file(encode("m48", 48000, 1, SWEEP, "-m m -b 48")).substr(0, 3 * 144);
    struct
    {
        char const *what;
        u8 header[4];
    } const cases[] = {
        {"bit-rate index 15", {0xff, 0xfd, 0xf4, 0xc0}},
        {"mono at 384 kb/s", {0xff, 0xfd, 0xe4, 0xc0}},
        {"stereo at 32 kb/s", {0xff, 0xfd, 0x14, 0x00}},
        {"reserved frequency", {0xff, 0xfd, 0xac, 0xc0}},
    };
    // mpg123 resyncs past the first three; the mono 384 kb/s header it takes for the stream's
    // format and then plays nothing. The valid frames are judged by its decode of them alone.
    write_file(tmp("valid.mp2"), valid);
    std::vector<float> const alone = mpg123(tmp("valid.mp2"));
    // Guards the comparison below: all three frames of 1152 samples must be in the reference.
    ASSERT_EQ(3u * 1152, alone.size());
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The explicit length keeps the header's zero bytes, which a C string would end at.
        std::string bytes(reinterpret_cast<char const *>(c.header), 4);
        // The zeros hold no sync word, so the decoder has to scan across them to reach the first
        // valid frame.
        bytes += std::string(100, '\0') + valid;
        decoded const ours = decode_all(bytes_of(bytes), mpeg_audio::ACCEPT_L2);
        // Exactly three: the bad header neither counts as a frame nor makes the decoder skip into
        // a valid one.
        EXPECT_EQ(3, ours.frames);
        EXPECT_TRUE(meets_pcm_rule(ours.samples, alone));
    }
}

TEST(MpegAudio, BitReadersTakeTheFirstBitAsTheMostSignificant)
{
    u8 const a5[] = {0xa5};
    u8 const one[] = {0x01};
    // 0xa5 is 1010 0101; four bits from position 4 are 0101, which is 5.
    EXPECT_EQ(5, mpa::msb(a5, 4, 4));
    // The lsb reader takes each byte from its lowest bit up, but still makes the first bit read
    // the highest of the result: 1, 0, 0, 0 gives 8.
    EXPECT_EQ(8, mpa::lsb(one, 0, 4));
    EXPECT_EQ(0xa5, mpa::msb(a5, 0, 8));
    EXPECT_EQ(0x80, mpa::lsb(one, 0, 8));
    EXPECT_EQ(0x01, mpa::msb(one, 0, 8));
    u8 const spread[] = {0x0f, 0xf0};
    // Crosses a byte boundary. Read from the top, the low half of 0x0f and the high half of 0xf0
    // are all ones; the lsb reader sees the other halves and gets zeros.
    EXPECT_EQ(0xff, mpa::msb(spread, 4, 8));
    EXPECT_EQ(0x00, mpa::lsb(spread, 4, 8));

    // Reads are checked against the limit before anything is read; 0 bits pass anywhere.
    mpeg_audio decoder(a5, mpeg_audio::ACCEPT_AMM, false, 0);
    // The cursor stands on the limit, where even one bit is too many.
    mpa::at(decoder, 8, 8);
    EXPECT_EQ(0, mpa::gb(decoder, 0));
    EXPECT_THROW(mpa::gb(decoder, 1), mpeg_audio::limit_hit);
    mpa::at(decoder, 4, 8);
    EXPECT_THROW(mpa::gb(decoder, 5), mpeg_audio::limit_hit);
    // The refused read of 5 bits left the cursor alone, so the 4 bits that do fit can still be
    // read.
    EXPECT_EQ(4, mpa::cursor(decoder));
    EXPECT_EQ(5, mpa::gb(decoder, 4));
}

TEST(MpegAudio, AmmHeaderFields)
{
    struct
    {
        int id, granules, frequency, extra, mode, ext, table;
        // Blocks are 3 * granules + extra: 2 granules and 1 extra give 7, 15 and 3 give 48. The
        // rate for ID 0 is half the one its frequency field names, and frequency 3 gives 0. In
        // joint stereo the bound is 4 * (ext + 1), capped at the table's limit.
        int blocks, rate, channels, limit, bound;
    } const cases[] = {
        {1, 12, 1, 0, 3, 0, 0, 36, 48000, 1, 27, 27},
        {0, 2, 2, 1, 3, 0, 4, 7, 16000, 1, 30, 30},
        {1, 15, 2, 3, 0, 0, 1, 48, 32000, 2, 30, 30},
        {1, 1, 3, 0, 2, 0, 3, 3, 0, 2, 12, 12},
        {0, 0, 3, 0, 3, 0, 2, 0, 0, 1, 8, 8},
        {1, 12, 1, 0, 1, 3, 2, 36, 48000, 2, 8, 8}, // the bound is not raised past the limit
        {1, 12, 1, 0, 1, 1, 0, 36, 48000, 2, 27, 8},
        {1, 12, 1, 0, 1, 0, 4, 36, 48000, 2, 30, 4},
        {1, 12, 1, 0, 2, 1, 0, 36, 48000, 2, 27, 27}, // the extension counts in joint stereo only
        {1, 12, 1, 0, 0, 0, 5, 36, 48000, 2, 0, 0},   // tables 5-7: no coded subbands
        {1, 12, 1, 0, 1, 2, 7, 36, 48000, 2, 0, 0},
    };
    for (auto const &c : cases)
    {
        bit_writer w;
        amm_header(w, c.id, c.granules, c.frequency, c.extra, c.mode, c.ext, c.table);
        mpeg_audio decoder(w.bytes.data(), mpeg_audio::ACCEPT_AMM, false, 0);
        // Starts behind the sync word, the ID and the two kind bits, 12 + 1 + 2 = 15, as the scan
        // has consumed them by then. That is also why the ID is passed in as an argument.
        mpa::at(decoder, 15, 32);
        mpa::read_header_amm(decoder, c.id == 0);
        // The header reader takes exactly the other 17 bits.
        EXPECT_EQ(32, mpa::cursor(decoder));
        EXPECT_EQ(c.blocks, mpa::block_count(decoder));
        EXPECT_EQ(c.rate, mpa::sample_rate(decoder));
        EXPECT_EQ(c.channels, mpa::channel_count(decoder));
        EXPECT_EQ(c.limit, mpa::band_limit(decoder));
        EXPECT_EQ(c.bound, mpa::joint_bound(decoder));
    }
}

TEST(MpegAudio, SideInformationReadsInLayerTwoOrder)
{
    // Table 2, mono: subbands 0-1 take 4 bits, 2-7 take 3, and 8-31 read nothing and are class 0.
    bit_writer w;
    // In the 4-bit fields code 15 selects class 16 and code 1 class 1; in the 3-bit fields code 7
    // selects class 8. The same code can therefore mean different classes in different subbands.
    w.put(15, 4).put(1, 4);
    for (int sb = 2; sb < 8; sb++)
        w.put(7, 3);
    // Ones after the coded fields: if the reader went on past subband 7, the cursor would move on
    // and the classes would come out nonzero.
    w.put(0xffffffff, 32);
    mpeg_audio decoder(w.bytes.data(), mpeg_audio::ACCEPT_AMM, false, 0);
    mpa::at(decoder, 0, int(w.bits));
    mpa::allocation_table(decoder) = 2;
    mpa::channels(decoder) = 1;
    mpa::limit(decoder) = mpa::bound(decoder) = 8;
    // Filled with a value no allocation gives, so the zeros checked below must have been written
    // by the reader and are not merely left over.
    for (auto &ch : mpa::band_class(decoder))
        for (s32 &v : ch)
            v = 99;
    mpa::read_band_params(decoder);
    // Two fields of 4 bits and six of 3.
    EXPECT_EQ(26, mpa::cursor(decoder));
    EXPECT_EQ(16, mpa::band_class(decoder)[0][0]);
    EXPECT_EQ(1, mpa::band_class(decoder)[0][1]);
    EXPECT_EQ(8, mpa::band_class(decoder)[0][7]);
    for (int sb = 8; sb < 32; sb++)
        EXPECT_EQ(0, mpa::band_class(decoder)[0][sb] | mpa::band_class(decoder)[1][sb]) << sb;

    // Two channels, subband 0 coded in channel 1 only: scfsi and scale factors for channel 1
    // alone. scfsi 3 sends its first index to part 0 and its second to parts 1 and 2.
    bit_writer v;
    v.put(3, 2).put(10, 6).put(20, 6);
    mpeg_audio second(v.bytes.data(), mpeg_audio::ACCEPT_AMM, false, 0);
    mpa::at(second, 0, int(v.bits));
    mpa::channels(second) = 2;
    mpa::limit(second) = mpa::bound(second) = 1;
    // Class 0 marks a subband without samples, and such a subband has neither scfsi nor scale
    // factors in the stream. If the reader took them for channel 0, channel 1 would get the wrong
    // bits.
    mpa::band_class(second)[0][0] = 0;
    mpa::band_class(second)[1][0] = 5;
    mpa::read_scfci(second);
    EXPECT_EQ(3, mpa::scfsi(second)[1][0]);
    EXPECT_EQ(0, mpa::scfsi(second)[0][0]);
    mpa::read_band_amplitude_params(second);
    // 2 bits of scfsi and two indices of 6 bits.
    EXPECT_EQ(14, mpa::cursor(second));
    auto const &index = mpa::scalefactor_index(second);
    EXPECT_EQ(10, index[1][0][0]);
    EXPECT_EQ(20, index[1][1][0]);
    EXPECT_EQ(20, index[1][2][0]);
    EXPECT_EQ(0, index[0][0][0]);

    // The other scfsi patterns.
    struct
    {
        int scfsi;
        int reads;
        // Indices are written as 1, 2, 3 in stream order, so each entry names the read that fills
        // the part. Pattern 1 shares the first index between parts 0 and 1, and pattern 2 uses one
        // for all three.
        int parts[3];
    } const patterns[] = {{0, 3, {1, 2, 3}}, {1, 2, {1, 1, 2}}, {2, 1, {1, 1, 1}}, {3, 2, {1, 2, 2}}};
    for (auto const &p : patterns)
    {
        bit_writer b;
        // Three indices are always present, so reading too many shows in the cursor and does not
        // run into the limit.
        b.put(p.scfsi, 2).put(1, 6).put(2, 6).put(3, 6);
        mpeg_audio m(b.bytes.data(), mpeg_audio::ACCEPT_AMM, false, 0);
        mpa::at(m, 0, int(b.bits));
        mpa::channels(m) = 1;
        mpa::limit(m) = mpa::bound(m) = 1;
        mpa::band_class(m)[0][0] = 3;
        mpa::read_scfci(m);
        mpa::read_band_amplitude_params(m);
        // 20 bits for three indices, 14 for two, 8 for one.
        EXPECT_EQ(2 + 6 * p.reads, mpa::cursor(m)) << p.scfsi;
        for (int part = 0; part < 3; part++)
            EXPECT_EQ(p.parts[part], mpa::scalefactor_index(m)[0][part][0]) << p.scfsi;
    }
}

TEST(MpegAudio, TripletsRequantise)
{
    struct
    {
        int band_class, bits;
        u32 code;
        // Spelled out for class 1 only; the other two classes are computed below from the
        // requantisation formula.
        double values[3];
    } const cases[] = {
        {1, 5, 26, {2.0 / 3, 2.0 / 3, 2.0 / 3}},
        {1, 5, 0, {-2.0 / 3, -2.0 / 3, -2.0 / 3}},
        {1, 5, 13, {0, 0, 0}},
        {1, 5, 5, {2.0 / 3, 0, -2.0 / 3}}, // 5 = 2 + 1 * 3: s0 2, s1 1, s2 0
        {4, 10, 8 + 9 * 4, {}},            // 9 levels, grouped: 8, 4, 0
        {3, 9, (7u << 6) | (3u << 3), {}}, // 7 levels, three codes of 3 bits: 7, 3, 0
    };
    for (auto const &c : cases)
    {
        bit_writer w;
        w.put(c.code, c.bits);
        mpeg_audio decoder(w.bytes.data(), mpeg_audio::ACCEPT_AMM, false, 0);
        mpa::at(decoder, 0, c.bits);
        // Subband 3 and not 0, so that a result stored at the wrong subband is noticed.
        mpa::band_class(decoder)[0][3] = c.band_class;
        mpa::read_band_value_triplet(decoder, 0, 3);
        EXPECT_EQ(c.bits, mpa::cursor(decoder));
        auto const &samples = mpa::band_samples(decoder);
        if (c.band_class == 1)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(c.values[k], samples[0][k][3], 1e-15) << c.code;
        else
        {
            // The formula is ((s - h) / h + D) * C, with h half the code range. For 9 levels h is
            // 8, C is 16/9 and D is 0.5, so s = 8 gives 8/9, s = 4 gives 0 and s = 0 gives -8/9.
            int const levels = c.band_class == 4 ? 9 : 7, b = c.band_class == 4 ? 4 : 3;
            double const h = 1 << (b - 1), C = double(1 << b) / levels, D = c.band_class == 4 ? 0.5 : 0.25;
            // A grouped code holds its three values as base-9 digits, lowest first: 44 = 8 + 4 * 9
            // gives 8, 4, 0.
            int const s[3] = {c.band_class == 4 ? int(c.code % 9) : 7, c.band_class == 4 ? int(c.code / 9 % 9) : 3,
                              c.band_class == 4 ? int(c.code / 81) : 0};
            for (int k = 0; k < 3; k++)
                EXPECT_DOUBLE_EQ(((s[k] - h) / h + D) * C, samples[0][k][3]) << c.band_class;
        }
    }
    // A grouped code is one read with one check: 4 of its 5 bits before the limit read nothing.
    u8 const zero[1] = {};
    mpeg_audio decoder(zero, mpeg_audio::ACCEPT_AMM, false, 0);
    mpa::at(decoder, 0, 4);
    mpa::band_class(decoder)[0][0] = 1;
    EXPECT_THROW(mpa::read_band_value_triplet(decoder, 0, 0), mpeg_audio::limit_hit);
    // The failed read has not consumed the 4 bits that were there.
    EXPECT_EQ(0, mpa::cursor(decoder));
}

TEST(MpegAudio, ScanFailsWithoutAFrameAndLeavesPosAlone)
{
    // Set to -1 so that a write by a failing call would show.
    int rate = -1, channels = -1, count = -1;
    s16 out[64];
    // 15 bits left: false without a read (the stream is null).
    mpeg_audio none(nullptr, 31, false, 0);
    int pos = 0;
    EXPECT_FALSE(none.decode_buffer(pos, 15, out, count, rate, channels));
    // A negative position is refused before the stream is touched; a read through the null pointer
    // would crash.
    pos = -8;
    EXPECT_FALSE(none.decode_buffer(pos, 100, out, count, rate, channels));
    EXPECT_EQ(-8, pos);
    pos = 100;
    // The smallest int, written as a difference because 2147483648 does not fit an int literal.
    // Subtracting pos from this limit would overflow, so the check has to avoid that.
    EXPECT_FALSE(none.decode_buffer(pos, -2147483647 - 1, out, count, rate, channels));

    u8 const zeros[2] = {};
    mpeg_audio scan(zeros, 31, false, 0);
    pos = 0;
    EXPECT_FALSE(scan.decode_buffer(pos, 16, out, count, rate, channels));
    EXPECT_EQ(0, pos);

    // A sync word with exactly 3 bits after it.
    bit_writer w;
    // One zero, the sync word and three kind bits fill the 16 bits exactly, so the scan finds a
    // frame whose header has nothing left to read. Rate and channels must stay as they were.
    w.put_bits("0 111111111111 110");
    mpeg_audio three(w.bytes.data(), 31, false, 0);
    EXPECT_FALSE(three.decode_buffer(pos, 16, out, count, rate, channels));
    EXPECT_EQ(0, pos);
    EXPECT_EQ(-1, rate);
    EXPECT_EQ(-1, channels);

    // A frame cut by the limit in its samples: false, pos unchanged.
    bit_writer cut;
    amm_header(cut, 1, 1, 1, 0, 3, 0, 2);
    // Subband 0 gets class 16 and the other seven get none; scfsi 2 then takes a single index.
    // That leaves 16 bits for samples, too few for the first triplet, so the limit is hit after
    // the header and side information have been read in full.
    cut.put(15, 4).put(0, 4 + 6 * 3).put(2, 2).put(3, 6).put(0x1234, 16);
    mpeg_audio cutoff(cut.bytes.data(), mpeg_audio::ACCEPT_AMM, false, 0);
    EXPECT_FALSE(cutoff.decode_buffer(pos, int(cut.bits), out, count, rate, channels));
    EXPECT_EQ(0, pos);
}

TEST(MpegAudio, KindsChooseTheHeader)
{
    // Header FF FD 14 C0: as MPEG, 32 kb/s mono at 48 kHz (table 2), 96 bytes, 1152 samples; as
    // AMM, 1 granule (96 samples) with table 0.
    std::vector<u8> frame(96 + 8, 0);
    frame[0] = 0xff, frame[1] = 0xfd, frame[2] = 0x14, frame[3] = 0xc0;
    struct
    {
        unsigned accepted;
        bool decodes;
        // The AMM frame ends where its bits do: the header, then 27 allocation fields of 4, 3 and
        // 2 bits, all zero, make 120. The MPEG frame ends by its length, 96 * 8 = 768. With both
        // kinds accepted, MPEG wins.
        int count, end;
    } const cases[] = {
        {mpeg_audio::ACCEPT_AMM, true, 96, 32 + 11 * 4 + 12 * 3 + 4 * 2},
        {mpeg_audio::ACCEPT_L2 | mpeg_audio::ACCEPT_AMM, true, 1152, 96 * 8},
        {mpeg_audio::ACCEPT_L2_LSF, true, 1152, 96 * 8},
        {mpeg_audio::ACCEPT_L1 | mpeg_audio::ACCEPT_L3, false, 0, 0},
    };
    for (auto const &c : cases)
    {
        mpeg_audio decoder(frame.data(), c.accepted, false, 0);
        // Filled with 7 so that the zeros checked below were written by the decoder, and so that
        // the slot after the last sample shows whether it wrote too far.
        std::vector<s16> out(2304, 7);
        int pos = 0, count = -1, rate = 0, channels = 0;
        ASSERT_EQ(c.decodes, decoder.decode_buffer(pos, int(frame.size() * 8), out.data(), count, rate, channels))
            << c.accepted;
        if (!c.decodes)
            continue;
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(48000, rate);
        EXPECT_EQ(1, channels);
        EXPECT_EQ(c.end, pos);
        for (int i = 0; i < count; i++)
            ASSERT_EQ(0, out[i]) << i;
        EXPECT_EQ(7, out[count]);
    }
}

TEST(MpegAudio, LayerOneAndThreeArePassedOverBitByBit)
{
    // "1" then a sync: the first sync (bits 0-11) is followed by kind 7 (Layer I), the next one,
    // a bit further, by an AMM frame of one block and no coded subbands.
    for (unsigned accepted : {unsigned(mpeg_audio::ACCEPT_AMM),
                              unsigned(mpeg_audio::ACCEPT_AMM | mpeg_audio::ACCEPT_L1 | mpeg_audio::ACCEPT_L3)})
    {
        bit_writer w;
        // The extra one makes a run of ones start a bit early. The sync found there reads 111 as
        // its kind; one bit later the kind is 110, which is AMM. A scan that skipped a whole
        // header after the first sync would miss the frame.
        w.put(1, 1);
        amm_header(w, 1, 0, 1, 1, 3, 0, 5);
        w.put(0, 16);
        mpeg_audio decoder(w.bytes.data(), accepted, false, 0);
        int pos = 0, count = -1, rate = 0, channels = 0;
        s16 out[32];
        ASSERT_TRUE(decoder.decode_buffer(pos, int(w.bits), out, count, rate, channels));
        // The leading bit plus a 32-bit header; with no coded subbands nothing follows it.
        EXPECT_EQ(33, pos);
        // No granules and one extra block still make one block of 32 samples.
        EXPECT_EQ(32, count);

        // Layer III: kind 5 at the only sync.
        bit_writer l3;
        l3.put_bits("111111111111 101").put(0, 40);
        mpeg_audio three(l3.bytes.data(), accepted, false, 0);
        pos = 0;
        EXPECT_FALSE(three.decode_buffer(pos, int(l3.bits), out, count, rate, channels));
    }
}

TEST(MpegAudio, PositionsAlignAndBlockCountZeroWritesNoCount)
{
    struct
    {
        // Each end is start + 32 rounded up to a multiple of align: 1001 goes to 1008, 1008 stays,
        // 33 goes to 64. An alignment of 0 leaves the position as it is.
        int start, align, end;
    } const cases[] = {{969, 8, 1008}, {976, 8, 1008}, {969, 0, 1001}, {1, 64, 64}, {0, 1, 32}};
    for (auto const &c : cases)
    {
        bit_writer w;
        w.put(0, c.start);
        amm_header(w, 1, 0, 1, 0, 3, 0, 5);
        w.put(0, 64);
        mpeg_audio decoder(w.bytes.data(), mpeg_audio::ACCEPT_AMM, false, c.align);
        int pos = 0, count = -1, rate = 0, channels = 0;
        s16 out[32];
        ASSERT_TRUE(decoder.decode_buffer(pos, int(w.bits), out, count, rate, channels));
        EXPECT_EQ(c.end, pos) << c.start << " " << c.align;
        // The frame counts as decoded although it has no blocks, but count is not written, so
        // callers must set it before the call.
        EXPECT_EQ(-1, count);
    }
    // The aligned position stays a valid int.
    std::vector<u8> big(8, 0);
    big[0] = 0xff, big[1] = 0xfd, big[2] = 0x00, big[3] = 0xca; // AMM, 0 blocks, table 5
    mpeg_audio decoder(big.data(), mpeg_audio::ACCEPT_AMM, false, 1 << 30);
    int pos = 0, count = -1, rate = 0, channels = 0;
    s16 out[32];
    ASSERT_TRUE(decoder.decode_buffer(pos, 64, out, count, rate, channels));
    // The position may land beyond the limit of 64 bits; the next call would then find nothing
    // left.
    EXPECT_EQ(1 << 30, pos);
}

// The standard's synthesis: a 1024-value V shifted by 64 per block, the 64 x 32 matrixing, the
// U vector and the window, in long double.
struct reference_synthesis
{
    // Starts at zero, the silence a new decoder also starts from, so the two can be compared from
    // the first block on.
    long double v[1024] = {};

    void block(double const *subbands, double *out)
    {
        // Runs downwards because the ranges overlap: going up, each value would be overwritten
        // before it had been moved on.
        for (int i = 1023; i >= 64; i--)
            v[i] = v[i - 64];
        long double const pi = 3.141592653589793238462643383279L;
        for (int i = 0; i < 64; i++)
        {
            long double sum = 0;
            for (int k = 0; k < 32; k++)
                sum += std::cos((16 + i) * (2 * k + 1) * pi / 64) * subbands[k];
            v[i] = sum;
        }
        long double u[512];
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 32; j++)
            {
                // Takes 32 values from the start and 32 from the end of each 128-value stretch of
                // V. For i = 1, u[64..95] comes from v[128..159] and u[96..127] from v[224..255].
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        for (int j = 0; j < 32; j++)
        {
            long double sum = 0;
            // The window is the decoder's own table, so this reference checks the method of
            // synthesis; the values of the table are checked separately in
            // TablesHoldTheStandardsValues.
            for (int i = 0; i < 16; i++)
                sum += u[j + 32 * i] * mpa::window()[j + 32 * i];
            out[j] = double(sum);
        }
    }
};

TEST(MpegAudio, SynthesisEqualsTheStandardsAcrossHistoryMoves)
{
    // A fixed seed gives the same input on each run, so a failure can be repeated.
    std::mt19937 random(29);
    std::uniform_real_distribution<double> value(-0.05, 0.05);
    mpeg_audio decoder(nullptr, mpeg_audio::ACCEPT_AMM, false, 0);
    reference_synthesis reference;
    // Enough blocks for the history to be moved more than once. Each block depends on earlier
    // ones, so history lost in a move would show in the blocks that follow.
    for (int block = 0; block < 60; block++)
    {
        double subbands[32], want[32];
        for (double &s : subbands)
            s = value(random);
        s16 ours[32];
        mpa::synthesise(decoder, subbands, ours);
        reference.block(subbands, want);
        for (int j = 0; j < 32; j++)
        {
            // The reference is summed in long double, so a value very close to a rounding boundary
            // may fall on either side; both neighbours within 1e-12 are accepted, and elsewhere lo
            // and hi are equal.
            int const lo = pcm_conv(want[j] - 1e-12), hi = pcm_conv(want[j] + 1e-12);
            ASSERT_TRUE(ours[j] == lo || ours[j] == hi) << block << " " << j << ": " << ours[j] << " for " << want[j];
        }
        if (block == 15)
        {
            // The position has run down to the start of the history buffer, so the next block has
            // to move the history before it can store its own values; that puts the position back
            // at 512.
            EXPECT_EQ(0, mpa::synthesis_pos(decoder));
        }
        if (block == 16)
        {
            EXPECT_EQ(512, mpa::synthesis_pos(decoder));
        }
    }

    // clear() starts from silence: a frame of zero samples decodes to zeros.
    decoder.clear();
    EXPECT_EQ(512, mpa::synthesis_pos(decoder));
    double const silent[32] = {};
    s16 out[32];
    // Zero input alone would not be silent if history were left, since the window reaches back
    // over earlier blocks.
    mpa::synthesise(decoder, silent, out);
    for (s16 s : out)
        EXPECT_EQ(0, s);
}

// Both signs round to the nearest sample (a half to even): negative values are not pulled
// toward zero. 1.0 clamps to 32767, -1.0 is -32768 exactly.
TEST(MpegAudio, ScaleAndClampRoundsToTheNearestSample)
{
    struct
    {
        double in;
        // Inputs are scaled by 32768 before rounding: 0.99999 becomes about 32767.67, which would
        // round to 32768 and is clamped. 1.5 and 2.5 both give 2, which tells half-to-even from
        // rounding halves up.
        int want;
    } const cases[] = {
        {0.99999, 32767},
        {1.0, 32767},
        {5.0, 32767},
        {-1.0, -32768},
        {-1.0001, -32768},
        {-5.0, -32768},
        {0.0, 0},
        {1.4 / 32768, 1},
        {1.6 / 32768, 2},
        {1.5 / 32768, 2},
        {2.5 / 32768, 2},
        {-0.4 / 32768, 0},
        {-0.6 / 32768, -1},
        {-1.4 / 32768, -1},
        {-1.6 / 32768, -2},
        {-1.5 / 32768, -2},
        {-2.5 / 32768, -2},
        {-8064.6 / 32768, -8065},
        {-32767.4 / 32768, -32767},
        {-32767.6 / 32768, -32768},
        {32766.6 / 32768, 32767},
    };
    // scale_and_clamp works on one block of 32 values, so a longer table would overrun in.
    static_assert(std::size(cases) <= 32);
    double in[32] = {};
    for (std::size_t i = 0; i < std::size(cases); i++)
        in[i] = cases[i].in;
    // Every other slot of a two-channel block: the step leaves the other channel's samples alone.
    s16 out[64];
    std::fill(std::begin(out), std::end(out), s16(0x5a5a));
    // With a step of 2, case i lands in out[2 * i].
    mpa::scale_and_clamp(in, out, 2);
    for (std::size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(cases[i].want, out[2 * i]) << cases[i].in * 32768;
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(0x5a5a, out[2 * i + 1]);
}

TEST(MpegAudio, TablesHoldTheStandardsValues)
{
    double const *d = mpa::window();
    EXPECT_EQ(0.0, d[0]);
    EXPECT_NEAR(-0.000015259, d[1], 5e-8);
    EXPECT_NEAR(0.003250122, d[64], 5e-8);
    EXPECT_NEAR(0.000015259, d[511], 5e-8);
    EXPECT_NEAR(1.144989, d[256], 5e-8);
    EXPECT_NEAR(-1.1442871, d[255], 5e-8);
    EXPECT_NEAR(-1.1012115, d[248], 5e-8);
    // The window is antisymmetric about its centre except at multiples of 64, where both halves
    // have the same sign: d[511] is -d[1], but d[448] equals d[64].
    for (int i = 1; i < 512; i++)
        EXPECT_EQ(i % 64 ? -d[i] : d[i], d[512 - i]) << i;

    mpeg_audio decoder(nullptr, mpeg_audio::ACCEPT_AMM, false, 0);
    // Row 0 is the cosine of zero for every subband.
    for (int k = 0; k < 32; k++)
        EXPECT_EQ(1.0, mpa::idct(decoder, 0, k));

    // Scale factors: index 3 is 1.0, 62 the standard's smallest, 63 silence; class 0 has none.
    mpa::channels(decoder) = 2;
    mpa::limit(decoder) = mpa::bound(decoder) = 2;
    mpa::band_class(decoder)[0][0] = mpa::band_class(decoder)[1][0] = 5;
    // Gives the class-0 subband the same index as its coded neighbours, so a zero amplitude there
    // can only come from the class.
    mpa::band_class(decoder)[0][1] = 0;
    mpa::band_class(decoder)[1][1] = 5;
    int const indices[3] = {3, 62, 63};
    for (int part = 0; part < 3; part++)
        for (int ch = 0; ch < 2; ch++)
            for (int sb = 0; sb < 2; sb++)
                mpa::scalefactor_index(decoder)[ch][part][sb] = indices[part];
    mpa::build_amplitudes(decoder);
    EXPECT_EQ(1.0, mpa::amplitude(decoder, 0, 0, 0));
    // Amplitudes follow 2^(1 - index / 3): index 3 gives exactly 1, and 62 gives about 1.2e-6.
    // Index 63 does not follow the formula and gives 0.
    EXPECT_NEAR(0.00000120155435, mpa::amplitude(decoder, 1, 1, 0), 1e-20);
    EXPECT_EQ(0.0, mpa::amplitude(decoder, 1, 2, 0));
    EXPECT_EQ(0.0, mpa::amplitude(decoder, 0, 0, 1));
    EXPECT_EQ(1.0, mpa::amplitude(decoder, 1, 0, 1));
    // Entry [i][k] is cos(i * (2k + 1) * pi / 64), so i = 3 and k = 2 make the factor 3 * 5.
    EXPECT_DOUBLE_EQ(std::cos(3 * 5 * 3.141592653589793 / 64), mpa::idct(decoder, 3, 2));
}

} // namespace
