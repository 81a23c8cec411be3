// Tilemaps and the machine's registry of them.
//
// A tilemap is a grid of equal tiles whose pictures come from video memory through the owner's
// tile-info callback. It keeps a rendered cache of the whole map: a 16-bit pen cache and an
// 8-bit flag cache (category in bits 0-3, layer bits 0x10/0x20/0x40), and one state byte per
// tile: TILE_NEEDS_RENDER, or once rendered the layer bits that vary within the tile. Drivers
// mark changed memory indexes dirty; drawing renders the tiles it meets and copies runs of
// rows out of the cache (tilemap_draw.cpp). Sizes are checked once in init, so no later index
// arithmetic can overflow; scroll counts are kept within the map, also across a state load.
#ifndef ZELK_EMU_TILEMAP_H
#define ZELK_EMU_TILEMAP_H

#include "lib/util/coretypes.h"
#include "devdelegate.h"
#include "devfind.h"
#include "device.h"
#include "emu/memory/emumem_marray.h"
#include "save.h"

#include "lib/util/bitmap.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class device_gfx_interface;
class device_palette_interface;
class gfx_element;
class gfxdecode_device;
class running_machine;
class screen_device;
class tilemap_manager;

constexpr u32 TILEMAP_FLIPX = 0x1;
constexpr u32 TILEMAP_FLIPY = 0x2;
constexpr u32 TMAP_FLIP_X = 0x1;
constexpr u32 TMAP_FLIP_Y = 0x2;

// Tile flags.
constexpr u8 TILE_MIRROR_X = 0x01;
constexpr u8 TILE_MIRROR_Y = 0x02;
constexpr u8 TILE_INTO_LAYER0 = 0x10;
constexpr u8 TILE_INTO_LAYER1 = 0x20;
constexpr u8 TILE_INTO_LAYER2 = 0x40;

// Pixel flag bits.
constexpr u8 PIXEL_CATEGORY_MASK = 0x0f;
constexpr u8 PIXEL_LAYER0 = 0x10;
constexpr u8 PIXEL_LAYER1 = 0x20;
constexpr u8 PIXEL_LAYER2 = 0x40;
constexpr u8 PIXEL_CLEAR = 0x00;

// Draw flags.
constexpr u32 DRAWF_CATEGORY_MASK = 0x0f;
constexpr u32 DRAWF_LAYER0 = 0x10;
constexpr u32 DRAWF_LAYER1 = 0x20;
constexpr u32 DRAWF_LAYER2 = 0x40;
constexpr u32 DRAWF_OPAQUE = 0x80;
constexpr u32 DRAWF_ALPHA = 0x100;
constexpr u32 DRAWF_ANY_CATEGORY = 0x200;

constexpr u8 TILE_NEEDS_RENDER = 0xff;
constexpr u32 NO_LOGICAL_INDEX = 0xffffffff;

enum tilemap_standard_mapper : u32
{
    MAPPER_ROWS,
    MAPPER_ROWS_FLIP_X,
    MAPPER_ROWS_FLIP_Y,
    MAPPER_ROWS_FLIP_XY,
    MAPPER_COLS,
    MAPPER_COLS_FLIP_X,
    MAPPER_COLS_FLIP_Y,
    MAPPER_COLS_FLIP_XY,
    MAPPER_NONE
};

class tilemap_t;

// What the tile-info callback fills for one tile; the same record every call, never cleared.
struct tile_data
{
    device_gfx_interface *gfx_source = nullptr;
    u8 const *pixels = nullptr;       // tile_h rows of tile_w pens
    u8 const *opacity_bits = nullptr; // one bit a pixel, most significant first
    u32 pen_base = 0;
    u8 category = 0;
    u8 pen_group = 0;
    u8 tile_flags = 0;
    u8 pen_and_mask = 0xff;
    u8 element_index = 0xff;
    u32 tile_code = 0;

    // The element's pixels of code, colour and flags, from graphics slot index.
    void set(int index, u32 code, u32 color, u8 flags);
};

using tilemap_get_info_delegate = emu::device_delegate<void(tilemap_t &, tile_data &, u32)>;
using tilemap_mapper_delegate = emu::device_delegate<u32(u32, u32, u32, u32)>;

