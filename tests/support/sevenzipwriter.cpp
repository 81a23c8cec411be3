/*
 * Builds 7z archives as byte strings from the bottom up: integer, text and bit-vector encoders
 * feed the header records, and archive() puts the signature, sizes and checksums in front of the
 * finished parts. copy_archive() joins copy_packed() and copy_header(), which must walk the
 * members in the same order, since the header locates data only by adding up sizes.
 * folder_archive() instead describes streams the caller has already packed as one folder.
 * Functions keep no state between calls.
 */
#include "sevenzipwriter.h"

#include <zlib.h>

namespace zelk::test::sevenzip
{

std::string number(std::uint64_t value)
{
    // The first byte's leading one bits count the little-endian bytes that follow; its other
    // bits are the value's top bits (none from seven extra bytes on).
    static unsigned const capacity[8] = {7, 14, 21, 28, 35, 42, 49, 56};
    // 0x1234 needs more than 7 bits but fits in 14, so extra is 1: the first byte is the marker
    // 0x80 with the top bits 0x12, giving 0x92, and 0x34 follows.
    unsigned extra = 0;
    while ((extra < 8) && (value >> capacity[extra]))
        ++extra;
    // With fewer than seven extra bytes the remaining top bits always fit below the marker's zero
    // bit. The guard also avoids a 64-bit shift, which is undefined, when extra is 8.
    unsigned const high = (extra < 7) ? unsigned(value >> (8 * extra)) : 0;
    std::string result(1, char(((0xff00U >> extra) & 0xff) | high));
    for (unsigned i = 0; i < extra; ++i)
        result += char((value >> (8 * i)) & 0xff);
    return result;
}

std::string uint32(std::uint32_t value)
{
    std::string result;
    for (unsigned i = 0; i < 4; ++i)
        result += char((value >> (8 * i)) & 0xff);
    return result;
}

std::string uint64(std::uint64_t value)
{
    return uint32(std::uint32_t(value)) + uint32(std::uint32_t(value >> 32));
}

std::string utf16(std::u16string_view text)
{
    std::string result;
    for (char16_t const unit : text)
    {
        result += char(unit & 0xff);
        result += char(unit >> 8);
    }
    return result + std::string(2, '\0');
}

std::string bits(std::vector<bool> const &values)
{
    // Rounds up to whole bytes and leaves the spare low bits 0: of nine values, the ninth lands in
    // the second byte as 0x80.
    std::string result((values.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (values[i])
            result[i / 8] = char(result[i / 8] | (0x80 >> (i % 8)));
    }
    return result;
}

std::uint32_t crc32(std::string_view data)
{
    return std::uint32_t(::crc32(0, reinterpret_cast<Bytef const *>(data.data()), uInt(data.size())));
}

std::string archive(std::string_view packed, std::string_view header)
{
    // The header's offset counts from the end of the 32-byte start block (8 signature and version,
    // 4 CRC, 20 here), so it equals the packed size. The header's CRC is part of these 20 bytes
    // and must be known before their own CRC is taken.
    std::string const start = uint64(packed.size()) + uint64(header.size()) + uint32(crc32(header));
    return std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8) + uint32(crc32(start)) + start + std::string(packed) +
           std::string(header);
}

std::string copy_packed(std::vector<member> const &members)
{
    std::string packed;
    for (member const &m : members)
        packed += m.data;
    return packed;
}

std::string pack_info(std::uint64_t pack_pos, std::vector<std::uint64_t> const &sizes)
{
    std::string result = PACK_INFO + number(pack_pos) + number(sizes.size()) + SIZE;
    for (std::uint64_t const size : sizes)
        result += number(size);
    return result + END;
}

std::string copy_unpack_info(std::vector<std::string> const &folders)
{
    // The END after the folder count is not a terminator here: it is the zero byte saying that the
    // folder records follow inline.
    std::string result = UNPACK_INFO + FOLDER + number(folders.size()) + END;
    for (std::size_t i = 0; i < folders.size(); ++i)
        result += std::string("\x01\x01\x00", 3); // one coder, one-byte ID, Copy
    result += CODERS_UNPACK_SIZE;
    for (std::string const &data : folders)
        result += number(data.size());
    // The 1 says that every folder has a CRC, so no bit vector comes before the values.
    result += CRC + std::string(1, '\x01');
    for (std::string const &data : folders)
        result += uint32(crc32(data));
    return result + END;
}

std::string files_info(std::vector<member> const &members)
{
    // empty_stream has a bit for each member, empty_file only for those without data. A file with
    // data, a directory and an empty file give 0,1,1 (0x60) and 0,1 (0x40).
    std::vector<bool> empty_stream;
    std::vector<bool> empty_file;
    std::vector<bool> has_time;
    std::string names(1, '\0'); // not external
    std::string times;
    for (member const &m : members)
    {
        empty_stream.push_back(m.data.empty());
        if (m.data.empty())
            empty_file.push_back(!m.directory);
        names += utf16(m.name);
        has_time.push_back(m.mtime.has_value());
        if (m.mtime)
            times += uint64(*m.mtime);
    }

    std::string result = FILES_INFO + number(members.size());
    auto const property = [&result](std::string const &id, std::string const &data)
    { result += id + number(data.size()) + data; };
    if (!empty_file.empty())
    {
        property(EMPTY_STREAM, bits(empty_stream));
        property(EMPTY_FILE, bits(empty_file));
    }
    property(NAME, names);
    // The first zero announces a bit vector of which members have a time, the second that the
    // times are inline. Only the times present are stored, in member order.
    if (!times.empty())
        property(MTIME, std::string(1, '\0') + bits(has_time) + std::string(1, '\0') + times);
    return result + END;
}

std::string copy_header(std::vector<member> const &members)
{
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> folders;
    for (member const &m : members)
    {
        // Members without data get no folder; they add nothing to copy_packed() either, so sizes
        // and packed bytes stay in step.
        if (!m.data.empty())
        {
            sizes.push_back(m.data.size());
            folders.push_back(m.data);
        }
    }
    std::string result = HEADER;
    if (!folders.empty())
        result += MAIN_STREAMS_INFO + pack_info(0, sizes) + copy_unpack_info(folders) + END;
    return result + files_info(members) + END;
}

std::string coder(std::string const &id, std::string const &props)
{
    // The low four bits hold the ID's length, so it may be at most 15 bytes; 0x20 marks
    // properties. A 3-byte ID with 5 bytes of properties starts with 0x23, and a 5 precedes the
    // properties.
    std::string result(1, char(id.size() | (props.empty() ? 0 : 0x20)));
    result += id;
    if (!props.empty())
        result += number(props.size()) + props;
    return result;
}

std::string folder_archive(folder_layout const &layout)
{
    std::vector<std::uint64_t> pack_sizes;
    std::string packed;
    for (std::string const &stream : layout.packed)
    {
        pack_sizes.push_back(stream.size());
        packed += stream;
    }
    std::string streams = MAIN_STREAMS_INFO + pack_info(0, pack_sizes) + UNPACK_INFO + FOLDER + number(1) + END +
                          layout.coders + CODERS_UNPACK_SIZE;
    for (std::uint64_t const size : layout.unpack_sizes)
        streams += number(size);
    if (layout.crc)
        streams += CRC + std::string(1, '\x01') + uint32(*layout.crc);
    streams += END + SUBSTREAMS_INFO + NUM_UNPACK_STREAM + number(layout.members.size()) + SIZE;
    // The last member's size is left out because a reader derives it as the folder's size less the
    // others. Writing i + 1 on the left keeps an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < layout.members.size(); ++i)
        streams += number(layout.members[i].size());
    streams += CRC + std::string(1, '\x01');
    for (std::string const &data : layout.members)
        streams += uint32(crc32(data));
    streams += END + END;

    std::string names(1, '\0');
    for (std::size_t i = 0; i < layout.members.size(); ++i)
        names += utf16(u"m" + std::u16string(1, char16_t(u'0' + i)));
    std::string const files = FILES_INFO + number(layout.members.size()) + NAME + number(names.size()) + names + END;
    return archive(packed, HEADER + streams + files + END);
}

std::string copy_archive(std::vector<member> const &members)
{
    return archive(copy_packed(members), copy_header(members));
}

} // namespace zelk::test::sevenzip
