// Makes, reads and checks CHD files for the judges of the CHD tests; not shipped.
//
//   chd_probe create -o OUT (-i RAW | --cd SHEET) [-c CODECS] [--hunk N] [--unit N] [-p PARENT]
//                    [--av METADATA]
//       CODECS: up to four of zlib,lzma,huff,flac,cdzl,cdlz,cdfl,avhu, or "none". A CD sheet gives
//       its track metadata first; --av writes the A/V metadata text first.
//   chd_probe extract -i CHD -o OUT [-p PARENT] [--cd]
//       The logical data, or for CD images OUT.bin with OUT.cue beside it.
//   chd_probe info -i CHD [-p PARENT] [--hunks]
//   chd_probe verify -i CHD [-p PARENT]
//       Reads every hunk and compares the SHA-1 of the data with the header.
//   chd_probe ecc IN OUT
//       Fills the error-correction bytes of every 2352-byte sector of IN.
//   chd_probe cdtoc SOURCE
//       The TOC of a sheet or a CHD, one line per track.
//   chd_probe cdread SOURCE --track N --type TYPE -o OUT
//       The sectors of a track after its pregap, by logical address, as read_data gives them in TYPE (mode1,
//       mode1_raw, mode2, audio, any); subcode too with --subcode.
#include "lib/util/cdrom.h"
#include "lib/util/chd.h"
#include "lib/util/chdcodec.h"
#include "lib/util/corefile.h"
#include "lib/osdcore/osdfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The command line split up by main: the command, the options without their dashes, and the
// remaining words in order. A switch without a value is stored with an empty string, so it is
// tested with has and not with get.
struct arguments
{
    std::string command;
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;

    bool has(std::string const &name) const { return values.count(name) != 0; }
    // The fallback applies only when the option is absent; one given without a value returns the
    // empty string.
    std::string get(std::string const &name, std::string const &fallback = std::string()) const
    {
        auto const found = values.find(name);
        return (found == values.end()) ? fallback : found->second;
    }
};

// Prints to stderr and returns 1, the exit status, so a command can write "return fail(...)". The
// format must be a literal with at most one %s, because detail is the only argument.
int fail(char const *format, std::string const &detail)
{
    std::fprintf(stderr, format, detail.c_str());
    std::fputc('\n', stderr);
    return 1;
}

// The four special values have names of their own; any other value is read as four characters,
// highest byte first, so 0x7A6C6962 prints as "zlib".
std::string codec_text(chd_file::chd_codec_type codec)
{
    switch (codec)
    {
    case chd_file::codec_none:
        return "none";
    case chd_file::codec_self:
        return "self";
    case chd_file::codec_parent:
        return "parent";
    case chd_file::codec_pattern:
        return "pattern";
    default:
        return std::string{char(codec >> 24), char(codec >> 16), char(codec >> 8), char(codec)};
    }
}

// Fills exactly four slots from a comma-separated list and returns false for a fifth name or one
// that is not four characters long. Whether a codec of that name exists is not checked here.
bool parse_codecs(std::string const &list, chd_file::chd_codec_type (&codecs)[4])
{
    // Slots the list does not reach must read as none, whatever the caller's array held.
    std::fill(std::begin(codecs), std::end(codecs), chd_file::codec_none);
    if (list.empty() || list == "none")
        return true;
    std::size_t slot = 0;
    // The last name ends at list.size(), which puts pos one past it and stops the loop:
    // "zlib,huff" gives pos 0, 5, 10. With <=, a trailing comma still yields one more, empty name
    // and is refused.
    for (std::size_t pos = 0; pos <= list.size();)
    {
        std::size_t const comma = std::min(list.find(',', pos), list.size());
        std::string const name = list.substr(pos, comma - pos);
        if (name.size() != 4 || slot >= 4)
            return false;
        codecs[slot++] = chd_make_tag(name[0], name[1], name[2], name[3]);
        pos = comma + 1;
    }
    return true;
}

std::string hex(util::sha1_t const &digest)
{
    return digest.as_string();
}

