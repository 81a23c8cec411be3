// The YMZ770 and YMZ774 over ROMs laid out by ymz_rom_builder, their outputs pulled sample by
// sample from the chip's own stream: mixing arithmetic, registers, sequences, phrase ends and
// loops against mpg123, the bounds of hostile ROMs, saved states, and the YMZ774's additions.
#include "devices/sound/ymz770/ymz770.h"

#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/save.h"
#include "emu/sound.h"

#include "tests/support/pcmrule.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace zelk::test;

struct ymz770_test_access
{
    static ymz770_device::ymz_channel &channel(ymz770_device &d, int i) { return d.m_channels[i]; }
    static ymz770_device::ymz_sequence &sequence(ymz770_device &d, int i) { return d.m_sequences[i]; }
    static ymz770_device::ymz_sqc &sqc(ymz770_device &d, int i) { return d.m_sqcs[i]; }
    static sound_stream &stream(ymz770_device &d) { return *d.m_output_stream; }
    static u8 globals(ymz770_device &d, int which)
    {
        u8 const values[] = {d.m_mute, d.m_vlma, d.m_bsl, d.m_cpl};
        return values[which];
    }
    static u32 bank(ymz774_device &d) { return d.m_reg_bank; }
};

using ymz = ymz770_test_access;

namespace
{

// A machine with the chip ":ymz" over a sound ROM of the given bytes.
struct ymz_machine
{
    ymz_machine(std::vector<u8> const &rom, device_type type = YMZ770)
        : rig([t = &type](machine_config &config, rig_state &) { config.device_add("ymz", *t, 16'384'000); }),
          machine(driver_rigplain)
    {
        memory_region *const region =
            machine.machine().memory().region_alloc(":ymz", u32(rom.size()), 1, endianness_t::little);
        if (!rom.empty())
            std::memcpy(region->base(), rom.data(), rom.size());
        chip().resolve_post_map(); // finds the region, as the machine's start does
        machine.start_all_devices();
        machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
        now = machine.machine().time();
    }

    ymz770_device &chip() { return machine.device<ymz770_device>("ymz"); }
    ymz774_device &chip774() { return machine.device<ymz774_device>("ymz"); }
    void reg(u8 reg, u8 data)
    {
        chip().write(0, reg);
        chip().write(1, data);
    }

    // The next samples of both outputs.
    std::vector<float> out[2];
    void pull(int count)
    {
        sound_stream &stream = ymz::stream(chip());
        out[0].clear();
        out[1].clear();
        while (count > 0)
        {
            int const n = std::min(count, 4000);
            attotime const end = now + attotime(0, n * stream.output(0).buffer().sample_period_attoseconds());
            read_stream_view const v0 = stream.update_view(now, end, 0);
            read_stream_view const v1 = stream.update_view(now, end, 1);
            for (int i = 0; i < n; i++)
            {
                out[0].push_back(v0.get(i));
                out[1].push_back(v1.get(i));
            }
            now = end;
            count -= n;
        }
    }
    // Output o as integers (x 32768).
    std::vector<int> ints(int o) const
    {
        std::vector<int> values;
        for (float v : out[o])
            values.push_back(int(std::lround(double(v) * 32768.0)));
        return values;
    }

