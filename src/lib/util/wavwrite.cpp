/*
 * Keeps a WAVE file open while samples arrive and fills in its sizes at the end. wav_open writes a
 * 44-byte header with both size fields zero and remembers where they are, the add functions append
 * samples, and wav_close goes back to patch the sizes. The planar and 32-bit adds first build an
 * interleaved 16-bit block in a shared scratch buffer, and all adds end in write_block. That
 * function checks the size limit and stores the first failure in the wav_file, where later adds
 * and the close find it.
 */
#include "wavwrite.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace util
{

struct wav_file
{
    // Owned by this object: wav_close closes it. Null only while wav_open has not yet opened the
    // file, or could not.
    std::FILE *file = nullptr;
    // Scratch block for the adds that convert or interleave. It stays with the file so that its
    // capacity is reused from one add to the next.
    std::vector<std::int16_t> temp;
    // 64-bit positions: the size fields are 32-bit, the host's offsets need not be.
    off_t total_offs = 0;
    off_t data_offs = 0;
    // Sample bytes written and flushed so far, without the header. write_block tests the next
    // block against it.
    std::uint64_t data_bytes = 0;
    std::error_condition error;
};

namespace
{

// RIFF numbers are little-endian: 0x11223344 is stored as 44 33 22 11, whatever the order of the
// host.
void put_u32(unsigned char *out, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        out[i] = (unsigned char)(value >> (8 * i));
}

void put_u16(unsigned char *out, std::uint16_t value) noexcept
{
    out[0] = (unsigned char)value;
    out[1] = (unsigned char)(value >> 8);
}

std::error_condition last_error() noexcept
{
    // A stdio call can fail without setting errno. EIO stands in then, because a zero code would
    // read as success.
    return std::error_condition(errno ? errno : EIO, std::generic_category());
}

// Writes a block and flushes; a failure is kept for every later add.
std::error_condition write_block(wav_file &wav, void const *data, std::size_t bytes) noexcept
{
    if (wav.error)
        return wav.error;
    if (!wav_block_fits(wav.data_bytes, bytes))
        return wav.error = std::errc::file_too_large;
    // Cleared so that last_error cannot pick up a value left by some earlier, unrelated call.
    errno = 0;
    if (bytes && std::fwrite(data, 1, bytes, wav.file) != bytes)
        return wav.error = last_error();
    if (std::fflush(wav.file) != 0 || std::ferror(wav.file))
        return wav.error = last_error();
    // Counted only after the flush has succeeded, so a failed block never adds to the total.
    wav.data_bytes += bytes;
    return {};
}

std::int16_t convert_32(std::int32_t value, int shift) noexcept
{
    // The mask keeps the shift in 0 to 31, since a larger or negative one would be undefined. The
    // result is then clamped, not wrapped: 100000 shifted by 1 is 50000 and becomes 32767, while
    // shifted by 2 it is 25000 and passes unchanged.
    std::int32_t const shifted = value >> (unsigned(shift) & 31);
    return std::int16_t(shifted < -32768 ? -32768 : (shifted > 32767 ? 32767 : shifted));
}

// Samples go out little-endian as the host stores them.
static_assert(std::endian::native == std::endian::little);

} // namespace

wav_file_ptr wav_open(std::string_view filename, int sample_rate, int channels)
{
    wav_file_ptr wav(new (std::nothrow) wav_file);
    if (!wav)
        return wav;

    // A string_view need not end in a null character, which fopen requires.
    std::string const name(filename);
    wav->file = std::fopen(name.c_str(), "wb");
    if (!wav->file)
    {
        // The deleter runs wav_close, which with a null file only frees the object.
        wav.reset();
        return wav;
    }

    unsigned char header[44];
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, 0);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);
    put_u16(header + 22, std::uint16_t(channels));
    put_u32(header + 24, std::uint32_t(sample_rate));
    // Bytes per second, and below it bytes per frame: 44100 Hz with 2 channels gives 176400 and 4.
    put_u32(header + 28, std::uint32_t(sample_rate) * std::uint32_t(channels) * 2);
    put_u16(header + 32, std::uint16_t(channels * 2));
    put_u16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, 0);

    // The positions of the size fields are asked of the stream right after their tags.
    bool ok = std::fwrite(header, 1, 4, wav->file) == 4;
    wav->total_offs = ok ? ftello(wav->file) : 0;
    ok = ok && std::fwrite(header + 4, 1, 36, wav->file) == 36;
    wav->data_offs = ok ? ftello(wav->file) : 0;
    ok = ok && std::fwrite(header + 40, 1, 4, wav->file) == 4 && std::fflush(wav->file) == 0;
    // A failed header still returns an object. The caller learns of it from the next add or from
    // closing explicitly.
    if (!ok)
        wav->error = last_error();
    return wav;
}

