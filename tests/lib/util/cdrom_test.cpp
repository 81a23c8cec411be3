// CD-ROM images: sector error correction, the layout texts of CHD files, frame reads with their
// conversions, and the sheets of plain track files.
#include "lib/util/cdrom.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::stderr_of;
using zelk::test::stdout_of;
using zelk::test::write_file;

// Four zero codec slots mean no compression, so the tests can put frames at plain byte offsets
// with write_bytes.
constexpr chd_file::chd_codec_type NONE[4] = {};

// Builds a 2352-byte sector: 12 sync bytes, the address 00:02:10 in BCD, the mode in byte 15, then
// a pattern up to byte 2075. The 276 parity bytes from 2076 on stay zero until ecc_generate fills
// them. The pattern wraps at 256; with fill 3, byte 16 is 3 + 16 * 7 = 115.
std::vector<std::uint8_t> raw_sector(std::uint8_t mode, std::uint8_t fill)
{
    std::vector<std::uint8_t> sector(2352, 0);
    std::uint8_t const sync[12] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
    std::memcpy(sector.data(), sync, 12);
    sector[12] = 0x00;
    sector[13] = 0x02;
    sector[14] = 0x10;
    sector[15] = mode;
    for (int i = 16; i < 2076; ++i)
        sector[i] = std::uint8_t(fill + i * 7);
    return sector;
}

TEST(CdromEcc, EveryByteOfAMode1SectorCounts)
{
    std::vector<std::uint8_t> sector = raw_sector(1, 3);
    cdrom_file::ecc_generate(sector.data());
    ASSERT_TRUE(cdrom_file::ecc_verify(sector.data()));
    // The loop starts after the sync bytes, which the parity does not cover, and runs through the
    // parity bytes themselves. The second XOR restores the sector, so each check sees exactly one
    // flipped bit.
    for (std::size_t offset = 12; offset < 2352; ++offset)
    {
        sector[offset] ^= 0x20;
        ASSERT_FALSE(cdrom_file::ecc_verify(sector.data())) << offset;
        sector[offset] ^= 0x20;
    }

    // Clearing touches exactly the parity bytes that generating writes.
    std::vector<std::uint8_t> cleared = sector;
    cdrom_file::ecc_clear(cleared.data());
    EXPECT_TRUE(std::equal(cleared.begin(), cleared.begin() + 2076, sector.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(cleared.begin() + 2076, cleared.end()), std::vector<std::uint8_t>(276, 0));
    cdrom_file::ecc_generate(cleared.data());
    EXPECT_EQ(cleared, sector);
}

TEST(CdromEcc, AMode2HeaderCountsAsZeros)
{
    std::vector<std::uint8_t> sector = raw_sector(2, 9);
    cdrom_file::ecc_generate(sector.data());
    ASSERT_TRUE(cdrom_file::ecc_verify(sector.data()));
    // These flips are not undone, so the address ends up fully inverted and must still verify.
    // Byte 15 is left out because it holds the mode, which decides whether the address counts. The
    // data byte changed afterwards shows that the check itself is still at work.
    for (std::size_t offset = 12; offset < 15; ++offset)
    {
        sector[offset] ^= 0xff;
        EXPECT_TRUE(cdrom_file::ecc_verify(sector.data())) << offset;
    }
    sector[20] ^= 1;
    EXPECT_FALSE(cdrom_file::ecc_verify(sector.data()));
}

TEST(CdromNames, TypeTexts)
{
    cdrom_file::track_info info{};
    struct
    {
        char const *name;
        // The types are written as plain numbers, so a reordered enumeration would fail here.
        // Several names share a type: MODE2_RAW, MODE2/2352 and CDI/2352 are all 6 with 2352
        // bytes.
        std::uint32_t type, size;
    } const names[] = {
        {"MODE1", 0, 2048},       {"MODE1/2048", 0, 2048}, {"MODE1_RAW", 1, 2352},      {"MODE1/2352", 1, 2352},
        {"MODE2", 2, 2336},       {"MODE2/2336", 2, 2336}, {"MODE2_FORM1", 3, 2048},    {"MODE2/2048", 3, 2048},
        {"MODE2_FORM2", 4, 2324}, {"MODE2/2324", 4, 2324}, {"MODE2_FORM_MIX", 5, 2336}, {"MODE2_RAW", 6, 2352},
        {"MODE2/2352", 6, 2352},  {"CDI/2352", 6, 2352},   {"AUDIO", 7, 2352},
    };
    for (auto const &n : names)
    {
        // Starting from zeros keeps a name that is not recognised from passing with the values of
        // the name before it.
        info = cdrom_file::track_info{};
        cdrom_file::convert_type_string_to_track_info(n.name, &info);
        EXPECT_EQ(info.track_type, n.type) << n.name;
        EXPECT_EQ(info.data_size, n.size) << n.name;
    }
    // Exact and case-sensitive; unknown names change nothing.
    info.track_type = 5;
    info.data_size = 77;
    cdrom_file::convert_type_string_to_track_info("audio", &info);
    EXPECT_EQ(info.data_size, 77u);
    // The types run from 0 to 7, so 8 is the first number without a name.
    EXPECT_STREQ(cdrom_file::get_type_string(8), "UNKNOWN");
    EXPECT_STREQ(cdrom_file::get_type_string(1), "MODE1_RAW");
    EXPECT_STREQ(cdrom_file::get_subtype_string(2), "NONE");
    EXPECT_STREQ(cdrom_file::get_subtype_string(1), "RW_RAW");
    cdrom_file::convert_subtype_string_to_track_info("RW", &info);
    EXPECT_EQ(info.subcode_size, 96u);
}

//-------------------------------------------------
//  CHD-backed images
//-------------------------------------------------

class CdromChd : public zelk::test::TempDirTest
{
protected:
    // An uncompressed CD image of `frames` frames with the given layout texts.
    chd_file &image(std::uint32_t frames, std::vector<std::pair<std::uint32_t, std::string>> const &texts,
                    std::uint32_t unit = 2448, std::uint32_t hunk = 19584)
    {
        // A new image destroys the previous chd_file and reuses the path cd.chd, so a reference
        // returned by an earlier call must not be used after the next one.
        m_chd = std::make_unique<chd_file>();
        // The chd_file calls return an error condition that is false on success, hence
        // EXPECT_FALSE. ASSERT_FALSE cannot be used here, since it returns without a value and
        // this function returns a reference.
        EXPECT_FALSE(m_chd->create(tmp("cd.chd"), std::uint64_t(frames) * 2448, hunk, unit, NONE));
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            // The terminator becomes part of the string and of its length, because layout texts
            // are stored with it. LayoutTextsRoundTrip checks the same of the texts the library
            // writes.
            std::string const text = texts[i].second + '\0';
            EXPECT_FALSE(m_chd->write_metadata(texts[i].first, chd_file::metadata_index_append, text, 1));
        }
        return *m_chd;
    }

    // Builds the layout text of one track. A pgtype that starts with V, such as VAUDIO, says that
    // the pregap frames are stored and are part of the FRAMES count; without the V the pregap lies
    // outside the image.
    static std::string cht2(int track, char const *type, int frames, int pregap = 0, char const *pgtype = "MODE1")
    {
        return "TRACK:" + std::to_string(track) + " TYPE:" + type + " SUBTYPE:NONE FRAMES:" + std::to_string(frames) +
               " PREGAP:" + std::to_string(pregap) + " PGTYPE:" + pgtype + " PGSUB:NONE POSTGAP:0";
    }

    std::unique_ptr<chd_file> m_chd;
};

