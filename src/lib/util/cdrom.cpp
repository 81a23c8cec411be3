/*
 * Reads sectors and subcode of CD and GD-ROM images out of a CHD or separate track files, converts
 * the track layout to and from CHD metadata texts, and computes the parity bytes of raw sectors.
 * For a CHD, the constructor has parse_metadata fill the table of contents and then derive_offsets
 * turn the track lengths into logical, physical and CHD start frames, which the reads depend on. A
 * read goes through map_sector, which picks the track and its storage frame, to
 * read_partial_sector, which fetches the bytes. The parity functions use none of that state, only
 * tables built at compile time.
 */
#include "cdrom.h"

#include "lib/osdcore/osdfile.h"
#include "path.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace
{

constexpr std::uint8_t SYNC_HEADER[12] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

constexpr char CDROM_TRACK_METADATA2_FORMAT[] =
    "TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d PREGAP:%d PGTYPE:%s PGSUB:%s POSTGAP:%d";
constexpr char GDROM_TRACK_METADATA_FORMAT[] =
    "TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d PAD:%d PREGAP:%d PGTYPE:%s PGSUB:%s POSTGAP:%d";

// The same texts read back with every name bounded by its buffer.
constexpr char CDROM_TRACK_METADATA_SCAN[] = "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d";
constexpr char CDROM_TRACK_METADATA2_SCAN[] =
    "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d PREGAP:%d PGTYPE:%31s PGSUB:%31s POSTGAP:%d";
// The fields stand in the order of the matching write format, and parse_metadata compares sscanf's
// result with their number, here 9. A field added to one text has to be added to the other and to
// that count.
constexpr char GDROM_TRACK_METADATA_SCAN[] =
    "TRACK:%d TYPE:%31s SUBTYPE:%31s FRAMES:%d PAD:%d PREGAP:%d PGTYPE:%31s PGSUB:%31s POSTGAP:%d";

struct type_name
{
    char const *name;
    std::uint32_t type;
    std::uint32_t size;
};

// Several names may share a type, since sheets and CHD texts spell them differently. Each name
// get_type_string gives for a real type must stay in this table, or metadata written by
// write_metadata could not be parsed again.
constexpr type_name TRACK_TYPE_NAMES[] = {
    {"MODE1", cdrom_file::TRACK_MODE1, 2048},
    {"MODE1/2048", cdrom_file::TRACK_MODE1, 2048},
    {"MODE1_RAW", cdrom_file::TRACK_MODE1_RAW, 2352},
    {"MODE1/2352", cdrom_file::TRACK_MODE1_RAW, 2352},
    {"MODE2", cdrom_file::TRACK_MODE2, 2336},
    {"MODE2/2336", cdrom_file::TRACK_MODE2, 2336},
    {"MODE2_FORM1", cdrom_file::TRACK_MODE2_FORM1, 2048},
    {"MODE2/2048", cdrom_file::TRACK_MODE2_FORM1, 2048},
    {"MODE2_FORM2", cdrom_file::TRACK_MODE2_FORM2, 2324},
    {"MODE2/2324", cdrom_file::TRACK_MODE2_FORM2, 2324},
    {"MODE2_FORM_MIX", cdrom_file::TRACK_MODE2_FORM_MIX, 2336},
    {"MODE2_RAW", cdrom_file::TRACK_MODE2_RAW, 2352},
    {"MODE2/2352", cdrom_file::TRACK_MODE2_RAW, 2352},
    {"CDI/2352", cdrom_file::TRACK_MODE2_RAW, 2352},
    {"AUDIO", cdrom_file::TRACK_AUDIO, 2352},
};

// "NONE" has no entry, so looking it up changes nothing. Callers therefore set SUB_NONE and a size
// of 0 beforehand, as parse_metadata does.
constexpr type_name SUBCODE_TYPE_NAMES[] = {
    {"RW", cdrom_file::SUB_RW, 96},
    {"RW_RAW", cdrom_file::SUB_RW_RAW, 96},
};

type_name const *find_name(type_name const *begin, type_name const *end, char const *name) noexcept
{
    if (!name)
        return nullptr;
    for (type_name const *entry = begin; entry != end; ++entry)
        if (!std::strcmp(entry->name, name))
            return entry;
    return nullptr;
}

// Gives two decimal digits for 0 to 99 only: 47 becomes 0x47, while 100 would become 0xa0.
std::uint8_t to_bcd(std::uint32_t value) noexcept
{
    return std::uint8_t(((value / 10) << 4) | (value % 10));
}

//-------------------------------------------------
//  ECC tables, derived by rule
//-------------------------------------------------

struct ecc_tables
{
    std::array<std::uint8_t, 256> ecclow{};
    std::array<std::uint8_t, 256> ecchigh{};
    std::uint16_t poffsets[86][24]{};
    std::uint16_t qoffsets[52][43]{};
};

constexpr ecc_tables make_ecc_tables() noexcept
{
    ecc_tables tables;
    // Times 2 in GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1, and the inverse of times 3.
    for (int i = 0; i < 256; ++i)
    {
        // The shift pushes the top bit out to 0x100, and the exclusive-or with 0x11d removes it
        // again, so the result fits a byte: 0x80 becomes 0x100 ^ 0x11d = 0x1d.
        int const doubled = (i << 1) ^ ((i & 0x80) ? 0x11d : 0);
        tables.ecclow[std::size_t(i)] = std::uint8_t(doubled);
    }
    // Needs ecclow complete. i ^ 2i is 3i in this field, and times 3 maps the 256 bytes one to
    // one, so every slot gets filled. For i = 1 the index is 1 ^ 2 = 3, hence ecchigh[3] = 1.
    for (int i = 0; i < 256; ++i)
        tables.ecchigh[std::size_t(i ^ tables.ecclow[std::size_t(i)])] = std::uint8_t(i);
    // Each P row is a column of 24 bytes spaced 86 apart: column 1 takes offsets 1, 87 and so on
    // up to 1979. Together the rows cover 24 * 86 = 2064 bytes, counted from sector byte 12, and
    // so end just before ECC_P_OFFSET.
    for (int c = 0; c < 86; ++c)
        for (int r = 0; r < 24; ++r)
            tables.poffsets[c][r] = std::uint16_t(86 * r + c);
    // Q rows run diagonally over 1118 two-byte words, with b choosing the low or high byte of the
    // word. The modulo wraps a diagonal round to the start: for d = 1, k = 24 gives word 1099 and
    // k = 25 gives 1143 % 1118 = 25. The 2236 bytes covered are the 2064 of P plus the 172 P
    // parity bytes.
    for (int d = 0; d < 26; ++d)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 43; ++k)
                tables.qoffsets[2 * d + b][k] = std::uint16_t(2 * ((44 * k + 43 * d) % 1118) + b);
    return tables;
}

