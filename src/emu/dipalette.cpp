/*
 * Gives a device its palette and the lookup tables drawn from it. Before start it allocates the
 * colours with optional shadow and highlight groups, then builds the pen table for the bitmap
 * format, the shadow tables and, if the device asks for them, indirect colours. Indirect setters
 * write through to the palette, so its entries follow the colour each pen names. Saving goes
 * through buffers registered after start: they are filled before a save and pushed back after a
 * load.
 */
#include "dipalette.h"

#include "drawgfx.h"
#include "emucore.h"
#include "machine.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace
{

// Both factors serve twice: as group contrast in the palette and as the scale of the RGB shadow
// tables.
constexpr float SHADOW_CONTRAST = 0.6f;
constexpr float HIGHLIGHT_CONTRAST = 1.6666666f;
constexpr u32 MAX_PENS = 65536;

} // namespace

device_palette_interface::device_palette_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "palette")
{
    (void)mconfig;
}

device_palette_interface::~device_palette_interface()
{
    release_palette();
}

void device_palette_interface::release_palette() noexcept
{
    // Stopping and destruction both come here, so a second call must find null and do nothing.
    if (m_palette == nullptr)
        return;
    // the RGB32 pen table is the palette's own, which may go with it
    if (m_pens == reinterpret_cast<pen_t const *>(m_palette->adjusted_colors()))
        m_pens = nullptr;
    palette_t *const palette = m_palette;
    m_palette = nullptr;
    palette->deref();
}

void device_palette_interface::interface_validity_check(validity_checker &valid) const
{
    (void)valid;
    if (palette_entries() == 0)
        osd_printf_error("Palette has no entries specified\n");
}

void device_palette_interface::interface_pre_start()
{
    u32 const numentries = palette_entries();

    // Group 0 holds the plain colours. Shadows take group 1; highlights take 2, or 1 when there
    // are no shadows.
    u32 numgroups = 1;
    if (palette_shadows_enabled())
        m_shadow_group = numgroups++;
    if (palette_hilights_enabled())
        m_hilight_group = numgroups++;
    // Each group repeats all entries, so 32768 entries with both effects need 98304 pens and are
    // refused. The 64-bit product cannot wrap past the check.
    u64 const total = u64(numentries) * numgroups;
    if (total > MAX_PENS)
        throw emu_fatalerror("%s(%s): Palette has more than 65536 colors.", device().shortname(), device().tag());

    // A repeated start would otherwise lose its reference to the earlier palette.
    release_palette();
    m_palette = palette_t::alloc(numentries, numgroups);
    if (m_shadow_group != 0)
        m_palette->group_set_contrast(m_shadow_group, SHADOW_CONTRAST);
    if (m_hilight_group != 0)
        m_palette->group_set_contrast(m_hilight_group, HIGHLIGHT_CONTRAST);

    // a recognisable default: the 3-bit colours, repeating every 8 entries
    for (u32 i = 0; i < numentries; ++i)
        m_palette->entry_set_color(i, rgb_t(pal_bits<1>(i), pal_bits<1>(i >> 1), pal_bits<1>(i >> 2)));

    u32 const pens = u32(total);
    switch (m_format)
    {
    // Pens are indices and the table maps each to itself. Black and white follow the colours: 256
    // pens put them at 256 and 257, in a table of 258. With all 65536 in use there is no room, so
    // they fall back to 0 and 65535.
    case BITMAP_FORMAT_IND16:
        m_black_pen = pens == MAX_PENS ? 0 : pens;
        m_white_pen = pens + 1 >= MAX_PENS ? MAX_PENS - 1 : pens + 1;
        m_pen_array.resize(std::size_t(pens) + 2);
        for (std::size_t i = 0; i < m_pen_array.size(); ++i)
            m_pen_array[i] = pen_t(i);
        m_pens = m_pen_array.data();
        break;
    case BITMAP_FORMAT_RGB32:
        // Pens are colours here, looked up in the palette's adjusted table, so the pointer must
        // not outlive the palette.
        m_black_pen = rgb_t::black();
        m_white_pen = rgb_t::white();
        m_pens = reinterpret_cast<pen_t const *>(m_palette->adjusted_colors());
        break;
    default:
        m_black_pen = m_white_pen = 0;
        m_pens = nullptr;
        break;
    }

    // shadow tables: pen-indexed for IND16, indexed by 15-bit colour otherwise
    bool const indexed = m_format == BITMAP_FORMAT_IND16;
    // Modes 0 and 2 are shadows, 1 and 3 highlights; each pair shares one array. The tables keep
    // raw pointers into it, so they are set after assign, which may move the storage.
    auto const build = [&](std::vector<pen_t> &array, int first, int second, u32 group, float factor)
    {
        array.assign(MAX_PENS, 0);
        if (indexed)
        {
            // Moves a pen to the same entry in the effect's group: with 256 entries, pen 5 becomes
            // 261 in group 1. Pens past the plain colours stay as they are.
            for (u32 i = 0; i < MAX_PENS; ++i)
                array[i] = i < numentries ? i + group * numentries : i;
            m_shadow_tables[first].base = m_shadow_tables[second].base = array.data();
        }
        else
        {
            // Each mode gets half the array, one slot per 15-bit colour. The bases must be set
            // before the call below, because existing_table throws on a null one. Only the first
            // mode is scaled by the factor.
            m_shadow_tables[first].base = array.data();
            m_shadow_tables[second].base = array.data() + 32768;
            configure_rgb_shadows(first, factor);
        }
    };
    if (m_shadow_group != 0)
        build(m_shadow_array, 0, 2, m_shadow_group, SHADOW_CONTRAST);
    if (m_hilight_group != 0)
        build(m_hilight_array, 1, 3, m_hilight_group, HIGHLIGHT_CONTRAST);
    m_shadow_table = m_shadow_tables[0].base;

    u32 const indirect = palette_indirect_entries();
    if (indirect > 0)
    {
        m_indirect_colors.assign(indirect, rgb_t(0));
        m_indirect_pens.resize(numentries);
        // Pens start by wrapping round the colours: with 16 of them, pen 17 names colour 1. This
        // keeps the starting indices inside the colour table.
        for (u32 i = 0; i < numentries; ++i)
            m_indirect_pens[i] = u16(i % indirect);
    }
}