TEST_F(CdromChd, AnImageNeedsWholeFramesPerUnit)
{
    std::string const text = cht2(1, "MODE1", 8);
    EXPECT_NO_THROW(cdrom_file(&image(8, {{CDROM_TRACK_METADATA2_TAG, text}})));
    // The hunk of 2352 * 2448 bytes is a whole number both of units and of 2448-byte frames, so
    // the unit size is what makes this image unfit.
    EXPECT_THROW(cdrom_file(&image(2448, {{CDROM_TRACK_METADATA2_TAG, text}}, 2352, 2352 * 2448)),
                 cdrom_file::open_error);
    EXPECT_THROW(cdrom_file(&image(8, {{CDROM_TRACK_METADATA2_TAG, "TRACK:1 TYPE:MODE9 SUBTYPE:NONE"}})),
                 cdrom_file::open_error);
    // A layout past the end of the data, a stored pregap longer than its track, or frame totals
    // beyond 32 bits.
    EXPECT_THROW(cdrom_file(&image(8, {{CDROM_TRACK_METADATA2_TAG, cht2(1, "MODE1", 100)}})), cdrom_file::open_error);
    // Nine stored pregap frames cannot be part of a track of eight.
    EXPECT_THROW(cdrom_file(&image(8, {{CDROM_TRACK_METADATA2_TAG, cht2(1, "AUDIO", 8, 9, "VAUDIO")}})),
                 cdrom_file::open_error);
    // Two such tracks add up to 4294967294 frames, which still fits 32 bits; the third takes the
    // total past the limit.
    EXPECT_THROW(cdrom_file(&image(8, {{CDROM_TRACK_METADATA2_TAG, cht2(1, "MODE1", 2147483647)},
                                       {CDROM_TRACK_METADATA2_TAG, cht2(2, "MODE1", 2147483647)},
                                       {CDROM_TRACK_METADATA2_TAG, cht2(3, "MODE1", 2147483647)}})),
                 cdrom_file::open_error);
}

TEST_F(CdromChd, TracksFillTheSlotsTheirTextsName)
{
    // The texts come in the order 2, 1, 3, and the TRACK number, not the position, picks the slot:
    // track 1 goes to tracks[0]. In the data, track 1 takes frames 0 to 3 with its padding, track
    // 2 frames 4 to 7, and track 3 the 80 frames from 8 on, which fits the 96 of the image.
    chd_file &chd = image(96, {{CDROM_TRACK_METADATA2_TAG, cht2(2, "AUDIO", 4)},
                               {CDROM_TRACK_METADATA2_TAG, cht2(1, "MODE1", 1)},
                               {CDROM_TRACK_METADATA2_TAG, cht2(3, "AUDIO", 80, 75, "VAUDIO")}});
    cdrom_file cd(&chd);
    cdrom_file::toc const &toc = cd.get_toc();
    ASSERT_EQ(toc.track_count, 3u);
    EXPECT_EQ(toc.tracks[0].track_type, cdrom_file::TRACK_MODE1);
    EXPECT_EQ(toc.tracks[1].track_type, cdrom_file::TRACK_AUDIO);
    // Tracks padded to 4 frames in the CHD.
    EXPECT_EQ(toc.tracks[0].extra_frames, 3u);
    EXPECT_EQ(toc.tracks[1].extra_frames, 0u);
    EXPECT_EQ(toc.tracks[1].chd_frame_offset, 4u);
    EXPECT_EQ(toc.tracks[2].chd_frame_offset, 8u);
    // "V" marks a stored pregap.
    EXPECT_EQ(toc.tracks[2].pregap_data_size, 2352u);
    EXPECT_EQ(toc.tracks[2].pregap_type, cdrom_file::TRACK_AUDIO);
    // The 75 pregap frames are stored within the 80, so five frames of the track proper remain.
    EXPECT_EQ(toc.tracks[2].logical_frames, 80u - 75);
    EXPECT_EQ(cd.get_track(0), 0u);
    // The padding exists only in the CHD: track 1 has a single logical frame, so logical frame 1
    // already belongs to track 2 although its data sits at CHD frame 4.
    EXPECT_EQ(cd.get_track(1), 1u);
    // The entry after the last track holds the logical end of the disc. No track contains that
    // frame, and get_track answers 0 for it.
    EXPECT_EQ(cd.get_track(toc.tracks[3].logical_frame_offset), 0u); // the lead-out
}

