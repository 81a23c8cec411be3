/*
 * Drives a floppy image held in a stream through callbacks that a format descriptor installs.
 * Opening lets the descriptors vote on the stream, then the winner's construct fills the callback
 * table; creating skips the vote, constructs and formats. After that, sector calls funnel into one
 * transfer loop and track calls into a read and a write helper, which dispatch through the table.
 * One cached track is shared state: floppy_load_track fills it, and flush_track writes it back
 * before another track is loaded, before a direct track transfer and on closing.
 */
#include "flopimg_legacy.h"

#include "flopio.h"
#include "imageutl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// State of one open image. The cache fields mean something only while cache_state has CACHE_LOADED
// set.
struct floppy_image_legacy
{
    util::random_read_write::ptr io;
    // Stays null until construct has succeeded, which is how the closer knows whether destruct is
    // due.
    FloppyFormat const *format = nullptr;
    // Empty while identify runs, so an identify function can use the raw stream access but not the
    // sector or track calls.
    FloppyCallbackTable callbacks;
    int cached_head = 0;
    int cached_track = 0;
    // Equals cached_data.size() once a track is loaded; flush_track passes it as the length to
    // write back.
    u64 cached_size = 0;
    std::vector<u8> cached_data;
    u8 cache_state = 0;
    u8 flags = 0;
    // The format's private data. It is still alive when destruct runs, because the closer deletes
    // the image afterwards.
    std::unique_ptr<floppy_tag_holder> tag;
};

