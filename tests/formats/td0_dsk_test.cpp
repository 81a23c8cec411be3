// Teledisk images: the LZHUF decoder in pieces, the flux-level loader's tracks and variants, and
// the legacy face's sector records.
#include "formats/td0_dsk.h"

#include "formats/flopimg_legacy.h"
#include "formattest.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <random>

using namespace zelk::test;

namespace
{

using fmt = floppy_image_format_t;

// A Teledisk file built record by record.
struct td0_builder
{
    // Left open to the tests, which write malformed records through it directly.
    byte_writer w;

    // The file header is 12 bytes, the part that stays unpacked in a compressed image. Bit 7 of
    // the eighth byte announces a comment block: a 10-byte head holding the text's length, then
    // the text. Checksums are written as zeros here and in the records below.
    td0_builder(char const *sign, int rate, int drive_type, int sides, bool comment = false)
    {
        w.text(sign).u8v(0).u8v(0).u8v(21).u8v(unsigned(rate)).u8v(unsigned(drive_type));
        w.u8v(comment ? 0x80 : 0).u8v(0).u8v(unsigned(sides)).le16(0);
        if (comment)
            w.le16(0).le16(5).fill(6).text("notes");
    }
    // A track header is 4 bytes. Its count must match the sector records that follow, and 0xff
    // would be taken for the end marker. Bit 7 of head marks an FM track.
    td0_builder &track(int count, int cylinder, int head)
    {
        w.u8v(unsigned(count)).u8v(unsigned(cylinder)).u8v(unsigned(head)).u8v(0);
        return *this;
    }
    // The size is a code: 128 << size bytes, so 0 is 128 and 2 is 512. With flag 0x10 the record
    // ends after these 6 bytes; otherwise a length word and a method byte must follow.
    td0_builder &id(int cylinder, int head, int sector, int size, int flags = 0)
    {
        w.u8v(unsigned(cylinder)).u8v(unsigned(head)).u8v(unsigned(sector)).u8v(unsigned(size)).u8v(unsigned(flags));
        w.u8v(0);
        return *this;
    }
    // Method 0 stores the sector as it is. The data should be 128, 256 or 512 bytes long, because
    // any length other than the first two gets size code 2. The length word counts the method byte
    // as well, 513 for 512 bytes, unless length_field overrides it.
    td0_builder &raw(int cylinder, int head, int sector, bytes const &data, int length_field = -1)
    {
        int const size = data.size() == 128 ? 0 : data.size() == 256 ? 1 : 2;
        id(cylinder, head, sector, size).w.le16(unsigned(length_field < 0 ? int(data.size()) + 1 : length_field));
        w.u8v(0).append(data);
        return *this;
    }
    // Method 1 repeats two-byte patterns. A group of count, first byte, second byte takes 4 bytes,
    // so one group gives a length word of 1 + 4 = 5.
    td0_builder &pattern(int cylinder, int head, int sector, int size, std::vector<std::array<int, 3>> const &pairs)
    {
        id(cylinder, head, sector, size).w.le16(unsigned(1 + 4 * pairs.size())).u8v(1);
        for (auto const &p : pairs)
            w.le16(unsigned(p[0])).u8v(unsigned(p[1])).u8v(unsigned(p[2]));
        return *this;
    }
    // Method 2 takes a list of blocks, which the caller encodes: type 0 with a length and
    // literals, or another type with a repeat count and a pattern.
    td0_builder &rle(int cylinder, int head, int sector, int size, bytes const &blocks)
    {
        id(cylinder, head, sector, size).w.le16(unsigned(1 + blocks.size())).u8v(2).append(blocks);
        return *this;
    }
    // The marker stands where a track's count would be, and three zeros fill up the 4-byte header.
    // It is appended to the builder itself, so this is to be called once, last.
    bytes end()
    {
        w.u8v(0xff).fill(3);
        return w.b;
    }
};

// The data of one sector read back from a track at a cell size.
bytes sector_back(floppy_image &image, int track, int head, int number, int cell_size)
{
    // The list is indexed by the number in the sector's ID, not by the order on the track. A
    // number past its end gives empty data.
    fmt::sector_list const sectors =
        fmt::extract_sectors_from_bitstream_mfm_pc(fmt::generate_bitstream_from_track(track, head, cell_size, &image));
    return std::size_t(number) < sectors.size() ? sectors[std::size_t(number)] : bytes();
}

// Packs the content with the lzhuf fixture through two files in tmp. A second call with the same
// folder overwrites both.
bytes lzhuf(temp_folder const &tmp, bytes const &content)
{
    write_bytes(tmp / "plain.bin", content);
    make_fixture("lzhuf", shell_quote(tmp / "plain.bin") + " " + shell_quote(tmp / "packed.bin"));
    return file_bytes(tmp / "packed.bin");
}

// Asks for piece bytes at a time until a call returns fewer, which marks the end of the input. The
// limit is tested before each call, so the result can pass it by up to piece - 1 bytes.
bytes decode_all(bytes const &packed, int piece, std::size_t limit = 1 << 20)
{
    auto io = util::ram_read(packed.data(), packed.size());
    td0dsk_t decoder(*io, 0);
    decoder.init_Decode();
    bytes out;
    bytes chunk(static_cast<std::size_t>(piece));
    while (out.size() < limit)
    {
        int const n = decoder.Decode(chunk.data(), piece);
        // Only the first n bytes belong to this call; the rest of the chunk is left from an
        // earlier one.
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        if (n < piece)
            break;
    }
    return out;
}

TEST(TelediskLzhuf, DecodesInPiecesOfAnyLength)
{
    temp_folder tmp;
    // The standard fixes this generator's sequence for a given seed, so the content is the same on
    // every run.
    std::mt19937 random(136);
    // Spaces first: the first symbols are matches from the ring's initial contents. A copy of 60
    // bytes from byte 0 lands across the 512-byte boundary.
    bytes content(40, ' ');
    // Three letters in random order repeat often enough to give matches. With the 40 spaces they
    // bring the content to 500 bytes, 12 short of the 512-byte boundary.
    for (int i = 0; i < 460; ++i)
        content.push_back(u8('a' + random() % 3));
    content.insert(content.end(), content.begin() + 40, content.begin() + 100);
    // Runs of 50 random bytes, which mostly stay literals, alternate with 47 bytes of a cycle of
    // seven, which become long matches.
    for (int i = 0; i < 4000; ++i)
        content.push_back(i % 97 < 50 ? u8(random()) : u8(i % 7));
    bytes const packed = lzhuf(tmp, content);
    ASSERT_LT(packed.size(), content.size());

    // The whole content is 40 + 460 + 60 + 4000 = 4560 bytes, so the last piece size takes it in
    // one call, while 1 and 7 break off inside matches that the next call must resume.
    for (int piece : {512, 1, 7, 4560})
    {
        bytes const out = decode_all(packed, piece);
        // More output than content is accepted and only the first part is compared. The assertion
        // also keeps that slice within the output.
        ASSERT_GE(out.size(), content.size()) << piece;
        EXPECT_EQ(content, bytes(out.begin(), out.begin() + long(content.size()))) << "pieces of " << piece;
    }

    // The input ending inside a symbol: what came before it.
    bytes cut(packed.begin(), packed.begin() + long(packed.size() / 2));
    bytes const partial = decode_all(cut, 512);
    ASSERT_GT(partial.size(), 100u);
    ASSERT_LT(partial.size(), content.size());
    EXPECT_EQ(bytes(content.begin(), content.begin() + long(partial.size())), partial);
    EXPECT_TRUE(decode_all(bytes(), 512).empty());
}

// The code the tree gives a symbol, written before each update, is what DecodeChar reads back,
// also after the tree has been rebuilt at the frequency ceiling (the benchmark's encoder).
TEST(TelediskLzhuf, CodesOfTheTreeDecodeToTheirSymbols)
{
    // The encoder only lends its tree, so an empty input is enough and StartHuff is called instead
    // of init_Decode.
    bytes none;
    auto none_io = util::ram_read(none.data(), 0);
    td0dsk_t encoder(*none_io, 0);
    encoder.StartHuff();
    std::mt19937 random(314);
    std::vector<int> symbols;
    bytes packed;
    u32 bits = 0;
    int count = 0;
    // Each update adds one to the root's frequency, so 40000 of them are sure to pass the ceiling
    // of 0x8000 and force a rebuild.
    for (int i = 0; i < 40000; ++i)
    {
        // Skewed towards a few symbols, so that the tree deepens and reorders.
        int const c = random() % 4 ? int(random() % 8) : int(random() % td0dsk_t::N_CHAR);
        symbols.push_back(c);
        int length = 0;
        // The code must be taken before the update below: the decoder reads a symbol with the tree
        // as it was and adjusts it afterwards, and the two trees have to stay equal.
        u32 const code = encoder.code_of(c, length);
        ASSERT_GT(length, 0);
        // Codes go out from their top bit. Old bits stay in the upper part of bits, and the cast
        // to u8 drops them.
        for (int b = length - 1; b >= 0; --b)
        {
            bits = bits << 1 | ((code >> b) & 1);
            if (++count == 8)
            {
                packed.push_back(u8(bits));
                bits = 0, count = 0;
            }
        }
        encoder.update(c);
    }
    // The last bits move to the top of their byte: 3 left over are shifted by 5. With none left
    // this adds a zero byte, which the loop below never gets to.
    packed.push_back(u8(bits << (8 - count)));

    auto io = util::ram_read(packed.data(), packed.size());
    td0dsk_t decoder(*io, 0);
    decoder.init_Decode();
    // One wrong symbol would put the two trees out of step and spoil the rest, so the first
    // mismatch ends the test.
    for (std::size_t i = 0; i < symbols.size(); ++i)
        ASSERT_EQ(symbols[i], decoder.DecodeChar()) << "symbol " << i;
}

// LZHUF decoded the plain way: one bit at a time, a linear search for each block leader, every
// byte through the ring. It judges the decoder's word-wide reads, four-at-a-time searches and
// chunked copies on arbitrary streams.
class plain_lzhuf
{
public:
    // Nodes 0 to R stand in order of frequency, the root R last. The leaves come first with
    // frequency 1, and nodes are joined in pairs: 0 and 1 get the first parent with frequency 2. A
    // link of T or more means the symbol link - T; below T it is the left of two neighbouring
    // children. The input is kept by reference and must outlive the object.
    explicit plain_lzhuf(bytes const &in) : m_in(in)
    {
        constexpr int N_CHAR = td0dsk_t::N_CHAR;
        for (int i = 0; i < N_CHAR; ++i)
            m_freq[i] = 1, m_son[i] = i + T, m_prnt[i + T] = i;
        for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j)
            m_freq[j] = m_freq[i] + m_freq[i + 1], m_son[j] = i, m_prnt[i] = m_prnt[i + 1] = j;
        // This guard ends the search in update at the root: no frequency passes 0x8000, so none
        // exceeds 0xffff.
        m_freq[T] = 0xffff;
        // Matches may reach back before the first output byte and then read these spaces. The last
        // F bytes of the ring, where output starts, stay zero.
        std::fill_n(m_ring, td0dsk_t::N - td0dsk_t::F, ' ');
    }