// The raw source: bytes of a file.
class raw_compressor : public chd_file_compressor
{
public:
    explicit raw_compressor(util::core_file::ptr &&file) : m_file(std::move(file)) {}

protected:
    // Supplies the bytes the base class asks for during compression. Errors leave by throwing a
    // std::error_condition, which a handler for std::exception would not catch; a read shorter
    // than asked for counts as an I/O error.
    void read_data(void *dest, std::uint64_t offset, std::uint32_t length) override
    {
        std::size_t actual = 0;
        if (std::error_condition const err = m_file->read_at(offset, dest, length, actual); err)
            throw err;
        if (actual != length)
            throw std::error_condition(std::errc::io_error);
    }

private:
    util::core_file::ptr m_file;
};

// Frames of every track of a sheet, each track padded to 4 frames as the CHD layout has them.
class cd_compressor : public chd_file_compressor
{
public:
    // Opens one file per track, even if tracks share a file, and works out at which frame of the
    // CHD each track starts. Any failure to open is thrown as no_such_file_or_directory.
    cd_compressor(cdrom_file::toc const &toc, cdrom_file::track_input_info const &info) : m_toc(toc), m_info(info)
    {
        std::uint64_t start = 0;
        for (std::uint32_t t = 0; t < m_toc.track_count; ++t)
        {
            util::core_file::ptr file;
            if (util::core_file::open(m_info.track[t].file_name, OPEN_FLAG_READ, file))
                throw std::error_condition(std::errc::no_such_file_or_directory);
            m_files.push_back(std::move(file));
            m_start.push_back(start);
            std::uint32_t const frames = m_toc.tracks[t].frames;
            // Rounds up to the next multiple of 4: a track of 10 frames takes 12, one of 12 stays
            // at 12.
            start += (frames + 3) & ~3u;
        }
        // One more entry than there are tracks holds the end of the last track, which total_frames
        // returns with the padding included.
        m_start.push_back(start);
    }

    std::uint64_t total_frames() const { return m_start.back(); }

protected:
    // Puts together whole CD frames from the track files. The offset is taken to lie on a frame
    // boundary, and a remainder shorter than a frame stays zero.
    void read_data(void *dest, std::uint64_t offset, std::uint32_t length) override
    {
        auto *out = static_cast<std::uint8_t *>(dest);
        // Clearing first lets the loop skip things: padding frames, missing subcode and the part a
        // short read does not deliver are zeros already.
        std::memset(out, 0, length);
        for (std::uint64_t frame = offset / cdrom_file::CD_FRAME_BYTES; length >= cdrom_file::CD_FRAME_BYTES;
             ++frame, out += cdrom_file::CD_FRAME_BYTES, length -= cdrom_file::CD_FRAME_BYTES)
        {
            // Finds the last track that starts at or before the frame. A frame beyond the end of
            // the disc stays with the last track and is dropped by the check on k.
            std::uint32_t t = 0;
            while (t + 1 < m_toc.track_count && frame >= m_start[t + 1])
                ++t;
            cdrom_file::track_info const &track = m_toc.tracks[t];
            // k counts frames from the track's start. At or above track.frames it lies in the
            // padding, which has no bytes in the track file.
            std::uint64_t const k = frame - m_start[t];
            if (k >= track.frames)
                continue;
            // The file keeps data and subcode of a frame together, so this sum is the step between
            // frames: frame 3 of a track with 2048 data bytes and no subcode starts 6144 bytes
            // after byte_offset. In the CHD each frame takes CD_FRAME_BYTES regardless.
            std::uint32_t const bytes = track.data_size + track.subcode_size;
            std::uint64_t const position = m_info.track[t].byte_offset + k * bytes;
            std::size_t actual = 0;
            if (std::error_condition const err = m_files[t]->read_at(position, out, bytes, actual); err)
                throw err;
            // Frames the file lacks are zeros; 16-bit words of swapped tracks are exchanged.
            if (m_info.track[t].swap_bytes)
                for (std::uint32_t i = 0; i + 1 < track.data_size; i += 2)
                    std::swap(out[i], out[i + 1]);
        }
    }

private:
    // Both are references, so the caller's toc and info must stay alive until compression has
    // finished.
    cdrom_file::toc const &m_toc;
    cdrom_file::track_input_info const &m_info;
    std::vector<util::core_file::ptr> m_files;
    std::vector<std::uint64_t> m_start;
};

