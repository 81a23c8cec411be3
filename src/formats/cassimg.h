// The signal of a tape as a sampled waveform in memory, tied to its image file and to the file
// format that can save it back. Samples are signed 32-bit (full scale +-2^31), kept per channel
// in blocks of 262,144 made on first write: a block never written reads as silence, and reading
// never allocates.
//
// A format is a record of an extension list and three functions (identify, load, save); a
// format without save cannot write its files. Formats reach the file through image_read and
// image_write and convert whole runs of samples with read_samples and write_samples.
#ifndef ZELK_FORMATS_CASSIMG_H
#define ZELK_FORMATS_CASSIMG_H

#include "lib/util/coretypes.h"
#include "lib/util/ioprocs.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class cassette_image
{
public:
    enum error : int
    {
        ERR_NONE = 0,
        ERR_INTERNAL,
        ERR_UNSUPPORTED,
        ERR_NO_MEMORY,
        ERR_INVALID_IMAGE,
        ERR_READ_ONLY_FORMAT
    };

    // Image flags.
    static constexpr int CASS_FLAG_READONLY = 0x0001;
    static constexpr int CASS_FLAG_SAVE_ON_EXIT = 0x0002;
    static constexpr int CASS_FLAG_DIRTY = 0x10000;

    // Sample encodings: bits 1-2 the size, bit 0 big-endian, bit 3 unsigned 8-bit.
    static constexpr int WAVE_8BIT = 0;
    static constexpr int WAVE_SWAPPED = 1;
    static constexpr int WAVE_16BIT = 2;
    static constexpr int WAVE_32BIT = 4;
    static constexpr int WAVE_UNSIGNED = 8;
    static constexpr int WAVE_SIZE_MASK = 6;

    static constexpr int MODULATION_SINE = 0x0001;
    static constexpr u64 BLOCK_SAMPLES = 0x40000;

    struct Options
    {
        int channels = 0;
        int bits_per_sample = 0;
        u32 sample_frequency = 0;
    };

    struct Info
    {
        int channels = 0;
        int bits_per_sample = 0;
        u32 sample_frequency = 0;
        u64 sample_count = 0;
    };

    // A null save is a format that cannot write its files.
    struct Format
    {
        char const *extensions;
        error (*identify)(cassette_image *cassette, Options *opts);
        error (*load)(cassette_image *cassette);
        error (*save)(cassette_image *cassette, Info const *info);
    };

    struct Modulation
    {
        int flags;
        double zero_frequency_low;
        double zero_frequency_canonical;
        double zero_frequency_high;
        double one_frequency_low;
        double one_frequency_canonical;
        double one_frequency_high;
    };

    // Marker values of fill_wave's bytes.
    static u8 const *const LEGACY_HEADER_MARKER;
    static u8 const *const LEGACY_TRAILER_MARKER;

    struct LegacyWaveFiller
    {
        int (*fill_wave)(s16 *buffer, int length, u8 const *bytes);
        int chunk_size;
        int chunk_samples;
        int (*chunk_sample_calc)(u8 const *bytes, int length);
        u32 sample_frequency;
        int header_samples;
        int trailer_samples;
    };

    struct manipulation_ranges
    {
        int channel_first;
        int channel_last;
        u64 sample_first;
        u64 sample_last;
    };

    using ptr = std::unique_ptr<cassette_image>;

    // The WAV format, ended by a null entry.
    static Format const wavfile_format;
    static Format const *const cassette_default_formats[];

    ~cassette_image();

    // The first format of the list (the default list when null) whose identify succeeds is taken;
    // the stream goes into the image in every case.
    static error open(util::random_read_write::ptr &&io, Format const *format, int flags, ptr &outcassette);
    static error open_choices(util::random_read_write::ptr &&io, std::string const &extension,
                              Format const *const *formats, int flags, ptr &outcassette);
    static error create(util::random_read_write::ptr &&io, Format const *format, Options const *opts, int flags,
                        ptr &outcassette);
    error save();
    void change(util::random_read_write::ptr &&io, Format const *format, int flags);
    Info get_info() const;
    // The waveform written as WAV into a new file; nothing when it cannot be made.
    void dump(char const *filename);
    // The waveform as the image's format writes it, into memory.
    error save_to(std::vector<u8> &bytes);

    // File access for formats.
    void image_read(void *buffer, u64 offset, std::size_t length);
    u8 image_read_byte(u64 offset);
    bool image_write(void const *buffer, u64 offset, std::size_t length);
    u64 image_size();

    // Samples.
    error get_samples(int channel, double time_index, double sample_period, std::size_t sample_count,
                      std::size_t sample_spacing, void *samples, int waveform_flags);
    error put_samples(int channel, double time_index, double sample_period, std::size_t sample_count,
                      std::size_t sample_spacing, void const *samples, int waveform_flags);
    error get_sample(int channel, double time_index, double sample_period, s32 *sample);
    error put_sample(int channel, double time_index, double sample_period, s32 sample);
    error read_samples(int channels, double time_index, double sample_period, std::size_t sample_count, u64 offset,
                       int waveform_flags);
    error write_samples(int channels, double time_index, double sample_period, std::size_t sample_count, u64 offset,
                        int waveform_flags);

    // Modulated data: pulses of the one and zero frequencies, always on channel 0.
    static void modulation_identify(Modulation const &modulation, Options *opts);
    error put_modulated_data(int channel, double time_index, void const *data, std::size_t data_length,
                             Modulation const &modulation, double *time_displacement);
    error put_modulated_filler(int channel, double time_index, u8 filler, std::size_t filler_length,
                               Modulation const &modulation, double *time_displacement);
    error read_modulated_data(int channel, double time_index, u64 offset, u64 length, Modulation const &modulation,
                              double *time_displacement);
    error put_modulated_data_bit(int channel, double time_index, u8 data, Modulation const &modulation,
                                 double *time_displacement);

    // Builds the waveform chunk by chunk through a filler.
    static error legacy_identify(Options *opts, LegacyWaveFiller const *legacy_args);
    error legacy_construct(LegacyWaveFiller const *legacy_args);

    int channels() const noexcept { return m_channels; }
    int flags() const noexcept { return m_flags; }
    u32 sample_frequency() const noexcept { return m_sample_frequency; }
    u64 sample_count() const noexcept { return m_sample_count; }
    Format const *format() const noexcept { return m_format; }
    bool is_dirty() const noexcept { return m_flags & CASS_FLAG_DIRTY; }
    void clear_dirty() noexcept { m_flags &= ~CASS_FLAG_DIRTY; }
    // Blocks allocated, for tests of what reads leave behind.
    std::size_t block_count() const noexcept;

    error compute_manipulation_ranges(int channel, double time_index, double sample_period,
                                      manipulation_ranges &ranges) const;

private:
    struct block_deleter
    {
        void operator()(s32 *block) const noexcept { std::free(block); }
    };
    using block_ptr = std::unique_ptr<s32[], block_deleter>;

    cassette_image(Format const *format, util::random_read_write::ptr &&io, int flags);

    // The sample's slot, or null: reads find silence without allocating.
    s32 const *lookup_sample(int channel, u64 sample) const noexcept;
    s32 *lookup_sample_for_write(int channel, u64 sample);
    error try_identify_format(Format const &format, std::string const &extension, int flags, Options &opts);
    error perform_save();

    Format const *m_format;
    util::random_read_write::ptr m_io;
    int m_channels = 0;
    int m_flags;
    u32 m_sample_frequency = 0;
    std::vector<block_ptr> m_blocks;
    u64 m_sample_count = 0;
};

#endif
