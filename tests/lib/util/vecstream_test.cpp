/*
 * GoogleTest cases that pin down how streams and stream buffers backed by a std::vector treat
 * their content, their separate get and put positions, their open mode and their capacity. Text
 * goes in through the constructor, the insertion operators or vec(), and comes back through vec()
 * or by reading. Calling vec() on a writing stream is itself a step of the test, since it trims
 * the storage to the data end and so changes which later seeks succeed. Assertions therefore
 * depend on the calls before them in the same test, while the tests share nothing but the small
 * helpers below.
 */
#include "lib/util/vecstream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using std::ios_base;
using buffer_type = util::vectorbuf;
using vector_type = std::vector<char>;

vector_type chars(std::string const &text)
{
    return vector_type(text.begin(), text.end());
}

std::string text_of(vector_type const &v)
{
    return std::string(v.begin(), v.end());
}

// Current positions as the buffer reports them, -1 when the side cannot be asked.
std::streamoff put_position(buffer_type &buffer)
{
    // A zero offset from cur reports the position without moving it. One side must be named,
    // because a seek relative to cur on both sides at once is refused.
    return std::streamoff(buffer.pubseekoff(0, ios_base::cur, ios_base::out));
}
std::streamoff get_position(buffer_type &buffer)
{
    return std::streamoff(buffer.pubseekoff(0, ios_base::cur, ios_base::in));
}

} // namespace

TEST(VecStreamOutput, DataEndsAtTheFurthestWrite)
{
    util::ovectorstream stream;
    EXPECT_TRUE(stream.vec().empty());
    stream << "abc";
    EXPECT_EQ(text_of(stream.vec()), "abc");
    // Trimming shortens the size to 3 but keeps the spare capacity, so the storage stays larger
    // than the data.
    EXPECT_GT(stream.vec().capacity(), 3U);

    // rewinding and writing less leaves the older tail in place
    stream.seekp(0);
    stream << 'X';
    EXPECT_EQ(text_of(stream.vec()), "Xbc");

    // after vec() has trimmed, writes overwrite at the put position; data grows only past the end
    stream << 'Y';
    EXPECT_EQ(text_of(stream.vec()), "XYc");
    // The put position is 2 here, so 'Z' replaces the old 'c' and only 'd' and 'e' extend the
    // data, from 3 to 5 characters.
    stream << "Zde";
    EXPECT_EQ(text_of(stream.vec()), "XYZde");
    EXPECT_EQ(stream.tellp(), 5);
}

TEST(VecStreamOutput, SeekingWithinAndPastThePutArea)
{
    util::ovectorstream stream;
    stream.reserve(16); // the put area now spans 16 characters
    stream << "abc";
    // The seeks go straight to the buffer because a failed seekp() would set failbit on the
    // stream, and the insertions further down would then write nothing.
    auto *const buffer = stream.rdbuf();

    // beyond the put area the seek fails, though writing there would have grown it
    EXPECT_EQ(std::streamoff(buffer->pubseekpos(17, ios_base::out)), -1);
    EXPECT_EQ(put_position(*buffer), 3);

    // within it the data end moves there and the gap holds zero characters
    EXPECT_EQ(std::streamoff(buffer->pubseekpos(6, ios_base::out)), 6);
    // Compared as a vector, since a string literal would end at the first zero character.
    EXPECT_EQ(stream.vec(), (vector_type{'a', 'b', 'c', 0, 0, 0}));
    stream << 'd';
    EXPECT_EQ(stream.vec(), (vector_type{'a', 'b', 'c', 0, 0, 0, 'd'}));

    // vec() trimmed the storage, and with it the put area, to the data end
    EXPECT_EQ(std::streamoff(buffer->pubseekpos(8, ios_base::out)), -1);
    EXPECT_EQ(std::streamoff(buffer->pubseekpos(7, ios_base::out)), 7);
    // Trimming lowered the seek limit to 7, yet the 16 reserved characters of capacity are still
    // held.
    EXPECT_GE(stream.vec().capacity(), 16U);

    // Content passed in without spare room gives a put area of exactly its own length: position 3,
    // the end, is valid and 4 is not.
    buffer_type exact(chars("abc"), ios_base::out);
    EXPECT_EQ(std::streamoff(exact.pubseekpos(4, ios_base::out)), -1);
    EXPECT_EQ(std::streamoff(exact.pubseekpos(3, ios_base::out)), 3);
}

