// The legacy sector layer: choosing a format by vote, transfers that span and patch sectors,
// sector counts, the one-track cache, read-only images and the error texts.
#include "formats/flopimg_legacy.h"

#include "formattest.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zelk::test;

namespace
{

// A face of its own for the layer's generic paths: two tracks of one head, track 0 with nine
// sectors numbered 1 to 9 of `sector_size` bytes held in the file itself, track 1 with none.
struct test_tag
{
    // The length and offset callbacks all read this on each call, so a test can change it on an
    // open image to imitate odd or damaged sector sizes.
    u32 sector_size;
    // The callbacks append to this in the order the layer makes its calls; the tests compare it to
    // see which transfers took place and which came from the cache.
    std::vector<std::string> calls;
};

test_tag *tag_of(floppy_image_legacy *f)
{
    return floppy_tag_as<test_tag>(f);
}

floperr_t check(floppy_image_legacy *f, int head, int track, int sector)
{
    // Success is zero, so callers can test the result directly as an error. Track 1 fails for any
    // sector, which makes it the track without sectors.
    return head == 0 && track == 0 && sector >= 1 && sector <= 9 ? FLOPERR_SUCCESS : FLOPERR_SEEK;
    (void)f;
}

floperr_t t_read(floppy_image_legacy *f, int head, int track, int sector, void *buffer, std::size_t length)
{
    if (floperr_t const err = check(f, head, track, sector))
        return err;
    // Logs the length the layer asked for, which can be less than a sector. Only calls that pass
    // the check are logged.
    tag_of(f)->calls.push_back("read " + std::to_string(sector) + " " + std::to_string(length));
    floppy_image_read(f, buffer, u64(sector - 1) * tag_of(f)->sector_size, length);
    return FLOPERR_SUCCESS;
}

// Indexes count from 0 and sector numbers from 1. Going through t_read means an indexed read is
// logged under its sector number, index 0 as "read 1".
floperr_t t_read_indexed(floppy_image_legacy *f, int head, int track, int index, void *buffer, std::size_t length)
{
    return t_read(f, head, track, index + 1, buffer, length);
}

floperr_t t_write(floppy_image_legacy *f, int head, int track, int sector, void const *buffer, std::size_t length,
                  int ddam)
{
    (void)ddam;
    if (floperr_t const err = check(f, head, track, sector))
        return err;
    tag_of(f)->calls.push_back("write " + std::to_string(sector) + " " + std::to_string(length));
    // Sectors lie one after another in the file: with 512 bytes each, sector 4 starts at 1536.
    floppy_image_write(f, buffer, u64(sector - 1) * tag_of(f)->sector_size, length);
    return FLOPERR_SUCCESS;
}

floperr_t t_length(floppy_image_legacy *f, int head, int track, int sector, u32 *length)
{
    if (floperr_t const err = check(f, head, track, sector))
        return err;
    *length = tag_of(f)->sector_size;
    return FLOPERR_SUCCESS;
}

// Fails once the index passes the last sector, which is how a count can end: index 8 is sector 9,
// index 9 is refused. Sector and length may be null; the other outputs are left untouched.
floperr_t t_info(floppy_image_legacy *f, int head, int track, int index, int *, int *, int *sector, u32 *length,
                 unsigned long *)
{
    if (floperr_t const err = check(f, head, track, index + 1))
        return err;
    if (sector)
        *sector = index + 1;
    if (length)
        *length = tag_of(f)->sector_size;
    return FLOPERR_SUCCESS;
}

u32 t_track_size(floppy_image_legacy *f, int, int track)
{
    // Track 7 claims 1 GiB, far more than the 4608-byte file, for the test of a track too large to
    // load.
    return track == 7 ? 1u << 30 : tag_of(f)->sector_size * 9;
}

// Uses just the offset to find the data, so a track begins at the start of the file whatever its
// number; head and track appear in the log alone.
floperr_t t_read_track(floppy_image_legacy *f, int head, int track, u64 offset, void *buffer, std::size_t length)
{
    tag_of(f)->calls.push_back("read track " + std::to_string(head) + "/" + std::to_string(track));
    floppy_image_read(f, buffer, offset, length);
    return FLOPERR_SUCCESS;
}

floperr_t t_write_track(floppy_image_legacy *f, int head, int track, u64 offset, void const *buffer, std::size_t length)
{
    tag_of(f)->calls.push_back("write track " + std::to_string(head) + "/" + std::to_string(track));
    floppy_image_write(f, buffer, offset, length);
    return FLOPERR_SUCCESS;
}

// Returns its fixed vote without looking at the stream. Size and Tracks play no part here; they
// only mirror the parameters of t_construct.
template <int Vote, u32 Size, bool Tracks> floperr_t t_identify(floppy_image_legacy *, FloppyFormat const *, int *vote)
{
    *vote = Vote;
    return FLOPERR_SUCCESS;
}

template <int Vote, u32 Size, bool Tracks>
floperr_t t_construct(floppy_image_legacy *f, FloppyFormat const *, util::option_resolution *)
{
    // The tag has to exist before any callback runs, because each of them finds its sector size
    // and log through it.
    test_tag *const tag = floppy_create_tag<test_tag>(f);
    tag->sector_size = Size;
    FloppyCallbackTable &cb = *floppy_callbacks(f);
    cb.read_sector = t_read;
    cb.write_sector = t_write;
    cb.read_indexed_sector = t_read_indexed;
    cb.get_sector_length = t_length;
    cb.get_indexed_sector_info = t_info;
    // Without these three the layer has no track operations to call, and track requests must come
    // back as unsupported.
    if (Tracks)
    {
        cb.get_track_size = t_track_size;
        cb.read_track = t_read_track;
        cb.write_track = t_write_track;
    }
    return FLOPERR_SUCCESS;
}

// Each set of template arguments makes its own pair of functions, which is how the vote and size
// reach them. The name doubles as the description, so a test can read back which face was chosen.
template <int Vote, u32 Size = 512, bool Tracks = true> FloppyFormat face(char const *name, char const *extensions)
{
    return {name, extensions, name, t_identify<Vote, Size, Tracks>, t_construct<Vote, Size, Tracks>, nullptr, nullptr};
}

// The i / 251 term keeps sectors apart: 13 * 512 is a multiple of 256, so without it every
// 512-byte sector would hold the same bytes and a read from the wrong one would go unseen.
bytes numbered(std::size_t size)
{
    bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = u8(i * 13 + i / 251);
    return b;
}

TEST(FloppyLegacy, ChoosesByVoteAndExtension)
{
    // The empty entry ends the list. Faces a, b and c take dsk with votes of 60, 100 and 100; z
    // also votes 100 but only for its own extension.
    FloppyFormat const list[] = {
        face<60>("a", "aa,dsk"), face<100>("b", "dsk"), face<100>("c", "dsk"), face<100>("z", "zz"), {}};
    floppy_legacy_ptr image;
    // The extension is matched without its leading dot and without regard to case. A vote of 100
    // must print nothing.
    std::string const notice = stdout_of(
        [&] { ASSERT_EQ(FLOPERR_SUCCESS, floppy_open_choices(owned_stream(numbered(4608)), ".DSK", list, 0, image)); });
    EXPECT_STREQ("b", floppy_format_description(image.get())) << "ties go to the earlier";
    EXPECT_EQ("", notice);
    // Only face a takes this extension, and its vote of 60 is enough to open the image but brings
    // the notice.
    EXPECT_EQ(
        "Loading image that is not 100% recognized\n",
        stdout_of(
            [&]
            { ASSERT_EQ(FLOPERR_SUCCESS, floppy_open_choices(owned_stream(numbered(4608)), "aa", list, 0, image)); }));
    EXPECT_STREQ("a", floppy_format_description(image.get()));
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_open_choices(owned_stream(numbered(4608)), "img", list, 0, image));
    // The pointer held the image opened above; a failed open must leave it empty.
    EXPECT_FALSE(image);
    // Naming a single format doesn't bypass the extension check: b would vote 100 but is refused
    // for img.
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_open(owned_stream(numbered(4608)), "img", &list[1], 0, image));

    // Neither a valid index nor the -1 of a failure, so a result that was never written would
    // show.
    int index = -2;
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_identify(owned_stream(numbered(4608)), "", list, &index));
    EXPECT_EQ(1, index);

    // The system's own list: dsk files go to cqm or dsk by their contents.
    byte_writer cqm;
    cqm.text("CQ").u8v(0x14).fill(130);
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_identify(owned_stream(cqm.b), "dsk", floppyoptions_default, &index));
    // Entries 3 and 4 of the default list both accept dsk, so the contents alone decide between
    // them.
    EXPECT_EQ(3, index);
    byte_writer dsk;
    dsk.text("MV - CPCEMU Disk-File").fill(256 - 21);
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_identify(owned_stream(dsk.b), "dsk", floppyoptions_default, &index));
    EXPECT_EQ(4, index);
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_identify(owned_stream(dsk.b), "xyz", floppyoptions_default, &index));
    EXPECT_EQ(-1, index);
}

