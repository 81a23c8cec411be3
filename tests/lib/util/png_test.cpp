// PNG reading and writing, MNG capture. Fixtures come from a python encoder written from the PNG
// standard (tests/tools/png_make.py) and from ffmpeg; what we write is judged by a python chunk
// walker (tests/tools/png_inspect.py), ffmpeg's decoder, pngcheck, PIL and ImageMagick.
#include "lib/util/png.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Folder of the python helpers; callers append a script name directly, so the trailing slash is
// needed.
std::string const k_tools = std::string(ZELK_SOURCE_DIR) + "/tests/tools/";

// Writes the most significant byte first, as PNG stores its integers. The braces build the string
// from a list of chars, so zero bytes stay in it: be32(13) gives 00 00 00 0D.
std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Lays out one PNG chunk as length, type, data and CRC. The CRC covers type and data but not the
// length, and the length counts the data alone, so an empty IEND has length 0 yet still takes 12
// bytes.
std::string chunk(std::string const &type, std::string const &data)
{
    std::string const body = type + data;
    auto const crc = std::uint32_t(crc32(0, reinterpret_cast<Bytef const *>(body.data()), uInt(body.size())));
    return be32(std::uint32_t(data.size())) + body + be32(crc);
}

std::string const k_signature("\x89PNG\r\n\x1a\n", 8);

// Builds the 13 data bytes of IHDR: two 32-bit sizes and five single bytes, of which compression
// and filter method are fixed at 0. Nothing is checked here, so a test can ask for depth 255 or
// interlace 2 and still get a valid CRC.
std::string ihdr(std::uint32_t w, std::uint32_t h, int depth, int type, int interlace = 0)
{
    return chunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(type), 0, 0, char(interlace)});
}

// Compresses raw scanlines into a zlib stream for IDAT. The caller supplies the filter byte in
// front of each row, so a 1x1 grey image is two bytes.
std::string deflated(std::string const &raw)
{
    // compressBound gives the worst-case size, so compress2 cannot run out of room; compress2 then
    // replaces size by the length really used, and the string is cut to that.
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<Bytef const *>(raw.data()),
              uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

// Adds the signature in front and IEND behind, and keeps the chunks in the order given, valid or
// not. Cases that need a missing IEND or a broken signature join the pieces by hand instead.
std::string png_of(std::vector<std::string> const &chunks)
{
    std::string out = k_signature;
    for (auto const &c : chunks)
        out += c;
    return out + chunk("IEND", "");
}

std::error_condition read_png(std::string const &bytes, util::png_info &info)
{
    auto stream = util::ram_read(bytes.data(), bytes.size());
    return info.read_file(*stream);
}

// True when no buffer, text or header field is left; EdgeCases expects this state after a failed
// read.
bool is_empty(util::png_info const &info)
{
    return !info.image && !info.palette && !info.transparency && info.texts.empty() && !info.width && !info.height &&
           !info.bit_depth && !info.color_type && !info.palette_entries;
}

// The argument string goes to a shell as it is, so callers pass paths through shell_quote. A
// failing script records a non-fatal failure and its output is still returned, so the caller's own
// checks run as well.
std::string python(std::string const &args)
{
    command_result const result = run_command(std::string(ZELK_PYTHON3) + " " + args);
    EXPECT_EQ(result.status, 0) << args << "\n" << result.out;
    return result.out;
}

// Judges by the exit status of a bare import, with the traceback discarded.
bool have_python_module(char const *module)
{
    return run_command(std::string(ZELK_PYTHON3) + " -c 'import " + module + "' 2>/dev/null").status == 0;
}

// Records a failure under CI=true when the module is missing, a skip otherwise.
#define ZELK_REQUIRE_PYTHON_MODULE(module)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!have_python_module(module))                                                                               \
        {                                                                                                              \
            if (running_under_ci())                                                                                    \
                FAIL() << "python3 module " module " is missing (scripts/install-deps installs it)";                   \
            GTEST_SKIP() << "python3 module " module " is missing";                                                    \
        }                                                                                                              \
    } while (0)

// ffmpeg's own decoding as 32-bit words 0xAARRGGBB.
std::vector<std::uint32_t> ffmpeg_argb(std::string const &path)
{
    // The byte order B, G, R, A read as a little-endian 32-bit word gives 0xAARRGGBB: the bytes 10
    // 20 30 FF become 0xFF302010. On a big-endian host the memcpy below would not give that order.
    command_result const result =
        run_command("ffmpeg -v error -i " + shell_quote(path) + " -f rawvideo -pix_fmt bgra - ");
    EXPECT_EQ(result.status, 0);
    std::vector<std::uint32_t> words(result.out.size() / 4);
    std::memcpy(words.data(), result.out.data(), words.size() * 4);
    return words;
}

