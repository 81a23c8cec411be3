// PNG writing and reading against libpng, the reference only. Writing: a 640 x 480 RGB32
// gradient with seeded noise into memory, against libpng writing the same RGB rows at zlib's
// default level with filter None. Reading: a 1024 x 1024 RGBA file libpng wrote with all filters,
// against png_read_image plus conversion into the same bitmap. MNG frames are reported alone.
#include "bench/support/benchsupport.h"
#include "lib/util/png.h"

#include <libpng16/png.h> // by its folder: <png.h> would find our own header

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// A growing byte vector seen as a random_write.
class memory_write : public util::random_write
{
public:
    std::vector<std::uint8_t> bytes;

    // Position and contents have to be reset together: with the old position kept, the next write
    // would land far into the empty vector and the gap would be filled with zeros. The vector
    // keeps its capacity, so later rounds mostly avoid allocating.
    void clear() noexcept
    {
        bytes.clear();
        m_pos = 0;
    }
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    // Writes at the current position and advances it by what write_at reports, which is the full
    // length.
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        write_at(m_pos, buffer, length, actual);
        m_pos += actual;
        return {};
    }
    // Leaves the current position alone. The vector grows only when the write passes its end, and
    // any gap is zero-filled: 4 bytes at offset 12 in a 10-byte vector give 16 bytes, with bytes
    // 10 and 11 zero.
    std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                  std::size_t &actual) noexcept override
    {
        if (bytes.size() < offset + length)
            bytes.resize(offset + length);
        std::memcpy(bytes.data() + offset, buffer, length);
        actual = length;
        return {};
    }
    // Any whence other than SEEK_SET and SEEK_CUR counts from the end. Seeking past the end does
    // not change the contents; the next write there does.
    std::error_condition seek(std::int64_t offset, int whence) noexcept override
    {
        m_pos = std::uint64_t(whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? std::int64_t(m_pos) + offset
                                                   : std::int64_t(bytes.size()) + offset);
        return {};
    }
    std::error_condition tell(std::uint64_t &result) noexcept override
    {
        result = m_pos;
        return {};
    }
    std::error_condition length(std::uint64_t &result) noexcept override
    {
        result = bytes.size();
        return {};
    }

private:
    std::uint64_t m_pos = 0;
};

// Made once from a fixed seed, so each writer compresses the same pixels in every run.
bitmap_rgb32 const &picture()
{
    static bitmap_rgb32 const bitmap = []
    {
        bitmap_rgb32 b(640, 480);
        std::mt19937 rng(37);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                // One draw of 0 to 15 serves all three channels. Red and green can pass 255 and
                // wrap in the cast: at x = 639 a noise of 3 gives 258, stored as 2. Blue peaks at
                // 223 + 15 = 238 and does not wrap.
                unsigned const noise = rng() & 15;
                *b.pix(y, x) = rgb_t(std::uint8_t(x * 255 / 639 + noise), std::uint8_t(y * 255 / 479 + noise),
                                     std::uint8_t((x + y) / 5 + noise));
            }
        return b;
    }();
    return bitmap;
}

// Output callback for libpng: the io pointer is the vector that was handed to png_set_write_fn,
// and each block is appended to it.
void append_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto &out = *static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

void BM_png_write_bitmap(benchmark::State &state)
{
    memory_write out;
    for (auto _ : state)
    {
        out.clear();
        // The returned error condition converts to true on failure.
        if (util::png_write_bitmap(out, nullptr, picture(), 0, nullptr))
            state.SkipWithError("png_write_bitmap failed");
        benchmark::DoNotOptimize(out.bytes.data());
    }
    // Size of the last file written, reported so that a gain in speed can be weighed against a
    // loss in compression.
    state.counters["file_bytes"] = double(out.bytes.size());
}
BENCHMARK(BM_png_write_bitmap)->Unit(benchmark::kMillisecond);

