/*
 * Reads and writes CHD containers, which hold a header, a map with one entry per fixed-size hunk,
 * hunk data and a linked chain of metadata. Opening or creating takes the layout from the header
 * and then loads the map into m_rawmap, which tells hunk access whether data lies in the file, in
 * an earlier hunk or in a parent. Byte and unit access runs on top of hunk access through a
 * one-hunk cache. Internal helpers throw chd_file::failure, which guarded turns into an
 * error_condition. Compressed output is appended hunk by hunk in order, and compress_v5_map stores
 * the map once the hunks are done.
 */
#include "chd.h"

#include "chdcodec.h"
#include "corefile.h"
#include "huffman.h"
#include "lib/osdcore/osdfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

// Eight characters without a terminating zero, so it is compared and copied by sizeof and must not
// be passed to string functions.
constexpr char const CHD_TAG[8] = {'Z', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};

// Each header ends right behind its last 20-byte digest: 100 + 20 = 120 for version 3, 88 + 20 =
// 108 for version 4 and 104 + 20 = 124 for version 5. In versions 3 and 4 the map starts at that
// very offset.
constexpr std::uint32_t V3_HEADER_SIZE = 120;
constexpr std::uint32_t V4_HEADER_SIZE = 108;
constexpr std::uint32_t V5_HEADER_SIZE = 124;
// open_common reads this many bytes before it knows the version, so a shorter file is refused at
// the read. A version 4 file with a single map entry just reaches it: 108 + 16 = 124.
constexpr std::uint32_t MAX_HEADER_SIZE = V5_HEADER_SIZE;

// An old entry is an 8-byte offset, a 4-byte CRC-32, three length bytes and a flag byte, 16 in
// all.
constexpr std::uint32_t V34_MAP_ENTRY_SIZE = 16;
// One 32-bit block number, counted in hunks from the start of the file; 0 means the hunk has not
// been written.
constexpr std::uint32_t V5_UNCOMPRESSED_MAP_ENTRY_SIZE = 4;
// One kind byte, a 3-byte length, a 6-byte offset and a 2-byte CRC-16, 12 in all. This is the
// expanded form in memory; the file holds a coded form of it.
constexpr std::uint32_t V5_COMPRESSED_MAP_ENTRY_SIZE = 12;

// An in-memory compressed map larger than this is refused before it is allocated.
constexpr std::uint64_t MAX_COMPRESSED_MAP_BYTES = std::uint64_t(1) << 30;

// Marks the cache as empty. It cannot clash with a real hunk: the count is at most 0xffffffff, so
// the highest hunk number is 0xfffffffe.
constexpr std::uint32_t NO_HUNK = ~std::uint32_t(0);

// Gives chd_error conditions their texts. The single instance lives in chd_category(), because the
// standard library compares error categories by address.
class chd_category_impl : public std::error_category
{
public:
    char const *name() const noexcept override { return "chd"; }
    std::string message(int condition) const override
    {
        // The condition value is the index, so a text inserted in the middle would shift the
        // meaning of those behind it.
        static char const *const s_messages[] = {"No error",
                                                 "No drive interface",
                                                 "File not open",
                                                 "File already open",
                                                 "Invalid file",
                                                 "Invalid data",
                                                 "Requires parent",
                                                 "File not writeable",
                                                 "Codec error",
                                                 "Invalid parent",
                                                 "Hunk out of range",
                                                 "Decompression error",
                                                 "Compression error",
                                                 "Can't verify file",
                                                 "Can't find metadata",
                                                 "Invalid metadata size",
                                                 "Mismatched DIFF and CHD or unsupported CHD version",
                                                 "Incomplete verify",
                                                 "Invalid metadata",
                                                 "Invalid state",
                                                 "Operation pending",
                                                 "Unsupported format",
                                                 "Unknown compression type",
                                                 "Currently examining parent",
                                                 "Currently compressing"};
        // The table has 25 entries, 0 to 24, so 25 or a negative value falls through to the fixed
        // text instead of indexing outside it.
        if (condition < 0 || std::size_t(condition) >= std::size(s_messages))
            return "Unknown error";
        return s_messages[condition];
    }
};

// The get and put helpers work byte by byte, so they need neither alignment nor a particular host
// byte order. The bytes 12 34 give 0x1234.
std::uint16_t get_u16be(std::uint8_t const *p) noexcept
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::uint32_t get_u24be(std::uint8_t const *p) noexcept
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// The bytes are widened before the shift; as a plain int, a first byte of 0x80 or more shifted by
// 24 would run into the sign bit.
std::uint32_t get_u32be(std::uint8_t const *p) noexcept
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The top 16 bits come first and the low 32 bits follow at p + 2, the layout that put_u48be
// writes.
std::uint64_t get_u48be(std::uint8_t const *p) noexcept
{
    return (std::uint64_t(get_u16be(p)) << 32) | get_u32be(p + 2);
}

std::uint64_t get_u64be(std::uint8_t const *p) noexcept
{
    return (std::uint64_t(get_u32be(p)) << 32) | get_u32be(p + 4);
}

void put_u16be(std::uint8_t *p, std::uint16_t v) noexcept
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// Bits above the lower 24 are dropped without notice: 0x01000002 is stored as 2. Callers must keep
// lengths below 1 << 24.
void put_u24be(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v >> 16);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v);
}

void put_u32be(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Keeps the low 48 bits; the cast to 16 bits discards what lies above them.
void put_u48be(std::uint8_t *p, std::uint64_t v) noexcept
{
    put_u16be(p, std::uint16_t(v >> 32));
    put_u32be(p + 2, std::uint32_t(v));
}

void put_u64be(std::uint8_t *p, std::uint64_t v) noexcept
{
    put_u32be(p, std::uint32_t(v >> 32));
    put_u32be(p + 4, std::uint32_t(v));
}

bool is_null(util::sha1_t const &digest) noexcept
{
    return digest == util::sha1_t::null;
}

// CRC-16 of a block of any size_t length; a length of 0 gives the value of a CRC to which nothing
// was appended.
util::crc16_t crc16_of(void const *data, std::size_t length) noexcept
{
    util::crc16_creator crc;
    std::uint8_t const *p = static_cast<std::uint8_t const *>(data);
    while (length)
    {
        // The length goes in as 32 bits, so large blocks are split into pieces of 1 GiB. The
        // running CRC carries over from piece to piece, so the split does not change the result.
        std::uint32_t const chunk = std::uint32_t(std::min<std::size_t>(length, 0x40000000));
        crc.append(p, chunk);
        p += chunk;
        length -= chunk;
    }
    return crc.finish();
}

util::crc32_t crc32_of(void const *data, std::uint32_t length) noexcept
{
    util::crc32_creator crc;
    crc.append(data, length);
    return crc.finish();
}

// Map fields of up to 32 bits, in pieces the bit streams take.
void write_field(bitstream_out &bits, std::uint32_t value, int width) noexcept
{
    // Wide fields go out high part first: 30 bits become 14 and then 16. read_field must split at
    // the same width, or the stream gets out of step from there on.
    if (width > 24)
    {
        bits.write_bits(value >> 16, width - 16);
        bits.write_bits(value & 0xffff, 16);
    }
    else
    {
        bits.write_bits(value, width);
    }
}

std::uint32_t read_field(bitstream_in &bits, int width) noexcept
{
    if (width > 24)
    {
        // Read in a statement of its own, because C++ does not fix the order in which the two
        // operands of | are evaluated and the high part comes first in the stream.
        std::uint32_t const high = bits.read_bits(width - 16);
        return (high << 16) | bits.read_bits(16);
    }
    return bits.read_bits(width);
}

// Runs a public operation's body: internal failures and codec conditions become its result.
template <typename Body> std::error_condition guarded(Body &&body)
{
    // Two exception types are translated. Others, such as std::bad_alloc from growing a vector,
    // pass through to the caller; create_common catches those itself to close the file before
    // rethrowing.
    try
    {
        body();
        return std::error_condition();
    }
    catch (chd_file::failure const &f)
    {
        return f.err;
    }
    catch (std::error_condition const &err)
    {
        return err;
    }
}

// Accepts chd_error, std::errc and std::error_condition values through their conversion to
// std::error_condition. Being noreturn, it can end a switch branch or a function without a return
// behind it. Code that calls it must run under guarded or let the failure reach its own caller.
[[noreturn]] void raise(std::error_condition err)
{
    throw chd_file::failure{err};
}

} // namespace

std::error_category const &chd_category() noexcept
{
    static chd_category_impl const s_category;
    return s_category;
}

// The closed state is defined in one place, close(), which also gives the members their first
// values.
chd_file::chd_file()
{
    close();
}

chd_file::~chd_file()
{
    close();
}

// Returns the object to the state in which open and create accept it. Nothing is flushed, because
// write_bytes passes each change straight on to write_hunk. A compressed map still being built is
// lost unless compress_v5_map ran first. The parent is forgotten but not closed, since this object
// does not own it.
void chd_file::close()
{
    m_file.reset();
    m_allow_writes = false;
    m_version = 5;
    m_logicalbytes = 0;
    m_mapoffset = 0;
    m_metaoffset = 0;
    m_hunkbytes = 0;
    m_hunkcount = 0;
    m_unitbytes = 0;
    m_unitcount = 0;
    std::fill(std::begin(m_compression), std::end(m_compression), codec_none);
    m_parent = nullptr;
    m_parent_missing = false;
    m_mapoffset_offset = 0;
    m_metaoffset_offset = 0;
    m_sha1_offset = 0;
    m_rawsha1_offset = 0;
    m_parentsha1_offset = 0;
    m_mapentrybytes = 0;
    m_rawmap.clear();
    m_rawmap.shrink_to_fit();
    for (auto &decompressor : m_decompressor)
        decompressor.reset();
    m_compressed.clear();
    m_compressed.shrink_to_fit();
    m_cache.clear();
    m_cache.shrink_to_fit();
    m_cachehunk = NO_HUNK;
}

//-------------------------------------------------
//  digests
//-------------------------------------------------

util::sha1_t chd_file::read_sha1(std::uint64_t position)
{
    // Position 0 stands for a digest this version does not have; it can serve as a marker because
    // the file's tag lies there.
    if (!m_file || !position)
        return util::sha1_t::null;
    try
    {
        util::sha1_t result;
        file_read(position, result.m_raw, sizeof(result.m_raw));
        return result;
    }
    catch (failure const &)
    {
        // A failed read looks the same as an absent digest, so a null result does not say which of
        // the two happened.
        return util::sha1_t::null;
    }
}

// Read from the file at each call instead of being kept in memory, so it shows what
// metadata_update_hash or set_raw_sha1 last wrote.
util::sha1_t chd_file::sha1()
{
    return read_sha1(m_sha1_offset);
}

// Null for version 3, whose header layout has 0 as the position of the raw digest.
util::sha1_t chd_file::raw_sha1()
{
    return read_sha1(m_rawsha1_offset);
}

util::sha1_t chd_file::parent_sha1()
{
    return read_sha1(m_parentsha1_offset);
}