namespace
{

constexpr u8 CACHE_LOADED = 0x01;
constexpr u8 CACHE_DIRTY = 0x02;

// Indexed by the numeric value of floperr_t, so the order must match the enum: FLOPERR_SEEK is 4
// and picks "Seek error". A new error code needs its message at the same position.
char const *const error_messages[] = {"The operation completed successfully",
                                      "Fatal internal error",
                                      "This operation is unsupported",
                                      "Out of memory",
                                      "Seek error",
                                      "Invalid image",
                                      "Attempted to write to read only image",
                                      "No space left on image",
                                      "Parameter out of range",
                                      "Required parameter not specified"};

// A tag of raw bytes, for floppy_create_tag.
struct byte_tag : floppy_tag_holder
{
    std::vector<u8> bytes;
    void *get() noexcept override { return bytes.data(); }
};

// Answers an empty pointer when memory runs out, without throwing. The new image has no format and
// no callbacks, so dropping it before construct only frees it and its stream.
floppy_legacy_ptr make_image(util::random_read_write::ptr &&io, int flags)
{
    floppy_legacy_ptr floppy(new (std::nothrow) floppy_image_legacy);
    if (floppy)
    {
        floppy->io = std::move(io);
        floppy->flags = u8(flags);
    }
    return floppy;
}

// Writes a dirty cached track back; the cache is clean afterwards whatever happens.
floperr_t flush_track(floppy_image_legacy *floppy)
{
    floperr_t err = FLOPERR_SUCCESS;
    // The write goes to the head and track recorded at load time, at offset 0, the same offset
    // floppy_load_track reads from.
    if ((floppy->cache_state & CACHE_LOADED) && (floppy->cache_state & CACHE_DIRTY))
    {
        if (!floppy->callbacks.write_track)
            err = FLOPERR_UNSUPPORTED;
        else
            err = floppy->callbacks.write_track(floppy, floppy->cached_head, floppy->cached_track, 0,
                                                floppy->cached_data.data(), std::size_t(floppy->cached_size));
    }
    // Clears the loaded bit as well as the dirty one, so the next floppy_load_track reads the
    // track from the image again, even if it is the same track. After a failed write the changes
    // are gone, and the error is the only trace of them.
    floppy->cache_state = 0;
    return err;
}

// An empty extension or a descriptor without an extension list rules nothing out; only when both
// are present must they match.
bool takes_part(FloppyFormat const &format, std::string const &extension)
{
    return extension.empty() || !format.extensions || image_find_extension(format.extensions, extension.c_str());
}

void not_fully_recognized(int vote)
{
    if (vote != 100)
        std::printf("Loading image that is not 100%% recognized\n");
}

// The vote of the descriptors; the winner's index, or -1.
floperr_t vote(floppy_image_legacy *floppy, std::string const &extension, FloppyFormat const *formats,
               std::size_t count, int &best_index, int &best_vote)
{
    // With no vote above 0 the index stays -1, which open_internal turns into
    // FLOPERR_INVALID_IMAGE.
    best_index = -1;
    best_vote = 0;
    // Both bounds matter: floppy_open passes one descriptor with a count of 1 and no end row,
    // while a null construct ends a list early.
    for (std::size_t i = 0; i < count && formats[i].construct; ++i)
    {
        if (!takes_part(formats[i], extension))
            continue;
        // A format without identify counts as a weak yes of 1, so it wins only if no earlier
        // format has voted 1 or more and no later one votes above 1.
        int v = 1;
        if (formats[i].identify)
        {
            // Starts at 0 so that an identify which stores nothing counts as a no.
            v = 0;
            if (floperr_t const err = formats[i].identify(floppy, &formats[i], &v))
            {
                // One failing identify ends the whole vote, even if an earlier format was already
                // ahead.
                best_index = -1;
                return err;
            }
        }
        // Strictly greater, so the earlier row wins a tie: votes of 0, 1, 100 and 100 give index
        // 2.
        if (v > best_vote)
        {
            best_vote = v;
            best_index = int(i);
        }
    }
    return FLOPERR_SUCCESS;
}

// Shared by opening and identifying. A null outfloppy means identify only: construct is not
// called, and the temporary image is closed on return.
floperr_t open_internal(util::random_read_write::ptr &&io, std::string const &extension, FloppyFormat const *formats,
                        std::size_t count, int flags, floppy_legacy_ptr *outfloppy, int *outindex)
{
    if (outfloppy)
        outfloppy->reset();
    if (outindex)
        *outindex = -1;
    floppy_legacy_ptr floppy = make_image(std::move(io), flags);
    if (!floppy)
        return FLOPERR_OUT_OF_MEMORY;
    int best_index = -1, best_vote = 0;
    if (floperr_t const err = vote(floppy.get(), extension, formats, count, best_index, best_vote))
        return err;
    if (best_index < 0)
        return FLOPERR_INVALID_IMAGE;
    if (outindex)
        *outindex = best_index;
    FloppyFormat const &winner = formats[best_index];
    if (outfloppy)
    {
        // If construct fails, format is still null, so the closer frees the image without calling
        // destruct. A construct that fails must therefore release whatever it holds outside the
        // tag.
        if (floperr_t const err = winner.construct(floppy.get(), &winner, nullptr))
            return err;
        floppy->format = &winner;
        *outfloppy = std::move(floppy);
    }
    not_fully_recognized(best_vote);
    return FLOPERR_SUCCESS;
}

// Moves bytes between buffer and consecutive sectors, starting offset bytes into the first. With
// 512-byte sectors, offset 700 and 400 bytes, the first sector is skipped, 324 bytes move at
// position 188 of the second, and 76 bytes move at the start of the third. An error part way
// leaves the earlier sectors already transferred.
floperr_t readwrite_sector(floppy_image_legacy *floppy, int head, int track, int sector, bool indexed, int offset,
                           void *buffer, std::size_t buffer_len, bool writing, int ddam)
{
    FloppyCallbackTable const &cb = floppy->callbacks;
    // Asks for the length of each sector in turn, since sectors of one track may differ in size.
    // An error here, such as running past the last sector, ends the transfer.
    auto const length_of = [&](int which, u32 &length)
    {
        return indexed
                   ? cb.get_indexed_sector_info(floppy, head, track, which, nullptr, nullptr, nullptr, &length, nullptr)
                   : cb.get_sector_length(floppy, head, track, which, &length);
    };
    auto const read = indexed ? cb.read_indexed_sector : cb.read_sector;
    auto const write = indexed ? cb.write_indexed_sector : cb.write_sector;
    // Writing needs the read callback too, because a partly covered sector is read before it is
    // written back.
    if ((indexed ? !cb.get_indexed_sector_info : !cb.get_sector_length) || !read || (writing && !write))
        return FLOPERR_UNSUPPORTED;
    if (writing && floppy_is_read_only(floppy))
        return FLOPERR_READ_ONLY;
    // Tested before the offset, so an empty transfer succeeds whatever the offset is.
    if (buffer_len == 0)
        return FLOPERR_SUCCESS;
    if (offset < 0)
        return FLOPERR_PARAM_OUT_OF_RANGE;

    // For a write this points into the caller's const buffer, so it may only be read from on that
    // path.
    u8 *data = static_cast<u8 *>(buffer);
    u64 position = u64(offset);
    std::vector<u8> scratch;
    while (true)
    {
        u32 length = 0;
        if (floperr_t const err = length_of(sector, length))
            return err;
        // A sector that holds nothing would be skipped forever: the format's own answer to the
        // transfer stands, and a transfer that succeeds finds no data.
        if (length == 0)
        {
            floperr_t const err = writing ? write(floppy, head, track, sector, data, 0, ddam)
                                          : read(floppy, head, track, sector, data, 0);
            return err ? err : FLOPERR_SEEK;
        }
        // The offset lies beyond this sector: take its length off and try the next one, without
        // reading it.
        if (position >= length)
        {
            position -= length;
            ++sector;
            continue;
        }
        std::size_t done;
        // A sector covered only in part goes through scratch; a whole one moves straight between
        // the caller's buffer and the callback.
        if (position > 0 || buffer_len < length)
        {
            done = std::min<std::size_t>(buffer_len, std::size_t(length - position));
            // A read takes the sector only up to the bytes asked for: a damaged image's sector
            // length (up to 4 GiB from an ID's size code) costs no more than the request. A write
            // puts the whole sector back.
            std::size_t const room = writing ? std::size_t(length) : std::size_t(position) + done;
            try
            {
                scratch.assign(room, 0);
            }
            catch (std::bad_alloc const &)
            {
                return FLOPERR_OUT_OF_MEMORY;
            }
            // A write needs the old contents here, so that the bytes around the changed range go
            // back unaltered.
            if (floperr_t const err = read(floppy, head, track, sector, scratch.data(), room))
                return err;
            if (writing)
            {
                std::memcpy(scratch.data() + position, data, done);
                if (floperr_t const err = write(floppy, head, track, sector, scratch.data(), length, ddam))
                    return err;
            }
            else
                std::memcpy(data, scratch.data() + position, done);
            // Becomes 0 when the piece reached the sector's end, so the next sector starts at its
            // first byte. If it stopped short of the end, the request is used up and the loop
            // returns below.
            position = (position + done) % length;
        }
        else
        {
            done = length;
            floperr_t const err = writing ? write(floppy, head, track, sector, data, length, ddam)
                                          : read(floppy, head, track, sector, data, length);
            if (err)
                return err;
        }
        data += done;
        buffer_len -= done;
        if (!buffer_len)
            return FLOPERR_SUCCESS;
        // The next sector is the next number, or the next index in indexed mode; a gap in the
        // numbering therefore ends the transfer with the format's error.
        ++sector;
    }
}

// The offset stays 0 unless the caller wants the data offset and the format has a callback for it.
floperr_t track_offset(floppy_image_legacy *floppy, int head, int track, bool with_data_offset, u64 &offset)
{
    offset = 0;
    if (with_data_offset && floppy->callbacks.get_track_data_offset)
        return floppy->callbacks.get_track_data_offset(floppy, head, track, &offset);
    return FLOPERR_SUCCESS;
}

floperr_t read_track_internal(floppy_image_legacy *floppy, int head, int track, void *buffer, std::size_t length,
                              bool with_data_offset)
{
    if (!floppy->callbacks.read_track)
        return FLOPERR_UNSUPPORTED;
    // Changes still waiting in the cache must reach the image first, or this read would return the
    // old track.
    if (floperr_t const err = flush_track(floppy))
        return err;
    u64 offset = 0;
    if (floperr_t const err = track_offset(floppy, head, track, with_data_offset, offset))
        return err;
    return floppy->callbacks.read_track(floppy, head, track, offset, buffer, length);
}

floperr_t write_track_internal(floppy_image_legacy *floppy, int head, int track, void const *buffer, std::size_t length,
                               bool with_data_offset)
{
    if (!floppy->callbacks.write_track)
        return FLOPERR_UNSUPPORTED;
    if (floppy_is_read_only(floppy))
        return FLOPERR_READ_ONLY;
    // Must come before the write: a dirty cached copy flushed later would overwrite the new data.
    // It also empties the cache, so a later floppy_load_track sees what was written here.
    if (floperr_t const err = flush_track(floppy))
        return err;
    u64 offset = 0;
    if (floperr_t const err = track_offset(floppy, head, track, with_data_offset, offset))
        return err;
    return floppy->callbacks.write_track(floppy, head, track, offset, buffer, length);
}

// Counts the rows before the one with a null construct. The list must have that end row, as
// nothing else stops the loop.
std::size_t list_size(FloppyFormat const *formats)
{
    std::size_t count = 0;
    while (formats[count].construct)
        ++count;
    return count;
}

} // namespace

