/*
 * Turns raw colour words into pen colours for a palette device. Constructors and chained setters
 * record an entry count, an initialiser and a raw format; device_start then finds the palette RAM
 * shares, checks the recorded options against them and runs the initialiser last. After that, a
 * write handler stores into RAM and hands the byte range to update_for_write, which re-reads each
 * touched entry through read_entry, decodes it with the recorded converter and sets a direct or
 * indirect colour. The two RAM arrays are shared state: read_entry joins them, so the handlers
 * need device_start to have bound them first.
 */
#include "emupal.h"

#include "emucore.h"
#include "emu/memory/emumem.h"
#include "machine.h"

#include <cassert>
#include <cstring>

// The source text stays "emu/emupal" whatever the build's path to this file.
emu::detail::device_type_impl<palette_device> const PALETTE_device_type_record("palette", "palette", "emu/emupal");
// The reference has the base type, so code that names PALETTE, such as the first constructor
// below, does not depend on the record's template type.
emu::detail::device_type_impl_base const &PALETTE = PALETTE_device_type_record;

//-------------------------------------------------
//  irregular converters
//-------------------------------------------------

rgb_t IRRRRRGGGGGBBBBB_decoder(u32 raw)
{
    // Bit 15 becomes the lowest of six bits in all three components, so it moves them together by
    // one step: before widening, 0x8000 gives 1, 1, 1 and 0xffff gives 63, 63, 63.
    u32 const i = (raw >> 15) & 1;
    return rgb_t(pal_bits<6>(((raw >> 9) & 0x3e) | i), pal_bits<6>(((raw >> 4) & 0x3e) | i),
                 pal_bits<6>(((raw << 1) & 0x3e) | i));
}

// The mask 0x1e keeps each nibble in bits 4-1 and leaves bit 0 free for the extra bit. Raw 0xf008
// gives red 0x1e | 1 = 31 with green and blue 0; bit 0 of the raw value is ignored.
rgb_t RRRRGGGGBBBBRGBx_decoder(u32 raw)
{
    return rgb_t(pal_bits<5>(((raw >> 11) & 0x1e) | ((raw >> 3) & 1)),
                 pal_bits<5>(((raw >> 7) & 0x1e) | ((raw >> 2) & 1)),
                 pal_bits<5>(((raw >> 3) & 0x1e) | ((raw >> 1) & 1)));
}

// The extra bits are the least significant ones here: 0x4000 gives red 1 and 0x0f00 gives red 30,
// out of 31. Bit 15 has no effect.
rgb_t xRGBRRRRGGGGBBBB_bit0_decoder(u32 raw)
{
    return rgb_t(pal_bits<5>(((raw >> 7) & 0x1e) | ((raw >> 14) & 1)),
                 pal_bits<5>(((raw >> 3) & 0x1e) | ((raw >> 13) & 1)),
                 pal_bits<5>(((raw << 1) & 0x1e) | ((raw >> 12) & 1)));
}

// Reads the same raw bits as the _bit0 decoder, but puts bits 14, 13 and 12 at the top of their
// component, so 0x4000 gives red 16 and 0x0f00 gives red 15. Exchanging the two converters would
// keep black and full white and change shades in between.
rgb_t xRGBRRRRGGGGBBBB_bit4_decoder(u32 raw)
{
    return rgb_t(pal_bits<5>(((raw >> 8) & 0x0f) | ((raw >> 10) & 0x10)),
                 pal_bits<5>(((raw >> 4) & 0x0f) | ((raw >> 9) & 0x10)),
                 pal_bits<5>((raw & 0x0f) | ((raw >> 8) & 0x10)));
}

// Red comes from the low nibble and bit 12, blue from bits 11-8 and bit 14, so 0x100f gives red 31
// with green and blue 0.
rgb_t xBGRBBBBGGGGRRRR_bit0_decoder(u32 raw)
{
    return rgb_t(pal_bits<5>(((raw << 1) & 0x1e) | ((raw >> 12) & 1)),
                 pal_bits<5>(((raw >> 3) & 0x1e) | ((raw >> 13) & 1)),
                 pal_bits<5>(((raw >> 7) & 0x1e) | ((raw >> 14) & 1)));
}

//-------------------------------------------------
//  construction and configuration
//-------------------------------------------------

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, PALETTE, tag, owner, clock), device_palette_interface(mconfig, *this),
      m_prom_region(*this, finder_base::DUMMY_TAG), m_init(*this)
{
}