// Raises chd_file::failure when the write fails instead of returning a condition, so the caller
// has to catch it.
void chd_file::set_raw_sha1(util::sha1_t const &rawdata)
{
    // Version 3 has no raw digest: the overall one is the raw one there.
    std::uint64_t const position = m_rawsha1_offset ? m_rawsha1_offset : m_sha1_offset;
    // Must come before metadata_update_hash, which reads the raw digest back from the file to
    // derive the overall one.
    file_write(position, rawdata.m_raw, sizeof(rawdata.m_raw));
    if (m_rawsha1_offset != 0)
        metadata_update_hash();
}

// Writes the digest that a later open compares with the parent's overall digest. Like set_raw_sha1
// it raises failure on error.
void chd_file::set_parent_sha1(util::sha1_t const &parent)
{
    if (!m_file)
        raise(chd_error::invalid_file);
    file_write(m_parentsha1_offset, parent.m_raw, sizeof(parent.m_raw));
}

//-------------------------------------------------
//  open and create
//-------------------------------------------------

std::error_condition chd_file::open(std::string_view filename, bool writeable, chd_file *parent)
{
    // Refused before the file is touched, so the object keeps the file it already has open.
    if (m_file)
        return chd_error::file_already_open;
    util::core_file::ptr file;
    std::uint32_t const flags = writeable ? (OPEN_FLAG_READ | OPEN_FLAG_WRITE) : OPEN_FLAG_READ;
    if (std::error_condition const err = util::core_file::open(filename, flags, file); err)
        return err;
    // The other overload takes over the file and does the parsing; this one just supplies a file
    // opened with matching access.
    return open(util::random_read_write::ptr(std::move(file)), writeable, parent);
}

// Takes ownership of the file once both checks pass; when one of them fails the caller's pointer
// still holds it. The parent is kept as a plain pointer, so it must stay open and alive for as
// long as this object may read through it.
std::error_condition chd_file::open(util::random_read_write::ptr &&file, bool writeable, chd_file *parent)
{
    if (m_file)
        return chd_error::file_already_open;
    if (!file)
        return std::errc::invalid_argument;
    m_file = std::move(file);
    m_cachehunk = NO_HUNK;
    m_parent = parent;
    return open_common(writeable);
}

// Parses the header, settles access and parent, and then loads the map. A failure that guarded
// reports ends in close(), so after a returned error the object is ready for another open.
std::error_condition chd_file::open_common(bool writeable)
{
    chd_file *const parent = m_parent;
    std::error_condition const err = guarded(
        [&]
        {
            std::uint8_t rawheader[MAX_HEADER_SIZE];
            file_read(0, rawheader, sizeof(rawheader));
            if (std::memcmp(rawheader, CHD_TAG, sizeof(CHD_TAG)))
                raise(chd_error::invalid_file);

            // Set before the version-specific parsers run and used from then on to choose the map
            // format.
            m_version = get_u32be(&rawheader[12]);
            util::sha1_t parentsha1;
            switch (m_version)
            {
            case 3:
                parentsha1 = parse_v3_header(rawheader);
                break;
            case 4:
                parentsha1 = parse_v4_header(rawheader);
                break;
            case 5:
                parentsha1 = parse_v5_header(rawheader);
                break;
            default:
                raise(chd_error::unsupported_version);
            }

            // Old files are read-only here, since write_hunk works on the 4-byte entries of an
            // uncompressed version 5 map.
            if (m_version < 5)
                m_allow_writes = false;
            // This also refuses a compressed version 5 file, for which parse_v5_header has left
            // writing off.
            if (writeable && !m_allow_writes)
                raise(chd_error::file_not_writeable);

            if (!is_null(parentsha1))
            {
                // The header names its parent by the parent's overall digest. A different parent
                // would supply wrong bytes for the hunks that refer to it.
                if (parent && !(parent->sha1() == parentsha1))
                    raise(chd_error::invalid_parent);
                // Opening still succeeds without the parent, so metadata and hunks with their own
                // data stay readable; a hunk that needs the parent fails later with
                // requires_parent.
                if (!parent)
                    m_parent_missing = true;
            }
            else if (parent)
            {
                // A parent handed to a file that names none is treated as a mistake of the caller,
                // not as damage to the file.
                raise(std::errc::invalid_argument);
            }

            // Comes last because it creates the decompressors and sizes the map from the fields
            // checked above.
            create_open_common();
        });
    if (err)
        close();
    return err;
}

// Both header parsers call this right after reading m_hunkbytes. create_common tests the same
// limits itself, because there a bad size is the caller's argument and gets invalid_argument.
void chd_file::check_hunk_geometry()
{
    // Refused before anything divides by them or is sized by them.
    if (!m_hunkbytes || m_hunkbytes > max_hunk_bytes)
        raise(chd_error::invalid_file);
}

// The braces give the header length and then the offsets of the hunk size, the overall digest, the
// raw digest and the parent digest, where 0 means absent.
util::sha1_t chd_file::parse_v3_header(std::uint8_t const *rawheader)
{
    // The hunk size at 76 after 32 bytes not read; no raw digest.
    return parse_old_header(rawheader, {V3_HEADER_SIZE, 76, 80, 0, 100});
}

// The hunk size follows directly on the metadata offset, 36 + 8 = 44, and the overall, parent and
// raw digests stand at 48, 68 and 88, 20 bytes apart.
util::sha1_t chd_file::parse_v4_header(std::uint8_t const *rawheader)
{
    return parse_old_header(rawheader, {V4_HEADER_SIZE, 44, 48, 88, 68});
}

// Versions 3 and 4 agree up to byte 44 and differ in where the hunk size and the digests lie,
// which the layout supplies. Returns the parent digest, null if there is none, for open_common to
// compare.
util::sha1_t chd_file::parse_old_header(std::uint8_t const *rawheader, old_header_layout const &layout)
{
    if (get_u32be(&rawheader[8]) != layout.length)
        raise(chd_error::invalid_file);
    std::uint32_t const flags = get_u32be(&rawheader[16]);
    std::uint32_t const compression = get_u32be(&rawheader[20]);
    m_hunkcount = get_u32be(&rawheader[24]);
    m_logicalbytes = get_u64be(&rawheader[28]);
    m_metaoffset = get_u64be(&rawheader[36]);
    m_hunkbytes = get_u32be(&rawheader[layout.hunkbytes]);
    // The map follows the header directly. There is no map pointer to patch, hence the 0 in
    // m_mapoffset_offset.
    m_mapoffset = layout.length;
    m_mapoffset_offset = 0;
    m_metaoffset_offset = 36;
    m_sha1_offset = layout.sha1;
    m_rawsha1_offset = layout.rawsha1;
    m_parentsha1_offset = layout.parentsha1;
    m_mapentrybytes = V34_MAP_ENTRY_SIZE;
    check_hunk_geometry();
    // Old files have one codec, so slot 0 alone is filled and the others keep the codec_none that
    // close() gave them. Values 1 and 2 lead to the same decompressor.
    switch (compression)
    {
    case 0:
        break;
    case 1:
    case 2:
        m_compression[0] = CHD_CODEC_ZLIB;
        break;
    case 3:
        m_compression[0] = CHD_CODEC_AVHUFF;
        break;
    default:
        raise(chd_error::unknown_compression_type);
    }
    // Must follow m_metaoffset and m_hunkbytes: the guess reads metadata and falls back on the
    // hunk size. Its result is not 0, so the division below is defined.
    m_unitbytes = guess_unitbytes();
    // Rounded up, so that a partial unit counts: 1000 bytes in units of 512 are 1 and a remainder,
    // hence 2 units.
    m_unitcount = m_logicalbytes / m_unitbytes + ((m_logicalbytes % m_unitbytes) ? 1 : 0);

    // The parent digest counts only with the parent flag.
    util::sha1_t parentsha1 = util::sha1_t::null;
    if (flags & 1)
        std::memcpy(parentsha1.m_raw, &rawheader[layout.parentsha1], sizeof(parentsha1.m_raw));
    return parentsha1;
}

// Used for files being opened and also by create_common, which passes the header it has just
// written so that both paths fill the members in the same way.
util::sha1_t chd_file::parse_v5_header(std::uint8_t const *rawheader)
{
    if (get_u32be(&rawheader[8]) != V5_HEADER_SIZE)
        raise(chd_error::invalid_file);
    for (int slot = 0; slot < 4; ++slot)
        m_compression[slot] = get_u32be(&rawheader[16 + 4 * slot]);
    m_logicalbytes = get_u64be(&rawheader[32]);
    m_mapoffset = get_u64be(&rawheader[40]);
    m_metaoffset = get_u64be(&rawheader[48]);
    m_hunkbytes = get_u32be(&rawheader[56]);
    m_unitbytes = get_u32be(&rawheader[60]);
    check_hunk_geometry();
    // Tested before the divisions below use it as a divisor.
    if (!m_unitbytes)
        raise(chd_error::invalid_file);
    // Rounded up, so a last partial hunk gets a map entry: 10000 bytes in hunks of 4096 are 2 and
    // a remainder of 1808, hence 3 hunks. Adding first and dividing afterwards could overflow for
    // very large sizes.
    std::uint64_t const hunks = (m_logicalbytes / m_hunkbytes) + ((m_logicalbytes % m_hunkbytes) ? 1 : 0);
    // Hunk numbers are 32 bits wide throughout, so a larger count could not be addressed.
    if (hunks > 0xffffffffu)
        raise(chd_error::invalid_file);
    m_hunkcount = std::uint32_t(hunks);
    m_unitcount = (m_logicalbytes / m_unitbytes) + ((m_logicalbytes % m_unitbytes) ? 1 : 0);
    // Compressed files open read-only; create_common switches writing on again for the file it has
    // just created.
    m_allow_writes = !compressed();
    m_mapoffset_offset = 40;
    m_metaoffset_offset = 48;
    m_rawsha1_offset = 64;
    m_sha1_offset = 84;
    m_parentsha1_offset = 104;
    m_mapentrybytes = compressed() ? V5_COMPRESSED_MAP_ENTRY_SIZE : V5_UNCOMPRESSED_MAP_ENTRY_SIZE;
    util::sha1_t parentsha1;
    // Version 5 has no parent flag: a null digest by itself means that the file has no parent.
    std::memcpy(parentsha1.m_raw, &rawheader[104], sizeof(parentsha1.m_raw));
    return parentsha1;
}

// Versions 3 and 4 do not store a unit size, so it is derived from metadata: the sector size of a
// hard disk, else the frame size of a disc, else a whole hunk. Runs while the header is being
// parsed, so it may rely only on members already set.
std::uint32_t chd_file::guess_unitbytes()
{
    std::string metadata;
    // read_metadata returns a condition that is false on success, so the negation means the entry
    // was found. A missing tag is no failure here and the next guess is tried.
    if (!read_metadata(HARD_DISK_METADATA_TAG, 0, metadata))
    {
        int cylinders, heads, sectors, sectorbytes;
        // The sector size counts only if all four numbers were parsed; otherwise the search goes
        // on with the disc tags.
        if (std::sscanf(metadata.c_str(), HARD_DISK_METADATA_FORMAT, &cylinders, &heads, &sectors, &sectorbytes) == 4)
        {
            // Zero or a negative number would become a useless divisor or a huge unsigned size.
            if (sectorbytes <= 0)
                raise(chd_error::invalid_file);
            return std::uint32_t(sectorbytes);
        }
    }

    // A CD's frame: 2352 bytes of sector data and 96 of subcode.
    std::uint32_t const cdtags[] = {CDROM_OLD_METADATA_TAG, CDROM_TRACK_METADATA_TAG, CDROM_TRACK_METADATA2_TAG,
                                    GDROM_OLD_METADATA_TAG, GDROM_TRACK_METADATA_TAG};
    for (std::uint32_t const tag : cdtags)
    {
        std::vector<std::uint8_t> data;
        if (!read_metadata(tag, 0, data))
            return 2448;
    }
    // With no metadata to go by, one unit is one hunk, which is known to be non-zero by now.
    return m_hunkbytes;
}