TEST(FloppyLegacy, TransfersSpanAndPatchSectors)
{
    FloppyFormat const f = face<100>("t", nullptr);
    // The image owns the stream; this pointer only looks into it and is good for as long as the
    // image lives.
    owned_bytes_stream *view = nullptr;
    floppy_legacy_ptr image;
    bytes const original = numbered(9 * 512);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(original, &view), "", &f, 0, image));

    bytes out(1000);
    // 1000 bytes from offset 100 take 412 from sector 1, 512 from sector 2 and the last 76 from
    // sector 3.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 1, 100, out.data(), out.size()));
    EXPECT_EQ(bytes(original.begin() + 100, original.begin() + 1100), out) << "sector 1 from 100 to 3's byte 75";
    test_tag *const tag = floppy_tag_as<test_tag>(image.get());
    // The last sector is read only up to the bytes asked for.
    EXPECT_EQ((std::vector<std::string>{"read 1 512", "read 2 512", "read 3 76"}), tag->calls);

    // An offset beyond the first sector moves on to the next.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_indexed_sector(image.get(), 0, 0, 0, 1030, out.data(), 10));
    EXPECT_EQ(bytes(original.begin() + 1030, original.begin() + 1040), bytes(out.begin(), out.begin() + 10));

    tag->calls.clear();
    bytes const patch(10, 0xee);
    // Ten bytes are less than a sector, so the rest of sector 4 has to be read first or it would
    // be lost on writing back.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_write_sector(image.get(), 0, 0, 4, 0, patch.data(), patch.size(), 0));
    EXPECT_EQ((std::vector<std::string>{"read 4 512", "write 4 512"}), tag->calls) << "read, patch, write back";
    bytes expected = original;
    std::fill(expected.begin() + 3 * 512, expected.begin() + 3 * 512 + 10, 0xee);
    EXPECT_EQ(expected, view->peek());
    // Sector 9 supplies 512 of the 600 bytes and there is no sector 10 to go on to. A request for
    // no bytes succeeds at the same place.
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 0, 9, 0, out.data(), 600)) << "past sector 9";
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_read_sector(image.get(), 0, 0, 9, 0, out.data(), 0));
    // Sectors of no bytes end the transfer instead of being skipped without end.
    tag->sector_size = 0;
    EXPECT_EQ(FLOPERR_SEEK, floppy_read_sector(image.get(), 0, 0, 1, 0, out.data(), 10));
    EXPECT_EQ(FLOPERR_SEEK, floppy_write_sector(image.get(), 0, 0, 1, 0, patch.data(), patch.size(), 0));
    // A damaged image claims a sector of 4 GiB (an ID's size code): a partial read allocates and
    // reads only what was asked for.
    tag->sector_size = 0xffffffffu;
    tag->calls.clear();
    // 4 bytes of offset and 16 wanted make the single read of 20.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_read_indexed_sector(image.get(), 0, 0, 0, 4, out.data(), 16));
    EXPECT_EQ((std::vector<std::string>{"read 1 20"}), tag->calls);
    EXPECT_EQ(bytes(original.begin() + 4, original.begin() + 20), bytes(out.begin(), out.begin() + 16));
    tag->sector_size = 512;

    int count = -1;
    EXPECT_EQ(FLOPERR_SUCCESS, floppy_get_sector_count(image.get(), 0, 0, &count));
    EXPECT_EQ(9, count);
    // A track whose first index already fails is an error, and the count is still set, to 0.
    EXPECT_EQ(FLOPERR_SEEK, floppy_get_sector_count(image.get(), 0, 1, &count));
    EXPECT_EQ(0, count);
}