TEST_F(CdromChd, ReadsConvertBetweenTrackTypes)
{
    // Track 1's pregap is not stored; track 2 follows it directly.
    chd_file &chd = image(4512, {{CDROM_TRACK_METADATA2_TAG, cht2(1, "MODE1_RAW", 4, 150, "MODE1")},
                                 {CDROM_TRACK_METADATA2_TAG, cht2(2, "AUDIO", 4)},
                                 {CDROM_TRACK_METADATA2_TAG, cht2(3, "MODE1", 4501)}});
    // The frames written here are the first of track 1, at byte 0, and the first of track 2, at
    // CHD frame 4. The image holds 4 + 4 + 4504 = 4512 frames, since the 4501 of track 3 are
    // padded to a multiple of four.
    std::vector<std::uint8_t> raw = raw_sector(1, 1);
    cdrom_file::ecc_generate(raw.data());
    ASSERT_FALSE(chd.write_bytes(0, raw.data(), 2352));
    std::vector<std::uint8_t> audio(2352);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = std::uint8_t(i);
    ASSERT_FALSE(chd.write_bytes(4 * 2448, audio.data(), 2352));
    cdrom_file cd(&chd);
    cdrom_file::toc const &toc = cd.get_toc();
    EXPECT_EQ(toc.tracks[0].logical_frame_offset, 150u);
    EXPECT_EQ(toc.tracks[0].logical_frames, 4u) << "an unstored pregap lies before the track's frames";

    std::vector<std::uint8_t> buffer(2352, 0x55);
    ASSERT_TRUE(cd.read_data(150, buffer.data(), cdrom_file::TRACK_MODE1));
    // Logical frame 150 is the first stored frame of track 1. Cooked Mode 1 data is the 2048 bytes
    // after the 16 of sync and header, so it ends before byte 2064.
    EXPECT_TRUE(std::equal(raw.begin() + 16, raw.begin() + 2064, buffer.begin()));
    ASSERT_TRUE(cd.read_data(150, buffer.data(), cdrom_file::TRACK_MODE2));
    // Asking for Mode 2 returns everything after the header, 2336 bytes, parity included.
    EXPECT_TRUE(std::equal(raw.begin() + 16, raw.begin() + 2352, buffer.begin()));
    ASSERT_TRUE(cd.read_data(150, buffer.data(), cdrom_file::TRACK_ANY));
    // TRACK_ANY asks for no conversion, so the sector comes back as it was written.
    EXPECT_EQ(buffer, raw);
    // Physical addresses count stored frames only.
    ASSERT_TRUE(cd.read_data(0, buffer.data(), cdrom_file::TRACK_ANY, true));
    EXPECT_EQ(buffer, raw);

    // The unstored pregap reads as zeros, whatever the CHD holds there.
    std::fill(buffer.begin(), buffer.end(), 0x55);
    // Frame 100 lies before the stored frames, which begin at 150, but it already belongs to track
    // 1.
    EXPECT_EQ(cd.get_track(100), 0u);
    ASSERT_TRUE(cd.read_data(100, buffer.data(), cdrom_file::TRACK_MODE1_RAW));
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(2352, 0));

    std::uint32_t const audio_start = toc.tracks[1].logical_frame_offset;
    // 150 frames of pregap and the 4 of track 1; track 2 has no pregap of its own.
    EXPECT_EQ(audio_start, 154u);
    ASSERT_TRUE(cd.read_data(audio_start, buffer.data(), cdrom_file::TRACK_AUDIO));
    EXPECT_EQ(buffer, audio);
    // Audio has no data sector inside it, so this conversion is refused. The subcode read fails as
    // well, because the track's text says SUBTYPE:NONE.
    EXPECT_FALSE(cd.read_data(audio_start, buffer.data(), cdrom_file::TRACK_MODE1));
    EXPECT_FALSE(cd.read_subcode(audio_start, buffer.data()));

    // A cooked sector raised to raw: sync, its own address in BCD without 150 frames, mode 1.
    std::uint32_t const lba = 4500;
    // Track 3 starts at logical frame 158 and has 4501 frames, so 4500 falls inside it.
    ASSERT_EQ(cd.get_track(lba), 2u);
    std::fill(buffer.begin(), buffer.end(), 0x55);
    ASSERT_TRUE(cd.read_data(lba, buffer.data(), cdrom_file::TRACK_MODE1_RAW));
    // 4500 frames at 75 a second are 60 seconds, so the address is 01:00:00, followed by mode 1.
    // Adding the usual 150 frames would give 01:02:00.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 12, buffer.begin() + 16),
              (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01}));
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[11], 0x00);
    EXPECT_EQ(buffer[5], 0xff);
    EXPECT_EQ(buffer[2064], 0x55); // the EDC and parity area is left alone
}