// Opens the named file and leaves the work to the overload that takes an open file.
std::error_condition chd_file::create(std::string_view filename, std::uint64_t logicalbytes, std::uint32_t hunkbytes,
                                      std::uint32_t unitbytes, chd_codec_type const (&compression)[4])
{
    if (m_file)
        return chd_error::file_already_open;
    util::core_file::ptr file;
    std::error_condition err =
        util::core_file::open(filename, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file);
    if (err)
        return err;
    err = create(util::random_read_write::ptr(std::move(file)), logicalbytes, hunkbytes, unitbytes, compression);
    // The inner create has closed the file by the time it returns an error, so the incomplete file
    // can be removed by name.
    if (err)
        osd_file::remove(std::string(filename));
    return err;
}

// The variant for a file with a parent; it takes no unit size, since that comes from the parent.
std::error_condition chd_file::create(std::string_view filename, std::uint64_t logicalbytes, std::uint32_t hunkbytes,
                                      chd_codec_type const (&compression)[4], chd_file &parent)
{
    if (m_file)
        return chd_error::file_already_open;
    util::core_file::ptr file;
    std::error_condition err =
        util::core_file::open(filename, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file);
    if (err)
        return err;
    err = create(util::random_read_write::ptr(std::move(file)), logicalbytes, hunkbytes, compression, parent);
    if (err)
        osd_file::remove(std::string(filename));
    return err;
}

// The arguments are stored without being checked. create_common validates them and, on a refusal,
// close() resets the members again.
std::error_condition chd_file::create(util::random_read_write::ptr &&file, std::uint64_t logicalbytes,
                                      std::uint32_t hunkbytes, std::uint32_t unitbytes,
                                      chd_codec_type const (&compression)[4])
{
    if (m_file)
        return chd_error::file_already_open;
    if (!file)
        return std::errc::invalid_argument;
    m_file = std::move(file);
    m_logicalbytes = logicalbytes;
    m_hunkbytes = hunkbytes;
    m_unitbytes = unitbytes;
    std::copy(std::begin(compression), std::end(compression), std::begin(m_compression));
    m_parent = nullptr;
    return create_common();
}

// The unit size is taken over from the parent because compressed entries address the parent in
// units. The parent is held by pointer and not owned, so it must outlive its use here.
std::error_condition chd_file::create(util::random_read_write::ptr &&file, std::uint64_t logicalbytes,
                                      std::uint32_t hunkbytes, chd_codec_type const (&compression)[4], chd_file &parent)
{
    if (m_file)
        return chd_error::file_already_open;
    if (!file)
        return std::errc::invalid_argument;
    m_file = std::move(file);
    m_logicalbytes = logicalbytes;
    m_hunkbytes = hunkbytes;
    m_unitbytes = parent.unit_size();
    std::copy(std::begin(compression), std::end(compression), std::begin(m_compression));
    m_parent = &parent;
    return create_common();
}

// Validates the stored parameters, writes a version 5 header and, for uncompressed files, an empty
// map, and then finishes like an open. An error or an exception leaves the object closed.
std::error_condition chd_file::create_common()
{
    std::error_condition err;
    try
    {
        err = guarded(
            [&]
            {
                m_version = 5;
                m_metaoffset = 0;

                if (!m_hunkbytes || !m_unitbytes || m_hunkbytes > max_hunk_bytes)
                    raise(std::errc::invalid_argument);
                if (m_parent)
                {
                    if (m_parent->version() < 3)
                        raise(chd_error::unsupported_version);
                    // A hunk must be a whole number of units, so that units per hunk is exact when
                    // the map is coded: 4096 / 512 gives 8, while 4096 with units of 2448 is
                    // refused.
                    if ((m_hunkbytes % m_unitbytes) || m_unitbytes != m_parent->unit_size())
                        raise(std::errc::invalid_argument);
                }
                else if (m_hunkbytes % m_unitbytes)
                {
                    raise(std::errc::invalid_argument);
                }

                for (int slot = 0; slot < 4; ++slot)
                {
                    // An unknown codec is reported here, before anything is written to the file.
                    if (m_compression[slot] != codec_none && !chd_codec_list::codec_exists(m_compression[slot]))
                        raise(chd_error::unknown_compression_type);
                    // Used slots must come without a gap from slot 0, so a codec that follows an
                    // empty slot is refused.
                    if (m_compression[slot] == codec_none && slot < 3 && m_compression[slot + 1] != codec_none)
                        raise(std::errc::invalid_argument);
                }
                // Refused at creation, since create_open_common would not open such a file: at 12
                // bytes an entry the limit of 1 GiB allows 89,478,485 hunks.
                if (compressed())
                {
                    std::uint64_t const hunks = m_logicalbytes / m_hunkbytes + ((m_logicalbytes % m_hunkbytes) ? 1 : 0);
                    if (hunks * V5_COMPRESSED_MAP_ENTRY_SIZE > MAX_COMPRESSED_MAP_BYTES)
                        raise(std::errc::invalid_argument);
                }

                // Zeroed, so the raw and overall digests at 64 and 84 stay null in the file until
                // set_raw_sha1 and metadata_update_hash fill them.
                std::uint8_t rawheader[V5_HEADER_SIZE] = {};
                std::memcpy(rawheader, CHD_TAG, sizeof(CHD_TAG));
                put_u32be(&rawheader[8], V5_HEADER_SIZE);
                put_u32be(&rawheader[12], 5);
                for (int slot = 0; slot < 4; ++slot)
                    put_u32be(&rawheader[16 + 4 * slot], m_compression[slot]);
                put_u64be(&rawheader[32], m_logicalbytes);
                // Offset 0 says that the compressed map has not been stored yet; compress_v5_map
                // replaces it. An uncompressed map has a fixed size and sits right behind the
                // header.
                put_u64be(&rawheader[40], compressed() ? 0 : V5_HEADER_SIZE);
                put_u64be(&rawheader[48], 0);
                put_u32be(&rawheader[56], m_hunkbytes);
                put_u32be(&rawheader[60], m_unitbytes);
                // The parent's overall digest is recorded, the value that open_common later checks
                // a given parent against.
                util::sha1_t const parentsha1 = m_parent ? m_parent->sha1() : util::sha1_t::null;
                std::memcpy(&rawheader[104], parentsha1.m_raw, sizeof(parentsha1.m_raw));

                file_write(0, rawheader, sizeof(rawheader));
                // Derives the hunk count, the map entry size and the digest positions, which the
                // steps below depend on.
                parse_v5_header(rawheader);
                // Must come after parse_v5_header, which has just switched writing off if the file
                // is compressed.
                m_allow_writes = true;

                // The map is written out in full because create_open_common checks that it lies
                // within the file and reads it back. Zero entries mark each hunk as unwritten.
                if (!compressed())
                {
                    std::uint8_t const zeros[4096] = {};
                    std::uint64_t remaining = std::uint64_t(m_hunkcount) * V5_UNCOMPRESSED_MAP_ENTRY_SIZE;
                    std::uint64_t offset = V5_HEADER_SIZE;
                    while (remaining)
                    {
                        // Written in pieces of up to 4096 bytes: 1500 hunks need 6000 bytes, which
                        // go out as 4096 and 1904.
                        std::uint32_t const chunk = std::uint32_t(std::min<std::uint64_t>(remaining, sizeof(zeros)));
                        file_write(offset, zeros, chunk);
                        offset += chunk;
                        remaining -= chunk;
                    }
                }

                create_open_common();
            });
    }
    catch (...)
    {
        // Reached by exceptions that guarded does not translate, such as a failed allocation; the
        // file must not stay half set up while they travel on.
        close();
        throw;
    }
    if (err)
        close();
    return err;
}

// The last step of both open and create: sets up decompressors, the map and the two hunk buffers.
// The header members must be filled and checked before it runs.
void chd_file::create_open_common()
{
    for (int slot = 0; slot < 4; ++slot)
    {
        if (m_compression[slot] == codec_none)
            continue;
        // The slot number matters, because the kind byte of a compressed entry is used directly as
        // the index into this array.
        m_decompressor[slot] = chd_codec_list::new_decompressor(m_compression[slot], *this);
        if (!m_decompressor[slot])
            raise(chd_error::unknown_compression_type);
    }

    // Nothing is sized by the header before it has been checked against the file.
    std::uint64_t const mapbytes = std::uint64_t(m_hunkcount) * m_mapentrybytes;
    if (m_version == 5 && compressed())
    {
        // The size of the expanded map cannot be compared with the file, which holds just the
        // coded form, so a fixed limit applies before decompress_v5_map.
        if (mapbytes > MAX_COMPRESSED_MAP_BYTES)
            raise(chd_error::invalid_file);
        decompress_v5_map();
    }
    else
    {
        std::uint64_t const filelength = file_length();
        // Written with a subtraction because offset plus size could wrap around. The first test
        // makes sure that the subtraction does not go below zero.
        if (m_mapoffset > filelength || mapbytes > filelength - m_mapoffset)
            raise(chd_error::invalid_file);
        m_rawmap.resize(std::size_t(mapbytes));
        // A file without hunks has an empty map, and then there is nothing to read.
        if (!m_rawmap.empty())
            file_read(m_mapoffset, m_rawmap.data(), m_rawmap.size());
    }

    // One hunk of room for coded data. The readers compare an entry's length with m_hunkbytes
    // before they fill it, so those tests depend on this size.
    m_compressed.resize(m_hunkbytes);
    m_cache.resize(m_hunkbytes);
}

//-------------------------------------------------
//  file access
//-------------------------------------------------

std::uint64_t chd_file::file_length()
{
    if (!m_file)
        raise(chd_error::file_not_open);
    std::uint64_t length = 0;
    if (std::error_condition const err = m_file->length(length); err)
        raise(err);
    return length;
}

// Fills the whole buffer or raises, so callers need not look at partial results. It moves the
// file's single position, so calls on one object must not overlap between threads.
void chd_file::file_read(std::uint64_t offset, void *dest, std::size_t length)
{
    if (!m_file)
        raise(chd_error::file_not_open);
    if (std::error_condition const err = m_file->seek(std::int64_t(offset), SEEK_SET); err)
        raise(err);
    std::size_t actual = 0;
    if (std::error_condition const err = m_file->read(dest, length, actual); err)
        raise(err);
    // A short read, such as one past the end of the file, is an error even though the file layer
    // reported success.
    if (actual != length)
        raise(std::errc::io_error);
}

