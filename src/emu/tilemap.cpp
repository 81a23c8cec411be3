/*
 * Keeps a map of tiles rendered in two bitmaps, one of pens and one of per-pixel flags, and
 * redraws only the tiles that need it. A mapper turns a tile's column and row into a memory index,
 * from which tables are built that lead from memory to map position and back. A write to tile
 * memory marks its tile dirty, and the next request for a bitmap calls the driver's callback for
 * each dirty tile and draws it. The manager links the tilemaps in creation order and owns those it
 * allocated itself, while the device variant adds memory handlers.
 */
#include "tilemap.h"

#include "digfx.h"
#include "dipalette.h"
#include "drawgfx.h"
#include "emucore.h"
#include "emu/memory/emumem.h"
#include "machine.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr u64 MAX_TILES = u64(1) << 24;
constexpr u32 MAX_MEMORY_INDEX = (u32(1) << 24) - 1;

} // namespace

void tile_data::set(int index, u32 code, u32 color, u8 flags)
{
    gfx_element *const gfx = gfx_source ? gfx_source->gfx(index) : nullptr;
    if (!gfx || gfx->element_count() == 0)
        return;
    // Codes and colours beyond the element's range wrap round. With 32 colours of 16 pens from pen
    // 256, colour 35 becomes 3 and the base pen is 256 + 3 * 16 = 304. tile_code keeps the code
    // unwrapped.
    pixels = gfx->pixel_data(code % gfx->element_count());
    pen_base = gfx->first_pen() + (gfx->color_count() ? gfx->color_stride() * (color % gfx->color_count()) : 0);
    tile_flags = flags;
    element_index = u8(index);
    tile_code = code;
}

// ---- tilemap_t ----

tilemap_t::tilemap_t(device_t &owner) : m_index_mapper(owner), m_tile_get_info(owner), m_pen_layers(256)
{
    for (auto &group : m_pen_layers)
        group.fill(0);
}

tilemap_t::~tilemap_t() = default;

running_machine &tilemap_t::machine() const
{
    return m_manager->machine();
}