void device_palette_interface::interface_post_start()
{
    u32 const numentries = m_palette->entry_count();
    // The save system is given the addresses of these buffers, so they must not be resized after
    // registration.
    m_save_pen.assign(numentries, 0);
    m_save_contrast.assign(numentries, 1.0f);
    device_t &dev = device();
    save_manager &save = dev.machine().save();
    save.save_pointer(&dev, dev.name(), dev.tag(), 0, m_save_pen.data(), "m_save_pen", numentries);
    save.save_pointer(&dev, dev.name(), dev.tag(), 0, m_save_contrast.data(), "m_save_contrast", numentries);
    if (!m_indirect_colors.empty())
    {
        // The colours are registered as raw 32-bit items, which only works while rgb_t has that
        // size.
        static_assert(sizeof(rgb_t) == sizeof(u32));
        save.save_memory(&dev, dev.name(), dev.tag(), 0, "m_indirect_colors", m_indirect_colors.data(), sizeof(u32),
                         u32(m_indirect_colors.size()));
        save.save_pointer(&dev, dev.name(), dev.tag(), 0, m_indirect_pens.data(), "m_indirect_pens",
                          u32(m_indirect_pens.size()));
        save.register_load_check(save_manager::load_check_delegate(&device_palette_interface::check_incoming,
                                                                   "device_palette_interface::check_incoming", this));
    }
}

// A state whose indirect pens name colours that do not exist would index past the table.
std::string device_palette_interface::check_incoming(save_manager::incoming_state const &state) const
{
    // The registered address identifies the item. If the state has no data for it, there is
    // nothing to check.
    void const *const incoming = state.incoming(m_indirect_pens.data());
    if (incoming == nullptr)
        return {};
    // Copying the bytes out avoids relying on the alignment of the incoming data.
    std::vector<u16> pens(m_indirect_pens.size());
    std::memcpy(pens.data(), incoming, pens.size() * sizeof(u16));
    u32 const count = u32(m_indirect_colors.size());
    for (std::size_t i = 0; i < pens.size(); ++i)
        if (pens[i] >= count)
            return util::string_format("%s: indirect pen %u names colour %u of %u", device().tag(), unsigned(i),
                                       unsigned(pens[i]), count);
    return {};
}

void device_palette_interface::interface_post_stop()
{
    release_palette();
}

void device_palette_interface::interface_pre_save()
{
    // The colours live in the palette object, outside the registered buffers, so they are copied
    // just before the state is written.
    for (u32 i = 0; i < m_palette->entry_count(); ++i)
    {
        m_save_pen[i] = m_palette->entry_color(i);
        m_save_contrast[i] = m_palette->entry_contrast(i);
    }
}

void device_palette_interface::interface_post_load()
{
    // through the setters: clients see only the adjusted colours that really changed
    for (u32 i = 0; i < m_palette->entry_count(); ++i)
    {
        m_palette->entry_set_color(i, rgb_t(m_save_pen[i]));
        m_palette->entry_set_contrast(i, m_save_contrast[i]);
    }
}

double device_palette_interface::pen_contrast(pen_t pen) const noexcept
{
    return m_palette->entry_contrast(pen);
}

pen_t const *device_palette_interface::shadow_table(int mode) const noexcept
{
    return mode >= 0 && mode < 4 ? m_shadow_tables[mode].base : nullptr;
}

void device_palette_interface::set_indirect_color(u32 index, rgb_t rgb)
{
    assert(index < m_indirect_colors.size());
    // Made opaque before the comparison, so colours differing only in alpha count as unchanged.
    rgb.set_a(0xff);
    if (m_indirect_colors[index] == rgb)
        return;
    m_indirect_colors[index] = rgb;
    // Several pens may name one colour, so the whole table is searched.
    for (u32 pen = 0; pen < m_indirect_pens.size(); ++pen)
        if (m_indirect_pens[pen] == index)
            m_palette->entry_set_color(pen, rgb);
}