// Drives a compressor that has been created and has its metadata, and returns the exit status.
int run_compression(chd_file_compressor &chd)
{
    chd.compress_begin();
    double progress = 0, ratio = 1;
    std::error_condition err;
    // compress_continue does one part of the work per call. Its two "still busy" results are error
    // conditions as well, so they are sorted out here; whatever ends the loop is either success or
    // a real error.
    while ((err = chd.compress_continue(progress, ratio)) == chd_error::compressing ||
           err == chd_error::examining_parent)
    {
    }
    if (err)
        return fail("compression failed: %s", err.message());
    std::printf("ratio %.4f\n", ratio);
    return 0;
}

// No value means that the command can go on, with a parent or without; a value is the exit status
// to return. Callers ask parent.opened() to tell the first two apart.
std::optional<int> open_parent(arguments const &args, chd_file &parent)
{
    if (!args.has("p"))
        return std::nullopt;
    if (std::error_condition const err = parent.open(args.get("p")); err)
        return fail("cannot open parent: %s", err.message());
    return std::nullopt;
}

// Chooses the source, creates the CHD, writes its metadata and then compresses. The two sources
// differ in the compressor class and the default sizes; from create onwards they share one path.
int command_create(arguments const &args)
{
    chd_file::chd_codec_type codecs[4];
    // CD images default to the codecs made for CD frames, other data to the general ones.
    if (!parse_codecs(args.get("c", args.has("cd") ? "cdlz,cdzl,cdfl" : "lzma,zlib,huff,flac"), codecs))
        return fail("bad codec list %s", args.get("c"));
    std::string const output = args.get("o");
    chd_file parent;
    if (auto const err = open_parent(args, parent))
        return *err;

    std::unique_ptr<chd_file_compressor> chd;
    std::uint64_t logical = 0;
    std::uint32_t hunk = 0, unit = 0;
    cdrom_file::toc toc{};
    // The cd_compressor keeps references to toc and this object, so both live at function level
    // rather than inside the branch that fills them.
    auto info = std::make_unique<cdrom_file::track_input_info>();
    if (args.has("cd"))
    {
        if (std::error_condition const err = cdrom_file::parse_toc(args.get("cd"), toc, *info); err)
            return fail("cannot read sheet: %s", err.message());
        auto cd = std::make_unique<cd_compressor>(toc, *info);
        // Counts the padding between tracks as well, because the CHD stores it.
        logical = cd->total_frames() * cdrom_file::CD_FRAME_BYTES;
        // The default of 19584 bytes is 8 frames of 2352 data and 96 subcode bytes.
        hunk = std::uint32_t(std::stoul(args.get("hunk", "19584")));
        unit = cdrom_file::CD_FRAME_BYTES;
        chd = std::move(cd);
    }
    else
    {
        util::core_file::ptr file;
        if (std::error_condition const err = util::core_file::open(args.get("i"), OPEN_FLAG_READ, file); err)
            return fail("cannot open input: %s", err.message());
        // The length must be taken before the file is moved into the compressor.
        file->length(logical);
        hunk = std::uint32_t(std::stoul(args.get("hunk", "4096")));
        unit = std::uint32_t(std::stoul(args.get("unit", "512")));
        chd = std::make_unique<raw_compressor>(std::move(file));
    }

    // The form of create that takes a parent has no unit argument, so --unit matters only without
    // -p.
    std::error_condition err = parent.opened() ? chd->create(output, logical, hunk, codecs, parent)
                                               : chd->create(output, logical, hunk, unit, codecs);
    if (err)
        return fail("cannot create: %s", err.message());
    if (args.has("cd"))
        err = cdrom_file::write_metadata(chd.get(), toc);
    // Runs only if the step before succeeded, so err keeps the first failure for the message
    // below.
    if (!err && args.has("av"))
        err = chd->write_metadata(AV_METADATA_TAG, 0, args.get("av"), chd_file::metadata_flag_checksum);
    if (err)
        return fail("cannot write metadata: %s", err.message());
    return run_compression(*chd);
}

