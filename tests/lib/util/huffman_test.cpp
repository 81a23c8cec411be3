// The length-limited canonical Huffman coder, its two stored tree forms and the bit streams.
#include "lib/util/huffman.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

// Packs a string of '0' and '1' into bytes, zero-padded.
std::vector<std::uint8_t> bits_to_bytes(std::string const &bits)
{
    std::vector<std::uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] |= std::uint8_t(0x80 >> (i % 8));
    return bytes;
}

// The fields of a run-length tree as written, read back one width at a time.
std::vector<std::uint32_t> fields(std::vector<std::uint8_t> const &bytes, std::uint32_t length, int width)
{
    bitstream_in in(bytes.data(), length);
    std::vector<std::uint32_t> result;
    for (std::uint32_t i = 0; i < length * 8 / std::uint32_t(width); ++i)
        result.push_back(in.read_bits(width));
    return result;
}

TEST(HuffmanBitstream, ReadsZerosPastTheEndAndCountsWhatItConsumed)
{
    std::uint8_t const data[2] = {0xab, 0xcd};
    bitstream_in in(data, 2);
    EXPECT_EQ(in.read_bits(8), 0xabu);
    EXPECT_FALSE(in.overflowed());
    EXPECT_EQ(in.flush(), 1u); // the bytes loaded ahead are given back
    EXPECT_EQ(in.read_bits(16), 0xcd00u);
    EXPECT_TRUE(in.overflowed());
    EXPECT_EQ(in.peek_bits(0), 0u);

    // Writes past the end are dropped and counted.
    std::uint8_t out[3] = {0, 0, 0x5a};
    bitstream_out writer(out, 2);
    writer.write_bits(0x1ff, 9);
    writer.write_bits(0x3ffff, 18);
    EXPECT_EQ(writer.flush(), 4u);
    EXPECT_TRUE(writer.overflowed());
    EXPECT_EQ(out[0], 0xff);
    EXPECT_EQ(out[1], 0xff);
    EXPECT_EQ(out[2], 0x5a);
}

TEST(HuffmanTree, ALengthAboveTwentyFourIsRefused)
{
    EXPECT_THROW(huffman_context_base(4, 25, nullptr, nullptr, nullptr), huffman_error);
}

TEST(HuffmanTree, NaturalLengthsStayAndSkewedOnesAreFlattened)
{
    // Counts 1, 1, 2, 4 fit in 8 bits as they are: 3, 3, 2, 1.
    huffman_sized_encoder<4, 8> small;
    small.clear_histogram();
    for (std::uint32_t symbol : {0u, 1u, 2u, 2u, 3u, 3u, 3u, 3u})
        small.add_to_histogram(symbol);
    ASSERT_EQ(small.compute_tree_from_histo(), huffman_error::none);
    EXPECT_EQ(small.node(0).length, 3);
    EXPECT_EQ(small.node(1).length, 3);
    EXPECT_EQ(small.node(2).length, 2);
    EXPECT_EQ(small.node(3).length, 1);
    // Longer codes are the smaller numbers: 000, 001, 01, 1.
    EXPECT_EQ(small.node(0).code, 0u);
    EXPECT_EQ(small.node(1).code, 1u);
    EXPECT_EQ(small.node(2).code, 1u);
    EXPECT_EQ(small.node(3).code, 1u);

    // Fibonacci counts would give a 19-bit code; at most 8 bits are allowed.
    huffman_sized_encoder<20, 8> skewed;
    skewed.clear_histogram();
    std::uint32_t a = 1, b = 1;
    for (std::uint32_t symbol = 0; symbol < 20; ++symbol)
    {
        for (std::uint32_t i = 0; i < a; ++i)
            skewed.add_to_histogram(symbol);
        std::uint32_t const next = a + b;
        a = b;
        b = next;
    }
    ASSERT_EQ(skewed.build_tree(17710, 17710), 19);
    ASSERT_EQ(skewed.compute_tree_from_histo(), huffman_error::none);
    int longest = 0;
    for (std::uint32_t symbol = 0; symbol < 20; ++symbol)
        longest = std::max<int>(longest, skewed.node(symbol).length);
    EXPECT_EQ(longest, 8);
}

