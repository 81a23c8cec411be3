/*
 * Turns a decode table into the graphics elements in m_gfx, and checks the same table earlier
 * against the configuration. At start, interface_pre_start first insists on a resolved palette;
 * interface_post_start then runs decode_gfx, unless the device already decoded a table itself. For
 * each entry, decode_gfx finds the source memory, replaces fractional counts and offsets with real
 * ones, applies the scales, checks the bounds and builds the element. interface_validity_check
 * works from ROM entries and tags alone, so it reports problems without any memory being loaded.
 */
#include "digfx.h"

#include "dipalette.h"
#include "emucore.h"
#include "emu/memory/emumem.h"
#include "mconfig.h"
#include "lib/osdcore/osdoutput.h"
#include "romentry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Offsets that are fractions of the source become bits: the addend plus the fraction of its
// length. A zero denominator takes no fraction.
u32 resolve_offset(u32 value, u32 length_bits) noexcept
{
    if (!IS_FRAC(value))
        return value;
    u32 const den = FRAC_DEN(value);
    // Multiplying before dividing keeps the fraction exact. For a source of 0x40000 bits, an
    // addend of 4 with the fraction 1/2 gives 4 + 0x20000 = 0x20004.
    return FRAC_OFFSET(value) + (den ? length_bits * FRAC_NUM(value) / den : 0);
}

} // namespace

// Keeps just the table pointer and the palette tag; both may still be replaced by set_info and
// set_palette before the device starts.
device_gfx_interface::device_gfx_interface(machine_config const &mconfig, device_t &device,
                                           gfx_decode_entry const *gfxinfo, char const *palette_tag)
    : device_interface(device, "gfx"), m_palette(device, palette_tag), m_decode_table(gfxinfo)
{
    (void)mconfig;
}

device_gfx_interface::~device_gfx_interface() = default;