constexpr ecc_tables ECC = make_ecc_tables();

constexpr std::uint32_t ECC_P_OFFSET = 2076;
constexpr std::uint32_t ECC_P_NUM_BYTES = 86;
constexpr std::uint32_t ECC_P_COMP = 24;
// P parity is two runs of 86 bytes, so Q starts at 2076 + 172 = 2248, and its two runs of 52 end
// exactly at 2352, the end of a raw sector.
constexpr std::uint32_t ECC_Q_OFFSET = ECC_P_OFFSET + 2 * ECC_P_NUM_BYTES;
constexpr std::uint32_t ECC_Q_NUM_BYTES = 52;
constexpr std::uint32_t ECC_Q_COMP = 43;

} // namespace

//-------------------------------------------------
//  construction
//-------------------------------------------------

cdrom_file::cdrom_file(chd_file *chd) : m_chd(chd)
{
    // A unit must be one frame and a hunk a whole number of frames, because reads compute byte
    // positions as frame times CD_FRAME_BYTES. The CHD is not owned: the destructor leaves it
    // alone, and it has to outlive this object.
    if (!chd || chd->hunk_size() % CD_FRAME_BYTES != 0 || chd->unit_size() != CD_FRAME_BYTES)
        throw open_error();
    if (parse_metadata(chd, m_cdtoc))
        throw open_error();
    derive_offsets(true);
    // The layout must lie inside the CHD.
    if (m_cdtoc.tracks[m_cdtoc.track_count].chd_frame_offset > chd->unit_count())
        throw open_error();
}

cdrom_file::~cdrom_file() = default;

