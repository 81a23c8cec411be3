// Compressed hunks of data: the container of disk images. So far: the header, open and create of
// uncompressed files, the digests and copying the metadata chain.
#ifndef ZELK_LIB_UTIL_CHD_H
#define ZELK_LIB_UTIL_CHD_H

#include "hashing.h"
#include "ioprocs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

enum class chd_error
{
    no_error = 0,
    no_drive_interface,
    file_not_open,
    file_already_open,
    invalid_file,
    invalid_data,
    requires_parent,
    file_not_writeable,
    codec_error,
    invalid_parent,
    hunk_out_of_range,
    decompression_error,
    compression_error,
    cant_verify_file,
    cant_find_metadata,
    invalid_metadata_size,
    unsupported_version,
    incomplete_verify,
    invalid_metadata,
    invalid_state,
    operation_pending,
    unsupported_format,
    unknown_compression_type,
    examining_parent,
    compressing
};

std::error_category const &chd_category() noexcept;
inline std::error_condition make_error_condition(chd_error err) noexcept { return {int(err), chd_category()}; }

namespace std
{
template <> struct is_error_condition_enum<chd_error> : public std::true_type
{
};
} // namespace std

constexpr std::uint32_t CHD_CODEC_NONE = 0;
constexpr std::uint32_t CHD_HEADER_VERSION = 5;
constexpr std::uint32_t CHD_V5_HEADER_SIZE = 124;
constexpr std::uint32_t CHD_METADATA_TAG_ANY = 0;
constexpr std::uint32_t CHD_METADATA_INDEX_APPEND = ~std::uint32_t(0);
constexpr std::uint8_t CHD_MDFLAGS_CHECKSUM = 0x01;

class chd_file
{
public:
    using chd_codec_type = std::uint32_t;

    chd_file();
    ~chd_file();
    chd_file(chd_file const &) = delete;
    chd_file &operator=(chd_file const &) = delete;

    bool opened() const noexcept { return bool(m_file); }
    std::uint32_t version() const noexcept { return m_version; }
    std::uint64_t logical_size() const noexcept { return m_logicalbytes; }
    std::uint32_t hunk_size() const noexcept { return m_hunkbytes; }
    std::uint32_t hunk_count() const noexcept { return m_hunkcount; }
    std::uint32_t unit_size() const noexcept { return m_unitbytes; }
    std::uint64_t unit_count() const noexcept { return m_unitcount; }
    bool compressed() const noexcept { return m_compression[0] != CHD_CODEC_NONE; }
    chd_codec_type compression_tag(int slot) const noexcept { return m_compression[slot & 3]; }
    chd_file *parent() const noexcept { return m_parent; }
    bool parent_missing() const noexcept { return m_parent_missing; }
    util::random_read_write *file() const noexcept { return m_file.get(); }

    // The all-zero digest whenever one cannot be read.
    util::sha1_t sha1();
    util::sha1_t raw_sha1();
    util::sha1_t parent_sha1();

    // The parent is borrowed: it must stay open as long as this file.
    std::error_condition open(std::string_view filename, bool writeable = false, chd_file *parent = nullptr);
    std::error_condition open(util::random_read_write::ptr &&file, bool writeable = false, chd_file *parent = nullptr);
    std::error_condition create(std::string_view filename, std::uint64_t logicalbytes, std::uint32_t hunkbytes,
                                std::uint32_t unitbytes, chd_codec_type const (&compression)[4]);
    std::error_condition create(std::string_view filename, std::uint64_t logicalbytes, std::uint32_t hunkbytes,
                                chd_codec_type const (&compression)[4], chd_file &parent);
    std::error_condition create(util::random_read_write::ptr &&file, std::uint64_t logicalbytes,
                                std::uint32_t hunkbytes, std::uint32_t unitbytes,
                                chd_codec_type const (&compression)[4]);
    std::error_condition create(util::random_read_write::ptr &&file, std::uint64_t logicalbytes,
                                std::uint32_t hunkbytes, chd_codec_type const (&compression)[4], chd_file &parent);
    void close();

    // Appends a copy of every metadata entry of the source, in chain order.
    std::error_condition clone_all_metadata(chd_file &source);
    std::error_condition write_metadata(std::uint32_t tag, std::uint32_t index, void const *data,
                                        std::uint32_t length, std::uint8_t flags);
    std::error_condition read_metadata(std::uint32_t tag, std::uint32_t index, std::vector<std::uint8_t> &output,
                                       std::uint32_t &resulttag, std::uint8_t &resultflags);

private:
    struct metadata_entry
    {
        std::uint64_t offset = 0;
        std::uint64_t next = 0;
        std::uint64_t prev = 0;
        std::uint32_t length = 0;
        std::uint32_t metatag = 0;
        std::uint8_t flags = 0;
    };

    // Internal failures travel as this and turn back into conditions at the public boundary.
    struct failure
    {
        std::error_condition err;
    };

    std::error_condition open_common(bool writeable);
    std::error_condition create_common();
    void create_open_common();
    util::sha1_t parse_v5_header(std::uint8_t const *rawheader);
    void file_read(std::uint64_t offset, void *dest, std::uint32_t length);
    void file_write(std::uint64_t offset, void const *source, std::uint32_t length);
    std::uint64_t file_append(void const *source, std::uint32_t length);
    util::sha1_t read_sha1(std::uint64_t position);
    bool metadata_find(std::uint32_t metatag, std::int32_t metaindex, metadata_entry &metaentry, bool resume = false);
    void metadata_set_previous_next(std::uint64_t prevoffset, std::uint64_t nextoffset);

    util::random_read_write::ptr m_file;
    bool m_allow_writes = false;
    std::uint32_t m_version = CHD_HEADER_VERSION;
    std::uint64_t m_logicalbytes = 0;
    std::uint64_t m_mapoffset = 0;
    std::uint64_t m_metaoffset = 0;
    std::uint32_t m_hunkbytes = 0;
    std::uint32_t m_hunkcount = 0;
    std::uint32_t m_unitbytes = 0;
    std::uint64_t m_unitcount = 0;
    chd_codec_type m_compression[4] = {};
    chd_file *m_parent = nullptr;
    bool m_parent_missing = false;
    std::uint64_t m_mapoffset_offset = 0;
    std::uint64_t m_metaoffset_offset = 0;
    std::uint64_t m_sha1_offset = 0;
    std::uint64_t m_rawsha1_offset = 0;
    std::uint64_t m_parentsha1_offset = 0;
    std::uint32_t m_mapentrybytes = 0;
    std::vector<std::uint8_t> m_rawmap;
    std::vector<std::uint8_t> m_cache;
    std::vector<std::uint8_t> m_compressed;
    std::uint32_t m_cachehunk = ~std::uint32_t(0);
};

#endif