TEST(FloppyLegacy, TheTrackCacheAndReadOnlyImages)
{
    FloppyFormat const f = face<100>("t", nullptr);
    owned_bytes_stream *view = nullptr;
    floppy_legacy_ptr image;
    bytes const original = numbered(9 * 512);
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(original, &view), "", &f, 0, image));
    test_tag *const tag = floppy_tag_as<test_tag>(image.get());

    void *data = nullptr;
    std::size_t length = 0;
    // The true marks the cached track as changed. The caller gets a pointer into the cache, and
    // the edit below reaches the file only when the track is flushed.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_load_track(image.get(), 0, 0, true, &data, &length));
    ASSERT_EQ(9u * 512, length);
    static_cast<u8 *>(data)[5] = 0x11;
    // Asking again with false must not clear the mark, or the edit would be lost when the next
    // track is loaded.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_load_track(image.get(), 0, 0, false, &data, &length));
    EXPECT_EQ((std::vector<std::string>{"read track 0/0"}), tag->calls) << "the same track stays cached";
    // Changing tracks flushes the old one before the new one is sized up, so the edit is saved
    // although this load fails. The failure also clears the data pointer.
    EXPECT_EQ(FLOPERR_INVALID_IMAGE, floppy_load_track(image.get(), 0, 7, false, &data, &length))
        << "a track larger than the file";
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ((std::vector<std::string>{"read track 0/0", "write track 0/0"}), tag->calls) << "flushed first";
    EXPECT_EQ(0x11, view->peek()[5]);

    // Read-only: writes of every kind are refused and the cache is left alone.
    floppy_legacy_ptr ro;
    // Opens a second stream on the unpatched bytes and points view at it; from here on view no
    // longer shows the first image.
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(original, &view), "", &f, FLOPPY_FLAGS_READONLY, ro));
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_load_track(ro.get(), 0, 0, false, &data, &length));
    bytes const patch(512, 0x77);
    EXPECT_EQ(FLOPERR_READ_ONLY, floppy_write_track(ro.get(), 0, 0, patch.data(), patch.size()));
    EXPECT_EQ(FLOPERR_READ_ONLY, floppy_write_sector(ro.get(), 0, 0, 1, 0, patch.data(), patch.size(), 0));
    // Asking for a track in order to change it counts as a write, so it is refused even though the
    // track is in the cache.
    EXPECT_EQ(FLOPERR_READ_ONLY, floppy_load_track(ro.get(), 0, 0, true, &data, &length));
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_load_track(ro.get(), 0, 0, false, &data, &length));
    // A single read in the log shows that the refused writes neither dropped nor replaced the
    // cached track.
    EXPECT_EQ((std::vector<std::string>{"read track 0/0"}), floppy_tag_as<test_tag>(ro.get())->calls);
    EXPECT_EQ(original, view->peek());

    // A face without track operations: nothing is cached.
    FloppyFormat const sectors_only = face<100, 512, false>("s", nullptr);
    floppy_legacy_ptr plain;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(owned_stream(original), "", &sectors_only, 0, plain));
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_load_track(plain.get(), 0, 0, false, &data, &length));
    // The missing callback is reported even for a length of 0.
    EXPECT_EQ(FLOPERR_UNSUPPORTED, floppy_read_track(plain.get(), 0, 0, data, 0));
    EXPECT_EQ(0u, floppy_get_track_size(plain.get(), 0, 0));
}