// Writes at a given position, or raises. After a failure part of the data may already be in the
// file.
void chd_file::file_write(std::uint64_t offset, void const *source, std::size_t length)
{
    if (!m_file)
        raise(chd_error::file_not_open);
    if (std::error_condition const err = m_file->seek(std::int64_t(offset), SEEK_SET); err)
        raise(err);
    std::size_t actual = 0;
    if (std::error_condition const err = m_file->write(source, length, actual); err)
        raise(err);
    if (actual != length)
        raise(std::errc::interrupted);
}

// Adds data at the end of the file and returns where it starts, after any padding. An alignment of
// 0 asks for no padding.
std::uint64_t chd_file::file_append(void const *source, std::size_t length, std::uint32_t alignment)
{
    if (!m_file)
        raise(chd_error::file_not_open);
    if (std::error_condition const err = m_file->seek(0, SEEK_END); err)
        raise(err);
    std::uint64_t offset = 0;
    if (std::error_condition const err = m_file->tell(offset); err)
        raise(err);

    if (alignment != 0 && (offset % alignment) != 0)
    {
        std::uint8_t const zeros[1024] = {};
        // Zero bytes up to the next multiple: an end at 5000 with alignment 4096 needs 4096 - 904
        // = 3192 bytes, so the data starts at 8192.
        std::uint64_t delta = alignment - (offset % alignment);
        while (delta)
        {
            std::size_t const chunk = std::size_t(std::min<std::uint64_t>(delta, sizeof(zeros)));
            std::size_t actual = 0;
            if (std::error_condition const err = m_file->write(zeros, chunk, actual); err)
                raise(err);
            if (actual != chunk)
                raise(std::errc::interrupted);
            delta -= chunk;
        }
        // The position is asked for again, since the returned offset has to point behind the
        // padding.
        if (std::error_condition const err = m_file->tell(offset); err)
            raise(err);
    }

    std::size_t actual = 0;
    if (std::error_condition const err = m_file->write(source, length, actual); err)
        raise(err);
    // Raised before the offset is returned, so callers do not record the place of incomplete data.
    if (actual != length)
        raise(std::errc::interrupted);
    return offset;
}

//-------------------------------------------------
//  hunks
//-------------------------------------------------

std::error_condition chd_file::read_hunk(std::uint32_t hunknum, void *buffer)
{
    return guarded([&] { read_hunk_raising(hunknum, buffer); });
}

// Finds the hunk's map entry and produces its data in dest. A null buffer is handed on to the
// codec for coded hunks, while the kinds that copy or fill bytes here refuse it. For versions 3
// and 4, uncompressed version 5 and compressed version 5 it uses three separate entry formats.
void chd_file::read_hunk_raising(std::uint32_t hunknum, void *buffer)
{
    if (!m_file)
        raise(chd_error::file_not_open);
    if (hunknum >= m_hunkcount)
        raise(chd_error::hunk_out_of_range);

    auto *const dest = static_cast<std::uint8_t *>(buffer);
    auto const need_buffer = [&]
    {
        if (!dest)
            raise(std::errc::invalid_argument);
    };
    auto const need_parent = [&]
    {
        // Covers a parent that the header names but that was not given, and an entry that refers
        // to a parent in a file that has none.
        if (m_parent_missing || !m_parent)
            raise(chd_error::requires_parent);
    };
    // Only a damaged file refers to itself or to a later hunk.
    auto const earlier_hunk = [&](std::uint64_t other)
    {
        // hunknum is captured by reference, so the test is against the hunk reached so far: 9 to 5
        // to 2 is accepted, 9 to 5 to 5 is not.
        if (other >= hunknum)
            raise(chd_error::decompression_error);
        return std::uint32_t(other);
    };

    // Self references are followed here, each to an earlier hunk, so a chain ends without
    // recursion.
    for (;;)
    {
        // Computed anew in each round, since a self reference changes hunknum.
        std::uint8_t const *const rawmap = &m_rawmap[std::size_t(hunknum) * m_mapentrybytes];

        if (m_version < 5)
        {
            std::uint64_t const blockoffs = get_u64be(&rawmap[0]);
            util::crc32_t const blockcrc = get_u32be(&rawmap[8]);
            // The length is stored with its low 16 bits first and the high byte behind them: the
            // bytes 12 34 05 mean 0x051234.
            std::uint32_t const blocklen = get_u16be(&rawmap[12]) | (std::uint32_t(rawmap[14]) << 16);
            std::uint8_t const flags = rawmap[15];
            // Without a buffer there is no output to compute a CRC over, so a null dest turns the
            // check off as well.
            bool const check_crc = !(flags & old_no_crc) && dest;
            switch (flags & 0x0f)
            {
            case old_compressed:
                // Old files fill slot 0 alone. A length above the hunk size would overrun
                // m_compressed.
                if (!m_decompressor[0] || blocklen > m_hunkbytes)
                    raise(chd_error::decompression_error);
                file_read(blockoffs, m_compressed.data(), blocklen);
                m_decompressor[0]->decompress(m_compressed.data(), blocklen, dest, m_hunkbytes);
                if (check_crc && crc32_of(dest, m_hunkbytes) != blockcrc)
                    raise(chd_error::decompression_error);
                return;

            case old_uncompressed:
                need_buffer();
                file_read(blockoffs, dest, m_hunkbytes);
                if (check_crc && crc32_of(dest, m_hunkbytes) != blockcrc)
                    raise(chd_error::decompression_error);
                return;

            case old_pattern:
                need_buffer();
                // For this kind the offset field holds eight bytes of data, written high byte
                // first. The bound of 8 is lowered for hunks that are shorter than the pattern.
                for (std::uint32_t i = 0; i < std::min<std::uint32_t>(8, m_hunkbytes); ++i)
                    dest[i] = std::uint8_t(blockoffs >> (56 - 8 * i));
                // Repeats the first eight bytes: 0x0102030405060708 gives 01 to 08, then 01 again
                // at index 8.
                for (std::uint32_t i = 8; i < m_hunkbytes; ++i)
                    dest[i] = dest[i - 8];
                if (check_crc && crc32_of(dest, m_hunkbytes) != blockcrc)
                    raise(chd_error::decompression_error);
                return;

            case old_self_hunk:
                // Goes round the loop with the earlier hunk, whose own entry supplies both the
                // data and the CRC to check.
                hunknum = earlier_hunk(blockoffs);
                continue;

            case old_parent_hunk:
                need_parent();
                // A parent of another hunk size has no hunk of this size to give.
                if (m_parent->hunk_size() != m_hunkbytes || blockoffs > 0xffffffffu)
                    raise(chd_error::invalid_parent);
                // The parent resolves its own map, self references and parents. Its returned
                // condition is raised again so that it becomes the result of this read.
                if (std::error_condition const err = m_parent->read_hunk(std::uint32_t(blockoffs), dest); err)
                    raise(err);
                return;

            default:
                raise(std::errc::io_error);
            }
        }

        if (!compressed())
        {
            need_buffer();
            std::uint32_t const blockoffs = get_u32be(rawmap);
            if (blockoffs != 0)
            {
                // The entry counts whole hunks from the start of the file: entry 3 with hunks of
                // 4096 bytes is at 12288.
                file_read(std::uint64_t(blockoffs) * m_hunkbytes, dest, m_hunkbytes);
            }
            else if (m_parent_missing)
            {
                // Returning zeros here would pass off unknown parent data as real content, so it
                // is an error.
                raise(chd_error::requires_parent);
            }
            else if (m_parent)
            {
                // Hunk numbers match between the files only if the hunk sizes do. Otherwise the
                // same byte position is read: hunk 3 of 4096 bytes is 4096 bytes from 12288 in the
                // parent.
                std::error_condition const err =
                    (m_parent->hunk_size() == m_hunkbytes)
                        ? m_parent->read_hunk(hunknum, dest)
                        : m_parent->read_bytes(std::uint64_t(hunknum) * m_hunkbytes, dest, m_hunkbytes);
                if (err)
                    raise(err);
            }
            else
            {
                // Without a parent, a hunk that was never written reads as zeros; write_hunk
                // relies on this when it skips all-zero data.
                std::memset(dest, 0, m_hunkbytes);
            }
            return;
        }

        std::uint8_t const kind = rawmap[0];
        std::uint32_t const blocklen = get_u24be(&rawmap[1]);
        std::uint64_t const blockoffs = get_u48be(&rawmap[4]);
        util::crc16_t const blockcrc = get_u16be(&rawmap[10]);
        switch (kind)
        {
        case map_codec0:
        case map_codec1:
        case map_codec2:
        case map_codec3:
        {
            // Checked before anything is read: an empty slot, or more bytes than the buffer holds.
            chd_decompressor *const decompressor = m_decompressor[kind].get();
            if (!decompressor || blocklen > m_hunkbytes)
                raise(chd_error::decompression_error);
            file_read(blockoffs, m_compressed.data(), blocklen);
            decompressor->decompress(m_compressed.data(), blocklen, dest, m_hunkbytes);
            // For a lossy codec the stored CRC covers the coded bytes, because the decoded output
            // need not equal the data that was put in. For the others it covers the decoded hunk.
            if (decompressor->lossy())
            {
                if (crc16_of(m_compressed.data(), blocklen) != blockcrc)
                    raise(chd_error::decompression_error);
            }
            else if (dest && crc16_of(dest, m_hunkbytes) != blockcrc)
            {
                raise(chd_error::decompression_error);
            }
            return;
        }

        case map_stored:
            need_buffer();
            // Reads a full hunk whatever the entry's length field says.
            file_read(blockoffs, dest, m_hunkbytes);
            if (crc16_of(dest, m_hunkbytes) != blockcrc)
                raise(chd_error::decompression_error);
            return;

        case map_self:
            hunknum = earlier_hunk(blockoffs);
            continue;

        case map_parent:
            need_parent();
            need_buffer();
            // The offset counts parent units and may begin in the middle of a parent hunk, which
            // is why bytes are read: unit 100 of 2448 bytes starts at 244800.
            if (std::error_condition const err =
                    m_parent->read_bytes(blockoffs * m_parent->unit_size(), dest, m_hunkbytes);
                err)
                raise(err);
            return;

        default:
            // A hunk that has no data yet in a file still being compressed also ends here, as
            // map_unwritten is not among the kinds handled.
            raise(std::errc::io_error);
        }
    }
}