// Throws a fatal error at the first bad entry, leaving the elements built before it in place.
// m_decoded is set only when the whole table has gone through.
void device_gfx_interface::decode_gfx(gfx_decode_entry const *gfxdecodeinfo)
{
    if (!gfxdecodeinfo)
        return;

    for (int curgfx = 0; curgfx < MAX_GFX_ELEMENTS && gfxdecodeinfo[curgfx].gfxlayout; ++curgfx)
    {
        gfx_decode_entry const &gfx = gfxdecodeinfo[curgfx];

        // The flags hold the scale less one, so zero flags mean no scaling and a stored 1 doubles
        // the tile.
        u32 const xscale = ((gfx.flags & GFXENTRY_XSCALEMASK) >> GFXENTRY_XSCALESHIFT) + 1;
        u32 const yscale = ((gfx.flags & GFXENTRY_YSCALEMASK) >> GFXENTRY_YSCALESHIFT) + 1;
        u32 xormask = (gfx.flags & GFXENTRY_REVERSE) ? 7 : 0;

        // The data source.
        u64 region_bytes = 0;
        u8 const *region_base = nullptr;
        u8 region_width = 1;
        endianness_t region_endianness = endianness_t::native;
        char const *kind = nullptr;
        std::string fulltag;
        if (gfx.memory_region)
        {
            device_t *const owner = device().owner();
            // Tags are relative to the owner by default, since a decoding device usually reads
            // regions that belong to its parent. The root device has no owner and uses itself.
            device_t &basedevice = ((gfx.flags & GFXENTRY_DEVICE) || !owner) ? device() : *owner;
            fulltag = basedevice.subtag(gfx.memory_region);
            if (gfx.flags & GFXENTRY_RAM)
            {
                kind = "share";
                memory_share *const share = basedevice.memshare(gfx.memory_region);
                if (!share)
                    throw emu_fatalerror("gfx[%d] references nonexistent share '%s'\n", curgfx, fulltag);
                region_bytes = share->bytes();
                region_base = static_cast<u8 const *>(share->ptr());
                region_width = share->bytewidth();
                region_endianness = share->endianness();
            }
            else
            {
                kind = "region";
                memory_region *const region = basedevice.memregion(gfx.memory_region);
                if (!region)
                    throw emu_fatalerror("gfx[%d] references nonexistent region '%s'\n", curgfx, fulltag);
                region_bytes = region->bytes();
                region_base = region->base();
                region_width = region->bytewidth();
                region_endianness = region->endianness();
            }
        }
        // The element counts bits in 32 bits, as the layouts do.
        u32 const region_length = u32(8 * region_bytes);

        // Words stored the other way round swap their bytes as they are read.
        if (region_endianness != endianness_t::native)
        {
            // The mask is applied to bit numbers, so bits 3 and up select the byte within the
            // word. In a 4-byte word, 0x18 sends bit 5 of byte 0 to bit 29, in byte 3. Single
            // bytes have no order to swap.
            switch (region_width)
            {
            case 2:
                xormask |= 0x08;
                break;
            case 4:
                xormask |= 0x18;
                break;
            case 8:
                xormask |= 0x38;
                break;
            default:
                break;
            }
        }

        // The table's layout is constant and may be shared between entries, so the changes below
        // go into a copy.
        gfx_layout glcopy = *gfx.gfxlayout;
        if (IS_FRAC(glcopy.tile_count))
        {
            u32 const den = FRAC_DEN(glcopy.tile_count);
            // Whole tiles are counted first and the fraction taken afterwards: 0x40000 bits at 128
            // bits a tile make 2048 tiles, and 1/2 of them is 1024. A zero tile size or
            // denominator gives no tiles.
            glcopy.tile_count =
                (glcopy.tile_bits && den) ? (region_length / glcopy.tile_bits) * FRAC_NUM(glcopy.tile_count) / den : 0;
        }

        std::vector<u32> extxoffs, extyoffs;
        if (!glcopy.planar())
        {
            // Trim the total to the tiles that lie wholly within the source.
            u64 const end = region_bytes;
            u64 const base = gfx.start;
            u64 const modulo = glcopy.first_row_bits();
            while (glcopy.tile_count > 0)
            {
                // The end of the last tile in bytes, start included. With 4096 bytes, a start of
                // 256 and 64-byte tiles, a count of 64 drops to 60, as 256 + 59 * 64 + 64 = 4096.
                u64 const last =
                    base + (u64(glcopy.tile_count - 1) * glcopy.tile_bits) / 8 + (u64(glcopy.tile_height) * modulo) / 8;
                if (last <= end)
                    break;
                --glcopy.tile_count;
            }
        }
        else
        {
            // A larger tile must bring its own offset array, because the copy below reads one
            // offset for each column.
            if (glcopy.tile_width > MAX_GFX_SIZE && !glcopy.wide_column_bits)
                throw emu_fatalerror("gfx[%d] width > %d but missing extended xoffset info\n", curgfx, MAX_GFX_SIZE);
            if (glcopy.tile_height > MAX_GFX_SIZE && !glcopy.wide_row_bits)
                throw emu_fatalerror("gfx[%d] height > %d but missing extended yoffset info\n", curgfx, MAX_GFX_SIZE);

            u32 const width = glcopy.tile_width;
            u32 const height = glcopy.tile_height;
            extxoffs.resize(std::size_t(width) * xscale);
            extyoffs.resize(std::size_t(height) * yscale);
            std::copy_n(glcopy.wide_column_bits ? glcopy.wide_column_bits : glcopy.column_bits, width,
                        extxoffs.begin());
            std::copy_n(glcopy.wide_row_bits ? glcopy.wide_row_bits : glcopy.row_bits, height, extyoffs.begin());

            // Each column and row of the layout repeated by its scale.
            if (xscale > 1)
            {
                // The fill runs from the end down because it works in place: j / xscale is never
                // above j, so each source offset is read before it is overwritten. Offsets a, b at
                // scale 2 become a, a, b, b. tile_bits stays as it was, since scaling adds no
                // data.
                glcopy.tile_width = u16(width * xscale);
                for (int j = int(extxoffs.size()) - 1; j >= 0; --j)
                    extxoffs[j] = extxoffs[j / xscale];
            }
            if (yscale > 1)
            {
                glcopy.tile_height = u16(height * yscale);
                for (int j = int(extyoffs.size()) - 1; j >= 0; --j)
                    extyoffs[j] = extyoffs[j / yscale];
            }

            int const planes = std::min<int>(glcopy.plane_count, MAX_GFX_PLANES);
            for (int p = 0; p < planes; ++p)
                glcopy.plane_bits[p] = resolve_offset(glcopy.plane_bits[p], region_length);
            for (u32 &offset : extxoffs)
                offset = resolve_offset(offset, region_length);
            for (u32 &offset : extyoffs)
                offset = resolve_offset(offset, region_length);
            // These point into vectors that last only until this entry is done, so the layout copy
            // must not be used after that.
            glcopy.wide_column_bits = extxoffs.data();
            glcopy.wide_row_bits = extyoffs.data();

            // Every tile reads every plane, row and column: the highest bit is the sum of the
            // highest of each, and the XOR mask moves bits only within their word.
            if (kind && glcopy.tile_count > 0)
            {
                // For 256 tiles of 128 bits whose highest plane, row and column offsets are 64, 56
                // and 7, this is 32640 + 127 = 32767, which lies in byte 4095. OR-ing in the mask
                // gives a bound that no XORed bit number exceeds.
                u64 const highest = (u64(glcopy.tile_count - 1) * glcopy.tile_bits +
                                     (planes ? *std::max_element(glcopy.plane_bits, glcopy.plane_bits + planes) : 0) +
                                     (extyoffs.empty() ? 0 : *std::max_element(extyoffs.begin(), extyoffs.end())) +
                                     (extxoffs.empty() ? 0 : *std::max_element(extxoffs.begin(), extxoffs.end()))) |
                                    xormask;
                // The start is tested first, so that the subtraction after it cannot wrap below
                // zero.
                if (u64(gfx.start) >= region_bytes || (highest >> 3) >= region_bytes - gfx.start)
                    throw emu_fatalerror("gfx[%d] extends past allocated memory of %s '%s'\n", curgfx, kind, fulltag);
            }
        }

        // An entry without data gets a null source, with no offset added to a null base.
        u8 const *const source = region_base ? region_base + gfx.start : nullptr;
        device_palette_interface *const palette = m_palette_disabled ? nullptr : m_palette.target();
        m_gfx[curgfx] = std::make_unique<gfx_element>(palette, glcopy, source, xormask, gfx.total_color_codes,
                                                      gfx.color_codes_offset);
    }

    m_decoded = true;
}