TEST_F(CdromChd, LayoutTextsRoundTrip)
{
    cdrom_file::toc toc{};
    toc.track_count = 3;
    // The values are positional, so a member added to or moved within track_info shifts them
    // without any message. Track 2 has a pregap with a data size of 2352, which means stored, and
    // track 3 a pregap with data size 0, so both kinds make the round trip.
    toc.tracks[0] = {
        cdrom_file::TRACK_MODE1_RAW, cdrom_file::SUB_RW, 2352, 96, 300, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    toc.tracks[1] = {cdrom_file::TRACK_AUDIO,
                     cdrom_file::SUB_NONE,
                     2352,
                     0,
                     750,
                     0,
                     150,
                     20,
                     cdrom_file::TRACK_AUDIO,
                     cdrom_file::SUB_NONE,
                     2352,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    toc.tracks[2] = {cdrom_file::TRACK_MODE2_RAW,
                     cdrom_file::SUB_NONE,
                     2352,
                     0,
                     100,
                     0,
                     75,
                     0,
                     cdrom_file::TRACK_MODE1,
                     cdrom_file::SUB_NONE,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0};
    for (std::uint32_t const flags : {0u, cdrom_file::TOC_FLAG_GD_ROM})
    {
        toc.flags = flags;
        // Only the GD-ROM text has a PAD field. With the CD text a padding of 5 would be lost and
        // the comparison below would fail, so it is 0 there.
        toc.tracks[0].pad_frames = flags ? 5 : 0;
        chd_file chd;
        // 1200 frames are room enough: the tracks take 300, 750 and 100 frames, 1152 once each is
        // padded to a multiple of four.
        ASSERT_FALSE(chd.create(tmp("rt.chd"), 1200 * 2448, 19584, 2448, NONE));
        ASSERT_FALSE(cdrom_file::write_metadata(&chd, toc));
        std::string text;
        std::uint32_t const written = flags ? GDROM_TRACK_METADATA_TAG : CDROM_TRACK_METADATA2_TAG;
        std::uint32_t const other = flags ? CDROM_TRACK_METADATA2_TAG : GDROM_TRACK_METADATA_TAG;
        // Index 2 is the third entry under this tag, so reading it also shows that one text per
        // track was written. The other tag must not appear at all.
        ASSERT_FALSE(chd.read_metadata(written, 2, text));
        EXPECT_EQ(text.back(), '\0'); // stored with its terminator
        EXPECT_EQ(chd.read_metadata(other, 0, text), make_error_condition(chd_error::cant_find_metadata));
        std::vector<std::uint8_t> data;
        std::uint32_t tag;
        std::uint8_t entryflags = 0;
        // This overload also returns the entry's flags, which show that the layout texts are
        // covered by the checksum.
        ASSERT_FALSE(chd.read_metadata(written, 0, data, tag, entryflags));
        EXPECT_EQ(entryflags, chd_file::metadata_flag_checksum);

        cdrom_file::toc back{};
        ASSERT_FALSE(cdrom_file::parse_metadata(&chd, back));
        EXPECT_EQ(back.track_count, 3u);
        EXPECT_EQ(back.flags, flags);
        for (std::uint32_t t = 0; t < 3; ++t)
        {
            cdrom_file::track_info const &a = toc.tracks[t];
            cdrom_file::track_info const &b = back.tracks[t];
            EXPECT_EQ(b.track_type, a.track_type) << t;
            EXPECT_EQ(b.subcode_type, a.subcode_type) << t;
            EXPECT_EQ(b.frames, a.frames) << t;
            EXPECT_EQ(b.pregap, a.pregap) << t;
            EXPECT_EQ(b.postgap, flags ? a.postgap : a.postgap) << t;
            EXPECT_EQ(b.pad_frames, a.pad_frames) << t;
            if (!flags)
            {
                // The "V" convention is the CD text's alone.
                EXPECT_EQ(b.pregap_data_size, a.pregap_data_size) << t;
            }
        }
    }
}

TEST_F(CdromChd, OlderLayouts)
{
    // The GD-ROM text of swapped images: audio words come back exchanged, the subcode not.
    chd_file &chd =
        image(8, {{GDROM_OLD_METADATA_TAG,
                   "TRACK:1 TYPE:AUDIO SUBTYPE:RW FRAMES:8 PAD:0 PREGAP:0 PGTYPE:AUDIO PGSUB:RW POSTGAP:0"}});
    std::vector<std::uint8_t> frame(2448);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i);
    ASSERT_FALSE(chd.write_bytes(0, frame.data(), 2448));
    cdrom_file cd(&chd);
    EXPECT_EQ(cd.get_toc().flags, cdrom_file::TOC_FLAG_GD_ROM | cdrom_file::TOC_FLAG_GD_ROM_SWAPPED);
    std::vector<std::uint8_t> buffer(2352);
    ASSERT_TRUE(cd.read_data(0, buffer.data(), cdrom_file::TRACK_ANY));
    // Each pair of audio bytes is exchanged: the frame holds 0, 1, 2, 3 and the buffer gets 1, 0,
    // 3, 2.
    EXPECT_EQ(buffer[0], frame[1]);
    EXPECT_EQ(buffer[1], frame[0]);
    ASSERT_TRUE(cd.read_subcode(0, buffer.data()));
    // The subcode is the 96 bytes that follow the 2352 of sector data in each 2448-byte frame.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 96, frame.begin() + 2352));

    // The binary record of the first CD images, in either byte order.
    for (bool const bigendian : {false, true})
    {
        // One 32-bit track count and 99 entries of six 32-bit words. The record has its full size
        // even for one track; unused entries stay zero.
        std::vector<std::uint8_t> record(4 + 99 * 24, 0);
        auto const put = [&](std::size_t word, std::uint32_t value)
        {
            // Writes the word with its highest byte first or last: 1 becomes 00 00 00 01 in
            // big-endian order and 01 00 00 00 in little-endian order.
            for (int b = 0; b < 4; ++b)
                record[word * 4 + b] = std::uint8_t(value >> (bigendian ? 24 - 8 * b : 8 * b));
        };
        // Word 0 is the track count. The six words of the first track follow: type, subcode type,
        // data size, subcode size, frames and extra frames.
        put(0, 1);
        put(1, cdrom_file::TRACK_MODE1);
        put(2, cdrom_file::SUB_NONE);
        put(3, 2048);
        put(4, 0);
        put(5, 8);
        put(6, 0);
        chd_file old;
        ASSERT_FALSE(old.create(tmp("old.chd"), 8 * 2448, 19584, 2448, NONE));
        ASSERT_FALSE(old.write_metadata(CDROM_OLD_METADATA_TAG, 0, record.data(), std::uint32_t(record.size()), 0));
        cdrom_file::toc toc{};
        std::error_condition err;
        EXPECT_EQ(stdout_of([&] { err = cdrom_file::parse_metadata(&old, toc); }), "toc.numtrks = 0?!\n");
        ASSERT_FALSE(err) << bigendian;
        EXPECT_EQ(toc.track_count, 1u);
        EXPECT_EQ(toc.tracks[0].data_size, 2048u);
        EXPECT_EQ(toc.tracks[0].frames, 8u);

        // A count that is above 99 either way.
        put(0, 0x01000064);
        ASSERT_FALSE(old.write_metadata(CDROM_OLD_METADATA_TAG, 0, record.data(), std::uint32_t(record.size()), 0));
        stdout_of([&] { err = cdrom_file::parse_metadata(&old, toc); });
        EXPECT_EQ(err, make_error_condition(chd_error::invalid_data));
    }
}

//-------------------------------------------------
//  sheets
//-------------------------------------------------

class CdromSheet : public zelk::test::TempDirTest
{
protected:
    // Writes a sheet into the test's folder and returns its full path. Names inside the sheet are
    // relative, so the track files have to be in the same folder.
    std::string sheet(std::string const &name, std::string const &text)
    {
        write_file(tmp(name), text);
        return tmp(name);
    }

    void track_file(std::string const &name, std::size_t bytes, char fill = 1)
    {
        write_file(tmp(name), std::string(bytes, fill));
    }

    // The result and what the parser printed.
    std::pair<std::error_condition, std::string> parse(std::string const &path)
    {
        // The lambda assigns err while the output is captured, so one run of the parser yields
        // both. The layout itself stays in m_toc and m_info, which hold the result of the latest
        // parse only.
        std::error_condition err;
        std::string const out = stdout_of([&] { err = cdrom_file::parse_toc(path, m_toc, m_info); });
        return {err, out};
    }

    // Builds the smallest plain PCM file: RIFF, a 16-byte fmt chunk and the data chunk. The
    // samples start at byte 44, the offset that CueLayouts expects. The sample size is fixed at 16
    // bits, and a channel count of 0 also makes the byte rate and the block size 0.
    static std::string wav(std::uint16_t channels, std::uint32_t rate, std::uint32_t datalength)
    {
        // Lowest byte first, as RIFF wants it: 44100 is 0xAC44 and is written as 44 AC 00 00.
        auto const le = [](std::uint32_t v, int n)
        {
            std::string s;
            for (int i = 0; i < n; ++i)
                s += char(v >> (8 * i));
            return s;
        };
        std::string fmt =
            le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2);
        std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" + le(datalength, 4) +
                           std::string(datalength, '\x11');
        // The RIFF size counts what follows it, so it leaves out these first eight bytes.
        return "RIFF" + le(std::uint32_t(body.size()), 4) + body;
    }

    cdrom_file::toc m_toc{};
    cdrom_file::track_input_info m_info;
};

