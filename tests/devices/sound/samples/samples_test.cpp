// The samples device: loading over the sample path (folders and zips), every reader's warning,
// playback arithmetic, channel checks and saved states.
#include "devices/sound/samples/samples.h"

#include "emu/emucore.h"
#include "emu/save.h"
#include "emu/sound.h"
#include "emu/speaker.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"
#include "tests/support/fataltext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Puts the low byte first whatever the host's byte order. The initializer list fixes the length at
// four, so zero bytes stay in the string: le32(16) is 10 00 00 00.
std::string le32(u32 v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The two-byte form of le32. Signed sample values are cast to u16 by the caller, which keeps their
// bit pattern.
std::string le16(u16 v)
{
    return std::string{char(v), char(v >> 8)};
}

// Builds a fmt chunk whose length field always agrees with its body, so a following chunk starts
// where a reader expects it. The fields take 16 bytes; resize() cuts or zero-pads them to the
// length asked for. A length of 14 therefore drops the bits-per-sample field at the end.
std::string fmt_chunk(u16 format, u16 channels, u32 rate, u16 bits, u32 length = 16)
{
    // For mono 16-bit at 22050 Hz the byte rate is 22050 * 1 * 16 / 8 = 44100 and the block size
    // is 2.
    std::string body = le16(format) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                       le16(u16(channels * bits / 8)) + le16(bits);
    body.resize(length < 16 ? length : length, '\0');
    return "fmt " + le32(length) + body;
}

// A size of 0 means "work it out": the chunks plus the 4 bytes of "WAVE", since the RIFF size
// leaves out its own 8-byte header.
std::string riff(std::string const &chunks, u32 size = 0)
{
    return "RIFF" + le32(size ? size : u32(chunks.size() + 4)) + "WAVE" + chunks;
}

// A length of 0 selects the real byte count, so a non-empty chunk can't be made to claim zero
// bytes; the empty-data case passes no bytes at all. No pad byte follows an odd length.
std::string data_chunk(std::string const &bytes, u32 length = 0)
{
    return "data" + le32(length ? length : u32(bytes.size())) + bytes;
}

// Copies the bytes as they lie, so the little-endian words from the tools compare correctly only
// on a little-endian host. An odd last byte is dropped.
std::vector<s16> s16_of(std::string const &bytes)
{
    std::vector<s16> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

// A machine with a samples device ":samples" of two channels over the names given, with
// "samplepath" at the test's folder.
struct samples_machine
{
    // Loading happens inside this constructor, so the sample files must be written and the output
    // capture opened before it runs. The path is captured by reference and may be a temporary,
    // which lives until the constructor returns. The device tag and the count of two channels
    // appear in the fatal messages and save names the tests expect.
    samples_machine(char const *const *names, std::string const &path, bool enabled = true, bool routed = false)
        : rig(
              [names, routed](machine_config &config, rig_state &)
              {
                  auto &samples = dynamic_cast<samples_device &>(*config.device_add("samples", SAMPLES, 0));
                  samples.set_channel_count(2).set_sample_names(names);
                  // Without a route the device stands alone and tests pull its channel streams by
                  // hand; the route is for the test of the speaker's rate.
                  if (routed)
                  {
                      samples.add_route(ALL_OUTPUTS, "mono", 1.0);
                      config.device_add("mono", SPEAKER, 0);
                  }
              }),
          machine(driver_rigplain,
                  [&path, enabled](emu_options &options)
                  {
                      options.set_value("samplepath", path, 151);
                      options.set_value("samples", enabled ? 1 : 0, 151);
                  })
    {
        machine.start_all_devices();
        // Starting the devices doesn't send the reset notification, so it is sent by hand.
        machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
    }

    samples_device &samples() { return machine.device<samples_device>("samples"); }

    // Members are built in the order declared, so the rig exists before the machine is made and is
    // destroyed after it.
    rig_configuration rig;
    test_machine machine;
};

class SamplesTest : public TempDirTest
{
protected:
    // Creates missing parent folders, so a name such as "floppy/b.wav" also makes its set's
    // folder. Call it before building the machine that is to load the file.
    std::string put(std::string const &name, std::string const &bytes)
    {
        std::filesystem::path const path = m_tmp.path() / name;
        std::filesystem::create_directories(path.parent_path());
        write_file(path.string(), bytes);
        return path.string();
    }
    std::string path() const { return m_tmp.str(); }
};

TEST_F(SamplesTest, HandMadeWavFilesGiveTheirWarnings)
{
    std::string const pcm = fmt_chunk(1, 1, 22050, 16);
    // Each case stops the reader at a different stage. "cut" ends after two of the four size
    // bytes, hence offset 6; "cutform" ends at 4 + 4 + 2 = 10. In "hugechunk" the length
    // 0xfffffff8 plus an 8-byte chunk header is 2^32, which would wrap to 0 in 32 bits.
    // "oversized" claims nearly 4 GB but holds 2000 bytes, so it yields 1000 values and no
    // warning.
    struct
    {
        // Serves as sample name, file name without extension and label on failure.
        char const *what;
        std::string bytes;
        char const *warning; // %s: the file's name
        // Count of 16-bit values expected after decoding; 0 for each file that is refused.
        std::size_t values;
    } const cases[] = {
        {"empty", "", "Unable to read %s, 0-byte file?\n", 0},
        {"foreign", "OggS0000", "Unable to read %s, corrupt file?\n", 0},
        {"cut", std::string("RIFF\x10\x00", 6), "Unexpected size offset 6 (%s)\n", 0},
        {"cutform", "RIFF" + le32(100) + "WA", "Unexpected WAVE offset 10 (%s)\n", 0},
        {"form", "RIFF" + le32(100) + "WAVX" + pcm, "Could not find WAVE header (%s)\n", 0},
        {"nofmt", riff(data_chunk("abcd")), "Could not find fmt tag (%s)\n", 0},
        {"nodata", riff(pcm + "LIST" + le32(4) + "INFO"), "Could not find data tag (%s)\n", 0},
        {"list", riff("LIST" + le32(4) + "INFO" + pcm + data_chunk(std::string("\x01\x00\x02\x00", 4))), "", 2},
        {"hugechunk", riff("JUNK" + le32(0xfffffff8) + pcm + data_chunk("ab")), "Could not find fmt tag (%s)\n", 0},
        {"shortfmt", riff(fmt_chunk(1, 1, 22050, 16, 14) + data_chunk("ab")),
         "unsupported fmt chunk length 14 - at least 16 bytes are needed (%s)\n", 0},
        {"float", riff(fmt_chunk(3, 1, 22050, 32) + data_chunk("abcd")),
         "unsupported format 3 - only PCM is supported (%s)\n", 0},
        {"extensible", riff(fmt_chunk(65534, 1, 22050, 16) + data_chunk("abcd")),
         "unsupported format 65534 - only PCM is supported (%s)\n", 0},
        {"stereo", riff(fmt_chunk(1, 2, 22050, 16) + data_chunk("abcd")),
         "unsupported number of channels 2 - only mono is supported (%s)\n", 0},
        {"deep", riff(fmt_chunk(1, 1, 22050, 24) + data_chunk("abcdef")),
         "unsupported bits/sample 24 - only 8 and 16 are supported (%s)\n", 0},
        {"zerodata", riff(pcm + data_chunk("", 0)), "empty data block (%s)\n", 0},
        {"oversized", riff(pcm + "data" + le32(0xffffffff) + std::string(2000, '\x01')), "", 1000},
    };
    // list holds pointers into the strings of names, so names must be complete before the second
    // loop takes them: a later growth could move the strings. Clearing both lets the test run
    // again in one process.
    static std::vector<std::string> names;
    static std::vector<char const *> list;
    names.clear();
    list.clear();
    for (auto const &c : cases)
    {
        put(std::string("rigplain/") + c.what + ".wav", c.bytes);
        names.emplace_back(c.what);
    }
    for (std::string const &name : names)
        list.push_back(name.c_str());
    // The name list has no count; a null pointer ends it.
    list.push_back(nullptr);

    // Opened before the machine is built, because the warnings come out during its construction.
    output_capture capture;
    samples_machine m(list.data(), path());
    // Warnings are compared as one text, which also checks that files are read in list order and
    // that the accepted ones add nothing.
    std::string expected;
    for (auto const &c : cases)
    {
        std::string warning = c.warning;
        if (auto const at = warning.find("%s"); at != std::string::npos)
            warning.replace(at, 2, std::string("rigplain/") + c.what + ".wav");
        expected += warning;
    }
    EXPECT_EQ(capture.warnings(), expected);
    auto const &set = m.samples().sample_set();
    // A refused file still keeps its slot, with empty data, so sample numbers match positions in
    // the name list.
    ASSERT_EQ(set.size(), std::size(cases));
    for (std::size_t i = 0; i < set.size(); ++i)
        EXPECT_EQ(set[i].data.size(), cases[i].values) << cases[i].what;
    // Slot 7 is "list": the unknown LIST chunk ahead of fmt is skipped and the bytes 01 00 02 00
    // become 1 and 2.
    EXPECT_EQ(set[7].data, (std::vector<s16>{1, 2}));
    EXPECT_EQ(set[7].frequency, 22050U);
}

TEST_F(SamplesTest, EightBitValuesAreCentred)
{
    put("rigplain/byte.wav", riff(fmt_chunk(1, 1, 8000, 8) + data_chunk(std::string("\x80\xff\x00\x01", 4))));
    static char const *const names[] = {"byte", nullptr};
    samples_machine m(names, path());
    // Each byte becomes (b - 128) * 256: 0x80 gives 0, 0xff gives 127 * 256 = 32512, 0x00 gives
    // -32768 and 0x01 gives -32512.
    EXPECT_EQ(m.samples().sample_set().at(0).data, (std::vector<s16>{0, 32512, -32768, -32512}));

    // Played at its own rate into a 48 kHz stream: 0 then 32512 / 32768.
    m.samples().start(0, 0);
    read_stream_view const view = m.samples().channel_stream(0)->update_view(
        m.machine.machine().time(), m.machine.machine().time() + attotime::from_msec(1));
    EXPECT_EQ(view.get(0), 0.0f);
}

TEST_F(SamplesTest, SoxAndFlacFixturesLoadFromFoldersAndZips)
{
    // Unless all three tools are there, the test returns before it checks anything.
    if (!require_tool("sox") || !require_tool("flac") || !require_tool("zip"))
        return;
    std::string const dir = path();
    std::filesystem::create_directories(m_tmp.path() / "rigplain");
    std::filesystem::create_directories(m_tmp.path() / "zipped");
    // Runs a command in the test folder. ASSERT_EQ leaves only the lambda, so a failed command is
    // recorded and the test carries on with the next one.
    auto sh = [&](std::string const &command)
    {
        command_result const r = run_command("cd " + shell_quote(dir) + " && " + command);
        ASSERT_EQ(r.status, 0) << command;
    };
    // 0.05 s at 22050 Hz is 1102.5 samples, which sox makes 1103, the size checked below.
    char const *const tone = " synth 0.05 sine 440 vol 0.5";
    sh(std::string("sox -n -r 22050 -b 8 -e unsigned-integer -c 1 rigplain/u8.wav") + tone);
    sh(std::string("sox -n -r 22050 -b 16 -c 1 rigplain/s16.wav") + tone);
    sh(std::string("sox -n -r 22050 -b 16 -c 1 rigplain/soxflac.flac") + tone);
    sh(std::string("sox -n -r 22050 -b 16 -c 2 rigplain/stereo.wav") + tone);
    sh(std::string("sox -n -r 22050 -e floating-point -b 32 -c 1 rigplain/float.wav") + tone);
    // wavpcm forces the plain PCM header, so this file fails on its depth. The next one, written
    // without it, gets the extensible header and fails on format 65534 before its depth matters.
    sh(std::string("sox -n -r 22050 -b 24 -c 1 -t wavpcm rigplain/pcm24.wav") + tone);
    sh(std::string("sox -n -r 22050 -b 24 -c 1 rigplain/ext24.wav") + tone);
    sh(std::string("sox -n -r 22050 -b 16 -c 1 -t s16 raw.s16") + tone);
    // A block size of 65535 is more than the 1103 samples, so the whole tone sits in one frame.
    // --lax permits a block this large.
    sh("flac -s --force-raw-format --endian=little --sign=signed --channels=1 --bps=16 --sample-rate=22050 "
       "--lax -b 65535 -o rigplain/big.flac raw.s16");
    // With both ends piped, flac neither knows the total beforehand nor can seek back to fill it
    // in, so the header keeps a sample count of 0.
    sh("cat raw.s16 | flac -s --force-raw-format --endian=little --sign=signed --channels=1 --bps=16 "
       "--sample-rate=22050 -c - > rigplain/piped.flac");
    // The loose copy is removed, so "inzip" can be found only inside rigplain.zip.
    sh("cp rigplain/s16.wav zipped/inzip.wav && cd zipped && zip -q ../rigplain.zip inzip.wav && cd .. && "
       "rm -r zipped");
    sh(std::string("sox -n -r 22050 -b 16 -c 2 rigplain/stereoflac.flac") + tone);
    sh(std::string("sox -n -r 22050 -b 24 -c 1 rigplain/deepflac.flac") + tone);
    // STREAMINFO's 36-bit total at bytes 21 (low nibble) to 25: 2^30, and 2^36 - 1; and a file
    // cut in the middle of its frames.
    std::string const flac = read_file(dir + "/rigplain/big.flac");
    // Keeps the patched header bytes and the cut at half size inside the file.
    ASSERT_GT(flac.size(), 1000U);
    // Only the low nibble of byte 21 belongs to the total; the high nibble is part of the sample
    // depth and is kept. For 2^30 the nibble is 0 and the next bytes are 40 00 00 00; for 2^36 - 1
    // the nibble is f and the rest are ff.
    auto with_total = [&flac](u64 total)
    {
        std::string patched = flac;
        patched[21] = char((patched[21] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            patched[22 + i] = char(total >> (24 - 8 * i));
        return patched;
    };
    write_file(dir + "/rigplain/claims30.flac", with_total(u64(1) << 30));
    write_file(dir + "/rigplain/claims36.flac", with_total((u64(1) << 36) - 1));
    write_file(dir + "/rigplain/cutflac.flac", flac.substr(0, flac.size() / 2));

    // Reference decoding by sox to headerless 16-bit words. It also widens the 8-bit file, so that
    // one is compared in the device's own 16-bit scale.
    auto expected = [&](char const *file)
    {
        std::string const raw = run_command("cd " + shell_quote(dir) + " && sox " + file + " -t s16 -").out;
        return s16_of(raw);
    };
    auto flac_expected = [&](char const *file)
    {
        std::string const raw = run_command("cd " + shell_quote(dir) +
                                            " && flac -s -d -c --force-raw-format "
                                            "--endian=little --sign=signed " +
                                            file)
                                    .out;
        return s16_of(raw);
    };

    static char const *const names[] = {"u8",       "s16",      "soxflac", "stereo", "float",      "pcm24",
                                        "ext24",    "big",      "piped",   "inzip",  "stereoflac", "deepflac",
                                        "claims30", "claims36", "cutflac", nullptr};
    output_capture capture;
    samples_machine m(names, dir);
    auto const &set = m.samples().sample_set();
    ASSERT_EQ(set.size(), 15U);
    EXPECT_EQ(set[0].data, expected("rigplain/u8.wav"));
    EXPECT_EQ(set[0].frequency, 22050U);
    EXPECT_EQ(set[1].data, expected("rigplain/s16.wav"));
    EXPECT_EQ(set[2].data, flac_expected("rigplain/soxflac.flac"));
    EXPECT_EQ(set[2].data.size(), 1103U);
    EXPECT_TRUE(set[3].data.empty());
    EXPECT_TRUE(set[4].data.empty());
    EXPECT_TRUE(set[5].data.empty());
    EXPECT_TRUE(set[6].data.empty());
    EXPECT_EQ(set[7].data, flac_expected("rigplain/big.flac"));
    EXPECT_TRUE(set[8].data.empty());
    EXPECT_EQ(set[9].data, expected("rigplain/s16.wav")) << "from rigplain.zip";
    // Refused without a word: other channel counts and depths.
    EXPECT_TRUE(set[10].data.empty());
    EXPECT_TRUE(set[11].data.empty());
    EXPECT_TRUE(set[12].data.empty());
    EXPECT_TRUE(set[13].data.empty());
    // A cut file fills what it can, inside the size its header gave.
    EXPECT_EQ(set[14].data.size(), set[7].data.size());
    // Lists only the refusals that speak, in load order. The zip member, the two quiet FLAC
    // refusals and the cut FLAC add no line.
    EXPECT_EQ(capture.warnings(), "unsupported number of channels 2 - only mono is supported (rigplain/stereo.wav)\n"
                                  "unsupported format 3 - only PCM is supported (rigplain/float.wav)\n"
                                  "unsupported bits/sample 24 - only 8 and 16 are supported (rigplain/pcm24.wav)\n"
                                  "unsupported format 65534 - only PCM is supported (rigplain/ext24.wav)\n"
                                  "invalid FLAC sample count 0 (rigplain/piped.flac)\n"
                                  "invalid FLAC sample count 1073741824 (rigplain/claims30.flac)\n"
                                  "invalid FLAC sample count 68719476735 (rigplain/claims36.flac)\n");
}

TEST_F(SamplesTest, SharedSetOrderAndMissingSamples)
{
    // A single value per file is enough: the rate acts as a marker that shows which folder the
    // sample came from.
    auto wav = [](u32 rate) { return riff(fmt_chunk(1, 1, rate, 16) + data_chunk(std::string("\x01\x00", 2))); };
    // "a": the shared FLAC would come before the system's WAV; here only WAVs, so the system's.
    put("rigplain/a.wav", wav(1001));
    put("floppy/a.wav", wav(1002));
    put("floppy/b.wav", wav(1003));
    // The leading asterisk names a shared set to search and takes no sample slot, so "a" is sample
    // 0 and the set has three entries. "b" is absent from rigplain and falls back to floppy, hence
    // 1003.
    static char const *const names[] = {"*floppy", "a", "b", "missing", nullptr};
    samples_machine m(names, path());
    auto const &set = m.samples().sample_set();
    ASSERT_EQ(set.size(), 3U);
    EXPECT_EQ(set[0].frequency, 1001U);
    EXPECT_EQ(set[1].frequency, 1003U);
    EXPECT_TRUE(set[2].data.empty());
    EXPECT_EQ(
        m.machine.log(),
        std::vector<std::string>{"[:samples] Error opening sample 'missing' (generic:2 No such file or directory)\n"});
    // Sample 2 is a valid number with no data, so starting it is quietly ignored, unlike the
    // numbers out of range below.
    m.samples().start(0, 2);
    EXPECT_EQ(m.samples().source_num(0), -1);
    EXPECT_FALSE(m.samples().playing(0));

    // Channels are 0 and 1, so 2 is the first bad one; the message gives the count, not the
    // highest number. The same holds for sample 3 of three.
    EXPECT_EQ(fatal_text([&] { m.samples().start(2, 0); }),
              "Samples device ':samples' attempted to use nonexistent channel 2 (2 max)\n");
    EXPECT_EQ(fatal_text([&] { m.samples().start(0, 3); }),
              "Samples device ':samples' attempted to start nonexistent sample 3 (3 max)\n");
    EXPECT_EQ(fatal_text([&] { m.samples().set_volume(9, 1.0f); }),
              "Samples device ':samples' attempted to use nonexistent channel 9 (2 max)\n");
}

TEST_F(SamplesTest, SamplesOffLoadsNothingAndPlaysNothing)
{
    // The file is there and valid, so an empty set can only come from the option.
    put("rigplain/a.wav", riff(fmt_chunk(1, 1, 8000, 16) + data_chunk(std::string("\x01\x00", 2))));
    static char const *const names[] = {"a", nullptr};
    samples_machine m(names, path(), false);
    EXPECT_TRUE(m.samples().sample_set().empty());
    // Sample 0 doesn't exist in the empty set, yet with samples off this is no fatal error.
    m.samples().start(0, 0);
    EXPECT_FALSE(m.samples().playing(0));
}

TEST_F(SamplesTest, PlaybackArithmetic)
{
    // No files are needed: the test feeds its own values through start_raw().
    static char const *const names[] = {nullptr};
    samples_machine m(names, path());
    samples_device &samples = m.samples();
    sound_stream &stream = *samples.channel_stream(0);
    attotime now = m.machine.machine().time();
    // Pulls the next count outputs and moves now to their end. Each call continues exactly where
    // the last one stopped, so the order of the blocks below matters.
    auto block = [&](int count)
    {
        attotime const end = now + attotime(0, count * stream.output(0).buffer().sample_period_attoseconds());
        read_stream_view const view = stream.update_view(now, end);
        now = end;
        std::vector<float> values;
        for (int i = 0; i < count; ++i)
            values.push_back(view.get(i));
        return values;
    };

    // Half speed: the second value interpolates toward the value two ahead.
    static s16 const ramp[] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
    samples.start_raw(0, ramp, 8, 24000, true);
    // The step is 24000 / 48000 = 0.5, so the positions are 0, 0.5, 1 and 1.5. At 0.5 the output
    // is 0 + 0.5 * (2000 - 0) = 1000, not the 500 that the direct neighbour would give; at 1.5 it
    // is 1000 + 0.5 * (3000 - 1000) = 2000.
    std::vector<float> const half = block(4);
    EXPECT_EQ(half[0], 0.0f);
    EXPECT_EQ(half[1], float(1000.0 / 32768.0));
    EXPECT_EQ(half[2], float(1000.0 / 32768.0));
    EXPECT_EQ(half[3], float(2000.0 / 32768.0));

    // A one-shot ending mid-block leaves zeros and stops.
    samples.start_raw(0, ramp, 8, 48000, false);
    // At step 1 the eight values fill outputs 0 to 7, leaving four outputs of silence.
    std::vector<float> const once = block(12);
    EXPECT_EQ(once[7], float(7000.0 / 32768.0) * 1.0f);
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(once[i], 0.0f) << i;
    EXPECT_FALSE(samples.playing(0));

    // Twice the frequency ends in half the time; the base frequency stays.
    samples.start_raw(0, ramp, 8, 48000, false);
    samples.set_frequency(0, 96000);
    EXPECT_EQ(samples.base_frequency(0), 48000U);
    // At step 2 the outputs are values 0, 2, 4 and 6, so output 3 is 6000 and the sound is over at
    // output 4.
    std::vector<float> const fast = block(6);
    EXPECT_EQ(fast[3], float(6000.0 / 32768.0));
    EXPECT_EQ(fast[4], 0.0f);

    // Loops whose step passes their length stay inside, even at 2^32 - 1 Hz over one value.
    samples.start_raw(0, ramp, 3, 48000 * 7 + 1000, true);
    block(480);
    EXPECT_LT(samples.position(0), 3.0);
    static s16 const one[] = {1234};
    samples.start_raw(0, one, 1, 0xffffffff, true);
    std::vector<float> const fastest = block(960);
    // With one value, both ends of the interpolation are that value, so the output is exact at any
    // fraction.
    EXPECT_EQ(fastest[959], float(1234.0 / 32768.0));
    EXPECT_LT(samples.position(0), 1.0);
}

TEST_F(SamplesTest, ChannelRunsAtTheSpeakerRate)
{
    // 44100 bytes are 22050 values, one second of sound, so the sample is still playing after the
    // 20 ms run.
    put("rigplain/slow.wav", riff(fmt_chunk(1, 1, 22050, 16) + data_chunk(std::string(44100, '\x01'))));
    static char const *const names[] = {"slow", nullptr};
    samples_machine m(names, path(), true, true);
    m.samples().start(0, 0);
    m.machine.run_until(attotime::from_msec(20));
    EXPECT_EQ(m.samples().channel_stream(0)->current_sample_rate(), 48000U);
    // 22050 / 48000 = 0.459375 per output sample.
    double const step = 22050.0 / 48000.0;
    EXPECT_EQ(step, 0.459375);
    double const pos = m.samples().position(0);
    // The position advances by one step per output, so it must be a multiple of the step. A stream
    // running at the sample's own rate would move by whole values and fail here.
    EXPECT_NEAR(std::fmod(pos, step), 0.0, 1e-9);
    EXPECT_GT(pos, 400 * step);
}

TEST_F(SamplesTest, SavedPositionsAreCheckedAndLengthsBounded)
{
    static char const *const names[] = {nullptr};
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), -1.0, std::numeric_limits<double>::infinity()})
    {
        samples_machine m(names, path());
        save_manager &save = m.machine.machine().save();
        // Closing registration fixes the set of entries, so body_size() and the offsets found
        // below stay true.
        save.allow_registration(false);
        std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
        ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
        // Entries lie one after another behind the header in the order of entries(), so adding up
        // the sizes before the wanted one gives its byte offset.
        std::size_t offset = STATE_HEADER_SIZE;
        for (auto const &entry : save.entries())
        {
            if (entry->name() == "Samples/:samples/1/chan.pos")
                break;
            offset += entry->statesize();
        }
        // If the name were not found, the sum would run to the end of the buffer; this stops the
        // test before it writes there.
        ASSERT_LT(offset, state.size());
        std::vector<u8> const before = state;
        std::memcpy(state.data() + offset, &bad, sizeof(bad));
        // Drops the start-up lines, so that the refusal is compared alone.
        m.machine.clear_log();
        EXPECT_EQ(save.read_buffer(state.data(), state.size()), STATERR_INVALID_HEADER);
        EXPECT_EQ(m.machine.log(), std::vector<std::string>{"State load refused: Samples device ':samples': invalid "
                                                            "position of channel 1 in saved state\n"});
        // Saving again must give the original bytes: a refused load leaves no entry changed, not
        // even those ahead of the bad one.
        std::vector<u8> after(state.size());
        ASSERT_EQ(save.write_buffer(after.data(), after.size()), STATERR_NONE);
        EXPECT_EQ(after, before);
    }

    // A raw channel loaded with a longer length keeps to its own buffer.
    samples_machine m(names, path());
    save_manager &save = m.machine.machine().save();
    save.allow_registration(false);
    static s16 const three[] = {1, 2, 3};
    m.samples().start_raw(0, three, 3, 48000, true);
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
    std::size_t offset = STATE_HEADER_SIZE;
    for (auto const &entry : save.entries())
    {
        if (entry->name() == "Samples/:samples/0/chan.source_len")
            break;
        offset += entry->statesize();
    }
    // The length is patched for channel 0, which is looping over three values. Unlike a bad
    // position, it doesn't make the load fail; the bound is applied afterwards.
    u32 const huge = 1'000'000;
    std::memcpy(state.data() + offset, &huge, sizeof(huge));
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    // What the machine's own post-load pass does for every device.
    m.samples().post_load();
    m.machine.run_until(attotime::from_msec(100));
    // 100 ms at 48000 Hz is 4800 values. With the length left at a million the position would have
    // run far past 3.
    EXPECT_LT(m.samples().position(0), 3.0);
}

} // namespace