// The scan functions give a tile's memory index for the usual layouts. Here rows follow one
// another: in a map 64 columns wide, column 3 of row 2 is 2 * 64 + 3 = 131, and with columns
// flipped it is 2 * 64 + 60 = 188.
u32 tilemap_t::scan_rows(u32 col, u32 row, u32 num_cols, u32) noexcept
{
    return row * num_cols + col;
}
u32 tilemap_t::scan_rows_flip_x(u32 col, u32 row, u32 num_cols, u32) noexcept
{
    return row * num_cols + (num_cols - 1 - col);
}
u32 tilemap_t::scan_rows_flip_y(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept
{
    return (num_rows - 1 - row) * num_cols + col;
}
u32 tilemap_t::scan_rows_flip_xy(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept
{
    return (num_rows - 1 - row) * num_cols + (num_cols - 1 - col);
}
// Columns follow one another, so the row count is the step: with 32 rows, column 3 of row 2 is 3 *
// 32 + 2 = 98.
u32 tilemap_t::scan_cols(u32 col, u32 row, u32, u32 num_rows) noexcept
{
    return col * num_rows + row;
}
u32 tilemap_t::scan_cols_flip_x(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept
{
    return (num_cols - 1 - col) * num_rows + row;
}
u32 tilemap_t::scan_cols_flip_y(u32 col, u32 row, u32, u32 num_rows) noexcept
{
    return col * num_rows + (num_rows - 1 - row);
}
u32 tilemap_t::scan_cols_flip_xy(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept
{
    return (num_cols - 1 - col) * num_rows + (num_rows - 1 - row);
}

tilemap_t &tilemap_t::init(tilemap_manager &manager, device_gfx_interface &decoder,
                           tilemap_get_info_delegate tile_get_info, tilemap_mapper_delegate mapper, u16 tilewidth,
                           u16 tileheight, u32 cols, u32 rows)
{
    m_index_mapper = std::move(mapper);
    init_common(manager, decoder, std::move(tile_get_info), tilewidth, tileheight, cols, rows);
    return *this;
}

tilemap_t &tilemap_t::init(tilemap_manager &manager, device_gfx_interface &decoder,
                           tilemap_get_info_delegate tile_get_info, tilemap_standard_mapper mapper, u16 tilewidth,
                           u16 tileheight, u32 cols, u32 rows)
{
    using mapper_fn = u32 (*)(u32, u32, u32, u32) noexcept;
    struct standard
    {
        mapper_fn fn;
        char const *name;
    };
    // Indexed by the mapper's value, so the order must match the enumeration's values 0 to 7.
    static constexpr standard standards[] = {
        {&scan_rows, "tilemap_t::scan_rows"},
        {&scan_rows_flip_x, "tilemap_t::scan_rows_flip_x"},
        {&scan_rows_flip_y, "tilemap_t::scan_rows_flip_y"},
        {&scan_rows_flip_xy, "tilemap_t::scan_rows_flip_xy"},
        {&scan_cols, "tilemap_t::scan_cols"},
        {&scan_cols_flip_x, "tilemap_t::scan_cols_flip_x"},
        {&scan_cols_flip_y, "tilemap_t::scan_cols_flip_y"},
        {&scan_cols_flip_xy, "tilemap_t::scan_cols_flip_xy"},
    };
    if (u32(mapper) > 7)
        throw emu_fatalerror("Tilemap init unknown mapper %d", int(mapper));
    mapper_fn const fn = standards[mapper].fn;
    m_index_mapper = tilemap_mapper_delegate(
        m_index_mapper.finder_target().first, [fn](u32 c, u32 r, u32 nc, u32 nr) { return fn(c, r, nc, nr); },
        standards[mapper].name);
    init_common(manager, decoder, std::move(tile_get_info), tilewidth, tileheight, cols, rows);
    return *this;
}

void tilemap_t::init_common(tilemap_manager &manager, device_gfx_interface &decoder,
                            tilemap_get_info_delegate tile_get_info, u16 tilewidth, u16 tileheight, u32 cols, u32 rows)
{
    // Every later index is computed in 32 bits: the sizes are bounded here, once.
    u64 const tiles = u64(cols) * rows;
    u64 const pixel_w = u64(cols) * tilewidth;
    u64 const pixel_h = u64(rows) * tileheight;
    // The order matters: each side is held below 2^31 before the two are multiplied, so the 64-bit
    // product cannot overflow.
    if (tiles == 0 || tilewidth == 0 || tileheight == 0 || tiles > MAX_TILES || pixel_w > 0x7fffffff ||
        pixel_h > 0x7fffffff || pixel_w * pixel_h > (u64(1) << 32))
        throw emu_fatalerror("Invalid tilemap size: %u x %u tiles of %u x %u pixels", cols, rows, u32(tilewidth),
                             u32(tileheight));

    m_manager = &manager;
    // Finds the device that this object is also a part of, as in tilemap_device, and gives null
    // for a plain tilemap. The manager's destructor tells the two apart by it.
    m_device_owner = dynamic_cast<device_t *>(this);
    m_palette_if = decoder.palette();
    m_list_next = nullptr;
    m_client_data = nullptr;

    m_tile_w = tilewidth;
    m_tile_h = tileheight;
    m_tile_cols = cols;
    m_tile_rows = rows;
    m_pixel_w = u32(pixel_w);
    m_pixel_h = u32(pixel_h);

    m_tile_get_info = std::move(tile_get_info);

    m_enable = true;
    m_attributes = 0;
    m_everything_dirty = true;
    m_everything_clean = false;
    m_palette_offset = 0;
    m_elements_used = 0;
    m_element_seq.fill(0);
    m_scrollrows = 1;
    m_scrollcols = 1;
    // One entry per pixel line and per pixel column, the largest scroll counts accepted, so
    // changing the counts never needs a resize. The arrays are registered for saving by address
    // below and must stay where they are.
    m_rowscroll.assign(m_pixel_h, 0);
    m_colscroll.assign(m_pixel_w, 0);
    m_dx = m_dx_flipped = m_dy = m_dy_flipped = 0;

    try
    {
        m_pen_cache.allocate(s32(m_pixel_w), s32(m_pixel_h));
        m_flag_cache.allocate(s32(m_pixel_w), s32(m_pixel_h));
    }
    catch (std::bad_alloc const &)
    {
        throw emu_fatalerror("Invalid tilemap size: %u x %u tiles of %u x %u pixels", cols, rows, u32(tilewidth),
                             u32(tileheight));
    }
    for (auto &group : m_pen_layers)
        group.fill(0);

    mappings_create();

    m_info = tile_data();
    m_info.gfx_source = &decoder;

    for (int group = 0; group < 256; group++)
        map_pens_to_layer(group, 0, 0, PIXEL_LAYER0);

    // The instance number keeps several tilemaps apart under the same item names. The bitmaps and
    // lookup tables are not registered, since postload() has them rebuilt.
    m_instance = manager.alloc_instance();
    save_manager &save = machine().save();
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_enable, "m_enable");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_attributes, "m_attributes");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_palette_offset, "m_palette_offset");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_scrollrows, "m_scrollrows");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_scrollcols, "m_scrollcols");
    save.save_pointer(m_device_owner, "tilemap", nullptr, m_instance, m_rowscroll.data(), "m_rowscroll",
                      u32(m_rowscroll.size()));
    save.save_pointer(m_device_owner, "tilemap", nullptr, m_instance, m_colscroll.data(), "m_colscroll",
                      u32(m_colscroll.size()));
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_dx, "m_dx");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_dx_flipped, "m_dx_flipped");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_dy, "m_dy");
    save.save_item(m_device_owner, "tilemap", nullptr, m_instance, m_dy_flipped, "m_dy_flipped");
    save.register_postload(save_prepost_delegate(&tilemap_t::postload, "tilemap_t::postload", this));
    save.register_load_check(
        save_manager::load_check_delegate(&tilemap_t::check_incoming, "tilemap_t::check_incoming", this));
}