TEST(FloppyLegacy, TablesAndTexts)
{
    // The position in this array is the error number, so the order of the texts is part of the
    // check.
    char const *const texts[] = {"The operation completed successfully",
                                 "Fatal internal error",
                                 "This operation is unsupported",
                                 "Out of memory",
                                 "Seek error",
                                 "Invalid image",
                                 "Attempted to write to read only image",
                                 "No space left on image",
                                 "Parameter out of range",
                                 "Required parameter not specified"};
    for (int e = 0; e < 10; ++e)
        EXPECT_STREQ(texts[e], floppy_error(floperr_t(e)));
    // Numbers past the last text give null, not a default text.
    EXPECT_EQ(nullptr, floppy_error(floperr_t(10)));

    struct row
    {
        char const *name;
        char const *extensions;
        char const *description;
        bool destruct;
    };
    row const rows[] = {
        {"fdi", "fdi", "Formatted Disk Image", false},  {"td0", "td0", "Teledisk floppy disk image", true},
        {"imd", "imd", "IMD floppy disk image", false}, {"cqm", "cqm,dsk", "CopyQM floppy disk image", false},
        {"dsk", "dsk", "DSK floppy disk image", false}, {"d88", "d77,d88,1dd", "D88 Floppy Disk image", false}};
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        FloppyFormat const &f = floppyoptions_default[i];
        EXPECT_STREQ(rows[i].name, f.name);
        EXPECT_STREQ(rows[i].extensions, f.extensions);
        EXPECT_STREQ(rows[i].description, f.description);
        EXPECT_EQ(rows[i].destruct, f.destruct != nullptr) << f.name;
        EXPECT_EQ(nullptr, f.param_guidelines);
    }
    // Entry 6, after the six formats, ends the list: its construct is null.
    EXPECT_EQ(nullptr, floppyoptions_default[6].construct);

    std::vector<std::string> names;
    // The parameter is a letter code, so the cast makes it readable; the comparison below fixes
    // the order of the guide too.
    for (auto const &o : floppy_option_guide())
        names.push_back(std::string(1, char(o.parameter)) + " " + o.display_name);
    EXPECT_EQ((std::vector<std::string>{"H Heads", "T Tracks", "S Sectors", "L Sector Bytes", "I Interleave",
                                        "F First Sector"}),
              names);
}

