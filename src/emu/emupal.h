// The palette device: a device that carries a palette interface, configured with an entry
// count and a preset colour set, a driver's own initialisation, or a raw colour format for
// palette RAM that the emulated program writes. Raw entries are decoded by plain converter
// functions, one per layout of the catalogue below.
//
// Palette RAM is the memory share tagged like the device, optionally with a second share
// (tag + "_ext") holding the high half of every entry. Handlers store as a RAM write of their
// width in host order, then decode the entries the write touched.
#ifndef ZELK_EMU_EMUPAL_H
#define ZELK_EMU_EMUPAL_H

#include "devdelegate.h"
#include "device.h"
#include "devfind.h"
#include "dipalette.h"
#include "emu/memory/emumem_marray.h"

#include "lib/util/palette.h"

//-------------------------------------------------
//  raw-to-RGB converters
//-------------------------------------------------

using raw_to_rgb_converter = rgb_t (*)(u32 raw);

// Each component is the field of its width at its shift, widened to 8 bits.
template <int RedBits, int GreenBits, int BlueBits, int RedShift, int GreenShift, int BlueShift>
rgb_t standard_rgb_decoder(u32 raw)
{
    // A shifted value still carries the bits above its field, so this depends on pal_bits using
    // just the low bits of its argument. With <5, 6, 5, 11, 5, 0>, raw 0xf800 gives red 31 and 0
    // for the others.
    return rgb_t(pal_bits<RedBits>(raw >> RedShift), pal_bits<GreenBits>(raw >> GreenShift),
                 pal_bits<BlueBits>(raw >> BlueShift));
}

// The same over the complement of the raw value: all zeroes is white.
template <int RedBits, int GreenBits, int BlueBits, int RedShift, int GreenShift, int BlueShift>
rgb_t inverted_rgb_decoder(u32 raw)
{
    // The complement also sets the unused bits above the layout, which drop out in the same way as
    // in the plain decoder.
    return standard_rgb_decoder<RedBits, GreenBits, BlueBits, RedShift, GreenShift, BlueShift>(~raw);
}

// Each widened component scaled by the widened intensity, truncating.
template <int IntBits, int RedBits, int GreenBits, int BlueBits, int IntShift, int RedShift, int GreenShift,
          int BlueShift>
rgb_t standard_irgb_decoder(u32 raw)
{
    // Intensity is widened to 0-255 first, so a product with an 8-bit component is at most 255 *
    // 255 = 65025 before the shift.
    u32 const i = pal_bits<IntBits>(raw >> IntShift);
    // The shift divides by 256, not 255, so a component of 255 at intensity 255 comes out as 254.
    // Intensity 0 gives black.
    return rgb_t(u8(pal_bits<RedBits>(raw >> RedShift) * i >> 8), u8(pal_bits<GreenBits>(raw >> GreenShift) * i >> 8),
                 u8(pal_bits<BlueBits>(raw >> BlueShift) * i >> 8));
}

// Layouts with an extra bit per component somewhere else in the word (bit 15 is the top).
rgb_t IRRRRRGGGGGBBBBB_decoder(u32 raw);      // 6 bits each: five, then the shared bit 15
rgb_t RRRRGGGGBBBBRGBx_decoder(u32 raw);      // 5 bits each: four, then bits 3, 2, 1
rgb_t xRGBRRRRGGGGBBBB_bit0_decoder(u32 raw); // 5 bits each: four, then bits 14, 13, 12
rgb_t xRGBRRRRGGGGBBBB_bit4_decoder(u32 raw); // 5 bits each: bits 14, 13, 12, then four
rgb_t xBGRBBBBGGGGRRRR_bit0_decoder(u32 raw); // 5 bits each: four, then bits 12, 13, 14

//-------------------------------------------------
//  the palette device
//-------------------------------------------------

class palette_device;
// The forward declaration above is needed because this names the class before its definition; the
// matching PALETTE object is defined in the source file.
DECLARE_DEVICE_TYPE(PALETTE, palette_device)

class palette_device : public device_t, public device_palette_interface
{
public:
    using init_delegate = emu::device_delegate<void(palette_device &)>;