// Drawing divides the map by the scroll counts and indexes the scroll arrays by them.
std::string tilemap_t::check_incoming(save_manager::incoming_state const &state) const
{
    // The current counts stand in for any that the incoming state lacks.
    u32 rows = m_scrollrows;
    u32 cols = m_scrollcols;
    if (void const *const in = state.incoming(&m_scrollrows))
        std::memcpy(&rows, in, sizeof(rows));
    if (void const *const in = state.incoming(&m_scrollcols))
        std::memcpy(&cols, in, sizeof(cols));
    if (rows < 1 || rows > m_pixel_h || cols < 1 || cols > m_pixel_w)
        return util::string_format("tilemap %d: %u scroll rows and %u scroll columns do not fit a %u x %u map",
                                   m_instance, rows, cols, m_pixel_w, m_pixel_h);
    return std::string();
}

// The flip attributes have just been loaded, so the tables built from them are out of date. The
// rebuild also marks all tiles dirty, as the cached bitmaps still show the state before the load.
void tilemap_t::postload()
{
    mappings_update();
}

// Zero becomes 1, so the count can serve as a divisor. The inner max keeps the upper bound from
// falling below the lower while the height is 0, which std::clamp does not allow.
void tilemap_t::set_scroll_rows(u32 scroll_rows) noexcept
{
    m_scrollrows = std::clamp<u32>(scroll_rows, 1, std::max<u32>(m_pixel_h, 1));
}

void tilemap_t::set_scroll_cols(u32 scroll_cols) noexcept
{
    m_scrollcols = std::clamp<u32>(scroll_cols, 1, std::max<u32>(m_pixel_w, 1));
}

// A rebuild costs a mapper call per tile, so an unchanged value does nothing. Before init there
// are no tables to rebuild.
void tilemap_t::set_flip(u32 attributes)
{
    if (m_attributes != attributes)
    {
        m_attributes = u8(attributes);
        if (m_manager)
            mappings_update();
    }
}

// Asks the mapper about every tile to find the highest index, since a mapper may leave gaps. A
// plain row scan of 64 x 32 tiles ends at 2047 and gives 2048 entries.
void tilemap_t::mappings_create()
{
    u64 max_index = 0;
    for (u32 row = 0; row < m_tile_rows; row++)
        for (u32 col = 0; col < m_tile_cols; col++)
            max_index = std::max<u64>(max_index, m_index_mapper(col, row, m_tile_cols, m_tile_rows));
    if (max_index > MAX_MEMORY_INDEX)
        throw emu_fatalerror("Tilemap mapper returned memory index %u, above %u", u32(max_index), MAX_MEMORY_INDEX);

    m_mem_to_log.resize(std::size_t(max_index) + 1);
    m_log_to_mem.resize(std::size_t(m_tile_rows) * m_tile_cols);
    m_tile_state.resize(std::size_t(m_tile_rows) * m_tile_cols);
    mappings_update();
}