// The delegate is stored here, then resolved and called in device_start. With the default counts
// of 0, the size can still be given later through set_entries or set_format.
palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, init_delegate &&init,
                               u32 entries, u32 indirect)
    : palette_device(mconfig, tag, owner, u32(0))
{
    // A named rvalue reference is itself an lvalue, so it needs std::move again to bind to the
    // parameter of set_init.
    set_init(std::move(init));
    set_entries(entries, indirect);
}

// The initialiser asks the palette for its size at start instead of using a constant, so a count
// set after construction is followed.
palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, black_t, u32 entries)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_all_black, "palette_device::palette_init_all_black", entries);
}

// The count matches the two pens the preset sets. A later setter may raise it but must not lower
// it below 2; the same holds for the other fixed-size presets and their counts.
palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, mono_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_monochrome, "palette_device::palette_init_monochrome", 2);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, mono_inv_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_monochrome_inverted, "palette_device::palette_init_monochrome_inverted",
               2);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, mono_hi_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_monochrome_highlight, "palette_device::palette_init_monochrome_highlight",
               3);
}

// Three components of one bit each make 2 * 2 * 2 = 8 pens.
palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rgb_3b_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_3bit_rgb, "palette_device::palette_init_3bit_rgb", 8);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rbg_3b_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_3bit_rbg, "palette_device::palette_init_3bit_rbg", 8);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, grb_3b_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_3bit_grb, "palette_device::palette_init_3bit_grb", 8);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, gbr_3b_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_3bit_gbr, "palette_device::palette_init_3bit_gbr", 8);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, brg_3b_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_3bit_brg, "palette_device::palette_init_3bit_brg", 8);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, bgr_3b_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_3bit_bgr, "palette_device::palette_init_3bit_bgr", 8);
}

// One pen for each 15-bit value, 2 to the power 15, so a raw colour word with bit 15 clear can
// serve directly as the pen number.
palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rgb_555_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_rgb_555, "palette_device::palette_init_rgb_555", 32768);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, grb_555_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_grb_555, "palette_device::palette_init_grb_555", 32768);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, bgr_555_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_bgr_555, "palette_device::palette_init_bgr_555", 32768);
}

// Green has six bits here, so all 16 bits of the word are used and the table doubles to 65536
// pens.
palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rgb_565_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_rgb_565, "palette_device::palette_init_rgb_565", 65536);
}

palette_device::palette_device(machine_config const &mconfig, char const *tag, device_t *owner, bgr_565_t)
    : palette_device(mconfig, tag, owner, u32(0))
{
    set_preset(&palette_device::palette_init_bgr_565, "palette_device::palette_init_bgr_565", 65536);
}

// Binds a preset, itself a member function, to this device and leaves it for device_start to run.
// A later set_init replaces the delegate but keeps the count.
void palette_device::set_preset(void (palette_device::*preset)(palette_device &), char const *name, u32 entries)
{
    m_init = init_delegate(*this, nullptr, preset, name);
    m_entries = entries;
}

// The tag overloads below all end here. bytes_per_entry is the size of a whole raw entry, even if
// the RAM is split over two shares; device_start does the halving. The count overwrites one given
// earlier, since set_entries and the presets write the same field.
palette_device &palette_device::set_format(int bytes_per_entry, raw_to_rgb_converter converter, u32 entries)
{
    m_raw_format = bytes_per_entry;
    m_raw_to_rgb = converter;
    m_entries = entries;
    return *this;
}