TEST(VecStreamOutput, InitialContentAndOpenModes)
{
    util::ovectorstream plain(chars("abc"));
    plain << 'X';
    EXPECT_EQ(text_of(plain.vec()), "Xbc");

    // With ate the put position starts at 3 instead of 0, so 'X' is appended where the plain
    // stream above overwrote 'a'.
    util::ovectorstream at_end(chars("abc"), ios_base::out | ios_base::ate);
    at_end << 'X';
    EXPECT_EQ(text_of(at_end.vec()), "abcX");

    // trunc does not discard content passed in
    util::ovectorstream truncating(chars("abc"), ios_base::out | ios_base::trunc);
    EXPECT_EQ(text_of(truncating.vec()), "abc");

    // the mode is stored unchanged: without out every write is refused
    util::ovectorstream no_out(ios_base::binary);
    no_out << "abc";
    EXPECT_TRUE(no_out.bad());
    EXPECT_TRUE(no_out.vec().empty());

    // and an input stream without in reads nothing
    util::ivectorstream no_in(chars("abc"), ios_base::binary);
    EXPECT_EQ(no_in.get(), EOF);

    // moving content in leaves the argument empty
    vector_type content = chars("xyz");
    util::ovectorstream moved(std::move(content), ios_base::out | ios_base::app);
    EXPECT_TRUE(content.empty());
    moved << '!';
    EXPECT_EQ(text_of(moved.vec()), "xyz!");
}

TEST(VecStreamOutput, AppendModeSeeksOnlyToTheDataEnd)
{
    util::ovectorstream stream(chars("abc"), ios_base::out | ios_base::app);
    auto *const buffer = stream.rdbuf();
    // Every target other than the data end is refused in append mode. With three characters, 0 and
    // 3 - 1 = 2 fail, while 3 is accepted whether it is given from the end or as an absolute
    // position.
    EXPECT_EQ(std::streamoff(buffer->pubseekpos(0, ios_base::out)), -1);
    EXPECT_EQ(std::streamoff(buffer->pubseekoff(-1, ios_base::end, ios_base::out)), -1);
    EXPECT_EQ(std::streamoff(buffer->pubseekoff(0, ios_base::end, ios_base::out)), 3);
    EXPECT_EQ(std::streamoff(buffer->pubseekpos(3, ios_base::out)), 3);
    stream << 'd';
    EXPECT_EQ(text_of(stream.vec()), "abcd");
}

TEST(VecStreamOutput, GrowthDoublesFromOne)
{
    util::ovectorstream stream;
    std::vector<std::size_t> capacities;
    // Capacity doubles only when it is used up, not whenever the trimmed size must grow: the third
    // put finds 2 of 2 used and goes to 4, the fourth fits in 4, the fifth goes to 8 and the ninth
    // to 16.
    for (int i = 0; i < 9; ++i)
    {
        stream.put('x');
        capacities.push_back(stream.rdbuf()->vec().capacity());
        stream.vec(); // vec() trims the size, never the capacity
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(stream.vec().size(), 9U);
}

TEST(VecStreamOutput, ReserveKeepsDataAndPositions)
{
    util::vectorstream stream;
    stream << "hello world";
    // The put position is set to 5, the space, and two reads bring the get position to 2. As the
    // two differ, a reserve() that mixed them up or reset them would be noticed.
    stream.seekp(5);
    char c;
    stream.get(c);
    stream.get(c);
    auto *const buffer = stream.rdbuf();
    EXPECT_EQ(get_position(*buffer), 2);
    EXPECT_EQ(put_position(*buffer), 5);

    stream.reserve(1000);
    EXPECT_GE(stream.vec().capacity(), 1000U);
    EXPECT_EQ(text_of(stream.vec()), "hello world");
    EXPECT_EQ(get_position(*buffer), 2);
    EXPECT_EQ(put_position(*buffer), 5);
    stream << '_';
    EXPECT_EQ(text_of(stream.vec()), "hello_world");
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "llo_world");

    // a smaller request changes nothing; a read-only stream has nothing to reserve
    util::ovectorstream small;
    small << "ab";
    small.reserve(1);
    EXPECT_EQ(text_of(small.vec()), "ab");
    buffer_type input(chars("abc"), ios_base::in);
    input.reserve(100);
    EXPECT_EQ(input.vec().capacity(), 3U);
}