    rig_configuration rig;
    test_machine machine;
    attotime now;
};

std::vector<u8> bytes_of(std::string const &text)
{
    return std::vector<u8>(text.begin(), text.end());
}

std::vector<float> floats_of(std::string const &bytes)
{
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

class Ymz770Test : public TempDirTest
{
protected:
    bool tools() { return require_tool("sox") && require_tool("twolame") && require_tool("mpg123"); }
    void run(std::string const &command)
    {
        auto const result = run_command(command);
        ASSERT_EQ(0, result.status) << command;
    }
    // A 16 kHz encode of `seconds` of a sweep, its mpg123 decode, and its AMM conversion.
    std::string phrase(std::string const &name, int channels = 1, char const *seconds = "1",
                       std::string const &amm_options = "")
    {
        std::string const wav = tmp(name + ".wav"), mp2 = tmp(name + ".mp2"), amm = tmp(name + ".amm");
        run("sox -n -r 16000 -c " + std::to_string(channels) + " " + shell_quote(wav) + " synth " + seconds +
            " sine 100-7000 vol 0.5" + (channels == 2 ? " remix 1 1v0.3" : ""));
        run("twolame --quiet -m " + std::string(channels == 2 ? "s" : "m") + " -b 64 " + shell_quote(wav) + " " +
            shell_quote(mp2));
        run(std::string(ZELK_MP2AMM) + " " + amm_options + " " + shell_quote(mp2) + " " + shell_quote(amm));
        return name;
    }
    std::vector<float> mpg123(std::string const &name)
    {
        return floats_of(run_command("mpg123 -q -e f32 -s " + shell_quote(tmp(name + ".mp2"))).out);
    }
    std::vector<u8> rom(std::string const &args, char const *chip = "770")
    {
        std::string const out = tmp("rom.bin");
        run(std::string(ZELK_YMZ_ROM_BUILDER) + " --chip " + chip + " --out " + shell_quote(out) + " " + args);
        return bytes_of(read_file(out));
    }
    std::string amm(std::string const &name) { return shell_quote(tmp(name + ".amm")); }
};

// Unity: master 0x80, no shift, clip 1, volume2 0x80, all to output 1.
void unity(ymz_machine &m, int channel = 0)
{
    m.reg(0x01, 0x80);
    m.reg(0x02, 0x10);
    m.reg(u8(0x41 + 4 * channel), 0x80);
    m.reg(u8(0x42 + 4 * channel), 16);
}

TEST_F(Ymz770Test, UnityPhrasePlaysAsMpg123AndLoopsCarryTheHistory)
{
    if (!tools())
        return;
    phrase("p");
    std::vector<float> const ref = mpg123("p");
    ASSERT_EQ(16128u, ref.size()); // 14 frames

    // A phrase placed last in the ROM: the decoder's limit is the ROM's end.
    ymz_machine m(rom("--phrase 0:5=" + amm("p")));
    unity(m);
    m.reg(0x40, 0);
    m.reg(0x43, 2);
    m.pull(int(ref.size()) + 2000);
    EXPECT_TRUE(meets_pcm_rule(m.ints(1), ref, ref.size()));
    for (std::size_t i = 0; i < m.out[0].size(); i++)
        ASSERT_EQ(0.0f, m.out[0][i]) << i;
    for (std::size_t i = ref.size(); i < m.out[1].size(); i++)
        ASSERT_EQ(0.0f, m.out[1][i]) << i;
    EXPECT_EQ(5, ymz::channel(m.chip(), 0).atbl);
    EXPECT_FALSE(ymz::channel(m.chip(), 0).is_playing);

    // Looping: the restart keeps the decoder's history, as one stream of the file twice.
    run("cat " + shell_quote(tmp("p.mp2")) + " " + shell_quote(tmp("p.mp2")) + " > " + shell_quote(tmp("pp.mp2")));
    std::vector<float> const twice = mpg123("pp");
    ymz_machine looped(rom("--phrase 0=" + amm("p")));
    unity(looped);
    looped.reg(0x43, 3);
    looped.pull(int(twice.size()));
    EXPECT_TRUE(meets_pcm_rule(looped.ints(1), twice, twice.size()));
    EXPECT_TRUE(ymz::channel(looped.chip(), 0).is_playing);
    EXPECT_EQ(255, ymz::channel(looped.chip(), 0).loop);
}

TEST_F(Ymz770Test, AShortLastFrameEndsThePhrase)
{
    if (!tools())
        return;
    phrase("short", 1, "1", "--last-blocks 7");
    std::vector<float> const ref = mpg123("short");
    ymz_machine m(rom("--phrase 0=" + amm("short") + " --size 0x10000"));
    unity(m);
    m.reg(0x43, 2);
    std::size_t const length = 13 * 1152 + 224;
    m.pull(int(length) + 3000);
    EXPECT_TRUE(meets_pcm_rule(m.ints(1), ref, length));
    for (std::size_t i = length; i < m.out[1].size(); i++)
        ASSERT_EQ(0.0f, m.out[1][i]) << i;
    EXPECT_NE(0.0f, m.out[1][length - 100]);
}

TEST_F(Ymz770Test, AStereoPhrasePlaysItsFirstChannel)
{
    if (!tools())
        return;
    phrase("st", 2);
    std::vector<float> const both = mpg123("st");
    std::vector<float> left;
    for (std::size_t i = 0; i < both.size(); i += 2)
        left.push_back(both[i]);
    ymz_machine m(rom("--phrase 0=" + amm("st")));
    unity(m);
    m.reg(0x43, 2);
    m.pull(int(left.size()) + 100);
    EXPECT_TRUE(meets_pcm_rule(m.ints(1), left, left.size()));
}

TEST_F(Ymz770Test, PanVolumeAndTheMasterStage)
{
    if (!tools())
        return;
    phrase("p");
    std::vector<u8> const image = rom("--phrase 0=" + amm("p"));
    auto played = [&](auto setup)
    {
        ymz_machine m(image);
        m.reg(0x41, 0x80);
        setup(m);
        m.reg(0x43, 2);
        m.pull(4000);
        return std::pair{m.ints(0), m.ints(1)};
    };
    std::vector<int> const s = played(
                                   [](ymz_machine &m)
                                   {
                                       m.reg(0x01, 0x80);
                                       m.reg(0x42, 16);
                                   })
                                   .second;
    struct
    {
        u8 pan_data;
        int pan;
    } const pans[] = {{0, 0}, {8, 64}, {16, 128}, {17, 136}, {32, 0}};
    for (auto const &p : pans)
    {
        auto const [o0, o1] = played(
            [&](ymz_machine &m)
            {
                m.reg(0x01, 0x80);
                m.reg(0x42, p.pan_data);
            });
        for (std::size_t i = 0; i < s.size(); i++)
        {
            int const v = s[i];
            ASSERT_EQ((v * (128 - p.pan)) >> 7, o0[i]) << int(p.pan_data) << " at " << i;
            ASSERT_EQ((p.pan * v) >> 7, o1[i]) << int(p.pan_data) << " at " << i;
        }
    }

    // Master volume 255 with no shift: each clip level bounds the sum, level 0 lets it past 1.0.
    int peak = 0;
    for (int v : s)
        peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak * 255, 32768 * 2);
    for (auto const &[cpl, bound] : {std::pair{1, 32767}, {2, 28672}, {3, 24576}, {0, 1 << 30}})
    {
        auto const [o0, o1] = played(
            [cpl = cpl](ymz_machine &m)
            {
                m.reg(0x01, 0xff);
                m.reg(0x02, u8(7 | (cpl << 4)));
                m.reg(0x42, 16);
            });
        int high = 0;
        for (std::size_t i = 0; i < s.size(); i++)
        {
            long const want = long(s[i]) * 255;
            long const clamped = want > bound                         ? bound
                                 : want < -(cpl == 1 ? 32768 : bound) ? -(cpl == 1 ? 32768 : bound)
                                                                      : want;
            ASSERT_EQ(clamped, o1[i]) << cpl << " at " << i;
            high = std::max(high, std::abs(o1[i]));
        }
        if (cpl == 0)
        {
            EXPECT_GT(high, 32768);
        }
    }
}

TEST_F(Ymz770Test, MuteResetAndSequences)
{
    if (!tools())
        return;
    phrase("p");
    // Sequence 0: wait (timer 0), then mute. Sequence 1 sets sequence 2's number and starts it
    // with its loop bit, writes the master volume and ends; sequence 2 starts phrase 0 on
    // channel 1, sets its own timer to 3, waits and ends (and restarts, by its loop bit).
    std::vector<u8> const image = rom("--phrase 0=" + amm("p") +
                                      " --seq 0=0e00,0001,0f00 --seq 1=a002,a103,0180,0f00 "
                                      "--seq 2=4400,4580,4703,a303,0e00,0f00");
    ymz_machine reference(image);
    unity(reference);
    reference.reg(0x43, 3);
    reference.pull(6000);
    std::vector<int> const plain = reference.ints(1);

    ymz_machine m(image);
    unity(m);
    m.reg(0x43, 3);
    m.pull(2000);
    m.reg(0x81, 2);
    m.pull(100);
    std::vector<int> const before = m.ints(1);
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(plain[2000 + i], before[i]) << i;
    for (int i = 32; i < 100; i++)
        ASSERT_EQ(0, before[i]) << i;
    EXPECT_TRUE(ymz::channel(m.chip(), 0).is_playing);
    m.pull(1000);
    // Muted, the channel runs on: unmuted, it is where it would have been.
    m.reg(0x00, 0);
    m.pull(100);
    std::vector<int> const after = m.ints(1);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(plain[3100 + i], after[i]) << i;

    // A reset keeps mute, master volume, shift and clip level, and silences every channel.
    m.reg(0x00, 1);
    m.reg(0x02, 0x25);
    m.chip().reset();
    EXPECT_EQ(1, ymz::globals(m.chip(), 0));
    EXPECT_EQ(0x80, ymz::globals(m.chip(), 1));
    EXPECT_EQ(5, ymz::globals(m.chip(), 2));
    EXPECT_EQ(2, ymz::globals(m.chip(), 3));
    EXPECT_EQ(0, ymz::channel(m.chip(), 0).volume);
    EXPECT_FALSE(ymz::channel(m.chip(), 0).is_playing);

    // Sequence 1 sets sequence 2 to sequence 2 and starts it, sets the master volume, ends.
    ymz_machine s(image);
    s.reg(0x90, 1);
    s.reg(0x91, 2);
    s.pull(4);
    EXPECT_FALSE(ymz::sequence(s.chip(), 1).is_playing);
    EXPECT_EQ(0x80, ymz::globals(s.chip(), 1));
    EXPECT_TRUE(ymz::sequence(s.chip(), 2).is_playing);
    s.pull(10);
    EXPECT_TRUE(ymz::channel(s.chip(), 1).is_playing);
    EXPECT_EQ(3 * 32 + 31 - 8, int(ymz::sequence(s.chip(), 2).delay));
    // Sequence 2 ends with loop set: it restarts and keeps its loop flag.
    s.pull(200);
    EXPECT_TRUE(ymz::sequence(s.chip(), 2).is_playing);
    EXPECT_EQ(1, ymz::sequence(s.chip(), 2).loop);
}

TEST_F(Ymz770Test, KeyOffAndRestartPlayTheBlockOut)
{
    if (!tools())
        return;
    phrase("p");
    phrase("q", 1, "0.5");
    std::vector<u8> const image = rom("--phrase 0=" + amm("p") + " --phrase 1=" + amm("q"));
    ymz_machine reference(image);
    unity(reference);
    reference.reg(0x43, 2);
    reference.pull(1152);
    std::vector<int> const first = reference.ints(1);

    ymz_machine m(image);
    unity(m);
    m.reg(0x43, 2);
    m.pull(100);
    m.reg(0x43, 0);
    m.pull(1200);
    std::vector<int> const rest = m.ints(1);
    for (int i = 0; i < 1052; i++)
        ASSERT_EQ(first[100 + i], rest[i]) << i;
    for (int i = 1052; i < 1200; i++)
        ASSERT_EQ(0, rest[i]) << i;
    // The decoder was cleared: a new start plays as the first one did.
    m.reg(0x43, 2);
    m.pull(1152);
    EXPECT_EQ(first, m.ints(1));

    // A start while samples remain: they play first, then the new phrase from its beginning,
    // filtered on from the old frame (a start does not clear the decoder).
    ymz_machine r(image);
    unity(r);
    r.reg(0x43, 2);
    r.pull(100);
    r.reg(0x40, 1);
    r.reg(0x43, 2);
    r.pull(1052 + 2304);
    std::vector<int> const switched = r.ints(1);
    for (int i = 0; i < 1052; i++)
        ASSERT_EQ(first[100 + i], switched[i]) << i;
    std::string const p = read_file(tmp("p.amm")), q = read_file(tmp("q.amm"));
    std::vector<u8> stream = bytes_of(p.substr(0, 576) + q);
    mpeg_audio decoder(stream.data(), mpeg_audio::ACCEPT_AMM, false, 0);
    int pos = 0, count = 0, rate, channels;
    std::vector<s16> out(2304);
    ASSERT_TRUE(decoder.decode_buffer(pos, int(stream.size() * 8), out.data(), count, rate, channels));
    pos = 576 * 8;
    for (int frame = 0; frame < 2; frame++)
    {
        ASSERT_TRUE(decoder.decode_buffer(pos, int(stream.size() * 8), out.data(), count, rate, channels));
        for (int i = 0; i < 1152; i++)
            ASSERT_EQ(out[i], switched[1052 + 1152 * frame + i]) << frame << " " << i;
    }
}

TEST_F(Ymz770Test, LogLines)
{
    std::vector<u8> image(0x800, 0);
    ymz_machine m(image);
    m.machine.clear_log();
    m.reg(0x84, 0);
    m.reg(0x94, 0);
    EXPECT_TRUE(m.machine.log().empty());
    m.reg(0x84, 1);
    m.reg(0x03, 0x22);
    m.reg(0x61, 0x33);
    EXPECT_EQ((std::vector<std::string>{"[:ymz] unimplemented write 84 01\n", "[:ymz] unimplemented write 03 22\n",
                                        "[:ymz] unimplemented write 61 33\n"}),
              m.machine.log());
}

TEST_F(Ymz770Test, APhraseThatNeverDecodesIsRetriedOnceThenStops)
{
    // Phrase 0 points at zeros: no sync word anywhere.
    std::vector<u8> image(0x1000, 0);
    image[3] = 0x10; // offset 0x10
    ymz_machine m(image);
    unity(m);
    m.reg(0x43, 3);
    EXPECT_TRUE(ymz::channel(m.chip(), 0).is_playing);
    m.pull(1);
    EXPECT_FALSE(ymz::channel(m.chip(), 0).is_playing);
    EXPECT_EQ(255, ymz::channel(m.chip(), 0).loop);
    EXPECT_EQ(0x10 * 8, ymz::channel(m.chip(), 0).pptr);
    EXPECT_EQ(0.0f, m.out[1][0]);
}

TEST_F(Ymz770Test, HostileRomsPlaySilence)
{
    // Smaller than the tables: the sequence table lies outside (logged once).
    {
        std::vector<u8> image(0x400, 0);
        image[1] = 0x00, image[2] = 0x04, image[3] = 0x10; // phrase 0 at 0x410: past the ROM
        ymz_machine m(image);
        unity(m);
        m.machine.clear_log();
        m.reg(0x81, 2);
        m.reg(0x91, 2);
        m.reg(0x43, 2);
        EXPECT_EQ(0x400 * 8, ymz::channel(m.chip(), 0).pptr);
        m.reg(0x40, 0xff);
        m.reg(0x43, 2);
        m.pull(3000);
        EXPECT_EQ((std::vector<std::string>{"[:ymz] table entry at 000400 lies outside the sound ROM (400 bytes)\n"}),
                  m.machine.log());
        EXPECT_FALSE(ymz::sequence(m.chip(), 0).is_playing);
        for (float v : m.out[1])
            ASSERT_EQ(0.0f, v);
    }
    // The YMZ774's largest word offset: byte 0x1FFFFFFE, far past the ROM and the 2^31 bits.
    {
        std::vector<u8> image(0x6400, 0);
        image[0] = 0x0f, image[1] = image[2] = image[3] = 0xff;
        ymz_machine m(image, YMZ774);
        m.reg(0x50, 1);
        EXPECT_EQ(0x6400 * 8, ymz::channel(m.chip(), 0).pptr);
        m.pull(100);
        EXPECT_FALSE(ymz::channel(m.chip(), 0).is_playing);
    }
    // Random bytes and random register writes, on both chips.
    for (auto const *chip_type : {&YMZ770, &YMZ774})
    {
        device_type type = *chip_type;
        std::mt19937 random(770);
        std::vector<u8> image(0x20000);
        for (u8 &b : image)
            b = u8(random());
        ymz_machine m(image, type);
        m.machine.clear_log();
        for (int step = 0; step < 10000; step++)
        {
            m.reg(u8(random()), u8(random()));
            if (type == YMZ774 && step % 97 == 0)
                m.chip774().read(1);
            if (step % 10 == 0)
                m.pull(type == YMZ774 ? 44 : 16);
        }
    }
}

} // namespace

