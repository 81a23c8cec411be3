// CHD files and CD images made by chd_probe and judged from outside: sha1sum, Python's zlib,
// lzma and hashlib with crcmod (tests/lib/util/make_chd_fixtures.py), the flac command,
// xorriso, sox, bchunk and cdrdao.
#include "lib/util/avhuff.h"
#include "lib/util/chd.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::write_file;

#if defined(__SANITIZE_ADDRESS__)
// The mixed test takes a quarter of this for each of its four kinds of data, 4 MiB apiece here
// against 16 MiB in the other branch, so both values must stay multiples of 4.
constexpr std::size_t BIG_SOURCE = std::size_t(16) << 20;
#else
constexpr std::size_t BIG_SOURCE = std::size_t(64) << 20;
#endif

// Drives chd_probe as a separate process and hands its output files to other tools. Files are
// named relative to the test's temporary folder, and the helpers reuse fixed names there
// (extracted, info.txt, flacs), so each call replaces what the last one left.
class ChdRoundTrip : public zelk::test::TempDirTest
{
protected:
    // The arguments reach the shell as they are, so paths in them must be quoted, usually by q().
    // A wrong exit status is recorded without stopping the test, and the caller still gets the
    // output. Pass `expected` for a command that ought to fail.
    std::string probe(std::string const &arguments, int expected = 0)
    {
        auto const result = run_command(shell_quote(ZELK_CHD_PROBE) + " " + arguments);
        EXPECT_EQ(result.status, expected) << arguments << "\n" << result.out;
        return result.out;
    }

    std::string script(std::string const &arguments)
    {
        auto const result = run_command(shell_quote(ZELK_PYTHON3) + " " +
                                        shell_quote(ZELK_UTIL_TEST_DIR "/make_chd_fixtures.py") + " " + arguments);
        EXPECT_EQ(result.status, 0) << arguments << "\n" << result.out;
        return result.out;
    }

    std::string q(std::string const &name) const { return shell_quote(tmp(name)); }

    // The tool prints 40 hex digits and then the file name, and just the digits are kept. Shorter
    // output is returned as it is, which makes the caller's comparison fail.
    static std::string sha1sum(std::string const &path)
    {
        return run_command("sha1sum " + shell_quote(path)).out.substr(0, 40);
    }

    // A value from `chd_probe info`.
    std::string info(std::string const &chd, std::string const &key, std::string const &extra = "")
    {
        std::istringstream lines(probe("info -i " + q(chd) + extra));
        // A match must begin the line and be followed by a space, so a key does not match a longer
        // key that starts with the same letters. The first matching line wins.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + " ", 0) == 0)
                return line.substr(key.size() + 1);
        // An absent key looks the same as an empty value, so callers compare the result with
        // something known.
        return std::string();
    }

    // The codecs of every hunk, in order.
    std::vector<std::string> hunk_codecs(std::string const &chd, std::string const &extra = "")
    {
        std::vector<std::string> codecs;
        std::istringstream lines(probe("info --hunks -i " + q(chd) + extra));
        for (std::string line; std::getline(lines, line);)
        {
            // Lines that do not start with the word "hunk" are passed over, so the general
            // information in the same output does no harm. The hunk number is not checked: a
            // codec's index in the result is its hunk number just as long as the listing is in
            // order.
            std::istringstream fields(line);
            std::string word, number, codec;
            if (fields >> word >> number >> codec && word == "hunk")
                codecs.push_back(codec);
        }
        return codecs;
    }

    // Made, verified, extracted back, and the digests judged from outside.
    void round_trip(std::string const &source, std::string const &codecs, std::string const &chd,
                    std::string const &extra = "")
    {
        // `extra` is pasted straight after the codecs, so it must begin with a space. It goes to
        // create alone, so a child CHD, whose parent verify and extract would also need, cannot be
        // tested through this method.
        probe("create -i " + q(source) + " -o " + q(chd) + " -c " + codecs + extra);
        EXPECT_NE(probe("verify -i " + q(chd)).find("verified"), std::string::npos) << chd;
        probe("extract -i " + q(chd) + " -o " + q("extracted"));
        // cmp gives status 0 for equal files, 1 for a difference and 2 for trouble such as an
        // unreadable file, so a failed extraction is caught here too.
        EXPECT_EQ(run_command("cmp -s " + q(source) + " " + q("extracted")).status, 0) << chd;
        EXPECT_EQ(info(chd, "rawsha1"), sha1sum(tmp(source))) << chd;
        // The script's output ends in a newline, which info() has already lost through getline, so
        // one is added back before comparing.
        EXPECT_EQ(info(chd, "sha1") + "\n", script("overall " + q(chd))) << chd;
    }