std::error_condition wav_close(wav_file *wav) noexcept
{
    if (!wav)
        return {};
    std::error_condition result = wav->error;
    if (wav->file)
    {
        // After a failed write the stream's position may count bytes that never reached the
        // file: drop what is still buffered and patch the sizes to the file's real length.
        off_t end = -1;
        if (wav->error)
        {
            __fpurge(wav->file);
            std::clearerr(wav->file);
            struct stat info;
            if (fstat(fileno(wav->file), &info) == 0)
                end = info.st_size;
        }
        else
            end = ftello(wav->file);
        unsigned char size[4];
        bool ok = end >= 0;
        if (ok)
        {
            // A RIFF size counts what follows its own four bytes. With 1000 bytes of samples the
            // file ends at 1044, so the field at 4 gets 1036 and the one at 40 gets 1000.
            put_u32(size, std::uint32_t(end - wav->total_offs - 4));
            ok = fseeko(wav->file, wav->total_offs, SEEK_SET) == 0 && std::fwrite(size, 1, 4, wav->file) == 4;
        }
        if (ok)
        {
            put_u32(size, std::uint32_t(end - wav->data_offs - 4));
            ok = fseeko(wav->file, wav->data_offs, SEEK_SET) == 0 && std::fwrite(size, 1, 4, wav->file) == 4;
        }
        if (!ok && !result)
            result = last_error();
        // The patched bytes may still be buffered, so closing can be the first step to fail. An
        // earlier error keeps precedence.
        if (std::fclose(wav->file) != 0 && !result)
            result = last_error();
    }
    delete wav;
    return result;
}

std::error_condition wav_add_data_16(wav_file &wav, std::int16_t const *data, int samples)
{
    // Here samples counts single values across all channels, so a stereo caller passes twice the
    // number of frames. In the lr variants it counts frames.
    return write_block(wav, data, samples > 0 ? std::size_t(samples) * 2 : 0);
}

std::error_condition wav_add_data_32(wav_file &wav, std::int32_t const *data, int samples, int shift)
{
    if (samples <= 0)
        return wav.error;
    // Emptying first means that a growing buffer does not copy the old samples over.
    wav.temp.clear();
    wav.temp.resize(std::size_t(samples));
    for (int i = 0; i < samples; ++i)
        wav.temp[i] = convert_32(data[i], shift);
    return write_block(wav, wav.temp.data(), std::size_t(samples) * 2);
}

std::error_condition wav_add_data_16lr(wav_file &wav, std::int16_t const *left, std::int16_t const *right, int samples)
{
    if (samples <= 0)
        return wav.error;
    wav.temp.clear();
    wav.temp.resize(std::size_t(samples) * 2);
    for (int i = 0; i < samples; ++i)
    {
        wav.temp[2 * i] = left[i];
        wav.temp[2 * i + 1] = right[i];
    }
    return write_block(wav, wav.temp.data(), std::size_t(samples) * 4);
}

std::error_condition wav_add_data_32lr(wav_file &wav, std::int32_t const *left, std::int32_t const *right, int samples,
                                       int shift)
{
    if (samples <= 0)
        return wav.error;
    wav.temp.clear();
    wav.temp.resize(std::size_t(samples) * 2);
    for (int i = 0; i < samples; ++i)
    {
        wav.temp[2 * i] = convert_32(left[i], shift);
        wav.temp[2 * i + 1] = convert_32(right[i], shift);
    }
    return write_block(wav, wav.temp.data(), std::size_t(samples) * 4);
}

} // namespace util
