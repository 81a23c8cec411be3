#include "chd.h"

#include "corefile.h"
#include "osdfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

constexpr char const V5_TAG[8] = {'Z', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};

class chd_category_impl : public std::error_category
{
public:
    char const *name() const noexcept override { return "chd"; }
    std::string message(int condition) const override
    {
        static char const *const s_messages[] = {
                "No error",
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
        if (condition < 0 || std::size_t(condition) >= std::size(s_messages))
            return "Unknown error";
        return s_messages[condition];
    }
};

std::uint32_t get_u32be(std::uint8_t const *p) noexcept
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint64_t get_u64be(std::uint8_t const *p) noexcept
{
    return (std::uint64_t(get_u32be(p)) << 32) | get_u32be(p + 4);
}

void put_u32be(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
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

std::error_condition invalid_argument() noexcept
{
    return std::errc::invalid_argument;
}

} // namespace

std::error_category const &chd_category() noexcept
{
    static chd_category_impl const s_category;
    return s_category;
}

chd_file::chd_file()
{
    close();
}

chd_file::~chd_file()
{
    close();
}

void chd_file::close()
{
    m_file.reset();
    m_allow_writes = false;
    m_version = CHD_HEADER_VERSION;
    m_logicalbytes = 0;
    m_mapoffset = 0;
    m_metaoffset = 0;
    m_hunkbytes = 0;
    m_hunkcount = 0;
    m_unitbytes = 0;
    m_unitcount = 0;
    std::fill(std::begin(m_compression), std::end(m_compression), CHD_CODEC_NONE);
    m_parent = nullptr;
    m_parent_missing = false;
    m_mapoffset_offset = 0;
    m_metaoffset_offset = 0;
    m_sha1_offset = 0;
    m_rawsha1_offset = 0;
    m_parentsha1_offset = 0;
    m_mapentrybytes = 0;
    m_rawmap.clear();
    m_cache.clear();
    m_compressed.clear();
    m_cachehunk = ~std::uint32_t(0);
}

util::sha1_t chd_file::read_sha1(std::uint64_t position)
{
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
        return util::sha1_t::null;
    }
}

util::sha1_t chd_file::sha1()
{
    return read_sha1(m_sha1_offset);
}

util::sha1_t chd_file::raw_sha1()
{
    return read_sha1(m_rawsha1_offset);
}

util::sha1_t chd_file::parent_sha1()
{
    return read_sha1(m_parentsha1_offset);
}

std::error_condition chd_file::open(std::string_view filename, bool writeable, chd_file *parent)
{
    if (m_file)
        return chd_error::file_already_open;
    util::core_file::ptr file;
    std::uint32_t const flags = writeable ? (OPEN_FLAG_READ | OPEN_FLAG_WRITE) : OPEN_FLAG_READ;
    if (std::error_condition const err = util::core_file::open(filename, flags, file); err)
        return err;
    return open(util::random_read_write::ptr(std::move(file)), writeable, parent);
}

std::error_condition chd_file::open(util::random_read_write::ptr &&file, bool writeable, chd_file *parent)
{
    if (m_file)
        return chd_error::file_already_open;
    if (!file)
        return invalid_argument();
    m_file = std::move(file);
    m_cachehunk = ~std::uint32_t(0);
    m_parent = parent;
    return open_common(writeable);
}

std::error_condition chd_file::open_common(bool writeable)
{
    chd_file *const parent = m_parent;
    try
    {
        std::uint8_t rawheader[CHD_V5_HEADER_SIZE];
        file_read(0, rawheader, sizeof(rawheader));
        if (std::memcmp(rawheader, V5_TAG, sizeof(V5_TAG)))
            throw failure{chd_error::invalid_file};

        // Versions 3 and 4 are read by the full reader only.
        m_version = get_u32be(&rawheader[12]);
        if (m_version != 5)
            throw failure{chd_error::unsupported_version};
        util::sha1_t const parentsha1 = parse_v5_header(rawheader);

        if (writeable && !m_allow_writes)
            throw failure{chd_error::file_not_writeable};

        if (!is_null(parentsha1))
        {
            if (parent && !(parent->sha1() == parentsha1))
                throw failure{chd_error::invalid_parent};
            if (!parent)
                m_parent_missing = true;
        }
        else if (parent)
        {
            throw failure{invalid_argument()};
        }

        create_open_common();
        return std::error_condition();
    }
    catch (failure const &f)
    {
        close();
        return f.err;
    }
}

