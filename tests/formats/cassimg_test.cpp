// Cassette images: time to samples, reading and writing runs of samples, choosing a format,
// flags, pulses and the legacy filler; WAV files read and written, hand-made and made by sox.
#include "formats/cassimg.h"
#include "formats/wavfile.h"

#include "formattest.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

using ci = cassette_image;

// An empty writable image of `channels` at `rate`, over memory.
ci::ptr blank(int channels = 1, u32 rate = 44100, int flags = ci::CASS_FLAG_SAVE_ON_EXIT)
{
    // The helper returns a value, so it can't use a fatal assertion; a failed create is reported
    // and the image is handed back as it is. The 16 bits asked for here do not decide what
    // get_info reports, which follows the flags.
    ci::Options const opts{channels, 16, rate};
    ci::ptr image;
    EXPECT_EQ(ci::ERR_NONE, ci::create(owned_stream({}), &ci::wavfile_format, &opts, flags, image));
    return image;
}

// Reads one sample by number, turning n into a time with the image's own rate; a period of 0
// covers one sample. The starting value 12345 keeps a read that stores nothing from passing as
// silence. Channel -1 asks for the average of the channels.
s32 sample_at(ci &image, int channel, u64 n)
{
    s32 value = 12345;
    EXPECT_EQ(ci::ERR_NONE, image.get_sample(channel, double(n) / image.sample_frequency(), 0.0, &value));
    return value;
}

// The defaults describe mono 16-bit PCM at 44100 Hz. Tests fill the fields by position, as in {1,
// 1, 8000, 8}, so their order matters.
struct wav_spec
{
    u16 tag = 1;
    u16 channels = 1;
    u32 rate = 44100;
    u16 bits = 16;
    s64 bytes_per_second = -1; // -1: the consistent value
};

// Builds 24 bytes: an 8-byte chunk header and a 16-byte body. For 16-bit stereo at 22050 Hz the
// rate field is 16 * 2 * 22050 / 8 = 88200 bytes per second and the frame size is 4. An explicit
// bytes_per_second, zero included, replaces the computed one.
byte_writer fmt_chunk(wav_spec const &s)
{
    byte_writer w;
    u32 const bps = s.bytes_per_second < 0 ? u32(s.bits * s.channels * s.rate) / 8 : u32(s.bytes_per_second);
    w.text("fmt ").le32(16).le16(s.tag).le16(s.channels).le32(s.rate).le32(bps);
    w.le16(unsigned(s.channels * s.bits / 8)).le16(s.bits);
    return w;
}

// RIFF/WAVE around the chunks given, the RIFF size matching.
bytes riff(bytes const &chunks)
{
    // The RIFF size leaves out its own 8-byte header but counts the four letters of "WAVE", hence
    // the 4.
    byte_writer w;
    w.text("RIFF").le32(u32(chunks.size() + 4)).text("WAVE").append(chunks);
    return w.b;
}

// The data chunk follows fmt directly and its length matches the bytes given. No pad byte is added
// after data of odd length.
bytes wav_file(wav_spec const &s, bytes const &data)
{
    byte_writer chunks = fmt_chunk(s);
    chunks.text("data").le32(u32(data.size())).append(data);
    return riff(chunks.b);
}

// The null list leaves the choice to the formats cassette_image has of its own, WAV among them.
ci::error open_bytes(bytes const &file, ci::ptr &image, int flags = ci::CASS_FLAG_READONLY)
{
    return ci::open_choices(owned_stream(file), "", nullptr, flags, image);
}