    // Every zlib, lzma, cdzl and cdlz hunk decoded by Python against the source.
    void judge_hunks(std::string const &chd, std::string const &source, bool cd = false)
    {
        write_file(tmp("info.txt"), probe("info --hunks -i " + q(chd)));
        std::string const out = script("hunks " + q(chd) + " " + q("info.txt") + " " + q(source) + (cd ? " --cd" : ""));
        // The leading space matters: without it "10 mismatches" would pass as "0 mismatches".
        EXPECT_NE(out.find(" 0 mismatches"), std::string::npos) << out;
        // A run that judged nothing would also report no mismatches, so that case has to fail
        // separately.
        EXPECT_EQ(out.find(" 0 hunks judged"), std::string::npos) << out;
    }

    // Every FLAC hunk (or A/V channel) rebuilt as a file that `flac` tests and decodes to exactly
    // the hunk's samples, as `expected` gives them for a listing line.
    void judge_flac(std::string const &chd, bool av,
                    std::function<std::string(std::uint32_t hunk, std::uint32_t channel)> const &expected)
    {
        std::string const folder = tmp("flacs");
        std::filesystem::create_directory(folder);
        write_file(tmp("info.txt"), probe("info --hunks -i " + q(chd)));
        script("flacs " + q(chd) + " " + q("info.txt") + " " + shell_quote(folder) + (av ? " --av" : ""));
        // Each entry in the listing has five fields: file name, hunk, byte order, channel and
        // channel count. The loop ends when no further name can be read.
        std::ifstream listing(folder + "/list.txt");
        int judged = 0;
        for (std::string name, endian; listing >> name;)
        {
            // The channel count is read to step over its field; the comparison needs the hunk and
            // channel alone.
            std::uint32_t hunk = 0, channel = 0, channels = 0;
            listing >> hunk >> endian >> channel >> channels;
            std::string const file = folder + "/" + name;
            // No MD5 signature in the rebuilt header: flac warns about it and still tests.
            ASSERT_EQ(run_command("flac -s -t " + shell_quote(file) + " 2>/dev/null").status, 0) << name;
            // The decoded samples are written without a header and in the byte order the listing
            // names, so they can be compared byte for byte with the expected string. A failed
            // ASSERT leaves this method but not the test that called it.
            std::string const raw = file + ".raw";
            ASSERT_EQ(run_command("flac -s -d --force-raw-format --endian=" + endian + " --sign=signed -o " +
                                  shell_quote(raw) + " " + shell_quote(file) + " 2>/dev/null")
                          .status,
                      0)
                << name;
            ASSERT_EQ(read_file(raw), expected(hunk, channel)) << name;
            ++judged;
        }
        // A missing or empty listing would skip the loop and every check in it, so at least one
        // file must have been judged.
        EXPECT_GT(judged, 0);
    }
};