// The template arguments are the widths of red, green and blue, then their shifts in that same
// order, whatever order the format's name has. Here 0xe0 is full red, 0x1c full green and 0x03
// full blue.
palette_device &palette_device::set_format(rgb_332_t, u32 entries)
{
    return set_format(1, &standard_rgb_decoder<3, 3, 2, 5, 2, 0>, entries);
}
palette_device &palette_device::set_format(bgr_233_t, u32 entries)
{
    return set_format(1, &standard_rgb_decoder<3, 3, 2, 0, 3, 6>, entries);
}
// Shares the field positions of RGB_332 but is active low: 0x1f has just the three red bits clear,
// so it decodes as full red.
palette_device &palette_device::set_format(rgb_332_inv_t, u32 entries)
{
    return set_format(1, &inverted_rgb_decoder<3, 3, 2, 5, 2, 0>, entries);
}
palette_device &palette_device::set_format(bgr_233_inv_t, u32 entries)
{
    return set_format(1, &inverted_rgb_decoder<3, 3, 2, 0, 3, 6>, entries);
}
// Nine colour bits need two bytes per entry; the upper seven bits are ignored.
palette_device &palette_device::set_format(xrgb_333_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<3, 3, 3, 6, 3, 0>, entries);
}
// Green and blue change places against XRGB_333: the shift of 0 belongs to green and the shift of
// 3 to blue.
palette_device &palette_device::set_format(xrbg_333_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<3, 3, 3, 6, 0, 3>, entries);
}
palette_device &palette_device::set_format(xbgr_333_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<3, 3, 3, 0, 3, 6>, entries);
}
palette_device &palette_device::set_format(xrgb_444_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<4, 4, 4, 8, 4, 0>, entries);
}
palette_device &palette_device::set_format(xrbg_444_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<4, 4, 4, 8, 0, 4>, entries);
}
// From the top the fields are blue, red, green, so 0x0f00 is full blue, 0x00f0 full red and 0x000f
// full green.
palette_device &palette_device::set_format(xbrg_444_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<4, 4, 4, 4, 0, 8>, entries);
}
palette_device &palette_device::set_format(xbgr_444_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<4, 4, 4, 0, 4, 8>, entries);
}
// The colour fills the upper twelve bits and the low nibble is ignored, so 0xf000 and 0xf00f give
// the same red.
palette_device &palette_device::set_format(rgbx_444_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<4, 4, 4, 12, 8, 4>, entries);
}
palette_device &palette_device::set_format(gbrx_444_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<4, 4, 4, 4, 12, 8>, entries);
}
// With intensity there are four widths and then four shifts, intensity first in both groups. The
// top nibble scales all three components, so 0x0fff is black despite its full colour fields.
palette_device &palette_device::set_format(irgb_4444_t, u32 entries)
{
    return set_format(2, &standard_irgb_decoder<4, 4, 4, 4, 12, 8, 4, 0>, entries);
}
// Intensity is the low nibble, hence the shift of 0 in fifth place; 0xfff0 is black.
palette_device &palette_device::set_format(rgbi_4444_t, u32 entries)
{
    return set_format(2, &standard_irgb_decoder<4, 4, 4, 4, 0, 12, 8, 4>, entries);
}
palette_device &palette_device::set_format(ibgr_4444_t, u32 entries)
{
    return set_format(2, &standard_irgb_decoder<4, 4, 4, 4, 12, 0, 4, 8>, entries);
}
palette_device &palette_device::set_format(xrgb_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 10, 5, 0>, entries);
}
palette_device &palette_device::set_format(xgrb_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 5, 10, 0>, entries);
}
palette_device &palette_device::set_format(xgbr_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 0, 10, 5>, entries);
}
palette_device &palette_device::set_format(xbrg_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 5, 0, 10>, entries);
}
palette_device &palette_device::set_format(xbgr_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 0, 5, 10>, entries);
}
// The same fields as XRGB_555 moved up by one bit, so bit 0 is the ignored one and full red is
// 0xf800 instead of 0x7c00.
palette_device &palette_device::set_format(rgbx_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 11, 6, 1>, entries);
}
palette_device &palette_device::set_format(grbx_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 6, 11, 1>, entries);
}
palette_device &palette_device::set_format(brgx_555_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 5, 5, 6, 1, 11>, entries);
}
// The name leaves out the widths: five bits each, red at bit 10, blue at 5 and green at 0, all
// active low. 0x7fff is black, 0 is white, and bit 15 does not matter.
palette_device &palette_device::set_format(xrbg_inv_t, u32 entries)
{
    return set_format(2, &inverted_rgb_decoder<5, 5, 5, 10, 0, 5>, entries);
}
// A single field per component cannot express a bit shared by all three, so this layout has its
// own decoder.
palette_device &palette_device::set_format(irgb_1555_t, u32 entries)
{
    return set_format(2, &IRRRRRGGGGGBBBBB_decoder, entries);
}
// Green takes six bits, 10-5, so full green is 0x07e0.
palette_device &palette_device::set_format(rgb_565_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 6, 5, 11, 5, 0>, entries);
}
palette_device &palette_device::set_format(bgr_565_t, u32 entries)
{
    return set_format(2, &standard_rgb_decoder<5, 6, 5, 0, 5, 11>, entries);
}
palette_device &palette_device::set_format(xrgb_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 16, 8, 0>, entries);
}
palette_device &palette_device::set_format(xgrb_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 8, 16, 0>, entries);
}
palette_device &palette_device::set_format(xbrg_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 8, 0, 16>, entries);
}
palette_device &palette_device::set_format(xbgr_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 0, 8, 16>, entries);
}
// The colour is in the upper three bytes and the lowest is ignored, so full red is 0xff000000.
palette_device &palette_device::set_format(rgbx_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 24, 16, 8>, entries);
}
palette_device &palette_device::set_format(grbx_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 16, 24, 8>, entries);
}
palette_device &palette_device::set_format(bgrx_888_t, u32 entries)
{
    return set_format(4, &standard_rgb_decoder<8, 8, 8, 8, 16, 24>, entries);
}
palette_device &palette_device::set_format(rrrrggggbbbbrgbx_t, u32 entries)
{
    return set_format(2, &RRRRGGGGBBBBRGBx_decoder, entries);
}
palette_device &palette_device::set_format(xrgbrrrrggggbbbb_bit0_t, u32 entries)
{
    return set_format(2, &xRGBRRRRGGGGBBBB_bit0_decoder, entries);
}
palette_device &palette_device::set_format(xrgbrrrrggggbbbb_bit4_t, u32 entries)
{
    return set_format(2, &xRGBRRRRGGGGBBBB_bit4_decoder, entries);
}
palette_device &palette_device::set_format(xbgrbbbbggggrrrr_bit0_t, u32 entries)
{
    return set_format(2, &xBGRBBBBGGGGRRRR_bit0_decoder, entries);
}