int command_info(arguments const &args)
{
    chd_file parent, chd;
    if (auto const err = open_parent(args, parent))
        return *err;
    // The file is opened without write access. The parent is passed only if one was opened;
    // otherwise a null pointer says there is none.
    if (std::error_condition const err = chd.open(args.get("i"), false, parent.opened() ? &parent : nullptr); err)
        return fail("cannot open: %s", err.message());
    std::printf("version %u\n", chd.version());
    std::printf("logical %llu\n", static_cast<unsigned long long>(chd.logical_size()));
    std::printf("hunkbytes %u\n", chd.hunk_size());
    std::printf("hunks %u\n", chd.hunk_count());
    std::printf("unitbytes %u\n", chd.unit_size());
    std::printf("compression");
    // All four slots are printed, unused ones as "none", so the line has the same number of fields
    // for every file.
    for (int slot = 0; slot < 4; ++slot)
        std::printf(" %s", codec_text(chd.compression_tag(slot)).c_str());
    std::printf("\nsha1 %s\nrawsha1 %s\nparentsha1 %s\n", hex(chd.sha1()).c_str(), hex(chd.raw_sha1()).c_str(),
                hex(chd.parent_sha1()).c_str());
    // One line per hunk: number, codec, compressed size, then offset, length and CRC from the map.
    // The first hunk whose data cannot be had ends the command with status 1.
    if (args.has("hunks"))
    {
        for (std::uint32_t hunknum = 0; hunknum < chd.hunk_count(); ++hunknum)
        {
            chd_file::chd_codec_type codec = 0;
            std::uint32_t compbytes = 0, length = 0, crc = 0;
            std::uint64_t offset = 0;
            if (chd.hunk_info(hunknum, codec, compbytes) || chd.hunk_map_entry(hunknum, offset, length, crc))
                return fail("bad hunk %s", std::to_string(hunknum));
            std::printf("hunk %u %s %u %llu %u %04x\n", hunknum, codec_text(codec).c_str(), compbytes,
                        static_cast<unsigned long long>(offset), length, crc);
        }
    }
    return 0;
}

// Checks in two steps: the SHA-1 of the data alone against the raw digest, then the digest that
// also takes in the metadata. The computed value is printed before either comparison, so it is
// there to look at after a mismatch.
int command_verify(arguments const &args)
{
    chd_file parent, chd;
    if (auto const err = open_parent(args, parent))
        return *err;
    if (std::error_condition const err = chd.open(args.get("i"), false, parent.opened() ? &parent : nullptr); err)
        return fail("cannot open: %s", err.message());
    std::vector<std::uint8_t> buffer(chd.hunk_size());
    util::sha1_creator sha;
    std::uint64_t remaining = chd.logical_size();
    for (std::uint32_t hunknum = 0; hunknum < chd.hunk_count(); ++hunknum)
    {
        if (std::error_condition const err = chd.read_hunk(hunknum, buffer.data()); err)
            return fail("hunk read failed: %s", err.message());
        // The last hunk can reach past the logical size, and its surplus must stay out of the
        // hash. With 10000 bytes in hunks of 4096 the pieces are 4096, 4096 and 1808.
        std::uint32_t const bytes = std::uint32_t(std::min<std::uint64_t>(remaining, chd.hunk_size()));
        sha.append(buffer.data(), bytes);
        remaining -= bytes;
    }
    util::sha1_t const computed = sha.finish();
    std::printf("computed %s\n", hex(computed).c_str());
    if (!(computed == chd.raw_sha1()))
        return fail("raw SHA-1 mismatch: header %s", hex(chd.raw_sha1()));
    util::sha1_t overall;
    // Starts from the raw digest just verified, so the data is not read a second time.
    if (std::error_condition const err = chd.compute_overall_sha1(computed, overall); err)
        return fail("metadata read failed: %s", err.message());
    if (!(overall == chd.sha1()))
        return fail("overall SHA-1 mismatch: header %s", hex(chd.sha1()));
    std::printf("verified\n");
    return 0;
}

// Cue sheets count 75 frames to the second, so a minute has 4500. For 5000 frames that gives
// 01:06:50.
std::string msf(std::uint64_t frames)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02u:%02u:%02u", unsigned(frames / 4500), unsigned((frames / 75) % 60),
                  unsigned(frames % 75));
    return text;
}