TEST_F(CdromSheet, TheExtensionChoosesTheParser)
{
    track_file("a.bin", 2352 * 10);
    std::string const cue = "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    // Both spellings of the extension have to reach the cue parser. Its frame count comes from the
    // file size: 23520 bytes are 10 sectors of 2352.
    for (char const *name : {"disc.CUE", "disc.cue"})
    {
        auto const [err, out] = parse(sheet(name, cue));
        ASSERT_FALSE(err) << name;
        EXPECT_EQ(m_toc.track_count, 1u);
        EXPECT_EQ(m_toc.tracks[0].frames, 10u);
    }
    // No dot, or another extension: a toc sheet, where FILE before any TRACK names no track.
    for (char const *name : {"disc", "disc.txt"})
    {
        auto const [err, out] = parse(sheet(name, cue));
        EXPECT_EQ(err, make_error_condition(chd_error::invalid_data)) << name;
        EXPECT_EQ(out, "") << name;
    }
    auto const [tocerr, tocout] = parse(sheet("types.toc", "TRACK MODE7\n"));
    // An unknown track type has its own error and a message, unlike the silent invalid_data of a
    // misplaced FILE above.
    EXPECT_EQ(tocerr, make_error_condition(chd_error::unsupported_format));
    EXPECT_EQ(tocout, "ERROR: Unknown track type [MODE7].  Contact VOVAVOZ.\n");
    // A name written in another case is found.
    auto const [err, out] =
        parse(sheet("upper.cue", "FILE \"A.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00"));
    ASSERT_FALSE(err) << out;
    EXPECT_EQ(m_toc.tracks[0].frames, 10u); // and the last line counts without its line break
    EXPECT_NO_THROW(cdrom_file(tmp("upper.cue")));
}

