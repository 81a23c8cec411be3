// AVI movie files: a writer of one video stream (bottom-up RGB or 16-bit YUV) and at most one
// 16-bit PCM sound stream, interleaved by the writer itself, continued in OpenDML parts past the
// 2 GiB limit of a RIFF chunk. The writer reserves each frame's sound chunk ahead of the video
// and fills it in place once the sound arrives; close() (or the destructor) fills or blanks what
// is left, writes the indexes and patches the headers. Files are host files written at explicit
// offsets, so movies past 4 GiB work.
#ifndef ZELK_UTIL_AVIIO_H
#define ZELK_UTIL_AVIIO_H

#include "bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

// The reader walks the tree and builds each stream's chunk list from idx1 and the OpenDML
// indexes. No size is taken from the file before it is checked against its chunk and the file:
// every field read lies inside its chunk, every chunk inside the file, lists nest at most 16 deep
// in listings, and an index of indexes points only at indexes of chunks.
//
// A four-character code as the file stores it: the first character in the low byte.
constexpr std::uint32_t avi_fourcc(char a, char b, char c, char d) noexcept
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}

class avi_file
{
public:
    enum class error : int
    {
        SUCCESS,
        END_OF_FILE,
        INVALID_DATA,
        OUT_OF_MEMORY,
        READ_ERROR,
        WRITE_ERROR,
        STACK_OVERFLOW,
        UNSUPPORTED_FEATURE,
        OPEN_FAILED,
        INCOMPATIBLE_AUDIO,
        INVALID_SAMPLE_RATE,
        INVALID_STREAM,
        INVALID_FRAME_INDEX,
        INVALID_BITMAP,
        UNSUPPORTED_VIDEO_FORMAT,
        UNSUPPORTED_AUDIO_FORMAT,
        SOUND_BUFFER_OVERFLOW
    };

    struct movie_info
    {
        std::uint32_t video_format = 0; // 0 for RGB, else the FourCC of the YUV layout
        std::uint32_t video_rate = 0;
        std::uint32_t video_scale = 0;
        std::uint32_t video_frames = 0;
        std::uint32_t video_width = 0;
        std::uint32_t video_height = 0;
        std::uint32_t video_depth = 0;
        std::uint32_t audio_format = 0;
        std::uint32_t audio_rate = 0;
        std::uint32_t audio_scale = 0;
        std::uint32_t audio_samples = 0;
        std::uint32_t audio_channels = 0;
        std::uint32_t audio_sample_bits = 0;
        std::uint32_t audio_sample_rate = 0;
    };

    using ptr = std::unique_ptr<avi_file>;

    static constexpr std::uint32_t FORMAT_UYVY = avi_fourcc('U', 'Y', 'V', 'Y');
    static constexpr std::uint32_t FORMAT_VYUY = avi_fourcc('V', 'Y', 'U', 'Y');
    static constexpr std::uint32_t FORMAT_YUY2 = avi_fourcc('Y', 'U', 'Y', '2');
    static constexpr std::uint32_t FORMAT_HFYU = avi_fourcc('H', 'F', 'Y', 'U');

    // Parses the whole chunk tree; on any error nothing is kept.
    static error open(std::string const &filename, ptr &file);
    // Replaces the file (making missing folders); a create that fails after the open removes it.
    static error create(std::string const &filename, movie_info const &info, ptr &file);
    static char const *error_string(error err) noexcept;

    virtual ~avi_file() = default;

    // The chunk tree on standard output, with a hex dump of small chunks.
    virtual void printf_chunks() = 0;
    virtual movie_info const &get_movie_info() const noexcept = 0;
    virtual std::uint32_t first_sample_in_frame(std::uint32_t framenum) const noexcept = 0;

    // Reading: frames as stored (RGB rows top row first, so a written movie reads upside down),
    // 16-bit YUV including Huffyuv, and one channel of sound counted over every sound stream.
    virtual error read_uncompressed_video_frame(std::uint32_t framenum, bitmap_argb32 &bitmap) = 0;
    virtual error read_video_frame(std::uint32_t framenum, bitmap_yuy16 &bitmap) = 0;
    virtual error read_sound_samples(int channel, std::uint32_t firstsample, std::uint32_t numsamples,
                                     std::int16_t *output) = 0;

    virtual error append_video_frame(bitmap_yuy16 &bitmap) = 0;
    virtual error append_video_frame(bitmap_rgb32 &bitmap) = 0;
    // Samples at 0, sampleskip + 1, 2 (sampleskip + 1) ... of `samples` go to `channel`.
    virtual error append_sound_samples(int channel, std::int16_t const *samples, std::uint32_t numsamples,
                                       std::uint32_t sampleskip) = 0;
    // Finishes a created file (final sound, indexes, headers) and closes it; the first error of
    // finishing or closing is returned. The destructor calls it when nobody has.
    virtual error close() = 0;
};

#endif
