// A small 7z writer for tests: members stored with the Copy method under a plain header, and the
// pieces to build damaged or hostile headers by hand. The archives also seed the fuzzer.
#ifndef ZELK_TESTS_SUPPORT_SEVENZIPWRITER_H
#define ZELK_TESTS_SUPPORT_SEVENZIPWRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::test::sevenzip
{

// Property IDs of the header, one byte each.
inline std::string const END(1, char(0x00));
inline std::string const HEADER(1, char(0x01));
inline std::string const MAIN_STREAMS_INFO(1, char(0x04));
inline std::string const FILES_INFO(1, char(0x05));
inline std::string const PACK_INFO(1, char(0x06));
inline std::string const UNPACK_INFO(1, char(0x07));
inline std::string const SUBSTREAMS_INFO(1, char(0x08));
inline std::string const SIZE(1, char(0x09));
inline std::string const CRC(1, char(0x0a));
inline std::string const FOLDER(1, char(0x0b));
inline std::string const CODERS_UNPACK_SIZE(1, char(0x0c));
inline std::string const NUM_UNPACK_STREAM(1, char(0x0d));
inline std::string const EMPTY_STREAM(1, char(0x0e));
inline std::string const EMPTY_FILE(1, char(0x0f));
inline std::string const NAME(1, char(0x11));
inline std::string const MTIME(1, char(0x14));
inline std::string const ATTRIBUTES(1, char(0x15));
inline std::string const ENCODED_HEADER(1, char(0x17));
inline std::string const DUMMY(1, char(0x19));

// Encodings of the format.
std::string number(std::uint64_t value); // variable length
std::string uint32(std::uint32_t value);
std::string uint64(std::uint64_t value);
std::string utf16(std::u16string_view text);       // little-endian, with the terminating 0
std::string bits(std::vector<bool> const &values); // first value in the top bit
std::uint32_t crc32(std::string_view data);

// Signature header, then the packed streams, then the header; both header CRCs are right.
std::string archive(std::string_view packed, std::string_view header);

struct member
{
    member(std::u16string name_, std::string data_ = {}, bool directory_ = false,
           std::optional<std::uint64_t> mtime_ = std::nullopt)
        : name(std::move(name_)), data(std::move(data_)), directory(directory_), mtime(mtime_)
    {
    }

    std::u16string name;
    std::string data;
    bool directory = false;             // without data: a folder, else an empty file
    std::optional<std::uint64_t> mtime; // NTFS time
};

// Packed data and header for the members: each member with data in a folder of its own.
std::string copy_packed(std::vector<member> const &members);
std::string copy_header(std::vector<member> const &members);
std::string copy_archive(std::vector<member> const &members);

// Header pieces.
std::string pack_info(std::uint64_t pack_pos, std::vector<std::uint64_t> const &sizes);
// One Copy coder per folder, with each folder's size and CRC.
std::string copy_unpack_info(std::vector<std::string> const &folders);
std::string files_info(std::vector<member> const &members);

// A folder's record for one coder: its method ID bytes and properties.
std::string coder(std::string const &id, std::string const &props = {});

// One folder of any coders over packed streams, its members named m0, m1 ...
struct folder_layout
{
    std::vector<std::string> packed;         // the packed streams
    std::string coders;                      // coder count, coder records, bind pairs, packed-stream indices
    std::vector<std::uint64_t> unpack_sizes; // one per coder output
    std::optional<std::uint32_t> crc;        // of the folder
    std::vector<std::string> members;        // the members' data in order: their sizes and CRCs
};
std::string folder_archive(folder_layout const &layout);

} // namespace zelk::test::sevenzip

#endif