namespace
{

// A samples device into a centred speaker, with the registration closed the way the machine's
// start closes it.
struct playing_machine
{
    // Two machines built here get the same save layout, which lets a state written by one be read
    // by the other. The order of the calls in the body matters: registration closes last, after
    // all entries have been made.
    playing_machine(std::string const &path)
        : rig(
              [](machine_config &config, rig_state &)
              {
                  static char const *const names[] = {"loop", nullptr};
                  auto &samples = dynamic_cast<samples_device &>(*config.device_add("samples", SAMPLES, 0));
                  samples.set_channel_count(2).set_sample_names(names);
                  samples.add_route(ALL_OUTPUTS, "mono", 0.4);
                  dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
              }),
          machine(driver_rigplain, [&path](emu_options &options) { options.set_value("samplepath", path, 151); })
    {
        machine.start_all_devices();
        machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
        machine.run_until(attotime::zero); // the run's own timer, before the layout closes
        machine.machine().save().allow_registration(false);
    }

    // Declared before the machine so that it is built first and destroyed last.
    rig_configuration rig;
    test_machine machine;
};

TEST_F(SamplesTest, StateRoundTripIntoAFreshMachineResumesTheSound)
{
    std::string data;
    // 3001 values at 22050 Hz last about 136 ms, so the loop wraps between 60 ms and 200 ms,
    // inside the stretch being compared.
    for (int i = 0; i < 3001; ++i)
        data += le16(u16(s16(8000.0 * std::sin(double(i) * 0.05))));
    put("rigplain/loop.wav", riff(fmt_chunk(1, 1, 22050, 16) + data_chunk(data)));

    playing_machine first(path());
    samples_device &a = first.machine.device<samples_device>("samples");
    a.start(0, 0, true);
    first.machine.run_until(attotime::from_msec(60));
    save_manager &save = first.machine.machine().save();
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
    // Drops the first 60 ms, so that the recording starts at the moment of the saved state.
    first.machine.osd().audio.clear();
    first.machine.run_until(attotime::from_msec(200));
    std::vector<s16> const uninterrupted = first.machine.osd().audio;

    // This machine never starts the sound itself; whatever plays comes from the loaded state.
    playing_machine second(path());
    ASSERT_EQ(second.machine.machine().save().read_buffer(state.data(), state.size()), STATERR_NONE);
    // What the machine's post-load pass does.
    for (device_t &device : device_enumerator(second.machine.root()))
        device.post_load();
    EXPECT_EQ(second.machine.device<samples_device>("samples").source_num(0), 0);
    second.machine.run_until(attotime::from_msec(200));
    std::vector<s16> const resumed = second.machine.osd().audio;

    ASSERT_EQ(resumed.size(), uninterrupted.size());
    // From 60 ms to 200 ms there are seven updates of 20 ms, each 960 stereo pairs at 48000 Hz.
    // The second machine reaches this size only because the state also restored its time; from
    // zero it would have recorded 200 ms.
    ASSERT_EQ(resumed.size(), 7U * 960 * 2);
    // The rings are not saved: the first update after the load may differ, the rest may not.
    std::vector<s16> const tail_a(uninterrupted.begin() + 1920, uninterrupted.end());
    std::vector<s16> const tail_b(resumed.begin() + 1920, resumed.end());
    EXPECT_EQ(tail_a, tail_b);
    s16 peak = 0;
    for (s16 v : uninterrupted)
        peak = std::max<s16>(peak, s16(std::abs(v)));
    // Guards against two silent recordings comparing equal. The source peaks near 8000 and the
    // route's gain of 0.4 brings that to about 3200.
    EXPECT_GT(peak, 1000);
    EXPECT_LT(peak, 32767) << "below full scale: the compressor stays out of it";
}

} // namespace