// The order matters: flushing needs the callbacks, the tag and the stream, destruct may still use
// the tag and the stream, and only then is the memory freed. Errors from the flush and from
// destruct are dropped, so a caller who must know of a failed write has to trigger the flush
// before closing.
void floppy_legacy_closer::operator()(floppy_image_legacy *floppy) const noexcept
{
    if (!floppy)
        return;
    flush_track(floppy);
    if (floppy->format && floppy->format->destruct)
        floppy->format->destruct(floppy, floppy->format);
    delete floppy;
}

// --- opening and closing ---

floperr_t floppy_open(util::random_read_write::ptr &&io, std::string const &extension, FloppyFormat const *format,
                      int flags, floppy_legacy_ptr &outfloppy)
{
    outfloppy.reset();
    if (!format || !format->construct)
        return FLOPERR_INVALID_IMAGE;
    if (!extension.empty() && format->extensions && !image_find_extension(format->extensions, extension.c_str()))
        return FLOPERR_INVALID_IMAGE;
    // Even a single chosen descriptor has to win the vote, so an identify that answers 0 still
    // gives FLOPERR_INVALID_IMAGE.
    return open_internal(std::move(io), extension, format, 1, flags, &outfloppy, nullptr);
}

floperr_t floppy_open_choices(util::random_read_write::ptr &&io, std::string const &extension,
                              FloppyFormat const *formats, int flags, floppy_legacy_ptr &outfloppy)
{
    return open_internal(std::move(io), extension, formats, list_size(formats), flags, &outfloppy, nullptr);
}