// Lists the pixels row by row from the top left, the same order as the raw frames of ffmpeg and
// the .argb files. Going through pix(y, x), row first, keeps any padding at the end of a bitmap
// row out of the result.
std::vector<std::uint32_t> pixels_of(bitmap_argb32 const &bitmap)
{
    std::vector<std::uint32_t> words;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            words.push_back(*bitmap.pix(y, x));
    return words;
}

// Gives each test a temporary folder and the helpers that write into it. The folder and tmp are
// public because read_manifest_fixtures, a free function, reaches them through a reference to the
// fixture.
class Png : public TempDirTest
{
public:
    std::string folder() const { return m_tmp.str(); }
    using TempDirTest::tmp;

protected:
    // Writes through a host file opened for update, so the IDAT length is patched by seeking.
    template <typename Write> void write_with(std::string const &path, Write &&write)
    {
        // Mode "w+b" empties an existing file and allows both reading and seeking back. The ASSERT
        // macros return from the function they stand in, which is why this helper returns void and
        // hands its result over through the file.
        std::FILE *const file = std::fopen(path.c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        auto stream = util::stdio_read_write(file);
        ASSERT_TRUE(stream);
        // The callback borrows the stream for this call. The stream goes out of scope when the
        // helper returns, and callers open the path again only after that.
        write(*stream);
    }

    // Writes one bitmap and returns the path even when writing failed, because the check inside is
    // non-fatal. The defaults suit direct-colour bitmaps without text chunks; an indexed bitmap
    // needs the palette and its length.
    std::string write_png(std::string const &name, bitmap_t const &bitmap, int palette_length = 0,
                          rgb_t const *palette = nullptr, util::png_info *info = nullptr)
    {
        std::string const path = tmp(name);
        write_with(path, [&](util::random_write &stream)
                   { EXPECT_FALSE(util::png_write_bitmap(stream, info, bitmap, palette_length, palette)); });
        return path;
    }
};

// -- reading --------------------------------------------------------------------------------

// Reads every fixture a maker of tests/tools lists in its manifest (NAME WIDTH HEIGHT HASALPHA)
// and compares with the ARGB words beside it. Returns the count.
int read_manifest_fixtures(Png &test, char const *maker, bool with_comment)
{
    // The maker fills the test's folder with the images, their expected words and manifest.txt, so
    // it has to run before the manifest is opened.
    python(shell_quote(k_tools + maker) + " " + shell_quote(test.folder()));
    std::ifstream manifest(test.tmp("manifest.txt"));
    std::string line;
    int cases = 0;
    // A missing or empty manifest ends the loop at once with a count of 0. The callers compare the
    // count with an exact number, so a maker that produced nothing cannot pass unnoticed.
    while (std::getline(manifest, line))
    {
        std::istringstream fields(line);
        std::string name;
        std::uint32_t width, height;
        int alpha;
        fields >> name >> width >> height >> alpha;
        SCOPED_TRACE(name);
        // The expected pixels are raw 32-bit words, copied below without conversion, so the file
        // must hold them in the byte order of the host.
        std::string const expected = read_file(test.tmp(name + ".argb"));

        util::png_info info;
        EXPECT_FALSE(read_png(read_file(test.tmp(name + ".png")), info));
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        if (with_comment)
        {
            EXPECT_EQ(info.texts.size(), 1u);
            if (!info.texts.empty())
            {
                EXPECT_EQ(info.texts.front().first, "Comment");
                EXPECT_EQ(info.texts.front().second, "caf\xc3\xa9"); // Latin-1 é as UTF-8
            }
        }
        // Samples below 8 bits are packed several to a byte; they are spread to one byte each
        // before the copy to a bitmap.
        EXPECT_FALSE(info.expand_buffer_8bit());
        bitmap_argb32 bitmap;
        // Starts at the opposite of the expected answer, so the check below passes only if
        // copy_to_bitmap really sets the flag.
        bool hasalpha = !alpha;
        EXPECT_FALSE(info.copy_to_bitmap(bitmap, hasalpha));
        EXPECT_EQ(hasalpha, bool(alpha));
        std::vector<std::uint32_t> want(expected.size() / 4);
        std::memcpy(want.data(), expected.data(), expected.size());
        EXPECT_EQ(pixels_of(bitmap), want);
        ++cases;
    }
    return cases;
}

TEST_F(Png, ReadsEveryTypeDepthAndInterlaceOfTheIndependentEncoder)
{
    // The count must be changed together with the list of images in png_make.py. Each of these
    // images is expected to carry exactly one text, the comment with a non-ASCII letter.
    EXPECT_EQ(read_manifest_fixtures(*this, "png_make.py", true), 41);
}

// pypng's files as its asDirect decodes them, PIL's 8-bit files as PIL decodes them.
TEST_F(Png, ReadsPypngAndPilFilesAsTheyDecodeThem)
{
    ZELK_REQUIRE_PYTHON_MODULE("png");
    ZELK_REQUIRE_PYTHON_MODULE("PIL");
    // These encoders are not asked for a comment, so the texts go unchecked. The module checks
    // above come first because the makers cannot run without them.
    EXPECT_EQ(read_manifest_fixtures(*this, "png_judge_make.py", false), 18);
}

// ffmpeg's encoder with every filter type, decoded by us and by ffmpeg itself.
TEST_F(Png, ReadsFfmpegFilesAsFfmpegDecodesThem)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    // Covers colour with and without alpha, grey with and without alpha, a palette, and one bit
    // per pixel.
    for (char const *format : {"rgba", "rgb24", "gray", "ya8", "pal8", "monob"})
    {
        SCOPED_TRACE(format);
        std::string const path = tmp(std::string(format) + ".png");
        // "-pred mixed" lets the encoder choose a filter per row. The width of 61 is odd on
        // purpose for the packed format: 61 pixels at one bit take 8 bytes, with the last 3 bits
        // unused.
        ASSERT_EQ(run_command("ffmpeg -v error -f lavfi -i testsrc2=size=61x37 -frames:v 1 -pred mixed -pix_fmt " +
                              std::string(format) + " -y " + shell_quote(path))
                      .status,
                  0);
        // The strings returned by read_file die at the end of this statement, while the stream is
        // read in the next ones, so it must not depend on their memory.
        auto stream = util::ram_read_copy(read_file(path).data(), read_file(path).size());
        bitmap_argb32 bitmap;
        ASSERT_FALSE(util::png_read_bitmap(*stream, bitmap));
        EXPECT_EQ(pixels_of(bitmap), ffmpeg_argb(path));
    }
}