namespace
{

TEST_F(Ymz770Test, StatesRoundTripAndRefuseBuffersOutOfRange)
{
    if (!tools())
        return;
    phrase("p");
    std::vector<u8> const image = rom("--phrase 0=" + amm("p"));
    ymz_machine first(image);
    unity(first);
    first.reg(0x43, 3);
    first.pull(1500);
    save_manager &save = first.machine.machine().save();
    save.allow_registration(false);
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(STATERR_NONE, save.write_buffer(state.data(), state.size()));
    attotime const at = first.now;
    first.pull(6000);
    std::vector<int> const uninterrupted = first.ints(1);

    ymz_machine second(image);
    second.machine.machine().save().allow_registration(false);
    ASSERT_EQ(STATERR_NONE, second.machine.machine().save().read_buffer(state.data(), state.size()));
    second.now = at;
    second.pull(6000);
    std::vector<int> const resumed = second.ints(1);
    // The rest of the block was saved. The decoder's history was not: the next frame filters
    // from silence for its first 512 samples, and from there on all is as before.
    int const rest = 2304 - 1500;
    for (int i = 0; i < 6000; i++)
    {
        if (i < rest || i >= rest + 512)
        {
            ASSERT_EQ(uninterrupted[i], resumed[i]) << i;
        }
    }
    EXPECT_NE(std::vector<int>(uninterrupted.begin() + rest, uninterrupted.begin() + rest + 512),
              std::vector<int>(resumed.begin() + rest, resumed.begin() + rest + 512));

    // A channel whose saved buffer position and count pass the 4096 samples is refused.
    std::size_t offset = STATE_HEADER_SIZE, ptr = 0, remaining = 0;
    for (auto const &entry : save.entries())
    {
        std::string const &name = entry->name();
        if (name.size() > 21 && name.compare(name.size() - 21, 21, "m_channels.output_ptr") == 0)
            ptr = offset;
        if (name.find("m_channels.output_remaining") != std::string::npos)
            remaining = offset;
        offset += entry->statesize();
    }
    ASSERT_TRUE(ptr && remaining);
    std::vector<u8> bad = state;
    s32 const p = 4000, r = 200;
    std::memcpy(bad.data() + ptr + 4 * 3, &p, 4);
    std::memcpy(bad.data() + remaining + 4 * 3, &r, 4);
    std::vector<u8> before(state.size());
    ASSERT_EQ(STATERR_NONE, save.write_buffer(before.data(), before.size()));
    first.machine.clear_log();
    EXPECT_EQ(STATERR_INVALID_HEADER, save.read_buffer(bad.data(), bad.size()));
    EXPECT_EQ((std::vector<std::string>{"State load refused: YMZ770 ':ymz': channel 3 plays 200 samples from 4000 "
                                        "of its 4096\n"}),
              first.machine.log());
    std::vector<u8> after(state.size());
    ASSERT_EQ(STATERR_NONE, save.write_buffer(after.data(), after.size()));
    EXPECT_EQ(before, after);
}

TEST_F(Ymz770Test, AnEmptyRomFailsTheStart)
{
    EXPECT_ANY_THROW(ymz_machine m(std::vector<u8>{}));
}

TEST_F(Ymz770Test, Ymz774RegistersBanksAndStatus)
{
    std::vector<u8> image(0x6400, 0);
    ymz_machine m(image, YMZ774);
    ymz774_device &chip = m.chip774();
    m.reg(0x00, 5);
    m.reg(0x01, 0x10);
    EXPECT_EQ(0x510, ymz::channel(chip, 0).phrase);
    m.reg(0xf0, 1);
    m.reg(0x00, 5);
    m.reg(0x01, 0x10);
    EXPECT_EQ(0x510, ymz::channel(chip, 8).phrase);
    EXPECT_EQ(0x510, ymz::channel(chip, 0).phrase);

    m.machine.clear_log();
    m.reg(0xf0, 3);
    EXPECT_EQ(1u, ymz::bank(chip));
    // Bank 1 has no sequence or list registers: nothing happens and nothing is logged.
    m.reg(0x60, 7);
    m.reg(0x70, 1);
    m.reg(0xb8, 1);
    m.reg(0xc8, 1);
    m.reg(0x98, 1);
    EXPECT_EQ(0, ymz::sequence(chip, 0).sequence);
    EXPECT_FALSE(ymz::sequence(chip, 0).is_playing);
    m.reg(0xf0, 0);
    m.reg(0xc8, 1);
    m.reg(0x98, 2);
    m.reg(0x30, 1);
    m.reg(0x58, 1);
    m.reg(0x78, 1);
    m.reg(0xd3, 4);
    EXPECT_EQ(
        (std::vector<std::string>{"[:ymz] Set bank 03!\n", "[:ymz] unimplemented write C8 01\n",
                                  "[:ymz] SEQ Off trigger unimplemented 98 02\n", "[:ymz] unimplemented write 30 01\n",
                                  "[:ymz] CHECKME: CHAN pause/resume 58 01\n",
                                  "[:ymz] CHECKME: SEQ pause/resume 78 01\n", "[:ymz] unimplemented write D3 04\n"}),
        m.machine.log());

    // The status port: channels 0 and 7.
    ymz::channel(chip, 0).is_playing = true;
    ymz::channel(chip, 7).is_playing = true;
    m.reg(0xe4, 0); // latch only matters
    chip.write(0, 0xe4);
    EXPECT_EQ(0x81, chip.read(1));
    chip.write(0, 0xe3);
    EXPECT_EQ(0x00, chip.read(1));
    m.machine.clear_log();
    chip.write(0, 0x12);
    EXPECT_EQ(0x00, chip.read(1));
    EXPECT_EQ((std::vector<std::string>{"[:ymz] unimplemented read 12\n"}), m.machine.log());
}

TEST_F(Ymz770Test, Ymz774VolumeRamps)
{
    if (!tools())
        return;
    phrase("p");
    ymz_machine m(rom("--phrase 0=" + amm("p"), "774"), YMZ774);
    ymz774_device &chip = m.chip774();
    // Not playing: no ramp.
    m.reg(0x10, 100);
    m.pull(3);
    EXPECT_EQ(0, ymz::channel(chip, 0).volume);
    m.reg(0x48, 255);
    m.reg(0x50, 1);
    m.pull(1);
    EXPECT_EQ(100 << 17, ymz::channel(chip, 0).volume);

    m.reg(0x10, 0);
    m.pull(1);
    EXPECT_EQ(0, ymz::channel(chip, 0).volume);
    m.reg(0x18, 255);
    m.reg(0x10, 128);
    m.pull(4161);
    EXPECT_EQ(127, ymz::channel(chip, 0).volume >> 17);
    m.pull(1);
    EXPECT_EQ(128, ymz::channel(chip, 0).volume >> 17);
    m.pull(100);
    EXPECT_EQ(4162 * 4032, ymz::channel(chip, 0).volume);
    // A paused channel holds its ramp.
    m.reg(0x58, 1);
    m.reg(0x10, 0);
    m.pull(10);
    EXPECT_EQ(4162 * 4032, ymz::channel(chip, 0).volume);
}

TEST_F(Ymz770Test, Ymz774SequencesAreRelativeAndListsChain)
{
    // Sequence 0x123 clears bits 8-10 of its own number, then restarts itself: as 0x023, whose
    // program waits. List 2 holds sequence 0x23 (loop 5) then its last entry, sequence 0x123.
    std::vector<u8> const image =
        rom("--seq 0x123=6000,7001 --seq 0x23=8801,8902,fe00,ff00 --list 2=0x23:5,0x123:0", "774");
    ymz_machine m(image, YMZ774);
    ymz774_device &chip = m.chip774();
    m.reg(0x66, 1);
    m.reg(0x67, 0x23);
    m.reg(0x73, 1);
    EXPECT_TRUE(ymz::sequence(chip, 3).is_playing);
    m.pull(1);
    EXPECT_EQ(0x023, ymz::sequence(chip, 3).sequence);
    m.pull(1);
    EXPECT_TRUE(ymz::sequence(chip, 3).is_playing);
    m.pull(2);
    // 0x88 + 2 * 3 and 0x89 + 2 * 3: sequence 3's own timer.
    EXPECT_EQ(0x0102, ymz::sequence(chip, 3).timer);
    EXPECT_EQ(0, ymz::sequence(chip, 0).timer);
    m.pull(1);
    EXPECT_EQ(0x0102u * 32 + 31, ymz::sequence(chip, 3).delay);

    // A list runs its entries' sequences one after the other in its own slot.
    ymz_machine l(image, YMZ774);
    ymz774_device &list_chip = l.chip774();
    l.reg(0xb2, 2);
    l.reg(0xba, 1);
    l.pull(1);
    EXPECT_EQ(0x23, ymz::sequence(list_chip, 2).sequence);
    EXPECT_EQ(5, ymz::sequence(list_chip, 2).loop);
    EXPECT_TRUE(ymz::sqc(list_chip, 2).is_waiting);
    // The last entry starts its sequence and, with the list's loop 0, stops the list.
    ymz::sequence(list_chip, 2).loop = 0;
    ymz::sequence(list_chip, 2).delay = 0;
    ymz::sequence(list_chip, 2).offset += 4;
    l.pull(1);
    EXPECT_FALSE(ymz::sqc(list_chip, 2).is_waiting);
    // Sequence 0x123 starts in slot 2, where its first command clears its own bits 8-10.
    l.pull(1);
    EXPECT_EQ(0x023, ymz::sequence(list_chip, 2).sequence);
    EXPECT_TRUE(ymz::sequence(list_chip, 2).is_playing);
    EXPECT_FALSE(ymz::sqc(list_chip, 2).is_playing);
}

} // namespace