util::sha1_t chd_file::parse_v5_header(std::uint8_t const *rawheader)
{
    if (get_u32be(&rawheader[8]) != CHD_V5_HEADER_SIZE)
        throw failure{chd_error::invalid_file};
    for (int slot = 0; slot < 4; ++slot)
        m_compression[slot] = get_u32be(&rawheader[16 + 4 * slot]);
    m_logicalbytes = get_u64be(&rawheader[32]);
    m_mapoffset = get_u64be(&rawheader[40]);
    m_metaoffset = get_u64be(&rawheader[48]);
    m_hunkbytes = get_u32be(&rawheader[56]);
    m_unitbytes = get_u32be(&rawheader[60]);
    // Refused before anything divides by them.
    if (!m_hunkbytes || !m_unitbytes)
        throw failure{chd_error::invalid_file};
    std::uint64_t const hunks = (m_logicalbytes + m_hunkbytes - 1) / m_hunkbytes;
    if (hunks > 0xffffffffu)
        throw failure{chd_error::invalid_file};
    m_hunkcount = std::uint32_t(hunks);
    m_unitcount = (m_logicalbytes + m_unitbytes - 1) / m_unitbytes;
    m_allow_writes = !compressed();
    m_mapoffset_offset = 40;
    m_metaoffset_offset = 48;
    m_rawsha1_offset = 64;
    m_sha1_offset = 84;
    m_parentsha1_offset = 104;
    m_mapentrybytes = compressed() ? 12 : 4;
    util::sha1_t parentsha1;
    std::memcpy(parentsha1.m_raw, &rawheader[104], sizeof(parentsha1.m_raw));
    return parentsha1;
}

void chd_file::create_open_common()
{
    // No codec is built in yet: a compressed file (only ever opened read-only, create refuses
    // codecs) is its header alone, enough for its digests and sizes. Its map is not read.
    if (compressed())
        return;
    std::uint64_t const mapbytes = std::uint64_t(m_hunkcount) * m_mapentrybytes;
    std::uint64_t filelength = 0;
    if (m_file->length(filelength) || m_mapoffset > filelength || mapbytes > filelength - m_mapoffset)
        throw failure{chd_error::invalid_file};
    m_rawmap.resize(std::size_t(mapbytes));
    if (!m_rawmap.empty())
        file_read(m_mapoffset, m_rawmap.data(), std::uint32_t(m_rawmap.size()));
    // The hunk buffers wait for the codecs that use them: a header's hunk size (up to 4 GiB) is
    // not checked against the file, so nothing is sized by it here.
}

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
    if (err)
        osd_file::remove(std::string(filename));
    return err;
}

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

std::error_condition chd_file::create(util::random_read_write::ptr &&file, std::uint64_t logicalbytes,
                                      std::uint32_t hunkbytes, std::uint32_t unitbytes,
                                      chd_codec_type const (&compression)[4])
{
    if (m_file)
        return chd_error::file_already_open;
    if (!file)
        return invalid_argument();
    m_file = std::move(file);
    m_logicalbytes = logicalbytes;
    m_hunkbytes = hunkbytes;
    m_unitbytes = unitbytes;
    std::copy(std::begin(compression), std::end(compression), std::begin(m_compression));
    m_parent = nullptr;
    return create_common();
}

std::error_condition chd_file::create(util::random_read_write::ptr &&file, std::uint64_t logicalbytes,
                                      std::uint32_t hunkbytes, chd_codec_type const (&compression)[4],
                                      chd_file &parent)
{
    if (m_file)
        return chd_error::file_already_open;
    if (!file)
        return invalid_argument();
    m_file = std::move(file);
    m_logicalbytes = logicalbytes;
    m_hunkbytes = hunkbytes;
    m_unitbytes = parent.unit_size();
    std::copy(std::begin(compression), std::end(compression), std::begin(m_compression));
    m_parent = &parent;
    return create_common();
}