    bytes decode(std::size_t limit)
    {
        bytes out;
        int r = td0dsk_t::N - td0dsk_t::F;
        // Literals and copied bytes both pass through here, so the ring always holds the latest
        // output. The mask wraps the position at 4096.
        auto const put = [&](u8 c)
        {
            out.push_back(c);
            m_ring[r] = c;
            r = (r + 1) & 0xfff;
        };
        while (out.size() < limit)
        {
            // The code is walked down from the root: a 0 bit takes the left child, a 1 bit its
            // neighbour. Input that ends on the way returns what came before, with the tree
            // unchanged.
            int c = m_son[R];
            while (c < T)
            {
                int const b = bit();
                if (b < 0)
                    return out;
                c = m_son[c + b];
            }
            c -= T;
            // The tree is updated before the distance is read, as the distance has fixed codes
            // that do not depend on it.
            update(c);
            if (c < 256)
            {
                put(u8(c));
                continue;
            }
            // The distance: a byte whose leading bits say how many follow.
            if (m_bits_left() < 8)
                return out;
            // Eight bits are known to be left, so bit() cannot return -1 in this loop.
            int b = 0;
            for (int i = 0; i < 8; ++i)
                b = b << 1 | bit();
            // A group is the number of codes, the byte values that each code covers, and the
            // code's length. The six groups cover 32 + 48 + 64 + 48 + 48 + 16 = 256 values, so
            // every byte finds its group. The 64 codes give the upper six bits of the distance.
            static constexpr int groups[6][3] = {{1, 32, 3}, {3, 16, 4}, {8, 8, 5}, {12, 4, 6}, {24, 2, 7}, {16, 1, 8}};
            int first = 0, upper = 0, extra = 0;
            for (auto const &g : groups)
            {
                // Byte 70 passes the first group, which ends at 32, and falls into the second:
                // upper is 1 + (70 - 32) / 16 = 3, and a 4-bit code leaves 2 further bits to read.
                if (b < first + g[0] * g[1])
                {
                    upper += (b - first) / g[1];
                    extra = g[2] - 2;
                    break;
                }
                first += g[0] * g[1];
                upper += g[0];
            }
            // The byte already holds the first of the lower six bits. After 70, the bits 1 and 0
            // make low 282, whose lower six bits are 26, so the distance is 3 << 6 | 26 = 218.
            int low = b;
            for (int i = 0; i < extra; ++i)
            {
                int const next = bit();
                if (next < 0)
                    return out;
                low = low << 1 | next;
            }
            // Distance 0 is the byte just written, hence the - 1. The mask also brings a negative
            // start back into the ring.
            int from = (r - (upper << 6 | (low & 0x3f)) - 1) & 0xfff;
            // Symbol 256 is a match of 3 bytes. Copying byte by byte lets a match read its own
            // output: distance 0 repeats the last byte. The limit is tested here too, so the
            // result never passes it.
            for (int i = 0; i < c - 253 && out.size() < limit; ++i)
                put(m_ring[(from + i) & 0xfff]);
        }
        return out;
    }

private:
    static constexpr int T = td0dsk_t::T, R = td0dsk_t::R;