// Rebuilds both directions of the lookup for the current flip. The mapper sees the unflipped
// position and the tables store the flipped one: in a 64-column map flipped in x, the tile at
// column 0 of row 0 keeps its memory index but gets logical index 63.
void tilemap_t::mappings_update()
{
    std::fill(m_mem_to_log.begin(), m_mem_to_log.end(), NO_LOGICAL_INDEX);
    u32 const count = m_tile_rows * m_tile_cols;
    for (u32 logindex = 0; logindex < count; logindex++)
    {
        u32 col = logindex % m_tile_cols;
        u32 row = logindex / m_tile_cols;
        u32 const memindex = m_index_mapper(col, row, m_tile_cols, m_tile_rows);
        if (m_attributes & TMAP_FLIP_X)
            col = m_tile_cols - 1 - col;
        if (m_attributes & TMAP_FLIP_Y)
            row = m_tile_rows - 1 - row;
        u32 const flipped = row * m_tile_cols + col;
        // The table was sized by the mapper's answers; one that changed since is ignored.
        if (memindex < m_mem_to_log.size())
            m_mem_to_log[memindex] = flipped;
        m_log_to_mem[flipped] = memindex;
    }
    mark_all_dirty();
}

// Takes an index in tile memory; one that is past the table or used by no tile is ignored.
// Clearing m_everything_clean is what makes the next pixmap_update() look at the tiles again.
void tilemap_t::mark_tile_dirty(u32 memory_index) noexcept
{
    if (memory_index < m_mem_to_log.size())
    {
        u32 const logindex = m_mem_to_log[memory_index];
        if (logindex != NO_LOGICAL_INDEX)
        {
            m_tile_state[logindex] = TILE_NEEDS_RENDER;
            m_everything_clean = false;
        }
    }
}

// Sets the flags of every pen p in the group for which p & mask equals pen. Pen 0x10 with mask
// 0xf0 covers 0x10 to 0x1f, pen 0 with mask 0 covers the whole group, and a full mask picks a
// single pen.
void tilemap_t::map_pens_to_layer(int group, u32 pen, u32 mask, u8 flags)
{
    if (group < 0 || group > 255)
        return;
    u32 const start = pen & mask;
    u32 const stop = std::min<u32>(pen | ~mask, 255);
    if (start > 255)
        return;
    auto &table = m_pen_layers[group];
    bool changed = false;
    for (u32 p = start; p <= stop; p++)
        if ((p & mask) == pen && table[p] != flags)
        {
            table[p] = flags;
            changed = true;
        }
    // Drawn tiles carry the old flags, so they must be redrawn, but only if the table really
    // changed.
    if (changed)
        mark_all_dirty();
}

// Resetting the whole group first brings back a pen cleared earlier, so at most one pen is
// transparent afterwards. Only group 0 is touched.
void tilemap_t::set_transparent_pen(u32 pen)
{
    map_pens_to_layer(0, 0, 0, PIXEL_LAYER0);
    map_pens_to_layer(0, pen, ~u32(0), PIXEL_CLEAR);
}

// A set bit takes the pen out of a layer: fgmask for layer 0, bgmask for layer 1. With fgmask 1
// and bgmask 0, pen 0 is in layer 1 only and pens 1 to 31 are in both. Pens from 32 up keep their
// flags.
void tilemap_t::set_transmask(int group, u32 fgmask, u32 bgmask)
{
    if (group < 0 || group > 255)
        return;
    for (u32 pen = 0; pen < 32; pen++)
    {
        u8 const flags = ((fgmask >> pen) & 1 ? 0 : PIXEL_LAYER0) | ((bgmask >> pen) & 1 ? 0 : PIXEL_LAYER1);
        map_pens_to_layer(group, pen, ~u32(0), flags);
    }
}