TEST_F(Png, EdgeCases)
{
    // One row of a 1x1 image at 8 bits: filter byte 0 and one black sample. The length is spelled
    // out because a plain literal would end at its first zero byte.
    std::string const grey1x1 = deflated(std::string("\0\0", 2));
    std::string const bad_crc = [&]
    {
        std::string png = png_of({ihdr(1, 1, 8, 0), chunk("IDAT", grey1x1)});
        // The CRC follows 8 bytes of signature, 8 of length and type, and 13 of data, so its first
        // byte is at offset 29. Flipping one bit there leaves the rest of the file intact.
        png[8 + 8 + 13] ^= 1; // IHDR's CRC
        return png;
    }();
    // A default-constructed result stands for success, which is what the {} entries in the table
    // mean.
    struct edge
    {
        char const *what;
        std::string bytes;
        std::error_condition result;
    };
    // The 768-byte PLTE holds 256 entries where 4 bits can address 16. A tRNS ahead of IHDR meets
    // colour type 0, grey, which needs 2 bytes. 2^31 x 2^31 pixels of 8 bytes make 2^65 bytes,
    // more than 64 bits can count; 8192 x 8192 with 4 channels of 255 bits needs about 8.6e9
    // bytes. A lower-case first letter marks a chunk as ancillary, so zzZz is passed over and ZZZZ
    // is an error. Length 0xFFFFFFF0 exceeds PNG's limit of 2^31 - 1 and is corrupt; length 1000
    // with 3 bytes behind it is truncated.
    edge const cases[] = {
        {"five bytes", k_signature.substr(0, 5), util::png_error::file_truncated},
        {"other signature", std::string("\x89PNG\r\n\x1a\x0b", 8) + chunk("IEND", ""), util::png_error::bad_signature},
        {"bad CRC", bad_crc, util::png_error::file_corrupt},
        {"768-byte PLTE at 4 bits", png_of({ihdr(1, 1, 4, 3), chunk("PLTE", std::string(768, '\1'))}),
         util::png_error::file_corrupt},
        {"PLTE not a multiple of 3", png_of({ihdr(1, 1, 8, 3), chunk("PLTE", std::string(4, '\1'))}),
         util::png_error::file_corrupt},
        {"palette image without PLTE", png_of({ihdr(1, 1, 8, 3), chunk("IDAT", grey1x1)}),
         util::png_error::file_corrupt},
        {"grey tRNS of 1 byte", png_of({ihdr(1, 1, 8, 0), chunk("tRNS", "x")}), util::png_error::file_corrupt},
        {"RGB tRNS of 5 bytes", png_of({ihdr(1, 1, 8, 2), chunk("tRNS", "12345")}), util::png_error::file_corrupt},
        {"tRNS before IHDR judged as grey", png_of({chunk("tRNS", "x"), ihdr(1, 1, 8, 3)}),
         util::png_error::file_corrupt},
        {"short IHDR", png_of({chunk("IHDR", std::string(12, '\1'))}), util::png_error::file_corrupt},
        {"ancillary unknown chunk", png_of({ihdr(1, 1, 8, 0), chunk("zzZz", "abc"), chunk("IDAT", grey1x1)}), {}},
        {"critical unknown chunk", png_of({ihdr(1, 1, 8, 0), chunk("ZZZZ", "abc"), chunk("IDAT", grey1x1)}),
         util::png_error::unknown_chunk},
        {"filter byte 5", png_of({ihdr(1, 1, 8, 0), chunk("IDAT", deflated(std::string("\5\0", 2)))}),
         util::png_error::unknown_filter},
        {"colour type 5", png_of({ihdr(1, 1, 8, 5)}), util::png_error::unsupported_format},
        {"interlace 2", png_of({ihdr(1, 1, 8, 0, 2)}), util::png_error::unsupported_format},
        {"bit depth 0", png_of({ihdr(1, 1, 0, 0)}), util::png_error::unsupported_format},
        {"IHDR 2^31 x 2^31", png_of({ihdr(0x80000000u, 0x80000000u, 16, 6)}), util::png_error::unsupported_format},
        {"layout above 2^30 bytes", png_of({ihdr(8192, 8192, 255, 6)}), util::png_error::unsupported_format},
        {"chunk length 0xFFFFFFF0", k_signature + be32(0xfffffff0u) + "IDAT" + "abc", util::png_error::file_corrupt},
        {"chunk data cut short", k_signature + be32(1000) + "IDAT" + "abc", util::png_error::file_truncated},
        {"no IEND", k_signature + ihdr(1, 1, 8, 0), util::png_error::file_truncated},
        {"garbage in IDAT", png_of({ihdr(1, 1, 8, 0), chunk("IDAT", "not zlib")}), util::png_error::decompress_error},
        {"stream longer than the image", png_of({ihdr(1, 1, 8, 0), chunk("IDAT", deflated(std::string(50, '\0')))}),
         util::png_error::decompress_error},
        {"data after the stream's end", png_of({ihdr(1, 1, 8, 0), chunk("IDAT", grey1x1 + "trailing")}), {}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        util::png_info info;
        // Leaves something from an earlier use in the object, so a failing read must also clear
        // old texts to pass is_empty.
        info.texts.emplace_back("stale", "stale");
        EXPECT_EQ(read_png(c.bytes, info), c.result);
        // An error_condition is true when it holds an error. A failed read has to leave nothing
        // half-filled, a successful one has to leave an image buffer.
        if (c.result)
        {
            EXPECT_TRUE(is_empty(info));
        }
        else
        {
            EXPECT_TRUE(info.image);
        }
    }
    EXPECT_EQ(make_error_condition(util::png_error::file_truncated).message(), "Image file truncated");
    // The number 9 has no message of its own and gets the general one.
    EXPECT_EQ(util::png_category().message(9), "Unknown error");
    EXPECT_STREQ(util::png_category().name(), "png");
}

TEST_F(Png, PixelCases)
{
    // Each case is a whole file and the words it decodes to. An empty argb list marks the case
    // whose exact pixels are not fixed; the loop then looks at the last pixel instead.
    struct pixel_case
    {
        char const *what;
        std::string bytes;
        std::vector<std::uint32_t> argb;
        bool hasalpha;
    };
    // Byte A0 is 1010 0000, so the 1-bit row reads white, black, white. Grey samples are widened
    // by repeating their bits: 2 of 2 bits (10) becomes AA, 9 of 4 bits becomes 99. A keyed pixel
    // loses its alpha but keeps its colour, 0x00808080. Palette entries past the end of tRNS stay
    // opaque, as the third one here. The interlaced row arrives pass by pass: 11 for column 0, 22
    // for column 2, then 33 for column 1, which reads 11 33 22 from left to right.
    pixel_case const cases[] = {
        {"1-bit width 3, bits 7 6 5",
         png_of({ihdr(3, 1, 1, 0), chunk("IDAT", deflated(std::string("\0\xa0", 2)))}),
         {0xffffffff, 0xff000000, 0xffffffff},
         false},
        {"16-bit RGB takes the high bytes",
         png_of({ihdr(1, 1, 16, 2), chunk("IDAT", deflated(std::string("\0\x12\x34\x56\x78\x9a\xbc", 7)))}),
         {0xff12569a},
         false},
        {"grey key 00 80",
         png_of({ihdr(2, 1, 8, 0), chunk("tRNS", std::string("\0\x80", 2)),
                 chunk("IDAT", deflated(std::string("\0\x80\x81", 3)))}),
         {0x00808080, 0xff818181},
         true},
        {"2-entry palette tRNS",
         png_of({ihdr(3, 1, 8, 3), chunk("PLTE", std::string("\1\2\3\4\5\6\7\x8\x9", 9)),
                 chunk("tRNS", std::string("\x10\x20", 2)), chunk("IDAT", deflated(std::string("\0\0\1\2", 4)))}),
         {0x10010203, 0x20040506, 0xff070809},
         true},
        // ruling: an index at or beyond the palette is transparent black
        {"index beyond the palette",
         png_of({ihdr(2, 1, 8, 3), chunk("PLTE", std::string("\1\2\3", 3)),
                 chunk("IDAT", deflated(std::string("\0\0\7", 3)))}),
         {0xff010203, 0x00000000},
         true},
        {"2-bit grey 2 and 4-bit grey 9 by replication",
         png_of({ihdr(2, 1, 2, 0), chunk("IDAT", deflated(std::string("\0\x80", 2)))}),
         {0xffaaaaaa, 0xff000000},
         false},
        {"4-bit 9", png_of({ihdr(1, 1, 4, 0), chunk("IDAT", deflated(std::string("\0\x90", 2)))}), {0xff999999}, false},
        // interlaced width 3: passes 1, 3 and 5 have no columns and no bytes in the stream
        {"interlaced 3x1",
         png_of({ihdr(3, 1, 8, 0, 1), chunk("IDAT", deflated(std::string("\0\x11\0\x22\0\x33", 6)))}),
         {0xff111111, 0xff333333, 0xff222222},
         false},
        // ruling: a truncated stream and a missing IDAT leave zero bytes and succeed
        {"truncated IDAT",
         png_of({ihdr(4, 1, 8, 0), chunk("IDAT", deflated(std::string("\0\x44\x55\x66\x77", 5)).substr(0, 4))}),
         {},
         false},
        {"no IDAT", png_of({ihdr(2, 2, 8, 6)}), {0, 0, 0, 0}, true},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        util::png_info info;
        // Each step works on what the one before left in info, so a failure ends the test here
        // rather than going on with no buffer.
        ASSERT_FALSE(read_png(c.bytes, info));
        ASSERT_FALSE(info.expand_buffer_8bit());
        bitmap_argb32 bitmap;
        bool hasalpha = !c.hasalpha;
        ASSERT_FALSE(info.copy_to_bitmap(bitmap, hasalpha));
        if (!c.argb.empty())
        {
            EXPECT_EQ(pixels_of(bitmap), c.argb);
            EXPECT_EQ(hasalpha, c.hasalpha);
        }
        else
        {
            // whatever part the cut stream reached, the rest is black
            auto const pixels = pixels_of(bitmap);
            // Cutting the stream to 4 bytes leaves little beyond the zlib header. How many pixels
            // come out of it is not fixed, so the first three are not compared; the fourth is a
            // zero sample, opaque black.
            ASSERT_EQ(pixels.size(), 4u);
            EXPECT_EQ(pixels.back(), 0xff000000u);
        }
    }
}

TEST_F(Png, ExpandingScalesTheGreyKeyAndKeepsIndexes)
{
    // Byte 9C is 10 01 11 00, three samples and two unused bits. Each is multiplied by 0x55: 2, 1,
    // 3 become AA, 55, FF.
    util::png_info info;
    ASSERT_FALSE(read_png(png_of({ihdr(3, 1, 2, 0), chunk("tRNS", std::string("\0\2", 2)),
                                  chunk("IDAT", deflated(std::string("\0\x9c", 2)))}),
                          info)); // samples 2 1 3
    ASSERT_FALSE(info.expand_buffer_8bit());
    EXPECT_EQ(info.bit_depth, 8);
    EXPECT_EQ(std::vector<std::uint8_t>(info.image.get(), info.image.get() + 3),
              (std::vector<std::uint8_t>{0xaa, 0x55, 0xff}));
    // The key 2 must grow to AA along with the samples; left at 2 it would no longer match the
    // pixel it marks as transparent.
    EXPECT_EQ(info.transparency[0], 0);
    EXPECT_EQ(info.transparency[1], 0xaa);

    // With a palette the same byte holds the 4-bit indexes 9 and 12. They are unpacked but not
    // scaled, since 99 or CC would point outside the 16 entries.
    util::png_info pal;
    ASSERT_FALSE(read_png(png_of({ihdr(2, 1, 4, 3), chunk("PLTE", std::string(48, '\1')),
                                  chunk("IDAT", deflated(std::string("\0\x9c", 2)))}),
                          pal));
    ASSERT_FALSE(pal.expand_buffer_8bit());
    EXPECT_EQ(pal.image[0], 9);
    EXPECT_EQ(pal.image[1], 12);

    // PNG has no RGB at 4 bits per channel. The two fields are set by hand, without an image, so
    // the refusal has to come from the format alone.
    util::png_info rgb;
    rgb.bit_depth = 4;
    rgb.color_type = 2;
    EXPECT_EQ(rgb.expand_buffer_8bit(), util::png_error::unsupported_format);
}

TEST_F(Png, AddTextRules)
{
    struct text_case
    {
        std::string keyword, text;
        bool ok;
    };
    // A keyword has 1 to 79 characters from 32-126 and 161-255, with no space at either end and no
    // two in a row; 7F falls into the gap between the ranges. The text may be empty, but it must
    // be UTF-8 that fits Latin-1 and must not contain a zero byte, which is the separator after
    // the keyword in the chunk.
    text_case const cases[] = {
        {"Software", "caf\xc3\xa9 \xc3\xbf", true},
        {std::string(79, 'k'), "", true},
        {std::string(80, 'k'), "x", false},
        {" Software", "x", false},
        {"Software ", "x", false},
        {"Soft  ware", "x", false},
        {"Soft ware", "x", true},
        {"", "x", false},
        {"Key\x7f", "x", false},
        {"Key\xc2\xa0", "x", false}, // U+00A0 is below 161
        {"Key", std::string("a\0b", 3), false},
        {"Key", "\xe2\x82\xac", false}, // the euro sign is not Latin-1
        {"Key", "\xff", false},         // not UTF-8
    };
    util::png_info info;
    std::size_t added = 0;
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.keyword);
        // add_text returns an error_condition, so its negation means accepted.
        EXPECT_EQ(!info.add_text(c.keyword, c.text), c.ok);
        added += c.ok;
        // The list grows by one for an accepted pair and stays as it was for a refused one.
        EXPECT_EQ(info.texts.size(), added);
    }
}