// The flag, not the value, makes device_start apply the width. Without a palette share the setting
// has no effect.
palette_device &palette_device::set_membits(int membits)
{
    m_membits = membits;
    m_membits_supplied = true;
    return *this;
}

// Meant for entries that span several memory words in a single share; device_start throws if a
// share exists and this does not hold.
palette_device &palette_device::set_endianness(endianness_t endianness)
{
    m_endianness = endianness;
    m_endianness_supplied = true;
    return *this;
}

palette_device &palette_device::set_entries(u32 entries) noexcept
{
    m_entries = entries;
    return *this;
}

// Sets both counts at once, while the one-argument overload leaves the indirect count as it was.
palette_device &palette_device::set_entries(u32 entries, u32 indirect) noexcept
{
    m_entries = entries;
    m_indirect_entries = indirect;
    return *this;
}

palette_device &palette_device::set_indirect_entries(u32 entries) noexcept
{
    m_indirect_entries = entries;
    return *this;
}

palette_device &palette_device::enable_shadows() noexcept
{
    m_enable_shadows = true;
    return *this;
}

palette_device &palette_device::enable_hilights() noexcept
{
    m_enable_hilights = true;
    return *this;
}

palette_device &palette_device::set_prom_region(char const *region) noexcept
{
    m_prom_region.set_tag(region);
    return *this;
}

// Replaces a preset's initialiser without touching the entry count.
palette_device &palette_device::set_init(init_delegate &&init)
{
    m_init = std::move(init);
    return *this;
}

//-------------------------------------------------
//  start
//-------------------------------------------------