    // Cannot go below zero, as bit() stops at the end of the input.
    std::size_t m_bits_left() const { return m_in.size() * 8 - m_at; }
    // Bits come from the top of each byte. At the end of the input this returns -1 and leaves the
    // position alone.
    int bit()
    {
        if (m_at >= m_in.size() * 8)
            return -1;
        int const b = (m_in[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return b;
    }
    // Adds one to a symbol's frequency and to those of the nodes above it, moving nodes where
    // needed so that the frequencies stay in ascending order, on which the search below relies.
    void update(int c)
    {
        if (m_freq[R] == 0x8000)
            rebuild();
        // From the leaf up to the root, whose parent link is 0.
        for (c = m_prnt[c + T];; c = m_prnt[c])
        {
            int const k = ++m_freq[c];
            // The search finds the last node with a frequency below the new one. With 1, 1, 1, 2
            // and the first raised to 2, that is the third, and exchanging the two gives 1, 1, 2,
            // 2.
            int l = c;
            while (k > m_freq[l + 1])
                ++l;
            if (l != c)
            {
                std::swap(m_freq[c], m_freq[l]);
                // The subtrees change places but the parent links of the two positions stay, so
                // both sets of children must learn their new parent, and the climb goes on from l.
                int const i = m_son[c], j = m_son[l];
                m_son[c] = j, m_son[l] = i;
                relink(l), relink(c);
                c = l;
            }
            if (c == R)
                break;
        }
    }
    // An inner node's two children both point to it. A leaf has one entry, at its symbol + T;
    // writing the next one as well would overwrite another symbol's.
    void relink(int node)
    {
        m_prnt[m_son[node]] = node;
        if (m_son[node] < T)
            m_prnt[m_son[node] + 1] = node;
    }
    // Halves the leaves' frequencies and builds the tree anew, so that the root falls below the
    // ceiling.
    void rebuild()
    {
        std::vector<std::pair<int, int>> nodes; // (frequency, child link)
        // Leaves are taken in node order, and halving keeps that order. Rounding up keeps a
        // frequency of 1 at 1, so none becomes 0.
        for (int i = 0; i < T; ++i)
            if (m_son[i] >= T)
                nodes.emplace_back((m_freq[i] + 1) / 2, m_son[i]);
        // Joins the next two nodes and puts the parent behind all those of equal or lower
        // frequency: 1, 1, 1 becomes 1, 1, 1, 2 and then 1, 1, 1, 2, 3. The parent is at least as
        // frequent as its children and so lands after them, which keeps the child positions
        // already noted valid.
        for (std::size_t i = 0; nodes.size() < std::size_t(T); i += 2)
        {
            int const f = nodes[i].first + nodes[i + 1].first;
            auto at = nodes.begin();
            while (at != nodes.end() && at->first <= f)
                ++at;
            nodes.insert(at, {f, int(i)});
        }
        for (int i = 0; i < T; ++i)
        {
            m_freq[i] = nodes[std::size_t(i)].first;
            m_son[i] = nodes[std::size_t(i)].second;
        }
        // Parent links still describe the old tree until this pass sets them again.
        for (int i = 0; i < T; ++i)
            relink(i);
    }

    bytes const &m_in;
    std::size_t m_at = 0;
    int m_freq[T + 1] = {};
    // Below T this is the parent of a node; from T on, the leaf at which a symbol stands.
    int m_prnt[T + td0dsk_t::N_CHAR] = {};
    int m_son[T] = {};
    u8 m_ring[td0dsk_t::N] = {};
};

// Any bytes are an LZHUF stream: random ones give matches of every length and distance, copies
// overlapping their own output or wrapping the ring, and enough symbols for several rebuilds.
TEST(TelediskLzhuf, ArbitraryStreamsDecodeAsThePlainWayDoes)
{
    std::mt19937 random(29136);
    for (std::size_t size : {0, 1, 3, 200, 5000, 70000})
    {
        bytes in(size);
        for (auto &b : in)
            b = u8(random());
        // Streams that mostly pick literals and short codes as well, where runs of one byte arise.
        if (size == 5000)
            for (std::size_t i = 0; i < size; i += 3)
                in[i] = 0;
        // The shorter cut, 46666 bytes of 70000 for example, ends the input at another point,
        // which may be inside a code or a distance.
        for (std::size_t cut : {size, size * 2 / 3})
        {
            bytes const stream(in.begin(), in.begin() + long(cut));
            bytes const expected = plain_lzhuf(stream).decode(1 << 22);
            if (cut == 70000)
            {
                ASSERT_GT(expected.size(), 200000u) << "long enough to rebuild the tree";
            }
            // The largest piece equals the limit, so that run asks for everything in one call; the
            // others have to resume in the middle of matches.
            for (int piece : {1, 13, 512, 1 << 22})
            {
                bytes const out = decode_all(stream, piece, 1 << 22);
                ASSERT_EQ(expected.size(), out.size()) << size << " bytes cut to " << cut << ", pieces of " << piece;
                EXPECT_TRUE(expected == out) << size << " bytes cut to " << cut << ", pieces of " << piece;
            }
        }
    }
}

TEST(TelediskFormat, TrackLengthsFromTheRateAndTheDrive)
{
    // A row gives the cells of a whole revolution, with FM at half of MFM. Rates 0 and 1 agree,
    // and for rate 0 the 8-inch form factor alone lowers 100000 to 83332.
    struct row
    {
        int rate;
        u32 form_factor;
        int fm_cells;
        int mfm_cells;
    };
    bytes const sector(256, 0x11);
    for (row const &r :
         {row{0, floppy_image::FORM_5_25IN, 50000, 100000}, row{1, floppy_image::FORM_5_25IN, 50000, 100000},
          row{2, floppy_image::FORM_5_25IN, 83333, 166666}, row{0, floppy_image::FORM_8IN, 41666, 83332}})
    {
        td0_builder b("TD", r.rate, 1, 2);
        // Head 0x81 is side 1 with the FM bit set, so one file checks both encodings.
        b.track(1, 0, 0).raw(0, 0, 1, sector).track(1, 0, 0x81).raw(0, 1, 1, sector);
        floppy_image image(84, 2, r.form_factor);
        ASSERT_TRUE(load_bytes(FLOPPY_TD0_FORMAT, b.end(), image, r.form_factor)) << r.rate;
        EXPECT_TRUE(track_of_cells(image, 0, 0, u64(r.mfm_cells))) << "MFM at rate " << r.rate;
        EXPECT_TRUE(track_of_cells(image, 0, 1, u64(r.fm_cells))) << "FM at rate " << r.rate;
    }
}

TEST(TelediskFormat, VariantsFromTheDriveType)
{
    struct row
    {
        char const *what;
        int drive_type;
        int rate;
        int sides;
        int last_cylinder;
        bool loads;
        u32 variant;
    };
    std::vector<row> const rows = {
        {"type 4, high density, one side", 4, 2, 1, 0, false, 0},
        {"type 4, high density, two sides", 4, 2, 2, 0, true, floppy_image::DSHD},
        {"type 1, two sides, 80 cylinders", 1, 0, 2, 79, true, floppy_image::DSQD},
        {"type 1, two sides, 40 cylinders", 1, 0, 2, 39, true, floppy_image::DSDD},
        {"type 1, one side, 80 cylinders", 1, 0, 1, 79, true, floppy_image::SSQD},
        {"type 3, one side", 3, 0, 1, 0, true, floppy_image::SSQD},
        {"type 5 wants an 8-inch drive", 5, 0, 2, 0, false, 0},
    };
    for (row const &r : rows)
    {
        td0_builder b("TD", r.rate, r.drive_type, r.sides);
        // Track headers without sectors are enough here: the cylinder numbers tell 40 from 80
        // cylinders.
        b.track(0, 0, 0).track(0, r.last_cylinder, 0);
        floppy_image image(84, 2, floppy_image::FORM_5_25IN);
        EXPECT_EQ(r.loads, load_bytes(FLOPPY_TD0_FORMAT, b.end(), image, floppy_image::FORM_5_25IN)) << r.what;
        if (r.loads)
        {
            EXPECT_EQ(r.variant, image.get_variant()) << r.what;
        }
    }
}

TEST(TelediskFormat, SectorMethodsAndTheirPatterns)
{
    td0_builder b("TD", 0, 1, 2, true);
    b.track(3, 0, 0);
    // Ten repeats of two bytes fill 20 of the 256; the rest of the sector must read as zeros.
    b.pattern(0, 0, 1, 1, {{10, 0xe5, 0xf6}});
    // Type 3: an 8-byte pattern, twice; then literals cut at the sector's end.
    bytes blocks = {3, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 130};
    blocks.insert(blocks.end(), 130, 0x99);
    b.rle(0, 0, 2, 0, blocks);
    b.id(0, 0, 3, 2, 0x10);
    floppy_image image(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_TD0_FORMAT, b.end(), image, floppy_image::FORM_5_25IN));

    bytes expected(256, 0);
    for (int i = 0; i < 20; ++i)
        expected[std::size_t(i)] = i & 1 ? 0xf6 : 0xe5;
    EXPECT_EQ(expected, sector_back(image, 0, 0, 1, 2000));
    // The pattern gives 16 bytes, which leaves room for 112 of the 130 literals.
    bytes rle;
    for (int k = 0; k < 2; ++k)
        for (u8 v = 1; v <= 8; ++v)
            rle.push_back(v);
    rle.insert(rle.end(), 128 - 16, 0x99);
    EXPECT_EQ(rle, sector_back(image, 0, 0, 2, 2000));
    EXPECT_TRUE(sector_back(image, 0, 0, 3, 2000).empty()) << "flag 0x10: an ID without data";

    // An unknown method fails the load; sectors needing more than 65,536 bytes too.
    td0_builder bad("TD", 0, 1, 2);
    // Method 3 follows a length word of 5 that fits its data, so the method alone is at fault.
    bad.track(1, 0, 0).id(0, 0, 1, 1).w.le16(5).u8v(3).fill(4);
    floppy_image unknown(84, 2, floppy_image::FORM_5_25IN);
    EXPECT_FALSE(load_bytes(FLOPPY_TD0_FORMAT, bad.end(), unknown, floppy_image::FORM_5_25IN));
    td0_builder big("TD", 0, 1, 2);
    big.track(3, 0, 0);
    // Size code 8 is 32768 bytes. Two such sectors take exactly 65,536, so it needs the third to
    // pass the limit.
    for (int s = 1; s <= 3; ++s)
        big.pattern(0, 0, s, 8, {{1, 1, 1}});
    floppy_image too_big(84, 2, floppy_image::FORM_5_25IN);
    EXPECT_FALSE(load_bytes(FLOPPY_TD0_FORMAT, big.end(), too_big, floppy_image::FORM_5_25IN));
}

TEST(TelediskFormat, ContentEdgesAndAdvancedCompression)
{
    temp_folder tmp;
    bytes const sector(512, 0x5a);
    td0_builder plain("TD", 0, 1, 2, true);
    for (int c = 0; c < 3; ++c)
        plain.track(2, c, 0).raw(c, 0, 1, sector).raw(c, 0, 2, bytes(512, u8(c)));
    // Cylinder 90 does not fit the 84 of the image. It must cost a warning and not the load.
    plain.track(1, 90, 0).raw(90, 0, 1, sector);
    bytes const file = plain.end();

    output_capture capture;
    floppy_image image(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_TD0_FORMAT, file, image, floppy_image::FORM_5_25IN));
    EXPECT_EQ("td0: tracks outside the drive's geometry were skipped\n", capture.warnings());
    EXPECT_EQ(bytes(512, 2), sector_back(image, 2, 0, 2, 2000));