// -- writing --------------------------------------------------------------------------------

TEST_F(Png, WrittenFilesDecodeToOurPixels)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    // Holds 300 colours, more than the 256 a PNG palette allows, so the same table serves the
    // palette case and the one that has to fall back to RGB. The casts to 8 bits wrap: entry 40
    // has red 280 - 256 = 24.
    std::vector<rgb_t> palette;
    for (int i = 0; i < 300; ++i)
        palette.emplace_back(std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 3 + 1));

    // Odd sizes, different in width and height, show up swapped coordinates and wrong row lengths.
    bitmap_ind16 ind(23, 17);
    bitmap_rgb32 rgb(23, 17);
    bitmap_argb32 argb(23, 17);
    // The indexes stay below 16 to fit the short palette. The RGB pixels carry 5A in their unused
    // top byte, which must not turn up as alpha in the file, while the ARGB pixels have an alpha
    // that varies from pixel to pixel.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
        {
            *ind.pix(y, x) = std::uint16_t((x * 5 + y * 3) % 16);
            *rgb.pix(y, x) = std::uint32_t(0x5a000000 | (x * 11) << 16 | (y * 15) << 8 | ((x ^ y) * 9));
            *argb.pix(y, x) = std::uint32_t(((x * y * 3) & 0xff) << 24 | (x * 11) << 16 | (y * 15) << 8 | 77);
        }
    bitmap_ind16 ind300(23, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            *ind300.pix(y, x) = std::uint16_t((x * 23 + y * 13) % 300);
    *ind300.pix(3, 4) = 400; // ruling: beyond the palette, written black

    // Works out the expected words from the bitmap without the writer's help. An index below the
    // palette length gives that colour made opaque, any other index opaque black; RGB32 gets alpha
    // FF and ARGB32 is taken unchanged. The base class does not know the pixel type, so the format
    // decides the cast.
    auto const expect_of = [&](bitmap_t const &bitmap, int palette_length)
    {
        std::vector<std::uint32_t> words;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
            {
                if (bitmap.format() == BITMAP_FORMAT_IND16)
                {
                    unsigned const v = *static_cast<std::uint16_t const *>(bitmap.raw_pixptr(y, x));
                    words.push_back(int(v) < palette_length ? palette[v] | 0xff000000u : 0xff000000u);
                }
                else
                {
                    std::uint32_t const v = *static_cast<std::uint32_t const *>(bitmap.raw_pixptr(y, x));
                    words.push_back(bitmap.format() == BITMAP_FORMAT_RGB32 ? v | 0xff000000u : v);
                }
            }
        return words;
    };

    // The bitmaps are held by reference and must outlive the table. The ihdr text lists width,
    // height, depth, colour type, compression, filter and interlace as the walker prints them; a
    // null plte means that the file must have no palette.
    struct written
    {
        char const *name;
        bitmap_t const &bitmap;
        int palette_length;
        char const *ihdr;
        char const *plte;
    };
    // Sixteen colours fit an indexed image, colour type 3, and the palette is filled up to 256
    // entries with 256 - 16 = 240 black ones. Three hundred do not fit 8-bit indexes, so that
    // bitmap is written as RGB, colour type 2.
    written const cases[] = {
        {"palette16.png", ind, 16, "IHDR 23 17 8 3 0 0 0", "PLTE 256 black=240"},
        {"palette300.png", ind300, 300, "IHDR 23 17 8 2 0 0 0", nullptr},
        {"rgb.png", rgb, 0, "IHDR 23 17 8 2 0 0 0", nullptr},
        {"rgba.png", argb, 0, "IHDR 23 17 8 6 0 0 0", nullptr},
    };
    // These two judges are optional at this point. A missing one is reported after the loop, so
    // the other checks run either way.
    bool const pil = have_python_module("PIL");
    bool const pngcheck = have_tool("pngcheck");
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        util::png_info info;
        ASSERT_FALSE(info.add_text("Software", "ZELK caf\xc3\xa9"));
        // The palette is passed in each case, but the direct-colour ones give length 0.
        std::string const path = write_png(c.name, c.bitmap, c.palette_length, palette.data(), &info);
        EXPECT_TRUE(info.image) << "the caller's info keeps the buffers built for writing";

        std::string const walk = python(shell_quote(k_tools + "png_inspect.py") + " " + shell_quote(path));
        EXPECT_NE(walk.find(c.ihdr), std::string::npos) << walk;
        if (c.plte)
            EXPECT_NE(walk.find(c.plte), std::string::npos) << walk;
        else
            EXPECT_EQ(walk.find("PLTE"), std::string::npos) << walk;
        // The writer uses filter type 0, so the walker must report no other one.
        EXPECT_NE(walk.find("filters=0\n"), std::string::npos) << walk;
        EXPECT_NE(walk.find("tEXt Software=ZELK caf\xc3\xa9\n"), std::string::npos) << walk;

        std::vector<std::uint32_t> const want = expect_of(c.bitmap, c.palette_length);
        EXPECT_EQ(ffmpeg_argb(path), want);

        // and back through our own reader
        bitmap_argb32 back;
        auto stream = util::ram_read_copy(read_file(path).data(), read_file(path).size());
        ASSERT_FALSE(util::png_read_bitmap(*stream, back));
        EXPECT_EQ(pixels_of(back), want);

        if (pil)
        {
            std::string const out = python("-c " +
                                           shell_quote("import sys; from PIL import Image; "
                                                       "im = Image.open(sys.argv[1]).convert('RGBA'); "
                                                       "sys.stdout.buffer.write(im.tobytes('raw', 'BGRA'))") +
                                           " " + shell_quote(path));
            // The sizes must agree before memcmp runs, as it reads out.size() bytes from both
            // buffers.
            ASSERT_EQ(out.size(), want.size() * 4);
            EXPECT_EQ(std::memcmp(out.data(), want.data(), out.size()), 0);
        }
        if (pngcheck)
        {
            // The exit status shows whether pngcheck accepts the file; "-t" prints its text
            // chunks, which must include the keyword.
            EXPECT_EQ(run_command("pngcheck -v " + shell_quote(path) + " >/dev/null").status, 0);
            EXPECT_NE(run_command("pngcheck -t " + shell_quote(path)).out.find("Software"), std::string::npos);
        }
    }
    // Reached only after the files have been compared, so a skip for a missing tool does not hide
    // the results of the others.
    if (!pil || !pngcheck)
    {
        if (running_under_ci())
            FAIL() << "pngcheck and python3-pil are needed (scripts/install-deps installs them)";
        GTEST_SKIP() << "pngcheck or PIL missing; ffmpeg and the python walker judged";
    }
}

