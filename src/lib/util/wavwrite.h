// A recorder of 16-bit PCM into a RIFF WAVE file, by plain host file name.
#ifndef ZELK_UTIL_WAVWRITE_H
#define ZELK_UTIL_WAVWRITE_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

namespace util
{

struct wav_file;

// Finishes the file: patches both sizes and closes it. Ignores null.
std::error_condition wav_close(wav_file *wav) noexcept;

struct wav_deleter
{
    void operator()(wav_file *wav) const noexcept { wav_close(wav); }
};

using wav_file_ptr = std::unique_ptr<wav_file, wav_deleter>;

// Creates or truncates the file and writes a header with zero sizes; empty when it cannot.
wav_file_ptr wav_open(std::string_view filename, int sample_rate, int channels);

// Each add flushes what it writes. The first write error is kept: later adds write nothing and
// return it. A block that would take the RIFF size past 32 bits is refused as file_too_large.
std::error_condition wav_add_data_16(wav_file &wav, std::int16_t const *data, int samples);
std::error_condition wav_add_data_32(wav_file &wav, std::int32_t const *data, int samples, int shift);
std::error_condition wav_add_data_16lr(wav_file &wav, std::int16_t const *left, std::int16_t const *right, int samples);
std::error_condition wav_add_data_32lr(wav_file &wav, std::int32_t const *left, std::int32_t const *right, int samples,
                                       int shift);

// Whether a block of that many bytes still fits after bytes_so_far bytes of sample data.
constexpr bool wav_block_fits(std::uint64_t bytes_so_far, std::uint64_t block_bytes) noexcept
{
    constexpr std::uint64_t limit = 0xffffffffULL - 36;
    return bytes_so_far <= limit && block_bytes <= limit - bytes_so_far;
}

} // namespace util

#endif
