// The legacy sector layer over files of any bytes: the image opens through every legacy face
// (the vote choosing), then every sector of every track is read by index and by number, and every
// track whole.
#include "fuzzsupport.h"

#include "formats/flopimg_legacy.h"

#include "lib/util/ioprocs.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    std::vector<u8> bytes(data, data + size);
    floppy_legacy_ptr image;
    if (floppy_open_choices(util::vector_read_write(bytes), "", floppyoptions_default, FLOPPY_FLAGS_READONLY, image))
        return 0;
    int const tracks = std::min(floppy_get_tracks_per_disk(image.get()), 200);
    int const heads = std::min(floppy_get_heads_per_disk(image.get()), 2);
    std::vector<u8> buffer;
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < heads; ++h)
        {
            int count = 0;
            floppy_get_sector_count(image.get(), h, t, &count);
            for (int i = 0; i < std::min(count, 300); ++i)
            {
                int sector = 0;
                u32 length = 0;
                if (floppy_get_indexed_sector_info(image.get(), h, t, i, nullptr, nullptr, &sector, &length, nullptr))
                    continue;
                // The layer's contract: the buffer holds the whole sector.
                buffer.assign(std::min<u32>(length, 1u << 16) + 16, 0);
                floppy_read_indexed_sector(image.get(), h, t, i, 0, buffer.data(), std::min<u32>(length, 1u << 16));
                floppy_read_sector(image.get(), h, t, sector, 0, buffer.data(), std::min<u32>(length, 1u << 16));
            }
            u32 const track_size = floppy_get_track_size(image.get(), h, t);
            if (track_size && track_size <= size)
            {
                buffer.assign(track_size, 0);
                floppy_read_track(image.get(), h, t, buffer.data(), buffer.size());
            }
        }
    return 0;
}