// The same kind, size and seed give the same bytes everywhere: the standard fixes the sequence of
// mt19937, and the values are cut down with % instead of a library distribution, whose results may
// differ. The seed has no effect on "zeros" and "sine", and an unknown kind gives text.
std::string seeded_source(char const *kind, std::size_t size, std::uint32_t seed = 1)
{
    std::mt19937 random(seed);
    std::string data;
    data.reserve(size);
    std::string const k(kind);
    if (k == "zeros")
    {
        data.assign(size, '\0');
    }
    else if (k == "random")
    {
        while (data.size() < size)
            data += char(random());
    }
    else if (k == "sine")
    {
        // Each step adds four bytes, a left and a right 16-bit sample with the low byte first, as
        // CD audio files commonly hold them. The left peak is at most 12000 + 300 = 12300, well
        // inside the 16-bit range.
        for (std::size_t i = 0; data.size() < size; ++i)
        {
            auto const l = std::int16_t(12000 * std::sin(i / 31.0) + 300 * std::sin(i / 3.0));
            auto const r = std::int16_t(9000 * std::cos(i / 47.0));
            data += char(l & 0xff);
            data += char(l >> 8);
            data += char(r & 0xff);
            data += char(r >> 8);
        }
    }
    else
    {
        // The modulus used to pick a word below must equal the number of entries here.
        static char const *const words[] = {"sector", "hunk", "track", "frame", "the", "of", "map", "codec", "disk"};
        while (data.size() < size)
        {
            data += words[random() % 9];
            data += (random() % 11) ? ' ' : '\n';
            if (random() % 50 == 0)
                data += std::to_string(random());
        }
    }
    // The sine and text loops add several bytes at a time and may run past the wanted size, so the
    // excess is cut off here.
    data.resize(size);
    return data;
}

TEST_F(ChdRoundTrip, EveryCodecSetOverSeededSources)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    for (char const *kind : {"text", "zeros", "random", "sine"})
        write_file(tmp(std::string(kind) + ".bin"), seeded_source(kind, std::size_t(1) << 20));
    for (char const *codecs : {"zlib", "lzma", "huff", "flac", "lzma,zlib,huff,flac"})
    {
        for (char const *kind : {"text", "zeros", "random", "sine"})
        {
            // Kind and codec list are both in the name, so the twenty CHD files of this test do
            // not overwrite one another.
            std::string const chd = std::string(kind) + "." + codecs + ".chd";
            round_trip(std::string(kind) + ".bin", codecs, chd);
            if (std::string(kind) == "text" || std::string(kind) == "sine")
                judge_hunks(chd, tmp(std::string(kind) + ".bin"));
        }
    }
}

TEST_F(ChdRoundTrip, FlacHunksDecodeWithTheFlacCommand)
{
    ZELK_REQUIRE_TOOL("flac");
    std::string const source = seeded_source("sine", std::size_t(1) << 20);
    write_file(tmp("sine.bin"), source);
    probe("create -i " + q("sine.bin") + " -o " + q("sine.chd") + " -c flac");
    // No hunk size is given to create, so this relies on the default of 4096 bytes: hunk 3 must
    // decode to source bytes 12288 to 16383. A different default would need a different number
    // here.
    judge_flac(tmp("sine.chd"), false,
               [&](std::uint32_t hunk, std::uint32_t) { return source.substr(hunk * 4096, 4096); });
}

TEST_F(ChdRoundTrip, AMixedSourceOfSixtyFourMebibytes)
{
    ZELK_REQUIRE_TOOL("sha1sum");
    // The size follows BIG_SOURCE, so the sanitizer build runs this test on 16 MiB despite its
    // name.
    std::size_t const quarter = BIG_SOURCE / 4;
    std::string source = seeded_source("text", quarter, 2) + seeded_source("zeros", quarter) +
                         seeded_source("sine", quarter, 3) + seeded_source("random", quarter, 4);
    write_file(tmp("mixed.bin"), source);
    source.clear();
    // A hunk is 8 units of 2448 bytes, 19584 in all, which does not divide the source. For 64 MiB
    // the last hunk holds just 14080 source bytes, so extract must give back the exact length and
    // drop the filling.
    round_trip("mixed.bin", "lzma,zlib,huff,flac", "mixed.chd", " --hunk 19584 --unit 2448");
    judge_hunks("mixed.chd", tmp("mixed.bin"));

    // The same source twice gives the same file.
    probe("create -i " + q("mixed.bin") + " -o " + q("again.chd") + " -c lzma,zlib,huff,flac --hunk 19584 --unit 2448");
    // Anything that varies between runs, such as a clock time or the order in which threads
    // finish, would show up here if it reached the file.
    EXPECT_EQ(run_command("cmp -s " + q("mixed.chd") + " " + q("again.chd")).status, 0);
}