TEST_F(CdromSheet, CueLayouts)
{
    // One file: track 2's INDEX 00 to INDEX 01 is a stored pregap.
    track_file("one.bin", 2352 * 20000);
    // Times are minutes, seconds and frames, with 75 frames a second: 04:00:00 is 4 * 60 * 75 =
    // 18000 and 04:02:00 is 18150, which makes a pregap of 150.
    auto [err, out] = parse(sheet("one.cue", "FILE \"one.bin\" BINARY\n"
                                             "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                             "  TRACK 02 AUDIO\n    INDEX 00 04:00:00\n    INDEX 01 04:02:00\n"));
    ASSERT_FALSE(err) << out;
    EXPECT_EQ(m_toc.tracks[0].frames, 18000u);
    EXPECT_EQ(m_toc.tracks[1].pregap, 150u);
    EXPECT_EQ(m_toc.tracks[1].pregap_type, cdrom_file::TRACK_AUDIO);
    EXPECT_EQ(m_toc.tracks[1].pregap_data_size, 2352u);
    // Track 2 begins in the file at its INDEX 00, not at INDEX 01. Its length runs from there to
    // the end of the file, 20000 - 18000 = 2000 frames, with the stored pregap counted in.
    EXPECT_EQ(m_info.track[1].byte_offset, 18000u * 2352);
    EXPECT_EQ(m_toc.tracks[1].frames, 2000u);
    EXPECT_TRUE(m_info.track[1].swap_bytes);

    // A file per track.
    track_file("t1.bin", 2048 * 30);
    track_file("t2.bin", 2352 * 40);
    std::tie(err, out) =
        parse(sheet("many.cue", "FILE \"t1.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                "FILE \"t2.bin\" MOTOROLA\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                "    INDEX 01 00:00:00\n    POSTGAP 00:01:00\n"));
    ASSERT_FALSE(err) << out;
    EXPECT_EQ(m_toc.tracks[0].frames, 30u);
    // PREGAP describes silence that is not in the file. The track therefore keeps all 40 frames of
    // t2.bin, the pregap gets a data size of 0, and the offset is 0 because each track has its own
    // file.
    EXPECT_EQ(m_toc.tracks[1].frames, 40u);
    EXPECT_EQ(m_info.track[1].byte_offset, 0u);
    EXPECT_EQ(m_toc.tracks[1].pregap, 150u);
    EXPECT_EQ(m_toc.tracks[1].pregap_data_size, 0u);
    EXPECT_EQ(m_toc.tracks[1].postgap, 75u);
    // Audio from a MOTOROLA file is marked for swapping just like the BINARY audio above; the data
    // track is not.
    EXPECT_TRUE(m_info.track[1].swap_bytes);
    EXPECT_FALSE(m_info.track[0].swap_bytes);

    // WAVE files: stereo 44.1 kHz 16-bit PCM only.
    write_file(tmp("stereo.wav"), wav(2, 44100, 2352 * 5));
    write_file(tmp("mono.wav"), wav(1, 44100, 2352 * 5));
    // Zero channels must be turned down by the same check as mono, before any frame size is worked
    // out from them.
    write_file(tmp("none.wav"), wav(0, 44100, 2352 * 5));
    std::tie(err, out) = parse(sheet("w.cue", "FILE \"stereo.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    ASSERT_FALSE(err) << out;
    // Five frames of 2352 bytes: only the sample data counts, not the 44 bytes of header before
    // it.
    EXPECT_EQ(m_toc.tracks[0].frames, 5u);
    EXPECT_EQ(m_info.track[0].byte_offset, 44u);
    for (char const *name : {"mono.wav", "none.wav"})
    {
        std::tie(err, out) =
            parse(sheet("w.cue", "FILE \"" + std::string(name) + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
        EXPECT_EQ(err, make_error_condition(chd_error::invalid_data)) << name;
        std::string const channels = name[0] == 'm' ? "1" : "0";
        // Two lines are expected: the WAV reader gives the reason, then the cue parser names the
        // file it could not use.
        EXPECT_EQ(out, "ERROR: unsupported number of channels " + channels + " - only stereo is supported (" +
                           tmp(name) + ")\nERROR: couldn't read [" + tmp(name) + "] or not a valid .WAV\n");
    }
}

TEST_F(CdromSheet, HostileSheetsFailWithInvalidData)
{
    // The file exists and has four whole sectors, so in the cases that name it the sheet is what
    // fails, not the data.
    track_file("x.bin", 2352 * 4);
    std::string const file = "FILE \"x.bin\" BINARY\n";
    struct
    {
        char const *name;
        std::string text;
        std::error_condition expected;
        // Null stands for the one message that contains the temporary folder and so cannot be a
        // constant; the loop builds that text itself. An empty string means that nothing may be
        // printed.
        char const *printed;
    } const cases[] = {
        {"track 0.cue", file + "  TRACK 00 MODE1/2352\n", chd_error::invalid_data, ""},
        {"track 100.cue", file + "  TRACK 100 MODE1/2352\n", chd_error::invalid_data, ""},
        {"index first.cue", file + "    INDEX 01 00:00:00\n  TRACK 01 MODE1/2352\n", chd_error::invalid_data, ""},
        {"long line.cue", file + "REM " + std::string(5000, 'x') + "\n", chd_error::invalid_data, ""},
        {"unknown file type.cue", "FILE \"x.bin\" OGG\n", chd_error::unsupported_format,
         "ERROR: Unhandled track type OGG\n"},
        {"missing bin.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
         std::errc::no_such_file_or_directory, nullptr},
        {"a gdi of 1000.gdi", "1000\n", chd_error::invalid_data, ""},
        {"gdi track 0.gdi", "1\n0 0 4 2352 x.bin 0\n", chd_error::invalid_data, ""},
        {"gdi size 0.gdi", "1\n1 0 4 0 x.bin 0\n", chd_error::invalid_data, ""},
        {"toc with 100 tracks.toc",
         []
         {
             // One track more than the 99 a disc can have. The lambda is called on the spot, so
             // the table holds the finished text.
             std::string text;
             for (int i = 0; i < 100; ++i)
                 text += "TRACK AUDIO\n";
             return text;
         }(),
         chd_error::invalid_data, ""},
        {"toc file first.toc", "FILE \"x.bin\" 0 00:00:04\nTRACK AUDIO\n", chd_error::invalid_data, ""},
    };
    for (auto const &c : cases)
    {
        auto const [err, out] = parse(sheet(c.name, c.text));
        EXPECT_EQ(err, c.expected) << c.name;
        if (c.printed)
            EXPECT_EQ(out, c.printed) << c.name;
        else
            EXPECT_EQ(out, "ERROR: couldn't find bin file [" + tmp("gone.bin") + "]\n");
    }
    // The constructor turns a failed parse into open_error.
    EXPECT_THROW(cdrom_file(tmp("track 0.cue")), cdrom_file::open_error);
}

// Sheets whose layout no disc can have: each names the track and the reason, the reason is what
// a cdrom_file reports, and no CHD is made of it. cdrdao refuses the cue sheets too.
TEST_F(CdromSheet, SheetsThatDescribeNoDiscSayWhy)
{
    // cdrdao acts below as a second judge that shares no code with the parser under test.
    ZELK_REQUIRE_TOOL("cdrdao");
    track_file("d.bin", 2352 * 900);
    track_file("t1.bin", 2352 * 300);
    track_file("t2.bin", 2352 * 100);
    track_file("big.bin", 2352 * 45001);
    // The text stops right after the line of track 2, so each case can add that track's index
    // lines. With 900 sectors, d.bin lasts 12 seconds and all the index times used here lie inside
    // it.
    std::string const cue = "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n";
    // In the first case INDEX 00 is at frame 450 and INDEX 01 at 300. The pregap is the difference
    // of the two, which would be negative and wrap in an unsigned count.
    std::string const index_order = "ERROR: INDEX 01 of track 2 comes before its INDEX 00\n";
    // In the gdi cases track 1 has 300 frames: from 0 it reaches 300 while track 2 starts at 240,
    // and from 500 it lies wholly after track 2 at 100. The two-area cue has 45001 frames before
    // an area that starts at 45000, one too many.
    std::string const overlap = "ERROR: track 2 starts before the data of track 1 ends\n";
    struct
    {
        char const *name;
        std::string text;
        cdrom_sheet_error expected;
        std::string printed;
        // False for the gdi sheets and for the cue with two density areas; for those cdrdao is not
        // run at all.
        bool cdrdao_refuses;
    } const cases[] = {
        {"wrapping pregap.cue", cue + "    INDEX 00 00:06:00\n    INDEX 01 00:04:00\n", cdrom_sheet_error::index_order,
         index_order, true},
        {"index 00 last.cue", cue + "    INDEX 01 00:06:00\n    INDEX 00 00:04:00\n", cdrom_sheet_error::index_order,
         index_order, true},
        {"into a pregap.cue",
         cue + "    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n",
         cdrom_sheet_error::overlapping_tracks, "ERROR: track 3 starts before the data of track 2 ends\n", true},
        {"into track 1.gdi", "2\n1 0 4 2352 t1.bin 0\n2 240 0 2352 t2.bin 0\n", cdrom_sheet_error::overlapping_tracks,
         overlap, false},
        {"before track 1.gdi", "2\n1 500 4 2352 t1.bin 0\n2 100 0 2352 t2.bin 0\n",
         cdrom_sheet_error::overlapping_tracks, overlap, false},
        // The single-density area runs past the high-density area's start.
        {"past 45000.cue",
         "REM SINGLE-DENSITY AREA\nFILE \"big.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "REM HIGH-DENSITY AREA\nFILE \"t2.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
         cdrom_sheet_error::overlapping_tracks, overlap, false},
        {"start at the end.toc", "TRACK AUDIO\nFILE \"t2.bin\" 0 00:01:25\nSTART 00:01:25\n",
         cdrom_sheet_error::start_past_end, "ERROR: START of track 1 at or past its end\n", true},
    };
    for (auto const &c : cases)
    {
        auto const [err, out] = parse(sheet(c.name, c.text));
        EXPECT_EQ(err, make_error_condition(c.expected)) << c.name;
        EXPECT_EQ(out, c.printed) << c.name;
        // The constructor prints the parser's line to stdout again. The inner capture swallows it,
        // and what stderr_of returns is the error text alone.
        std::string const said = stderr_of(
            [&] { stdout_of([&] { EXPECT_THROW(cdrom_file(tmp(c.name)), cdrom_file::open_error) << c.name; }); });
        EXPECT_EQ(said, "Error reading input file: " + err.message() + "\n") << c.name;

        auto const made = run_command(shell_quote(ZELK_CHD_PROBE) + " create --cd " + shell_quote(tmp(c.name)) +
                                      " -o " + shell_quote(tmp("disc.chd")) + " 2>&1");
        EXPECT_NE(made.status, 0) << c.name;
        // The command line tool has to pass on the same reason; 2>&1 puts its error output into
        // the text searched here.
        EXPECT_NE(made.out.find("cannot read sheet: " + err.message()), std::string::npos) << made.out;
        // All cases share this output name, so a file left behind by one of them would also fail
        // the cases after it.
        EXPECT_FALSE(std::filesystem::exists(tmp("disc.chd"))) << c.name;
        if (c.cdrdao_refuses)
        {
            // The sheets name their track files without a folder, so cdrdao is started from inside
            // the temporary one.
            auto const judged =
                run_command("cd " + shell_quote(m_tmp.str()) + " && cdrdao show-toc " + shell_quote(c.name) + " 2>&1");
            EXPECT_NE(judged.status, 0) << c.name << ": " << judged.out;
        }
    }
    EXPECT_EQ(make_error_condition(cdrom_sheet_error::index_order).message(), "INDEX 01 comes before INDEX 00");
    EXPECT_EQ(make_error_condition(cdrom_sheet_error::overlapping_tracks).message(), "Tracks overlap");

    // The same layouts in order load.
    track_file("t1.bin", 2352 * 240);
    // Each layout sits right at the limit or in plain order. t1.bin now has 240 frames, so track 2
    // at 240 starts exactly where track 1 ends, and START 00:01:24 is frame 99 of 100, the last
    // one allowed.
    for (auto const &[name, text] :
         {std::pair<std::string, std::string>{"fits.cue", cue + "    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n"},
          {"fits.gdi", "2\n1 0 4 2352 t1.bin 0\n2 240 0 2352 t2.bin 0\n"},
          {"fits.toc", "TRACK AUDIO\nFILE \"t2.bin\" 0 00:01:25\nSTART 00:01:24\n"}})
    {
        auto const [err, out] = parse(sheet(name, text));
        EXPECT_FALSE(err) << name << ": " << out;
        EXPECT_NO_THROW(cdrom_file(tmp(name))) << name;
    }
}

TEST_F(CdromSheet, IsoSizesAndNeroFooters)
{
    struct
    {
        std::size_t size;
        // 301056 is a multiple of both sector sizes, 147 * 2048 and 128 * 2352, and 2048 has to
        // win. 235200 is 100 * 2352 and no multiple of 2048, so it is taken as raw.
        std::uint32_t type, frames;
    } const isos[] = {{301056, cdrom_file::TRACK_MODE1, 147}, {235200, cdrom_file::TRACK_MODE2_RAW, 100}};
    for (auto const &iso : isos)
    {
        track_file("d.iso", iso.size);
        auto const [err, out] = parse(tmp("d.iso"));
        ASSERT_FALSE(err);
        EXPECT_EQ(m_toc.tracks[0].track_type, iso.type) << iso.size;
        EXPECT_EQ(m_toc.tracks[0].frames, iso.frames) << iso.size;
    }
    // 1000 bytes are no whole number of sectors of any size, so the type cannot be told.
    track_file("odd.iso", 1000);
    EXPECT_EQ(parse(tmp("odd.iso")), std::make_pair(make_error_condition(chd_error::unsupported_format),
                                                    std::string("ERROR: Unrecognized track type\n")));

    // Highest byte first, filled from the end of the string backwards: be(22, 4) gives 00 00 00 16
    // in hex.
    auto const be = [](std::uint64_t value, int bytes)
    {
        std::string out(bytes, '\0');
        for (int i = bytes - 1; i >= 0; --i, value >>= 8)
            out[i] = char(value & 0xff);
        return out;
    };
    struct
    {
        char const *name;
        // A Nero image ends with a 12-byte footer, NER5 and the 64-bit offset of its first chunk.
        // Offset 0 lets a case put its chunks at the very start of the file. "past 4 GiB" uses
        // 2^32, the first offset that 32 bits cannot hold, and "no end" points the chunk search at
        // the footer itself, so it never meets END!.
        std::string bytes;
        std::error_condition expected;
        std::string printed;
    } const neros[] = {
        {"old", std::string(100, '\0') + "NER3" + be(0, 8), chd_error::unsupported_format,
         "ERROR: Not a Nero 5.5 or later image!\n"},
        {"past 4 GiB", std::string(100, '\0') + "NER5" + be(std::uint64_t(1) << 32, 8), chd_error::unsupported_format,
         "ERROR: Nero image larger than 4 GB, which cannot be handled\n"},
        {"last before first", "DAOX" + be(22, 4) + std::string(20, '\0') + "\x05\x02" + "NER5" + be(0, 8),
         chd_error::invalid_data, ""},
        {"mode 2 form 1",
         "DAOX" + be(64, 4) + std::string(20, '\0') + "\x01\x01" + std::string(12, '\0') + be(2048, 2) + be(0x0300, 2) +
             be(0, 2) + be(0, 8) + be(0, 8) + be(2048, 8) + "END!" + be(0, 4) + "NER5" + be(0, 8),
         chd_error::unsupported_format, "ERROR: Mode 2 Form 1 tracks not supported\n"},
        {"no end", std::string("NER5") + be(0, 8), chd_error::unsupported_format, ""},
    };
    for (auto const &n : neros)
    {
        write_file(tmp("d.nrg"), n.bytes);
        // Both the error and the exact output are compared; a chunk with its last track before its
        // first is refused without a message.
        EXPECT_EQ(parse(tmp("d.nrg")), std::make_pair(n.expected, n.printed)) << n.name;
    }
}

TEST_F(CdromSheet, TokensAndTimes)
{
    char token[512];
    std::string const line = "FILE \"my disc.bin\" BINARY";
    // tokenize returns the position at which the next call goes on. Quotes keep the blank inside a
    // name and are not part of the token, and at the end of the line the token is empty.
    int i = cdrom_file::tokenize(line.c_str(), 0, int(line.size()), token, 512);
    EXPECT_STREQ(token, "FILE");
    i = cdrom_file::tokenize(line.c_str(), i, int(line.size()), token, 512);
    EXPECT_STREQ(token, "my disc.bin");
    i = cdrom_file::tokenize(line.c_str(), i, int(line.size()), token, 512);
    EXPECT_STREQ(token, "BINARY");
    cdrom_file::tokenize(line.c_str(), i, int(line.size()), token, 512);
    EXPECT_STREQ(token, "");
    // A token never passes its buffer.
    cdrom_file::tokenize(line.c_str(), 0, int(line.size()), token, 3);
    // A size of 3 leaves room for two characters and the terminator.
    EXPECT_STREQ(token, "FI");

    EXPECT_EQ(cdrom_file::msf_to_frames("00:02:00"), 150u);
    // A number without colons is taken as frames, so 150 and 00:02:00 mean the same; text that is
    // no number gives 0.
    EXPECT_EQ(cdrom_file::msf_to_frames("150"), 150u);
    EXPECT_EQ(cdrom_file::msf_to_frames("x"), 0u);
    std::string path = "/some/folder\\name/disc.cue";
    // The path is cut after its last separator, which stays in the result so that a file name can
    // be appended directly.
    EXPECT_EQ(cdrom_file::get_file_path(path), "/some/folder\\name/");
    std::string bare = "disc.cue";
    EXPECT_EQ(cdrom_file::get_file_path(bare), "");
}

TEST_F(CdromSheet, GdromLayoutsFromTheFixtureScript)
{
    // The script writes the sheets and their track files into the test's folder; everything below
    // depends on it having run, hence the ASSERT on its status.
    auto const result = zelk::test::run_command(zelk::test::shell_quote(ZELK_PYTHON3) + " " +
                                                zelk::test::shell_quote(ZELK_UTIL_TEST_DIR "/make_chd_fixtures.py") +
                                                " sheets " + zelk::test::shell_quote(m_tmp.str()));
    ASSERT_EQ(result.status, 0);

    // gdi: track 2 stretched up to track 3 at 45000.
    auto [err, out] = parse(tmp("disc.gdi"));
    ASSERT_FALSE(err) << out;
    EXPECT_EQ(m_toc.flags, cdrom_file::TOC_FLAG_GD_ROM);
    EXPECT_EQ(m_toc.track_count, 3u);
    // Track 1 is padded until track 2 starts at 450, so 300 of its frames come from the file and
    // 150 are padding.
    EXPECT_EQ(m_toc.tracks[0].frames, 450u);
    EXPECT_EQ(m_toc.tracks[0].pad_frames, 150u);
    EXPECT_EQ(m_toc.tracks[1].frames, 45000u - 450);
    // frames includes the padding. Of the 44550 frames of track 2, 150 come from its file and
    // 44400 fill the gap up to 45000.
    EXPECT_EQ(m_toc.tracks[1].pad_frames, 45000u - 450 - 150);
    EXPECT_EQ(m_toc.tracks[1].track_type, cdrom_file::TRACK_AUDIO);
    EXPECT_TRUE(m_info.track[1].swap_bytes);
    // The blank in the file name has to survive the parsing.
    EXPECT_EQ(m_info.track[2].file_name, tmp("track 03.bin"));
    EXPECT_EQ(m_toc.tracks[2].frames, 600u);

    // GD-ROM cue: the high-density area starts at 45000.
    std::tie(err, out) = parse(tmp("gd.cue"));
    ASSERT_FALSE(err) << out;
    EXPECT_EQ(m_toc.flags, cdrom_file::TOC_FLAG_GD_ROM);
    EXPECT_EQ(m_toc.tracks[2].multicue_area, 1u);
    EXPECT_EQ(m_toc.tracks[2].physical_frame_offset, 45000u);
    // Track 2's audio pregap joins track 1 as padding and leaves track 2's file; track 2 is
    // padded up to 45000.
    EXPECT_EQ(m_toc.tracks[0].frames, 450u);
    EXPECT_EQ(m_toc.tracks[0].pad_frames, 150u);
    EXPECT_EQ(m_toc.tracks[1].physical_frame_offset, 450u);
    // Reading starts after the 150 pregap frames, which are now counted as padding of track 1. The
    // pregap of track 2 must therefore be 0, or those frames would count twice.
    EXPECT_EQ(m_info.track[1].byte_offset, 150u * 2352);
    EXPECT_EQ(m_toc.tracks[1].frames, 45000u - 450);
    EXPECT_EQ(m_toc.tracks[1].pad_frames, 45000u - 450 - 150);
    EXPECT_EQ(m_toc.tracks[1].pregap, 0u);

    // Nero: a Mode 1 track and an audio track read from the image itself.
    std::tie(err, out) = parse(tmp("disc.nrg"));
    ASSERT_FALSE(err) << out;
    EXPECT_EQ(m_toc.track_count, 2u);
    EXPECT_EQ(m_toc.tracks[0].data_size, 2048u);
    EXPECT_EQ(m_toc.tracks[0].frames, 200u);
    EXPECT_EQ(m_toc.tracks[1].track_type, cdrom_file::TRACK_AUDIO);
    EXPECT_EQ(m_toc.tracks[1].frames, 100u);
    // Both tracks are in the one image file: the audio follows 200 cooked sectors of 2048 bytes,
    // at byte 409600.
    EXPECT_EQ(m_info.track[1].byte_offset, 200u * 2048);
    EXPECT_TRUE(m_info.track[1].swap_bytes);
    cdrom_file cd(tmp("disc.nrg"));
    std::vector<std::uint8_t> buffer(2352);
    ASSERT_TRUE(cd.read_data(0, buffer.data(), cdrom_file::TRACK_MODE1));
    EXPECT_EQ(buffer[0], 5);
    // Track 1 has 200 frames, so logical frame 200 is the first of the audio track. A wrong byte
    // offset would be likely to return the data of track 1, whose first byte is 5, not 6.
    ASSERT_TRUE(cd.read_data(200, buffer.data(), cdrom_file::TRACK_AUDIO));
    EXPECT_EQ(buffer[0], 6);
}

} // namespace