#include "emu/speaker.h"

namespace
{

// The chip's output 1 at gain 1.0 into a centred "mono" speaker, mixed at 16 kHz (no resampling)
// by the sound manager and recorded by "wavwrite".
TEST_F(Ymz770Test, OutputOneThroughTheSoundSystemIsRecordedAsMpg123Plays)
{
    if (!tools() || !require_tool("soxi"))
        return;
    phrase("p");
    std::vector<u8> const image = rom("--phrase 0=" + amm("p"));
    std::string const out = tmp("out.wav");
    rig_configuration rig(
        [](machine_config &config, rig_state &)
        {
            auto &chip = dynamic_cast<ymz770_device &>(*config.device_add("ymz", YMZ770, 16'384'000));
            chip.add_route(1, "mono", 1.0);
            dynamic_cast<speaker_device &>(*config.device_add("mono", SPEAKER, 0)).front_center();
        });
    test_machine machine(driver_rigplain,
                         [&out](emu_options &options)
                         {
                             options.set_value("samplerate", "16000", 151);
                             options.set_value("wavwrite", out, 151);
                         });
    memory_region *const region =
        machine.machine().memory().region_alloc(":ymz", u32(image.size()), 1, endianness_t::little);
    std::memcpy(region->base(), image.data(), image.size());
    ymz770_device &chip = machine.device<ymz770_device>("ymz");
    chip.resolve_post_map();
    machine.start_all_devices();
    machine.machine().call_notifiers(MACHINE_NOTIFY_RESET);
    for (auto [reg, data] : {std::pair{0x01, 0x80}, {0x02, 0x10}, {0x41, 0x80}, {0x42, 16}, {0x43, 2}})
    {
        chip.write(0, u8(reg));
        chip.write(1, u8(data));
    }
    ASSERT_TRUE(machine.machine().sound().start_recording());
    machine.run_until(attotime::from_msec(1200));
    machine.machine().sound().stop_recording();

    std::string info;
    for (char const *option : {"-r", "-c", "-b"})
        info += run_command(std::string("soxi ") + option + " " + shell_quote(out)).out;
    EXPECT_EQ("16000\n2\n16\n", info);

    write_file(tmp("ref.f32"), run_command("mpg123 -q -e f32 -s " + shell_quote(tmp("p.mp2"))).out);
    run(std::string(ZELK_PYTHON3) + " " + ZELK_SOURCE_DIR + "/tests/tools/pcm_judge.py " + shell_quote(tmp("ref.f32")) +
        " 16000 " + shell_quote(tmp("ref.wav")));
    run("sox " + shell_quote(out) + " " + shell_quote(tmp("out1.wav")) + " remix 1");
    command_result const stat = run_command("sox -m -v 1 " + shell_quote(tmp("out1.wav")) + " -v -1 " +
                                            shell_quote(tmp("ref.wav")) + " -n stat 2>&1");
    std::size_t const at = stat.out.find("Maximum amplitude:");
    ASSERT_NE(std::string::npos, at) << stat.out;
    double const maximum = std::atof(stat.out.c_str() + at + 18);
    // sox prints six places: one LSB (2^-15) shows as 0.000031.
    EXPECT_LE(maximum, 0.000031) << stat.out;
    command_result const level = run_command("sox " + shell_quote(tmp("out1.wav")) + " -n stat 2>&1");
    EXPECT_NE(std::string::npos, level.out.find("Maximum amplitude:     0.")) << level.out;
}

} // namespace