std::error_condition chd_file::create_common()
{
    try
    {
        m_version = CHD_HEADER_VERSION;
        m_metaoffset = 0;

        if (!m_hunkbytes || !m_unitbytes)
            throw failure{invalid_argument()};
        if (m_parent)
        {
            if (m_parent->version() < 3)
                throw failure{chd_error::unsupported_version};
            if ((m_hunkbytes % m_unitbytes) || m_unitbytes != m_parent->unit_size())
                throw failure{invalid_argument()};
        }
        else if (m_hunkbytes % m_unitbytes)
        {
            throw failure{invalid_argument()};
        }

        for (int slot = 0; slot < 4; ++slot)
        {
            if (m_compression[slot] != CHD_CODEC_NONE)
                throw failure{chd_error::unknown_compression_type};
        }

        std::uint8_t rawheader[CHD_V5_HEADER_SIZE] = {};
        std::memcpy(rawheader, V5_TAG, sizeof(V5_TAG));
        put_u32be(&rawheader[8], CHD_V5_HEADER_SIZE);
        put_u32be(&rawheader[12], CHD_HEADER_VERSION);
        for (int slot = 0; slot < 4; ++slot)
            put_u32be(&rawheader[16 + 4 * slot], m_compression[slot]);
        put_u64be(&rawheader[32], m_logicalbytes);
        put_u64be(&rawheader[40], compressed() ? 0 : CHD_V5_HEADER_SIZE);
        put_u64be(&rawheader[48], 0);
        put_u32be(&rawheader[56], m_hunkbytes);
        put_u32be(&rawheader[60], m_unitbytes);
        util::sha1_t const parentsha1 = m_parent ? m_parent->sha1() : util::sha1_t::null;
        std::memcpy(&rawheader[104], parentsha1.m_raw, sizeof(parentsha1.m_raw));

        file_write(0, rawheader, sizeof(rawheader));
        parse_v5_header(rawheader);
        m_allow_writes = true;

        if (!compressed())
        {
            std::uint8_t const zeros[4096] = {};
            std::uint64_t remaining = std::uint64_t(m_hunkcount) * 4;
            std::uint64_t offset = CHD_V5_HEADER_SIZE;
            while (remaining)
            {
                std::uint32_t const chunk = std::uint32_t(std::min<std::uint64_t>(remaining, sizeof(zeros)));
                file_write(offset, zeros, chunk);
                offset += chunk;
                remaining -= chunk;
            }
        }

        create_open_common();
        return std::error_condition();
    }
    catch (failure const &f)
    {
        close();
        return f.err;
    }
    catch (...)
    {
        close();
        throw;
    }
}

void chd_file::file_read(std::uint64_t offset, void *dest, std::uint32_t length)
{
    if (!m_file)
        throw failure{chd_error::file_not_open};
    if (std::error_condition const err = m_file->seek(std::int64_t(offset), SEEK_SET); err)
        throw failure{err};
    std::size_t actual = 0;
    if (std::error_condition const err = m_file->read(dest, length, actual); err)
        throw failure{err};
    if (actual != length)
        throw failure{std::errc::io_error};
}

void chd_file::file_write(std::uint64_t offset, void const *source, std::uint32_t length)
{
    if (!m_file)
        throw failure{chd_error::file_not_open};
    if (std::error_condition const err = m_file->seek(std::int64_t(offset), SEEK_SET); err)
        throw failure{err};
    std::size_t actual = 0;
    if (std::error_condition const err = m_file->write(source, length, actual); err)
        throw failure{err};
    if (actual != length)
        throw failure{std::errc::interrupted};
}

std::uint64_t chd_file::file_append(void const *source, std::uint32_t length)
{
    if (!m_file)
        throw failure{chd_error::file_not_open};
    if (std::error_condition const err = m_file->seek(0, SEEK_END); err)
        throw failure{err};
    std::uint64_t offset = 0;
    if (std::error_condition const err = m_file->tell(offset); err)
        throw failure{err};
    std::size_t actual = 0;
    if (std::error_condition const err = m_file->write(source, length, actual); err)
        throw failure{err};
    if (actual != length)
        throw failure{std::errc::interrupted};
    return offset;
}