// Writes one hunk of an uncompressed version 5 file. A hunk that already has a block is
// overwritten in place; otherwise a block is appended and its number is entered in the map.
std::error_condition chd_file::write_hunk(std::uint32_t hunknum, void const *buffer)
{
    return guarded(
        [&]
        {
            if (!m_file)
                raise(chd_error::file_not_open);
            if (hunknum >= m_hunkcount)
                raise(chd_error::hunk_out_of_range);
            // Compressed files take their hunks through hunk_write_compressed and the two copy
            // functions instead.
            if (!m_allow_writes || compressed())
                raise(chd_error::file_not_writeable);
            if (!buffer)
                raise(std::errc::invalid_argument);

            auto const *const source = static_cast<std::uint8_t const *>(buffer);
            std::uint8_t *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_UNCOMPRESSED_MAP_ENTRY_SIZE];
            std::uint32_t rawentry = get_u32be(rawmap);
            if (rawentry != 0)
            {
                file_write(std::uint64_t(rawentry) * m_hunkbytes, source, m_hunkbytes);
            }
            else
            {
                // An all-zero hunk takes no space where reading the unwritten hunk gives zeros, that
                // is without a parent; over a parent the zeros must hide the parent's data.
                bool const all_zero = std::all_of(source, source + m_hunkbytes, [](std::uint8_t b) { return b == 0; });
                if (!all_zero || m_parent || m_parent_missing)
                {
                    // The alignment makes the offset an exact multiple of the hunk size, as the
                    // entry stores the quotient: an end at 5000 with hunks of 4096 gives offset
                    // 8192 and entry 2. The result cannot be 0, the mark for unwritten, because
                    // the header already occupies the start. The data goes first, so a failed
                    // append leaves the map as it was.
                    std::uint64_t const offset = file_append(source, m_hunkbytes, m_hunkbytes);
                    if (offset / m_hunkbytes > 0xffffffffu)
                        raise(std::errc::file_too_large);
                    rawentry = std::uint32_t(offset / m_hunkbytes);
                    std::uint8_t entry[4];
                    put_u32be(entry, rawentry);
                    // The map in the file is updated before the copy in memory, so if this write
                    // fails m_rawmap still has the hunk as unwritten.
                    file_write(m_mapoffset + std::uint64_t(hunknum) * V5_UNCOMPRESSED_MAP_ENTRY_SIZE, entry,
                               sizeof(entry));
                    put_u32be(rawmap, rawentry);
                }
            }

            // Keeps read_bytes from serving old data for a hunk written directly. When write_bytes
            // passes the cache itself as the source there is nothing to copy, and memcpy must not
            // be given overlapping blocks.
            if (hunknum == m_cachehunk && source != m_cache.data())
                std::memcpy(m_cache.data(), source, m_hunkbytes);
        });
}

// Splits a byte range into hunks. With hunks of 4096, 5000 bytes from offset 4000 end at byte 8999
// and touch hunks 0 to 2 with 96, 4096 and 808 bytes. After an error the buffer may already hold
// the part read so far.
std::error_condition chd_file::read_bytes(std::uint64_t offset, void *buffer, std::uint32_t bytes)
{
    // Settled first, because the last byte computed below does not exist for an empty range. It
    // succeeds even on a closed object.
    if (bytes == 0)
        return std::error_condition();
    if (!m_file)
        return chd_error::file_not_open;
    std::uint64_t const last = offset + bytes - 1;
    // The first test catches a range that wraps around 64 bits. The second limits it to existing
    // hunks, so the unused tail of the last hunk beyond the logical size can still be reached.
    if (last < offset || last / m_hunkbytes >= m_hunkcount)
        return chd_error::hunk_out_of_range;

    auto *dest = static_cast<std::uint8_t *>(buffer);
    std::uint32_t const first_hunk = std::uint32_t(offset / m_hunkbytes);
    std::uint32_t const last_hunk = std::uint32_t(last / m_hunkbytes);
    for (std::uint32_t curhunk = first_hunk; curhunk <= last_hunk; ++curhunk)
    {
        std::uint32_t const startoffs = (curhunk == first_hunk) ? std::uint32_t(offset % m_hunkbytes) : 0;
        std::uint32_t const endoffs = (curhunk == last_hunk) ? std::uint32_t(last % m_hunkbytes) : (m_hunkbytes - 1);
        // Both ends are inclusive, hence the + 1: bytes 4000 to 4095 are 96 bytes.
        std::uint32_t const length = endoffs + 1 - startoffs;

        // Whole hunks go directly into the caller's buffer and leave the cache alone, so a long
        // read does not push out the hunk held for small ones. A hunk that is already cached is
        // copied instead of being read again.
        if (startoffs == 0 && endoffs == m_hunkbytes - 1 && curhunk != m_cachehunk)
        {
            if (std::error_condition const err = read_hunk(curhunk, dest); err)
                return err;
        }
        else
        {
            if (curhunk != m_cachehunk)
            {
                if (std::error_condition const err = read_hunk(curhunk, m_cache.data()); err)
                {
                    // The failed read may have overwritten part of m_cache, so the hunk cached
                    // before is no longer valid either.
                    m_cachehunk = NO_HUNK;
                    return err;
                }
                m_cachehunk = curhunk;
            }
            std::memcpy(dest, &m_cache[startoffs], length);
        }
        dest += length;
    }
    return std::error_condition();
}

// The counterpart of read_bytes, with the same splitting and limits. Hunks are written one after
// the other, so an error midway leaves the earlier ones changed.
std::error_condition chd_file::write_bytes(std::uint64_t offset, void const *buffer, std::uint32_t bytes)
{
    if (bytes == 0)
        return std::error_condition();
    if (!m_file)
        return chd_error::file_not_open;
    std::uint64_t const last = offset + bytes - 1;
    if (last < offset || last / m_hunkbytes >= m_hunkcount)
        return chd_error::hunk_out_of_range;

    auto const *source = static_cast<std::uint8_t const *>(buffer);
    std::uint32_t const first_hunk = std::uint32_t(offset / m_hunkbytes);
    std::uint32_t const last_hunk = std::uint32_t(last / m_hunkbytes);
    for (std::uint32_t curhunk = first_hunk; curhunk <= last_hunk; ++curhunk)
    {
        std::uint32_t const startoffs = (curhunk == first_hunk) ? std::uint32_t(offset % m_hunkbytes) : 0;
        std::uint32_t const endoffs = (curhunk == last_hunk) ? std::uint32_t(last % m_hunkbytes) : (m_hunkbytes - 1);
        std::uint32_t const length = endoffs + 1 - startoffs;

        std::error_condition err;
        // A whole hunk needs no earlier content and skips the cache, except when it is the cached
        // one, which is then updated along with the file.
        if (startoffs == 0 && endoffs == m_hunkbytes - 1 && curhunk != m_cachehunk)
        {
            err = write_hunk(curhunk, source);
        }
        else
        {
            // The rest of a partly written hunk keeps what it held, a parent's bytes included.
            if (curhunk != m_cachehunk)
            {
                err = read_hunk(curhunk, m_cache.data());
                if (err)
                {
                    m_cachehunk = NO_HUNK;
                    return err;
                }
                m_cachehunk = curhunk;
            }
            std::memcpy(&m_cache[startoffs], source, length);
            // Written through at once, so the cache does not collect changes that someone would
            // have to flush.
            err = write_hunk(curhunk, m_cache.data());
        }
        if (err)
            return err;
        source += length;
    }
    return std::error_condition();
}

// Turns a unit range into a byte range and leaves the rest to read_bytes.
std::error_condition chd_file::read_units(std::uint64_t unitnum, void *buffer, std::uint32_t count)
{
    // Computed in 64 bits because the product can pass 32: 2,000,000 units of 2448 bytes are
    // 4,896,000,000 and are refused.
    std::uint64_t const bytes = std::uint64_t(count) * m_unitbytes;
    // The start is tested by division, since the multiplication itself could wrap. m_unitbytes is
    // 0 on a closed object, hence the test before dividing.
    if (bytes > 0xffffffffu || (m_unitbytes && unitnum > ~std::uint64_t(0) / m_unitbytes))
        return std::errc::invalid_argument;
    return read_bytes(unitnum * m_unitbytes, buffer, std::uint32_t(bytes));
}

// Same conversion and limits as read_units, for writing.
std::error_condition chd_file::write_units(std::uint64_t unitnum, void const *buffer, std::uint32_t count)
{
    std::uint64_t const bytes = std::uint64_t(count) * m_unitbytes;
    if (bytes > 0xffffffffu || (m_unitbytes && unitnum > ~std::uint64_t(0) / m_unitbytes))
        return std::errc::invalid_argument;
    return write_bytes(unitnum * m_unitbytes, buffer, std::uint32_t(bytes));
}

// Reports how a hunk is stored from its map entry alone, without reading its data. References and
// patterns count as 0 bytes.
std::error_condition chd_file::hunk_info(std::uint32_t hunknum, chd_codec_type &compressor, std::uint32_t &compbytes)
{
    // Also covers a closed object, whose hunk count is 0.
    if (hunknum >= m_hunkcount)
        return chd_error::hunk_out_of_range;
    std::uint8_t const *const rawmap = &m_rawmap[std::size_t(hunknum) * m_mapentrybytes];

    if (m_version < 5)
    {
        switch (rawmap[15] & 0x0f)
        {
        case old_compressed:
            // Whatever the file's codec says.
            compressor = CHD_CODEC_ZLIB;
            compbytes = get_u16be(&rawmap[12]) | (std::uint32_t(rawmap[14]) << 16);
            break;
        case old_uncompressed:
            compressor = codec_none;
            compbytes = m_hunkbytes;
            break;
        case old_pattern:
            compressor = codec_pattern;
            compbytes = 0;
            break;
        case old_self_hunk:
            compressor = codec_self;
            compbytes = 0;
            break;
        case old_parent_hunk:
            compressor = codec_parent;
            compbytes = 0;
            break;
        default:
            break;
        }
        return std::error_condition();
    }

    if (!compressed())
    {
        // Entry 0 means the hunk has no block of its own; it is reported as codec_parent whether
        // or not the file has a parent.
        if (get_u32be(rawmap) != 0)
        {
            compressor = codec_none;
            compbytes = m_hunkbytes;
        }
        else
        {
            compressor = codec_parent;
            compbytes = 0;
        }
        return std::error_condition();
    }

    switch (rawmap[0])
    {
    case map_codec0:
    case map_codec1:
    case map_codec2:
    case map_codec3:
        // The kind byte is the slot number, so it selects the codec tag directly.
        compressor = m_compression[rawmap[0]];
        compbytes = get_u24be(&rawmap[1]);
        return std::error_condition();
    case map_stored:
        compressor = codec_none;
        compbytes = m_hunkbytes;
        return std::error_condition();
    case map_self:
        compressor = codec_self;
        compbytes = 0;
        return std::error_condition();
    case map_parent:
        compressor = codec_parent;
        compbytes = 0;
        return std::error_condition();
    default:
        return chd_error::unknown_compression_type;
    }
}

// Returns the fields of the map entry as they stand. In versions 3 and 4 and in compressed files
// the meaning of offset depends on the kind, which is not returned: a file position, an earlier
// hunk number or a place in the parent.
std::error_condition chd_file::hunk_map_entry(std::uint32_t hunknum, std::uint64_t &offset, std::uint32_t &length,
                                              std::uint32_t &crc) const
{
    if (hunknum >= m_hunkcount)
        return chd_error::hunk_out_of_range;
    std::uint8_t const *const rawmap = &m_rawmap[std::size_t(hunknum) * m_mapentrybytes];
    if (m_version < 5)
    {
        offset = get_u64be(&rawmap[0]);
        crc = get_u32be(&rawmap[8]);
        length = get_u16be(&rawmap[12]) | (std::uint32_t(rawmap[14]) << 16);
    }
    else if (!compressed())
    {
        // The block number is converted to a byte position, so an unwritten hunk gives offset 0
        // and, below, length 0. These entries carry no CRC.
        offset = std::uint64_t(get_u32be(rawmap)) * m_hunkbytes;
        length = offset ? m_hunkbytes : 0;
        crc = 0;
    }
    else
    {
        length = get_u24be(&rawmap[1]);
        offset = get_u48be(&rawmap[4]);
        crc = get_u16be(&rawmap[10]);
    }
    return std::error_condition();
}