class tilemap_t
{
    friend class tilemap_manager;

public:
    // The owner is the device the two delegates are bound against.
    explicit tilemap_t(device_t &owner);
    virtual ~tilemap_t();
    tilemap_t(tilemap_t const &) = delete;
    tilemap_t &operator=(tilemap_t const &) = delete;

    tilemap_t &init(tilemap_manager &manager, device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                    tilemap_mapper_delegate mapper, u16 tilewidth, u16 tileheight, u32 cols, u32 rows);
    tilemap_t &init(tilemap_manager &manager, device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                    tilemap_standard_mapper mapper, u16 tilewidth, u16 tileheight, u32 cols, u32 rows);

    // Standard mappers: column, row, columns, rows to memory index.
    static u32 scan_rows(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_rows_flip_x(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_rows_flip_y(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_rows_flip_xy(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_cols(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_cols_flip_x(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_cols_flip_y(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;
    static u32 scan_cols_flip_xy(u32 col, u32 row, u32 num_cols, u32 num_rows) noexcept;

    // Accessors.
    running_machine &machine() const;
    tilemap_manager &manager() const noexcept { return *m_manager; }
    device_t *device() const noexcept { return m_device_owner; }
    device_palette_interface *palette() const noexcept { return m_palette_if; }
    tilemap_t *next() const noexcept { return m_list_next; }
    void *client_data() const noexcept { return m_client_data; }
    void set_client_data(void *data) noexcept { m_client_data = data; }
    u32 rows() const noexcept { return m_tile_rows; }
    u32 cols() const noexcept { return m_tile_cols; }
    u16 tile_width() const noexcept { return m_tile_w; }
    u16 tile_height() const noexcept { return m_tile_h; }
    u32 width() const noexcept { return m_pixel_w; }
    u32 height() const noexcept { return m_pixel_h; }
    bool enabled() const noexcept { return m_enable; }
    u8 flip() const noexcept { return m_attributes; }
    u32 palette_offset() const noexcept { return m_palette_offset; }
    u32 scroll_rows() const noexcept { return m_scrollrows; }
    u32 scroll_cols() const noexcept { return m_scrollcols; }
    s32 rowscroll(u32 which) const noexcept { return which < m_scrollrows ? m_rowscroll[which] : 0; }
    s32 colscroll(u32 which) const noexcept { return which < m_scrollcols ? m_colscroll[which] : 0; }
    s32 scrolldx() const noexcept { return (m_attributes & TMAP_FLIP_X) ? m_dx_flipped : m_dx; }
    s32 scrolldy() const noexcept { return (m_attributes & TMAP_FLIP_Y) ? m_dy_flipped : m_dy; }
    bitmap_ind16 &pixmap() noexcept;
    bitmap_ind8 &flagsmap() noexcept;
    bitmap_ind16 const &pen_cache() const noexcept { return m_pen_cache; }
    bitmap_ind8 const &flag_cache() const noexcept { return m_flag_cache; }
    u8 tile_state(u32 logical) const noexcept { return m_tile_state[logical]; }
    std::vector<u32> const &mem_to_log() const noexcept { return m_mem_to_log; }
    std::vector<u32> const &log_to_mem() const noexcept { return m_log_to_mem; }
    u8 pen_layer(u32 group, u32 pen) const noexcept { return m_pen_layers[group & 0xff][pen & 0xff]; }

    // Setters.
    void set_enable(bool enable) noexcept { m_enable = enable; }
    void set_palette_offset(u32 offset) noexcept { m_palette_offset = offset; }
    // Counts are kept within 1 ... the map's height (rows) or width (columns).
    void set_scroll_rows(u32 scroll_rows) noexcept;
    void set_scroll_cols(u32 scroll_cols) noexcept;
    // An index at or past the count is ignored.
    void set_row_scroll(u32 which, s32 value) noexcept
    {
        if (which < m_scrollrows)
            m_rowscroll[which] = value;
    }
    void set_col_scroll(u32 which, s32 value) noexcept
    {
        if (which < m_scrollcols)
            m_colscroll[which] = value;
    }
    void set_scrollx(u32 which, s32 value) noexcept { set_row_scroll(which, value); }
    void set_scrolly(u32 which, s32 value) noexcept { set_col_scroll(which, value); }
    void set_scrollx(s32 value) noexcept { set_row_scroll(0, value); }
    void set_scrolly(s32 value) noexcept { set_col_scroll(0, value); }
    void set_scroll_dx(s32 dx, s32 dx_flipped) noexcept
    {
        m_dx = dx;
        m_dx_flipped = dx_flipped;
    }
    void set_scroll_dy(s32 dy, s32 dy_flipped) noexcept
    {
        m_dy = dy;
        m_dy_flipped = dy_flipped;
    }
    // A value that differs from the stored byte (any value above 0xff does) rebuilds the mappings.
    void set_flip(u32 attributes);

    // Dirtiness.
    void mark_tile_dirty(u32 memory_index) noexcept;
    void mark_all_dirty() noexcept
    {
        m_everything_dirty = true;
        m_everything_clean = false;
    }

    // Pen-to-layer tables; a group outside 0-255 changes nothing.
    void map_pens_to_layer(int group, u32 pen, u32 mask, u8 flags);
    void set_transparent_pen(u32 pen);
    void set_transmask(int group, u32 fgmask, u32 bgmask);
    void configure_groups(gfx_element &gfx, u16 transcolor);

    // Drawing (tilemap_draw.cpp).
    void draw(screen_device &screen, bitmap_ind16 &dest, rectangle const &cliprect, u32 flags, u8 priority = 0,
              u8 priority_mask = 0xff);
    void draw(screen_device &screen, bitmap_rgb32 &dest, rectangle const &cliprect, u32 flags, u8 priority = 0,
              u8 priority_mask = 0xff);
    void draw_roz(screen_device &screen, bitmap_ind16 &dest, rectangle const &cliprect, u32 startx, u32 starty,
                  int incxx, int incxy, int incyx, int incyy, bool wraparound, u32 flags, u8 priority = 0,
                  u8 priority_mask = 0xff);
    void draw_roz(screen_device &screen, bitmap_rgb32 &dest, rectangle const &cliprect, u32 startx, u32 starty,
                  int incxx, int incxy, int incyx, int incyy, bool wraparound, u32 flags, u8 priority = 0,
                  u8 priority_mask = 0xff);
    void draw_debug(screen_device &screen, bitmap_rgb32 &dest, u32 scrollx, u32 scrolly, u32 flags = DRAWF_ALL_LAYERS);
    void get_info_debug(u32 col, u32 row, u8 &gfxnum, u32 &code, u32 &color);

    // The same drawing with the priority bitmap and visible area given; the screen forms call these.
    void draw(bitmap_ind16 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea, rectangle const &cliprect,
              u32 flags, u8 priority = 0, u8 priority_mask = 0xff);
    void draw(bitmap_rgb32 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea, rectangle const &cliprect,
              u32 flags, u8 priority = 0, u8 priority_mask = 0xff);
    void draw_roz(bitmap_ind16 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea, rectangle const &cliprect,
                  u32 startx, u32 starty, int incxx, int incxy, int incyx, int incyy, bool wraparound, u32 flags,
                  u8 priority = 0, u8 priority_mask = 0xff);
    void draw_roz(bitmap_rgb32 &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea, rectangle const &cliprect,
                  u32 startx, u32 starty, int incxx, int incxy, int incyx, int incyy, bool wraparound, u32 flags,
                  u8 priority = 0, u8 priority_mask = 0xff);
    void draw_debug(bitmap_rgb32 &dest, u32 scrollx, u32 scrolly, u32 flags = DRAWF_ALL_LAYERS);

    static constexpr u32 DRAWF_ALL_LAYERS = DRAWF_OPAQUE | DRAWF_ANY_CATEGORY;

    struct blit_parameters
    {
        bitmap_ind8 *priority = nullptr;
        rectangle cliprect;
        u32 tilemap_priority_code = 0;
        u8 mask = 0;
        u8 value = 0;
        u8 alpha = 0;
    };
    void configure_blit_parameters(blit_parameters &blit, bitmap_ind8 &priority_bitmap, rectangle const &cliprect,
                                   u32 flags, u8 priority, u8 priority_mask);

    // Effective scroll of a scroll row (horizontal) or column (vertical), normalised to 1 ... size.
    u32 effective_rowscroll(u32 index, u32 screen_width) const noexcept;
    u32 effective_colscroll(u32 index, u32 screen_height) const noexcept;

    // Cache operations.
    void pixmap_update();
    void mappings_create();
    void mappings_update();
    void postload();

private:
    enum
    {
        RUN_CLEAR = 0,
        RUN_SOLID = 1,
        RUN_MASKED = 2
    };

    void init_common(tilemap_manager &manager, device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                     u16 tilewidth, u16 tileheight, u32 cols, u32 rows);
    std::string check_incoming(save_manager::incoming_state const &state) const;
    void realize_all_dirty_tiles();
    bool gfx_elements_changed();
    void tile_update(u32 logindex, u32 col, u32 row);
    u8 tile_draw(u8 const *pendata, u32 x0, u32 y0, u32 palette_base, u8 category, u8 group, u8 flags, u8 pen_mask);
    u8 tile_apply_bitmask(u8 const *maskdata, u32 x0, u32 y0, u8 category, u8 flags);
    template <class BitmapClass>
    void draw_common(BitmapClass &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                     rectangle const &cliprect, u32 flags, u8 priority, u8 priority_mask);
    template <class BitmapClass>
    void draw_roz_common(BitmapClass &dest, bitmap_ind8 &priority_bitmap, rectangle const &visarea,
                         rectangle const &cliprect, u32 startx, u32 starty, int incxx, int incxy, int incyx, int incyy,
                         bool wraparound, u32 flags, u8 priority, u8 priority_mask);
    template <class BitmapClass> void draw_instance(BitmapClass &dest, blit_parameters const &blit, s64 xpos, s64 ypos);
    template <class BitmapClass>
    void draw_roz_core(BitmapClass &destbitmap, blit_parameters const &blit, u32 startx, u32 starty, int incxx,
                       int incxy, int incyx, int incyy, bool wraparound);

    // Set when the tilemap is created.
    tilemap_manager *m_manager = nullptr;
    device_t *m_device_owner = nullptr;
    device_palette_interface *m_palette_if = nullptr;
    tilemap_t *m_list_next = nullptr;
    void *m_client_data = nullptr;
    u32 m_tile_rows = 0;
    u32 m_tile_cols = 0;
    u16 m_tile_w = 0;
    u16 m_tile_h = 0;
    u32 m_pixel_w = 0;
    u32 m_pixel_h = 0;
    tilemap_mapper_delegate m_index_mapper;
    tilemap_get_info_delegate m_tile_get_info;
    tile_data m_info;
    int m_instance = 0;

    // Mappings, memory index to logical index and back.
    std::vector<u32> m_mem_to_log;
    std::vector<u32> m_log_to_mem;

    // State.
    bool m_enable = true;
    u8 m_attributes = 0;
    bool m_everything_dirty = true;
    bool m_everything_clean = false;
    u32 m_palette_offset = 0;
    u32 m_elements_used = 0;
    std::array<u32, 32> m_element_seq{};
    u32 m_scrollrows = 1;
    u32 m_scrollcols = 1;
    std::vector<s32> m_rowscroll;
    std::vector<s32> m_colscroll;
    s32 m_dx = 0;
    s32 m_dx_flipped = 0;
    s32 m_dy = 0;
    s32 m_dy_flipped = 0;

    // Caches.
    bitmap_ind16 m_pen_cache;
    bitmap_ind8 m_flag_cache;
    std::vector<u8> m_tile_state;
    std::vector<std::array<u8, 256>> m_pen_layers; // 256 groups
};

class tilemap_manager
{
public:
    explicit tilemap_manager(running_machine &machine) noexcept;
    // Unlinks the devices' tilemaps, then destroys its own in list order.
    ~tilemap_manager();

    tilemap_manager(tilemap_manager const &) = delete;
    tilemap_manager &operator=(tilemap_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // A new tilemap owned by the manager (delegates owned by the root device), or the existing one.
    tilemap_t &create(device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                      tilemap_mapper_delegate mapper, u16 tilewidth, u16 tileheight, u32 cols, u32 rows,
                      tilemap_t *allocated = nullptr);
    tilemap_t &create(device_gfx_interface &decoder, tilemap_get_info_delegate tile_get_info,
                      tilemap_standard_mapper mapper, u16 tilewidth, u16 tileheight, u32 cols, u32 rows,
                      tilemap_t *allocated = nullptr);

    // 0x1 flips X, 0x2 flips Y, on every tilemap of the machine.
    void set_flip_all(u32 attributes);
    void mark_all_dirty();

    int count() const noexcept { return int(m_count); }
    // The tilemap at a position in creation order; null past the end.
    tilemap_t *find(int index) const noexcept;
    int alloc_instance() noexcept { return ++m_next_instance; }

private:
    tilemap_t &append(tilemap_t &tmap, std::unique_ptr<tilemap_t> owned);

    running_machine &m_machine;
    tilemap_t *m_first = nullptr;
    tilemap_t *m_last = nullptr;
    u32 m_count = 0;
    int m_next_instance = 0;
    std::vector<std::unique_ptr<tilemap_t>> m_owned; // the tilemaps the manager created
};

// One tilemap as a device, over the shares named like the device and like it plus "_ext".
class tilemap_device : public device_t, public tilemap_t
{
public:
    tilemap_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock = 0);

    using device_t::machine;

    // Configuration.
    template <typename T> void set_decoder(T &&tag) { m_gfxdecode.set_tag(std::forward<T>(tag)); }
    void set_info_callback(tilemap_get_info_delegate callback) { m_get_info = std::move(callback); }
    void set_mapper(tilemap_standard_mapper mapper, u32 cols, u32 rows)
    {
        m_standard_mapper = mapper;
        m_num_cols = cols;
        m_num_rows = rows;
    }
    void set_mapper(tilemap_mapper_delegate mapper, u32 cols, u32 rows)
    {
        m_standard_mapper = MAPPER_NONE;
        m_mapper = std::move(mapper);
        m_num_cols = cols;
        m_num_rows = rows;
    }
    void set_tile_size(u16 width, u16 height) noexcept
    {
        m_tile_width = width;
        m_tile_height = height;
    }
    void set_entry_bytes(int bytes) noexcept { m_bytes_per_entry = bytes; }
    void set_transparent_pen_at_start(u32 pen) noexcept
    {
        m_transparent_pen_set = true;
        m_transparent_pen = pen;
    }

    // Stores into the share and marks every entry the written bytes overlap, whatever the mask.
    void write8(offs_t offset, u8 data);
    void write16(offs_t offset, u16 data, u16 mem_mask = 0xffff);
    void write32(offs_t offset, u32 data, u32 mem_mask = 0xffffffff);
    void write8_ext(offs_t offset, u8 data);
    void write16_ext(offs_t offset, u16 data, u16 mem_mask = 0xffff);
    void write32_ext(offs_t offset, u32 data, u32 mem_mask = 0xffffffff);

    memory_array &base_memory() noexcept { return m_basemem; }
    memory_array &ext_memory() noexcept { return m_extmem; }

protected:
    void device_start() override;

private:
    void mark_written(offs_t first_byte, u32 bytes);

    required_device<gfxdecode_device> m_gfxdecode;
    tilemap_get_info_delegate m_get_info;
    tilemap_mapper_delegate m_mapper;
    tilemap_standard_mapper m_standard_mapper = MAPPER_NONE;
    int m_bytes_per_entry = 0;
    u16 m_tile_width = 8;
    u16 m_tile_height = 8;
    u32 m_num_cols = 64;
    u32 m_num_rows = 64;
    bool m_transparent_pen_set = false;
    u32 m_transparent_pen = 0;
    memory_array m_basemem;
    memory_array m_extmem;
};

DECLARE_DEVICE_TYPE(TILEMAP, tilemap_device)

#endif