// Gives each colour the pen group of the same number, so that a tile callback can choose a
// colour's transparency through pen_group. Colours past the 256 groups are left out.
void tilemap_t::configure_groups(gfx_element &gfx, u16 transcolor)
{
    if (!m_palette_if)
        return;
    u32 const groups = std::min<u32>(gfx.color_count(), 256);
    for (u32 color = 0; color < groups; color++)
        set_transmask(int(color), m_palette_if->transpen_mask(gfx, color, transcolor), 0);
}

// Compares the change serial of each element in use with the one last seen. The new serial is
// stored at once, so a change is reported only one time and the caller must act on it.
bool tilemap_t::gfx_elements_changed()
{
    bool changed = false;
    for (u32 n = 0; n < 32; n++)
        if ((m_elements_used >> n) & 1)
        {
            gfx_element *const gfx = m_info.gfx_source ? m_info.gfx_source->gfx(int(n)) : nullptr;
            u32 const serial = gfx ? gfx->change_serial() : 0;
            if (serial != m_element_seq[n])
            {
                m_element_seq[n] = serial;
                changed = true;
            }
        }
    return changed;
}

void tilemap_t::realize_all_dirty_tiles()
{
    if (m_everything_dirty || gfx_elements_changed())
    {
        std::fill(m_tile_state.begin(), m_tile_state.end(), TILE_NEEDS_RENDER);
        m_everything_dirty = false;
        // tile_update() records the elements again as the tiles are redrawn.
        m_elements_used = 0;
    }
}

void tilemap_t::pixmap_update()
{
    // Comes before the early return, because a changed element must cause a redraw even when no
    // tile was marked dirty.
    if (gfx_elements_changed())
        mark_all_dirty();
    if (m_everything_clean)
        return;
    realize_all_dirty_tiles();
    u32 logindex = 0;
    for (u32 row = 0; row < m_tile_rows; row++)
        for (u32 col = 0; col < m_tile_cols; col++, logindex++)
            if (m_tile_state[logindex] == TILE_NEEDS_RENDER)
                tile_update(logindex, col, row);
    m_everything_clean = true;
}

bitmap_ind16 &tilemap_t::pixmap() noexcept
{
    pixmap_update();
    return m_pen_cache;
}

bitmap_ind8 &tilemap_t::flagsmap() noexcept
{
    pixmap_update();
    return m_flag_cache;
}

void tilemap_t::tile_update(u32 logindex, u32 col, u32 row)
{
    // The callback gets a memory index, the drawing a flipped map position. Nothing here resets
    // m_info between tiles, so a field the callback does not write keeps its earlier value.
    m_tile_get_info(*this, m_info, m_log_to_mem[logindex]);
    // mappings_update() has already moved the tile to its flipped place; this turns its pixels.
    // With exclusive or, a tile that mirrors itself in a flipped map comes out unmirrored.
    u8 const flags = m_info.tile_flags ^ (m_attributes & 0x03);
    u32 const x0 = col * m_tile_w;
    u32 const y0 = row * m_tile_h;
    u8 state = m_info.pixels ? tile_draw(m_info.pixels, x0, y0, m_info.pen_base, m_info.category, m_info.pen_group,
                                         flags, m_info.pen_and_mask)
                             : TILE_NEEDS_RENDER;
    // A tile forced into a layer by its flags ignores the opacity bits. Otherwise the mask must
    // follow tile_draw(), because it edits the flags written there, and its result replaces the
    // state.
    if (m_info.pixels && !(m_info.tile_flags & (TILE_INTO_LAYER0 | TILE_INTO_LAYER1 | TILE_INTO_LAYER2)) &&
        m_info.opacity_bits)
        state = tile_apply_bitmask(m_info.opacity_bits, x0, y0, m_info.category, flags);
    m_tile_state[logindex] = state;

    u8 const index = m_info.element_index;
    // Stores the serial at an element's first use, for gfx_elements_changed() to compare with
    // later. Only indices 0 to 31 fit the 32-bit set.
    if (index != 0xff && index < 32 && !((m_elements_used >> index) & 1))
    {
        m_elements_used |= u32(1) << index;
        gfx_element *const gfx = m_info.gfx_source ? m_info.gfx_source->gfx(index) : nullptr;
        m_element_seq[index] = gfx ? gfx->change_serial() : 0;
    }
}