TEST_F(ChdRoundTrip, AChildHoldsOnlyWhatChanged)
{
    std::string const source = seeded_source("text", std::size_t(4) << 20, 9);
    write_file(tmp("parent.bin"), source);
    probe("create -i " + q("parent.bin") + " -o " + q("parent.chd") + " -c lzma,zlib");
    std::string changed = source;
    // "changed" has seven letters and replaces seven bytes, so the length and all later offsets
    // stay the same. Each edit lies within a single hunk: 100000 / 4096 is hunk 24 and 3000000 /
    // 4096 is hunk 732.
    changed.replace(100000, 7, "changed");
    changed.replace(3000000, 7, "changed");
    write_file(tmp("child.bin"), changed);
    probe("create -i " + q("child.bin") + " -o " + q("child.chd") + " -c lzma,zlib -p " + q("parent.chd"));

    std::string const parent = " -p " + q("parent.chd");
    std::vector<std::string> const codecs = hunk_codecs("child.chd", parent);
    // 4 MiB in hunks of 4096 bytes makes 1024 entries. Without this check, a short or empty
    // listing would let the loop pass over the missing hunks.
    ASSERT_EQ(codecs.size(), changed.size() / 4096);
    for (std::size_t h = 0; h < codecs.size(); ++h)
    {
        // An edited hunk has to carry its own compressed data. The others may refer to the parent
        // or to an equal hunk in the child itself.
        bool const touched = h == 100000 / 4096 || h == 3000000 / 4096;
        if (touched)
            EXPECT_TRUE(codecs[h] == "lzma" || codecs[h] == "zlib") << h << " " << codecs[h];
        else
            EXPECT_TRUE(codecs[h] == "parent" || codecs[h] == "self") << h << " " << codecs[h];
    }
    EXPECT_NE(probe("verify -i " + q("child.chd") + parent).find("verified"), std::string::npos);
    probe("extract -i " + q("child.chd") + parent + " -o " + q("child.out"));
    EXPECT_EQ(read_file(tmp("child.out")), changed);
    // Without its parent the child opens but cannot be read.
    probe("extract -i " + q("child.chd") + " -o " + q("orphan.out"), 1);
}

TEST_F(ChdRoundTrip, AvFramesAndTheirFlacAudio)
{
    ZELK_REQUIRE_TOOL("flac");
    // Ten frames of 64 x 48 pixels and two channels of 1,602 samples, one per hunk.
    std::uint32_t const hunkbytes = 12800;
    std::string source;
    // Filled left then right for each frame, so channel c of frame f is at index f * 2 + c. The
    // judge_flac callback below depends on this order.
    std::vector<std::vector<std::int16_t>> audio;
    for (int f = 0; f < 10; ++f)
    {
        bitmap_yuy16 video(64, 48);
        // The high byte is a diagonal ramp that moves with the frame, the low byte stays between
        // 0x80 and 0x9f. For x = 10, y = 5, f = 2 they are 17 and 0x80 + 20, giving 0x1194. In
        // frame 0 the low byte is a flat 0x80.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                *video.pix(y, x) = std::uint16_t(((x + y + f) & 0xff) << 8 | (0x80 + ((x * f) & 0x1f)));
        std::vector<std::int16_t> left(1602), right(1602);
        // The phase counts on from frame to frame, so the tones run through the frame borders
        // without a jump.
        for (int s = 0; s < 1602; ++s)
        {
            left[s] = std::int16_t(5000 * std::sin((s + f * 1602) / 13.0));
            right[s] = std::int16_t(3000 * std::sin((s + f * 1602) / 29.0));
        }
        std::int16_t const *channels[2] = {left.data(), right.data()};
        std::vector<std::uint8_t> frame;
        ASSERT_EQ(avhuff_encoder::assemble_data(frame, video, 2, 1602, channels), avhuff_error::none);
        // Pixels take 64 * 48 * 2 = 6144 bytes and sound 1602 * 2 * 2 = 6408, which leaves 248 of
        // the 12800 for the header and zero filling. Each frame must fill its hunk exactly, or the
        // following frames would no longer start on a hunk border. A larger picture needs a larger
        // hunkbytes, since resize would cut the frame short.
        frame.resize(hunkbytes, 0);
        source.append(frame.begin(), frame.end());
        audio.push_back(left);
        audio.push_back(right);
    }
    write_file(tmp("av.bin"), source);
    // Hunk and unit are both one frame long and must match hunkbytes. At 48000 samples a second
    // and 29.970030 frames a second a frame lasts about 1601.6 samples, hence the 1602 above.
    round_trip("av.bin", "avhu", "av.chd",
               " --hunk 12800 --unit 12800 --av 'FPS:29.970030 WIDTH:64 HEIGHT:48 INTERLACED:0 CHANNELS:2 "
               "SAMPLERATE:48000'");
    std::vector<std::string> const codecs = hunk_codecs("av.chd");
    EXPECT_EQ(std::count(codecs.begin(), codecs.end(), "avhu"), 10);

    // Each channel's FLAC frames hold its samples, big-endian as in the raw frame.
    judge_flac(tmp("av.chd"), true,
               [&](std::uint32_t hunk, std::uint32_t channel)
               {
                   std::string expected;
                   for (std::int16_t const sample : audio[hunk * 2 + channel])
                   {
                       // The cast to unsigned comes before the shift so that negative samples
                       // split cleanly: -2 is 0xfffe and gives the bytes ff and fe.
                       expected += char(std::uint16_t(sample) >> 8);
                       expected += char(sample & 0xff);
                   }
                   return expected;
               });
}