void palette_device::device_start()
{
    // Has to precede the null test and the call at the end, which use the resolved delegate.
    m_init.resolve();

    memory_manager &memory = machine().memory();
    // Palette RAM is optional. Without a share under the device's own tag, neither the width nor
    // the byte order is checked or applied, and start goes straight to the initialiser.
    memory_share *const share = memory.share_find(tag());
    if (share != nullptr)
    {
        memory_share *const share_ext = memory.share_find(std::string(tag()) + "_ext");
        if (m_raw_format < 1)
            throw emu_fatalerror("palette_device(%s): Palette has memory share but no format specified", tag());

        if (share_ext != nullptr)
        {
            // each share holds half of every raw entry
            m_paletteram.set(*share, m_raw_format / 2);
            // A 2-byte format puts one byte of each entry in each share, a 4-byte format two. Both
            // arrays get the same entry size, which read_entry and update_for_write rely on when
            // they ask just the main array for it.
            m_paletteram_ext.set(*share_ext, m_raw_format / 2);
        }
        else
        {
            // The extension array stays unset here, and its null base is how read_entry recognises
            // an unsplit palette.
            m_paletteram.set(*share, m_raw_format);
        }

        if (m_membits_supplied)
        {
            // The override may only narrow the width: on a 16-bit share 8 is accepted, while 16 or
            // more throws.
            if (m_membits >= share->bitwidth())
                throw emu_fatalerror("palette_device(%s): Improper use of MCFG_PALETTE_MEMBITS", tag());
            m_paletteram.set_membits(m_membits);
            if (share_ext != nullptr)
                m_paletteram_ext.set_membits(m_membits);
        }

        if (m_endianness_supplied)
        {
            // Byte order has a meaning only where one entry takes more than one memory word. A
            // 2-byte format over 8-bit memory passes, as 8 / 8 = 1 is below 2; over 16-bit memory
            // 16 / 8 = 2 throws. The test reads the current width, so it must follow the override
            // above.
            if (share_ext != nullptr || m_paletteram.membits() / 8 >= m_raw_format)
                throw emu_fatalerror("palette_device(%s): Improper use of MCFG_PALETTE_ENDIANNESS", tag());
            m_paletteram.set_endianness(m_endianness);
        }
    }

    if (!m_init.isnull())
        m_init(*this);
}

//-------------------------------------------------
//  palette RAM
//-------------------------------------------------

u32 palette_device::read_entry(pen_t pen) const
{
    // For a split 2-byte format, 0x34 in the main share and 0x12 in the extension give 0x1234:
    // each share holds one byte, so the extension moves up by 8 bits.
    u32 raw = m_paletteram.entry_read(int(pen));
    if (m_paletteram_ext.base() != nullptr)
        raw |= m_paletteram_ext.entry_read(int(pen)) << (8 * m_paletteram.bytes_per_entry());
    return raw;
}

// Decodes the entries a write of bytes_updated bytes at byte_offset touched. Entries past the
// palette (a share longer than the palette) are stored but decode nowhere.
void palette_device::update_for_write(offs_t byte_offset, int bytes_updated, bool indirect)
{
    // Serves writes to either share because their entry sizes are equal. The division below needs
    // it nonzero, so a handler may run only once palette RAM is bound.
    int const bpe = m_paletteram.bytes_per_entry();
    assert(bpe != 0);
    // The first entry rounds down and the count rounds up. With 2-byte entries, one byte written
    // at offset 5 decodes entry 2, and four bytes at offset 8 decode entries 4 and 5. Callers pass
    // offsets that are multiples of their access width, so a write begins on an entry or lies
    // inside one when entries are 1, 2 or 4 bytes.
    offs_t const first = byte_offset / bpe;
    int const count = (bytes_updated + bpe - 1) / bpe;
    for (int i = 0; i < count; ++i)
    {
        offs_t const entry = first + i;
        // Reads the whole entry back instead of using the written data, since the write may have
        // been masked or have covered just a part of it.
        rgb_t const colour = m_raw_to_rgb(read_entry(entry));
        if (indirect)
        {
            // The indirect table has its own size, so m_entries is not the limit in this branch.
            if (entry < indirect_colors().size())
                set_indirect_color(entry, colour);
        }
        else if (entry < m_entries)
        {
            palette()->entry_set_color(entry, colour);
        }
    }
}

namespace
{

// A store of one RAM word of type T in host order, under a mask.
template <typename T> void store(memory_array &array, offs_t offset, T data, T mem_mask)
{
    // The offset counts elements of T, not bytes: u16 element 3 covers bytes 6 and 7 and needs an
    // array of at least 8 bytes. An assert disappears under NDEBUG, so callers must keep to the
    // range themselves.
    assert(array.base() != nullptr && (offset + 1) * sizeof(T) <= array.bytes());
    // Bits outside the mask keep their old value: 0x1234 overwritten with 0xabcd under mask 0xff00
    // becomes 0xab34.
    T *const word = static_cast<T *>(array.base()) + offset;
    *word = T((data & mem_mask) | (*word & ~mem_mask));
}

// Uses the same units and host order as store, so a fully written word reads back unchanged.
template <typename T> T load(memory_array const &array, offs_t offset)
{
    assert(array.base() != nullptr && (offset + 1) * sizeof(T) <= array.bytes());
    return static_cast<T const *>(array.base())[offset];
}

} // namespace