// Walks the tracks once, keeping three running totals. Say track one has 1000 frames and an
// unstored pregap of 150, and track two 302 frames of which 150 are a stored pregap. Track one
// gets logical start 150; track two gets logical start 1150 + 150 = 1300, physical and CHD start
// 1000, and 152 logical frames.
void cdrom_file::derive_offsets(bool chd_backed)
{
    // Totals that do not fit the TOC's 32-bit fields, and sizes no caller's sector buffer holds,
    // make no image.
    std::uint64_t logofs = 0, physofs = 0, chdofs = 0;
    for (std::uint32_t i = 0; i < m_cdtoc.track_count; ++i)
    {
        track_info &track = m_cdtoc.tracks[i];
        if (track.data_size > CD_SECTOR_BYTES || track.subcode_size > CD_SUBCODE_BYTES ||
            track.pregap_data_size > CD_SECTOR_BYTES || track.pregap_subcode_size > CD_SUBCODE_BYTES)
            throw open_error();
        // A stored pregap is part of the track's frames; one that is not stored comes before them.
        std::uint32_t const stored_pregap = track.pregap_data_size ? track.pregap : 0;
        // Without this check the subtraction for logical_frames below would wrap to a huge count.
        if (stored_pregap > track.frames)
            throw open_error();
        // The logical start is the first frame after the pregap, stored or not. Only an unstored
        // pregap advances the total here, since a stored one is already inside track.frames.
        std::uint64_t const logical = logofs + track.pregap;
        if (!track.pregap_data_size)
            logofs += track.pregap;
        if (logical > 0xffffffffu || physofs > 0xffffffffu || chdofs > 0xffffffffu)
            throw open_error();
        track.logical_frame_offset = std::uint32_t(logical);
        track.physical_frame_offset = std::uint32_t(physofs);
        track.chd_frame_offset = chd_backed ? std::uint32_t(chdofs) : 0;
        track.logical_frames = track.frames - stored_pregap;
        physofs += track.frames;
        // Only the CHD total includes the padding frames, so CHD and physical starts drift apart
        // after a track whose length is no multiple of 4.
        chdofs += std::uint64_t(track.frames) + track.extra_frames;
        logofs += std::uint64_t(track.frames) + track.postgap;
    }
    // The check in the loop sees the totals before each track is added, so the sums after the last
    // track need their own.
    if (logofs > 0xffffffffu || physofs > 0xffffffffu || chdofs > 0xffffffffu)
        throw open_error();
    // The lead-out closes the last track: get_track and map_sector compare with the start of the
    // following entry, and the constructor takes the CHD frames needed from here. The table has
    // one entry more than CD_TRACK_LIMIT to leave room for it.
    track_info &leadout = m_cdtoc.tracks[m_cdtoc.track_count];
    leadout.logical_frame_offset = std::uint32_t(logofs);
    leadout.physical_frame_offset = std::uint32_t(physofs);
    leadout.chd_frame_offset = chd_backed ? std::uint32_t(chdofs) : 0;
    leadout.logical_frames = 0;
}

//-------------------------------------------------
//  reading
//-------------------------------------------------

