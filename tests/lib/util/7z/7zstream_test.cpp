/*
 * Checks a look-ahead buffer laid over a seekable stream in memory: bytes can be looked at without
 * being consumed, then skipped, read or left behind by a seek. The fixture feeds it digits that
 * follow their offset, so a returned string shows where the stream stands. The tests also watch
 * the position and read count of the stream underneath to tell buffered bytes from fresh ones.
 */
#include "sztestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using zelk::test::memory_seek_stream;

// Byte i is the last decimal digit of i, so text read at offset 99995 must begin with 5.
std::string digits(std::size_t size)
{
    std::string result(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        result[i] = char('0' + (i % 10));
    return result;
}

struct look_fixture
{
    memory_seek_stream in{digits(100000)};
    std::unique_ptr<CLookToRead> look = std::make_unique<CLookToRead>();
    ILookInStream *stream = &look->s;

    // A lookahead of 1 fills the whole buffer on a look; 0 fetches no more than was asked for.
    explicit look_fixture(int lookahead)
    {
        LookToRead_CreateVTable(look.get(), lookahead);
        LookToRead_Init(look.get());
        look->realStream = &in;
    }

    // The size goes in as the number wanted and comes back as the number available, so the result
    // may be shorter.
    std::string look_at(std::size_t size)
    {
        void const *buf = nullptr;
        EXPECT_EQ(SZ_OK, stream->Look(stream, &buf, &size));
        return std::string(static_cast<char const *>(buf), size);
    }
};

TEST(SevenZipLookToRead, LookAheadFillsTheBufferOnce)
{
    look_fixture f(1);
    EXPECT_EQ("0123", f.look_at(4));
    EXPECT_EQ(std::size_t(LookToRead_BUF_SIZE), f.in.pos); // one read of a whole buffer
    EXPECT_EQ(SZ_OK, f.stream->Skip(f.stream, 3));
    EXPECT_EQ(std::string("3456789012"), f.look_at(10));
    EXPECT_EQ(1u, f.in.reads);
    // Never more than is buffered, even when more is asked for.
    EXPECT_EQ(LookToRead_BUF_SIZE - 3, f.look_at(LookToRead_BUF_SIZE * 2).size());
}

TEST(SevenZipLookToRead, ExactLookReadsOnlyWhatIsAsked)
{
    look_fixture f(0);
    EXPECT_EQ("01234", f.look_at(5));
    EXPECT_EQ(5u, f.in.pos);
    EXPECT_EQ(SZ_OK, f.stream->Skip(f.stream, 100)); // more than looked at: only the looked-at bytes go
    EXPECT_EQ("567", f.look_at(3));
}

TEST(SevenZipLookToRead, ReadServesTheBufferThenTheStream)
{
    look_fixture f(1);
    f.look_at(1);
    // The one-byte look filled the whole buffer, so this skip leaves exactly two bytes in it.
    EXPECT_EQ(SZ_OK, f.stream->Skip(f.stream, LookToRead_BUF_SIZE - 2));
    std::string buf(10, '\0');
    std::size_t size = buf.size();
    EXPECT_EQ(SZ_OK, f.stream->Read(f.stream, buf.data(), &size));
    EXPECT_EQ(2u, size); // what was buffered
    EXPECT_EQ(digits(LookToRead_BUF_SIZE).substr(LookToRead_BUF_SIZE - 2), buf.substr(0, 2));
    size = buf.size();
    EXPECT_EQ(SZ_OK, f.stream->Read(f.stream, buf.data(), &size));
    EXPECT_EQ(10u, size); // then straight from the stream
    EXPECT_EQ(digits(LookToRead_BUF_SIZE + 10).substr(LookToRead_BUF_SIZE), buf);
}

TEST(SevenZipLookToRead, SeekDropsTheBuffer)
{
    look_fixture f(1);
    f.look_at(1);
    EXPECT_EQ(SZ_OK, LookInStream_SeekTo(f.stream, 99995));
    EXPECT_EQ("56789", f.look_at(100));
    // Three back from the end of 100,000 bytes is 99,997, which the call writes back as the
    // absolute position.
    Int64 pos = -3;
    EXPECT_EQ(SZ_OK, f.stream->Seek(f.stream, &pos, SZ_SEEK_END));
    EXPECT_EQ(99997, pos);
    EXPECT_EQ("789", f.look_at(3));
}

TEST(SevenZipLookToRead, WholeReadsReportTheEnd)
{
    look_fixture f(0);
    EXPECT_EQ(SZ_OK, LookInStream_SeekTo(f.stream, 99990));
    std::string buf(20, '\0');
    std::size_t size = 4;
    EXPECT_EQ(SZ_OK, LookInStream_LookRead(f.stream, buf.data(), &size));
    EXPECT_EQ("0123", buf.substr(0, size));
    EXPECT_EQ(SZ_OK, LookInStream_Read(f.stream, buf.data(), 6));
    EXPECT_EQ("456789", buf.substr(0, 6));
    EXPECT_EQ(SZ_OK, LookInStream_SeekTo(f.stream, 99990));
    // Ten bytes remain from 99,990, so asking for eleven must fail instead of giving a short read.
    EXPECT_EQ(SZ_ERROR_INPUT_EOF, LookInStream_Read(f.stream, buf.data(), 11));
    EXPECT_EQ(SZ_OK, LookInStream_SeekTo(f.stream, 99990));
    EXPECT_EQ(SZ_ERROR_READ, LookInStream_Read2(f.stream, buf.data(), 11, SZ_ERROR_READ));
}

} // namespace
