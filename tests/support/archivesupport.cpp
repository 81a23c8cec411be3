/*
 * Implements the archive test fixture and two makers of compressed data. The fixture writes bytes
 * to a file or wraps them in a memory stream, opens them through the function pair given to its
 * constructor, and extracts members. Failed steps are recorded as non-fatal expectations with the
 * reader's messages, so a helper still returns and its caller must cope with an empty pointer or
 * unfilled data.
 */
#include "archivesupport.h"

#include <zlib.h>

namespace zelk::test
{

std::string ArchiveTest::make(std::string const &name, std::string const &bytes)
{
    write_file(tmp(name), bytes);
    return tmp(name);
}

util::archive_file::ptr ArchiveTest::open(std::string const &path)
{
    util::archive_file::ptr archive;
    std::error_condition const err = m_open_by_name(path, archive);
    EXPECT_FALSE(err) << path << ": " << err.message() << "\n" << m_output.errors();
    return archive;
}

util::archive_file::ptr ArchiveTest::open_bytes(std::string const &bytes)
{
    // The stream reads these bytes in place. Each string has its own heap object, so its address
    // survives growth of the vector when a test opens several archives.
    m_streams.push_back(std::make_unique<std::string>(bytes));
    util::archive_file::ptr archive;
    std::error_condition const err =
        m_open_from_stream(util::ram_read(m_streams.back()->data(), m_streams.back()->size()), archive);
    EXPECT_FALSE(err) << err.message() << "\n" << m_output.errors();
    return archive;
}

void ArchiveTest::open_close(std::string const &path)
{
    // Leaving the scope destroys the pointer, and that is what releases the archive.
    util::archive_file::ptr archive;
    EXPECT_FALSE(m_open_by_name(path, archive)) << path << "\n" << m_output.errors();
}

std::string ArchiveTest::extract(util::archive_file &archive)
{
    // The length is that of the current member, so the caller must have moved the archive to one
    // first.
    std::string data(std::size_t(archive.current_uncompressed_length()), '\0');
    std::error_condition const err = archive.decompress(data.data(), data.size());
    EXPECT_FALSE(err) << archive.current_name() << ": " << err.message() << "\n" << m_output.errors();
    return data;
}

std::string zlib_deflate(std::string_view data, int level, int window_bits, int mem_level)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, window_bits, mem_level, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the parameters set by deflateInit2, so it is taken after it. An output
    // of that size lets one Z_FINISH call reach Z_STREAM_END.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

command_result write_sparse_zip64(std::string const &path, std::string const &member)
{
    // The size is 4294967297, which would read as 1 if cut to 32 bits. The 32-bit size fields
    // therefore hold 0xffffffff and the extra field (id 1, 16 bytes) carries both 64-bit sizes.
    // The CRC is computed over 16 MiB chunks, and the seek passes over the data before the central
    // directory is written.
    static char const script[] = R"(
import struct, sys, zipfile, zlib
path, size, name = sys.argv[1], (1 << 32) + 1, sys.argv[2].encode()
crc, chunk, left = 0, bytes(1 << 24), size
while left:
    crc = zlib.crc32(chunk[:min(left, len(chunk))], crc)
    left -= min(left, len(chunk))
extra = struct.pack('<HHQQ', 1, 16, size, size)
with open(path, 'wb') as f:
    f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0x21, crc, 0xffffffff, 0xffffffff,
                        len(name), len(extra)) + name + extra)
    f.seek(size, 1)
    cd = f.tell()
    f.write(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0x21, crc, 0xffffffff, 0xffffffff,
                        len(name), len(extra), 0, 0, 0, 0, 0) + name + extra)
    end64 = f.tell()
    f.write(struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, end64 - cd, cd))
    f.write(struct.pack('<IIQI', 0x07064b50, 0, end64, 1))
    f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, 0))
info = zipfile.ZipFile(path).getinfo(sys.argv[2])
assert info.file_size == size and info.CRC == crc and info.compress_type == 0
print('%08x' % crc)
)";
    // With -c, the path and the member become sys.argv[1] and sys.argv[2].
    return run_command(shell_quote(ZELK_PYTHON3) + " -c " + shell_quote(script) + " " + shell_quote(path) + " " +
                       shell_quote(member));
}

} // namespace zelk::test