TEST(VecStreamBidirectional, ReadsBackWhatWasWritten)
{
    util::vectorstream stream;
    stream << "ab";
    EXPECT_EQ(stream.get(), 'a');
    EXPECT_EQ(stream.get(), 'b');
    EXPECT_EQ(stream.get(), EOF);
    // Reading past the end set eofbit and failbit, and insertion does nothing until they are
    // cleared. The get side must then pick up the character written after it had already reported
    // the end.
    stream.clear();
    stream << 'c';
    EXPECT_EQ(stream.get(), 'c');
    EXPECT_EQ(stream.get(), EOF);
    stream.clear();

    // content written within the existing storage is readable too
    util::vectorstream seeded(chars("0123456789"));
    // Writing starts at 10 and reading at 9, so the extraction crosses from the last original
    // character into the two new ones.
    seeded.seekp(0, ios_base::end);
    seeded.seekg(9);
    seeded << "AB";
    std::string all;
    seeded >> all;
    EXPECT_EQ(all, "9AB");
}

TEST(VecStreamBidirectional, PutBack)
{
    // pbackfail: at the start, end-of-file, the same character, no out mode, overwrite
    buffer_type input(chars("abc"), ios_base::in);
    EXPECT_EQ(input.sungetc(), EOF);
    EXPECT_EQ(input.sbumpc(), 'a');
    EXPECT_EQ(input.sputbackc('a'), 'a');
    EXPECT_EQ(input.sbumpc(), 'a');
    // Putting back a different character would have to change the content, which needs out mode.
    // The refusal leaves the get position at 1, so the sungetc() below still returns 'a'.
    EXPECT_EQ(input.sputbackc('z'), EOF);
    EXPECT_EQ(get_position(input), 1);
    EXPECT_EQ(input.sungetc(), 'a');
    EXPECT_EQ(text_of(input.vec()), "abc");

    buffer_type both(chars("abc"));
    EXPECT_EQ(both.sbumpc(), 'a');
    // With out mode the put back character replaces the stored one, so both the next read and
    // vec() show 'z'.
    EXPECT_EQ(both.sputbackc('z'), 'z');
    EXPECT_EQ(both.sbumpc(), 'z');
    EXPECT_EQ(text_of(both.vec()), "zbc");

    util::ivectorstream stream(chars("abc"));
    EXPECT_EQ(stream.get(), 'a');
    // A putback() that the buffer refuses sets badbit on the stream.
    stream.putback('q');
    EXPECT_TRUE(stream.bad());
}

TEST(VecStreamSeek, InputStream)
{
    util::ivectorstream stream(chars("abc"));
    EXPECT_EQ(stream.seekg(0, ios_base::end).tellg(), 3);
    EXPECT_EQ(stream.get(), EOF);
    stream.clear();
    EXPECT_FALSE(bool(stream.seekg(4)));
    // tellg() returns -1 while failbit is set, so the state is cleared before checking that the
    // refused seek left the position at 3. Moving back by 2 then reaches index 1, 'b'.
    stream.clear();
    EXPECT_EQ(stream.tellg(), 3);
    stream.seekg(-2, ios_base::cur);
    EXPECT_EQ(stream.get(), 'b');
}