// Writes the tracks one after another into a single .bin and describes them in the .cue. The
// padding between tracks and the subcode are left out.
int extract_cd(chd_file &chd, std::string const &output)
{
    cdrom_file::toc toc{};
    if (std::error_condition const err = cdrom_file::parse_metadata(&chd, toc); err)
        return fail("no CD metadata: %s", err.message());
    std::string const binname = output + ".bin";
    std::FILE *const bin = std::fopen(binname.c_str(), "wb");
    std::FILE *const cue = std::fopen((output + ".cue").c_str(), "w");
    if (!bin || !cue)
        return fail("cannot write %s", output);
    // The sheet names the .bin without its folder, so the two files can be moved together. Without
    // a slash in the path, npos + 1 wraps to 0 and the whole name is used.
    std::string const base = binname.substr(binname.find_last_of('/') + 1);
    std::fprintf(cue, "FILE \"%s\" BINARY\n", base.c_str());

    std::vector<std::uint8_t> frame(cdrom_file::CD_FRAME_BYTES);
    // Two positions run side by side because the CHD has padding and the .bin does not. After a
    // first track of 10 frames with 2 extra ones, the next starts at CHD frame 12 but at .bin
    // frame 10.
    std::uint64_t chdframe = 0, binframe = 0;
    int result = 0;
    for (std::uint32_t t = 0; t < toc.track_count && !result; ++t)
    {
        cdrom_file::track_info const &track = toc.tracks[t];
        // The last branch takes any type not named before it.
        char const *const type = track.track_type == cdrom_file::TRACK_AUDIO       ? "AUDIO"
                                 : track.track_type == cdrom_file::TRACK_MODE1     ? "MODE1/2048"
                                 : track.track_type == cdrom_file::TRACK_MODE1_RAW ? "MODE1/2352"
                                 : track.track_type == cdrom_file::TRACK_MODE2_RAW ? "MODE2/2352"
                                                                                   : "MODE2/2336";
        std::fprintf(cue, "  TRACK %02u %s\n", t + 1, type);
        // A pregap with data of its own is part of the track's frames and so lands in the .bin,
        // marked by INDEX 00 with INDEX 01 after it. With 150 such frames at position 1000 the two
        // read 00:13:25 and 00:15:25. Without stored data the sheet only asks for a PREGAP, and
        // INDEX 01 is the track's first frame in the file.
        std::uint32_t const stored_pregap = track.pregap_data_size ? track.pregap : 0;
        if (track.pregap && !track.pregap_data_size)
            std::fprintf(cue, "    PREGAP %s\n", msf(track.pregap).c_str());
        if (stored_pregap)
            std::fprintf(cue, "    INDEX 00 %s\n", msf(binframe).c_str());
        std::fprintf(cue, "    INDEX 01 %s\n", msf(binframe + stored_pregap).c_str());
        if (track.postgap)
            std::fprintf(cue, "    POSTGAP %s\n", msf(track.postgap).c_str());
        for (std::uint32_t k = 0; k < track.frames; ++k)
        {
            // Reads the whole frame from the CHD, but only data_size bytes are written below,
            // which drops subcode and filler.
            if (std::error_condition const err = chd.read_bytes((chdframe + k) * cdrom_file::CD_FRAME_BYTES,
                                                                frame.data(), std::uint32_t(frame.size()));
                err)
            {
                result = fail("read failed: %s", err.message());
                break;
            }
            // Audio is big-endian in the CHD, little-endian in a BINARY file.
            if (track.track_type == cdrom_file::TRACK_AUDIO)
                for (std::uint32_t i = 0; i + 1 < track.data_size; i += 2)
                    std::swap(frame[i], frame[i + 1]);
            std::fwrite(frame.data(), 1, track.data_size, bin);
        }
        chdframe += track.frames + track.extra_frames;
        binframe += track.frames;
    }
    // Also reached after a failed read, which leaves the frames written so far on disk.
    std::fclose(bin);
    std::fclose(cue);
    return result;
}

