// The sector-level way of reaching a floppy image: an image object over a stream, the callbacks
// a format installs when it takes the image over, and generic sector and track operations on
// top of them, with a one-track write-back cache. Formats plug in through a FloppyFormat
// descriptor whose identify votes (0 to 100) and whose construct installs the callbacks and the
// format's own data (its tag). Every operation answers a floperr_t and never throws.
//
// Writes are refused with FLOPERR_READ_ONLY on an image opened read-only, whichever path they
// take. A track is cached only when the format can both size and read it, and only when it is
// no larger than the image file.
#ifndef ZELK_FORMATS_FLOPIMG_LEGACY_H
#define ZELK_FORMATS_FLOPIMG_LEGACY_H

#include "lib/util/coretypes.h"
#include "lib/util/ioprocs.h"
#include "lib/util/opresolv.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

enum floperr_t
{
    FLOPERR_SUCCESS,
    FLOPERR_INTERNAL,
    FLOPERR_UNSUPPORTED,
    FLOPERR_OUT_OF_MEMORY,
    FLOPERR_SEEK,
    FLOPERR_INVALID_IMAGE,
    FLOPERR_READ_ONLY,
    FLOPERR_NO_SPACE,
    FLOPERR_PARAM_OUT_OF_RANGE,
    FLOPERR_PARAM_NOT_SPECIFIED
};

// Open flags.
constexpr int FLOPPY_FLAGS_READWRITE = 0;
constexpr int FLOPPY_FLAGS_READONLY = 1;

// The flag word of get_indexed_sector_info.
constexpr unsigned long SECTOR_FLAG_DELETED_DATA = 0x0001;
constexpr unsigned long SECTOR_FLAG_ID_CRC_ERROR = 0x0002;
constexpr unsigned long SECTOR_FLAG_DATA_CRC_ERROR = 0x0004;

struct floppy_image_legacy;
struct FloppyFormat;

// Head comes before track everywhere; any operation may be null.
struct FloppyCallbackTable
{
    floperr_t (*read_sector)(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                             std::size_t buflen) = nullptr;
    floperr_t (*write_sector)(floppy_image_legacy *floppy, int head, int track, int sector, void const *buffer,
                              std::size_t buflen, int ddam) = nullptr;
    floperr_t (*read_indexed_sector)(floppy_image_legacy *floppy, int head, int track, int sector, void *buffer,
                                     std::size_t buflen) = nullptr;
    floperr_t (*write_indexed_sector)(floppy_image_legacy *floppy, int head, int track, int sector, void const *buffer,
                                      std::size_t buflen, int ddam) = nullptr;
    floperr_t (*read_track)(floppy_image_legacy *floppy, int head, int track, u64 offset, void *buffer,
                            std::size_t buflen) = nullptr;
    floperr_t (*write_track)(floppy_image_legacy *floppy, int head, int track, u64 offset, void const *buffer,
                             std::size_t buflen) = nullptr;
    floperr_t (*format_track)(floppy_image_legacy *floppy, int head, int track,
                              util::option_resolution *params) = nullptr;
    floperr_t (*post_format)(floppy_image_legacy *floppy, util::option_resolution *params) = nullptr;
    int (*get_heads_per_disk)(floppy_image_legacy *floppy) = nullptr;
    int (*get_tracks_per_disk)(floppy_image_legacy *floppy) = nullptr;
    int (*get_sectors_per_track)(floppy_image_legacy *floppy, int head, int track) = nullptr;
    u32 (*get_track_size)(floppy_image_legacy *floppy, int head, int track) = nullptr;
    floperr_t (*get_sector_length)(floppy_image_legacy *floppy, int head, int track, int sector,
                                   u32 *sector_length) = nullptr;
    floperr_t (*get_indexed_sector_info)(floppy_image_legacy *floppy, int head, int track, int sector_index,
                                         int *cylinder, int *side, int *sector, u32 *sector_length,
                                         unsigned long *flags) = nullptr;
    floperr_t (*get_track_data_offset)(floppy_image_legacy *floppy, int head, int track, u64 *offset) = nullptr;
};