// Writes one tile into both bitmaps and returns the layer bits that differ among its pixels: 0 if
// all pens map to the same flags. The pixel data must hold width times height bytes, one per pixel
// with no gap between rows.
u8 tilemap_t::tile_draw(u8 const *pendata, u32 x0, u32 y0, u32 palette_base, u8 category, u8 group, u8 flags,
                        u8 pen_mask)
{
    auto const &penmap = m_pen_layers[group];
    u8 andmask = 0xff;
    u8 ormask = 0;
    category |= flags & 0x70;
    int const dy = (flags & TILE_MIRROR_Y) ? -1 : 1;
    int const dx = (flags & TILE_MIRROR_X) ? -1 : 1;
    // A mirrored tile is written backwards while the source is read forwards: with x0 = 16 and a
    // width of 8, x goes from 23 down to 16.
    s32 y = (flags & TILE_MIRROR_Y) ? s32(y0 + m_tile_h - 1) : s32(y0);
    s32 const xstart = (flags & TILE_MIRROR_X) ? s32(x0 + m_tile_w - 1) : s32(x0);
    for (u32 ty = 0; ty < m_tile_h; ty++, y += dy)
    {
        u16 *const pens = m_pen_cache.pix(y);
        u8 *const flagrow = m_flag_cache.pix(y);
        s32 x = xstart;
        for (u32 tx = 0; tx < m_tile_w; tx++, x += dx)
        {
            u8 const pen = *pendata++ & pen_mask;
            u8 const map = penmap[pen];
            pens[x] = u16(palette_base + pen);
            flagrow[x] = map | category;
            andmask &= map;
            ormask |= map;
        }
    }
    return (m_tile_w && m_tile_h) ? u8(andmask ^ ormask) : TILE_NEEDS_RENDER;
}

// Opacity bits are packed from the top bit down, with no padding between rows. In a tile 8 pixels
// wide, pixel 2 of row 1 is bit 10, found in byte 1 after a right shift by 5. A clear bit leaves
// only the category in the pixel's flags; a set bit keeps what was drawn.
u8 tilemap_t::tile_apply_bitmask(u8 const *maskdata, u32 x0, u32 y0, u8 category, u8 flags)
{
    u8 andmask = 0xff;
    u8 ormask = 0;
    int const dy = (flags & TILE_MIRROR_Y) ? -1 : 1;
    int const dx = (flags & TILE_MIRROR_X) ? -1 : 1;
    s32 y = (flags & TILE_MIRROR_Y) ? s32(y0 + m_tile_h - 1) : s32(y0);
    s32 const xstart = (flags & TILE_MIRROR_X) ? s32(x0 + m_tile_w - 1) : s32(x0);
    u32 bit = 0;
    for (u32 ty = 0; ty < m_tile_h; ty++, y += dy)
    {
        u8 *const flagrow = m_flag_cache.pix(y);
        s32 x = xstart;
        for (u32 tx = 0; tx < m_tile_w; tx++, x += dx, bit++)
        {
            if (!((maskdata[bit >> 3] >> (7 - (bit & 7))) & 1))
                flagrow[x] = category;
            andmask &= flagrow[x];
            ormask |= flagrow[x];
        }
    }
    return (m_tile_w && m_tile_h) ? u8(andmask ^ ormask) : TILE_NEEDS_RENDER;
}

// Takes an unflipped position and calls the same callback as drawing, so it overwrites m_info. The
// colour is worked back from the base pen, as in (304 - 256) / 16 = 3, and is therefore the
// wrapped one.
void tilemap_t::get_info_debug(u32 col, u32 row, u8 &gfxnum, u32 &code, u32 &color)
{
    u32 const memindex = m_index_mapper(col, row, m_tile_cols, m_tile_rows);
    m_tile_get_info(*this, m_info, memindex);
    gfxnum = m_info.element_index;
    code = m_info.tile_code;
    color = m_info.pen_base;
    if (gfxnum != 0xff && m_info.gfx_source)
        if (gfx_element *const gfx = m_info.gfx_source->gfx(gfxnum))
            color = gfx->color_stride() ? (m_info.pen_base - gfx->first_pen()) / gfx->color_stride() : m_info.pen_base;
}