//-------------------------------------------------
//  CD images
//-------------------------------------------------

// The tracks cdrdao shows for a sheet: mode, pregap, start and end frames.
struct shown_track
{
    std::string mode;
    // The zeros stand when the tool prints no such field, so a track listed without a PREGAP line
    // counts as having none.
    std::uint32_t pregap = 0, start = 0, end = 0;
    // Lets EXPECT_EQ compare whole vectors of tracks, field by field.
    bool operator==(shown_track const &) const = default;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// shown_track. It makes a failed comparison print readable tracks instead of raw bytes.
void PrintTo(shown_track const &track, std::ostream *out)
{
    *out << track.mode << " pregap " << track.pregap << " start " << track.start << " end " << track.end;
}

std::vector<shown_track> cdrdao_tracks(std::string const &sheet)
{
    std::vector<shown_track> tracks;
    // cdrdao finds the files of a sheet from the current folder, and shows the TOC on its
    // standard error.
    std::filesystem::path const path(sheet);
    // The change of folder lasts for this one shell command and does not affect the test process.
    std::istringstream lines(run_command("cd " + shell_quote(path.parent_path().string()) + " && cdrdao show-toc " +
                                         shell_quote(path.filename().string()) + " 2>&1")
                                 .out);
    std::regex const track(R"(^TRACK\s+\d+\s+Mode (\S+):)");
    // Takes the frame count in parentheses and skips the time before it: from "00:02:00( 150)" it
    // keeps 150.
    std::regex const field(R"(^\s+(PREGAP|START|END)\s+\S+\(\s*(\d+)\))");
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch match;
        if (std::regex_search(line, match, track))
        {
            tracks.push_back({match[1]});
        }
        else if (!tracks.empty() && std::regex_search(line, match, field))
        {
            // Fields belong to the latest TRACK line. Any that come before the first one are
            // ignored by the empty() test above, which also keeps back() valid.
            std::uint32_t const value = std::uint32_t(std::stoul(match[2]));
            (match[1] == "PREGAP"  ? tracks.back().pregap
             : match[1] == "START" ? tracks.back().start
                                   : tracks.back().end) = value;
        }
    }
    return tracks;
}