    // The same content packed: the same tracks.
    bytes packed(file.begin(), file.begin() + 12);
    packed[0] = 't';
    packed[1] = 'd';
    // The 12-byte header stays as it is, apart from the lower-case signature. The comment block is
    // packed together with the records.
    bytes const lz = lzhuf(tmp, bytes(file.begin() + 12, file.end()));
    packed.insert(packed.end(), lz.begin(), lz.end());
    floppy_image advanced(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_TD0_FORMAT, packed, advanced, floppy_image::FORM_5_25IN));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(image.get_buffer(c, 0), advanced.get_buffer(c, 0)) << c;

    // A record running past the content ends the image there; a first record that is the end
    // marker fails.
    bytes cut(file.begin(), file.begin() + 12 + 22 + 4 + 2 * (9 + 512) + 4 + 9 + 100);
    floppy_image partial(84, 2, floppy_image::FORM_5_25IN);
    ASSERT_TRUE(load_bytes(FLOPPY_TD0_FORMAT, cut, partial, floppy_image::FORM_5_25IN));
    // The cut falls inside the first sector of cylinder 1, so cylinder 0 is complete and cylinder
    // 1 is left without a track.
    EXPECT_FALSE(partial.get_buffer(0, 0).empty());
    EXPECT_TRUE(partial.get_buffer(1, 0).empty());
    floppy_image empty(84, 2, floppy_image::FORM_5_25IN);
    EXPECT_FALSE(load_bytes(FLOPPY_TD0_FORMAT, td0_builder("TD", 0, 1, 2).end(), empty, floppy_image::FORM_5_25IN));
    EXPECT_EQ(8, identify_bytes(FLOPPY_TD0_FORMAT, packed));
    // The two letters must have the same case.
    EXPECT_EQ(0, identify_bytes(FLOPPY_TD0_FORMAT, bytes{'T', 'd'}));
}