// ---- tilemap_manager ----

tilemap_manager::tilemap_manager(running_machine &machine) noexcept : m_machine(machine) {}

tilemap_manager::~tilemap_manager()
{
    // Device tilemaps go with their devices: only unlink them.
    tilemap_t *prev = nullptr;
    for (tilemap_t *tmap = m_first; tmap;)
    {
        // Read first, because unlinking clears the field.
        tilemap_t *const next = tmap->m_list_next;
        if (tmap->m_device_owner)
        {
            (prev ? prev->m_list_next : m_first) = next;
            tmap->m_list_next = nullptr;
            tmap->m_manager = nullptr;
        }
        else
            prev = tmap;
        tmap = next;
    }
    m_last = prev;
    // Then destroy the manager's own, in list order.
    for (auto &owned : m_owned)
        owned.reset();
}

// The list holds plain pointers to all tilemaps, m_owned only those the manager allocated. Moving
// the unique_ptr does not move the tilemap itself, so the reference stays valid.
tilemap_t &tilemap_manager::append(tilemap_t &tmap, std::unique_ptr<tilemap_t> owned)
{
    if (owned)
        m_owned.push_back(std::move(owned));
    (m_last ? m_last->m_list_next : m_first) = &tmap;
    m_last = &tmap;
    m_count++;
    return tmap;
}

tilemap_t &tilemap_manager::create(device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                                   tilemap_mapper_delegate mapper, u16 tilewidth, u16 tileheight, u32 cols, u32 rows,
                                   tilemap_t *allocated)
{
    // A tilemap passed in stays its caller's property. init() runs before append(), so one whose
    // init throws never enters the list, and a newly made one is freed by owned.
    std::unique_ptr<tilemap_t> owned;
    if (!allocated)
        owned = std::make_unique<tilemap_t>(machine().root_device());
    tilemap_t &tmap = allocated ? *allocated : *owned;
    tmap.init(*this, decoder, std::move(tile_get_info), std::move(mapper), tilewidth, tileheight, cols, rows);
    return append(tmap, std::move(owned));
}

tilemap_t &tilemap_manager::create(device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                                   tilemap_standard_mapper mapper, u16 tilewidth, u16 tileheight, u32 cols, u32 rows,
                                   tilemap_t *allocated)
{
    std::unique_ptr<tilemap_t> owned;
    if (!allocated)
        owned = std::make_unique<tilemap_t>(machine().root_device());
    tilemap_t &tmap = allocated ? *allocated : *owned;
    tmap.init(*this, decoder, std::move(tile_get_info), mapper, tilewidth, tileheight, cols, rows);
    return append(tmap, std::move(owned));
}

void tilemap_manager::set_flip_all(u32 attributes)
{
    for (tilemap_t *tmap = m_first; tmap; tmap = tmap->m_list_next)
        tmap->set_flip(attributes);
}

void tilemap_manager::mark_all_dirty()
{
    for (tilemap_t *tmap = m_first; tmap; tmap = tmap->m_list_next)
        tmap->mark_all_dirty();
}

// Counts from 0 in creation order; an index past the end gives null.
tilemap_t *tilemap_manager::find(int index) const noexcept
{
    if (index < 0)
        return nullptr;
    tilemap_t *tmap = m_first;
    for (; tmap && index > 0; index--)
        tmap = tmap->m_list_next;
    return tmap;
}

// ---- tilemap_device ----

emu::detail::device_type_impl<tilemap_device> const TILEMAP_device_type_record("tilemap", "Tilemap", "emu/tilemap");
emu::detail::device_type_impl_base const &TILEMAP = TILEMAP_device_type_record;

tilemap_device::tilemap_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, TILEMAP, tag, owner, clock), tilemap_t(static_cast<device_t &>(*this)),
      m_gfxdecode(*this, finder_base::DUMMY_TAG), m_get_info(*this), m_mapper(*this)
{
}