void device_palette_interface::set_pen_indirect(pen_t pen, u16 index)
{
    assert(pen < m_indirect_pens.size() && index < m_indirect_colors.size());
    m_indirect_pens[pen] = index;
    // The palette holds a copy of the colour, so renaming a pen must also rewrite its entry.
    m_palette->entry_set_color(pen, m_indirect_colors[index]);
}

void device_palette_interface::set_shadow_factor(double factor)
{
    // Changes the group's contrast only; RGB shadow tables already built keep their factor.
    m_palette->group_set_contrast(m_shadow_group, float(factor));
}

void device_palette_interface::set_highlight_factor(double factor)
{
    m_palette->group_set_contrast(m_hilight_group, float(factor));
}

device_palette_interface::shadow_table_data &device_palette_interface::existing_table(int mode)
{
    // The range test comes first because it guards the array access after it.
    if (mode < 0 || mode > 3 || m_shadow_tables[mode].base == nullptr)
        throw emu_fatalerror("%s(%s): Shadow table %d does not exist.", device().shortname(), device().tag(), mode);
    return m_shadow_tables[mode];
}

void device_palette_interface::set_shadow_mode(int mode)
{
    m_shadow_table = existing_table(mode).base;
}

void device_palette_interface::configure_rgb_shadows(int mode, float factor)
{
    shadow_table_data &table = existing_table(mode);
    // Fixed point with 8 fraction bits: 0.6 becomes 153, so 255 gives 39015, and the shift leaves
    // 152. The highlight factor becomes 426; 255 then gives 108630, which is over 65535 and
    // saturates at 255.
    s32 const ifactor = s32(factor * 256.0f);
    bool const rgb = m_format == BITMAP_FORMAT_RGB32;
    auto const scale = [ifactor](u32 component) -> u32
    {
        s32 const product = s32(component) * ifactor;
        return product > 65535 ? 255 : product < 0 ? 0 : u32(product >> 8);
    };
    for (u32 i = 0; i < 32768; ++i)
    {
        // The index is itself the source colour: red in bits 10 to 14, green in 5 to 9, blue in 0
        // to 4.
        rgb_t const c(scale(pal_bits<5>(i >> 10)), scale(pal_bits<5>(i >> 5)), scale(pal_bits<5>(i)));
        table.base[i] = rgb ? pen_t(c) : c.as_rgb15();
    }
}

void device_palette_interface::set_shadow_dRGB32(int mode, int dr, int dg, int db, bool noclip)
{
    shadow_table_data &table = existing_table(mode);
    dr = std::clamp(dr, -255, 255);
    dg = std::clamp(dg, -255, 255);
    db = std::clamp(db, -255, 255);
    // Compared after clamping, so asking again for 300, stored as 255, still avoids rebuilding
    // 32768 entries.
    if (dr == table.dr && dg == table.dg && db == table.db && noclip == table.noclip)
        return;
    table.dr = s16(dr);
    table.dg = s16(dg);
    table.db = s16(db);
    table.noclip = noclip;

    bool const rgb = m_format == BITMAP_FORMAT_RGB32;
    auto const offset = [noclip](u32 component, int delta) -> u8
    {
        int const sum = int(component) + delta;
        // Without clipping the sum wraps at 256: 247 plus 10 gives 1, where clipping gives 255.
        return noclip ? u8(sum) : u8(std::clamp(sum, 0, 255));
    };
    for (u32 i = 0; i < 32768; ++i)
    {
        rgb_t const c(offset(pal_bits<5>(i >> 10), dr), offset(pal_bits<5>(i >> 5), dg), offset(pal_bits<5>(i), db));
        table.base[i] = rgb ? pen_t(c) : c.as_rgb15();
    }
}

u32 device_palette_interface::transpen_mask(gfx_element const &gfx, u32 color, u32 transcolor) const
{
    // Also keeps the remainder below from dividing by zero.
    if (gfx.color_count() == 0)
        return 0;
    // Colour codes wrap: with 16 colours, a stride of 16 and first pen 256, code 17 acts as 1 and
    // starts at pen 272.
    u64 const entry = gfx.first_pen() + u64(color % gfx.color_count()) * gfx.color_stride();
    // Without indirect colours the table is empty, so the result is 0 here too.
    if (entry >= m_indirect_pens.size())
        return 0;
    // A colour that runs past the end of the table is cut short there.
    u64 const count = std::min<u64>(gfx.pens_per_color(), m_indirect_pens.size() - entry);
    u32 mask = 0;
    // The mask has 32 bits, so the shift is taken modulo 32: pen 33 of the colour sets bit 1.
    for (u64 i = 0; i < count; ++i)
        if (m_indirect_pens[entry + i] == transcolor)
            mask |= 1u << (i % 32);
    return mask;
}