TEST(FloppyLegacy, RawAccessForFaces)
{
    // A stream that counts its writes and cannot tell its length.
    struct counting : owned_bytes_stream
    {
        using owned_bytes_stream::owned_bytes_stream;
        std::vector<std::size_t> writes;
        std::error_condition write_at(std::uint64_t offset, void const *buffer, std::size_t length,
                                      std::size_t &actual) noexcept override
        {
            // Notes the requested length, then lets the base stream do the write, so both the
            // pieces and the resulting bytes can be checked.
            writes.push_back(length);
            return owned_bytes_stream::write_at(offset, buffer, length, actual);
        }
        std::error_condition length(std::uint64_t &) noexcept override { return std::errc::not_supported; }
    };
    auto stream = std::make_unique<counting>(bytes());
    // Taken before the move, which leaves stream null.
    counting *const view = stream.get();
    FloppyFormat const f = face<100>("t", nullptr);
    floppy_legacy_ptr image;
    ASSERT_EQ(FLOPERR_SUCCESS, floppy_open(std::move(stream), "", &f, 0, image));
    floppy_image_write_filler(image.get(), 0xe5, 10, 1300);
    // The filler goes out in pieces of at most 512 bytes: 512 + 512 + 276 = 1300.
    EXPECT_EQ((std::vector<std::size_t>{512, 512, 276}), view->writes);
    // The stream began empty and grew with the writes; from offset 10 to its end there must be
    // exactly 1300 filler bytes.
    EXPECT_EQ(bytes(1300, 0xe5), bytes(view->peek().begin() + 10, view->peek().end()));
    // A stream that can't tell its length counts as size 0 instead of raising an error.
    EXPECT_EQ(0u, floppy_image_size(image.get()));
    EXPECT_EQ(0xff, floppy_get_filler(image.get()));
}

} // namespace
