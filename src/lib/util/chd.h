// Compressed hunks of data: the container of hard-disk, CD-ROM, GD-ROM and laser-disc images.
//
// A CHD file holds a medium of a given logical size cut into hunks of one size. Each hunk is
// compressed with one of up to four codecs, stored whole, a copy of an earlier hunk, or left to a
// parent file, so a difference file records only what differs from its parent. A chain of tagged
// metadata entries describes the medium, and three SHA-1 digests cover the data, the data with
// the checksummed metadata, and the parent.
//
// Versions 3 and 4 open read-only; version 5 files are read and written: uncompressed ones hunk
// by hunk in any order, compressed ones once, in hunk order, by chd_file_compressor. Byte and
// unit access goes through a one-hunk cache. One thread at a time uses an object; a parent is
// borrowed and must stay open as long as its child.
//
// Everything read from a file is hostile until checked: hunk and map sizes are bounded before
// anything is sized by them, coded maps and codec payloads are checked as they decode, and
// metadata walks end on loops.
#ifndef ZELK_LIB_UTIL_CHD_H
#define ZELK_LIB_UTIL_CHD_H

#include "hashing.h"
#include "ioprocs.h"

#include <atomic>
#include <cstdint>
#include <memory>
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
inline std::error_condition make_error_condition(chd_error err) noexcept
{
    return {int(err), chd_category()};
}

namespace std
{
template <> struct is_error_condition_enum<chd_error> : public std::true_type
{
};
} // namespace std