bool chd_file::metadata_find(std::uint32_t metatag, std::int32_t metaindex, metadata_entry &metaentry, bool resume)
{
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

    // A chain that comes back on itself is a damaged file, not a reason to hang.
    std::uint64_t steps = 0;
    while (metaentry.offset != 0)
    {
        std::uint8_t raw[16];
        file_read(metaentry.offset, raw, sizeof(raw));
        metaentry.metatag = get_u32be(&raw[0]);
        metaentry.flags = raw[4];
        metaentry.length = (std::uint32_t(raw[5]) << 16) | (std::uint32_t(raw[6]) << 8) | raw[7];
        metaentry.next = get_u64be(&raw[8]);
        if (metatag == CHD_METADATA_TAG_ANY || metatag == metaentry.metatag)
        {
            if (metaindex-- == 0)
                return true;
        }
        if (++steps > (std::uint64_t(1) << 24))
            throw failure{chd_error::invalid_metadata};
        metaentry.prev = metaentry.offset;
        metaentry.offset = metaentry.next;
    }
    return false;
}

void chd_file::metadata_set_previous_next(std::uint64_t prevoffset, std::uint64_t nextoffset)
{
    std::uint8_t raw[8];
    put_u64be(raw, nextoffset);
    if (prevoffset == 0)
    {
        file_write(m_metaoffset_offset, raw, sizeof(raw));
        m_metaoffset = nextoffset;
    }
    else
    {
        file_write(prevoffset + 8, raw, sizeof(raw));
    }
}

std::error_condition chd_file::read_metadata(std::uint32_t tag, std::uint32_t index,
                                             std::vector<std::uint8_t> &output, std::uint32_t &resulttag,
                                             std::uint8_t &resultflags)
{
    try
    {
        metadata_entry entry;
        if (!metadata_find(tag, std::int32_t(index), entry))
            return chd_error::cant_find_metadata;
        output.resize(entry.length);
        if (entry.length)
            file_read(entry.offset + 16, output.data(), entry.length);
        resulttag = entry.metatag;
        resultflags = entry.flags;
        return std::error_condition();
    }
    catch (failure const &f)
    {
        return f.err;
    }
}

std::error_condition chd_file::write_metadata(std::uint32_t tag, std::uint32_t index, void const *data,
                                              std::uint32_t length, std::uint8_t flags)
{
    if (length == 0 || length > 0x00ffffff)
        return invalid_argument();
    try
    {
        metadata_entry entry;
        bool const found = (index != CHD_METADATA_INDEX_APPEND) && metadata_find(tag, std::int32_t(index), entry);
        if (!found && index == CHD_METADATA_INDEX_APPEND)
        {
            // Walk to the end for the link of the new entry.
            metadata_find(CHD_METADATA_TAG_ANY, -1, entry);
        }
        if (found && entry.length >= length)
        {
            file_write(entry.offset + 16, data, length);
            if (length != entry.length)
            {
                std::uint8_t const raw[3] = {std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)};
                file_write(entry.offset + 5, raw, sizeof(raw));
            }
            return std::error_condition();
        }
        std::uint64_t nextoffset = 0;
        if (found)
        {
            metadata_set_previous_next(entry.prev, entry.next);
            nextoffset = entry.next;
        }
        std::uint8_t raw[16];
        put_u32be(&raw[0], tag);
        raw[4] = flags;
        raw[5] = std::uint8_t(length >> 16);
        raw[6] = std::uint8_t(length >> 8);
        raw[7] = std::uint8_t(length);
        put_u64be(&raw[8], nextoffset);
        std::uint64_t const offset = file_append(raw, sizeof(raw));
        file_append(data, length);
        metadata_set_previous_next(entry.prev, offset);
        return std::error_condition();
    }
    catch (failure const &f)
    {
        return f.err;
    }
}

std::error_condition chd_file::clone_all_metadata(chd_file &source)
{
    try
    {
        metadata_entry entry;
        bool found = source.metadata_find(CHD_METADATA_TAG_ANY, 0, entry);
        std::vector<std::uint8_t> data;
        while (found)
        {
            data.resize(entry.length);
            if (entry.length)
                source.file_read(entry.offset + 16, data.data(), entry.length);
            if (std::error_condition const err =
                        write_metadata(entry.metatag, CHD_METADATA_INDEX_APPEND, data.data(), entry.length, entry.flags);
                err)
                return err;
            found = source.metadata_find(CHD_METADATA_TAG_ANY, 0, entry, true);
        }
        return std::error_condition();
    }
    catch (failure const &f)
    {
        return f.err;
    }
}