TEST(HuffmanTree, RunLengthFormFields)
{
    std::vector<std::uint8_t> buffer(16);
    {
        // A run of two length-1 codes is two escaped pairs, never a repeat.
        bitstream_out out(buffer.data(), 16);
        huffman_context_base::write_rle_tree_bits(out, 1, 2, 5);
        std::uint32_t const length = out.flush();
        EXPECT_EQ(fields(buffer, length, 5), (std::vector<std::uint32_t>{1, 1, 1, 1}));
    }
    {
        // 40 zeros with 5-bit fields: 1, 0, 31 covers 34, then 1, 0, 3 covers 6.
        std::fill(buffer.begin(), buffer.end(), 0);
        bitstream_out out(buffer.data(), 16);
        huffman_context_base::write_rle_tree_bits(out, 0, 40, 5);
        std::uint32_t const length = out.flush();
        EXPECT_EQ(fields(buffer, 4, 5), (std::vector<std::uint32_t>{1, 0, 31, 1, 0, 3}));
        EXPECT_EQ(length, 4u);
    }
}

TEST(HuffmanTree, StoredTreeErrors)
{
    struct
    {
        char const *name;
        std::vector<std::uint32_t> fields; // 4-bit fields of a 3-code, 8-bit tree
        huffman_error expected;
    } const cases[] = {
        {"three codes of length 1", {1, 1, 1, 1, 1, 1}, huffman_error::internal_inconsistency},
        {"a single code of length 1", {1, 1, 0, 0}, huffman_error::none},
        {"a run past the last code", {1, 5, 3}, huffman_error::invalid_data},
        {"a length above the maximum", {9, 1, 1, 0}, huffman_error::internal_inconsistency},
        {"fields cut short", {}, huffman_error::input_buffer_too_small},
    };
    for (auto const &c : cases)
    {
        std::vector<std::uint8_t> bytes(8, 0);
        bitstream_out out(bytes.data(), 8);
        for (std::uint32_t field : c.fields)
            out.write_bits(field, 4);
        std::uint32_t const length = out.flush();
        huffman_sized_decoder<3, 8> decoder;
        bitstream_in in(bytes.data(), length);
        EXPECT_EQ(decoder.import_tree_rle(in), c.expected) << c.name;
    }
}

TEST(HuffmanTree, UncoveredLookupEntriesDecodeSymbolZeroAtFullLength)
{
    // A complete tree first, then one that leaves half the code space unused: no entry of the
    // first may survive.
    huffman_sized_decoder<3, 8> decoder;
    for (std::vector<std::uint32_t> const &tree :
         {std::vector<std::uint32_t>{1, 1, 2, 2}, std::vector<std::uint32_t>{0, 0, 1, 1}})
    {
        std::vector<std::uint8_t> bytes(8, 0);
        bitstream_out out(bytes.data(), 8);
        for (std::uint32_t field : tree)
            out.write_bits(field, 4);
        bitstream_in in(bytes.data(), out.flush());
        ASSERT_EQ(decoder.import_tree_rle(in), huffman_error::none);
    }
    // Symbol 2's code is 0; every entry starting with 1 is the filler: symbol 0, length 8.
    for (std::uint32_t index = 0x80; index < 0x100; ++index)
        ASSERT_EQ(decoder.lookup_table()[index], (0 << 5) | 8) << index;
    EXPECT_EQ(decoder.lookup_table()[0x00], (2 << 5) | 1);

    // Corrupt data still consume bits.
    std::uint8_t const ones[2] = {0xff, 0xff};
    bitstream_in in(ones, 2);
    EXPECT_EQ(decoder.decode_symbol(in), 0u);
    EXPECT_EQ(decoder.decode_symbol(in), 0u);
    EXPECT_FALSE(in.overflowed());
    EXPECT_EQ(in.flush(), 2u);
}