    // Preset and raw-format tags: the value only selects an overload.
    enum rgb_332_t
    {
        RGB_332
    };
    // Raw format names list the fields from the top bit down, with the widths in the same order:
    // blue in bits 7-6, green in 5-3, red in 2-0.
    enum bgr_233_t
    {
        BGR_233
    };
    // INV marks formats whose raw value is complemented before decoding.
    enum rgb_332_inv_t
    {
        RGB_332_INV
    };
    enum bgr_233_inv_t
    {
        BGR_233_INV
    };
    // An x in a name stands for bits the decoder ignores, here the upper seven of a 16-bit word.
    enum xrgb_333_t
    {
        XRGB_333
    };
    enum xrbg_333_t
    {
        XRBG_333
    };
    enum xbgr_333_t
    {
        XBGR_333
    };
    enum xrgb_444_t
    {
        XRGB_444
    };
    enum xrbg_444_t
    {
        XRBG_444
    };
    enum xbrg_444_t
    {
        XBRG_444
    };
    enum xbgr_444_t
    {
        XBGR_444
    };
    enum rgbx_444_t
    {
        RGBX_444
    };
    enum gbrx_444_t
    {
        GBRX_444
    };
    enum irgb_4444_t
    {
        IRGB_4444
    };
    enum rgbi_4444_t
    {
        RGBI_4444
    };
    enum ibgr_4444_t
    {
        IBGR_4444
    };
    enum xrgb_555_t
    {
        XRGB_555
    };
    enum xgrb_555_t
    {
        XGRB_555
    };
    enum xgbr_555_t
    {
        XGBR_555
    };
    enum xbrg_555_t
    {
        XBRG_555
    };
    enum xbgr_555_t
    {
        XBGR_555
    };
    enum rgbx_555_t
    {
        RGBX_555
    };
    enum grbx_555_t
    {
        GRBX_555
    };
    enum brgx_555_t
    {
        BRGX_555
    };
    enum xrbg_inv_t
    {
        XRBG_INV
    };
    enum irgb_1555_t
    {
        IRGB_1555
    };
    // Accepted in two places with different effects: set_format takes it as a palette RAM layout,
    // while the constructor fills a fixed table of 65536 colours. The same holds for BGR_565.
    enum rgb_565_t
    {
        RGB_565
    };
    enum bgr_565_t
    {
        BGR_565
    };
    enum xrgb_888_t
    {
        XRGB_888
    };
    enum xgrb_888_t
    {
        XGRB_888
    };
    enum xbrg_888_t
    {
        XBRG_888
    };
    enum xbgr_888_t
    {
        XBGR_888
    };
    enum rgbx_888_t
    {
        RGBX_888
    };
    enum grbx_888_t
    {
        GRBX_888
    };
    enum bgrx_888_t
    {
        BGRX_888
    };
    enum rrrrggggbbbbrgbx_t
    {
        RRRRGGGGBBBBRGBX
    };
    // The suffix tells where bits 14-12 land in their 5-bit component: bit0 makes them the lowest
    // bit, bit4 the highest.
    enum xrgbrrrrggggbbbb_bit0_t
    {
        XRGBRRRRGGGGBBBB_BIT0
    };
    enum xrgbrrrrggggbbbb_bit4_t
    {
        XRGBRRRRGGGGBBBB_BIT4
    };
    enum xbgrbbbbggggrrrr_bit0_t
    {
        XBGRBBBBGGGGRRRR_BIT0
    };
    // From here to the end of the tags, each one selects a preset constructor and has no
    // set_format overload.
    enum mono_t
    {
        MONO
    };
    enum mono_inv_t
    {
        MONO_INV
    };
    enum mono_hi_t
    {
        MONO_HI
    };
    // In the 3B names the first letter is bit 0 of the pen number, so the order runs opposite to
    // that of the raw formats.
    enum rgb_3b_t
    {
        RGB_3B
    };
    enum rbg_3b_t
    {
        RBG_3B
    };
    enum grb_3b_t
    {
        GRB_3B
    };
    enum gbr_3b_t
    {
        GBR_3B
    };
    enum brg_3b_t
    {
        BRG_3B
    };
    enum bgr_3b_t
    {
        BGR_3B
    };
    // Fills a fixed table of 32768 colours; the palette RAM format with the same field positions
    // is XRGB_555.
    enum rgb_555_t
    {
        RGB_555
    };
    enum grb_555_t
    {
        GRB_555
    };
    enum bgr_555_t
    {
        BGR_555
    };
    // The one preset whose constructor takes an entry count, since black suits a palette of any
    // size.
    enum black_t
    {
        BLACK
    };