floperr_t floppy_identify(util::random_read_write::ptr &&io, std::string const &extension, FloppyFormat const *formats,
                          int *identified_format)
{
    // With no outfloppy the vote is all that happens, on an image marked read-only.
    return open_internal(std::move(io), extension, formats, list_size(formats), FLOPPY_FLAGS_READONLY, nullptr,
                         identified_format);
}

floperr_t floppy_create(util::random_read_write::ptr &&io, FloppyFormat const *format,
                        util::option_resolution *parameters, floppy_legacy_ptr *outfloppy)
{
    if (outfloppy)
        outfloppy->reset();
    floppy_legacy_ptr floppy = make_image(std::move(io), FLOPPY_FLAGS_READWRITE);
    if (!floppy)
        return FLOPERR_OUT_OF_MEMORY;
    // Declared at function level because parameters may point into it until post_format has run.
    std::unique_ptr<util::option_resolution> own;
    if (!parameters && format->param_guidelines)
    {
        try
        {
            own = std::make_unique<util::option_resolution>(floplgcy_option_guide);
            own->set_specification(format->param_guidelines);
        }
        catch (std::bad_alloc const &)
        {
            return FLOPERR_OUT_OF_MEMORY;
        }
        parameters = own.get();
    }
    // No vote is held, as a new image has no contents to recognize.
    if (floperr_t const err = format->construct(floppy.get(), format, parameters))
        return err;
    // From here on a failure below closes the image through the format's destruct.
    floppy->format = format;
    if (floppy->callbacks.format_track)
    {
        // The counts come from the callbacks construct has just installed. Two heads and 80 tracks
        // give 160 calls, head 0 first; a format without these callbacks reports 0 and has no
        // track formatted.
        int const heads = floppy_get_heads_per_disk(floppy.get());
        int const tracks = floppy_get_tracks_per_disk(floppy.get());
        for (int head = 0; head < heads; ++head)
            for (int track = 0; track < tracks; ++track)
                if (floperr_t const err = floppy->callbacks.format_track(floppy.get(), head, track, parameters))
                    return err;
    }
    if (floppy->callbacks.post_format)
        if (floperr_t const err = floppy->callbacks.post_format(floppy.get(), parameters))
            return err;
    // Without outfloppy the finished image is closed on return, which flushes it and runs
    // destruct.
    if (outfloppy)
        *outfloppy = std::move(floppy);
    return FLOPERR_SUCCESS;
}