TEST(VecStreamSeek, RefusalsChangeNothing)
{
    // One row per seek that must fail: the buffer's open mode, then the three arguments for
    // pubseekoff(). The field what labels the row in failure messages.
    struct refusal
    {
        char const *what;
        ios_base::openmode mode;
        std::streamoff off;
        ios_base::seekdir dir;
        ios_base::openmode which;
    };
    auto const in = ios_base::in, out = ios_base::out, both = in | out;
    refusal const refusals[] = {
        {"neither side", both, 0, ios_base::beg, ios_base::openmode()},
        {"both sides relative to cur", both, 0, ios_base::cur, both},
        {"both sides without in", out, 0, ios_base::beg, both},
        {"both sides without out", in, 0, ios_base::beg, both},
        {"get side without in", out, 0, ios_base::beg, in},
        {"put side without out", in, 0, ios_base::beg, out},
        {"negative target", both, -1, ios_base::beg, out},
        {"negative from end", both, -7, ios_base::end, in},
        {"get beyond the data end", both, 5, ios_base::beg, in},
        {"put beyond the put area", both, 1 << 20, ios_base::beg, out},
        {"append mode away from the end", both | ios_base::app, 1, ios_base::beg, out},
        {"offset overflowing from end", both, LLONG_MAX, ios_base::end, out},
        {"offset overflowing from cur", both, LLONG_MAX, ios_base::cur, in},
    };
    for (auto const &r : refusals)
    {
        // Each row gets a new buffer of four characters, so "negative from end" aims at 4 - 7 =
        // -3, and "get beyond the data end" at 5, one past the last valid position.
        buffer_type buffer(chars("abcd"), r.mode);
        // Put at 3 and get at 1 differ from each other and from 0, so an accidental move or reset
        // shows up. They also make the cur row overflow, as LLONG_MAX + 1 does not fit. In the
        // append row the seek to 3 is itself refused, which is why the positions are read back
        // below rather than assumed.
        if (r.mode & out)
            buffer.pubseekpos(3, ios_base::out);
        if (r.mode & in)
            buffer.pubseekpos(1, ios_base::in);
        std::streamoff const put = (r.mode & out) ? put_position(buffer) : -1;
        std::streamoff const get = (r.mode & in) ? get_position(buffer) : -1;

        EXPECT_EQ(std::streamoff(buffer.pubseekoff(r.off, r.dir, r.which)), -1) << r.what;
        if (r.mode & out)
        {
            EXPECT_EQ(put_position(buffer), put) << r.what;
        }
        if (r.mode & in)
        {
            EXPECT_EQ(get_position(buffer), get) << r.what;
        }
        EXPECT_EQ(text_of(buffer.vec()), "abcd") << r.what;
    }
}

TEST(VecStreamSeek, BothSidesMoveTogether)
{
    buffer_type buffer(chars("abcdef"));
    // Without a third argument pubseekoff() addresses both sides, which works from beg and end,
    // where both share one target.
    EXPECT_EQ(std::streamoff(buffer.pubseekoff(2, ios_base::beg)), 2);
    EXPECT_EQ(get_position(buffer), 2);
    EXPECT_EQ(put_position(buffer), 2);
    EXPECT_EQ(std::streamoff(buffer.pubseekoff(-1, ios_base::end)), 5);
    EXPECT_EQ(get_position(buffer), 5);
    EXPECT_EQ(put_position(buffer), 5);
    EXPECT_EQ(buffer.sgetc(), 'f');

    // a put-side seek raises the get end but leaves the get position alone
    buffer_type grown(chars("ab"));
    grown.pubseekoff(0, ios_base::end, ios_base::out);
    grown.sputn("cd", 2);
    EXPECT_EQ(std::streamoff(grown.pubseekoff(0, ios_base::beg, ios_base::out)), 0);
    EXPECT_EQ(get_position(grown), 0);
    std::string read;
    // The result is kept in an int so that EOF stays distinct from every character value.
    for (int c; (c = grown.sbumpc()) != EOF;)
        read.push_back(char(c));
    EXPECT_EQ(read, "abcd");
}