TEST(CassetteImage, TimesBecomeSampleRanges)
{
    ci::ptr image = blank();
    ci::manipulation_ranges r{};
    // Half a second from 1.0 is 22050 samples, 44100 to 66149; sample_last is inclusive.
    ASSERT_EQ(ci::ERR_NONE, image->compute_manipulation_ranges(0, 1.0, 0.5, r));
    EXPECT_EQ(44100u, r.sample_first);
    EXPECT_EQ(66149u, r.sample_last);
    ASSERT_EQ(ci::ERR_NONE, image->compute_manipulation_ranges(0, 1.0, 0.0, r));
    EXPECT_EQ(r.sample_first, r.sample_last) << "a period of 0 still covers one sample";

    // Untouched time reads silence without allocating anything, even far out.
    EXPECT_EQ(0, sample_at(*image, 0, 44100));
    // 1.0e9 seconds at 44100 Hz is sample 4.41e13, beyond any 32-bit index. The starting 7 shows
    // that the read really stores a 0.
    s32 far = 7;
    EXPECT_EQ(ci::ERR_NONE, image->get_sample(0, 1.0e9, 0.0, &far));
    EXPECT_EQ(0, far);
    EXPECT_EQ(0u, image->block_count());

    EXPECT_EQ(ci::ERR_NONE, image->put_sample(0, 1.0, 0.0, 99)) << "period 0 writes nothing";
    EXPECT_EQ(0u, image->sample_count());
    EXPECT_FALSE(image->is_dirty());
    // The write ends at sample 66149, so the count becomes 66150, although the samples before
    // 44100 were never written. Those, and the ones after the end, still read as silence.
    ASSERT_EQ(ci::ERR_NONE, image->put_sample(0, 1.0, 0.5, 1000));
    EXPECT_EQ(66150u, image->sample_count());
    EXPECT_TRUE(image->is_dirty());
    EXPECT_EQ(0, sample_at(*image, 0, 44099));
    EXPECT_EQ(1000, sample_at(*image, 0, 44100));
    EXPECT_EQ(1000, sample_at(*image, 0, 66149));
    EXPECT_EQ(0, sample_at(*image, 0, 66150));
}