std::error_condition cdrom_file::read_partial_sector(void *dest, std::uint32_t lbasector, std::uint32_t chdsector,
                                                     std::uint32_t tracknum, std::uint32_t startoffs,
                                                     std::uint32_t length, bool phys)
{
    track_info const &track = m_cdtoc.tracks[tracknum];
    std::uint64_t sector = chdsector;
    if (!phys)
    {
        if (track.pregap_data_size)
        {
            // The logical start lies after the stored pregap but the CHD start before it, so the
            // pregap is added back. With starts 1300 and 1000 and a pregap of 150, logical 1310
            // arrives as 1010 and is read at 1160.
            sector += track.pregap;
        }
        else if (lbasector < track.logical_frame_offset)
        {
            // An unstored pregap reads as zeros.
            std::memset(dest, 0, length);
            // Has to return before chdsector is used: for an address below the track's start, the
            // unsigned subtraction in map_sector has wrapped.
            return std::error_condition();
        }
    }
    else if (!m_chd && track.pregap_data_size)
    {
        sector += track.pregap;
    }

    std::error_condition result;
    bool needswap = false;
    if (m_chd)
    {
        result = m_chd->read_bytes(sector * CD_FRAME_BYTES + startoffs, dest, length);
        // Only audio is exchanged, and only in images whose old GD-ROM metadata tag set the flag
        // in parse_metadata.
        needswap = (m_cdtoc.flags & TOC_FLAG_GD_ROM_SWAPPED) && track.track_type == TRACK_AUDIO;
    }
    else
    {
        // 64-bit positions: track files above 4 GiB read right.
        track_input_entry const &input = m_track_info.track[tracknum];
        util::random_read *const file = m_fhandle[tracknum].get();
        if (!file)
            return std::errc::bad_file_descriptor;
        // Track files pack their sectors without the CHD's fixed frame size. The sector counts
        // from the track's own start, because derive_offsets leaves chd_frame_offset 0 here:
        // sector 16 of a 2048-byte track without subcode lies 32768 bytes past byte_offset.
        std::uint64_t const position =
            input.byte_offset + sector * (std::uint64_t(track.data_size) + track.subcode_size) + startoffs;
        result = file->seek(std::int64_t(position), SEEK_SET);
        if (!result)
        {
            std::size_t actual = 0;
            result = file->read(dest, length, actual);
        }
        needswap = input.swap_bytes;
    }

    if (!result && needswap)
    {
        auto *const bytes = static_cast<std::uint8_t *>(dest);
        // p counts from the start of the sector, not of dest, so the loop stops at byte 2352 and
        // leaves subcode in its order. Pairs begin at startoffs, so an even start keeps them on
        // whole samples; an odd last byte stays as it is.
        for (std::uint32_t p = startoffs; p + 1 < startoffs + length && p < CD_SECTOR_BYTES; p += 2)
            std::swap(bytes[p - startoffs], bytes[p - startoffs + 1]);
    }
    return result;
}

// The result is a zero-based index. Pregap frames lie below their track's logical start, so they
// count to the track before; those of the first track count to itself.
std::uint32_t cdrom_file::get_track(std::uint32_t frame) const noexcept
{
    for (std::uint32_t track = 0; track < m_cdtoc.track_count; ++track)
        if (frame < m_cdtoc.tracks[track + 1].logical_frame_offset)
            return track;
    return 0;
}

std::uint32_t cdrom_file::map_sector(std::uint32_t lbasector, bool phys, std::uint32_t &tracknum) const noexcept
{
    // Beyond the last track: track 0, the address as it is.
    tracknum = 0;
    for (std::uint32_t i = 0; i < m_cdtoc.track_count; ++i)
    {
        track_info const &next = m_cdtoc.tracks[i + 1];
        if (lbasector < (phys ? next.physical_frame_offset : next.logical_frame_offset))
        {
            track_info const &track = m_cdtoc.tracks[i];
            tracknum = i;
            // Changes an address on the disc to a frame in storage. If track one has 301 frames,
            // it takes 304 in the CHD; physical 311 is then frame 10 of track two and gives 10 +
            // 304 = 314.
            return lbasector - (phys ? track.physical_frame_offset : track.logical_frame_offset) +
                   track.chd_frame_offset;
        }
    }
    return lbasector;
}