// Adds to the temporary folder a small disc's worth of sources, one ISO and two tones, with the
// sheets that describe them. The tests compare what chd_probe reads from sheets and CHD files with
// these sources and with cdrdao's view of the same sheets.
class ChdCdImages : public ChdRoundTrip
{
protected:
    void SetUp() override
    {
        for (char const *tool : {"xorriso", "sox", "bchunk", "cdrdao", "toc2cue"})
            ZELK_REQUIRE_TOOL(tool);
        // A 2 MiB data track of files, and two 10-second tones as raw little-endian audio.
        std::filesystem::create_directories(tmp("iso/docs"));
        write_file(tmp("iso/readme.txt"), "a CD image made for the tests\n");
        write_file(tmp("iso/docs/one.bin"), seeded_source("random", 900000, 11));
        write_file(tmp("iso/docs/two.txt"), seeded_source("text", 1000000, 12));
        ASSERT_EQ(
            run_command("xorriso -as mkisofs -quiet -o " + q("data.iso") + " " + q("iso") + " 2>/dev/null").status, 0);
        // The tones are 300 and 600 Hz, so a mix-up of the two tracks shows. Ten seconds at 44100
        // samples of 4 bytes is 1764000 bytes, exactly 750 sectors of 2352, so neither track needs
        // filling at its end.
        for (int n = 1; n <= 2; ++n)
            ASSERT_EQ(run_command("sox -n -r 44100 -c 2 -b 16 -e signed -t raw " +
                                  q("audio" + std::to_string(n) + ".raw") + " synth 10 sine " + std::to_string(300 * n))
                          .status,
                      0);
        // This has to come last, since it works on the folder that now holds the ISO and both
        // tones.
        script("cdimage " + shell_quote(m_tmp.str()) + " " + shell_quote(ZELK_CHD_PROBE));
    }

    // Our TOC of a sheet or CHD in cdrdao's terms, by logical address: a track ends where the
    // next one's pregap begins, the last one at the lead-out.
    std::vector<shown_track> our_tracks(std::string const &source)
    {
        std::vector<shown_track> tracks;
        std::istringstream lines(probe("cdtoc " + shell_quote(source)));
        // The same pattern reads the lead-out line, which therefore becomes one more entry behind
        // the real tracks.
        std::regex const track(R"(^track \d+ type (\S+) .* pregap (\d+) .* logical (\d+) )");
        std::string line;
        if (!std::getline(lines, line) || line.rfind("tracks ", 0) != 0)
            return tracks;
        std::uint32_t const count = std::uint32_t(std::stoul(line.substr(7)));
        // The tracks and the lead-out after them.
        while (std::getline(lines, line) && tracks.size() <= count)
        {
            std::smatch match;
            if (std::regex_search(line, match, track))
                tracks.push_back({match[1], std::uint32_t(std::stoul(match[2])), std::uint32_t(std::stoul(match[3]))});
        }
        // The lead-out has to be there, because the last track's end is worked out from it. An
        // empty list makes the comparison with cdrdao's tracks fail.
        if (tracks.size() != count + 1)
            return {};
        // With the next track starting at 1200 after a pregap of 150, this one ends at 1050. The
        // lead-out entry serves the last track in the same way.
        for (std::uint32_t t = 0; t < count; ++t)
            tracks[t].end = tracks[t + 1].start - tracks[t + 1].pregap;
        // The lead-out has done its work and is no track of its own, so it must go before the
        // lists are compared.
        tracks.pop_back();
        return tracks;
    }

    // Audio from cdread has the two bytes of each sample in the opposite order to the raw files
    // from sox. Bytes 1 2 3 become 2 1 3: an odd last byte stays in place, and empty data is left
    // alone.
    static std::string swapped(std::string data)
    {
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            std::swap(data[i], data[i + 1]);
        return data;
    }
};

