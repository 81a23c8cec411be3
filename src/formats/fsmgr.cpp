/*
 * Checks and performs byte access to device blocks, supplies refusing defaults for mounted file
 * systems, and filters floppy layouts for a drive. A device's get() returns a block_t handle,
 * whose accessors ask the block for a checked pointer and, for numbers, pass it to the raw static
 * helpers of filesystem_t. Those helpers check nothing, so code that calls them directly must
 * check the range first. Handles keep the block object alive through its strong and weak counts,
 * while fsblk_vec_t leaves the bytes in the caller's vector.
 */
#include "fsmgr.h"

#include "flopimg.h"
#include "lib/util/strformat.h"

#include <cstring>
#include <stdexcept>

namespace fs
{

// Each call must match an earlier ref(), since the unsigned count would wrap below zero.
bool refcounted_inner::unref()
{
    --m_ref;
    if (m_ref != 0)
        return false;
    // With weak handles left, the object outlives its last strong one and is deleted by
    // unref_weak. Should drop_weak_references release the last weak handle, the object is already
    // gone on return, so no member may be touched after this call.
    if (m_weak_ref != 0)
        drop_weak_references();
    else
        delete this;
    return true;
}

bool refcounted_inner::unref_weak()
{
    --m_weak_ref;
    // Both counts must be zero: with one strong and one weak handle, dropping the weak one leaves
    // the object to unref.
    if (m_weak_ref == 0 && m_ref == 0)
    {
        delete this;
        return true;
    }
    return false;
}

// --- blocks ---

u8 *fsblk_t::iblock_t::offset(char const *function, u32 off, u32 size)
{
    // The sum is taken in 64 bits so that it cannot wrap: offset 0xFFFFFFFF with size 2 would give
    // 1 in 32 bits and pass. A size of 0 at the very end of the block is accepted.
    if (u64(off) + size > m_size)
        throw std::out_of_range(util::string_format(
            "block_t::%s out-of-block access, offset=%d, size=%d, block size=%d", function, off, size, m_size));
    return data() + off;
}

u8 const *fsblk_t::iblock_t::rooffset(char const *function, u32 off, u32 size)
{
    if (u64(off) + size > m_size)
        throw std::out_of_range(util::string_format(
            "block_t::%s out-of-block read access, offset=%d, size=%d, block size=%d\n", function, off, size, m_size));
    return rodata() + off;
}

void fsblk_t::block_t::copy(u32 offset, u8 const *src, u32 size)
{
    // The checked pointer is worked out before memcpy runs, so a throw leaves the block unchanged.
    // As in the other accessors, the handle must hold a block.
    std::memcpy(get()->offset("copy", offset, size), src, size);
}

void fsblk_t::block_t::fill(u32 offset, u8 data, u32 size)
{
    std::memset(get()->offset("fill", offset, size), data, size);
}

void fsblk_t::block_t::fill(u8 data)
{
    // No range check is needed, as the length is the block's own size.
    std::memset(get()->data(), data, get()->size());
}

void fsblk_t::block_t::wstr(u32 offset, std::string const &str)
{
    // The string's length alone sets how much is written: "AB" stores two bytes, with no
    // terminator or padding.
    u32 const size = u32(str.size());
    std::memcpy(get()->offset("wstr", offset, size), str.data(), size);
}

void fsblk_t::block_t::w8(u32 offset, u8 data)
{
    filesystem_t::w8(get()->offset("w8", offset, 1), data);
}

void fsblk_t::block_t::w16b(u32 offset, u16 data)
{
    filesystem_t::w16b(get()->offset("w16b", offset, 2), data);
}

void fsblk_t::block_t::w24b(u32 offset, u32 data)
{
    filesystem_t::w24b(get()->offset("w24b", offset, 3), data);
}

void fsblk_t::block_t::w32b(u32 offset, u32 data)
{
    filesystem_t::w32b(get()->offset("w32b", offset, 4), data);
}

void fsblk_t::block_t::w16l(u32 offset, u16 data)
{
    filesystem_t::w16l(get()->offset("w16l", offset, 2), data);
}

void fsblk_t::block_t::w24l(u32 offset, u32 data)
{
    filesystem_t::w24l(get()->offset("w24l", offset, 3), data);
}

void fsblk_t::block_t::w32l(u32 offset, u32 data)
{
    filesystem_t::w32l(get()->offset("w32l", offset, 4), data);
}

std::string fsblk_t::block_t::rstr(u32 offset, u32 size)
{
    return filesystem_t::rstr(get()->rooffset("rstr", offset, size), size);
}

u8 fsblk_t::block_t::r8(u32 offset)
{
    return filesystem_t::r8(get()->offset("r8", offset, 1));
}

u16 fsblk_t::block_t::r16b(u32 offset)
{
    return filesystem_t::r16b(get()->offset("r16b", offset, 2));
}

u32 fsblk_t::block_t::r24b(u32 offset)
{
    return filesystem_t::r24b(get()->offset("r24b", offset, 3));
}

u32 fsblk_t::block_t::r32b(u32 offset)
{
    return filesystem_t::r32b(get()->offset("r32b", offset, 4));
}

u16 fsblk_t::block_t::r16l(u32 offset)
{
    return filesystem_t::r16l(get()->offset("r16l", offset, 2));
}

u32 fsblk_t::block_t::r24l(u32 offset)
{
    return filesystem_t::r24l(get()->offset("r24l", offset, 3));
}

u32 fsblk_t::block_t::r32l(u32 offset)
{
    return filesystem_t::r32l(get()->offset("r32l", offset, 4));
}

u32 fsblk_vec_t::block_count() const
{
    // A block size of 0, the state before set_block_size, gives no blocks instead of a division by
    // zero. A partial block at the end is not counted: 1000 bytes in blocks of 256 give 3 blocks.
    return m_block_size ? u32(m_data.size() / m_block_size) : 0;
}

fsblk_t::block_t fsblk_vec_t::get(u32 id)
{
    if (id >= block_count())
        throw std::out_of_range(util::string_format(
            "Block number overflow: requiring block %d on device of size %d (%d bytes, block size %d)\n", id,
            block_count(), m_data.size(), m_block_size));
    // The handle is weak, so the new block has counts of 0 strong and 1 weak and is deleted when
    // its last handle goes. It points straight into the vector, which must not reallocate while a
    // handle is in use. Widening id first keeps the product from being cut to 32 bits where size_t
    // is larger.
    return block_t(new blk_t(m_data.data() + std::size_t(id) * m_block_size, m_block_size), true);
}

void fsblk_vec_t::fill(u8 data)
{
    // Covers the whole vector, including a trailing partial block that get() cannot reach.
    std::memset(m_data.data(), data, m_data.size());
}

// --- mounted file systems ---

err_t filesystem_t::volume_metadata_change(meta_data const &)
{
    // This and the defaults below refuse the operation, so a derived file system overrides just
    // those it supports.
    return ERR_UNSUPPORTED;
}

std::pair<err_t, meta_data> filesystem_t::metadata(std::vector<std::string> const &)
{
    return {ERR_UNSUPPORTED, meta_data()};
}

err_t filesystem_t::metadata_change(std::vector<std::string> const &, meta_data const &)
{
    return ERR_UNSUPPORTED;
}

std::pair<err_t, std::vector<dir_entry>> filesystem_t::directory_contents(std::vector<std::string> const &)
{
    return {ERR_UNSUPPORTED, {}};
}

err_t filesystem_t::rename(std::vector<std::string> const &, std::vector<std::string> const &)
{
    return ERR_UNSUPPORTED;
}

err_t filesystem_t::remove(std::vector<std::string> const &)
{
    return ERR_UNSUPPORTED;
}

err_t filesystem_t::dir_create(std::vector<std::string> const &, meta_data const &)
{
    return ERR_UNSUPPORTED;
}

err_t filesystem_t::file_create(std::vector<std::string> const &, meta_data const &)
{
    return ERR_UNSUPPORTED;
}

std::pair<err_t, std::vector<u8>> filesystem_t::file_read(std::vector<std::string> const &)
{
    // The empty vector is only a placeholder; the error code tells a refusal from a file with no
    // content.
    return {ERR_UNSUPPORTED, {}};
}

err_t filesystem_t::file_write(std::vector<std::string> const &, std::vector<u8> const &)
{
    return ERR_UNSUPPORTED;
}

std::pair<err_t, std::vector<u8>> filesystem_t::file_rsrc_read(std::vector<std::string> const &)
{
    return {ERR_UNSUPPORTED, {}};
}

err_t filesystem_t::file_rsrc_write(std::vector<std::string> const &, std::vector<u8> const &)
{
    return ERR_UNSUPPORTED;
}

err_t filesystem_t::format(meta_data const &)
{
    return ERR_UNSUPPORTED;
}

void filesystem_t::copy(u8 *p, u8 const *src, u32 size)
{
    std::memcpy(p, src, size);
}

void filesystem_t::fill(u8 *p, u8 data, u32 size)
{
    std::memset(p, data, size);
}

void filesystem_t::wstr(u8 *p, std::string const &str)
{
    std::memcpy(p, str.data(), str.size());
}

void filesystem_t::w16b(u8 *p, u16 data) noexcept
{
    p[0] = u8(data >> 8);
    p[1] = u8(data);
}

void filesystem_t::w24b(u8 *p, u32 data) noexcept
{
    // Bits 24 to 31 are dropped: 0x12345678 is stored as 34 56 78, and by w24l as 78 56 34.
    p[0] = u8(data >> 16);
    p[1] = u8(data >> 8);
    p[2] = u8(data);
}

void filesystem_t::w32b(u8 *p, u32 data) noexcept
{
    p[0] = u8(data >> 24);
    p[1] = u8(data >> 16);
    p[2] = u8(data >> 8);
    p[3] = u8(data);
}

void filesystem_t::w16l(u8 *p, u16 data) noexcept
{
    p[0] = u8(data);
    p[1] = u8(data >> 8);
}

void filesystem_t::w24l(u8 *p, u32 data) noexcept
{
    p[0] = u8(data);
    p[1] = u8(data >> 8);
    p[2] = u8(data >> 16);
}

void filesystem_t::w32l(u8 *p, u32 data) noexcept
{
    p[0] = u8(data);
    p[1] = u8(data >> 8);
    p[2] = u8(data >> 16);
    p[3] = u8(data >> 24);
}

std::string filesystem_t::rstr(u8 const *p, u32 size)
{
    // The explicit size keeps zero bytes inside the string instead of stopping at the first.
    return std::string(reinterpret_cast<char const *>(p), size);
}

u16 filesystem_t::r16b(u8 const *p) noexcept
{
    return u16((p[0] << 8) | p[1]);
}

u32 filesystem_t::r24b(u8 const *p) noexcept
{
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}

u32 filesystem_t::r32b(u8 const *p) noexcept
{
    // Each byte is widened to u32 before the shift, because a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}

u16 filesystem_t::r16l(u8 const *p) noexcept
{
    return u16(p[0] | (p[1] << 8));
}

u32 filesystem_t::r24l(u8 const *p) noexcept
{
    return p[0] | (u32(p[1]) << 8) | (u32(p[2]) << 16);
}

u32 filesystem_t::r32l(u8 const *p) noexcept
{
    return p[0] | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

std::string filesystem_t::trim_end_spaces(std::string const &str)
{
    std::size_t const end = str.find_last_not_of(' ');
    // An empty or all-space string has no such character and gives an empty result. For "AB"
    // followed by two spaces, end is 1 and two characters are kept; leading and inner spaces stay.
    return end == std::string::npos ? std::string() : str.substr(0, end + 1);
}

// --- managers ---

void manager_t::floppy_enumerator::add(floppy_image_format_t const &type, u32 form_factor, u32 variant, u32 image_size,
                                       char const *name, char const *description)
{
    // The form factor and variant serve only as a filter here and are not passed on to add_format.
    if (m_form_factor == floppy_image::FORM_UNKNOWN ||
        (m_form_factor == form_factor && manager_t::has_variant(m_variants, variant)))
        add_format(type, image_size, name, description);
}

bool manager_t::has_variant(std::vector<u32> const &variants, u32 variant) noexcept
{
    // Forwards to the image formats' own test, so both sides match variants by the same rule.
    return floppy_image_format_t::has_variant(variants, variant);
}

bool manager_t::has(u32 form_factor, std::vector<u32> const &variants, u32 ff, u32 variant) noexcept
{
    // form_factor is the drive's and ff the layout's, the same rule as in add. The order matters:
    // only an unknown first argument accepts everything, without looking at the variants.
    if (form_factor == floppy_image::FORM_UNKNOWN)
        return true;
    if (form_factor != ff)
        return false;
    return has_variant(variants, variant);
}

} // namespace fs