// Conversions only cut a slice out of the stored sector or, in one case, put a header before it.
// For TRACK_ANY the buffer has to hold the track's data_size, which is at most 2352 bytes.
bool cdrom_file::read_data(std::uint32_t lbasector, void *buffer, std::uint32_t datatype, bool phys)
{
    std::uint32_t tracknum = 0;
    std::uint32_t const chdsector = map_sector(lbasector, phys, tracknum);

    track_info const &track = m_cdtoc.tracks[tracknum];
    std::uint32_t const tracktype = track.track_type;
    // An error condition tests true when it holds an error, so the negation makes true mean
    // success.
    auto const partial = [&](std::uint32_t startoffs, std::uint32_t length, void *dest)
    { return !read_partial_sector(dest, lbasector, chdsector, tracknum, startoffs, length, phys); };

    if (datatype == tracktype || datatype == TRACK_ANY)
        return partial(0, track.data_size, buffer);
    // User data of a raw mode 1 sector follows 12 sync and 4 header bytes.
    if (datatype == TRACK_MODE1 && tracktype == TRACK_MODE1_RAW)
        return partial(16, 2048, buffer);
    if (datatype == TRACK_MODE1 && (tracktype == TRACK_MODE2_FORM1 || tracktype == TRACK_MODE2_RAW))
        return partial(24, 2048, buffer);
    // These sectors are stored without sync and header, so only the 8 subheader bytes come before
    // the user data.
    if (datatype == TRACK_MODE1 && tracktype == TRACK_MODE2_FORM_MIX)
        return partial(8, 2048, buffer);
    // Everything after the 16 bytes of sync and header: 16 + 2336 = 2352.
    if (datatype == TRACK_MODE2 && (tracktype == TRACK_MODE1_RAW || tracktype == TRACK_MODE2_RAW))
        return partial(16, 2336, buffer);
    if (datatype == TRACK_MODE1_RAW && tracktype == TRACK_MODE1)
    {
        // A cooked sector behind a sync pattern and a header of its own address.
        auto *const bytes = static_cast<std::uint8_t *>(buffer);
        std::memcpy(bytes, SYNC_HEADER, sizeof(SYNC_HEADER));
        // Minute, second and frame at 75 frames a second, in BCD: lbasector 4650 is 4500 + 150 and
        // gives 01 02 00.
        bytes[12] = to_bcd(lbasector / (60 * 75));
        bytes[13] = to_bcd((lbasector % (60 * 75)) / 75);
        bytes[14] = to_bcd(lbasector % 75);
        bytes[15] = 1;
        return partial(0, 2048, bytes + 16);
    }
    return false;
}

bool cdrom_file::read_subcode(std::uint32_t lbasector, void *buffer, bool phys)
{
    std::uint32_t tracknum = 0;
    std::uint32_t const chdsector = map_sector(lbasector, phys, tracknum);
    track_info const &track = m_cdtoc.tracks[tracknum];
    if (track.subcode_size == 0)
        return false;
    // Subcode follows directly after the track's data_size bytes, so that size serves as the start
    // offset.
    return !read_partial_sector(buffer, lbasector, chdsector, tracknum, track.data_size, track.subcode_size, phys);
}

//-------------------------------------------------
//  metadata
//-------------------------------------------------