TEST_F(Png, TwoByTwoArgbDeflatesEighteenBytes)
{
    // Two rows of one filter byte and two 4-byte pixels make 2 * (1 + 8) = 18 bytes.
    bitmap_argb32 argb(2, 2);
    for (int i = 0; i < 4; ++i)
        *argb.pix(i / 2, i % 2) = 0x80402010u * std::uint32_t(i + 1);
    std::string const path = write_png("2x2.png", argb);
    // The script drops the 8 signature bytes, then steps over chunks of 12 + n bytes and prints
    // the unpacked size of each IDAT. Comparing the whole output with one line therefore also
    // shows that there is exactly one IDAT.
    std::string const raw = python("-c " +
                                   shell_quote("import struct, sys, zlib\n"
                                               "d = open(sys.argv[1], 'rb').read()[8:]\n"
                                               "while d:\n"
                                               "    n, t = struct.unpack('>I4s', d[:8])\n"
                                               "    if t == b'IDAT': print(len(zlib.decompress(d[8:8 + n])))\n"
                                               "    d = d[12 + n:]\n") +
                                   " " + shell_quote(path));
    EXPECT_EQ(raw, "18\n");
}

TEST_F(Png, WriterRefusalsAndErrors)
{
    // Neither of these pixel formats can be written as PNG, even though ind8 is indexed like
    // ind16.
    bitmap_yuy16 yuv(4, 4);
    bitmap_ind8 ind8(4, 4);
    // Besides the checks, this leaves refused.png on disk, which the read-only open below depends
    // on.
    write_with(
        tmp("refused.png"),
        [&](util::random_write &stream)
        {
            EXPECT_EQ(util::png_write_bitmap(stream, nullptr, yuv, 0, nullptr), util::png_error::unsupported_format);
            EXPECT_EQ(util::png_write_bitmap(stream, nullptr, ind8, 0, nullptr), util::png_error::unsupported_format);
        });

    // a stream that refuses writes: the first error stops writing
    std::FILE *const readonly = std::fopen(tmp("refused.png").c_str(), "rb");
    ASSERT_NE(readonly, nullptr);
    auto stream = util::stdio_read_write(readonly);
    bitmap_rgb32 rgb(4, 4);
    // Any error will do here, since the code depends on the host's file functions.
    EXPECT_TRUE(util::png_write_bitmap(*stream, nullptr, rgb, 0, nullptr));
}