// Returns the stored RAM, not the decoded colour, so bits the format ignores are still visible to
// the program.
u8 palette_device::read8(offs_t offset)
{
    return load<u8>(m_paletteram, offset);
}
u8 palette_device::read8_ext(offs_t offset)
{
    return load<u8>(m_paletteram_ext, offset);
}
// The offset counts 16-bit words here and 32-bit words in read32.
u16 palette_device::read16(offs_t offset)
{
    return load<u16>(m_paletteram, offset);
}
u16 palette_device::read16_ext(offs_t offset)
{
    return load<u16>(m_paletteram_ext, offset);
}
u32 palette_device::read32(offs_t offset)
{
    return load<u32>(m_paletteram, offset);
}

// The store must come first, because update_for_write decodes what RAM holds at that moment.
void palette_device::write8(offs_t offset, u8 data)
{
    store<u8>(m_paletteram, offset, data, 0xff);
    update_for_write(offset, 1);
}

// A write to one half recolours the entry from both. With 0x34 in the main share, changing the
// extension from 0x12 to 0x56 turns entry 0x1234 into 0x5634; until the other half is written too,
// the colour is that mixture.
void palette_device::write8_ext(offs_t offset, u8 data)
{
    store<u8>(m_paletteram_ext, offset, data, 0xff);
    update_for_write(offset, 1);
}

// Differs from write8 only in its target: the last argument sends the decoded colour to the
// indirect table instead of the pens.
void palette_device::write_indirect(offs_t offset, u8 data)
{
    store<u8>(m_paletteram, offset, data, 0xff);
    update_for_write(offset, 1, true);
}

void palette_device::write_indirect_ext(offs_t offset, u8 data)
{
    store<u8>(m_paletteram_ext, offset, data, 0xff);
    update_for_write(offset, 1, true);
}

// The factor 2 turns a word offset into a byte offset. Word 3 is byte 6, which is entry 3 with
// 2-byte entries, or entries 6 and 7 with 1-byte ones. The mask limits the store alone; the whole
// word is decoded again.
void palette_device::write16(offs_t offset, u16 data, u16 mem_mask)
{
    store<u16>(m_paletteram, offset, data, mem_mask);
    update_for_write(offset * 2, 2);
}

// In a split 4-byte format each share holds two bytes per entry, so word 3 here is the high half
// of entry 3.
void palette_device::write16_ext(offs_t offset, u16 data, u16 mem_mask)
{
    store<u16>(m_paletteram_ext, offset, data, mem_mask);
    update_for_write(offset * 2, 2);
}

// With 2-byte entries one write recolours two: offset 1 is byte 4, which gives entries 2 and 3.
void palette_device::write32(offs_t offset, u32 data, u32 mem_mask)
{
    store<u32>(m_paletteram, offset, data, mem_mask);
    update_for_write(offset * 4, 4);
}

//-------------------------------------------------
//  presets
//-------------------------------------------------

void palette_device::palette_init_all_black(palette_device &palette)
{
    for (u32 i = 0; i < palette.entries(); ++i)
        palette.set_pen_color(i, rgb_t::black());
}

void palette_device::palette_init_monochrome(palette_device &palette)
{
    palette.set_pen_color(0, rgb_t::black());
    palette.set_pen_color(1, rgb_t::white());
}

void palette_device::palette_init_monochrome_inverted(palette_device &palette)
{
    palette.set_pen_color(0, rgb_t::white());
    palette.set_pen_color(1, rgb_t::black());
}

void palette_device::palette_init_monochrome_highlight(palette_device &palette)
{
    palette.set_pen_color(0, rgb_t::black());
    // Grey instead of white, so that pen 2 remains visibly brighter.
    palette.set_pen_color(1, rgb_t(0xc0, 0xc0, 0xc0));
    palette.set_pen_color(2, rgb_t::white());
}