std::error_condition cdrom_file::parse_metadata(chd_file *chd, toc &toc)
{
    toc.track_count = 0;
    toc.flags = 0;
    // Each pass reads one track, trying the tags in turn with the number of tracks read so far as
    // the index. read_metadata gives an error when a tag has no such entry, so a false result
    // means the text was found.
    for (;;)
    {
        std::uint32_t const index = toc.track_count;
        int tracknum = -1, frames = 0, pregap = 0, postgap = 0, padframes = 0;
        char type[32] = "", subtype[32] = "", pgtype[32] = "", pgsub[32] = "";
        std::string metadata;

        if (!chd->read_metadata(CDROM_TRACK_METADATA_TAG, index, metadata))
        {
            // This short text names no pregap or postgap, so those locals keep their 0. A text cut
            // off early converts fewer fields and is refused.
            if (std::sscanf(metadata.c_str(), CDROM_TRACK_METADATA_SCAN, &tracknum, type, subtype, &frames) != 4)
                return chd_error::invalid_data;
        }
        else if (!chd->read_metadata(CDROM_TRACK_METADATA2_TAG, index, metadata))
        {
            if (std::sscanf(metadata.c_str(), CDROM_TRACK_METADATA2_SCAN, &tracknum, type, subtype, &frames, &pregap,
                            pgtype, pgsub, &postgap) != 8)
                return chd_error::invalid_data;
        }
        else
        {
            std::error_condition err = chd->read_metadata(GDROM_OLD_METADATA_TAG, index, metadata);
            // Both GD-ROM tags carry the same text and are scanned by the same code below; the
            // older one differs only in marking audio as byte-exchanged.
            if (!err)
                toc.flags |= TOC_FLAG_GD_ROM_SWAPPED;
            else
                err = chd->read_metadata(GDROM_TRACK_METADATA_TAG, index, metadata);

            if (err)
            {
                // Running out of entries is the normal end once a track has been read; only a CHD
                // without any track text goes on to the binary record.
                if (toc.track_count > 0)
                    return std::error_condition();

                // The oldest layout: one binary record of every track.
                std::printf("toc.numtrks = %u?!\n", toc.track_count);
                std::vector<std::uint8_t> record;
                if (std::error_condition const olderr = chd->read_metadata(CDROM_OLD_METADATA_TAG, 0, record); olderr)
                    return olderr;
                // One count word and six words for each of 99 slots, 2380 bytes. The whole size is
                // required even for few tracks, because the loop below reads every slot.
                if (record.size() < 4 + CD_TRACK_LIMIT * 6 * 4)
                    return chd_error::invalid_data;
                auto const word = [&](std::size_t index, bool swapped)
                {
                    std::uint8_t const *const p = &record[index * 4];
                    return swapped ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                         (std::uint32_t(p[2]) << 8) | p[3]
                                   : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
                                         (std::uint32_t(p[1]) << 8) | p[0];
                };
                // Written in host order: a count above 99 says the host was big-endian.
                bool const swapped = word(0, false) > CD_TRACK_LIMIT;
                // A count of 2 stored as 00 00 00 02 reads as 33554432 in little-endian order,
                // which is above 99, so the words are taken the other way round. The count is then
                // tested again, since it later bounds the table.
                std::uint32_t const count = word(0, swapped);
                if (count > CD_TRACK_LIMIT)
                    return chd_error::invalid_data;
                toc.track_count = count;
                for (std::uint32_t i = 0; i < CD_TRACK_LIMIT; ++i)
                {
                    track_info &track = toc.tracks[i];
                    // Clears the fields this record does not carry, such as the pregap. The sizes
                    // are copied unchecked; derive_offsets refuses those that are too large.
                    track = track_info{};
                    std::size_t const base = 1 + i * 6;
                    track.track_type = word(base + 0, swapped);
                    track.subcode_type = word(base + 1, swapped);
                    track.data_size = word(base + 2, swapped);
                    track.subcode_size = word(base + 3, swapped);
                    track.frames = word(base + 4, swapped);
                    track.extra_frames = word(base + 5, swapped);
                }
                return std::error_condition();
            }

            if (std::sscanf(metadata.c_str(), GDROM_TRACK_METADATA_SCAN, &tracknum, type, subtype, &frames, &padframes,
                            &pregap, pgtype, pgsub, &postgap) != 9)
                return chd_error::invalid_data;
            toc.flags |= TOC_FLAG_GD_ROM;
        }

        // Keeps the slot index within the table and stops negative numbers before they turn into
        // huge unsigned ones.
        if (tracknum < 1 || tracknum > int(CD_TRACK_LIMIT) || frames < 0 || pregap < 0 || postgap < 0 || padframes < 0)
            return chd_error::invalid_data;

        // The slot is the number the text names.
        track_info &track = toc.tracks[tracknum - 1];
        track = track_info{};
        track.track_type = TRACK_MODE1;
        track.subcode_type = SUB_NONE;
        convert_type_string_to_track_info(type, &track);
        // An unknown type name leaves the data_size of 0 from the reset above, and that is how it
        // is noticed.
        if (track.data_size == 0)
            return chd_error::invalid_data;
        convert_subtype_string_to_track_info(subtype, &track);
        track.pregap_type = TRACK_MODE1;
        track.pregap_subcode_type = SUB_NONE;
        track.pad_frames = std::uint32_t(padframes);
        track.frames = std::uint32_t(frames);
        // Rounds up to a multiple of 4, which works by masking because CD_TRACK_PADDING is a power
        // of two: 301 frames need 3 more, 300 need none.
        track.extra_frames = ((track.frames + CD_TRACK_PADDING - 1) & ~(CD_TRACK_PADDING - 1)) - track.frames;
        track.pregap = std::uint32_t(pregap);
        // The lookup gets the name without its "V" and sets pregap_data_size, which marks the
        // pregap as stored: "VMODE1_RAW" gives 2352. Without the "V" the size stays 0 and
        // derive_offsets places the pregap before the track's frames.
        if (track.pregap && pgtype[0] == 'V')
        {
            convert_type_string_to_pregap_info(&pgtype[1], &track);
            convert_subtype_string_to_pregap_info(pgsub, &track);
        }
        track.postgap = std::uint32_t(postgap);

        // Stopping at 99 keeps the index inside the table and the last entry free for the
        // lead-out.
        if (++toc.track_count == CD_TRACK_LIMIT)
            return std::error_condition();
    }
}