    // Leaves the counts at 0 with no initialiser and no raw format, so the setters must supply
    // what is needed before start.
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock = 0);
    // The indirect count is the size of the separate colour table that the write_indirect handlers
    // fill.
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, init_delegate &&init,
                   u32 entries = 0, u32 indirect = 0);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, black_t, u32 entries = 0);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, mono_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, mono_inv_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, mono_hi_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rgb_3b_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rbg_3b_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, grb_3b_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, gbr_3b_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, brg_3b_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, bgr_3b_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rgb_555_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, grb_555_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, bgr_555_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, rgb_565_t);
    palette_device(machine_config const &mconfig, char const *tag, device_t *owner, bgr_565_t);

    // Configuration.
    palette_device &set_format(int bytes_per_entry, raw_to_rgb_converter converter, u32 entries);
    // In the tag overloads the tag fixes the entry size and converter. The count is in entries,
    // not bytes: 256 entries of a 2-byte format take 512 bytes of RAM.
    palette_device &set_format(rgb_332_t, u32 entries);
    palette_device &set_format(bgr_233_t, u32 entries);
    palette_device &set_format(rgb_332_inv_t, u32 entries);
    palette_device &set_format(bgr_233_inv_t, u32 entries);
    palette_device &set_format(xrgb_333_t, u32 entries);
    palette_device &set_format(xrbg_333_t, u32 entries);
    palette_device &set_format(xbgr_333_t, u32 entries);
    palette_device &set_format(xrgb_444_t, u32 entries);
    palette_device &set_format(xrbg_444_t, u32 entries);
    palette_device &set_format(xbrg_444_t, u32 entries);
    palette_device &set_format(xbgr_444_t, u32 entries);
    palette_device &set_format(rgbx_444_t, u32 entries);
    palette_device &set_format(gbrx_444_t, u32 entries);
    palette_device &set_format(irgb_4444_t, u32 entries);
    palette_device &set_format(rgbi_4444_t, u32 entries);
    palette_device &set_format(ibgr_4444_t, u32 entries);
    palette_device &set_format(xrgb_555_t, u32 entries);
    palette_device &set_format(xgrb_555_t, u32 entries);
    palette_device &set_format(xgbr_555_t, u32 entries);
    palette_device &set_format(xbrg_555_t, u32 entries);
    palette_device &set_format(xbgr_555_t, u32 entries);
    palette_device &set_format(rgbx_555_t, u32 entries);
    palette_device &set_format(grbx_555_t, u32 entries);
    palette_device &set_format(brgx_555_t, u32 entries);
    palette_device &set_format(xrbg_inv_t, u32 entries);
    palette_device &set_format(irgb_1555_t, u32 entries);
    palette_device &set_format(rgb_565_t, u32 entries);
    palette_device &set_format(bgr_565_t, u32 entries);
    palette_device &set_format(xrgb_888_t, u32 entries);
    palette_device &set_format(xgrb_888_t, u32 entries);
    palette_device &set_format(xbrg_888_t, u32 entries);
    palette_device &set_format(xbgr_888_t, u32 entries);
    palette_device &set_format(rgbx_888_t, u32 entries);
    palette_device &set_format(grbx_888_t, u32 entries);
    palette_device &set_format(bgrx_888_t, u32 entries);
    palette_device &set_format(rrrrggggbbbbrgbx_t, u32 entries);
    palette_device &set_format(xrgbrrrrggggbbbb_bit0_t, u32 entries);
    palette_device &set_format(xrgbrrrrggggbbbb_bit4_t, u32 entries);
    palette_device &set_format(xbgrbbbbggggrrrr_bit0_t, u32 entries);
    // Setters return the device so that calls can be chained. This value is read in device_start,
    // so a call after that changes nothing in the arrays.
    palette_device &set_membits(int membits);
    palette_device &set_endianness(endianness_t endianness);
    palette_device &set_entries(u32 entries) noexcept;
    palette_device &set_entries(u32 entries, u32 indirect) noexcept;
    palette_device &set_indirect_entries(u32 entries) noexcept;
    palette_device &enable_shadows() noexcept;
    palette_device &enable_hilights() noexcept;
    // Names the region that palette_init_rgb_444_proms reads; the other presets do not use it.
    palette_device &set_prom_region(char const *region) noexcept;
    palette_device &set_init(init_delegate &&init);

    int raw_format() const noexcept { return m_raw_format; }
    // Null until set_format has been called.
    raw_to_rgb_converter converter() const noexcept { return m_raw_to_rgb; }
    // Gives direct access to the array. A change made through it is not decoded, so the colour
    // stays as it was until a handler writes to that entry.
    memory_array &basemem() noexcept { return m_paletteram; }
    // Its base is null unless device_start found an extension share.
    memory_array &extmem() noexcept { return m_paletteram_ext; }
    // The raw value of an entry: palette RAM, with the extension share's half above it.
    u32 read_entry(pen_t pen) const;

    // Palette RAM handlers.
    u8 read8(offs_t offset);
    // The _ext handlers take offsets from the start of the extension share, in units of their own
    // access width.
    u8 read8_ext(offs_t offset);
    void write8(offs_t offset, u8 data);
    void write8_ext(offs_t offset, u8 data);
    // Stores into the same RAM as write8, so read8 returns what was written here too.
    void write_indirect(offs_t offset, u8 data);
    void write_indirect_ext(offs_t offset, u8 data);
    u16 read16(offs_t offset);
    u16 read16_ext(offs_t offset);
    // The default mask replaces the whole word; set bits in the mask mark the data bits to store.
    void write16(offs_t offset, u16 data, u16 mem_mask = 0xffff);
    void write16_ext(offs_t offset, u16 data, u16 mem_mask = 0xffff);
    u32 read32(offs_t offset);
    void write32(offs_t offset, u32 data, u32 mem_mask = 0xffffffff);

    // Presets.
    void palette_init_all_black(palette_device &palette);
    // Presets take the palette as an argument to fit init_delegate and set colours through it;
    // device_start passes this device.
    void palette_init_monochrome(palette_device &palette);
    void palette_init_monochrome_inverted(palette_device &palette);
    void palette_init_monochrome_highlight(palette_device &palette);
    void palette_init_3bit_rgb(palette_device &palette);
    void palette_init_3bit_rbg(palette_device &palette);
    void palette_init_3bit_grb(palette_device &palette);
    void palette_init_3bit_gbr(palette_device &palette);
    void palette_init_3bit_brg(palette_device &palette);
    void palette_init_3bit_bgr(palette_device &palette);
    void palette_init_rgb_555(palette_device &palette);
    void palette_init_grb_555(palette_device &palette);
    void palette_init_bgr_555(palette_device &palette);
    void palette_init_rgb_565(palette_device &palette);
    void palette_init_bgr_565(palette_device &palette);
    void palette_init_rgb_444_proms(palette_device &palette);

