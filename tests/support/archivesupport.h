// Helpers for the archive and compression tests: a fixture over one reader's two ways of opening,
// a stream that counts the reads reaching it, one-call deflate, and a ZIP64 archive past 4 GiB
// that takes no disk space.
#ifndef ZELK_TESTS_SUPPORT_ARCHIVESUPPORT_H
#define ZELK_TESTS_SUPPORT_ARCHIVESUPPORT_H

#include "lib/util/ioprocs.h"
#include "outputcapture.h"
#include "testsupport.h"
#include "lib/util/unzip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace zelk::test
{

// Each test gets a fresh folder and empty archive caches; failures show the messages the reader
// printed. The opener pair is a reader's, e.g. archive_file::open_zip in both forms.
class ArchiveTest : public TempDirTest
{
protected:
    using open_by_name = std::error_condition (*)(std::string_view, util::archive_file::ptr &) noexcept;
    using open_from_stream = std::error_condition (*)(std::unique_ptr<util::random_read> &&,
                                                      util::archive_file::ptr &) noexcept;

    ArchiveTest(open_by_name by_name, open_from_stream from_stream)
        : m_open_by_name(by_name), m_open_from_stream(from_stream)
    {
    }

    void SetUp() override { util::archive_file::cache_clear(); }
    void TearDown() override { util::archive_file::cache_clear(); }

    // Writes the bytes to a file in the folder; returns its path.
    std::string make(std::string const &name, std::string const &bytes);

    // Opens by name and expects success.
    util::archive_file::ptr open(std::string const &path);

    // Opens from a stream over a copy of the bytes, kept for the test's lifetime.
    util::archive_file::ptr open_bytes(std::string const &bytes);

    // Opens an archive and releases it at once, sending it to the cache.
    void open_close(std::string const &path);

    // The current member, extracted.
    std::string extract(util::archive_file &archive);

    output_capture m_output;
    std::vector<std::unique_ptr<std::string>> m_streams;

private:
    open_by_name const m_open_by_name;
    open_from_stream const m_open_from_stream;
};

// Forwards to another stream and counts the reads that reach it.
class counting_read : public util::random_read
{
public:
    counting_read(util::random_read::ptr &&inner, std::shared_ptr<std::atomic<int>> reads)
        : m_inner(std::move(inner)), m_reads(std::move(reads))
    {
    }

    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        return m_inner->seek(offset, whence);
    }
    std::error_condition tell(std::uint64_t &result) noexcept override { return m_inner->tell(result); }
    std::error_condition length(std::uint64_t &result) noexcept override { return m_inner->length(result); }
    std::error_condition read(void *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        ++*m_reads;
        return m_inner->read(buffer, length, actual);
    }
    std::error_condition read_at(std::uint64_t offset, void *buffer, std::size_t length,
                                 std::size_t &actual) noexcept override
    {
        ++*m_reads;
        return m_inner->read_at(offset, buffer, length, actual);
    }

private:
    util::random_read::ptr m_inner;
    std::shared_ptr<std::atomic<int>> m_reads;
};

// Compresses with zlib itself in one call; the level, window bits (negative for a raw stream) and
// memory level are deflateInit2's.
std::string zlib_deflate(std::string_view data, int level, int window_bits, int mem_level);

// Writes, with python3, a ZIP64 archive whose one member `member` holds 2^32 + 1 zero bytes,
// stored, with the data left as a hole so that the file takes no disk space; python3's zipfile
// then checks its structure, size, CRC and method. On success the output is the member's CRC-32
// as eight lower-case hex digits and a newline.
command_result write_sparse_zip64(std::string const &path, std::string const &member);

} // namespace zelk::test

#endif