TEST_F(Png, MngCaptureOfThreeFrames)
{
    bitmap_rgb32 frame(320, 240);
    std::string const path = tmp("movie.mng");
    write_with(path,
               [&](util::random_write &stream)
               {
                   // Start takes the frame for its size and the rate of 60. It writes the 8-byte
                   // signature and the MHDR chunk, 12 + 28 bytes, which puts the stream at 48.
                   ASSERT_FALSE(util::mng_capture_start(stream, frame, 60));
                   std::uint64_t position = 0;
                   ASSERT_FALSE(stream.tell(position));
                   EXPECT_EQ(position, 48u);
                   for (int f = 0; f < 3; ++f)
                   {
                       // Each frame shifts the pattern. The red sum runs past 255 and spills into
                       // the top byte, which RGB32 does not use: x = 300 in the first frame gives
                       // red 300 - 256 = 44.
                       for (int y = 0; y < 240; ++y)
                           for (int x = 0; x < 320; ++x)
                               *frame.pix(y, x) = std::uint32_t((x + f * 40) << 16 | (y + f) << 8 | f * 80);
                       // A fresh info for each frame, because writing leaves its buffers in the
                       // caller's object. The text goes into the first frame only.
                       util::png_info info;
                       if (f == 0)
                       {
                           ASSERT_FALSE(info.add_text("Software", "ZELK"));
                       }
                       ASSERT_FALSE(util::mng_capture_frame(stream, info, frame, 0, nullptr));
                   }
                   // Writes the closing MEND, so it must come after the last frame.
                   ASSERT_FALSE(util::mng_capture_stop(stream));
               });
    std::string const walk = python(shell_quote(k_tools + "png_inspect.py") + " " + shell_quote(path));
    // Position 0 means that the walk begins with these lines. The first IHDR comes straight after
    // MHDR, so frames carry no PNG signature of their own.
    EXPECT_EQ(walk.find("signature mng\nMHDR 320 240 60 0 0 0 65\nIHDR 320 240 8 2 0 0 0\n"), 0u) << walk;
    std::size_t frames = 0;
    // Searching again from at + 1 moves past the hit just counted; there is one IHDR per frame.
    for (std::size_t at = walk.find("IHDR"); at != std::string::npos; at = walk.find("IHDR", at + 1))
        ++frames;
    EXPECT_EQ(frames, 3u);
    EXPECT_NE(walk.find("IEND\nMEND\n"), std::string::npos);

    // Both tools are needed for the rest, and by now the python walker has already checked the
    // structure.
    if (!have_tool("pngcheck") || !have_tool("identify-im6.q16"))
    {
        if (running_under_ci())
            FAIL() << "pngcheck and imagemagick are needed (scripts/install-deps installs them)";
        GTEST_SKIP() << "pngcheck or identify-im6.q16 missing; the python walker judged";
    }
    EXPECT_EQ(run_command("pngcheck -v " + shell_quote(path) + " >/dev/null").status, 0);
    // identify prints one line per image it finds, so three equal lines stand for three frames of
    // the full size.
    EXPECT_EQ(run_command("identify-im6.q16 -format '%w %h\\n' " + shell_quote(path)).out,
              "320 240\n320 240\n320 240\n");
}

} // namespace