void floppy_close(floppy_legacy_ptr floppy)
{
    floppy.reset();
}

// --- accessors ---

FloppyCallbackTable *floppy_callbacks(floppy_image_legacy *floppy)
{
    // The pointer leads into the image itself: construct writes its callbacks through it, and it
    // dies with the image.
    return &floppy->callbacks;
}

void *floppy_tag(floppy_image_legacy *floppy)
{
    return floppy->tag ? floppy->tag->get() : nullptr;
}

void floppy_set_tag(floppy_image_legacy *floppy, std::unique_ptr<floppy_tag_holder> &&tag)
{
    // Destroys the previous tag, so pointers obtained from it earlier become invalid.
    floppy->tag = std::move(tag);
}

void *floppy_create_tag(floppy_image_legacy *floppy, std::size_t size)
{
    std::unique_ptr<byte_tag> tag(new (std::nothrow) byte_tag);
    if (!tag)
        return nullptr;
    try
    {
        // At least one byte is kept, because an empty vector may answer a null data pointer, which
        // callers would take for lack of memory.
        tag->bytes.assign(std::max<std::size_t>(size, 1), 0);
    }
    catch (std::bad_alloc const &)
    {
        return nullptr;
    }
    // Stays valid after the move below, since moving the unique_ptr hands over ownership without
    // moving the tag object.
    void *const bytes = tag->get();
    floppy->tag = std::move(tag);
    return bytes;
}

util::random_read_write &floppy_get_io(floppy_image_legacy *floppy)
{
    return *floppy->io;
}

char const *floppy_format_description(floppy_image_legacy *floppy)
{
    return floppy->format ? floppy->format->description : nullptr;
}

bool floppy_is_read_only(floppy_image_legacy *floppy)
{
    return floppy->flags & FLOPPY_FLAGS_READONLY;
}

u8 floppy_get_filler(floppy_image_legacy *floppy)
{
    (void)floppy;
    return 0xff;
}

u8 floppy_random_byte(floppy_image_legacy *floppy)
{
    (void)floppy;
    return u8(std::rand());
}

util::option_guide const &floppy_option_guide()
{
    return floplgcy_option_guide;
}

char const *floppy_error(floperr_t err)
{
    // The unsigned conversion turns a negative value into a very large one, so a single comparison
    // rejects both ends of the range.
    unsigned const index = unsigned(err);
    return index < std::size(error_messages) ? error_messages[index] : nullptr;
}

// --- raw access ---

void floppy_image_read(floppy_image_legacy *floppy, void *buffer, u64 offset, std::size_t length)
{
    flopio::read_some(*floppy->io, offset, buffer, length);
}

void floppy_image_write(floppy_image_legacy *floppy, void const *buffer, u64 offset, std::size_t length)
{
    flopio::write(*floppy->io, offset, buffer, length);
}

void floppy_image_write_filler(floppy_image_legacy *floppy, u8 filler, u64 offset, std::size_t length)
{
    // Fills in pieces of at most 512 bytes: a length of 1300 becomes writes of 512, 512 and 276.
    u8 block[512];
    std::memset(block, filler, sizeof(block));
    while (length > 0)
    {
        std::size_t const n = std::min(length, sizeof(block));
        floppy_image_write(floppy, block, offset, n);
        offset += n;
        length -= n;
    }
}

u64 floppy_image_size(floppy_image_legacy *floppy)
{
    u64 size = 0;
    // An unknown length reads as 0, which makes floppy_load_track refuse any track that is not
    // empty.
    return flopio::length(*floppy->io, size) ? size : 0;
}

// --- geometry ---

int floppy_get_heads_per_disk(floppy_image_legacy *floppy)
{
    return floppy->callbacks.get_heads_per_disk ? floppy->callbacks.get_heads_per_disk(floppy) : 0;
}

int floppy_get_tracks_per_disk(floppy_image_legacy *floppy)
{
    return floppy->callbacks.get_tracks_per_disk ? floppy->callbacks.get_tracks_per_disk(floppy) : 0;
}

u32 floppy_get_track_size(floppy_image_legacy *floppy, int head, int track)
{
    return floppy->callbacks.get_track_size ? floppy->callbacks.get_track_size(floppy, head, track) : 0;
}