TEST(HuffmanTree, HuffmanCodedFormWithTheExtendedRepeat)
{
    // Length 1, then 255 times 0: tokens 2, 1 and a 0 carrying 252, past 7, so 7 and then 245
    // in the 8 bits that N = 256 gives. The small code has token 0 = "1", 1 = "00", 2 = "01".
    huffman_sized_encoder<256, 16> encoder;
    encoder.node(0).length = 1;
    for (std::uint32_t symbol = 1; symbol < 256; ++symbol)
        encoder.node(symbol).length = 0;
    std::vector<std::uint8_t> bytes(32, 0);
    bitstream_out out(bytes.data(), 32);
    ASSERT_EQ(encoder.export_tree_huffman(out), huffman_error::none);
    std::uint32_t const length = out.flush();

    std::string const expected =
        std::string("001") + "000" + "010" + "010" + "111" + "01" + "00" + "1" + "111" + "11110101";
    std::vector<std::uint8_t> const expected_bytes = bits_to_bytes(expected);
    ASSERT_EQ(length, expected_bytes.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length), expected_bytes);

    huffman_sized_decoder<256, 16> decoder;
    bitstream_in in(bytes.data(), length);
    ASSERT_EQ(decoder.import_tree_huffman(in), huffman_error::none);
    EXPECT_EQ(decoder.node(0).length, 1);
    for (std::uint32_t symbol = 1; symbol < 256; ++symbol)
        ASSERT_EQ(decoder.node(symbol).length, 0);
}

TEST(Huffman8bit, BlocksRoundTrip)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> text(5000);
    for (auto &b : text)
        b = std::uint8_t('a' + random() % 7 + (random() % 50 == 0 ? 30 : 0));
    struct
    {
        char const *name;
        std::vector<std::uint8_t> data;
    } const cases[] = {
        {"identical bytes", std::vector<std::uint8_t>(1000, 'A')},
        {"empty", {}},
        {"text", text},
    };
    for (auto const &c : cases)
    {
        huffman_8bit_encoder encoder;
        std::vector<std::uint8_t> packed(c.data.size() + 512);
        std::uint32_t complen = 0;
        ASSERT_EQ(encoder.encode(c.data.data(), std::uint32_t(c.data.size()), packed.data(),
                                 std::uint32_t(packed.size()), complen),
                  huffman_error::none)
            << c.name;
        huffman_8bit_decoder decoder;
        std::vector<std::uint8_t> unpacked(c.data.size());
        ASSERT_EQ(decoder.decode(packed.data(), complen, unpacked.data(), std::uint32_t(unpacked.size())),
                  huffman_error::none)
            << c.name;
        EXPECT_EQ(unpacked, c.data) << c.name;
        if (c.data.size() == 1000)
        {
            // One code of length 1, "0": a few tree bytes, then one bit per byte.
            EXPECT_EQ(encoder.node('A').length, 1);
            EXPECT_EQ(encoder.node('A').code, 0u);
            EXPECT_LT(complen, 125u + 8u);
        }
    }

    // An output too small for the codes: the full length is still reported.
    huffman_8bit_encoder encoder;
    std::vector<std::uint8_t> packed(100);
    std::uint32_t complen = 0;
    EXPECT_EQ(encoder.encode(text.data(), std::uint32_t(text.size()), packed.data(), 100, complen),
              huffman_error::output_buffer_too_small);
    EXPECT_GT(complen, 100u);
    // A truncated block decodes to the end and says so.
    huffman_8bit_encoder again;
    packed.resize(text.size());
    ASSERT_EQ(
        again.encode(text.data(), std::uint32_t(text.size()), packed.data(), std::uint32_t(packed.size()), complen),
        huffman_error::none);
    huffman_8bit_decoder decoder;
    std::vector<std::uint8_t> unpacked(text.size());
    EXPECT_EQ(decoder.decode(packed.data(), complen / 2, unpacked.data(), std::uint32_t(unpacked.size())),
              huffman_error::input_buffer_too_small);
}

} // namespace