namespace
{

// Entry i of 0..7 with red, green and blue from the bits named.
void three_bit(palette_device &palette, int red_bit, int green_bit, int blue_bit)
{
    // The shifts leave higher bits in place, so this depends on pal_bits<1> using just the lowest
    // one. With bits 0, 1 and 2 for red, green and blue, entry 5 (binary 101) is red plus blue,
    // magenta.
    for (u32 i = 0; i < 8; ++i)
        palette.set_pen_color(
            i, rgb_t(pal_bits<1>(i >> red_bit), pal_bits<1>(i >> green_bit), pal_bits<1>(i >> blue_bit)));
}

// Every raw value of 0..count-1 through a converter.
void every_value(palette_device &palette, u32 count, raw_to_rgb_converter converter)
{
    // Pen number and raw value are the same here, so the palette must have at least count entries.
    for (u32 i = 0; i < count; ++i)
        palette.set_pen_color(i, converter(i));
}

} // namespace

// The 3-bit names list components from bit 0 upwards, the reverse of the raw format names: pen 1
// is red, pen 2 green and pen 4 blue.
void palette_device::palette_init_3bit_rgb(palette_device &palette)
{
    three_bit(palette, 0, 1, 2);
}
void palette_device::palette_init_3bit_rbg(palette_device &palette)
{
    three_bit(palette, 0, 2, 1);
}
void palette_device::palette_init_3bit_grb(palette_device &palette)
{
    three_bit(palette, 1, 0, 2);
}
// Pen 1 is green, pen 2 blue and pen 4 red.
void palette_device::palette_init_3bit_gbr(palette_device &palette)
{
    three_bit(palette, 2, 0, 1);
}
void palette_device::palette_init_3bit_brg(palette_device &palette)
{
    three_bit(palette, 1, 2, 0);
}
void palette_device::palette_init_3bit_bgr(palette_device &palette)
{
    three_bit(palette, 2, 1, 0);
}

// Has the layout of XRGB_555, so pen 0x7c00 is full red and pen 0x001f full blue.
void palette_device::palette_init_rgb_555(palette_device &palette)
{
    every_value(palette, 32768, &standard_rgb_decoder<5, 5, 5, 10, 5, 0>);
}

// Red and green change places against the RGB order, so pen 0x7c00 is full green.
void palette_device::palette_init_grb_555(palette_device &palette)
{
    every_value(palette, 32768, &standard_rgb_decoder<5, 5, 5, 5, 10, 0>);
}

void palette_device::palette_init_bgr_555(palette_device &palette)
{
    every_value(palette, 32768, &standard_rgb_decoder<5, 5, 5, 0, 5, 10>);
}

void palette_device::palette_init_rgb_565(palette_device &palette)
{
    every_value(palette, 65536, &standard_rgb_decoder<5, 6, 5, 11, 5, 0>);
}

void palette_device::palette_init_bgr_565(palette_device &palette)
{
    every_value(palette, 65536, &standard_rgb_decoder<5, 6, 5, 0, 5, 11>);
}

// No constructor installs this initialiser; it has to be given as a delegate, together with
// set_prom_region. The PROM region comes from this device, while size and colours belong to the
// palette passed in.
void palette_device::palette_init_rgb_444_proms(palette_device &palette)
{
    if (!m_prom_region.found())
        throw emu_fatalerror("Unable to find color PROM region '%s'.", m_prom_region.finder_tag());
    u32 const count = palette.entries();
    // The 64-bit product keeps a large count from wrapping to a small size and passing the length
    // test. 256 entries need 768 bytes.
    u64 const needed = u64(count) * 3;
    if (m_prom_region->bytes() < needed)
        throw emu_fatalerror("Color PROM region '%s' is too short (%u of %u bytes).", m_prom_region.finder_tag(),
                             m_prom_region->bytes(), u32(needed));

    u8 const *const prom = m_prom_region->base();
    // The four weights add up to 0xff, so a nibble of 15 gives full scale, and 5 gives 0x0e + 0x43
    // = 0x51. The upper four bits of the byte are ignored.
    auto const weight = [](u8 bits)
    { return u8(0x0e * (bits & 1) + 0x1f * ((bits >> 1) & 1) + 0x43 * ((bits >> 2) & 1) + 0x8f * ((bits >> 3) & 1)); };
    // The region holds three planes of count bytes, red, then green, then blue: with 256 entries,
    // pen 1 takes bytes 1, 257 and 513.
    for (u32 i = 0; i < count; ++i)
        palette.set_pen_color(i, rgb_t(weight(prom[i]), weight(prom[i + count]), weight(prom[i + 2 * count])));
}