// Copies the CHD's data hunk by hunk into one file, or hands over to extract_cd for a disc.
int command_extract(arguments const &args)
{
    chd_file parent, chd;
    if (auto const err = open_parent(args, parent))
        return *err;
    if (std::error_condition const err = chd.open(args.get("i"), false, parent.opened() ? &parent : nullptr); err)
        return fail("cannot open: %s", err.message());
    if (args.has("cd"))
        return extract_cd(chd, args.get("o"));

    std::FILE *const out = std::fopen(args.get("o").c_str(), "wb");
    if (!out)
        return fail("cannot write %s", args.get("o"));
    std::vector<std::uint8_t> buffer(chd.hunk_size());
    std::uint64_t remaining = chd.logical_size();
    for (std::uint32_t hunknum = 0; hunknum < chd.hunk_count(); ++hunknum)
    {
        if (std::error_condition const err = chd.read_hunk(hunknum, buffer.data()); err)
        {
            std::fclose(out);
            return fail("hunk read failed: %s", err.message());
        }
        // Cuts the last hunk to what is left of the logical size, so the output is as long as the
        // original data.
        std::uint32_t const bytes = std::uint32_t(std::min<std::uint64_t>(remaining, chd.hunk_size()));
        std::fwrite(buffer.data(), 1, bytes, out);
        remaining -= bytes;
    }
    std::fclose(out);
    return 0;
}

int command_ecc(arguments const &args)
{
    if (args.positional.size() != 2)
        return fail("%s", "ecc IN OUT");
    std::FILE *const in = std::fopen(args.positional[0].c_str(), "rb");
    std::FILE *const out = std::fopen(args.positional[1].c_str(), "wb");
    if (!in || !out)
        return fail("cannot open %s", args.positional[0]);
    std::uint8_t sector[cdrom_file::CD_SECTOR_BYTES];
    // Stops at the first read that is not a full sector, so a shorter piece at the end of IN is
    // not copied.
    while (std::fread(sector, 1, sizeof(sector), in) == sizeof(sector))
    {
        cdrom_file::ecc_generate(sector);
        std::fwrite(sector, 1, sizeof(sector), out);
    }
    std::fclose(in);
    std::fclose(out);
    return 0;
}

// A CD image from a sheet or from a CHD, with the CHD kept open beside it.
struct cd_source
{
    // The order matters: members are destroyed in reverse, so the cdrom_file goes before the
    // chd_file whose address it was given. For the same reason the object must stay in place once
    // open_cd has filled it.
    chd_file chd;
    std::unique_ptr<cdrom_file> cd;
};

// Fills the caller's object and returns 0, or prints the reason and returns 1. Both cdrom_file
// constructors report failure by throwing open_error, so one handler serves them.
int open_cd(std::string const &path, cd_source &source)
{
    try
    {
        // The suffix is compared in lower case only; any other path is treated as a sheet.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".chd") == 0)
        {
            if (std::error_condition const err = source.chd.open(path); err)
                return fail("cannot open: %s", err.message());
            source.cd = std::make_unique<cdrom_file>(&source.chd);
        }
        else
        {
            source.cd = std::make_unique<cdrom_file>(path);
        }
    }
    catch (cdrom_file::open_error const &)
    {
        return fail("not a CD image: %s", path);
    }
    return 0;
}

int command_cdtoc(arguments const &args)
{
    cd_source source;
    // The source is the first bare word, or the value of -i if there is none.
    if (int const err = open_cd(args.positional.empty() ? args.get("i") : args.positional[0], source))
        return err;
    cdrom_file::toc const &toc = source.cd->get_toc();
    std::printf("tracks %u flags %u\n", toc.track_count, toc.flags);
    // The <= is meant: the entry after the last track is printed too, so a disc with 2 tracks
    // gives three track lines.
    for (std::uint32_t t = 0; t <= toc.track_count; ++t)
    {
        cdrom_file::track_info const &track = toc.tracks[t];
        std::printf("track %u type %s subtype %s datasize %u frames %u pregap %u pgdatasize %u postgap %u "
                    "logical %u physical %u chd %u pad %u\n",
                    t + 1, cdrom_file::get_type_string(track.track_type),
                    cdrom_file::get_subtype_string(track.subcode_type), track.data_size, track.frames, track.pregap,
                    track.pregap_data_size, track.postgap, track.logical_frame_offset, track.physical_frame_offset,
                    track.chd_frame_offset, track.pad_frames);
    }
    return 0;
}