floperr_t floppy_get_sector_length(floppy_image_legacy *floppy, int head, int track, int sector, u32 *sector_length)
{
    if (!floppy->callbacks.get_sector_length)
        return FLOPERR_UNSUPPORTED;
    return floppy->callbacks.get_sector_length(floppy, head, track, sector, sector_length);
}

// The output pointers go to the format unchanged and may be null, as floppy_get_sector_count
// passes them. A format's callback must accept that; floppy_put_sector_id does it for them.
floperr_t floppy_get_indexed_sector_info(floppy_image_legacy *floppy, int head, int track, int sector_index,
                                         int *cylinder, int *side, int *sector, u32 *sector_length,
                                         unsigned long *flags)
{
    if (!floppy->callbacks.get_indexed_sector_info)
        return FLOPERR_UNSUPPORTED;
    return floppy->callbacks.get_indexed_sector_info(floppy, head, track, sector_index, cylinder, side, sector,
                                                     sector_length, flags);
}

floperr_t floppy_get_sector_count(floppy_image_legacy *floppy, int head, int track, int *sector_count)
{
    *sector_count = 0;
    if (!floppy->callbacks.get_indexed_sector_info)
        return FLOPERR_UNSUPPORTED;
    // Probes indexes from 0 until the callback fails. With nine sectors, 0 to 8 succeed and 9
    // answers FLOPERR_SEEK, so the count is 9. The callback must fail past the last sector for the
    // loop to end.
    int count = 0;
    floperr_t err;
    while (!(err = floppy->callbacks.get_indexed_sector_info(floppy, head, track, count, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr)))
        ++count;
    // A seek error after at least one sector marks the normal end of the track. On index 0 it is
    // passed on with a count of 0, as is a different error at any index.
    if (count > 0 && err == FLOPERR_SEEK)
    {
        *sector_count = count;
        return FLOPERR_SUCCESS;
    }
    return err;
}

// --- sectors ---

floperr_t floppy_read_sector(floppy_image_legacy *floppy, int head, int track, int sector, int offset, void *buffer,
                             std::size_t buflen)
{
    return readwrite_sector(floppy, head, track, sector, false, offset, buffer, buflen, false, 0);
}

floperr_t floppy_write_sector(floppy_image_legacy *floppy, int head, int track, int sector, int offset,
                              void const *buffer, std::size_t buflen, int ddam)
{
    // The const_cast only fits the shared signature; with writing set, readwrite_sector does not
    // store into the buffer.
    return readwrite_sector(floppy, head, track, sector, false, offset, const_cast<void *>(buffer), buflen, true, ddam);
}

floperr_t floppy_read_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector_index, int offset,
                                     void *buffer, std::size_t buflen)
{
    return readwrite_sector(floppy, head, track, sector_index, true, offset, buffer, buflen, false, 0);
}

floperr_t floppy_write_indexed_sector(floppy_image_legacy *floppy, int head, int track, int sector_index, int offset,
                                      void const *buffer, std::size_t buflen, int ddam)
{
    return readwrite_sector(floppy, head, track, sector_index, true, offset, const_cast<void *>(buffer), buflen, true,
                            ddam);
}

// --- tracks ---

floperr_t floppy_read_track(floppy_image_legacy *floppy, int head, int track, void *buffer, std::size_t buflen)
{
    return read_track_internal(floppy, head, track, buffer, buflen, false);
}

floperr_t floppy_write_track(floppy_image_legacy *floppy, int head, int track, void const *buffer, std::size_t buflen)
{
    return write_track_internal(floppy, head, track, buffer, buflen, false);
}

// Unlike floppy_read_track, starts at the offset the format names through get_track_data_offset,
// or at 0 if it has no such callback.
floperr_t floppy_read_track_data(floppy_image_legacy *floppy, int head, int track, void *buffer, std::size_t buflen)
{
    return read_track_internal(floppy, head, track, buffer, buflen, true);
}

floperr_t floppy_write_track_data(floppy_image_legacy *floppy, int head, int track, void const *buffer,
                                  std::size_t buflen)
{
    return write_track_internal(floppy, head, track, buffer, buflen, true);
}