// Passes a setting to the decompressor of the first slot that uses this codec. A file that does
// not use it gets invalid_argument.
std::error_condition chd_file::codec_configure(chd_codec_type codec, int param, void *config)
{
    if (codec == codec_none)
        return std::errc::invalid_argument;
    for (int slot = 0; slot < 4; ++slot)
    {
        // Runs under guarded because a codec may report a refused setting by throwing.
        if (m_compression[slot] == codec && m_decompressor[slot])
            return guarded([&] { m_decompressor[slot]->configure(param, config); });
    }
    return std::errc::invalid_argument;
}

//-------------------------------------------------
//  the compressed writer's operations
//-------------------------------------------------

void chd_file::verify_proper_compression_append(std::uint32_t hunknum) const
{
    // Shared precondition of the three functions that fill in compressed map entries. The order is
    // more than tidiness: the coded map stores the offset of the first data and derives the rest
    // by adding lengths, so hunk data must lie in the file in hunk order and back to back. Nothing
    // else, metadata included, may be appended between the first and the last hunk.
    if (!m_file)
        raise(chd_error::file_not_open);
    if (hunknum >= m_hunkcount)
        raise(chd_error::hunk_out_of_range);
    if (!m_allow_writes || !compressed())
        raise(chd_error::file_not_writeable);
    // Strictly in order: this hunk unwritten, the one before it written.
    std::uint8_t const *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
    if (rawmap[0] != map_unwritten)
        raise(chd_error::compression_error);
    // Looks at the kind byte of the entry 12 bytes back; hunk 0 has no entry before it.
    if (hunknum > 0 && rawmap[0 - std::ptrdiff_t(V5_COMPRESSED_MAP_ENTRY_SIZE)] == map_unwritten)
        raise(chd_error::compression_error);
}

// Appends one coded hunk and records it. Compression is the slot number, or -1 for data stored as
// it is; stored data must be exactly one hunk long, the length decompress_v5_map assumes. The CRC
// must match what the reader checks: the coded bytes for a lossy codec, the plain hunk otherwise.
void chd_file::hunk_write_compressed(std::uint32_t hunknum, std::int8_t compression, std::uint8_t const *compressed,
                                     std::uint32_t complength, util::crc16_t crc16)
{
    verify_proper_compression_append(hunknum);
    // Data first, entry second: if the append fails the hunk still counts as unwritten.
    std::uint64_t const offset = file_append(compressed, complength);
    std::uint8_t *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
    rawmap[0] = (compression == -1) ? std::uint8_t(map_stored) : std::uint8_t(compression);
    put_u24be(&rawmap[1], complength);
    put_u48be(&rawmap[4], offset);
    put_u16be(&rawmap[10], crc16);
}

// Records that a hunk equals an earlier one, whose number goes into the offset field. No data is
// written.
void chd_file::hunk_copy_from_self(std::uint32_t hunknum, std::uint32_t otherhunk)
{
    verify_proper_compression_append(hunknum);
    // The same rule the reader enforces, so that chains of references come to an end.
    if (otherhunk >= hunknum)
        raise(std::errc::invalid_argument);
    std::uint8_t *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
    rawmap[0] = map_self;
    // Length and CRC have to be 0: decompress_v5_map rebuilds reference entries with zeros there,
    // and the map's CRC covers these bytes too.
    put_u24be(&rawmap[1], 0);
    put_u48be(&rawmap[4], otherhunk);
    put_u16be(&rawmap[10], 0);
}

// Records that a hunk equals parent data starting at the given unit, which need not be the start
// of a parent hunk.
void chd_file::hunk_copy_from_parent(std::uint32_t hunknum, std::uint64_t parentunit)
{
    verify_proper_compression_append(hunknum);
    std::uint8_t *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
    rawmap[0] = map_parent;
    put_u24be(&rawmap[1], 0);
    put_u48be(&rawmap[4], parentunit);
    put_u16be(&rawmap[10], 0);
}

//-------------------------------------------------
//  the coded map of compressed files
//-------------------------------------------------

std::error_condition chd_file::compress_v5_map()
{
    return guarded(
        [&]
        {
            // The CRC covers the expanded entries, not the coded bytes, so decompress_v5_map has
            // to rebuild each entry byte for byte.
            util::crc16_t const mapcrc = crc16_of(m_rawmap.data(), m_rawmap.size());
            std::uint64_t const units_per_hunk = m_hunkbytes / m_unitbytes;

            // Kinds, with sequential references turned into their short codes and runs into repeats.
            std::vector<std::uint8_t> compression_rle(m_hunkcount);
            // The alphabet has 16 symbols, enough for the kinds and, one hex digit at a time, for
            // the repeat counts.
            huffman_sized_encoder<16, 8> encoder;
            encoder.clear_histogram();
            std::uint8_t lastcomp = 0;
            std::uint32_t count = 0;
            std::uint32_t last_self = 0;
            std::uint64_t last_parent = 0;
            std::uint32_t max_self = 0;
            std::uint32_t max_parent = 0;
            std::uint32_t max_complen = 0;
            std::uint32_t dst = 0;
            auto const put = [&](std::uint8_t value)
            {
                // One slot per hunk is enough: a repeat of three or more hunks takes two symbols
                // and one of nineteen or more takes three. The histogram has to see the same
                // symbols that are encoded later, counts included.
                compression_rle[dst++] = value;
                encoder.add_to_histogram(value);
            };
            for (std::uint32_t hunknum = 0; hunknum < m_hunkcount; ++hunknum)
            {
                std::uint8_t const *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
                std::uint32_t const length = get_u24be(&rawmap[1]);
                std::uint64_t const offset = get_u48be(&rawmap[4]);
                std::uint8_t curcomp = rawmap[0];

                if (curcomp == map_self)
                {
                    std::uint32_t const refhunk = std::uint32_t(offset);
                    // References are compared with the previous one: 40, 40, 41 becomes 40 written
                    // out, then same, then next. Only references written out count towards
                    // max_self, which keeps the field narrow. Both directions start with last_self
                    // at 0.
                    if (refhunk == last_self)
                        curcomp = map_self_same;
                    else if (refhunk == last_self + 1)
                        curcomp = map_self_next;
                    else
                        max_self = std::max(max_self, refhunk);
                    last_self = refhunk;
                }
                else if (curcomp == map_parent)
                {
                    std::uint32_t const refunit = std::uint32_t(offset);
                    // Tested first: the same place in the parent needs no number. With 8 units per
                    // hunk, hunk 5 referring to unit 40 is such a case. last_parent is moved
                    // exactly as the decoder moves it, or later short codes would give other
                    // units.
                    if (refunit == std::uint64_t(hunknum) * units_per_hunk)
                    {
                        curcomp = map_parent_here;
                        last_parent = refunit;
                    }
                    else if (refunit == last_parent)
                    {
                        curcomp = map_parent_same;
                    }
                    else if (refunit == last_parent + units_per_hunk)
                    {
                        curcomp = map_parent_next;
                        last_parent = refunit;
                    }
                    else
                    {
                        last_parent = refunit;
                        max_parent = std::max(max_parent, refunit);
                    }
                }
                else
                {
                    // The longest data decides the width of all length fields. Stored hunks count
                    // here too, although their length is not written.
                    max_complen = std::max(max_complen, length);
                }

                // count holds hunks of the current kind that have not been put out yet. lastcomp
                // starts at 0 here and in the decoder, so a run of kind 0 at the very start can be
                // a repeat without naming the kind first.
                if (curcomp == lastcomp)
                    ++count;
                // A run ends when the kind changes or at the last hunk, where a pending run would
                // otherwise be lost.
                if (curcomp != lastcomp || hunknum == m_hunkcount - 1)
                {
                    while (count != 0)
                    {
                        if (count < 3)
                        {
                            // One or two hunks cost no more as plain kinds than as a repeat, which
                            // takes two symbols.
                            put(lastcomp);
                            --count;
                        }
                        else if (count <= 3 + 15)
                        {
                            put(map_repeat_short);
                            // The count is stored less the minimum of 3: five hunks give 2. That
                            // makes 3 to 18 fit into one hex digit.
                            put(std::uint8_t(count - 3));
                            count = 0;
                        }
                        else
                        {
                            // A long repeat covers 19 to 274 hunks, stored less 19 as two digits,
                            // high one first. A run of 300 becomes 274, with digits 15 and 15, and
                            // then 26, with digits 0 and 7.
                            std::uint32_t const share = std::min<std::uint32_t>(count, 3 + 16 + 255);
                            put(map_repeat_long);
                            put(std::uint8_t((share - 3 - 16) >> 4));
                            put(std::uint8_t((share - 3 - 16) & 15));
                            count -= share;
                        }
                    }
                    if (curcomp != lastcomp)
                    {
                        put(curcomp);
                        lastcomp = curcomp;
                    }
                }
            }

            // Header, the widest tree, and six bytes per hunk cover every coded map.
            std::vector<std::uint8_t> compressed(16 + 64 + std::size_t(m_hunkcount) * 6 + 8);
            // The coding starts behind the 16 header bytes, which are filled in once the results
            // are known. A coded hunk needs at most a kind of 8 bits, a length of 24 and a CRC of
            // 16, which makes the six bytes.
            bitstream_out bitbuf(&compressed[16], std::uint32_t(compressed.size() - 16));
            // The tree goes into the stream ahead of the symbols, since the reader must import it
            // before it can decode them.
            if (encoder.compute_tree_from_histo() != huffman_error::none ||
                encoder.export_tree_rle(bitbuf) != huffman_error::none)
                raise(chd_error::compression_error);
            // The kinds of all hunks come first and their fields follow in a second pass; the
            // reader needs the kinds to know which fields to expect.
            for (std::uint32_t cur = 0; cur < dst; ++cur)
                encoder.encode_symbol(bitbuf, compression_rle[cur]);

            // Just the bits the largest value needs: 4096 takes 13, and if no field is needed the
            // width is 0.
            int const lengthbits = int(std::bit_width(max_complen));
            int const selfbits = int(std::bit_width(max_self));
            int const parentbits = int(std::bit_width(max_parent));

            // The fields, replaying the kind stream; offsets of stored data follow from the lengths.
            std::uint32_t src = 0;
            lastcomp = 0;
            count = 0;
            std::uint64_t firstoffs = 0;
            for (std::uint32_t hunknum = 0; hunknum < m_hunkcount; ++hunknum)
            {
                std::uint8_t const *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
                std::uint32_t const length = get_u24be(&rawmap[1]);
                std::uint64_t const offset = get_u48be(&rawmap[4]);
                std::uint16_t const crc = get_u16be(&rawmap[10]);

                // Walks through the kinds as the decoder will, so that fields are written for
                // exactly the hunks where it looks for them.
                if (count == 0)
                {
                    std::uint8_t const val = compression_rle[src++];
                    if (val == map_repeat_short)
                    {
                        // A repeat symbol stands for this hunk and count more, so the minimum of 3
                        // leaves 2: five hunks were stored as 2 and give 2 + 2 = 4 further ones.
                        count = 2 + compression_rle[src++];
                    }
                    else if (val == map_repeat_long)
                    {
                        count = 2 + 16 + (std::uint32_t(compression_rle[src]) << 4) + compression_rle[src + 1];
                        src += 2;
                    }
                    else
                    {
                        lastcomp = val;
                    }
                }
                else
                {
                    --count;
                }

                switch (lastcomp)
                {
                case map_codec0:
                case map_codec1:
                case map_codec2:
                case map_codec3:
                    write_field(bitbuf, length, lengthbits);
                    bitbuf.write_bits(crc, 16);
                    // Remembers the first hunk that has data of its own. Zero can mean not found
                    // yet, because the header lies at offset 0.
                    if (firstoffs == 0)
                        firstoffs = offset;
                    break;
                case map_stored:
                    bitbuf.write_bits(crc, 16);
                    if (firstoffs == 0)
                        firstoffs = offset;
                    break;
                case map_self:
                    write_field(bitbuf, std::uint32_t(offset), selfbits);
                    break;
                case map_parent:
                    write_field(bitbuf, std::uint32_t(offset), parentbits);
                    break;
                // The short reference codes say everything by themselves and take no field.
                default:
                    break;
                }
            }

            std::uint32_t const complength = bitbuf.flush();
            // Checked before anything is appended, so a map that did not fit leaves the file
            // unchanged.
            if (bitbuf.overflowed())
                raise(chd_error::compression_error);

            // The header that decompress_v5_map reads: coded length, first data offset and CRC,
            // then the three field widths. The length does not count these 16 bytes.
            put_u32be(&compressed[0], complength);
            put_u48be(&compressed[4], firstoffs);
            put_u16be(&compressed[10], mapcrc);
            compressed[12] = std::uint8_t(lengthbits);
            compressed[13] = std::uint8_t(selfbits);
            compressed[14] = std::uint8_t(parentbits);
            compressed[15] = 0;

            // The map is appended before the header is made to point at it, so a failure here
            // leaves the old map offset in place.
            std::uint64_t const mapoffset = file_append(compressed.data(), std::size_t(complength) + 16);
            m_mapoffset = mapoffset;
            std::uint8_t rawoffset[8];
            put_u64be(rawoffset, mapoffset);
            file_write(m_mapoffset_offset, rawoffset, sizeof(rawoffset));
        });
}