void BM_libpng_write(benchmark::State &state)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row(640 * 3);
    for (auto _ : state)
    {
        out.clear();
        // The structures are created and destroyed inside the loop, so libpng's setup for a whole
        // file is part of its time.
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, append_bytes, nullptr);
        png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, 640, 480, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 480; ++y)
        {
            std::uint32_t const *src = picture().pix(y);
            for (int x = 0; x < 640; ++x)
            {
                // Unpacks the 32-bit pixel into the byte order PNG wants, red first: 0xFF102030
                // becomes 10 20 30 and the top byte is dropped. This packing is counted in
                // libpng's time, because the function it is compared with starts from the same
                // bitmap.
                row[x * 3 + 0] = std::uint8_t(src[x] >> 16);
                row[x * 3 + 1] = std::uint8_t(src[x] >> 8);
                row[x * 3 + 2] = std::uint8_t(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = double(out.size());
}
BENCHMARK(BM_libpng_write)->Unit(benchmark::kMillisecond);

// The 1024 x 1024 RGBA file, written by libpng with its adaptive filter choice.
std::vector<std::uint8_t> const &rgba_file()
{
    static std::vector<std::uint8_t> const file = []
    {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> row(1024 * 4);
        std::mt19937 rng(41);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, append_bytes, nullptr);
        // Lets libpng pick a filter for each row, so that reading the file back exercises more
        // than one way of undoing them.
        png_set_filter(png, 0, PNG_ALL_FILTERS);
        png_set_IHDR(png, info, 1024, 1024, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 1024; ++y)
        {
            for (int x = 0; x < 1024; ++x)
            {
                unsigned const noise = rng() & 7;
                row[x * 4 + 0] = std::uint8_t(x / 4 + noise);
                row[x * 4 + 1] = std::uint8_t(y / 4 + noise);
                // The sum is cut to 8 bits, which gives a pattern with sharp steps: x = 300 and y
                // = 5 give 297, stored as 41 before noise.
                row[x * 4 + 2] = std::uint8_t((x ^ y) + noise);
                // Alpha carries no noise and stays in range: x + y is at most 2046, and 2046 / 8 =
                // 255 takes it down to exactly 0.
                row[x * 4 + 3] = std::uint8_t(255 - (x + y) / 8);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

// The file is made before the loop and the bitmap lives across it; only the stream is new in each
// round, so that reading starts at the first byte again.
void BM_png_read_bitmap(benchmark::State &state)
{
    auto const &file = rgba_file();
    bitmap_argb32 bitmap;
    for (auto _ : state)
    {
        auto stream = util::ram_read(file.data(), file.size());
        if (util::png_read_bitmap(*stream, bitmap))
            state.SkipWithError("png_read_bitmap failed");
        benchmark::DoNotOptimize(bitmap.raw_base());
    }
}
BENCHMARK(BM_png_read_bitmap)->Unit(benchmark::kMillisecond);

// A read cursor over a file it does not own; the vector has to outlive it.
struct memory_source
{
    std::vector<std::uint8_t> const *file;
    std::size_t pos;
};

// Input callback for libpng, which expects exactly `length` bytes. A request past the end goes to
// png_error, which does not return, so the copy below runs only when the bytes are there.
void read_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto &src = *static_cast<memory_source *>(png_get_io_ptr(png));
    if (src.pos + length > src.file->size())
        png_error(png, "short file");
    std::memcpy(data, src.file->data() + src.pos, length);
    src.pos += length;
}

void BM_libpng_read(benchmark::State &state)
{
    auto const &file = rgba_file();
    bitmap_argb32 bitmap;
    std::vector<std::uint8_t> image(1024 * 1024 * 4);
    std::vector<png_bytep> rows(1024);
    // Row pointers into one contiguous image, 1024 * 4 = 4096 bytes apart; row 3 starts at byte
    // 12,288. They stay valid across rounds because `image` is not resized.
    for (int y = 0; y < 1024; ++y)
        rows[y] = image.data() + std::size_t(y) * 4096;
    for (auto _ : state)
    {
        // A new cursor per round puts the position back to 0. The read struct keeps a pointer to
        // it and is destroyed before the cursor goes out of scope.
        memory_source src{&file, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &src, read_bytes);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        bitmap.allocate(1024, 1024);
        // PNG stores R, G, B, A, while rgb_t here takes alpha first. The conversion is timed
        // because png_read_bitmap also ends with a filled bitmap.
        for (int y = 0; y < 1024; ++y)
        {
            std::uint8_t const *s = rows[y];
            std::uint32_t *d = bitmap.pix(y);
            for (int x = 0; x < 1024; ++x, s += 4)
                d[x] = rgb_t(s[3], s[0], s[1], s[2]);
        }
        benchmark::DoNotOptimize(bitmap.raw_base());
    }
}
BENCHMARK(BM_libpng_read)->Unit(benchmark::kMillisecond);

void BM_mng_capture_frame(benchmark::State &state)
{
    memory_write out;
    util::mng_capture_start(out, picture(), 60);
    for (auto _ : state)
    {
        util::png_info info;
        if (util::mng_capture_frame(out, info, picture(), 0, nullptr))
            state.SkipWithError("mng_capture_frame failed");
        // Frames pile up in the same stream, so beyond 64 MiB the capture starts over; otherwise
        // memory use would rise with the iteration count. The stream must be emptied before the
        // new start, so that its opening data lands at offset 0.
        if (out.bytes.size() > (std::size_t(64) << 20))
        {
            out.clear();
            util::mng_capture_start(out, picture(), 60);
        }
    }
}
BENCHMARK(BM_mng_capture_frame)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_png_write_bitmap", "BM_libpng_write", 1.1);
ZELK_BENCH_RATIO("BM_png_read_bitmap", "BM_libpng_read", 1.3);

} // namespace