int command_cdread(arguments const &args)
{
    cd_source source;
    if (int const err = open_cd(args.positional.empty() ? args.get("i") : args.positional[0], source))
        return err;
    std::map<std::string, std::uint32_t> const types = {{"mode1", cdrom_file::TRACK_MODE1},
                                                        {"mode1_raw", cdrom_file::TRACK_MODE1_RAW},
                                                        {"mode2", cdrom_file::TRACK_MODE2},
                                                        {"audio", cdrom_file::TRACK_AUDIO},
                                                        {"any", cdrom_file::TRACK_ANY}};
    auto const type = types.find(args.get("type", "any"));
    if (type == types.end())
        return fail("bad type %s", args.get("type"));
    // Tracks are numbered from 1 on the command line and from 0 in the TOC. A 0 wraps to
    // 0xFFFFFFFF and is turned down by the range check below.
    std::uint32_t const track = std::uint32_t(std::stoul(args.get("track", "1"))) - 1;
    cdrom_file::toc const &toc = source.cd->get_toc();
    if (track >= toc.track_count)
        return fail("no track %s", args.get("track"));
    // Indexed by the value of the track type, so the order must follow the TRACK_ constants.
    // TRACK_ANY has no place in the table; it means the track's own format and takes its data size
    // from the TOC.
    std::uint32_t const sizes[] = {2048, 2352, 2336, 2048, 2324, 2336, 2352, 2352};
    std::uint32_t const size =
        type->second == cdrom_file::TRACK_ANY ? toc.tracks[track].data_size : sizes[type->second];

    std::FILE *const out = std::fopen(args.get("o").c_str(), "wb");
    if (!out)
        return fail("cannot write %s", args.get("o"));
    // Large enough for the longest entry in sizes, 2352 bytes; shorter types use the front part.
    std::uint8_t sector[cdrom_file::CD_SECTOR_BYTES];
    std::uint8_t subcode[cdrom_file::CD_SUBCODE_BYTES];
    std::uint32_t const first = toc.tracks[track].logical_frame_offset;
    // The end is exclusive: with first 150 and 10 logical frames, the loop reads 150 to 159.
    std::uint32_t const last = first + toc.tracks[track].logical_frames;
    for (std::uint32_t lba = first; lba < last; ++lba)
    {
        if (!source.cd->read_data(lba, sector, type->second))
        {
            std::fclose(out);
            return fail("read_data failed at %s", std::to_string(lba));
        }
        std::fwrite(sector, 1, size, out);
        // With --subcode each sector is followed directly by its own subcode, so the output
        // alternates between the two.
        if (args.has("subcode"))
        {
            if (!source.cd->read_subcode(lba, subcode))
            {
                std::fclose(out);
                return fail("read_subcode failed at %s", std::to_string(lba));
            }
            std::fwrite(subcode, 1, sizeof(subcode), out);
        }
    }
    std::fclose(out);
    return 0;
}

} // namespace

// Splits the command line, then runs one command and returns its status: 0 for success, 1 after a
// message from fail.
int main(int argc, char *argv[])
{
    if (argc < 2)
        return fail("%s", "usage: chd_probe create|extract|info|verify|ecc|cdtoc|cdread ...");
    arguments args;
    args.command = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        std::string arg = argv[i];
        // A lone "-" counts as a bare word, not as an option.
        if (arg.size() > 1 && arg[0] == '-')
        {
            // Strips all leading dashes, so "-cd" and "--cd" are the same option.
            arg.erase(0, arg.find_first_not_of('-'));
            // The name cd is a switch for extract but takes the sheet's path for create, so the
            // command must be known before the options are read.
            bool const flag = arg == "hunks" || arg == "subcode" || (arg == "cd" && args.command == "extract");
            // The next word is taken as the value even if it begins with a dash. An option at the
            // end of the line gets an empty value, and a repeated one keeps the last.
            if (!flag && i + 1 < argc)
                args.values[arg] = argv[++i];
            else
                args.values[arg] = "";
        }
        else
        {
            args.positional.push_back(arg);
        }
    }

    if (args.command == "create")
        return command_create(args);
    if (args.command == "extract")
        return command_extract(args);
    if (args.command == "info")
        return command_info(args);
    if (args.command == "verify")
        return command_verify(args);
    if (args.command == "ecc")
        return command_ecc(args);
    if (args.command == "cdtoc")
        return command_cdtoc(args);
    if (args.command == "cdread")
        return command_cdread(args);
    return fail("unknown command %s", args.command);
}