TEST_F(ChdCdImages, EverySheetReadsTheIsoAndTheAudio)
{
    std::string const iso = read_file(tmp("data.iso"));
    for (char const *sheet : {"multi.cue", "single.cue", "cooked.cue", "disc.toc"})
    {
        // Reading as mode1 must give the user data alone, without sync, header or error correction
        // bytes, for the result to equal the ISO.
        probe("cdread " + q(sheet) + " --track 1 --type mode1 -o " + q("track1.iso"));
        EXPECT_EQ(read_file(tmp("track1.iso")), iso) << sheet;
        if (std::string(sheet) != "cooked.cue")
        {
            probe("cdread " + q(sheet) + " --track 2 --type audio -o " + q("track2.raw"));
            EXPECT_EQ(read_file(tmp("track2.raw")), swapped(read_file(tmp("audio1.raw")))) << sheet;
        }
    }
    // cdrdao reads the same tracks from the cue sheets.
    for (char const *sheet : {"multi.cue", "single.cue", "cooked.cue"})
        EXPECT_EQ(cdrdao_tracks(tmp(sheet)), our_tracks(tmp(sheet))) << sheet;

    // A toc sheet and the cue sheet toc2cue makes of it give one TOC, which cdrdao shares.
    ASSERT_EQ(run_command("toc2cue " + q("single.toc") + " " + q("converted.cue") + " 2>/dev/null").status, 0);
    std::vector<shown_track> const fromtoc = our_tracks(tmp("single.toc"));
    EXPECT_EQ(our_tracks(tmp("converted.cue")), fromtoc);
    EXPECT_EQ(cdrdao_tracks(tmp("single.toc")), fromtoc);
    // Two empty lists would also be equal, so this makes sure the comparisons above were about
    // real tracks: one of data and two of audio.
    EXPECT_EQ(fromtoc.size(), 3u);
}

// cdrdao's toc sheets, judged by toc2cue: START marks a pregap the file holds, PREGAP one it does
// not. Each toc, the cue sheet toc2cue makes of it and CHD files made of both give the disc
// cdrdao shows and the same data.
TEST_F(ChdCdImages, TocSheetsReadAsTheCueSheetsToc2cueMakes)
{
    std::string const iso = read_file(tmp("data.iso"));
    std::string const audio[2] = {swapped(read_file(tmp("audio1.raw"))), swapped(read_file(tmp("audio2.raw")))};
    for (std::string const name : {"single", "pregap"})
    {
        ASSERT_EQ(run_command("toc2cue " + q(name + ".toc") + " " + q(name + "-toc2cue.cue") + " 2>/dev/null").status,
                  0);
        std::vector<shown_track> const shown = cdrdao_tracks(tmp(name + ".toc"));
        // Must stop the test on failure, since the next line reads the second entry.
        ASSERT_EQ(shown.size(), 3u) << name;
        // 150 frames are two seconds, at 75 frames a second.
        EXPECT_EQ(shown[1].pregap, 150u) << name;
        EXPECT_EQ(cdrdao_tracks(tmp(name + "-toc2cue.cue")), shown) << name;
        for (std::string const &sheet : {name + ".toc", name + "-toc2cue.cue"})
            probe("create --cd " + q(sheet) + " -o " + q(sheet + ".chd"));

        // Both sheets and the CHD file made from each go through the same checks, so a difference
        // points to either the sheet reader or the CHD file.
        for (std::string const &source :
             {name + ".toc", name + "-toc2cue.cue", name + ".toc.chd", name + "-toc2cue.cue.chd"})
        {
            EXPECT_EQ(our_tracks(tmp(source)), shown) << source;
            probe("cdread " + q(source) + " --track 1 --type mode1 -o " + q("track.iso"));
            EXPECT_TRUE(read_file(tmp("track.iso")) == iso) << source;
            for (int n = 0; n < 2; ++n)
            {
                // Track 1 is the data track, so audio[0] belongs to track 2 and audio[1] to track
                // 3.
                probe("cdread " + q(source) + " --track " + std::to_string(n + 2) + " --type audio -o " +
                      q("track.raw"));
                // Comparing inside EXPECT_TRUE keeps a failure from printing well over a megabyte
                // of samples.
                EXPECT_TRUE(read_file(tmp("track.raw")) == audio[n]) << source << " track " << n + 2;
            }
        }
    }
}