protected:
    void device_start() override;

    // These overrides return the configured fields as they stand when the palette interface asks,
    // so configuration has to be complete by then.
    u32 palette_entries() const noexcept override { return m_entries; }
    u32 palette_indirect_entries() const noexcept override { return m_indirect_entries; }
    bool palette_shadows_enabled() const noexcept override { return m_enable_shadows; }
    bool palette_hilights_enabled() const noexcept override { return m_enable_hilights; }

private:
    void set_preset(void (palette_device::*preset)(palette_device &), char const *name, u32 entries);
    // Offset and length are in bytes within the one share that was written, so the wider handlers
    // multiply their offsets first.
    void update_for_write(offs_t byte_offset, int bytes_updated, bool indirect = false);

    // Written by set_entries, set_format and set_preset, where the last call wins. It also limits
    // which entries a direct write decodes.
    u32 m_entries = 0;
    u32 m_indirect_entries = 0;
    bool m_enable_shadows = false;
    bool m_enable_hilights = false;
    int m_membits = 0;
    // Separates a width that was asked for from the default 0, which is not a usable width.
    bool m_membits_supplied = false;
    // The default is not applied to the array on its own; device_start uses this field only if the
    // flag below is set.
    endianness_t m_endianness = endianness_t::little;
    bool m_endianness_supplied = false;
    // Starts out with a dummy tag, so a device that needs no PROM can leave it unset.
    optional_memory_region m_prom_region;
    // May stay null, for example when colours come from palette RAM alone; device_start then skips
    // the call.
    init_delegate m_init;
    int m_raw_format = 0; // bytes per raw entry; 0 without palette RAM
    // Set together with m_raw_format. update_for_write calls it without a null test, so a palette
    // with RAM needs a real converter.
    raw_to_rgb_converter m_raw_to_rgb = nullptr;
    // Holds whole entries, or the low half of each when the extension array is in use.
    memory_array m_paletteram;
    memory_array m_paletteram_ext;
};

#endif