// Hands out a pointer into the cache instead of copying. With dirtify set the caller may change
// the bytes, and they reach the image at the next flush. The pointer is good only until the cache
// is flushed or another track is loaded: changes made after a flush are not written, and a new
// load may move the buffer.
floperr_t floppy_load_track(floppy_image_legacy *floppy, int head, int track, bool dirtify, void **track_data,
                            std::size_t *track_length)
{
    auto const fail = [&](floperr_t err)
    {
        if (track_data)
            *track_data = nullptr;
        if (track_length)
            *track_length = 0;
        return err;
    };
    // Refused before the cache is touched, so a track loaded earlier stays usable.
    if (dirtify && floppy_is_read_only(floppy))
        return fail(FLOPERR_READ_ONLY);
    bool const cached =
        (floppy->cache_state & CACHE_LOADED) && floppy->cached_head == head && floppy->cached_track == track;
    if (!cached)
    {
        // Besides saving the old track this marks the cache empty, so a failure further down
        // cannot leave the old head and track paired with new data.
        if (floperr_t const err = flush_track(floppy))
            return fail(err);
        if (!floppy->callbacks.get_track_size || !floppy->callbacks.read_track)
            return fail(FLOPERR_UNSUPPORTED);
        u32 const size = floppy->callbacks.get_track_size(floppy, head, track);
        // Bounds the allocation below, since a damaged image can claim a huge track.
        if (size > floppy_image_size(floppy))
            return fail(FLOPERR_INVALID_IMAGE);
        try
        {
            floppy->cached_data.assign(size, 0);
        }
        catch (std::bad_alloc const &)
        {
            return fail(FLOPERR_OUT_OF_MEMORY);
        }
        floppy->cached_size = size;
        floppy->cached_head = head;
        floppy->cached_track = track;
        if (floperr_t const err =
                floppy->callbacks.read_track(floppy, head, track, 0, floppy->cached_data.data(), size))
            return fail(err);
        // Set only after the read has succeeded, so a half-read track is neither served later nor
        // written back.
        floppy->cache_state = CACHE_LOADED;
    }
    // Applies to a fresh load and a cache hit alike. Loading the same track again without dirtify
    // leaves the bit set, so pending changes are kept.
    if (dirtify)
        floppy->cache_state |= CACHE_DIRTY;
    if (track_data)
        *track_data = floppy->cached_data.data();
    if (track_length)
        *track_length = std::size_t(floppy->cached_size);
    return FLOPERR_SUCCESS;
}

floperr_t floppy_format_track(floppy_image_legacy *floppy, int head, int track, util::option_resolution *params)
{
    if (!floppy->callbacks.format_track)
        return FLOPERR_UNSUPPORTED;
    std::unique_ptr<util::option_resolution> own;
    // Unlike floppy_create, builds an option set even when the format has no guidelines, so the
    // callback does not receive null.
    if (!params)
    {
        try
        {
            own = std::make_unique<util::option_resolution>(floplgcy_option_guide);
            if (floppy->format && floppy->format->param_guidelines)
                own->set_specification(floppy->format->param_guidelines);
        }
        catch (std::bad_alloc const &)
        {
            return FLOPERR_OUT_OF_MEMORY;
        }
        params = own.get();
    }
    return floppy->callbacks.format_track(floppy, head, track, params);
}

// Each output is optional because callers often want just one field, such as the length alone. The
// constant success lets a format's callback return this call directly.
floperr_t floppy_put_sector_id(floppy_sector_id const &id, int *cylinder, int *side, int *sector, u32 *sector_length,
                               unsigned long *flags)
{
    if (cylinder)
        *cylinder = id.cylinder;
    if (side)
        *side = id.side;
    if (sector)
        *sector = id.sector;
    if (sector_length)
        *sector_length = id.length;
    if (flags)
        *flags = id.flags;
    return FLOPERR_SUCCESS;
}

int floppy_signature_vote(floppy_image_legacy *floppy, std::initializer_list<std::string_view> signatures)
{
    // One read long enough for the longest signature serves them all; each is then compared with a
    // prefix of its own length.
    std::size_t longest = 0;
    for (std::string_view const signature : signatures)
        longest = std::max(longest, signature.size());
    // Zeros give the buffer known contents beforehand, as floppy_image_read does not report a
    // failed read.
    std::string start(longest, '\0');
    floppy_image_read(floppy, start.data(), 0, longest);
    for (std::string_view const signature : signatures)
        if (std::string_view(start).substr(0, signature.size()) == signature)
            return 100;
    return 0;
}