floppy_legacy_ptr open_legacy(bytes const &file)
{
    floppy_legacy_ptr image;
    // A failed expectation does not stop this helper, so callers check the pointer before using
    // it.
    EXPECT_EQ(FLOPERR_SUCCESS,
              floppy_open(owned_stream(file), "td0", &floppyoptions_default[1], FLOPPY_FLAGS_READONLY, image));
    return image;
}

TEST(TelediskLegacy, RecordsByPosition)
{
    td0_builder b("TD", 0, 1, 1);
    for (int c = 0; c < 80; ++c)
    {
        // Cylinder 3 holds nine sectors numbered 40 down to 32, filled with 0 to 8, so a record's
        // position, number and content can be told apart.
        b.track(c == 3 ? 9 : 1, c, 0);
        for (int s = 0; s < (c == 3 ? 9 : 1); ++s)
            b.raw(c, 0, 40 - s, bytes(128, u8(s)));
    }
    floppy_legacy_ptr image = open_legacy(b.end());
    ASSERT_TRUE(image);
    EXPECT_EQ(81, floppy_get_tracks_per_disk(image.get())) << "80 records and one";
    EXPECT_EQ(1, floppy_get_heads_per_disk(image.get()));

    int sector = -1;
    u32 length = 0;
    // Index 0 answers like index 1, the first record. Index 9 is then the last, number 40 - 8 =
    // 32, and index 10 finds nothing.
    for (int index : {0, 1})
    {
        ASSERT_EQ(FLOPERR_SUCCESS, floppy_get_indexed_sector_info(image.get(), 0, 3, index, nullptr, nullptr, &sector,
                                                                  &length, nullptr));
        EXPECT_EQ(40, sector) << index;
    }
    EXPECT_EQ(FLOPERR_SUCCESS,
              floppy_get_indexed_sector_info(image.get(), 0, 3, 9, nullptr, nullptr, &sector, &length, nullptr));
    EXPECT_EQ(32, sector);
    EXPECT_EQ(128u, length);
    EXPECT_EQ(FLOPERR_SEEK,
              floppy_get_indexed_sector_info(image.get(), 0, 3, 10, nullptr, nullptr, &sector, nullptr, nullptr));
    int count = 0;
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_get_sector_count(image.get(), 0, 3, &count));
    EXPECT_EQ(10, count) << "indexes 0 and 1 both answer";

    bytes data(128);
    // Sector 3 means the third record, which has number 38 and is filled with 2.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 3, 3, 0, data.data(), data.size()));
    EXPECT_EQ(bytes(128, 2), data) << "the third record, whatever its number";
    // Track 80 is within the 81 reported but has no record.
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 80, 1, 0, data.data(), data.size()));
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_write_sector(image.get(), 0, 3, 1, 0, data.data(), data.size(), 0));
}