std::error_condition cdrom_file::write_metadata(chd_file *chd, toc const &toc)
{
    for (std::uint32_t i = 0; i < toc.track_count && i < CD_TRACK_LIMIT; ++i)
    {
        track_info const &track = toc.tracks[i];
        char text[512];
        std::uint32_t tag;
        if (toc.flags & TOC_FLAG_GD_ROM)
        {
            tag = GDROM_TRACK_METADATA_TAG;
            std::snprintf(text, sizeof(text), GDROM_TRACK_METADATA_FORMAT, int(i + 1),
                          get_type_string(track.track_type), get_subtype_string(track.subcode_type), int(track.frames),
                          int(track.pad_frames), int(track.pregap), get_type_string(track.pregap_type),
                          get_subtype_string(track.pregap_subcode_type), int(track.postgap));
        }
        else
        {
            // "V" in front of the pregap's type: the pregap is stored.
            char pgtype[32];
            std::snprintf(pgtype, sizeof(pgtype), "%s%s", track.pregap_data_size ? "V" : "",
                          get_type_string(track.pregap_type));
            tag = CDROM_TRACK_METADATA2_TAG;
            std::snprintf(text, sizeof(text), CDROM_TRACK_METADATA2_FORMAT, int(i + 1),
                          get_type_string(track.track_type), get_subtype_string(track.subcode_type), int(track.frames),
                          int(track.pregap), pgtype, get_subtype_string(track.pregap_subcode_type), int(track.postgap));
        }
        // The entry index counts from 0, as parse_metadata asks for it, while the number in the
        // text counts from 1. The length includes the terminating zero. On an error, the tracks
        // before this one are already written.
        if (std::error_condition const err = chd->write_metadata(tag, i, text, std::uint32_t(std::strlen(text) + 1),
                                                                 chd_file::metadata_flag_checksum);
            err)
            return err;
    }
    return std::error_condition();
}

//-------------------------------------------------
//  names
//-------------------------------------------------

char const *cdrom_file::get_type_string(std::uint32_t trktype) noexcept
{
    switch (trktype)
    {
    case TRACK_MODE1:
        return "MODE1";
    case TRACK_MODE1_RAW:
        return "MODE1_RAW";
    case TRACK_MODE2:
        return "MODE2";
    case TRACK_MODE2_FORM1:
        return "MODE2_FORM1";
    case TRACK_MODE2_FORM2:
        return "MODE2_FORM2";
    case TRACK_MODE2_FORM_MIX:
        return "MODE2_FORM_MIX";
    case TRACK_MODE2_RAW:
        return "MODE2_RAW";
    case TRACK_AUDIO:
        return "AUDIO";
    default:
        // TRACK_TYPE_NAMES has no such name, so a track text written with it is rejected by
        // parse_metadata.
        return "UNKNOWN";
    }
}

char const *cdrom_file::get_subtype_string(std::uint32_t subtype) noexcept
{
    switch (subtype)
    {
    case SUB_RW:
        return "RW";
    case SUB_RW_RAW:
        return "RW_RAW";
    default:
        return "NONE";
    }
}

void cdrom_file::get_info_from_type_string(char const *typestring, std::uint32_t *trktype,
                                           std::uint32_t *datasize) noexcept
{
    if (type_name const *const entry = find_name(std::begin(TRACK_TYPE_NAMES), std::end(TRACK_TYPE_NAMES), typestring))
    {
        *trktype = entry->type;
        *datasize = entry->size;
    }
}

void cdrom_file::convert_type_string_to_track_info(char const *typestring, track_info *info) noexcept
{
    get_info_from_type_string(typestring, &info->track_type, &info->data_size);
}

void cdrom_file::convert_type_string_to_pregap_info(char const *typestring, track_info *info) noexcept
{
    get_info_from_type_string(typestring, &info->pregap_type, &info->pregap_data_size);
}

void cdrom_file::convert_subtype_string_to_track_info(char const *typestring, track_info *info) noexcept
{
    if (type_name const *const entry =
            find_name(std::begin(SUBCODE_TYPE_NAMES), std::end(SUBCODE_TYPE_NAMES), typestring))
    {
        info->subcode_type = entry->type;
        info->subcode_size = entry->size;
    }
}

void cdrom_file::convert_subtype_string_to_pregap_info(char const *typestring, track_info *info) noexcept
{
    if (type_name const *const entry =
            find_name(std::begin(SUBCODE_TYPE_NAMES), std::end(SUBCODE_TYPE_NAMES), typestring))
    {
        info->pregap_subcode_type = entry->type;
        info->pregap_subcode_size = entry->size;
    }
}

