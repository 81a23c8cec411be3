// The file-system framework: byte helpers, checked block access, block devices over vectors,
// reference counting and the blank floppies of the unformatted manager.
#include "formats/fsmgr.h"

#include "formats/flopimg.h"
#include "formats/fs_unformatted.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace
{

using fs::fsblk_t;

// Runs a call and returns the text of the std::out_of_range it throws, so that block and offset
// errors can be compared word for word, including the line feed that ends some of them. Exceptions
// of other kinds pass through and fail the test.
std::string range_error_of(std::function<void()> const &call)
{
    try
    {
        call();
    }
    catch (std::out_of_range const &e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(FsBytes, HelpersAndTexts)
{
    u8 const b[] = {1, 2, 3, 4};
    // The pairs of readers differ only in byte order: the ones ending in b take the first byte as
    // the most significant, the ones ending in l as the least significant.
    EXPECT_EQ(0x010203u, fs::filesystem_t::r24b(b));
    EXPECT_EQ(0x030201u, fs::filesystem_t::r24l(b));
    EXPECT_EQ(0x01020304u, fs::filesystem_t::r32b(b));
    EXPECT_EQ(0x04030201u, fs::filesystem_t::r32l(b));
    EXPECT_EQ(0x0102u, fs::filesystem_t::r16b(b));
    EXPECT_EQ(0x0201u, fs::filesystem_t::r16l(b));
    u8 w[4] = {};
    // A 24-bit write takes the low three bytes of the value, so 0xab is dropped. The fourth byte
    // of the array has to stay 0, which shows that nothing is stored past the third.
    fs::filesystem_t::w24b(w, 0xab123456);
    EXPECT_EQ(std::vector<u8>({0x12, 0x34, 0x56, 0}), std::vector<u8>(w, w + 4));
    fs::filesystem_t::w24l(w, 0x123456);
    EXPECT_EQ(std::vector<u8>({0x56, 0x34, 0x12, 0}), std::vector<u8>(w, w + 4));

    // The reader goes by the length and keeps NUL bytes inside the text and at its end. The
    // expected string is built with an explicit length for the same reason, as it would otherwise
    // stop after the "A".
    u8 const zeros[] = {'A', 0, 'B', 0};
    std::string const text = fs::filesystem_t::rstr(zeros, 4);
    EXPECT_EQ(4u, text.size());
    EXPECT_EQ(std::string("A\0B\0", 4), text);

    // Nothing but spaces at the end is removed: inner spaces and a final tab stay, and a text made
    // of spaces alone becomes empty.
    EXPECT_EQ("AB", fs::filesystem_t::trim_end_spaces("AB  "));
    EXPECT_EQ("", fs::filesystem_t::trim_end_spaces("   "));
    EXPECT_EQ("", fs::filesystem_t::trim_end_spaces(""));
    EXPECT_EQ("A B", fs::filesystem_t::trim_end_spaces("A B"));
    EXPECT_EQ("A\t", fs::filesystem_t::trim_end_spaces("A\t"));
}

TEST(FsBlocks, EveryAccessorIsChecked)
{
    std::vector<u8> bytes(1000);
    fs::fsblk_vec_t dev(bytes);
    // Only whole blocks count: 1000 / 256 gives 3, and the last 232 bytes belong to no block.
    // Block 1, used below, covers bytes 256 to 511 of the vector.
    dev.set_block_size(256);
    EXPECT_EQ(3u, dev.block_count());
    fsblk_t::block_t blk = dev.get(1);

    // The highest offset at which four bytes fit, as 252 + 4 = 256. The write goes straight
    // through to the vector, where byte 508 holds 0x44, the low byte.
    blk.w32l(252, 0x11223344);
    EXPECT_EQ(0x11223344u, blk.r32l(252));
    EXPECT_EQ(0x44u, bytes[256 + 252]);
    // One byte further the access would end at 257. The message names the accessor, the offset,
    // the size and the block size, so changing any of these texts breaks the comparison.
    EXPECT_EQ("block_t::r32l out-of-block access, offset=253, size=4, block size=256",
              range_error_of([&] { blk.r32l(253); }));
    // The text reader is checked apart from the table below, because its message has the extra
    // word "read" and ends with a line feed.
    EXPECT_EQ("block_t::rstr out-of-block read access, offset=250, size=7, block size=256\n",
              range_error_of([&] { blk.rstr(250, 7); }));
    // Bytes 250 and 251 have not been written and are still 0; the four bytes after them are the
    // value stored above, low byte first. The length of 6 is needed because the expected text
    // starts with NULs.
    EXPECT_EQ(std::string("\0\0\x44\x33\x22\x11", 6), blk.rstr(250, 6));

    // Each row pairs an accessor with the number of bytes it touches, from which the loop works
    // out the last offset allowed and the first one refused. The name has to be spelled exactly as
    // in the exception text.
    struct row
    {
        char const *name;
        u32 size;
        std::function<void(u32)> access;
    };
    u8 const src[300] = {};
    row const rows[] = {
        {"r8", 1, [&](u32 o) { blk.r8(o); }},
        {"r16b", 2, [&](u32 o) { blk.r16b(o); }},
        {"r16l", 2, [&](u32 o) { blk.r16l(o); }},
        {"r24b", 3, [&](u32 o) { blk.r24b(o); }},
        {"r24l", 3, [&](u32 o) { blk.r24l(o); }},
        {"r32b", 4, [&](u32 o) { blk.r32b(o); }},
        {"r32l", 4, [&](u32 o) { blk.r32l(o); }},
        {"w8", 1, [&](u32 o) { blk.w8(o, 1); }},
        {"w16b", 2, [&](u32 o) { blk.w16b(o, 1); }},
        {"w16l", 2, [&](u32 o) { blk.w16l(o, 1); }},
        {"w24b", 3, [&](u32 o) { blk.w24b(o, 1); }},
        {"w24l", 3, [&](u32 o) { blk.w24l(o, 1); }},
        {"w32b", 4, [&](u32 o) { blk.w32b(o, 1); }},
        {"w32l", 4, [&](u32 o) { blk.w32l(o, 1); }},
        {"copy", 9, [&](u32 o) { blk.copy(o, src, 9); }},
        {"fill", 9, [&](u32 o) { blk.fill(o, 7, 9); }},
        {"wstr", 5, [&](u32 o) { blk.wstr(o, "hello"); }},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.name);
        std::vector<u8> const before = bytes;
        r.access(256 - r.size); // ends at the block's end: allowed
        // For r32b the refused offset is 257 - 4 = 253, one above the allowed 252. For the
        // one-byte accessors it is 256, the block size itself.
        EXPECT_EQ(std::string("block_t::") + r.name + " out-of-block access, offset=" + std::to_string(257 - r.size) +
                      ", size=" + std::to_string(r.size) + ", block size=256",
                  range_error_of([&] { r.access(257 - r.size); }));
        // No wrap-around: an offset near 2^32 is refused, not folded back into the block.
        EXPECT_NE("(nothing thrown)", range_error_of([&] { r.access(0xfffffffe); }));
        (void)before;
    }
    // The first of the two bytes would still fit. It would replace the "o" that the wstr row left
    // at the end of the block with a 0, so a copy that started writing before its range check
    // would change the vector.
    std::vector<u8> const before = bytes;
    EXPECT_NE("(nothing thrown)", range_error_of([&] { blk.copy(255, src, 2); }));
    EXPECT_EQ(before, bytes) << "a refused access writes nothing";
    // Reading no bytes at the very end is allowed, since 256 + 0 does not pass the block size.
    EXPECT_EQ("", blk.rstr(256, 0));

    // Without an offset the fill covers the whole block and stops at its edge: bytes 256 and 511
    // change and byte 512 does not.
    blk.fill(0x5a);
    EXPECT_EQ(0x5a, bytes[256]);
    EXPECT_EQ(0x5a, bytes[511]);
    EXPECT_EQ(0, bytes[512]);
    // Filling the device, in contrast, reaches all 1000 bytes, including the 232 after the last
    // whole block.
    dev.fill(0xee);
    EXPECT_EQ(0xee, bytes[999]);

    // Block numbers start at 0, so with three blocks the number 3 is the first one refused.
    EXPECT_EQ("Block number overflow: requiring block 3 on device of size 3 (1000 bytes, block size 256)\n",
              range_error_of([&] { dev.get(3); }));

    // Block size 0: no blocks, and every get is the overflow.
    fs::fsblk_vec_t unsized(bytes);
    // A device starts with block size 0 until one is set. The count is then 0 instead of the
    // result of a division by zero.
    EXPECT_EQ(0u, unsized.block_count());
    EXPECT_EQ("Block number overflow: requiring block 0 on device of size 0 (1000 bytes, block size 0)\n",
              range_error_of([&] { unsized.get(0); }));
}

// A block that records what the counting does to it.
class traced_block : public fsblk_t::iblock_t
{
public:
    // The counters are references to variables of the test because they are read after the block
    // has been destroyed, when members of the block could no longer be looked at.
    traced_block(int &drops, int &deletes) : iblock_t(16), m_drops(drops), m_deletes(deletes) {}
    ~traced_block() override { ++m_deletes; }
    u8 const *rodata() override { return m_bytes; }
    u8 *data() override { return m_bytes; }
    // Counts the calls made when the last strong reference goes. The destructor counts separately,
    // so the tests can see which of the two events came first.
    void drop_weak_references() override { ++m_drops; }

private:
    int &m_drops;
    int &m_deletes;
    u8 m_bytes[16] = {};
};

TEST(FsBlocks, ReferenceCounting)
{
    int drops = 0, deletes = 0;
    // The block is held by a bare pointer and frees itself through the counting. It must not be
    // deleted here, nor used after the last reference is released.
    auto *block = new traced_block(drops, deletes);
    block->ref();
    block->ref_weak();
    // This was the only strong reference, so the block is told to drop its weak references. It is
    // not deleted yet, because one weak reference still keeps the object alive.
    EXPECT_TRUE(block->unref());
    EXPECT_EQ(1, drops);
    EXPECT_EQ(0, deletes);
    // With the strong count already at 0, releasing the last weak reference deletes the block. The
    // pointer is dangling from here on.
    EXPECT_TRUE(block->unref_weak());
    EXPECT_EQ(1, deletes);

    // Handles: a copy takes a reference of its kind, the last one deletes.
    {
        // The second argument chooses the kind of reference: true makes a weak handle, false a
        // strong one. This handle takes over the new block, which is why nothing else deletes it.
        fsblk_t::block_t weak(new traced_block(drops, deletes), true);
        {
            fsblk_t::block_t copy = weak;
            EXPECT_EQ(2u, copy->weak_count());
        }
        EXPECT_EQ(1u, weak->weak_count());
        // A strong handle made from the raw pointer of a weak one shares the same block, because
        // the counts are kept in the block and not in the handles.
        fsblk_t::block_t strong(weak.get(), false);
        EXPECT_EQ(1u, weak->strong_count());
    }
    // Locals are destroyed in reverse order, so the strong handle ends first and raises the drops
    // to 2. The weak handle follows and, as the last reference, raises the deletions to 2.
    EXPECT_EQ(2, drops) << "the strong handle went first";
    EXPECT_EQ(2, deletes);
    fsblk_t::block_t empty;
    EXPECT_FALSE(empty);
}

// The entries an enumerator receives, as "name key".
class recording_enumerator : public fs::manager_t::floppy_enumerator
{
public:
    using floppy_enumerator::floppy_enumerator;
    // Name and key are joined into one text so that a whole listing can be compared as a vector,
    // order included. The descriptions go to a list of their own at the same index.
    void add_raw(char const *name, u32 key, char const *description) override
    {
        seen.push_back(std::string(name) + " " + std::to_string(key));
        descriptions.push_back(description);
    }
    // The word "size" sets these entries apart from the raw ones, whose number is a key.
    void add_format(floppy_image_format_t const &, u32 image_size, char const *name, char const *) override
    {
        seen.push_back(std::string(name) + " size " + std::to_string(image_size));
    }
    std::vector<std::string> seen;
    std::vector<std::string> descriptions;
};

TEST(FsUnformatted, OfferingsByFormFactorAndVariants)
{
    using fi = floppy_image;
    struct row
    {
        u32 form_factor;
        std::vector<u32> variants;
        std::vector<std::string> names;
    };
    // The expected lists are exact in content and order. A larger layout can stand in for smaller
    // ones: an 8-inch drive with SSSD, SSDD and DSDD is offered just "u8dsdd 3". With an empty
    // variant list that drive still gets "u8sssd 1", and an unknown form factor gets all 16
    // layouts, grouped by disk size and not sorted by key.
    std::vector<row> const rows = {
        {fi::FORM_3_5IN, {fi::DSDD, fi::DSHD}, {"u35dshd 13", "u35dsdd 12"}},
        {fi::FORM_5_25IN, {fi::DSDD, fi::DSHD}, {"u525dshd 10", "u35dshd 13"}},
        {fi::FORM_5_25IN, {fi::SSSD}, {"u525sssd 4"}},
        {fi::FORM_5_25IN, {fi::SSSD, fi::DSSD}, {"u525sssd 4"}},
        {fi::FORM_5_25IN, {fi::SSQD, fi::SSDD}, {"u525ssqd 6"}},
        {fi::FORM_8IN, {fi::SSSD, fi::DSSD}, {"u8dssd 2"}},
        {fi::FORM_8IN, {fi::SSSD, fi::SSDD, fi::DSDD}, {"u8dsdd 3"}},
        {fi::FORM_8IN, {}, {"u8sssd 1"}},
        {fi::FORM_3IN, {fi::SSDD}, {"u3ssdd 16"}},
        {fi::FORM_3IN, {fi::SSDD, fi::DSDD}, {"u3dsdd 15"}},
        {fi::FORM_3_5IN,
         {fi::SSSD, fi::SSDD, fi::DSDD, fi::DSHD, fi::DSED},
         {"u35dsed 14", "u35dshd 13", "u35dsdd 12"}},
        {fi::FORM_3_5IN, {fi::SSDD}, {"u35ssdd 11"}},
        {fi::FORM_UNKNOWN,
         {},
         {"u8dsdd 3", "u8dssd 2", "u8sssd 1", "u525dshd 10", "u525dsqd 9", "u525dsdd 8", "u525dssd 7", "u525ssqd 6",
          "u525ssdd 5", "u525sssd 4", "u35dsed 14", "u35dshd 13", "u35dsdd 12", "u35ssdd 11", "u3dsdd 15",
          "u3ssdd 16"}},
    };
    for (row const &r : rows)
    {
        // A fresh enumerator for each row, since the recorded names pile up in the object.
        recording_enumerator e(r.form_factor, r.variants);
        fs::UNFORMATTED.enumerate_f(e);
        EXPECT_EQ(r.names, e.seen) << r.form_factor << " with " << r.variants.size() << " variants";
    }

    std::vector<u32> const none;
    // Form factor 0 also lists everything, so these descriptions stand in the same order as the
    // names in the last row above.
    recording_enumerator all(0, none);
    fs::UNFORMATTED.enumerate_f(all);
    std::vector<std::string> const descriptions = {
        "Unformatted 8\" double-sided double-density",   "Unformatted 8\" double-sided single-density",
        "Unformatted 8\" single-sided single-density",   "Unformatted 5\"25 double-sided high-density",
        "Unformatted 5\"25 double-sided quad-density",   "Unformatted 5\"25 double-sided double-density",
        "Unformatted 5\"25 double-sided single-density", "Unformatted 5\"25 single-sided quad-density",
        "Unformatted 5\"25 single-sided double-density", "Unformatted 5\"25 single-sided single-density",
        "Unformatted 3\"5 double-sided extra-density",   "Unformatted 3\"5 double-sided high-density",
        "Unformatted 3\"5 double-sided double-density",  "Unformatted 3\"5 single-sided double-density",
        "Unformatted 3\" double-sided double-density",   "Unformatted 3\" single-sided double-density"};
    EXPECT_EQ(descriptions, all.descriptions);
    EXPECT_STREQ("unformatted", fs::UNFORMATTED.name());
    EXPECT_STREQ("Unformatted floppy image", fs::UNFORMATTED.description());
    // The manager offers blank media and nothing to work on them with: no formatting, reading,
    // writing or resource forks. Mounting accordingly yields a null pointer, which a caller has to
    // test for.
    EXPECT_FALSE(fs::UNFORMATTED.can_format() || fs::UNFORMATTED.can_read() || fs::UNFORMATTED.can_write() ||
                 fs::UNFORMATTED.has_rsrc());
    EXPECT_EQ(0, fs::UNFORMATTED.directory_separator());
    std::vector<u8> bytes(512);
    fs::fsblk_vec_t dev(bytes);
    EXPECT_EQ(nullptr, fs::UNFORMATTED.mount(dev));
}

TEST(FsUnformatted, StampingAndTheEnumeratorFilter)
{
    // The image already has a form factor, so stamping a 3.5-inch layout on it changes the variant
    // alone.
    floppy_image image(80, 2, floppy_image::FORM_5_25IN);
    fs::unformatted_image::format(fs::unformatted_image::FSI_3_5_DSHD, &image);
    EXPECT_EQ(floppy_image::FORM_5_25IN, image.get_form_factor());
    EXPECT_EQ(floppy_image::DSHD, image.get_variant());
    // Here the form factor is unknown and is taken from the layout. Key 13 is the number that the
    // enumeration above reports for "u35dshd".
    floppy_image blank(80, 2, floppy_image::FORM_UNKNOWN);
    fs::unformatted_image::format(13, &blank);
    EXPECT_EQ(floppy_image::FORM_3_5IN, blank.get_form_factor());
    // The keys listed above run from 1 to 16, so 0 and 17 are the nearest values outside on either
    // side. An unknown key has to leave the image as it was.
    for (u32 key : {0u, 17u, 0xffffffffu})
    {
        floppy_image other(80, 2, floppy_image::FORM_UNKNOWN);
        // A variant is set beforehand so that the check can tell "left alone" from "reset".
        other.set_variant(floppy_image::SSQD);
        fs::unformatted_image::format(key, &other);
        EXPECT_EQ(floppy_image::FORM_UNKNOWN, other.get_form_factor()) << key;
        EXPECT_EQ(floppy_image::SSQD, other.get_variant()) << key;
    }
    EXPECT_TRUE(blank.get_buffer(0, 0).empty()) << "no track is written";

    // add passes every layout for form factor 0, else only its form factor and a listed variant.
    class : public floppy_image_format_t
    {
        int identify(util::random_read &, u32, std::vector<u32> const &) const override { return 0; }
        bool load(util::random_read &, u32, std::vector<u32> const &, floppy_image *) const override { return false; }
        char const *name() const noexcept override { return "x"; }
        char const *description() const noexcept override { return "x"; }
        char const *extensions() const noexcept override { return "x"; }
        bool supports_save() const noexcept override { return false; }
    } const format;
    std::vector<u32> const none;
    recording_enumerator any(0, none);
    // Neither the 8-inch size nor DSED was asked for, yet the entry passes, because form factor 0
    // switches the filter off.
    any.add(format, floppy_image::FORM_8IN, floppy_image::DSED, 100, "a", "A");
    EXPECT_EQ(std::vector<std::string>({"a size 100"}), any.seen);
    std::vector<u32> const variants = {floppy_image::DSDD};
    recording_enumerator drive(floppy_image::FORM_3_5IN, variants);
    // The first entry fails on its variant, the second on its form factor, and the third meets
    // both conditions. The sizes 1, 2 and 3 show which one came through.
    drive.add(format, floppy_image::FORM_3_5IN, floppy_image::DSHD, 1, "b", "B");
    drive.add(format, floppy_image::FORM_5_25IN, floppy_image::DSDD, 2, "c", "C");
    drive.add(format, floppy_image::FORM_3_5IN, floppy_image::DSDD, 3, "d", "D");
    EXPECT_EQ(std::vector<std::string>({"d size 3"}), drive.seen);

    // The same rule asked directly: form factor 0 accepts even with an empty list. Otherwise a
    // listed variant does not help when the form factor differs, as the second call shows.
    EXPECT_TRUE(fs::manager_t::has(0, {}, floppy_image::FORM_8IN, floppy_image::SSSD));
    EXPECT_FALSE(
        fs::manager_t::has(floppy_image::FORM_3_5IN, {floppy_image::SSSD}, floppy_image::FORM_8IN, floppy_image::SSSD));
    EXPECT_TRUE(
        fs::manager_t::has(floppy_image::FORM_8IN, {floppy_image::SSSD}, floppy_image::FORM_8IN, floppy_image::SSSD));
}

TEST(FsFilesystem, DefaultsAnswerUnsupported)
{
    std::vector<u8> bytes(512);
    fs::fsblk_vec_t dev(bytes);
    // The base class can be created and called directly, so a file system has to override just the
    // operations it supports and answers ERR_UNSUPPORTED for the rest.
    fs::filesystem_t fsys(dev);
    std::vector<std::string> const path = {"a"};
    // This query returns no error code, so empty metadata is its way of saying that there is
    // nothing to report.
    EXPECT_TRUE(fsys.volume_metadata().empty());
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.volume_metadata_change({}));
    // The readers return a pair with the error first. A caller has to look at it before using the
    // second part, which for a directory is an empty list here.
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.metadata(path).first);
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.metadata_change(path, {}));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.directory_contents(path).first);
    EXPECT_TRUE(fsys.directory_contents(path).second.empty());
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.rename(path, path));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.remove(path));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.dir_create(path, {}));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.file_create(path, {}));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.file_read(path).first);
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.file_write(path, {}));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.file_rsrc_read(path).first);
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.file_rsrc_write(path, {}));
    EXPECT_EQ(fs::ERR_UNSUPPORTED, fsys.format({}));
}

} // namespace
