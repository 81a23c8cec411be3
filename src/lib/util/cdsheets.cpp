// The sheets that describe CD images made of plain track files: cue (and the GD-ROM cue with
// its density areas), cdrdao toc, gdi, Nero and bare iso/bin files, and the WAV tracks a cue
// sheet may name.
//
// Sheets and track files come from users. Every table index is checked against the 99 tracks
// before it is used, sector and frame sizes of 0 are refused before they divide anything, and a
// line longer than 4095 characters fails the sheet rather than being cut into spurious lines.
// Layouts no disc can have (indexes out of order, tracks overlapping, a toc START past its
// track) fail with a cdrom_sheet_error that names the reason.
#include "cdrom.h"

#include "lib/osdcore/osdfile.h"
#include "path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace
{

// Counted without the line break: a line of exactly 4095 characters passes, and the 4096th
// character before a break fails the sheet.
constexpr std::size_t MAX_LINE = 4095;
// Room for 511 characters and the terminating zero that tokenize writes.
constexpr int TOKEN_SIZE = 512;

struct file_closer
{
    // A unique_ptr calls its deleter for a non-null pointer alone, so fclose is not handed a null
    // stream here.
    void operator()(std::FILE *file) const noexcept { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// A sheet or track file, to read: a regular file only, as every file a user names.
file_ptr open_file(std::string_view path, std::error_condition &err)
{
    int fd;
    std::uint64_t size;
    // From here to the fdopen below, fd is a bare descriptor without an owner, so each way out in
    // between has to deal with it.
    err = osd_open_regular(std::string(path), fd, size);
    if (err)
        return nullptr;
    // On success the stream owns the descriptor, and closing the stream closes both.
    file_ptr file(::fdopen(fd, "r"));
    if (!file)
    {
        // errno has to be saved before the close, which may set it to something else.
        err = std::error_condition(errno, std::generic_category());
        ::close(fd);
    }
    return file;
}

// Lines of a text sheet, each read whole; the last one counts without a line break too.
class sheet_lines
{
public:
    // The stream is borrowed: it stays with the caller's file_ptr, which has to outlive the
    // reader.
    explicit sheet_lines(std::FILE *file) noexcept : m_file(file) {}

    // False at the end; a line that is too long sets the error and ends the reading.
    bool next(std::string &line)
    {
        // The caller's string is reused for each line, so a pointer taken into it holds only until
        // the next call.
        line.clear();
        int c;
        while ((c = std::getc(m_file)) != EOF)
        {
            // The break itself is dropped. A carriage return ahead of it stays in the line, and
            // the parsers then skip it as white space.
            if (c == '\n')
                return true;
            // Tested after the line break, so a full line that ends right here still passes.
            if (line.size() >= MAX_LINE)
            {
                // A false return alone looks like the end of the file. A parser has to ask
                // too_long() after its loop, or it would accept the part of the sheet read so far.
                m_too_long = true;
                return false;
            }
            line.push_back(char(c));
        }
        // Text left without a line break is a last line. Nothing left is the end, so a file that
        // ends in a line break does not give an extra empty line.
        return !line.empty();
    }

    bool too_long() const noexcept { return m_too_long; }

private:
    std::FILE *m_file;
    bool m_too_long = false;
};

bool starts_with(std::string const &line, char const *prefix) noexcept
{
    // compare() cuts the range to the length of the line, so a line shorter than the prefix simply
    // differs. The match starts at column 0 and minds the letter case.
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_digit(char c) noexcept
{
    // isdigit is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::uint32_t to_uint(char const *token) noexcept
{
    // Text that does not start with a number gives 0, which matters where the result is used as a
    // divisor.
    return std::uint32_t(std::strtoul(token, nullptr, 10));
}

// A track number of a sheet as a table index, or -1 when it names no track of 1 to 99.
int track_index(char const *token) noexcept
{
    char *end = nullptr;
    // "1" gives index 0 and "99" gives 98, while "0", "100" and a word give -1. The range is
    // tested on the long, before the cast to int could cut a large number down to a valid one.
    long const number = std::strtol(token, &end, 10);
    if (end == token || number < 1 || number > long(cdrom_file::CD_TRACK_LIMIT))
        return -1;
    return int(number - 1);
}

void clear_outputs(cdrom_file::toc &outtoc, cdrom_file::track_input_info &outinfo)
{
    // Both tables are reset in full, not just up to the old track count, because the parsers fill
    // entries by track number and later read their neighbours. On an error the caller is left with
    // whatever was filled up to then.
    outtoc.track_count = 0;
    outtoc.flags = 0;
    for (cdrom_file::track_info &track : outtoc.tracks)
        track = cdrom_file::track_info{};
    for (cdrom_file::track_input_entry &entry : outinfo.track)
        entry = cdrom_file::track_input_entry{};
}

std::uint32_t frame_bytes(cdrom_file::track_info const &track) noexcept
{
    // The bytes one frame takes in the track file, data and subcode together: the factor between
    // frame counts and byte offsets. It is 0 as long as no track type has set data_size, so
    // callers check it before dividing.
    return track.data_size + track.subcode_size;
}

std::error_condition invalid_data() noexcept
{
    return chd_error::invalid_data;
}

// Track `number` starts before the data of the one before it ends.
std::error_condition overlapping_tracks(int number)
{
    // The number counts from 1 and names the later of the two tracks. A caller with a table index
    // passes index + 1 for the track itself, or index + 2 for the one after it.
    std::printf("ERROR: track %d starts before the data of track %d ends\n", number, number - 1);
    return cdrom_sheet_error::overlapping_tracks;
}

// The data size of a stored pregap of a track's own type.
std::uint32_t pregap_size_of(std::uint32_t type) noexcept
{
    // Raw and audio types fall to the default of a full 2352-byte sector. The toc and cue parsers
    // store the result only for pregaps that lie in the file, and a nonzero size then marks such a
    // pregap.
    switch (type)
    {
    case cdrom_file::TRACK_MODE1:
    case cdrom_file::TRACK_MODE2_FORM1:
        return 2048;
    case cdrom_file::TRACK_MODE2:
    case cdrom_file::TRACK_MODE2_FORM_MIX:
        return 2336;
    case cdrom_file::TRACK_MODE2_FORM2:
        return 2324;
    default:
        return 2352;
    }
}

// Turns the cdrom_sheet_error values into texts, so that layout errors travel as ordinary error
// conditions beside those of the system and of the CHD code.
class sheet_category_impl : public std::error_category
{
public:
    char const *name() const noexcept override { return "cdrom_sheet"; }
    std::string message(int condition) const override
    {
        // There is no default case, so a compiler can warn when a new error value has no text. Any
        // other number drops to the text after the switch.
        switch (cdrom_sheet_error(condition))
        {
        case cdrom_sheet_error::index_order:
            return "INDEX 01 comes before INDEX 00";
        case cdrom_sheet_error::overlapping_tracks:
            return "Tracks overlap";
        case cdrom_sheet_error::start_past_end:
            return "START at or past the end of its track";
        }
        return "Unknown error";
    }
};

} // namespace

std::error_category const &cdrom_sheet_category() noexcept
{
    // Error categories are compared by address, so there has to be a single object for the whole
    // program. A local static is built on the first call, before any use, whatever the order in
    // which other statics are set up.
    static sheet_category_impl const s_category;
    return s_category;
}

//-------------------------------------------------
//  construction from a sheet
//-------------------------------------------------

cdrom_file::cdrom_file(std::string_view inputfile)
{
    // A parse error is printed here and then leaves as a plain open_error, so the caller of the
    // constructor does not get the reason itself.
    if (std::error_condition const err = parse_toc(inputfile, m_cdtoc, m_track_info); err)
    {
        std::fprintf(stderr, "Error reading input file: %s\n", err.message().c_str());
        throw open_error();
    }

    // Each track gets a handle of its own, also when several tracks share one file.
    for (std::uint32_t i = 0; i < m_cdtoc.track_count; ++i)
    {
        // Sheets made on other systems often name their files in another letter case.
        std::string const &name = m_track_info.track[i].file_name;
        std::string const found = util::resolve_file_case(name);
        osd_file::ptr file;
        std::uint64_t length = 0;
        // The order of the tests counts: a name is opened only once it was found, and the file is
        // moved into the reader only once it is open. Any failure gives up the whole disc.
        if (found.empty() || osd_file::open(found, OPEN_FLAG_READ, file, length) ||
            !(m_fhandle[i] = util::osd_file_read(std::move(file))))
        {
            std::fprintf(stderr, "Unable to open file: %s\n", name.c_str());
            throw open_error();
        }
    }
    // Comes last, once the parser has settled the tables and every track file is known to open.
    derive_offsets(false);
}

//-------------------------------------------------
//  helpers
//-------------------------------------------------

std::string cdrom_file::get_file_path(std::string &path)
{
    // The slash is kept, so a file name can be appended directly: "/cds/game.cue" becomes "/cds/".
    // A bare "game.cue" becomes empty, which leaves the names relative to the current directory.
    // The argument itself is changed, and a copy of it is returned.
    std::size_t const slash = path.find_last_of('/');
    if (slash == std::string::npos)
        path.clear();
    else
        path.erase(slash + 1);
    return path;
}

std::uint64_t cdrom_file::get_file_size(std::string_view filename)
{
    osd_file::ptr file;
    std::uint64_t filesize = 0;
    // A file that cannot be opened gives 0, the same as an empty one. parse_cue_sheet reports both
    // as a missing bin file.
    if (osd_file::open(util::resolve_file_case(std::string(filename)), OPEN_FLAG_READ, file, filesize))
        return 0;
    return filesize;
}

int cdrom_file::tokenize(char const *linebuffer, int i, int linebuffersize, char *token, int tokensize) noexcept
{
    // Without room for even the terminator, nothing is written and the position stays where it
    // was.
    if (tokensize <= 0)
        return i;
    int j = 0;
    bool singlequote = false;
    bool doublequote = false;
    // Returns the position behind the token, which the caller passes in again to get the next
    // field. At the end of the line the token comes out empty, and that is how the parsers notice
    // an optional field that is absent.
    while (i < linebuffersize && std::isspace(static_cast<unsigned char>(linebuffer[i])))
        ++i;
    // One place is kept for the terminator.
    while (i < linebuffersize && j < tokensize - 1)
    {
        char const c = linebuffer[i];
        // Quotes are dropped and join what they enclose: "my disc.bin" in double quotes is one
        // token with its space. Inside one kind of quote the other kind is an ordinary character,
        // so an apostrophe in a double-quoted name survives.
        if (!singlequote && c == '"')
            doublequote = !doublequote;
        else if (!doublequote && c == '\'')
            singlequote = !singlequote;
        else if (!singlequote && !doublequote && std::isspace(static_cast<unsigned char>(c)))
            break;
        else
            token[j++] = c;
        ++i;
    }
    token[j] = '\0';
    return i;
}

std::uint32_t cdrom_file::msf_to_frames(char const *token) noexcept
{
    // Fields that are not there stay 0, and so does the whole result for text that is no number.
    unsigned m = 0, s = 0, f = 0;
    int const converted = std::sscanf(token, "%u:%u:%u", &m, &s, &f);
    // A lone number already counts frames: "150" is 150.
    if (converted == 1)
        return m;
    // 75 frames make a second: "00:02:00" is (0 * 60 + 2) * 75 + 0 = 150, and "04:00:00" is 18000.
    return (m * 60 + s) * 75 + f;
}

std::uint16_t cdrom_file::read_uint16(std::FILE *infile)
{
    unsigned char buffer[2] = {};
    // A short read gives 0, which a stored 0 gives as well. A caller that has to tell them apart
    // asks the stream with feof or ferror.
    if (std::fread(buffer, 1, 2, infile) != 2)
        return 0;
    // The most significant byte comes first, whatever the byte order of the machine.
    return std::uint16_t((buffer[0] << 8) | buffer[1]);
}

std::uint32_t cdrom_file::read_uint32(std::FILE *infile)
{
    unsigned char buffer[4] = {};
    // As in read_uint16, a short read gives 0.
    if (std::fread(buffer, 1, 4, infile) != 4)
        return 0;
    return (std::uint32_t(buffer[0]) << 24) | (std::uint32_t(buffer[1]) << 16) | (std::uint32_t(buffer[2]) << 8) |
           buffer[3];
}

std::uint64_t cdrom_file::read_uint64(std::FILE *infile)
{
    // The upper half is read in a statement of its own. Both calls move the file position, and the
    // two operands of one | have no fixed order, so a single expression could swap the halves.
    std::uint64_t const high = read_uint32(infile);
    return (high << 32) | read_uint32(infile);
}

//-------------------------------------------------
//  WAV tracks
//-------------------------------------------------

std::uint32_t cdrom_file::parse_wav_sample(std::string_view filename, std::uint32_t *dataoffs)
{
    std::string const name(filename);
    std::string const found = util::resolve_file_case(name);
    std::error_condition err;
    // When no file matches in any letter case, the name as given is tried, so the message below
    // shows what the sheet says.
    file_ptr const file = open_file(found.empty() ? name : found, err);
    if (!file)
    {
        std::printf("ERROR: could not open (%s)\n", name.c_str());
        // 0 stands for every failure here, since an empty data block is refused as well. On
        // failure dataoffs keeps its old value.
        return 0;
    }
    // Seeks for each read, so no caller depends on where the last read left the stream. A partial
    // read counts as a failure.
    auto const read_at = [&](std::uint64_t offset, void *buffer, std::size_t length)
    { return fseeko(file.get(), off_t(offset), SEEK_SET) == 0 && std::fread(buffer, 1, length, file.get()) == length; };
    // WAV fields have their least significant byte first, unlike the Nero fields that read_uint16
    // and read_uint32 handle.
    auto const le16 = [](std::uint8_t const *p) { return std::uint32_t(p[0] | (p[1] << 8)); };
    auto const le32 = [](std::uint8_t const *p)
    {
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    };

    // Four bytes at a position: a short read and another tag have messages of their own.
    std::uint8_t buf[4];
    // The four bytes stay in buf after the call. With a null tag nothing is compared, which is how
    // the size field is fetched.
    auto const expect = [&](std::uint64_t at, char const *tag, char const *short_read, char const *other)
    {
        if (!read_at(at, buf, 4))
        {
            std::printf(short_read, static_cast<unsigned long>(at), name.c_str());
            return false;
        }
        if (tag && std::memcmp(buf, tag, 4))
        {
            std::printf(other, name.c_str());
            return false;
        }
        return true;
    };
    if (!expect(0, "RIFF", "ERROR: unexpected RIFF offset %lu (%s)\n", "ERROR: could not find RIFF header (%s)\n") ||
        !expect(4, nullptr, "ERROR: unexpected size offset %lu (%s)\n", nullptr))
        return 0;
    // Taken from buf at once, because the WAVE check below reads into the same buffer.
    std::uint64_t const filesize = le32(buf);
    if (!expect(8, "WAVE", "ERROR: unexpected WAVE offset %lu (%s)\n", "ERROR: could not find WAVE header (%s)\n"))
        return 0;
    std::uint64_t offset = 0;

    // Chunks: tag, length, data, no padding; a walk ends at the RIFF size.
    std::uint32_t length = 0;
    // Leaves `at` on the header of the chunk it found and `length` at the size of its data, so the
    // data starts at at + 8. On false, `at` stands wherever the walk stopped.
    auto const find_chunk = [&](char const *tag, std::uint64_t &at)
    {
        std::uint8_t header[8];
        for (;;)
        {
            // The size from the RIFF header bounds the walk, and a failed read ends it when that
            // size claims more than the file holds.
            if (at >= filesize || !read_at(at, header, 8))
                return false;
            length = le32(&header[4]);
            if (!std::memcmp(header, tag, 4))
                return true;
            // Each step is at least 8 bytes, so even a chain of empty chunks comes to an end. The
            // sum is done in 64 bits, where a length near 4 GB cannot wrap the position back.
            at += 8 + std::uint64_t(length);
        }
    };
    // The first chunk follows "RIFF", the size and "WAVE", 4 bytes each.
    offset = 12;
    if (!find_chunk("fmt ", offset))
    {
        std::printf("ERROR: could not find fmt tag (%s)\n", name.c_str());
        return 0;
    }

    // Zeroed first, so if nothing can be read the format comes out as 0 and is refused below.
    std::uint8_t fmt[16] = {};
    read_at(offset + 8, fmt, sizeof(fmt));
    std::uint32_t const format = le16(&fmt[0]);
    std::uint32_t const channels = le16(&fmt[2]);
    std::uint32_t const rate = le32(&fmt[4]);
    std::uint32_t const bits = le16(&fmt[14]);
    // The four checks pin the data to CD audio: 44100 samples of 4 bytes a second are 176400
    // bytes, and 75 frames a second make that 2352 bytes a frame. parse_cue_sheet relies on this
    // when it divides the length by 2352.
    if (format != 1)
    {
        std::printf("ERROR: unsupported format %u - only PCM is supported (%s)\n", unsigned(format), name.c_str());
        return 0;
    }
    if (channels != 2)
    {
        std::printf("ERROR: unsupported number of channels %u - only stereo is supported (%s)\n", unsigned(channels),
                    name.c_str());
        return 0;
    }
    if (rate != 44100)
    {
        std::printf("ERROR: unsupported samplerate %u - only 44100 is supported (%s)\n", unsigned(rate), name.c_str());
        return 0;
    }
    if (bits != 16)
    {
        std::printf("ERROR: unsupported bits/sample %u - only 16 is supported (%s)\n", unsigned(bits), name.c_str());
        return 0;
    }

    // Steps over the fmt chunk by its stated length, which may be more than the 16 bytes read
    // above. With a length of 16 the next chunk is at 12 + 8 + 16 = 36.
    offset += 8 + std::uint64_t(length);
    if (!find_chunk("data", offset))
    {
        std::printf("ERROR: could not find data tag (%s)\n", name.c_str());
        return 0;
    }
    if (length == 0)
    {
        std::printf("ERROR: empty data block (%s)\n", name.c_str());
        return 0;
    }
    // The offset is handed back in 32 bits, so data starting beyond that is refused rather than
    // cut. In the plain case above it is 36 + 8 = 44, and as it is never 0, parse_cue_sheet can
    // use it as a sign of a WAV track.
    if (offset + 8 > 0xffffffffu)
        return 0;
    *dataoffs = std::uint32_t(offset + 8);
    return length;
}

//-------------------------------------------------
//  dispatcher and toc sheets
//-------------------------------------------------

std::error_condition cdrom_file::parse_toc(std::string_view tocfname, toc &outtoc, track_input_info &outinfo)
{
    // A name without a dot leaves the extension empty and, like any extension not listed below, is
    // read as a cdrdao toc.
    std::string extension;
    std::size_t const dot = tocfname.find_last_of('.');
    if (dot != std::string_view::npos)
        extension = tocfname.substr(dot + 1);
    // Compared in lower case, so "GAME.CUE" is found as well.
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    if (extension == "gdi")
        return parse_gdi(tocfname, outtoc, outinfo);
    // A GD-ROM cue has the same extension as a CD one, so its text is searched for the area
    // remarks first.
    if (extension == "cue")
        return is_gdicue(tocfname) ? parse_gdicue(tocfname, outtoc, outinfo) : parse_cue(tocfname, outtoc, outinfo);
    if (extension == "nrg")
        return parse_nero(tocfname, outtoc, outinfo);
    if (extension == "iso" || extension == "cdr" || extension == "toast")
        return parse_iso(tocfname, outtoc, outinfo);

    // A cdrdao toc sheet.
    std::error_condition err;
    file_ptr const infile = open_file(tocfname, err);
    if (!infile)
        return err;
    std::string path(tocfname);
    // Names in the sheet are taken relative to the folder of the sheet.
    get_file_path(path);
    clear_outputs(outtoc, outinfo);

    sheet_lines lines(infile.get());
    std::string line;
    char token[TOKEN_SIZE];
    // Tracks have no number in this sheet and count in the order of their TRACK lines. -1 means
    // that none has begun, and lines that need a track then fail.
    int trknum = -1;
    while (lines.next(line))
    {
        char const *const text = line.c_str();
        int const size = int(line.size());
        int i = tokenize(text, 0, size, token, TOKEN_SIZE);

        if (!std::strcmp(token, "TRACK"))
        {
            // Tested before the table is touched: the 100th TRACK line fails.
            if (++trknum >= int(CD_TRACK_LIMIT))
                return invalid_data();
            track_info &track = outtoc.tracks[trknum];
            track.track_type = TRACK_MODE1;
            track.subcode_type = SUB_NONE;
            // Has to be 0 before the conversion below, since a size still 0 afterwards is the sign
            // of an unknown type.
            track.data_size = 0;
            track.subcode_size = 0;
            track.pregap_subcode_type = SUB_NONE;
            track.pad_frames = 0;

            i = tokenize(text, i, size, token, TOKEN_SIZE);
            convert_type_string_to_track_info(token, &track);
            if (track.data_size == 0)
            {
                std::printf("ERROR: Unknown track type [%s].  Contact VOVAVOZ.\n", token);
                return chd_error::unsupported_format;
            }
            tokenize(text, i, size, token, TOKEN_SIZE);
            // The subcode is optional. Without it the track keeps SUB_NONE and a subcode size of
            // 0.
            if (!std::strcmp(token, "RW") || !std::strcmp(token, "RW_RAW"))
                convert_subtype_string_to_track_info(token, &track);
        }
        else if (!std::strcmp(token, "DATAFILE") || !std::strcmp(token, "AUDIOFILE") || !std::strcmp(token, "FILE"))
        {
            if (trknum < 0)
                return invalid_data();
            track_info &track = outtoc.tracks[trknum];
            track_input_entry &input = outinfo.track[trknum];
            // The frame size is known here because the TRACK line comes first and has set it. It
            // turns positions in the sheet into byte offsets.
            std::uint64_t const bytes = frame_bytes(track);

            i = tokenize(text, i, size, token, TOKEN_SIZE);
            input.file_name = path + token;

            i = tokenize(text, i, size, token, TOKEN_SIZE);
            input.swap_bytes = !std::strcmp(token, "SWAP");
            // SWAP is optional and stands ahead of the position, so the next field is fetched only
            // if it was there.
            if (input.swap_bytes)
                i = tokenize(text, i, size, token, TOKEN_SIZE);

            // "#" gives an offset in bytes, a plain number or a time gives one in frames. This may
            // turn out to be the length of the track instead, which the code below sorts out.
            if (token[0] == '#')
                input.byte_offset = std::strtoull(&token[1], nullptr, 10);
            else if (is_digit(token[0]))
                input.byte_offset = msf_to_frames(token) * bytes;
            else
                input.byte_offset = 0;

            i = tokenize(text, i, size, token, TOKEN_SIZE);
            if (is_digit(token[0]))
            {
                // With two more fields the first is a start and the second the length: "#1000
                // 00:10:00 04:00:00" on 2352-byte frames gives an offset of 1000 + 750 * 2352 =
                // 1765000 and 18000 frames. With one more field, as in "0 04:00:00", it is the
                // length.
                std::uint32_t const start = msf_to_frames(token);
                tokenize(text, i, size, token, TOKEN_SIZE);
                if (is_digit(token[0]))
                {
                    input.byte_offset += start * bytes;
                    track.frames = msf_to_frames(token);
                }
                else
                {
                    track.frames = start;
                }
            }
            else if (trknum == 0 && input.byte_offset != 0)
            {
                if (bytes == 0)
                    return invalid_data();
                track.frames = std::uint32_t(input.byte_offset / bytes);
                input.byte_offset = 0;
            }
            else
            {
                track.frames = 0;
            }
        }
        else if (!std::strcmp(token, "START") || !std::strcmp(token, "PREGAP"))
        {
            // START marks where the track proper begins inside its data: the pregap is in the
            // file. PREGAP is silence ahead of the data, which the file does not hold.
            if (trknum < 0)
                return invalid_data();
            // Has to be noted before the next call of tokenize overwrites the keyword.
            bool const stored = token[0] == 'S';
            tokenize(text, i, size, token, TOKEN_SIZE);
            track_info &track = outtoc.tracks[trknum];
            track.pregap = msf_to_frames(token);
            track.pregap_type = stored ? track.track_type : TRACK_MODE1;
            // The size stays 0 for a PREGAP line and for a START of 0, so the check at the end of
            // the sheet leaves those tracks alone.
            track.pregap_data_size = stored && track.pregap ? pregap_size_of(track.track_type) : 0;
        }
    }
    // The loop also ends on a line that is too long, so this separates a sheet read to its end
    // from one that was cut off.
    if (lines.too_long())
        return invalid_data();

    outtoc.track_count = std::uint32_t(trknum + 1);
    // Done after all lines are read, so the order of the FILE and START lines of a track does not
    // matter.
    for (std::uint32_t trk = 0; trk < outtoc.track_count; ++trk)
    {
        track_info const &track = outtoc.tracks[trk];
        // A START equal to the length fails too: with 150 frames, a START of 150 would leave
        // nothing of the track proper.
        if (track.pregap_data_size && track.pregap >= track.frames)
        {
            std::printf("ERROR: START of track %d at or past its end\n", int(trk + 1));
            return cdrom_sheet_error::start_past_end;
        }
    }
    return std::error_condition();
}

//-------------------------------------------------
//  iso
//-------------------------------------------------

std::error_condition cdrom_file::parse_iso(std::string_view tocfname, toc &outtoc, track_input_info &outinfo)
{
    std::error_condition err;
    // The stream is not read. Opening it makes sure that this is a regular file that can be read,
    // and the layout then follows from the size alone.
    file_ptr const infile = open_file(tocfname, err);
    if (!infile)
        return err;
    clear_outputs(outtoc, outinfo);

    std::uint64_t const size = get_file_size(tocfname);
    outinfo.track[0].file_name = std::string(tocfname);
    outinfo.track[0].byte_offset = 0;
    outinfo.track[0].swap_bytes = false;

    track_info &track = outtoc.tracks[0];
    // The sector size is guessed from what divides the file, and the first match wins: 301056
    // bytes are both 147 sectors of 2048 and 128 of 2352, and are taken as 2048.
    if (size % 2048 == 0)
    {
        track.track_type = TRACK_MODE1;
        track.data_size = 2048;
    }
    else if (size % 2336 == 0)
    {
        track.track_type = TRACK_MODE2;
        track.data_size = 2336;
    }
    else if (size % 2352 == 0)
    {
        track.track_type = TRACK_MODE2_RAW;
        track.data_size = 2352;
    }
    else
    {
        std::printf("ERROR: Unrecognized track type\n");
        return chd_error::unsupported_format;
    }
    // Frame counts have 32 bits, so a larger one is refused before the cast would cut it.
    if (size / track.data_size > 0xffffffffu)
        return invalid_data();
    track.frames = std::uint32_t(size / track.data_size);
    track.subcode_type = SUB_NONE;
    track.subcode_size = 0;
    track.pregap_type = TRACK_MODE1;
    track.pregap_subcode_type = SUB_NONE;
    outtoc.track_count = 1;
    return std::error_condition();
}

//-------------------------------------------------
//  Nero
//-------------------------------------------------

std::error_condition cdrom_file::parse_nero(std::string_view tocfname, toc &outtoc, track_input_info &outinfo)
{
    std::error_condition err;
    file_ptr const infile = open_file(tocfname, err);
    if (!infile)
        return err;
    std::FILE *const file = infile.get();
    clear_outputs(outtoc, outinfo);

    // The footer: "NER5" and where the chunks begin.
    char tag[4] = {};
    // The last 12 bytes are the 4-byte tag and an 8-byte position, so the stream stands right on
    // that position for the read below.
    if (fseeko(file, -12, SEEK_END) != 0 || std::fread(tag, 1, 4, file) != 4 || std::memcmp(tag, "NER5", 4))
    {
        std::printf("ERROR: Not a Nero 5.5 or later image!\n");
        return chd_error::unsupported_format;
    }
    std::uint64_t const chain = read_uint64(file);
    if (chain >> 32)
    {
        std::printf("ERROR: Nero image larger than 4 GB, which cannot be handled\n");
        return chd_error::unsupported_format;
    }

    // Each chunk is followed by the next: the walk only moves forward.
    std::uint64_t position = chain;
    for (;;)
    {
        std::uint8_t header[8];
        if (fseeko(file, off_t(position), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
            return chd_error::unsupported_format;
        // Chunk lengths have their most significant byte first and do not count the 8 bytes of the
        // header.
        std::uint32_t const length = (std::uint32_t(header[4]) << 24) | (std::uint32_t(header[5]) << 16) |
                                     (std::uint32_t(header[6]) << 8) | header[7];
        // The regular end of the walk. An image without this chunk fails instead, once a header
        // can no longer be read in full.
        if (!std::memcmp(header, "END!", 4))
            return std::error_condition();

        if (!std::memcmp(header, "DAOX", 4))
        {
            // The 20 bytes ahead of the track numbers are not used, but they have to be read past
            // to reach them.
            std::uint8_t skip[20];
            if (std::fread(skip, 1, 20, file) != 20)
                return chd_error::unsupported_format;
            int const first = std::getc(file);
            int const last = std::getc(file);
            // getc gives -1 at the end of the file, so both values are checked before they count
            // as track numbers. The limits also keep number - 1 inside the tables in the loop
            // below.
            if (first == EOF || last == EOF || last < first || first < 1 || last > int(CD_TRACK_LIMIT))
                return invalid_data();
            outtoc.track_count = std::uint32_t(last - first + 1);

            std::uint64_t running = 0;
            for (int number = first; number <= last; ++number)
            {
                // A track record takes 42 bytes: 12 that are not used, three fields of 2 bytes and
                // three positions of 8. All of them have to be read, or the next record would
                // start in the wrong place.
                std::uint8_t record[12];
                if (std::fread(record, 1, 12, file) != 12)
                    return chd_error::unsupported_format;
                std::uint32_t const sector = read_uint16(file);
                std::uint32_t const mode = read_uint16(file);
                read_uint16(file);
                std::uint32_t const index0 = std::uint32_t(read_uint64(file));
                std::uint32_t const index1 = std::uint32_t(read_uint64(file));
                std::uint32_t const end = std::uint32_t(read_uint64(file));
                // One check for all the fields above, which come back as 0 on a short read and so
                // cannot show it themselves.
                if (std::ferror(file) || std::feof(file))
                    return chd_error::unsupported_format;
                if (sector == 0 || sector > CD_SECTOR_BYTES)
                    return invalid_data();

                track_info &track = outtoc.tracks[number - 1];
                track_input_entry &input = outinfo.track[number - 1];
                input.file_name = std::string(tocfname);
                input.byte_offset = running + (index1 - index0);
                track.subcode_type = SUB_NONE;
                track.data_size = sector;
                track.subcode_size = 0;
                track.postgap = 0;
                track.pregap_type = TRACK_MODE1;
                track.pregap_subcode_type = SUB_NONE;
                track.pregap_data_size = 0;
                track.pregap_subcode_size = 0;
                track.pad_frames = 0;
                // The positions in the record count bytes, so the sector size turns them into
                // frames: 307200 bytes between index0 and index1 are 150 frames of 2048.
                track.pregap = (index1 - index0) / sector;
                track.frames = (end - index1) / sector;
                running += end - index1;

                input.swap_bytes = false;
                // The types that cannot be handled are listed one by one to give each its own
                // message. All of them end the whole sheet.
                switch (mode)
                {
                case 0x0000:
                    track.track_type = TRACK_MODE1;
                    break;
                case 0x0600:
                    track.track_type = TRACK_MODE2_RAW;
                    break;
                case 0x0700:
                    track.track_type = TRACK_AUDIO;
                    // Audio is the one kind of Nero track whose bytes are marked for swapping.
                    input.swap_bytes = true;
                    break;
                case 0x0300:
                    std::printf("ERROR: Mode 2 Form 1 tracks not supported\n");
                    return chd_error::unsupported_format;
                case 0x0500:
                    std::printf("ERROR: Raw data tracks not supported\n");
                    return chd_error::unsupported_format;
                case 0x0f00:
                    std::printf("ERROR: Raw data tracks with sub-channel not supported\n");
                    return chd_error::unsupported_format;
                case 0x1000:
                    std::printf("ERROR: Audio tracks with sub-channel not supported\n");
                    return chd_error::unsupported_format;
                case 0x1100:
                    std::printf("ERROR: Raw Mode 2 Form 1 tracks with sub-channel not supported\n");
                    return chd_error::unsupported_format;
                default:
                    std::printf("ERROR: Unknown track type %x, contact VOVAVOZ!\n", unsigned(mode));
                    return chd_error::unsupported_format;
                }
            }
        }
        position += 8 + std::uint64_t(length);
    }
}

//-------------------------------------------------
//  gdi
//-------------------------------------------------

std::error_condition cdrom_file::parse_gdi(std::string_view tocfname, toc &outtoc, track_input_info &outinfo)
{
    std::error_condition err;
    file_ptr const infile = open_file(tocfname, err);
    if (!infile)
        return err;
    std::string path(tocfname);
    get_file_path(path);
    clear_outputs(outtoc, outinfo);
    outtoc.flags = TOC_FLAG_GD_ROM;

    sheet_lines lines(infile.get());
    std::string line;
    // The first line holds the number of tracks. An empty file is not an error: it gives a disc
    // with no tracks.
    if (!lines.next(line))
        return lines.too_long() ? invalid_data() : std::error_condition();
    char *end = nullptr;
    long const numtracks = std::strtol(line.c_str(), &end, 10);
    // A first line without a number leaves `end` at its start, which tells it from a real 0.
    if (end == line.c_str() || numtracks < 0 || numtracks > long(CD_TRACK_LIMIT))
        return invalid_data();

    // Exactly as many lines are read as the first one promised. Fewer fail the sheet, and further
    // ones are not looked at.
    for (long count = 0; count < numtracks; ++count)
    {
        if (!lines.next(line))
            return invalid_data();

        // Fields apart by spaces; a quoted name spans the pieces up to its closing quote.
        std::vector<std::string> pieces;
        for (std::size_t pos = 0; pos < line.size();)
        {
            while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
                ++pos;
            std::size_t const start = pos;
            while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
                ++pos;
            if (pos > start)
                pieces.emplace_back(line, start, pos - start);
        }
        // Number, start frame, type, sector size and file name. Later fields are ignored unless
        // they belong to a quoted name.
        if (pieces.size() < 5)
            return invalid_data();
        std::string name = pieces[4];
        if (name.front() == '"')
        {
            // Joins pieces until one ends in a quote. The length test keeps a lone quote, left
            // when a space follows it, from counting as its own closing quote. A name that is
            // never closed takes in the rest of the line.
            for (std::size_t next = 5; name.size() < 2 || name.back() != '"'; ++next)
            {
                if (next >= pieces.size())
                    break;
                name += ' ';
                name += pieces[next];
            }
        }
        // Done after the joining, which needs the closing quote to know where to stop.
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());

        int const index = track_index(pieces[0].c_str());
        if (index < 0)
            return invalid_data();
        std::uint32_t const lba = to_uint(pieces[1].c_str());
        std::uint32_t const type = to_uint(pieces[2].c_str());
        std::uint32_t const size = to_uint(pieces[3].c_str());
        // The size divides the file length further down.
        if (size == 0)
            return invalid_data();

        track_info &track = outtoc.tracks[index];
        track_input_entry &input = outinfo.track[index];
        input.swap_bytes = false;
        input.byte_offset = 0;
        track.subcode_type = SUB_NONE;
        track.pregap_subcode_type = SUB_NONE;
        track.data_size = 0;
        track.subcode_size = 0;
        track.physical_frame_offset = lba;
        track.track_type = TRACK_MODE1;
        // Type 4 is taken as data and 0 as audio, and for data the sector size decides between raw
        // and plain MODE1.
        if (type == 4 && size == 2352)
        {
            track.track_type = TRACK_MODE1_RAW;
            track.data_size = 2352;
        }
        else if (type == 4 && size == 2048)
        {
            track.track_type = TRACK_MODE1;
            track.data_size = 2048;
        }
        else if (type == 0)
        {
            track.track_type = TRACK_AUDIO;
            track.data_size = 2352;
            input.swap_bytes = true;
        }
        input.file_name = path + name;
        // The frame count comes from the file itself, as the sheet gives only where a track
        // starts. A part of a sector at the end is dropped.
        std::uint64_t const frames = get_file_size(input.file_name) / size;
        if (frames > 0xffffffffu)
            return invalid_data();
        track.frames = std::uint32_t(frames);
        track.pad_frames = 0;

        // The track before reaches up to this one.
        if (index > 0)
        {
            track_info &prev = outtoc.tracks[index - 1];
            // The sum is done in 64 bits, so a large start frame cannot wrap and slip past the
            // check.
            if (lba < std::uint64_t(prev.physical_frame_offset) + prev.frames)
                return overlapping_tracks(index + 1);
            // The gap has to be worked out before frames is changed, since it depends on the old
            // value. A track at 0 with 600 frames, followed by one at 45000, gets 44400 pad frames
            // and 45000 frames in all.
            prev.pad_frames = lba - (prev.physical_frame_offset + prev.frames);
            prev.frames = lba - prev.physical_frame_offset;
        }
    }
    if (lines.too_long())
        return invalid_data();
    outtoc.track_count = std::uint32_t(numtracks);
    return std::error_condition();
}

//-------------------------------------------------
//  cue
//-------------------------------------------------

bool cdrom_file::is_gdicue(std::string_view tocfname)
{
    // A sheet that cannot be opened counts as a plain cue, and parse_cue then meets the same error
    // and reports it.
    std::error_condition err;
    file_ptr const infile = open_file(tocfname, err);
    if (!infile)
        return false;
    sheet_lines lines(infile.get());
    std::string line;
    bool single = false, high = false;
    while (lines.next(line))
    {
        single = single || starts_with(line, "REM SINGLE-DENSITY AREA");
        high = high || starts_with(line, "REM HIGH-DENSITY AREA");
    }
    // Both remarks have to be there, in either order. A sheet with one of them is read as an
    // ordinary CD.
    return single && high;
}

namespace
{

// The cue grammar shared by CD and GD-ROM sheets; GD-ROM sheets also note each track's area.
std::error_condition parse_cue_sheet(std::string_view tocfname, cdrom_file::toc &outtoc,
                                     cdrom_file::track_input_info &outinfo, bool gdrom)
{
    using cd = cdrom_file;
    std::error_condition err;
    file_ptr const infile = open_file(tocfname, err);
    if (!infile)
        return err;
    // From here on the work has two passes: the lines fill in types, indexes and file names, then
    // the tracks get their lengths and offsets.
    std::string path(tocfname);
    cd::get_file_path(path);
    clear_outputs(outtoc, outinfo);
    if (gdrom)
        outtoc.flags = cd::TOC_FLAG_GD_ROM;

    sheet_lines lines(infile.get());
    std::string line;
    char token[TOKEN_SIZE];
    int trknum = -1;
    std::string lastfname;
    // Length and data position of the WAV file named last. A length of 0 means that the coming
    // track is not a WAV track.
    std::uint32_t wavlen = 0;
    std::uint32_t wavoffs = 0;
    // The area in force, 0 for single and 1 for high density. Each TRACK line copies it, and
    // parse_gdicue finds the border between the areas from the copies.
    std::uint32_t area = 0;
    bool index1_seen = false; // of the current track
    while (lines.next(line))
    {
        if (gdrom && starts_with(line, "REM SINGLE-DENSITY AREA"))
        {
            area = 0;
            continue;
        }
        if (gdrom && starts_with(line, "REM HIGH-DENSITY AREA"))
        {
            area = 1;
            continue;
        }

        char const *const text = line.c_str();
        int const size = int(line.size());
        int i = cd::tokenize(text, 0, size, token, TOKEN_SIZE);

        if (!std::strcmp(token, "FILE"))
        {
            i = cd::tokenize(text, i, size, token, TOKEN_SIZE);
            // Kept until the next FILE line, so every track listed under one file gets the same
            // name. The second pass compares these names to see which tracks share a file.
            lastfname = path + token;
            cd::tokenize(text, i, size, token, TOKEN_SIZE);
            // The byte order belongs to the track the next TRACK line starts.
            int const next = trknum + 1;
            // The index is checked because a FILE line may follow track 99, when there is no entry
            // left to mark.
            if (!std::strcmp(token, "BINARY"))
            {
                if (next < int(cd::CD_TRACK_LIMIT))
                    outinfo.track[next].swap_bytes = false;
            }
            else if (!std::strcmp(token, "MOTOROLA"))
            {
                if (next < int(cd::CD_TRACK_LIMIT))
                    outinfo.track[next].swap_bytes = true;
            }
            else if (!std::strcmp(token, "WAVE"))
            {
                wavlen = cd::parse_wav_sample(lastfname, &wavoffs);
                if (!wavlen)
                {
                    std::printf("ERROR: couldn't read [%s] or not a valid .WAV\n", lastfname.c_str());
                    return invalid_data();
                }
            }
            else
            {
                std::printf("ERROR: Unhandled track type %s\n", token);
                return chd_error::unsupported_format;
            }
        }
        else if (!std::strcmp(token, "TRACK"))
        {
            i = cd::tokenize(text, i, size, token, TOKEN_SIZE);
            trknum = track_index(token);
            // The tables are filled by the number in the sheet, so it is checked before it becomes
            // an index.
            if (trknum < 0)
                return invalid_data();
            cd::track_info &track = outtoc.tracks[trknum];
            cd::track_input_entry &input = outinfo.track[trknum];

            if (wavlen != 0)
            {
                track.track_type = cd::TRACK_AUDIO;
                // The type on this line has not been read yet, but parse_wav_sample has made sure
                // of 2352 bytes a frame: one minute, 10584000 bytes, gives 4500 frames.
                track.frames = wavlen / 2352;
                input.byte_offset = wavoffs;
                wavoffs = 0;
            }
            else
            {
                track.track_type = cd::TRACK_MODE1;
                track.data_size = 0;
                input.byte_offset = 0;
            }
            track.subcode_type = cd::SUB_NONE;
            track.subcode_size = 0;
            track.pregap_subcode_type = cd::SUB_NONE;
            track.pregap = 0;
            track.pad_frames = 0;
            track.multicue_area = area;
            // Means that no index has been seen. 0 cannot serve for this, as it is the usual
            // position of the first track.
            input.index0_frame = ~std::uint32_t(0);
            input.index1_frame = 0;
            input.file_name = lastfname;

            i = cd::tokenize(text, i, size, token, TOKEN_SIZE);
            cd::convert_type_string_to_track_info(token, &track);
            // The conversion leaves 0 for a type it does not know.
            if (track.data_size == 0)
            {
                std::printf("ERROR: Unknown track type [%s].  Contact VOVAVOZ.\n", token);
                return chd_error::unsupported_format;
            }
            cd::tokenize(text, i, size, token, TOKEN_SIZE);
            if (!std::strcmp(token, "RW") || !std::strcmp(token, "RW_RAW"))
                cd::convert_subtype_string_to_track_info(token, &track);
            // The WAV data belongs to one track, so a further TRACK line under the same FILE does
            // not take the length again.
            wavlen = 0;
            index1_seen = false;
        }
        else if (!std::strcmp(token, "INDEX"))
        {
            if (trknum < 0)
                return invalid_data();
            cd::track_info &track = outtoc.tracks[trknum];
            cd::track_input_entry &input = outinfo.track[trknum];
            i = cd::tokenize(text, i, size, token, TOKEN_SIZE);
            // Indexes above 1 are passed over: just 0 and 1 have an effect below.
            std::uint32_t const idx = to_uint(token);
            cd::tokenize(text, i, size, token, TOKEN_SIZE);
            std::uint32_t const frame = cd::msf_to_frames(token);
            // INDEX 00 after INDEX 01, or a stored pregap that would end before it starts.
            bool const index0_late = idx == 0 && index1_seen;
            // The pregap is the unsigned difference of the two indexes, so INDEX 01 at 100 after
            // INDEX 00 at 150 would wrap to a huge count.
            bool const pregap_wraps =
                idx == 1 && !track.pregap && input.index0_frame != ~std::uint32_t(0) && frame < input.index0_frame;
            if (index0_late || pregap_wraps)
            {
                std::printf("ERROR: INDEX 01 of track %d comes before its INDEX 00\n", trknum + 1);
                return cdrom_sheet_error::index_order;
            }
            if (idx == 0)
            {
                input.index0_frame = frame;
            }
            else if (idx == 1)
            {
                index1_seen = true;
                input.index1_frame = frame;
                // With a PREGAP line, or without an INDEX 00, the track's data in the file starts
                // at INDEX 01, and index0_frame is moved there. The second pass uses index0_frame
                // as the start of each track.
                if (track.pregap != 0 || input.index0_frame == ~std::uint32_t(0))
                {
                    input.index0_frame = frame;
                }
                else
                {
                    // INDEX 00 before INDEX 01: the pregap is in the file.
                    track.pregap = frame - input.index0_frame;
                    track.pregap_type = track.track_type;
                    track.pregap_data_size = pregap_size_of(track.track_type);
                }
            }
        }
        else if (!std::strcmp(token, "PREGAP") || !std::strcmp(token, "POSTGAP"))
        {
            if (trknum < 0)
                return invalid_data();
            // The second letter tells PREGAP from POSTGAP, and has to be read before the token is
            // replaced. Neither kind of gap is in the file.
            bool const pregap = token[1] == 'R';
            cd::tokenize(text, i, size, token, TOKEN_SIZE);
            if (pregap)
                outtoc.tracks[trknum].pregap = cd::msf_to_frames(token);
            else
                outtoc.tracks[trknum].postgap = cd::msf_to_frames(token);
        }
    }
    if (lines.too_long())
        return invalid_data();

    outtoc.track_count = std::uint32_t(trknum + 1);
    // A second pass, because a track in a shared file ends where the next one starts. It runs
    // upwards, since each offset builds on the offset and length of the track before.
    for (std::uint32_t trk = 0; trk < outtoc.track_count; ++trk)
    {
        cd::track_info &track = outtoc.tracks[trk];
        cd::track_input_entry &input = outinfo.track[trk];
        // Holds for all audio tracks, whatever the FILE line said about the byte order.
        if (track.track_type == cd::TRACK_AUDIO)
            input.swap_bytes = true;
        // WAV tracks have got both their offset and their length from the TRACK line. All other
        // tracks still have an offset of 0 at this point.
        if (input.byte_offset != 0)
            continue;
        std::uint32_t const bytes = frame_bytes(track);
        if (bytes == 0)
            return invalid_data();

        bool const last = trk == outtoc.track_count - 1;
        // For a track alone in its file, or the last one to be sized from it as a whole. The count
        // takes in a stored pregap, because that is part of the file.
        auto const whole_file = [&]() -> std::error_condition
        {
            std::uint64_t const filesize = cd::get_file_size(input.file_name);
            if (filesize == 0)
            {
                std::printf("ERROR: couldn't find bin file [%s]\n", input.file_name.c_str());
                return std::errc::no_such_file_or_directory;
            }
            if (filesize / bytes > 0xffffffffu)
                return invalid_data();
            track.frames = std::uint32_t(filesize / bytes);
            input.byte_offset = 0;
            return std::error_condition();
        };
        // The byte right behind the previous track. After a track at offset 0 with 18000 frames of
        // 2352 bytes that is 42336000. Called only when that track is in the same file, so trk is
        // at least 1.
        auto const after_previous = [&]()
        {
            cd::track_info const &prev = outtoc.tracks[trk - 1];
            return outinfo.track[trk - 1].byte_offset + std::uint64_t(prev.frames) * frame_bytes(prev);
        };

        if (!last)
        {
            // The next track is in another file, so this one runs to the end of its own.
            if (input.file_name != outinfo.track[trk + 1].file_name)
            {
                if (std::error_condition const err = whole_file(); err)
                    return err;
            }
            else
            {
                std::uint32_t const here = input.index0_frame;
                std::uint32_t const next = outinfo.track[trk + 1].index0_frame;
                // Measured from INDEX 00 to INDEX 00, so a stored pregap counts towards the track
                // it leads into. If the next track starts no later than this one, the result is 0
                // and is refused below, rather than wrapping.
                track.frames = (next > here) ? next - here : 0;
                if (trk == 0 || input.file_name != outinfo.track[trk - 1].file_name)
                    input.byte_offset = 0;
                else
                    input.byte_offset = after_previous();
                if (track.frames == 0)
                {
                    std::printf("ERROR: unable to determine size of track %d, missing INDEX 01 markers?\n",
                                int(trk + 1));
                    return invalid_data();
                }
                // The next track begins inside this one's stored pregap.
                if (track.pregap_data_size && track.pregap > track.frames)
                    return overlapping_tracks(int(trk + 2));
            }
        }
        else if (trk == 0 || input.file_name != outinfo.track[trk - 1].file_name)
        {
            if (std::error_condition const err = whole_file(); err)
                return err;
        }
        else
        {
            input.byte_offset = after_previous();
            std::uint64_t const filesize = cd::get_file_size(input.file_name);
            if (filesize == 0)
            {
                std::printf("ERROR: couldn't find bin file [%s]\n", input.file_name.c_str());
                return std::errc::no_such_file_or_directory;
            }
            // If the tracks before already reach past the end of the file, nothing remains. The
            // test keeps the subtraction from wrapping.
            std::uint64_t const remaining = (filesize > input.byte_offset) ? filesize - input.byte_offset : 0;
            track.frames = std::uint32_t(std::min<std::uint64_t>(remaining / bytes, 0xffffffffu));
        }
    }
    return std::error_condition();
}

} // namespace

std::error_condition cdrom_file::parse_cue(std::string_view tocfname, toc &outtoc, track_input_info &outinfo)
{
    return parse_cue_sheet(tocfname, outtoc, outinfo, false);
}

std::error_condition cdrom_file::parse_gdicue(std::string_view tocfname, toc &outtoc, track_input_info &outinfo)
{
    // Needs the tables complete, since everything below moves frames between tracks whose lengths
    // and offsets are already set.
    if (std::error_condition const err = parse_cue_sheet(tocfname, outtoc, outinfo, true); err)
        return err;
    // With a single track there is no neighbour to move frames to or from.
    if (outtoc.track_count < 2)
        return std::error_condition();

    std::uint32_t const count = outtoc.track_count;
    for (std::uint32_t trk = 1; trk < count; ++trk)
    {
        track_info &prev = outtoc.tracks[trk - 1];
        track_info &cur = outtoc.tracks[trk];
        track_input_entry &previnput = outinfo.track[trk - 1];
        // These tests look at the pregap, not at the track type. parse_cue_sheet copies the
        // track's type to pregap_type when INDEX 00 comes before INDEX 01, so AUDIO here stands
        // for an audio track with a stored pregap.
        bool const prev_audio = prev.pregap_type == TRACK_AUDIO;
        bool const cur_audio = cur.pregap_type == TRACK_AUDIO;
        if (!prev_audio)
        {
            // The previous track grows by this pregap, all of it as padding: 1000 frames before a
            // pregap of 150 become 1150, with 150 of them pad frames.
            prev.frames += cur.pregap;
            prev.pad_frames += cur.pregap;
        }
        else if (cur_audio)
        {
            // The previous track skips its own pregap in the file but keeps its length. For 150
            // frames of 2352 bytes the offset moves by 352800, and the same 150 are noted as split
            // frames.
            previnput.byte_offset += std::uint64_t(prev.pregap) * frame_bytes(prev);
            prev.split_frames += prev.pregap;
        }
        else
        {
            // Before a data track the previous one loses its pregap altogether: the offset moves
            // past it and the length shrinks by as much.
            prev.frames -= prev.pregap;
            previnput.byte_offset += std::uint64_t(prev.pregap) * frame_bytes(prev);
        }
        // Each track is put right when it is the previous one of a step. The last track never is,
        // so its own pregap is taken off here.
        if (trk == count - 1 && cur_audio)
        {
            cur.frames -= cur.pregap;
            outinfo.track[trk].byte_offset += std::uint64_t(cur.pregap) * frame_bytes(cur);
        }
    }

    // The split layout: the last data track starts in the file of the audio track before it.
    if (count >= 5 && outtoc.tracks[count - 1].pregap_type == TRACK_MODE1_RAW &&
        outtoc.tracks[count - 2].pregap_type == TRACK_AUDIO)
    {
        track_info &audio = outtoc.tracks[count - 2];
        track_info &data = outtoc.tracks[count - 1];
        // What the audio track gains, the data track loses, so the sum stays the same. An audio
        // file of 1000 frames with a pregap of 150 leaves the loop with 850, and 850 + 150 pad +
        // 75 split frames make 1075.
        audio.frames += 225;
        audio.pad_frames += 150;
        // Set, not added: it replaces the shift the loop has already made for this track.
        outinfo.track[count - 2].byte_offset = 150 * std::uint64_t(frame_bytes(audio));
        audio.split_frames = 75;
        data.frames -= 225;
        // The data track starts 225 frames later in its file, which matches the frames taken from
        // its length. With 2352-byte frames that is 529200 bytes.
        outinfo.track[count - 1].byte_offset += 225 * std::uint64_t(frame_bytes(data));
    }

    // The high-density area begins at frame 45000.
    outtoc.tracks[0].physical_frame_offset = 0;
    // Start frames are running sums of the lengths, so this has to wait until the pregaps have
    // been moved.
    for (std::uint32_t trk = 0; trk + 1 < count; ++trk)
    {
        track_info &cur = outtoc.tracks[trk];
        track_info &next = outtoc.tracks[trk + 1];
        if (next.multicue_area == 1 && cur.multicue_area == 0)
        {
            next.physical_frame_offset = 45000;
            // 64 bits, so the sum cannot wrap and pass the check below.
            std::uint64_t const end = std::uint64_t(cur.physical_frame_offset) + cur.frames;
            if (end > 45000)
                return overlapping_tracks(int(trk + 2));
            // Fills the gap up to the border: a last single-density track that ends at 18000 gets
            // 27000 pad frames, and its length grows by the same number.
            cur.pad_frames = 45000 - end;
            cur.frames += 45000 - end;
        }
        else
        {
            next.physical_frame_offset = cur.physical_frame_offset + cur.frames;
        }
    }

    // The pregaps are now part of the lengths and offsets above, and leaving them set would count
    // them twice. Track 1 was not shifted as a current track in the loop, and keeps its own
    // values.
    for (std::uint32_t trk = 1; trk < count; ++trk)
    {
        outtoc.tracks[trk].pregap = 0;
        outtoc.tracks[trk].pregap_type = TRACK_MODE1;
    }
    return std::error_condition();
}