//-------------------------------------------------
//  error correction (ECMA-130 Annex A)
//-------------------------------------------------

std::uint8_t cdrom_file::ecc_source_byte(std::uint8_t const *sector, std::uint32_t offset) noexcept
{
    // Mode 2 counts its header as zeros.
    if (sector[15] == 2 && offset < 4)
        return 0;
    // Offsets count from the header, just after the 12 sync bytes, which the parity does not
    // cover.
    return sector[12 + offset];
}

void cdrom_file::ecc_compute_bytes(std::uint8_t const *sector, std::uint16_t const *row, int rowlen, std::uint8_t &val1,
                                   std::uint8_t &val2) noexcept
{
    // The outputs serve as accumulators and, in ecc_generate, are bytes of the sector itself. The
    // row must therefore never include them: P rows end at byte 2075 and Q rows at 2247, each just
    // before its own parity.
    val1 = val2 = 0;
    for (int component = 0; component < rowlen; ++component)
    {
        std::uint8_t const value = ecc_source_byte(sector, row[component]);
        val1 ^= value;
        val2 ^= value;
        // Doubling after every byte weights each one by its place in the row, while val2 stays a
        // plain exclusive-or of them all.
        val1 = ECC.ecclow[val1];
    }
    // Solves for two parity bytes that make both sums zero; ecchigh divides by 3. A row holding
    // the single byte 1 leaves val1 = 2 and val2 = 1, so the index is 4 ^ 1 = 5 and the parity 3
    // and 2, and indeed 1 ^ 3 ^ 2 = 0.
    val1 = ECC.ecchigh[ECC.ecclow[val1] ^ val2];
    val2 ^= val1;
}

bool cdrom_file::ecc_verify(std::uint8_t const *sector) noexcept
{
    for (std::uint32_t byte = 0; byte < ECC_P_NUM_BYTES; ++byte)
    {
        std::uint8_t val1, val2;
        ecc_compute_bytes(sector, ECC.poffsets[byte], ECC_P_COMP, val1, val2);
        // The two parity bytes of a column lie 86 apart: column 3 has them at 2079 and 2165.
        if (sector[ECC_P_OFFSET + byte] != val1 || sector[ECC_P_OFFSET + ECC_P_NUM_BYTES + byte] != val2)
            return false;
    }
    for (std::uint32_t byte = 0; byte < ECC_Q_NUM_BYTES; ++byte)
    {
        std::uint8_t val1, val2;
        ecc_compute_bytes(sector, ECC.qoffsets[byte], ECC_Q_COMP, val1, val2);
        if (sector[ECC_Q_OFFSET + byte] != val1 || sector[ECC_Q_OFFSET + ECC_Q_NUM_BYTES + byte] != val2)
            return false;
    }
    return true;
}

// P covers bytes 12 to 2075, so those must be final before this call; a later change to them needs
// the parity generated again.
void cdrom_file::ecc_generate(std::uint8_t *sector) noexcept
{
    // Q covers the P parity: P first.
    for (std::uint32_t byte = 0; byte < ECC_P_NUM_BYTES; ++byte)
        ecc_compute_bytes(sector, ECC.poffsets[byte], ECC_P_COMP, sector[ECC_P_OFFSET + byte],
                          sector[ECC_P_OFFSET + ECC_P_NUM_BYTES + byte]);
    for (std::uint32_t byte = 0; byte < ECC_Q_NUM_BYTES; ++byte)
        ecc_compute_bytes(sector, ECC.qoffsets[byte], ECC_Q_COMP, sector[ECC_Q_OFFSET + byte],
                          sector[ECC_Q_OFFSET + ECC_Q_NUM_BYTES + byte]);
}

void cdrom_file::ecc_clear(std::uint8_t *sector) noexcept
{
    // The two runs meet, so together they zero the last 276 bytes of the sector, 2076 to 2351, and
    // nothing before them.
    std::memset(&sector[ECC_P_OFFSET], 0, 2 * ECC_P_NUM_BYTES);
    std::memset(&sector[ECC_Q_OFFSET], 0, 2 * ECC_Q_NUM_BYTES);
}