TEST(VecStreamSetters, ReplaceTheContent)
{
    util::vectorstream stream;
    stream << "old data";
    stream.seekg(3);
    vector_type const fresh = chars("new");
    // Replacing the content puts both positions back to 0, from 3 for reading and 8 for writing,
    // which is why 'N' then overwrites the first letter.
    stream.vec(fresh);
    EXPECT_EQ(text_of(stream.vec()), "new");
    EXPECT_EQ(stream.tellg(), 0);
    EXPECT_EQ(stream.tellp(), 0);
    stream << 'N';
    EXPECT_EQ(text_of(stream.vec()), "New");

    // the storage handed back to itself stays as it is
    stream.rdbuf()->vec(stream.rdbuf()->vec());
    EXPECT_EQ(text_of(stream.vec()), "New");

    vector_type moved = chars("moved");
    stream.vec(std::move(moved));
    EXPECT_TRUE(moved.empty());
    std::string word;
    stream >> word;
    EXPECT_EQ(word, "moved");

    util::ivectorstream input;
    input.vec(chars("42"));
    int number = 0;
    input >> number;
    EXPECT_EQ(number, 42);
}

TEST(VecStreamSwap, StateAndBuffersTrade)
{
    util::vectorstream a(chars("alpha"));
    util::vectorstream b(ios_base::out);
    a.seekg(2);
    a.fill('*');
    a.setf(ios_base::hex, ios_base::basefield);
    b << "beta";
    // Set by hand so that the swap has a differing state flag to carry over.
    b.setstate(ios_base::eofbit);

    a.swap(b);
    EXPECT_EQ(text_of(a.vec()), "beta");
    EXPECT_EQ(text_of(b.vec()), "alpha");
    EXPECT_TRUE(a.eof());
    EXPECT_FALSE(b.eof());
    EXPECT_EQ(b.fill(), '*');
    EXPECT_TRUE(b.flags() & ios_base::hex);
    // The get position travelled with the buffer: index 2 of "alpha" is 'p'.
    EXPECT_EQ(b.get(), 'p');
    // the open mode went along: a cannot read now, b can still write
    a.clear();
    EXPECT_EQ(a.get(), EOF);
    b.clear();
    b.seekp(0, ios_base::end);
    // The hex flag set on a now belongs to b, so 42 is written as 2a.
    b << 42;
    EXPECT_EQ(text_of(b.vec()), "alpha2a");

    util::ovectorstream o1, o2;
    o1 << "one";
    o2 << "two!";
    o1.swap(o2);
    // The put position came along too, at 4, so '?' lands after "two!" and not inside it.
    o1 << '?';
    EXPECT_EQ(text_of(o1.vec()), "two!?");
    EXPECT_EQ(text_of(o2.vec()), "one");
}

TEST(VecStreamWide, CountsInWideCharacters)
{
    util::wvectorstream stream;
    stream << L"w\u263Ade" << 12;
    // Positions count characters, not bytes: four from the literal plus the two digits of 12. The
    // symbol takes one place, so the seek to 1 below replaces it whole.
    EXPECT_EQ(stream.tellp(), 6);
    EXPECT_EQ(std::wstring(stream.vec().begin(), stream.vec().end()), L"w\u263Ade12");
    stream.seekp(1);
    stream << L'X';
    EXPECT_EQ(std::wstring(stream.vec().begin(), stream.vec().end()), L"wXde12");
    EXPECT_EQ(stream.get(), L'w');
    EXPECT_EQ(stream.get(), L'X');
    stream.seekg(0, ios_base::end);
    EXPECT_EQ(stream.get(), WEOF);

    util::wovectorstream output(std::vector<wchar_t>{L'a', L'b'}, ios_base::out | ios_base::ate);
    output << L'c';
    EXPECT_EQ(output.vec().size(), 3U);
}
