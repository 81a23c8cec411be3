// The DIB reader against fixtures written from the format's definition (tests/tools/bmp_make.py)
// and against ffmpeg's BMP encoder and decoder; the edge cases with their verbose texts. (ffmpeg
// writes 5-6-5 as bit fields behind a 40-byte header, which this reader refuses by design.)
#include "lib/util/msdib.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Emits the low `bytes` bytes of v, lowest first, whatever the byte order of the host: le(0x7fff,
// 2) gives ff 7f. At most 8 bytes may be asked for, since a shift by 64 or more is undefined.
std::string le(std::uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

// The defaults make a valid one-pixel, 24-bit, uncompressed header, so a test sets just the fields
// it is about. Nothing keeps the fields consistent; a wrong size or depth goes into the bytes as
// given.
struct info_header
{
    std::uint32_t size = 40;
    std::int32_t width = 1, height = 1;
    std::uint16_t planes = 1, bpp = 24;
    std::uint32_t comp = 0, colors = 0;
    // Bit masks for red, green, blue and alpha, in that order. They reach the output only as far
    // as size leaves room for them.
    std::uint32_t masks[4] = {};
};

std::string header_bytes(info_header const &h)
{
    // These fields come to exactly 40 bytes. The zeros stand for the image size, the two
    // resolutions (written together as 8 bytes) and the count of important colours.
    std::string out = le(h.size, 4) + le(std::uint32_t(h.width), 4) + le(std::uint32_t(h.height), 4) + le(h.planes, 2) +
                      le(h.bpp, 2) + le(h.comp, 4) + le(0, 4) + le(0, 8) + le(h.colors, 4) + le(0, 4);
    for (auto m : h.masks)
        out += le(m, 4);
    // Makes the length agree with the size field: 40 cuts off all the masks, 52 keeps three of the
    // four, and 64 or 100 pads with zeros after them. The minimum of 4 keeps the size field itself
    // whole.
    out.resize(std::max<std::size_t>(h.size, 4), '\0');
    return out;
}

// A whole BMP file around a bitmap header, palette and rows.
std::string bmp(std::string const &dib, std::uint32_t offbits = 54)
{
    // The file header takes 14 bytes, so 54 is where data starts after a 40-byte info header.
    // Callers leave it at 54 even when a palette or a longer header follows; the palette cases
    // expect their pixels from the row right behind the palette, not from this offset.
    return "BM" + le(std::uint32_t(14 + dib.size()), 4) + le(0, 4) + le(offbits, 4) + dib;
}

// Flattens the bitmap from the top row down, left to right, so that one vector comparison covers
// every pixel. Note that pix takes the row before the column.
std::vector<std::uint32_t> pixels_of(bitmap_argb32 const &bitmap)
{
    std::vector<std::uint32_t> words;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            words.push_back(*bitmap.pix(y, x));
    return words;
}

// Reads a complete file image, signature and file header included. Icon data has no such header
// and goes through msdib_read_bitmap_data instead.
util::msdib_error read_bmp(std::string const &bytes, bitmap_argb32 &bitmap)
{
    auto stream = util::ram_read(bytes.data(), bytes.size());
    return util::msdib_read_bitmap(*stream, bitmap);
}

info_header with_height(std::int32_t height)
{
    info_header h;
    h.height = height;
    return h;
}

// The temporary directory of the base class holds what the fixture makers and ffmpeg write, and
// the tests read it back from there.
class Msdib : public TempDirTest
{
protected:
    // Runs a fixture maker of tests/tools and reads every bitmap its manifest lists (NAME KIND
    // LENGTH DIRHEIGHT WIDTH HEIGHT), comparing with the ARGB words beside it. Returns the count.
    int read_manifest_fixtures(char const *maker)
    {
        command_result const made = run_command(std::string(ZELK_PYTHON3) + " " +
                                                shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/" + maker) +
                                                " " + shell_quote(m_tmp.str()));
        // An ASSERT is not possible in a function that returns a value. If the maker fails and
        // leaves no manifest, the loop below runs zero times and the caller's check of the count
        // fails too.
        EXPECT_EQ(made.status, 0) << made.out;
        std::ifstream manifest(tmp("manifest.txt"));
        std::string line;
        int cases = 0;
        while (std::getline(manifest, line))
        {
            std::istringstream fields(line);
            std::string name, kind;
            std::uint32_t length, dirheight;
            int width, height;
            fields >> name >> kind >> length >> dirheight >> width >> height;
            SCOPED_TRACE(name);
            std::string const data = read_file(tmp(name + ".dib"));
            std::string const argb = read_file(tmp(name + ".argb"));
            std::vector<std::uint32_t> want(argb.size() / 4);
            // Copies the words in the host's byte order, so the .argb file has to hold them in
            // that same order.
            std::memcpy(want.data(), argb.data(), argb.size());

            // Set up before the reader runs and anew for each fixture, so a message is charged to
            // the file that caused it.
            output_capture capture;
            bitmap_argb32 bitmap;
            auto stream = util::ram_read(data.data(), data.size());
            if (kind == "bmp")
            {
                EXPECT_EQ(util::msdib_verify_header(*stream), util::msdib_error::none);
                // Checking the header moves the stream on, so it has to go back to the start
                // before the full read. seek gives a false value on success.
                EXPECT_FALSE(stream->seek(0, SEEK_SET));
                EXPECT_EQ(util::msdib_read_bitmap(*stream, bitmap), util::msdib_error::none);
            }
            else
            {
                // Bare DIB data: the manifest supplies the length and the directory height that an
                // icon directory would give.
                EXPECT_EQ(util::msdib_read_bitmap_data(*stream, bitmap, length, dirheight), util::msdib_error::none);
            }
            EXPECT_EQ(bitmap.width(), width);
            EXPECT_EQ(bitmap.height(), height);
            EXPECT_EQ(pixels_of(bitmap), want);
            EXPECT_EQ(capture.verbose(), "");
            ++cases;
        }
        return cases;
    }
};

TEST_F(Msdib, ReadsEveryVariantOfTheIndependentWriter)
{
    // The exact count matters: with a short or empty manifest the loop would compare less and
    // still pass.
    EXPECT_EQ(read_manifest_fixtures("bmp_make.py"), 23);
}

// ImageMagick's BMP3, BMP2 and alpha BMP files, a struct-built 5-6-5 file and icotool's icons,
// all as PIL decodes them, AND masks included.
TEST_F(Msdib, ReadsImageMagickAndIcotoolFilesAsPilDecodesThem)
{
    ZELK_REQUIRE_TOOL("convert-im6.q16");
    ZELK_REQUIRE_TOOL("icotool");
    EXPECT_EQ(read_manifest_fixtures("bmp_judge_make.py"), 14);
}

TEST_F(Msdib, ReadsFfmpegFilesAsFfmpegDecodesThem)
{
    ZELK_REQUIRE_TOOL("ffmpeg");
    // A width of 45 makes rows need padding to a multiple of 4 bytes: 135 bytes become 136 at 24
    // bits, and 45 become 48 at 8 bits. A reader that ignored the padding would skew the picture.
    for (char const *format : {"bgr24", "rgb555le", "pal8", "monob", "rgb8", "bgr4_byte", "gray"})
    {
        SCOPED_TRACE(format);
        std::string const path = tmp(std::string(format) + ".bmp");
        ASSERT_EQ(run_command("ffmpeg -v error -f lavfi -i testsrc2=size=45x29 -frames:v 1 -pix_fmt " +
                              std::string(format) + " -y " + shell_quote(path))
                      .status,
                  0);
        // The expected pixels come from ffmpeg decoding the same file, not from the source
        // picture, so colours lost in the conversion to a smaller format do not count as
        // differences.
        command_result const decoded =
            run_command("ffmpeg -v error -i " + shell_quote(path) + " -f rawvideo -pix_fmt bgra -");
        ASSERT_EQ(decoded.status, 0);
        std::vector<std::uint32_t> want(decoded.out.size() / 4);
        // On a little-endian host the bytes B, G, R, A load as 0xAARRGGBB, the layout of the
        // bitmap's words.
        std::memcpy(want.data(), decoded.out.data(), want.size() * 4);
        bitmap_argb32 bitmap;
        ASSERT_EQ(read_bmp(read_file(path), bitmap), util::msdib_error::none);
        EXPECT_EQ(pixels_of(bitmap), want);
    }
}

TEST_F(Msdib, EdgeCases)
{
    // Applies a change to a fresh default header and returns it, which lets each table row name
    // only the fields that differ.
    auto with = [](auto change)
    {
        info_header h;
        change(h);
        return h;
    };
    // Empty pixels mean that the bitmap is not compared, as in the failing cases. The verbose text
    // is compared in every case, so an empty one demands silence.
    struct edge
    {
        char const *what;
        std::string bytes;
        util::msdib_error result;
        std::vector<std::uint32_t> pixels;
        std::string verbose;
    };
    // Two 16-bit pixels fill 4 bytes, so this row needs no padding. 0x7fff has all five bits set
    // in each channel, and 31 has to widen to 255, not to 248.
    std::string const rgb555 = header_bytes(with([](auto &h) { h.width = 2, h.bpp = 16; })) + le(0x7fff, 2) + le(0, 2);
    // Some rows traced: in "index beyond the palette" the byte 0x15 holds the 4-bit indices 1 and
    // 5. Entry 1 is the bytes 4, 5, 6 in blue, green, red order, hence 0xff060504; entry 5 does
    // not exist, and its pixel stays 0. In "oversized palette" the header claims 4 entries, but
    // only the 2 that one bit can select are present. The row follows them directly, and the top
    // bit of 0x80 picks the second.
    edge const cases[] = {
        {"16-bit 5-5-5 white and black", bmp(rgb555), util::msdib_error::none, {0xffffffff, 0xff000000}, ""},
        {"32-bit plain ignores the fourth byte",
         bmp(header_bytes(with([](auto &h) { h.bpp = 32; })) + "\x10\x20\x30\x40"),
         util::msdib_error::none,
         {0xff302010},
         ""},
        {"bit fields in a 40-byte header",
         bmp(header_bytes(with([](auto &h) { h.bpp = 16, h.comp = 3; })) + "xxxx"),
         util::msdib_error::invalid_data,
         {},
         "DIB image data specifies bit masks but is too small (size 40)\n"},
        {"header size 64",
         bmp(header_bytes(with([](auto &h) { h.size = 64; })) + "xxxx"),
         util::msdib_error::unsupported_format,
         {},
         ""},
        {"header size 100",
         bmp(header_bytes(with([](auto &h) { h.size = 100; })) + "xxxx"),
         util::msdib_error::unsupported_format,
         {},
         ""},
        {"header larger than the data",
         bmp(le(4000, 4) + header_bytes(info_header()).substr(4) + "xxxx"),
         util::msdib_error::invalid_data,
         {},
         ""},
        {"width 0",
         bmp(header_bytes(with([](auto &h) { h.width = 0; })) + "xxxx"),
         util::msdib_error::invalid_data,
         {},
         ""},
        {"height 0",
         bmp(header_bytes(with([](auto &h) { h.height = 0; })) + "xxxx"),
         util::msdib_error::invalid_data,
         {},
         ""},
        {"planes 2",
         bmp(header_bytes(with([](auto &h) { h.planes = 2; })) + "xxxx"),
         util::msdib_error::unsupported_format,
         {},
         ""},
        {"12 bits per pixel",
         bmp(header_bytes(with([](auto &h) { h.bpp = 12; })) + "xxxx"),
         util::msdib_error::unsupported_format,
         {},
         ""},
        {"compression 1",
         bmp(header_bytes(with([](auto &h) { h.bpp = 8, h.comp = 1; })) + "xxxx"),
         util::msdib_error::unsupported_format,
         {},
         ""},
        {"index beyond the palette",
         bmp(header_bytes(with([](auto &h) { h.width = 2, h.bpp = 4, h.colors = 2; })) +
             std::string("\1\2\3\0\4\5\6\0", 8) + std::string("\x15\0\0\0", 4)),
         util::msdib_error::none,
         {0xff060504, 0},
         "DIB image data has out-of-range color 5 at (1, 0) with 2 palette entries\n"},
        {"oversized palette",
         bmp(header_bytes(with([](auto &h) { h.bpp = 1, h.colors = 4; })) + std::string(8, '\x7f') +
             std::string("\x80\0\0\0", 4)),
         util::msdib_error::none,
         {0xff7f7f7f},
         "DIB image data has oversized palette with 4 entries for 1 bits per pixel\n"},
        {"non-contiguous mask",
         bmp(header_bytes(with(
                 [](auto &h) {
                     // Size 52 keeps three masks in the header, and the absent alpha mask is
                     // reported as 0x0. 0xf00f has a gap between its two groups of bits; that is
                     // worth a message but does not stop the read.
                     h.size = 52, h.bpp = 16, h.comp = 3, h.masks[0] = 0xf00f, h.masks[1] = 0x0f0, h.masks[2] = 0x0f00;
                 })) +
             le(0xffff, 2) + std::string(2, '\0')),
         util::msdib_error::none,
         {0xffff0000},
         "DIB image data specifies non-contiguous channel masks 0xf00f | 0xf0 | 0xf00 | 0x0\n"},
        {"mask beyond the depth",
         bmp(header_bytes(with([](auto &h) { h.size = 52, h.bpp = 16, h.comp = 3, h.masks[0] = 0x10000; })) + "xxxx"),
         util::msdib_error::invalid_data,
         {},
         ""},
        {"width and height near 2^31",
         bmp(header_bytes(with([](auto &h) { h.width = h.height = 0x7fffffff; })) + "x"),
         util::msdib_error::file_truncated,
         {},
         ""},
        {"2^32 - 1 colours used",
         bmp(header_bytes(with([](auto &h) { h.bpp = 8, h.colors = 0xffffffff; })) + "x"),
         util::msdib_error::file_truncated,
         {},
         "DIB image data has oversized palette with 4294967295 entries for 8 bits per pixel\n"},
        {"bad signature", "BX" + bmp(rgb555).substr(2), util::msdib_error::bad_signature, {}, ""},
        {"file size 25", "BM" + le(25, 4) + le(0, 4) + le(54, 4) + rgb555, util::msdib_error::invalid_data, {}, ""},
        {"eleven bytes", "BM" + le(25, 4) + le(0, 4), util::msdib_error::file_truncated, {}, ""},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.what);
        output_capture capture;
        bitmap_argb32 bitmap;
        EXPECT_EQ(read_bmp(c.bytes, bitmap), c.result);
        EXPECT_EQ(capture.verbose(), c.verbose);
        // Cases without expected pixels check the result code and the message alone.
        if (!c.pixels.empty())
        {
            EXPECT_EQ(pixels_of(bitmap), c.pixels);
        }
    }
}