// Rebuilds the 12-byte entries in two passes over one bit stream, first the kinds and then the
// fields, as compress_v5_map wrote them. The short reference codes are turned back into map_self
// and map_parent, so the hunk readers do not have to know them.
void chd_file::decompress_v5_map()
{
    std::size_t const rawbytes = std::size_t(m_hunkcount) * V5_COMPRESSED_MAP_ENTRY_SIZE;
    // The map of a newly created file has not been stored yet, so its hunks start out as unwritten
    // and wait for hunk_write_compressed.
    if (m_mapoffset == 0)
    {
        m_rawmap.assign(rawbytes, std::uint8_t(map_unwritten));
        return;
    }

    std::uint8_t rawbuf[16];
    file_read(m_mapoffset, rawbuf, sizeof(rawbuf));
    std::uint32_t const mapbytes = get_u32be(&rawbuf[0]);
    std::uint64_t const firstoffs = get_u48be(&rawbuf[4]);
    util::crc16_t const mapcrc = get_u16be(&rawbuf[10]);
    int const lengthbits = rawbuf[12];
    int const selfbits = rawbuf[13];
    int const parentbits = rawbuf[14];
    // The widths come from the file, and read_field returns at most 32 bits.
    if (lengthbits > 32 || selfbits > 32 || parentbits > 32)
        raise(chd_error::decompression_error);

    // The coded bytes must be in the file before they size anything.
    std::uint64_t const filelength = file_length();
    if (m_mapoffset + 16 > filelength || mapbytes > filelength - m_mapoffset - 16)
        raise(std::errc::io_error);
    // Each coded symbol takes a bit at least, and the longest repeat covers 274 hunks in three
    // symbols: fewer bits cannot describe this many hunks.
    if (m_hunkcount / 92 > std::uint64_t(mapbytes) * 8)
        raise(chd_error::decompression_error);
    std::vector<std::uint8_t> compressed(mapbytes);
    file_read(m_mapoffset + 16, compressed.data(), mapbytes);
    // Up to 1 GiB, so it comes after the test of the hunk count against the coded size: 100 coded
    // bytes are 800 bits and allow at most 73,691 hunks.
    m_rawmap.resize(rawbytes);

    bitstream_in bitbuf(compressed.data(), mapbytes);
    auto decoder = std::make_unique<huffman_sized_decoder<16, 8>>();
    if (decoder->import_tree_rle(bitbuf) != huffman_error::none)
        raise(chd_error::decompression_error);

    std::uint8_t lastcomp = 0;
    std::uint32_t repcount = 0;
    for (std::uint32_t hunknum = 0; hunknum < m_hunkcount; ++hunknum)
    {
        std::uint8_t *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
        // A pending repeat reads nothing from the stream. Repeats still left after the last hunk
        // are dropped.
        if (repcount > 0)
        {
            rawmap[0] = lastcomp;
            --repcount;
            continue;
        }
        std::uint8_t const val = std::uint8_t(decoder->decode_symbol(bitbuf));
        if (val == map_repeat_short)
        {
            rawmap[0] = lastcomp;
            // This hunk takes one of the repeats at once, so 2 and not 3 is added to the stored
            // digit.
            repcount = 2 + decoder->decode_symbol(bitbuf);
        }
        else if (val == map_repeat_long)
        {
            rawmap[0] = lastcomp;
            // The high digit gets its own statement because the order of two calls within one
            // expression is not fixed.
            std::uint32_t const high = decoder->decode_symbol(bitbuf);
            repcount = 2 + 16 + (high << 4) + decoder->decode_symbol(bitbuf);
        }
        else
        {
            rawmap[0] = lastcomp = val;
        }
        // Past the end the stream reads as zeros, which may decode as repeats for ever.
        if (bitbuf.overflowed())
            raise(chd_error::decompression_error);
    }

    // Runs along the data in file order: with a first offset of 124 and lengths 1000 and 700, the
    // hunks lie at 124 and 1124 and the next one at 1824. Reference kinds do not advance it.
    std::uint64_t curoffset = firstoffs;
    std::uint32_t last_self = 0;
    std::uint64_t last_parent = 0;
    std::uint64_t const units_per_hunk = m_hunkbytes / m_unitbytes;
    for (std::uint32_t hunknum = 0; hunknum < m_hunkcount; ++hunknum)
    {
        std::uint8_t *const rawmap = &m_rawmap[std::size_t(hunknum) * V5_COMPRESSED_MAP_ENTRY_SIZE];
        std::uint64_t offset = curoffset;
        std::uint32_t length = 0;
        std::uint16_t crc = 0;
        switch (rawmap[0])
        {
        case map_codec0:
        case map_codec1:
        case map_codec2:
        case map_codec3:
            // The field may be up to 32 bits wide, but the entry has room for 24, so the offset
            // sum and the entry use the same masked value.
            length = read_field(bitbuf, lengthbits) & 0x00ffffff;
            curoffset += length;
            crc = std::uint16_t(bitbuf.read_bits(16));
            break;
        case map_stored:
            // A stored hunk has no length field; its size is known.
            length = m_hunkbytes;
            curoffset += m_hunkbytes;
            crc = std::uint16_t(bitbuf.read_bits(16));
            break;
        case map_self:
            last_self = read_field(bitbuf, selfbits);
            offset = last_self;
            break;
        case map_parent:
            offset = read_field(bitbuf, parentbits);
            last_parent = offset;
            break;
        case map_self_same:
            // The plain kind is put back, both for the reader and because the map's CRC was taken
            // over plain kinds.
            rawmap[0] = map_self;
            offset = last_self;
            break;
        case map_self_next:
            rawmap[0] = map_self;
            offset = ++last_self;
            break;
        case map_parent_here:
            rawmap[0] = map_parent;
            // Becomes the base for the same and next codes that follow, just as on the writing
            // side.
            offset = last_parent = std::uint64_t(hunknum) * units_per_hunk;
            break;
        case map_parent_same:
            rawmap[0] = map_parent;
            offset = last_parent;
            break;
        case map_parent_next:
            rawmap[0] = map_parent;
            offset = last_parent += units_per_hunk;
            break;
        default:
            break;
        }
        // Checked after each hunk, so a stream that ends early is noticed before its made-up zeros
        // fill the rest of the map.
        if (bitbuf.overflowed())
            raise(chd_error::decompression_error);
        put_u24be(&rawmap[1], length);
        put_u48be(&rawmap[4], offset);
        put_u16be(&rawmap[10], crc);
    }

    // The final test of the whole expansion: a wrong kind, length, offset or CRC shows up here,
    // before a hunk is read with it.
    if (crc16_of(m_rawmap.data(), m_rawmap.size()) != mapcrc)
        raise(chd_error::decompression_error);
}

//-------------------------------------------------
//  metadata
//-------------------------------------------------

bool chd_file::metadata_find(std::uint32_t metatag, std::uint32_t metaindex, metadata_entry &metaentry, bool resume)
{
    // Walks the chain to the metaindex-th entry that matches the tag. A fresh search starts at the
    // first entry; with resume it starts behind the entry that metaentry still describes, so that
    // object must come unchanged from a successful find.
    if (!resume)
    {
        metaentry.offset = m_metaoffset;
        metaentry.prev = 0;
    }
    else
    {
        metaentry.prev = metaentry.offset;
        metaentry.offset = metaentry.next;
    }
    if (metaentry.offset == 0)
        return false;

    // A chain that comes back on itself visits more entries than the file can hold.
    std::uint64_t const filelength = file_length();
    // An entry takes at least its 16-byte header, so a file of 1600 bytes has room for 100.
    std::uint64_t const limit = filelength / 16;
    std::uint64_t steps = 0;
    while (metaentry.offset != 0)
    {
        if (++steps > limit)
            raise(chd_error::invalid_metadata);
        std::uint8_t raw[16];
        file_read(metaentry.offset, raw, sizeof(raw));
        // The entry header is a 4-byte tag, a flag byte, a 3-byte length and the 8-byte offset of
        // the next entry, 0 at the end. The data follows at offset + 16.
        metaentry.tag = get_u32be(&raw[0]);
        metaentry.flags = raw[4];
        metaentry.length = get_u24be(&raw[5]);
        metaentry.next = get_u64be(&raw[8]);
        // Applied to entries that are passed over as well. The callers size buffers by this
        // length, so it must lie within the file.
        if (metaentry.offset + 16 > filelength || metaentry.length > filelength - metaentry.offset - 16)
            raise(chd_error::invalid_metadata);

        if (metatag == metadata_tag_any || metatag == metaentry.tag)
        {
            // metaindex counts down over matching entries only: index 2 stops at the third match.
            if (metaindex == 0)
                return true;
            --metaindex;
        }
        metaentry.prev = metaentry.offset;
        metaentry.offset = metaentry.next;
    }
    // When nothing matched, prev is left at the last entry, or at 0 for an empty chain.
    // write_metadata uses this to attach a new entry at the end.
    return false;
}