void device_gfx_interface::interface_pre_start()
{
    if (m_palette_disabled || m_palette.found())
        return;
    // The placeholder tag is the constructor's default, so it means that no palette was ever
    // named. Any other tag was named but did not resolve.
    if (m_palette.finder_tag() == finder_base::DUMMY_TAG)
        throw emu_fatalerror("No palette specified for device %s\n", device().tag());
    auto const target = m_palette.finder_target();
    throw emu_fatalerror("Device '%s' specifies nonexistent device '%s' relative to '%s' as palette\n", device().tag(),
                         target.second, target.first.tag());
}

void device_gfx_interface::interface_post_start()
{
    // A device that called decode_gfx with its own table during its start keeps those elements.
    if (!m_decoded)
        decode_gfx(m_decode_table);
}

void device_gfx_interface::interface_validity_check(validity_checker &valid) const
{
    (void)valid;

    if (!m_palette_disabled)
    {
        auto const target = m_palette.finder_target();
        // The finder has not been resolved at this stage, so the device is looked up by tag. The
        // cast turns a missing device and one without a palette interface into the same null.
        device_t *const paldevice = target.second ? target.first.subdevice(target.second) : nullptr;
        if (!dynamic_cast<device_palette_interface *>(paldevice))
        {
            if (target.second == finder_base::DUMMY_TAG)
                osd_printf_error("No palette specified for device '%s'\n", device().tag());
            else
                osd_printf_error("Device '%s' specifies nonexistent device '%s' relative to '%s' as palette\n",
                                 device().tag(), target.second ? target.second : "(null)", target.first.tag());
        }
    }

    if (!m_decode_table)
        return;

    for (int gfxnum = 0; gfxnum < MAX_GFX_ELEMENTS && m_decode_table[gfxnum].gfxlayout; ++gfxnum)
    {
        gfx_decode_entry const &gfx = m_decode_table[gfxnum];
        gfx_layout const &layout = *gfx.gfxlayout;

        // Shares exist only once the machine runs; regions come from the ROM rows.
        if (gfx.memory_region && !(gfx.flags & GFXENTRY_RAM))
        {
            device_t *const owner = device().owner();
            device_t const &basedevice = ((gfx.flags & GFXENTRY_DEVICE) || !owner) ? device() : *owner;
            std::string const gfxregion = basedevice.subtag(gfx.memory_region);

            u32 region_length = 0;
            // The region may be declared by any device in the tree, so full tags are compared over
            // all of them. A region declared with length zero counts as nonexistent.
            for (device_t &dev : device_enumerator(device().mconfig().root_device()))
            {
                for (tiny_rom_entry const *entry = dev.rom_region(); entry && entry->kind() != ROMENTRYTYPE_END;
                     ++entry)
                {
                    if (entry->kind() == ROMENTRYTYPE_REGION && dev.subtag(entry->name_) == gfxregion)
                    {
                        region_length = entry->length_;
                        break;
                    }
                }
                if (region_length)
                    break;
            }

            if (region_length == 0)
            {
                osd_printf_error("gfx[%d] references nonexistent region '%s'\n", gfxnum, gfxregion);
            }
            else if (!IS_FRAC(layout.tile_count))
            {
                // Only fixed counts are checked, since a fraction follows the region's size. With
                // 256 tiles of 64 bits and planes at 0 and 16384, start and len are both 16384
                // bits, so the region needs 4096 bytes.
                u32 const charincrement = layout.tile_bits;
                int const planes = std::min<int>(layout.plane_count, MAX_GFX_PLANES);
                u32 start = 0;
                for (int p = 0; p < planes; ++p)
                    start = std::max(start, layout.plane_bits[p]);
                start &= 0u - charincrement;
                u32 const len = layout.tile_count * charincrement;
                int const avail = int(region_length - (gfx.start & (0u - charincrement / 8)));
                if (int(start + len) / 8 > avail)
                    osd_printf_error("gfx[%d] extends past allocated memory of region '%s'\n", gfxnum,
                                     gfx.memory_region);
            }
        }

        int const xscale = ((gfx.flags & GFXENTRY_XSCALEMASK) >> GFXENTRY_XSCALESHIFT) + 1;
        int const yscale = ((gfx.flags & GFXENTRY_YSCALEMASK) >> GFXENTRY_YSCALESHIFT) + 1;
        if (!layout.planar())
        {
            // decode_gfx trims a raw layout to its source and applies no scale to it, so other
            // settings would have no effect or be misleading.
            if (layout.tile_count != RGN_FRAC(1, 1))
                osd_printf_error("gfx[%d] RAW layouts can only be RGN_FRAC(1,1)\n", gfxnum);
            if (xscale != 1 || yscale != 1)
                osd_printf_error("gfx[%d] RAW layouts do not support xscale/yscale\n", gfxnum);
        }
        else
        {
            // decode_gfx resolves the offsets of the first MAX_GFX_PLANES planes and no more.
            if (layout.plane_count > MAX_GFX_PLANES)
                osd_printf_error("gfx[%d] planes > %d\n", gfxnum, MAX_GFX_PLANES);
            if (layout.tile_width > MAX_GFX_SIZE && !layout.wide_column_bits)
                osd_printf_error("gfx[%d] width > %d but missing extended xoffset info\n", gfxnum, MAX_GFX_SIZE);
            if (layout.tile_height > MAX_GFX_SIZE && !layout.wide_row_bits)
                osd_printf_error("gfx[%d] height > %d but missing extended yoffset info\n", gfxnum, MAX_GFX_SIZE);
        }
    }
}