// Four ASCII characters, the first in the top byte.
constexpr std::uint32_t chd_make_tag(char a, char b, char c, char d) noexcept
{
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

// Metadata of the media kinds this system knows.
constexpr std::uint32_t HARD_DISK_METADATA_TAG = chd_make_tag('G', 'D', 'D', 'D');
constexpr char HARD_DISK_METADATA_FORMAT[] = "CYLS:%d,HEADS:%d,SECS:%d,BPS:%d";
constexpr std::uint32_t CDROM_OLD_METADATA_TAG = chd_make_tag('C', 'H', 'C', 'D');
constexpr std::uint32_t CDROM_TRACK_METADATA_TAG = chd_make_tag('C', 'H', 'T', 'R');
constexpr std::uint32_t CDROM_TRACK_METADATA2_TAG = chd_make_tag('C', 'H', 'T', '2');
constexpr std::uint32_t GDROM_OLD_METADATA_TAG = chd_make_tag('C', 'H', 'G', 'T');
constexpr std::uint32_t GDROM_TRACK_METADATA_TAG = chd_make_tag('C', 'H', 'G', 'D');
constexpr std::uint32_t AV_METADATA_TAG = chd_make_tag('A', 'V', 'A', 'V');
constexpr char AV_METADATA_FORMAT[] = "FPS:%d.%06d WIDTH:%d HEIGHT:%d INTERLACED:%d CHANNELS:%d SAMPLERATE:%d";

class chd_decompressor;
class chd_compressor_group;
struct osd_work_queue;
struct osd_work_item;

class chd_file
{
public:
    using chd_codec_type = std::uint32_t;

    // Codec tags of the header slots, and the pseudo-codecs hunk_info reports.
    static constexpr chd_codec_type codec_none = 0;
    static constexpr chd_codec_type codec_self = 1;
    static constexpr chd_codec_type codec_parent = 2;
    static constexpr chd_codec_type codec_pattern = 3;

    static constexpr std::uint32_t metadata_tag_any = 0;
    static constexpr std::uint32_t metadata_index_append = ~std::uint32_t(0);
    static constexpr std::uint8_t metadata_flag_checksum = 0x01;

    // Kinds of the version 5 compressed map, in memory (0 to 6, 0xff) and in the coded stream.
    enum map_kind : std::uint8_t
    {
        map_codec0 = 0,
        map_codec1,
        map_codec2,
        map_codec3,
        map_stored,
        map_self,
        map_parent,
        map_repeat_short,
        map_repeat_long,
        map_self_same,
        map_self_next,
        map_parent_here,
        map_parent_same,
        map_parent_next,
        map_unwritten = 0xff
    };

    // Hunk types of the version 3 and 4 map.
    enum old_map_type : std::uint8_t
    {
        old_invalid = 0,
        old_compressed,
        old_uncompressed,
        old_pattern,
        old_self_hunk,
        old_parent_hunk,
        old_no_crc = 0x10
    };

    // Largest hunk: the length field of a coded map entry has 24 bits.
    static constexpr std::uint32_t max_hunk_bytes = 0x00ffffff;

    struct metadata_entry
    {
        std::uint64_t offset = 0; // of its header
        std::uint64_t next = 0;
        std::uint64_t prev = 0; // 0 for the first entry
        std::uint32_t length = 0;
        std::uint32_t tag = 0;
        std::uint8_t flags = 0;
    };

    // The tag (most significant first) and the SHA-1 of a checksummed entry.
    struct metadata_hash
    {
        std::uint8_t tag[4];
        util::sha1_t sha1;
    };

    // Internal failures travel as this; the operations marked as raising let it out.
    struct failure
    {
        std::error_condition err;
    };

    chd_file();
    virtual ~chd_file();
    chd_file(chd_file const &) = delete;
    chd_file &operator=(chd_file const &) = delete;

    bool opened() const noexcept { return bool(m_file); }
    std::uint32_t version() const noexcept { return m_version; }
    std::uint64_t logical_size() const noexcept { return m_logicalbytes; }
    std::uint32_t hunk_size() const noexcept { return m_hunkbytes; }
    std::uint32_t hunk_count() const noexcept { return m_hunkcount; }
    std::uint32_t unit_size() const noexcept { return m_unitbytes; }
    std::uint64_t unit_count() const noexcept { return m_unitcount; }
    bool compressed() const noexcept { return m_compression[0] != codec_none; }
    chd_codec_type compression_tag(int slot) const noexcept { return m_compression[slot & 3]; }
    chd_file *parent() const noexcept { return m_parent; }
    bool parent_missing() const noexcept { return m_parent_missing; }
    util::random_read_write *file() const noexcept { return m_file.get(); }

    // The all-zero digest whenever one cannot be read.
    util::sha1_t sha1();
    util::sha1_t raw_sha1();
    util::sha1_t parent_sha1();
    // Raise on failure.
    void set_raw_sha1(util::sha1_t const &rawdata);
    void set_parent_sha1(util::sha1_t const &parent);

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

    // Hunks, bytes and units. A buffer may be null only for a codec configured to deliver its
    // output elsewhere (codec_configure).
    std::error_condition read_hunk(std::uint32_t hunknum, void *buffer);
    std::error_condition write_hunk(std::uint32_t hunknum, void const *buffer);
    std::error_condition read_units(std::uint64_t unitnum, void *buffer, std::uint32_t count = 1);
    std::error_condition write_units(std::uint64_t unitnum, void const *buffer, std::uint32_t count = 1);
    std::error_condition read_bytes(std::uint64_t offset, void *buffer, std::uint32_t bytes);
    std::error_condition write_bytes(std::uint64_t offset, void const *buffer, std::uint32_t bytes);
    std::error_condition hunk_info(std::uint32_t hunknum, chd_codec_type &compressor, std::uint32_t &compbytes);
    // A hunk's map entry: the file offset of its data (the hunk or unit referred to, for
    // references), its stored length and its CRC (CRC-16 in version 5, CRC-32 before).
    std::error_condition hunk_map_entry(std::uint32_t hunknum, std::uint64_t &offset, std::uint32_t &length,
                                        std::uint32_t &crc) const;
    std::error_condition codec_configure(chd_codec_type codec, int param, void *config);

    // Metadata: the index counts the entries whose tag matches (any tag for metadata_tag_any).
    std::error_condition read_metadata(std::uint32_t searchtag, std::uint32_t searchindex, std::string &output);
    std::error_condition read_metadata(std::uint32_t searchtag, std::uint32_t searchindex,
                                       std::vector<std::uint8_t> &output);
    std::error_condition read_metadata(std::uint32_t searchtag, std::uint32_t searchindex,
                                       std::vector<std::uint8_t> &output, std::uint32_t &resulttag,
                                       std::uint8_t &resultflags);
    // Copies at most outputlen bytes; resultlen is the entry's full length.
    std::error_condition read_metadata(std::uint32_t searchtag, std::uint32_t searchindex, void *output,
                                       std::uint32_t outputlen, std::uint32_t &resultlen);
    std::error_condition write_metadata(std::uint32_t metatag, std::uint32_t metaindex, void const *inputbuf,
                                        std::uint32_t inputlen, std::uint8_t flags);
    std::error_condition write_metadata(std::uint32_t metatag, std::uint32_t metaindex, std::string_view input,
                                        std::uint8_t flags)
    {
        return write_metadata(metatag, metaindex, input.data(), std::uint32_t(input.size()), flags);
    }
    std::error_condition delete_metadata(std::uint32_t metatag, std::uint32_t metaindex);
    // Appends a copy of every entry of the source, in chain order.
    std::error_condition clone_all_metadata(chd_file &source);
    // The overall digest that belongs to a raw digest and the present entries; the null digest
    // when the entries cannot be read (the second form tells why).
    util::sha1_t compute_overall_sha1(util::sha1_t rawsha1);
    std::error_condition compute_overall_sha1(util::sha1_t rawsha1, util::sha1_t &result);

    static bool metadata_hash_compare(metadata_hash const &a, metadata_hash const &b) noexcept;

protected:
    // The compressed writer's operations: hunks strictly in order (all raise).
    void hunk_write_compressed(std::uint32_t hunknum, std::int8_t compression, std::uint8_t const *compressed,
                               std::uint32_t complength, util::crc16_t crc16);
    void hunk_copy_from_self(std::uint32_t hunknum, std::uint32_t otherhunk);
    void hunk_copy_from_parent(std::uint32_t hunknum, std::uint64_t parentunit);
    // Codes the map and writes it at the end of the file.
    std::error_condition compress_v5_map();

private:
    std::error_condition open_common(bool writeable);
    std::error_condition create_common();
    void create_open_common();
    // Where versions 3 and 4 keep the fields they place differently.
    struct old_header_layout
    {
        std::uint32_t length, hunkbytes, sha1, rawsha1, parentsha1;
    };
    util::sha1_t parse_v3_header(std::uint8_t const *rawheader);
    util::sha1_t parse_v4_header(std::uint8_t const *rawheader);
    util::sha1_t parse_old_header(std::uint8_t const *rawheader, old_header_layout const &layout);
    util::sha1_t parse_v5_header(std::uint8_t const *rawheader);
    void check_hunk_geometry();
    std::uint32_t guess_unitbytes();
    void decompress_v5_map();
    void verify_proper_compression_append(std::uint32_t hunknum) const;
    void read_hunk_raising(std::uint32_t hunknum, void *buffer);

    void file_read(std::uint64_t offset, void *dest, std::size_t length);
    void file_write(std::uint64_t offset, void const *source, std::size_t length);
    std::uint64_t file_append(void const *source, std::size_t length, std::uint32_t alignment = 0);
    util::sha1_t read_sha1(std::uint64_t position);
    std::uint64_t file_length();

    bool metadata_find(std::uint32_t metatag, std::uint32_t metaindex, metadata_entry &metaentry, bool resume = false);
    void metadata_set_previous_next(std::uint64_t prevoffset, std::uint64_t nextoffset);
    void metadata_update_hash();
    // Every entry in chain order; a chain longer than the file can hold raises.
    std::vector<metadata_entry> metadata_chain();
    util::sha1_t overall_sha1(util::sha1_t rawsha1);

    util::random_read_write::ptr m_file;
    bool m_allow_writes = false;
    std::uint32_t m_version = 5;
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
    std::unique_ptr<chd_decompressor> m_decompressor[4];
    std::vector<std::uint8_t> m_compressed;
    std::vector<std::uint8_t> m_cache;
    std::uint32_t m_cachehunk = ~std::uint32_t(0);
};

// Makes a new CHD file, normally compressed, from a source a subclass reads. The caller creates
// the file, writes its metadata, calls compress_begin and then compress_continue until it
// returns neither examining_parent nor compressing. With a parent, a first pass indexes every
// hunk-sized window of the parent that starts on a unit boundary, so that equal hunks become
// parent references. The source is read in batches on an I/O thread, hashed and compressed on
// up to 16 worker threads, and recorded strictly in hunk order on the caller's thread, so the
// file is the same whatever the timing.
class chd_file_compressor : public chd_file
{
public:
    chd_file_compressor();
    ~chd_file_compressor() override;

    void compress_begin();
    // examining_parent or compressing while work remains (progress 0 to 1 and the ratio of bytes
    // out to bytes in are set then), the empty condition when the file is complete, anything
    // else on failure; no source read is in flight once it has returned anything else. The
    // object is destroyed only before compress_begin or after such a result, since the reader
    // calls read_data of the subclass.
    std::error_condition compress_continue(double &progress, double &ratio);

protected:
    // Reads length bytes of the source at offset; raises a condition (or any exception) on failure.
    virtual void read_data(void *dest, std::uint64_t offset, std::uint32_t length) = 0;

private:
    struct hash_pair
    {
        util::crc16_t crc;
        util::sha1_t sha1;
    };

    // (CRC-16, SHA-1) to a value: buckets by CRC-16 with entries carved from blocks. Readers on
    // other threads see either the old bucket list or a whole new entry.
    class hashmap
    {
    public:
        static constexpr std::uint64_t NOT_FOUND = ~std::uint64_t(0);

        hashmap();
        ~hashmap();
        hashmap(hashmap const &) = delete;
        hashmap &operator=(hashmap const &) = delete;

        void reset();
        std::uint64_t find(util::crc16_t crc16, util::sha1_t const &sha1) const noexcept;
        void add(std::uint64_t itemnum, util::crc16_t crc16, util::sha1_t const &sha1);

    private:
        struct entry_t
        {
            entry_t *next;
            std::uint64_t value;
            util::sha1_t sha1;
        };
        struct block_t
        {
            static constexpr std::uint32_t ENTRIES = 16384;
            std::uint32_t used = 0;
            entry_t entries[ENTRIES];
        };

        std::unique_ptr<std::atomic<entry_t *>[]> m_map;
        std::vector<std::unique_ptr<block_t>> m_blocks; // the oldest first
    };

    enum work_status : std::uint32_t
    {
        WS_IDLE = 0,
        WS_READING,
        WS_QUEUED,
        WS_COMPLETE
    };

    struct work_item
    {
        std::atomic<osd_work_item *> osd{nullptr}; // set by the reader once queued
        chd_file_compressor *compressor = nullptr;
        std::atomic<std::uint32_t> status{WS_IDLE};
        std::uint32_t hunknum = 0;
        std::uint8_t *data = nullptr;
        std::uint8_t *compressed = nullptr;
        std::uint32_t complen = 0;
        std::int8_t compression = -1;
        chd_compressor_group *codecs = nullptr;
        std::vector<hash_pair> hash;
    };

    static constexpr std::uint32_t WORK_BUFFER_HUNKS = 256;
    static constexpr int MAX_WORKERS = 16;

    static void *async_walk_parent_static(void *param, int threadid);
    static void *async_compress_hunk_static(void *param, int threadid);
    static void *async_read_static(void *param, int threadid);
    void async_walk_parent(work_item &item);
    void async_compress_hunk(work_item &item, int threadid);
    void async_read();
    std::uint32_t parent_windows(std::uint32_t hunknum) const noexcept;
    void record_hunk(work_item &item);
    void wait_for_reader() noexcept;

    std::atomic<bool> m_walking_parent{false};
    std::atomic<std::uint64_t> m_total_in{0};
    std::uint64_t m_total_out = 0;
    util::sha1_creator m_compsha1;

    hashmap m_parent_map;
    hashmap m_current_map;

    osd_work_queue *m_read_queue = nullptr;
    std::uint64_t m_read_queue_offset = 0;
    std::atomic<std::uint64_t> m_read_done_offset{0};
    std::atomic<bool> m_read_error{false};

    osd_work_queue *m_work_queue = nullptr;
    std::vector<std::uint8_t> m_work_buffer;
    std::vector<std::uint8_t> m_compressed_buffer;
    work_item m_work_item[WORK_BUFFER_HUNKS];
    std::unique_ptr<chd_compressor_group> m_codecs[MAX_WORKERS];
    std::uint32_t m_write_hunk = 0;
};

#endif