// Makes the entry at prevoffset, or the header if that is 0, point to nextoffset. Inserting,
// replacing and removing entries all come down to this one pointer.
void chd_file::metadata_set_previous_next(std::uint64_t prevoffset, std::uint64_t nextoffset)
{
    std::uint8_t raw[8];
    put_u64be(raw, nextoffset);
    if (prevoffset == 0)
    {
        file_write(m_metaoffset_offset, raw, sizeof(raw));
        // The member has to follow the header, since later searches start from it.
        m_metaoffset = nextoffset;
    }
    else
    {
        // The next pointer is at byte 8 of an entry, behind the tag, flags and length.
        file_write(prevoffset + 8, raw, sizeof(raw));
    }
}

// Recomputes the overall digest after the metadata or the raw digest has changed. It does nothing
// for version 3 or for uncompressed files.
void chd_file::metadata_update_hash()
{
    if (m_version < 4 || !compressed())
        return;
    util::sha1_t const rawsha1 = raw_sha1();
    util::sha1_t const fullsha1 = overall_sha1(rawsha1);
    file_write(m_sha1_offset, fullsha1.m_raw, sizeof(fullsha1.m_raw));
}

// Strict order for std::sort: by tag first, then by digest. Tags are stored high byte first, so
// comparing bytes orders them like numbers, and equal elements give false in both directions.
bool chd_file::metadata_hash_compare(metadata_hash const &a, metadata_hash const &b) noexcept
{
    int const tags = std::memcmp(a.tag, b.tag, sizeof(a.tag));
    if (tags != 0)
        return tags < 0;
    return std::memcmp(a.sha1.m_raw, b.sha1.m_raw, sizeof(a.sha1.m_raw)) < 0;
}

std::vector<chd_file::metadata_entry> chd_file::metadata_chain()
{
    // Each find stops at the next entry, so its own bound never sees a chain that comes back on
    // itself: the walk as a whole is bounded here.
    std::uint64_t const limit = file_length() / 16;
    std::vector<metadata_entry> chain;
    // One object serves the whole walk, because each resumed search continues from what the
    // previous one left in it.
    metadata_entry metaentry;
    for (bool found = metadata_find(metadata_tag_any, 0, metaentry); found;
         found = metadata_find(metadata_tag_any, 0, metaentry, true))
    {
        if (chain.size() >= limit)
            raise(chd_error::invalid_metadata);
        chain.push_back(metaentry);
    }
    return chain;
}

// The short form; a null digest means that the computation failed. The overload with a condition
// tells why.
util::sha1_t chd_file::compute_overall_sha1(util::sha1_t rawsha1)
{
    util::sha1_t result;
    if (compute_overall_sha1(rawsha1, result))
        return util::sha1_t::null;
    return result;
}

std::error_condition chd_file::compute_overall_sha1(util::sha1_t rawsha1, util::sha1_t &result)
{
    return guarded([&] { result = overall_sha1(rawsha1); });
}

// Hashes the raw digest followed by one record, tag and digest of the data, per checksummed
// metadata entry. Two such entries make 20 + 24 + 24 = 68 bytes. Without any, the result is the
// hash of the raw digest, not the raw digest itself.
util::sha1_t chd_file::overall_sha1(util::sha1_t rawsha1)
{
    // In version 3 the overall digest is the raw one and metadata has no part in it.
    if (m_version < 4)
        return rawsha1;

    std::vector<metadata_hash> hasharray;
    std::vector<std::uint8_t> filedata;
    for (metadata_entry const &metaentry : metadata_chain())
    {
        // Entries without this flag can be changed without affecting the digest.
        if (!(metaentry.flags & metadata_flag_checksum))
            continue;
        filedata.resize(metaentry.length);
        if (metaentry.length)
            file_read(metaentry.offset + 16, filedata.data(), metaentry.length);
        util::sha1_creator creator;
        creator.append(filedata.data(), std::uint32_t(filedata.size()));
        metadata_hash &hash = hasharray.emplace_back();
        // The tag is hashed in file byte order, so the result is the same on hosts of either byte
        // order.
        put_u32be(hash.tag, metaentry.tag);
        hash.sha1 = creator.finish();
    }

    // Sorted, so that the order of the chain does not matter.
    std::sort(hasharray.begin(), hasharray.end(), metadata_hash_compare);
    util::sha1_creator fullsha1;
    fullsha1.append(rawsha1.m_raw, sizeof(rawsha1.m_raw));
    for (metadata_hash const &hash : hasharray)
    {
        fullsha1.append(hash.tag, sizeof(hash.tag));
        fullsha1.append(hash.sha1.m_raw, sizeof(hash.sha1.m_raw));
    }
    return fullsha1.finish();
}

// Returns the data with the entry's full length, so a terminating zero stored in the file is part
// of the string.
std::error_condition chd_file::read_metadata(std::uint32_t searchtag, std::uint32_t searchindex, std::string &output)
{
    return guarded(
        [&]
        {
            metadata_entry metaentry;
            if (!metadata_find(searchtag, searchindex, metaentry))
                raise(chd_error::cant_find_metadata);
            std::string data(metaentry.length, '\0');
            if (metaentry.length)
                file_read(metaentry.offset + 16, data.data(), metaentry.length);
            // Assigned last, so a failed search or read leaves the caller's string as it was.
            output = std::move(data);
        });
}

// For callers that do not need the tag and flags of the entry found.
std::error_condition chd_file::read_metadata(std::uint32_t searchtag, std::uint32_t searchindex,
                                             std::vector<std::uint8_t> &output)
{
    std::uint32_t tag;
    std::uint8_t flags;
    return read_metadata(searchtag, searchindex, output, tag, flags);
}

// Also returns the entry's own tag and flags, which matter when the search was for
// metadata_tag_any. The outputs are set after the data has been read, so an error leaves them
// alone.
std::error_condition chd_file::read_metadata(std::uint32_t searchtag, std::uint32_t searchindex,
                                             std::vector<std::uint8_t> &output, std::uint32_t &resulttag,
                                             std::uint8_t &resultflags)
{
    return guarded(
        [&]
        {
            metadata_entry metaentry;
            if (!metadata_find(searchtag, searchindex, metaentry))
                raise(chd_error::cant_find_metadata);
            std::vector<std::uint8_t> data(metaentry.length);
            if (metaentry.length)
                file_read(metaentry.offset + 16, data.data(), metaentry.length);
            output = std::move(data);
            resulttag = metaentry.tag;
            resultflags = metaentry.flags;
        });
}

// Copies as much as fits but reports the full length: a buffer of 16 for an entry of 40 gets 16
// bytes and a resultlen of 40. With outputlen 0 it is a pure question for the size.
std::error_condition chd_file::read_metadata(std::uint32_t searchtag, std::uint32_t searchindex, void *output,
                                             std::uint32_t outputlen, std::uint32_t &resultlen)
{
    return guarded(
        [&]
        {
            metadata_entry metaentry;
            if (!metadata_find(searchtag, searchindex, metaentry))
                raise(chd_error::cant_find_metadata);
            std::uint32_t const length = std::min(outputlen, metaentry.length);
            if (length)
                file_read(metaentry.offset + 16, output, length);
            resultlen = metaentry.length;
        });
}

// Replaces the matching entry or adds one at the end of the chain when there is none. The bytes of
// a replaced entry stay in the file but are no longer linked.
std::error_condition chd_file::write_metadata(std::uint32_t metatag, std::uint32_t metaindex, void const *inputbuf,
                                              std::uint32_t inputlen, std::uint8_t flags)
{
    // The entry has 24 bits for the length, so 16,777,215 bytes is the most it can record.
    if (inputlen == 0 || inputlen > 0x00ffffff)
        return std::errc::invalid_argument;
    return guarded(
        [&]
        {
            metadata_entry metaentry;
            bool const found = metadata_find(metatag, metaindex, metaentry);

            if (found && metaentry.length >= inputlen)
            {
                // In place: the entry keeps its place, tag and flags.
                file_write(metaentry.offset + 16, inputbuf, inputlen);
                if (inputlen != metaentry.length)
                {
                    std::uint8_t length[3];
                    put_u24be(length, inputlen);
                    // The length is at bytes 5 to 7 of the entry, after the tag and the flag byte.
                    // The leftover tail of the old data stays in the file, unreferenced.
                    file_write(metaentry.offset + 5, length, sizeof(length));
                }
            }
            else
            {
                // Stays 0 for a new tag, which marks the entry as the end of the chain.
                std::uint64_t nextoffset = 0;
                if (found)
                {
                    // Longer data: a new entry in the old one's place in the chain.
                    metadata_set_previous_next(metaentry.prev, metaentry.next);
                    nextoffset = metaentry.next;
                }
                std::uint8_t raw[16];
                put_u32be(&raw[0], metatag);
                raw[4] = flags;
                put_u24be(&raw[5], inputlen);
                put_u64be(&raw[8], nextoffset);
                std::uint64_t const offset = file_append(raw, sizeof(raw));
                // Must follow the header directly, since the readers expect the data at offset +
                // 16; neither append asks for alignment, so there is no gap.
                file_append(inputbuf, inputlen);
                // Linked last, so the chain does not lead to an entry whose header or data failed
                // to be written.
                metadata_set_previous_next(metaentry.prev, offset);
            }
            metadata_update_hash();
        });
}

// Takes the entry out of the chain by pointing its predecessor past it; its bytes stay in the
// file.
std::error_condition chd_file::delete_metadata(std::uint32_t metatag, std::uint32_t metaindex)
{
    return guarded(
        [&]
        {
            metadata_entry metaentry;
            if (!metadata_find(metatag, metaindex, metaentry))
                raise(chd_error::cant_find_metadata);
            metadata_set_previous_next(metaentry.prev, metaentry.next);
            // A removed checksummed entry must not leave a digest that audits then reject.
            metadata_update_hash();
        });
}

// Appends copies of the source's entries, with tags and flags, behind those this file already has.
// An error stops the copying, and entries copied until then remain.
std::error_condition chd_file::clone_all_metadata(chd_file &source)
{
    if (&source == this)
        return std::errc::invalid_argument;
    return guarded(
        [&]
        {
            std::vector<std::uint8_t> filedata;
            // The list is complete before the first write, so the copying works from fixed offsets
            // in the source.
            for (metadata_entry const &metaentry : source.metadata_chain())
            {
                filedata.resize(metaentry.length);
                if (metaentry.length)
                    source.file_read(metaentry.offset + 16, filedata.data(), metaentry.length);
                // The append index stands in for a real one, so entries with equal tags are added
                // next to each other instead of replacing one another, and their order is kept.
                if (std::error_condition const err = write_metadata(metaentry.tag, metadata_index_append,
                                                                    filedata.data(), metaentry.length, metaentry.flags);
                    err)
                    raise(err);
            }
        });
}