// A null construct ends a list.
struct FloppyFormat
{
    char const *name;
    char const *extensions;
    char const *description;
    floperr_t (*identify)(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
    floperr_t (*construct)(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);
    floperr_t (*destruct)(floppy_image_legacy *floppy, FloppyFormat const *format);
    char const *param_guidelines;
};

// Every legacy format of the system: fdi, td0, imd, cqm, dsk, d88, then the end row.
extern FloppyFormat const floppyoptions_default[];

// Closing flushes the cached track, calls the format's destruct and frees everything.
struct floppy_legacy_closer
{
    void operator()(floppy_image_legacy *floppy) const noexcept;
};
using floppy_legacy_ptr = std::unique_ptr<floppy_image_legacy, floppy_legacy_closer>;

// Opening and closing. Each takes the stream; on failure it goes with the half-made image and
// `outfloppy` is left empty.
floperr_t floppy_open(util::random_read_write::ptr &&io, std::string const &extension, FloppyFormat const *format,
                      int flags, floppy_legacy_ptr &outfloppy);
floperr_t floppy_open_choices(util::random_read_write::ptr &&io, std::string const &extension,
                              FloppyFormat const *formats, int flags, floppy_legacy_ptr &outfloppy);
// The winner's index in `formats`, -1 for none.
floperr_t floppy_identify(util::random_read_write::ptr &&io, std::string const &extension, FloppyFormat const *formats,
                          int *identified_format);
floperr_t floppy_create(util::random_read_write::ptr &&io, FloppyFormat const *format,
                        util::option_resolution *parameters, floppy_legacy_ptr *outfloppy);
void floppy_close(floppy_legacy_ptr floppy);

// Accessors.
FloppyCallbackTable *floppy_callbacks(floppy_image_legacy *floppy);
void *floppy_tag(floppy_image_legacy *floppy);
// A new zero-filled tag of `size` bytes in place of the old one; null when out of memory.
void *floppy_create_tag(floppy_image_legacy *floppy, std::size_t size);
util::random_read_write &floppy_get_io(floppy_image_legacy *floppy);
char const *floppy_format_description(floppy_image_legacy *floppy);
bool floppy_is_read_only(floppy_image_legacy *floppy);
u8 floppy_get_filler(floppy_image_legacy *floppy);
u8 floppy_random_byte(floppy_image_legacy *floppy);
util::option_guide const &floppy_option_guide();
// Null for a value outside 0 to 9.
char const *floppy_error(floperr_t err);

// The option guide of legacy image creation: heads, tracks, sectors, sector bytes, interleave,
// first sector.
inline util::option_guide const &floplgcy_option_guide = util::floppy_option_guide;

// Raw access for formats; stream errors are not reported.
void floppy_image_read(floppy_image_legacy *floppy, void *buffer, u64 offset, std::size_t length);
void floppy_image_write(floppy_image_legacy *floppy, void const *buffer, u64 offset, std::size_t length);
void floppy_image_write_filler(floppy_image_legacy *floppy, u8 filler, u64 offset, std::size_t length);
// 0 when the stream cannot tell.
u64 floppy_image_size(floppy_image_legacy *floppy);

// Geometry.
int floppy_get_heads_per_disk(floppy_image_legacy *floppy);
int floppy_get_tracks_per_disk(floppy_image_legacy *floppy);
u32 floppy_get_track_size(floppy_image_legacy *floppy, int head, int track);
floperr_t floppy_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length);
floperr_t floppy_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index,
                                         int *cylinder, int *side, int *sector, u32 *sector_length,
                                         unsigned long *flags);
floperr_t floppy_get_sector_count(floppy_image_legacy *floppy, int head, int track, int *sector_count);

// Sectors: transfers may start at a byte offset and span sectors.
floperr_t floppy_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, int offset, void *buffer,
                             std::size_t buflen);
floperr_t floppy_write_sector(floppy_image_legacy *floppy, int head, int track, int sector, int offset,
                              void const *buffer, std::size_t buflen, int ddam);
floperr_t floppy_read_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector_index, int offset,
                                     void *buffer, std::size_t buflen);
floperr_t floppy_write_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector_index, int offset,
                                      void const *buffer, std::size_t buflen, int ddam);

// Tracks.
floperr_t floppy_read_track(floppy_image_legacy *floppy, int head, int track, void *buffer, std::size_t buflen);
floperr_t floppy_write_track(floppy_image_legacy *floppy, int head, int track, void const *buffer, std::size_t buflen);
floperr_t floppy_read_track_data(floppy_image_legacy *floppy, int head, int track, void *buffer, std::size_t buflen);
floperr_t floppy_write_track_data(floppy_image_legacy *floppy, int head, int track, void const *buffer,
                                  std::size_t buflen);
floperr_t floppy_load_track(floppy_image_legacy *floppy, int head, int track, bool dirtify, void **track_data,
                            std::size_t *track_length);
floperr_t floppy_format_track(floppy_image_legacy *floppy, int head, int track, util::option_resolution *params);

// The format's own data as an object, made value-initialised (zeros for plain fields) in place
// of the old tag, and destroyed with the image; null when out of memory.
struct floppy_tag_holder
{
    virtual ~floppy_tag_holder() = default;
    virtual void *get() noexcept = 0;
};
void floppy_set_tag(floppy_image_legacy *floppy, std::unique_ptr<floppy_tag_holder> &&tag);
template <typename T> T *floppy_create_tag(floppy_image_legacy *floppy)
{
    struct holder : floppy_tag_holder
    {
        T value{};
        void *get() noexcept override { return &value; }
    };
    std::unique_ptr<holder> tag(new (std::nothrow) holder);
    if (!tag)
        return nullptr;
    T *const value = &tag->value;
    floppy_set_tag(floppy, std::move(tag));
    return value;
}
template <typename T> T *floppy_tag_as(floppy_image_legacy *floppy)
{
    return static_cast<T *>(floppy_tag(floppy));
}

// The geometry callbacks of a face whose tag records its heads and tracks.
template <typename T> int floppy_tag_heads(floppy_image_legacy *floppy)
{
    return floppy_tag_as<T>(floppy)->heads;
}
template <typename T> int floppy_tag_tracks(floppy_image_legacy *floppy)
{
    return floppy_tag_as<T>(floppy)->tracks;
}

// One sector's identity for get_indexed_sector_info, stored through each pointer that is not
// null; answers FLOPERR_SUCCESS.
struct floppy_sector_id
{
    int cylinder;
    int side;
    int sector;
    u32 length;
    unsigned long flags;
};
floperr_t floppy_put_sector_id(floppy_sector_id const &id, int *cylinder, int *side, int *sector, u32 *sector_length,
                               unsigned long *flags);

// An identify vote: 100 when the image starts with one of the signatures, else 0.
int floppy_signature_vote(floppy_image_legacy *floppy, std::initializer_list<std::string_view> signatures);

#endif