TEST_F(ChdCdImages, ACompressedImageExtractsForBchunk)
{
    probe("create --cd " + q("multi.cue") + " -o " + q("cd.chd") + " -c cdlz,cdzl,cdfl");
    EXPECT_NE(probe("verify -i " + q("cd.chd")).find("verified"), std::string::npos);
    std::vector<std::string> const codecs = hunk_codecs("cd.chd");
    // Each codec must have been chosen for at least one hunk, or the checks of its hunks further
    // down would prove nothing about it.
    for (char const *codec : {"cdlz", "cdzl", "cdfl"})
        EXPECT_GT(std::count(codecs.begin(), codecs.end(), codec), 0) << codec;
    probe("cdread " + q("cd.chd") + " --track 1 --type mode1 -o " + q("fromchd.iso"));
    EXPECT_EQ(read_file(tmp("fromchd.iso")), read_file(tmp("data.iso")));
    EXPECT_EQ(cdrdao_tracks(tmp("multi.cue")), our_tracks(tmp("cd.chd")));

    // Hunks judged by Python; FLAC frames by the flac command.
    probe("extract -i " + q("cd.chd") + " -o " + q("frames.raw"));
    judge_hunks("cd.chd", tmp("frames.raw"), true);
    // This plain extraction holds 2448 bytes a frame, 2352 of sector and 96 of subcode, and serves
    // as the reference for both judges.
    std::string const frames = read_file(tmp("frames.raw"));
    judge_flac(tmp("cd.chd"), false,
               [&](std::uint32_t hunk, std::uint32_t)
               {
                   // A hunk is 8 frames, 8 * 2448 = 19584 bytes, but its FLAC data covers the
                   // sectors alone. The expected samples are therefore the 8 sectors joined
                   // together with the subcode left out, 18816 bytes.
                   std::string sectors;
                   for (std::uint32_t f = 0; f < 8; ++f)
                   {
                       // Frames past the last track's padding are zeros in the last hunk.
                       std::size_t const at = std::min(std::size_t(hunk) * 19584 + f * 2448, frames.size());
                       // substr throws when it starts beyond the end, which is why the offset is
                       // held to frames.size(). From exactly there it returns an empty string, and
                       // the resize below turns that into a sector of zeros.
                       std::string sector = frames.substr(at, 2352);
                       sector.resize(2352, '\0');
                       sectors += sector;
                   }
                   return sectors;
               });

    // Back to bin and cue: bchunk splits it into the ISO and the audio tracks.
    probe("extract --cd -i " + q("cd.chd") + " -o " + q("out"));
    // The names follow from the prefix "t" and the track number: t01.iso for the data track, and
    // t02.wav and t03.wav for the audio because of -w.
    ASSERT_EQ(run_command("cd " + shell_quote(m_tmp.str()) + " && bchunk -w out.bin out.cue t >/dev/null").status, 0);
    EXPECT_EQ(read_file(tmp("t01.iso")), read_file(tmp("data.iso")));
    std::string const listing = run_command("xorriso -indev " + q("t01.iso") + " -ls 2>/dev/null").out;
    EXPECT_NE(listing.find("'readme.txt'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'docs'"), std::string::npos) << listing;
    // xorriso refuses to copy files from an image to the disk unless osirrox is switched on first.
    ASSERT_EQ(
        run_command("xorriso -osirrox on -indev " + q("t01.iso") + " -extract / " + q("files") + " 2>/dev/null").status,
        0);
    for (char const *file : {"readme.txt", "docs/one.bin", "docs/two.txt"})
        EXPECT_EQ(read_file(tmp(std::string("files/") + file)), read_file(tmp(std::string("iso/") + file))) << file;
    for (int n = 1; n <= 2; ++n)
    {
        // Tone n is on track n + 1, so audio1.raw is compared with t02.wav and audio2.raw with
        // t03.wav.
        std::string const wav = "t0" + std::to_string(n + 1) + ".wav";
        std::string const raw = "t" + std::to_string(n + 1) + ".raw";
        ASSERT_EQ(run_command("sox " + q(wav) + " -t raw -e signed -b 16 -c 2 " + q(raw)).status, 0);
        // Once sox has removed the WAV header, the samples are back in the order of the original
        // raw files, so no swap is needed here.
        EXPECT_EQ(read_file(tmp(raw)), read_file(tmp("audio" + std::to_string(n) + ".raw"))) << wav;
    }
}

} // namespace