TEST(TelediskLegacy, PatternsOfThisFace)
{
    td0_builder b("TD", 0, 1, 1);
    b.track(3, 0, 0);
    // Both groups give 64 * 2 = 128 bytes and together fill the sector.
    b.pattern(0, 0, 1, 1, {{64, 0xaa, 0x55}, {64, 0x00, 0xff}});
    // Two repeats of 6 bytes and 116 literals make exactly 128. The flux-level loader takes 8
    // bytes for the same type, so the two faces need separate data.
    bytes blocks = {3, 2, 1, 2, 3, 4, 5, 6, 0, 116};
    blocks.insert(blocks.end(), 116, 0x77);
    b.rle(0, 0, 2, 0, blocks);
    // A data-length field far beyond the record: the copy stops at the sector.
    b.raw(0, 0, 3, bytes(512, 0x31), 60000);
    floppy_legacy_ptr image = open_legacy(b.end());
    ASSERT_TRUE(image);

    bytes first(256);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 1, 0, first.data(), first.size()));
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(i < 128 ? (i & 1 ? 0x55 : 0xaa) : (i & 1 ? 0xff : 0x00), first[i]) << i;
    bytes second(128);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 2, 0, second.data(), second.size()));
    bytes rle = {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6};
    rle.insert(rle.end(), 116, 0x77);
    EXPECT_EQ(rle, second) << "type 3 repeats 6 bytes here";
    std::vector<u8> exact(512);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 3, 0, exact.data(), exact.size()));
    EXPECT_EQ(bytes(512, 0x31), exact);

    // Creating is not for this face.
    util::option_resolution params(floplgcy_option_guide);
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_create(owned_stream({}), &floppyoptions_default[1], &params, nullptr));
}

} // namespace