void tilemap_device::device_start()
{
    if (m_get_info.isnull())
        throw emu_fatalerror("Tilemap device '%s' has no get info callback!", tag());
    if (m_standard_mapper == MAPPER_NONE && m_mapper.isnull())
        throw emu_fatalerror("Tilemap device '%s' has no mapper callback!", tag());
    // Creating the tilemap asks the decoder for its palette, so the decoder must have started. The
    // check stands before anything is resolved or created, so throwing leaves the device
    // unchanged.
    if (!m_gfxdecode->started())
        throw device_missing_dependencies();

    m_get_info.resolve();
    if (m_standard_mapper == MAPPER_NONE)
    {
        m_mapper.resolve();
        machine().tilemap().create(*m_gfxdecode, m_get_info, m_mapper, m_tile_width, m_tile_height, m_num_cols,
                                   m_num_rows, this);
    }
    else
        machine().tilemap().create(*m_gfxdecode, m_get_info, m_standard_mapper, m_tile_width, m_tile_height, m_num_cols,
                                   m_num_rows, this);

    // The share named after the device holds the tile entries. The one with "_ext" added is
    // optional and is looked for only if the first exists.
    if (memory_share *const share = memshare(tag()))
    {
        if (m_bytes_per_entry < 1)
            throw emu_fatalerror("Tilemap device '%s' has memory share but no entry size!", tag());
        m_basemem.set(*share, m_bytes_per_entry);
        if (memory_share *const ext = memshare(std::string(tag()) + "_ext"))
            m_extmem.set(*ext, m_bytes_per_entry);
    }

    // Must follow create(), because init_common() resets all pen groups.
    if (m_transparent_pen_set)
        set_transparent_pen(m_transparent_pen);
}

// Marks the tiles whose entries the written bytes overlap. Bytes 10 and 11 touch entries 10 and 11
// if entries are 1 byte long, entry 5 at 2 bytes and entry 2 at 4 bytes. The byte count must be at
// least 1.
void tilemap_device::mark_written(offs_t first_byte, u32 bytes)
{
    u32 const per = u32(m_bytes_per_entry);
    if (per == 0)
        return;
    u64 const first = u64(first_byte) / per;
    u64 const last = (u64(first_byte) + bytes - 1) / per;
    for (u64 index = first; index <= last; index++)
        mark_tile_dirty(u32(index));
}

namespace
{

// Stores one host word of the array's memory under the mask; a word past the block is ignored.
template <typename Word> bool store_word(memory_array &array, offs_t offset, Word data, Word mem_mask)
{
    // The sum is 64-bit so that a large offset cannot wrap round and pass the check.
    if (!array.base() || (u64(offset) + 1) * sizeof(Word) > array.bytes())
        return false;
    Word *const word = static_cast<Word *>(array.base()) + offset;
    *word = Word((data & mem_mask) | (*word & ~mem_mask));
    return true;
}

} // namespace

// The write handlers take offsets in units of their word size and convert them to bytes for
// mark_written(). A write that stored nothing marks nothing.
void tilemap_device::write8(offs_t offset, u8 data)
{
    if (store_word<u8>(m_basemem, offset, data, 0xff))
        mark_written(offset, 1);
}

void tilemap_device::write16(offs_t offset, u16 data, u16 mem_mask)
{
    if (store_word<u16>(m_basemem, offset, data, mem_mask))
        mark_written(offset * 2, 2);
}

void tilemap_device::write32(offs_t offset, u32 data, u32 mem_mask)
{
    if (store_word<u32>(m_basemem, offset, data, mem_mask))
        mark_written(offset * 4, 4);
}

// Entry n of the extension share belongs to the same tile as entry n of the base share, so marking
// works the same way.
void tilemap_device::write8_ext(offs_t offset, u8 data)
{
    if (store_word<u8>(m_extmem, offset, data, 0xff))
        mark_written(offset, 1);
}

void tilemap_device::write16_ext(offs_t offset, u16 data, u16 mem_mask)
{
    if (store_word<u16>(m_extmem, offset, data, mem_mask))
        mark_written(offset * 2, 2);
}

void tilemap_device::write32_ext(offs_t offset, u32 data, u32 mem_mask)
{
    if (store_word<u32>(m_extmem, offset, data, mem_mask))
        mark_written(offset * 4, 4);
}