TEST(CassetteImage, SampleRunsAndTheirEncodings)
{
    // Channel -1 averages with truncation toward zero.
    ci::ptr stereo = blank(2, 1000);
    // At 1000 Hz a period of 0.001 is one sample. The average of 100 and -101 is -0.5, which
    // becomes 0; rounding down would give -1.
    ASSERT_EQ(ci::ERR_NONE, stereo->put_sample(0, 0.0, 0.001, 100));
    ASSERT_EQ(ci::ERR_NONE, stereo->put_sample(1, 0.0, 0.001, -101));
    EXPECT_EQ(0, sample_at(*stereo, -1, 0));
    EXPECT_EQ(-101, sample_at(*stereo, 1, 0));

    // Two source samples stretched over four targets: 0, 0, 1, 1; four read back as two.
    ci::ptr image = blank(1, 1000);
    s16 const two[2] = {0x1000, -0x2000};
    ASSERT_EQ(ci::ERR_NONE, image->put_samples(0, 0.0, 0.004, 2, 2, two, ci::WAVE_16BIT));
    // Samples are kept in 32 bits with a 16-bit source in the upper half, so 0x1000 is stored as
    // 0x10000000.
    for (auto const &[n, v] : {std::pair{0, 0x1000}, {1, 0x1000}, {2, -0x2000}, {3, -0x2000}})
        EXPECT_EQ(s32(v) * 65536, sample_at(*image, 0, u64(n))) << n;
    s16 back[2] = {};
    ASSERT_EQ(ci::ERR_NONE, image->get_samples(0, 0.0, 0.004, 2, 2, back, ci::WAVE_16BIT));
    EXPECT_EQ(0x1000, back[0]);
    EXPECT_EQ(-0x2000, back[1]);

    // One sample per row: the bytes handed in, the 32-bit value they must be stored as, and the
    // bytes the same encoding gives back.
    struct row
    {
        int encoding;
        bytes source;
        s32 stored;
        bytes read_back;
    };
    // Without WAVE_SWAPPED the low byte comes first: 0x34, 0x12 is 0x1234, stored as 0x12340000.
    // The swapped rows give the same number with the bytes turned round.
    for (row const &r :
         {row{ci::WAVE_16BIT, {0x34, 0x12}, 0x12340000, {0x34, 0x12}},
          row{ci::WAVE_16BIT | ci::WAVE_SWAPPED, {0x12, 0x34}, 0x12340000, {0x12, 0x34}},
          row{ci::WAVE_32BIT, {0x78, 0x56, 0x34, 0x12}, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
          row{ci::WAVE_32BIT | ci::WAVE_SWAPPED, {0x12, 0x34, 0x56, 0x78}, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
          row{ci::WAVE_8BIT, {0x90}, s32(0x90000000u), {0x90}},
          // Unsigned on the way in only: 0x90 - 128 = 16, read back signed.
          row{ci::WAVE_8BIT | ci::WAVE_UNSIGNED, {0x90}, 0x10000000, {0x10}}})
    {
        ci::ptr one = blank(1, 1000);
        // The source holds a single sample, so its size also serves as the step between samples.
        ASSERT_EQ(ci::ERR_NONE, one->put_samples(0, 0.0, 0.001, 1, r.source.size(), r.source.data(), r.encoding))
            << r.encoding;
        EXPECT_EQ(r.stored, sample_at(*one, 0, 0)) << r.encoding;
        bytes out(r.read_back.size());
        ASSERT_EQ(ci::ERR_NONE, one->get_samples(0, 0.0, 0.001, 1, out.size(), out.data(), r.encoding));
        EXPECT_EQ(r.read_back, out) << r.encoding;
    }
    s16 word = 1;
    EXPECT_EQ(ci::ERR_INTERNAL, image->put_samples(0, 0.0, 0.001, 1, 2, &word, 6)) << "size code 3";
}

// Formats of their own for the choice: each identifies when the file starts with its letter.
template <char Letter> ci::error letter_identify(ci *image, ci::Options *opts)
{
    // A match must also fill in the options, since the opened image takes its rate from them; the
    // test below looks for this 8000.
    if (image->image_read_byte(0) != u8(Letter))
        return ci::ERR_INVALID_IMAGE;
    opts->channels = 1;
    opts->sample_frequency = 8000;
    return ci::ERR_NONE;
}
// Succeeds without storing samples, so the tests see the choice of a format and nothing of its
// loading.
ci::error nothing_to_load(ci *)
{
    return ci::ERR_NONE;
}
// Having a save function at all is what makes a format count as writable; reader_a has none and is
// refused for writing.
ci::error never_saves(ci *, ci::Info const *)
{
    return ci::ERR_INTERNAL;
}

TEST(CassetteImage, ChoosingFormatsAndFlags)
{
    ci::Format const reader_a{"a,b", letter_identify<'A'>, nothing_to_load, nullptr};
    ci::Format const writer_a{"a", letter_identify<'A'>, nothing_to_load, never_saves};
    ci::Format const writer_b{"b", letter_identify<'B'>, nothing_to_load, never_saves};
    // The list ends with a null pointer and its order matters: reader_a and writer_a both
    // recognise "A", and reader_a comes first.
    ci::Format const *const list[] = {&writer_b, &reader_a, &writer_a, nullptr};
    struct row
    {
        char const *file;
        char const *type;
        int flags;
        ci::error expected;
        ci::Format const *chosen;
    };
    // For "A" opened for saving, reader_a matches first and the open fails, although writer_a
    // further on could save. Type "a" matches one name in the comma-separated "a,b". With that
    // type, "B" fails because writer_b is passed over and the other two look for the letter A.
    for (row const &r : {row{"A", "", ci::CASS_FLAG_SAVE_ON_EXIT, ci::ERR_READ_ONLY_FORMAT, nullptr},
                         row{"A", "", ci::CASS_FLAG_READONLY, ci::ERR_NONE, &reader_a},
                         row{"A", "a", ci::CASS_FLAG_READONLY, ci::ERR_NONE, &reader_a},
                         row{"B", "", ci::CASS_FLAG_SAVE_ON_EXIT, ci::ERR_NONE, &writer_b},
                         row{"B", "a", ci::CASS_FLAG_SAVE_ON_EXIT, ci::ERR_INVALID_IMAGE, nullptr},
                         row{"C", "", ci::CASS_FLAG_READONLY, ci::ERR_INVALID_IMAGE, nullptr}})
    {
        ci::ptr image;
        EXPECT_EQ(r.expected, ci::open_choices(owned_stream(bytes{u8(r.file[0])}), r.type, list, r.flags, image))
            << r.file << " " << r.type << " " << r.flags;
        // A failed open must leave no image, which compares here as a null format.
        EXPECT_EQ(r.chosen, image ? image->format() : nullptr) << r.file;
        if (image)
        {
            EXPECT_EQ(8000u, image->sample_frequency());
        }
    }

    ci::ptr image;
    EXPECT_EQ(ci::ERR_INVALID_IMAGE,
              ci::create(owned_stream({}), &ci::wavfile_format, nullptr, ci::CASS_FLAG_READONLY, image));
    EXPECT_EQ(ci::ERR_INVALID_IMAGE, ci::create(owned_stream({}), &reader_a, nullptr, 0, image)) << "cannot save";
    // Without options a new image is mono at 44100 Hz.
    ASSERT_EQ(ci::ERR_NONE, ci::create(owned_stream({}), &ci::wavfile_format, nullptr, 0, image));
    EXPECT_EQ(1, image->channels());
    EXPECT_EQ(44100u, image->sample_frequency());
    // The reported depth follows the flags: 8 bits for flags 0 and for read-only, 16 for saving on
    // exit.
    EXPECT_EQ(8, image->get_info().bits_per_sample) << "flags 0";
    EXPECT_EQ(16, blank(1, 44100, ci::CASS_FLAG_SAVE_ON_EXIT)->get_info().bits_per_sample);
    ci::ptr read_only;
    ASSERT_EQ(ci::ERR_NONE, ci::open_choices(owned_stream(bytes{'A'}), "", list, ci::CASS_FLAG_READONLY, read_only));
    EXPECT_EQ(8, read_only->get_info().bits_per_sample) << "flags 1";
    EXPECT_EQ(ci::ERR_UNSUPPORTED, read_only->save());

    // A new writable file does not hold the image's samples yet, so the change marks the image
    // dirty. Changing to a read-only file clears the mark, as nothing can be written there.
    image->change(owned_stream({}), &writer_a, 0);
    EXPECT_TRUE(image->is_dirty());
    image->change(owned_stream({}), &writer_a, ci::CASS_FLAG_READONLY);
    EXPECT_FALSE(image->is_dirty());
}

TEST(CassetteImage, ModulatedBytesGoLeastSignificantBitFirst)
{
    // At 9600 Hz a one (2400 Hz) is 4 samples and a zero (1200 Hz) 8: low half, then high half.
    ci::Modulation const square{0, 1000, 1200, 1400, 2200, 2400, 2600};
    ci::ptr image = blank(1, 9600);
    double duration = 0;
    u8 const byte = 0x01;
    // 0x01 sends its one first and then seven zeros. That lasts 1/2400 + 7/1200 seconds, and 4 + 7
    // * 8 = 60 samples.
    ASSERT_EQ(ci::ERR_NONE, image->put_modulated_data(0, 0.0, &byte, 1, square, &duration));
    EXPECT_DOUBLE_EQ(1.0 / 2400 + 7.0 / 1200, duration);
    EXPECT_EQ(60u, image->sample_count());
    // The square wave swings between the 8-bit extremes, moved to the top byte of the 32-bit
    // sample.
    s32 const low = -128 * (1 << 24), high = 127 * (1 << 24);
    std::vector<s32> expected = {low, low, high, high};
    for (int pulse = 0; pulse < 7; ++pulse)
        for (s32 v : {low, low, low, low, high, high, high, high})
            expected.push_back(v);
    std::vector<s32> got;
    for (u64 n = 0; n < 60; ++n)
        got.push_back(sample_at(*image, 0, n));
    EXPECT_EQ(expected, got);

    ci::Options opts;
    // The suggested rate comes from the highest frequency, 2600 Hz, not from the averages used for
    // writing: 10400 Hz for a square wave and 83200 Hz for a sine, which gets eight times as many
    // samples.
    ci::modulation_identify(square, &opts);
    EXPECT_EQ(1, opts.channels);
    EXPECT_EQ(8, opts.bits_per_sample);
    EXPECT_EQ(u32(2600 * 2 * 2), opts.sample_frequency);
    ci::modulation_identify(ci::Modulation{ci::MODULATION_SINE, 1000, 1200, 1400, 2200, 2400, 2600}, &opts);
    EXPECT_EQ(u32(2600 * 16 * 2), opts.sample_frequency);
}

// The calls made to record_fill in order: -1 for the header, -2 for the trailer, otherwise the
// byte received. It is shared by the whole file because record_fill has no parameter to carry it,
// and must be cleared before a run.
std::vector<int> filler_calls;

// The markers are recognised by their address, not by what they point to, so they are tested
// before bytes[0] is read as tape data. The return value is the number of samples put into the
// buffer.
int record_fill(s16 *buffer, int length, u8 const *bytes)
{
    if (bytes == ci::LEGACY_HEADER_MARKER || bytes == ci::LEGACY_TRAILER_MARKER)
    {
        filler_calls.push_back(bytes == ci::LEGACY_HEADER_MARKER ? -1 : -2);
        buffer[0] = 1;
        return 1;
    }
    filler_calls.push_back(bytes[0]);
    // With no room for both samples the chunk yields none, so the buffer is not overrun.
    if (length < 2)
        return 0;
    // Each byte becomes a positive and a negative sample, 0x10 giving 0x1000 and -0x1000, so a
    // sample tells which chunk it came from.
    buffer[0] = s16(bytes[0] << 8);
    buffer[1] = s16(-(bytes[0] << 8));
    return 2;
}

TEST(CassetteImage, LegacyFillerTakesOneByteChunks)
{
    ci::LegacyWaveFiller const filler{record_fill, 0, 2, nullptr, 0, 1, 1};
    ci::Options opts;
    ASSERT_EQ(ci::ERR_NONE, ci::legacy_identify(&opts, &filler));
    EXPECT_EQ(1, opts.channels);
    EXPECT_EQ(16, opts.bits_per_sample);
    EXPECT_EQ(0u, opts.sample_frequency) << "0 stays 0";

    ci::ptr image = blank(1, 11025);
    // change puts the three bytes behind an image that already exists, so the filler can be run on
    // them directly, without a format being chosen.
    image->change(owned_stream(bytes{0x10, 0x20, 0x30}), &ci::wavfile_format, 0);
    filler_calls.clear();
    ASSERT_EQ(ci::ERR_NONE, image->legacy_construct(&filler));
    EXPECT_EQ((std::vector<int>{-1, 0x10, 0x20, 0x30, -2}), filler_calls);
    EXPECT_EQ(8u, image->sample_count()) << "header, three chunks of two, trailer";
    // Sample 0 is the header. Samples 1 and 2 belong to 0x10, 3 and 4 to 0x20, 5 and 6 to 0x30,
    // and sample 7 is the trailer.
    EXPECT_EQ(s32(0x1000) << 16, sample_at(*image, 0, 1));
    EXPECT_EQ(s32(-0x3000) * 65536, sample_at(*image, 0, 6));
}

TEST(WavCassette, ReadsTheChunksItKnows)
{
    // 16-bit stereo at 22050 Hz, 1000 frames, behind an unknown chunk of odd length.
    byte_writer data;
    // Frame i holds i * 10 on the left and its negative on the right, so frame 500 must read 5000
    // and -5000. Swapped channels or a wrong start of the data would show.
    for (int i = 0; i < 1000; ++i)
        data.le16(unsigned(i * 10)).le16(unsigned(-i * 10));
    byte_writer chunks;
    // No pad byte follows "abc": fmt begins right after it, at an odd offset. Files with the pad
    // are covered by OddChunksCarryTheirPadByte, and the reader has to cope with both layouts.
    chunks.text("LIST").le32(3).text("abc").append(fmt_chunk({1, 2, 22050, 16}).b);
    chunks.text("data").le32(u32(data.size())).append(data.b);
    ci::ptr image;
    ASSERT_EQ(ci::ERR_NONE, open_bytes(riff(chunks.b), image));
    EXPECT_EQ(2, image->channels());
    EXPECT_EQ(1000u, image->sample_count());
    EXPECT_EQ(22050u, image->sample_frequency());
    EXPECT_EQ(5000 * 65536, sample_at(*image, 0, 500));
    EXPECT_EQ(-5000 * 65536, sample_at(*image, 1, 500));

    // Only the 12-byte header: identified, options untouched at zero.
    ci::ptr bare = blank();
    // The file is swapped in with change because wavfile_identify is called directly here and
    // reads through an existing image.
    bare->change(owned_stream(riff({})), &ci::wavfile_format, ci::CASS_FLAG_READONLY);
    ci::Options opts;
    EXPECT_EQ(ci::ERR_NONE, wavfile_identify(bare.get(), &opts));
    EXPECT_EQ(0, opts.channels);
    EXPECT_EQ(0, opts.bits_per_sample);
    EXPECT_EQ(0u, opts.sample_frequency);

    // Unsigned 8-bit: 0x80 is silence.
    ASSERT_EQ(ci::ERR_NONE, open_bytes(wav_file({1, 1, 8000, 8}, bytes{0x80, 0xc0}), image));
    EXPECT_EQ(0, sample_at(*image, 0, 0));
    // 0xc0 lies 0x40 above the midpoint 0x80, and that difference lands in the top byte.
    EXPECT_EQ(0x40 << 24, sample_at(*image, 0, 1));
}

TEST(WavCassette, RefusesWhatItCannotRead)
{
    // Takes the length the data chunk claims separately from the bytes really present, so the two
    // can disagree. The RIFF size follows the real bytes.
    auto const fmt_data = [](wav_spec const &s, u32 data_length, std::size_t data_bytes)
    {
        byte_writer chunks = fmt_chunk(s);
        chunks.text("data").le32(data_length).fill(data_bytes);
        return riff(chunks.b);
    };
    // Both chunks are well formed and just their order is wrong: the samples come before the
    // format that describes them.
    byte_writer data_first;
    data_first.text("data").le32(2).le16(0).append(fmt_chunk({}).b);
    bytes past_end = fmt_data({}, 100, 10);
    // The body is 14 bytes, two short of the 16 that fmt_chunk writes.
    bytes short_fmt = riff(byte_writer().text("fmt ").le32(14).fill(14).b);
    bytes twice = riff(byte_writer().append(fmt_chunk({}).b).append(fmt_chunk({}).b).b);
    struct row
    {
        char const *what;
        bytes file;
    };
    // The rate row claims 1000 bytes per second where 16-bit mono at 44100 Hz needs 88200. The 4
    // GiB row claims 0xfffffff0 bytes starting at offset 44; a 32-bit sum of the two would wrap to
    // 28 and seem to fit the file.
    for (row const &r :
         {row{"24 bits", wav_file({1, 1, 44100, 24}, bytes(30))}, row{"data before fmt", riff(data_first.b)},
          row{"0 channels", wav_file({1, 0, 44100, 16, 0}, bytes(4))},
          row{"rate 0", wav_file({1, 1, 0, 16, 0}, bytes(4))}, row{"not PCM", wav_file({3, 1, 44100, 16}, bytes(4))},
          row{"bytes per second", wav_file({1, 1, 44100, 16, 1000}, bytes(4))},
          row{"a 4 GiB data chunk", fmt_data({}, 0xfffffff0u, 64)}, row{"a chunk past the end", past_end},
          row{"a short fmt", short_fmt}, row{"two fmt chunks", twice},
          row{"not RIFF", bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}}})
    {
        ci::ptr image;
        EXPECT_EQ(ci::ERR_INVALID_IMAGE, open_bytes(r.file, image)) << r.what;
        EXPECT_EQ(nullptr, image) << r.what;
    }
}

TEST(WavCassette, WritesSixteenBitSamples)
{
    ci::ptr image = blank(1, 8000, 0);
    s16 const samples[3] = {0x0100, -0x0200, 0x7fff};
    ASSERT_EQ(ci::ERR_NONE, image->put_samples(0, 0.0, 3.0 / 8000, 3, 2, samples, ci::WAVE_16BIT));
    // The image reports 8 bits because of its flags, yet the file expected below has 16-bit
    // samples: the writer does not follow this figure.
    ASSERT_EQ(8, image->get_info().bits_per_sample);
    bytes file;
    ASSERT_EQ(ci::ERR_NONE, image->save_to(file));
    byte_writer expected;
    // The 36 is 4 bytes for "WAVE", 24 for the fmt chunk and 8 for the data header; the 6 is three
    // samples of two bytes. 8000 frames of 2 bytes make 16000 bytes per second.
    expected.text("RIFF").le32(36 + 6).text("WAVE").text("fmt ").le32(16).le16(1).le16(1).le32(8000).le32(16000);
    expected.le16(2).le16(16).text("data").le32(6).le16(0x0100).le16(u16(-0x0200)).le16(0x7fff);
    EXPECT_EQ(expected.b, file);

    // What was written reads back the same.
    ci::ptr back;
    ASSERT_EQ(ci::ERR_NONE, open_bytes(file, back));
    EXPECT_EQ(3u, back->sample_count());
    EXPECT_EQ(-0x0200 * 65536, sample_at(*back, 0, 1));

    // Data that would not fit the 32-bit sizes is refused, not wrapped (one sample this far out
    // makes a tape of over 2^31 samples).
    ASSERT_EQ(ci::ERR_NONE, image->put_sample(0, 300000.0, 1.0 / 8000, 5));
    // 300000 seconds at 8000 Hz is 2.4e9 samples. At two bytes each that is 4.8e9 bytes, above the
    // 2^32 a size field can express.
    EXPECT_EQ(ci::ERR_UNSUPPORTED, image->save_to(file));
}

TEST(WavCassette, FilesMadeBySox)
{
    ZELK_REQUIRE_TOOL("sox");
    temp_folder tmp;
    struct row
    {
        char const *bits;
        ci::error expected;
        int channels;
    };
    // sox can write 24-bit files but the reader refuses them, so that row expects no image and
    // ends at the check below.
    for (row const &r : {row{"16", ci::ERR_NONE, 2}, row{"8", ci::ERR_NONE, 2}, row{"24", ci::ERR_INVALID_IMAGE, 0}})
    {
        std::string const path = tmp / (std::string("tone") + r.bits + ".wav");
        command_result const made = run_command("sox -n -r 22050 -c 2 -b " + std::string(r.bits) + " " +
                                                shell_quote(path) + " synth 0.5 sine 1000 2>&1");
        ASSERT_EQ(0, made.status) << made.out;
        ci::ptr image;
        ASSERT_EQ(r.expected, open_bytes(file_bytes(path), image)) << r.bits;
        if (!image)
            continue;
        EXPECT_EQ(r.channels, image->channels());
        EXPECT_EQ(22050u, image->sample_frequency());
        // Half a second at 22050 Hz is 11025. The count is per channel, so stereo does not double
        // it.
        EXPECT_EQ(11025u, image->sample_count());
        // The depth in get_info follows the open flags, so the file's own depth is obtained by
        // running the identification again on the loaded image.
        ci::Options opts;
        EXPECT_EQ(ci::ERR_NONE, wavfile_identify(image.get(), &opts));
        EXPECT_EQ(std::atoi(r.bits), opts.bits_per_sample);
        // A 1 kHz sine at 22050 Hz: a quarter period (5.5 samples) in, near the peak.
        EXPECT_GT(sample_at(*image, 0, 5), 0x50000000) << r.bits;
    }
}

TEST(WavCassette, OddChunksCarryTheirPadByte)
{
    ZELK_REQUIRE_TOOL("sox");
    ZELK_REQUIRE_TOOL("soxi");
    temp_folder tmp;
    // The length is given in samples so that it is exact: at one byte per sample, 1001 samples
    // make a data chunk of odd length. -D turns dithering off, so the sample values are
    // repeatable.
    auto const sox_tape = [&](std::string const &name, int samples)
    {
        std::string const path = tmp / name;
        command_result const made = run_command("sox -r 8000 -n -D -b 8 -c 1 " + shell_quote(path) + " synth " +
                                                std::to_string(samples) + "s sine 440 vol 0.5 2>&1");
        EXPECT_EQ(0, made.status) << made.out;
        return path;
    };
    // An odd LIST chunk and its pad before sox's "data", the RIFF size grown to match.
    byte_writer listed{file_bytes(sox_tape("even.wav", 1000))};
    // The chunk length is 7, for "INFOabc". The zero after it is the pad, which the length does
    // not count, so the chunk takes 16 bytes in the file.
    bytes const list = byte_writer().text("LIST").le32(7).text("INFOabc").u8v(0).b;
    // Offset 36 is the end of the 12-byte RIFF header and the 24-byte fmt chunk, where "data"
    // begins.
    listed.b.insert(listed.b.begin() + 36, list.begin(), list.end());
    // The RIFF size sits at offset 4 and does not count the first 8 bytes of the file.
    listed.put_le32(4, u32(listed.size() - 8));
    write_file(tmp / "listed.wav", std::string(listed.b.begin(), listed.b.end()));

    for (char const *name : {"odd.wav", "even.wav", "listed.wav"})
    {
        std::string const path = tmp / name;
        // Only "odd.wav" starts with an o. The other two files were written before the loop.
        if (name[0] == 'o')
            sox_tape(name, 1001);
        // sox reads the file back: its sample count and its unsigned bytes are what must load.
        command_result const count = run_command("soxi -s " + shell_quote(path));
        ASSERT_EQ(0, count.status) << name;
        std::string const raw = tmp / "samples.raw";
        ASSERT_EQ(0, run_command("sox " + shell_quote(path) + " -t raw -e unsigned -b 8 " + shell_quote(raw)).status);
        // One unsigned byte per sample, so the size of the raw file is also the sample count,
        // checked against soxi on the next line.
        bytes const expected = file_bytes(raw);
        ASSERT_EQ(u64(std::stoul(count.out)), expected.size()) << name;

        ci::ptr image;
        ASSERT_EQ(ci::ERR_NONE, open_bytes(file_bytes(path), image)) << name;
        // A pad byte taken for sound would make this 1002 instead of 1001 for "odd.wav".
        ASSERT_EQ(expected.size(), image->sample_count()) << name;
        // Subtracting 128 centres the unsigned byte on zero, and the shift moves it to the top
        // byte: 0x40 becomes -64 and is stored as 0xc0000000. The detour through u32 keeps the
        // shift off a negative number.
        for (std::size_t n = 0; n < expected.size(); ++n)
            ASSERT_EQ(s32(u32(expected[n] - 128) << 24), sample_at(*image, 0, n)) << name << " sample " << n;
    }
}

} // namespace