TEST_F(Msdib, IconHeightsAndShortReads)
{
    // 24-bit, width 1, height 2: one colour row and its AND mask row for an icon of height 1,
    // two colour rows for an icon of height 2
    std::string const icon = header_bytes(with_height(2)) + std::string("\1\2\3\0\x80\0\0\0", 8);
    struct icon_case
    {
        std::uint32_t dirheight;
        util::msdib_error result;
        std::vector<std::uint32_t> pixels;
        std::string verbose;
    };
    // At 24 bits a row of width 1 is 3 bytes plus 1 of padding, and a mask row is also 4 bytes, so
    // the same data fits both readings. For height 1 the second row is the mask: its top bit is
    // set, so alpha becomes 0. For height 2 it is a colour row, and as rows are stored bottom
    // first, 0xff000080 comes out on top. Height 3 fits neither 2 rows nor 2 times 3.
    icon_case const cases[] = {
        {1, util::msdib_error::none, {0x00030201}, ""},
        {2, util::msdib_error::none, {0xff000080, 0xff030201}, ""},
        {3,
         util::msdib_error::unsupported_format,
         {},
         "DIB image data height 2 doesn't match directory height 3 with or without AND mask\n"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.dirheight);
        output_capture capture;
        bitmap_argb32 bitmap;
        auto stream = util::ram_read(icon.data(), icon.size());
        EXPECT_EQ(util::msdib_read_bitmap_data(*stream, bitmap, std::uint32_t(icon.size()), c.dirheight), c.result);
        EXPECT_EQ(capture.verbose(), c.verbose);
        if (!c.pixels.empty())
        {
            EXPECT_EQ(pixels_of(bitmap), c.pixels);
        }
    }

    // a length that claims more than the stream holds: the rows read stay in the bitmap
    std::string const cut = header_bytes(with_height(2)) + std::string("\1\2\3\0", 4);
    // The stream holds 44 bytes, the header and one row, while the length passed below is 48,
    // enough for both rows.
    auto stream = util::ram_read(cut.data(), cut.size());
    bitmap_argb32 bitmap;
    EXPECT_EQ(util::msdib_read_bitmap_data(*stream, bitmap, 48, 0), util::msdib_error::file_truncated);
    // Has to hold before row 1 is touched. The one row present is the first stored, which is the
    // bottom one, so it is found at y = 1.
    ASSERT_EQ(bitmap.height(), 2);
    EXPECT_EQ(*bitmap.pix(1, 0), 0xff030201u);

    auto tiny = util::ram_read(cut.data(), cut.size());
    // Here the stream has enough bytes, but the stated length of 11 is shorter than the 40-byte
    // header, and that alone must end the read.
    EXPECT_EQ(util::msdib_read_bitmap_data(*tiny, bitmap, 11, 0), util::msdib_error::file_truncated);
}

} // namespace
