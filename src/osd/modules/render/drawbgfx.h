// The bgfx window renderer: each frame the window's emulated screens go through their chains
// (one bgfx view per pass), then every primitive of the list is drawn in list order into one
// orthographic view over the window. Lines, untextured quads and textures of at most 128 x 128
// texels are batched from a 1024 x 1024 atlas into shared vertex buffers, one draw per run of
// one blend mode; other textures are drawn one quad at a time, and a screen with a chain is
// drawn from its chain's "output" target. Window 0 can record itself to AVI.
//
// View ids of one frame: window 0's chain passes screen by screen, its UI view, its AVI view
// while recording, then window 1's, and so on; bgfx::frame runs after the last window.
//
// The atlas keeps, for each texture it holds, the texture's id and sequence number: a texture
// whose key returns with other texels is a new candidate, and a rebuild reads only the
// textures of the current frame's list, so no freed texture is ever read. A batch that bgfx
// has no vertices for is left out of the frame, nothing else.
#ifndef ZELK_OSD_MODULES_RENDER_DRAWBGFX_H
#define ZELK_OSD_MODULES_RENDER_DRAWBGFX_H

#include "renderer.h"

#include "osd/modules/render/bgfxgl/bgfx.h"
#include "osd/modules/render/bgfx/rectpacker.h"
#include "osd/modules/render/bgfx/vertex.h"

#include "lib/util/bitmap.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class avi_write;
class bgfx_effect;
class bgfx_target;
class bgfx_texture;
class chain_manager;
class effect_manager;
class osd_options;
struct render_primitive;
class renderer_bgfx;
class shader_manager;
class target_manager;
class texture_manager;
enum class config_type : int;
enum class config_level : int;

namespace util::xml
{
class data_node;
class file;
} // namespace util::xml

class bgfx_view
{
public:
    bgfx_view(renderer_bgfx *renderer, std::uint16_t index, bgfx_target *backbuffer,
              std::vector<std::uint32_t> &seen_views);
    virtual ~bgfx_view() = default;

    virtual void setup() = 0;
    virtual void setup_matrices() = 0;

    void update();
    void set_index(std::uint32_t index) noexcept { m_index = index; }
    std::uint32_t get_index() const noexcept { return m_index; }
    void set_backbuffer(bgfx_target *backbuffer) noexcept { m_backbuffer = backbuffer; }
    int window_index() const noexcept { return m_window_index; }
    std::uint32_t view_width() const noexcept { return m_view_width; }
    std::uint32_t view_height() const noexcept { return m_view_height; }

    static constexpr std::uint32_t UNASSIGNED = 0xffffffff;

protected:
    renderer_bgfx *m_renderer;
    std::uint32_t m_index;
    bgfx_target *m_backbuffer;
    std::vector<std::uint32_t> &m_seen_views;
    int m_window_index = -1;
    std::uint32_t m_view_width = 0;
    std::uint32_t m_view_height = 0;
    float m_z_near = 0.0f;
    float m_z_far = 100.0f;
    std::uint32_t m_clear_color = 0;
    float m_clear_depth = 1.0f;
    std::uint8_t m_clear_stencil = 0;
    bool m_do_clear_color = true;
    bool m_do_clear_depth = true;
    bool m_do_clear_stencil = false;
};

class bgfx_ortho_view : public bgfx_view
{
public:
    using bgfx_view::bgfx_view;

    void setup() override;
    void setup_matrices() override;
};

class renderer_bgfx : public osd_renderer, public slider_dirty_notifier
{
public:
    static constexpr std::uint32_t CACHE_SIZE = 1024;
    static constexpr std::uint32_t PACKABLE_SIZE = 128;
    static constexpr std::uint32_t WHITE_HASH = 0x87654321;

    // What buffer_primitives tells its caller.
    enum buffer_status
    {
        BUFFERING_FLUSH_NEEDED = 0,   // flush, this primitive not drawn yet
        BUFFERING_FLUSH = 1,          // flush, move on
        BUFFERING_SCREEN = 2,         // a screen drawn from its chain; move on
        BUFFERING_TEXTURED = 3,       // a quad drawn on its own; move on
        BUFFERING_FLUSH_AND_DONE = 4, // flush, the list is done
    };

    explicit renderer_bgfx(std::shared_ptr<osd_window> const &window);
    ~renderer_bgfx() override;

    // True when the renderer cannot be used (the host then falls back).
    static bool init(running_machine &machine);
    static void exit();

    int create() override;
    render_primitive_list *get_primitives() override;
    void add_audio_to_recording(std::int16_t const *buffer, int samples_this_frame) override;
    std::vector<ui::menu_item> get_slider_list() override;
    int draw(int update) override;
    void save() override {}
    void record() override;
    void toggle_fsfx() override {}
    void set_sliders_dirty() override;

    std::uint32_t get_window_width(std::uint32_t index) const;
    std::uint32_t get_window_height(std::uint32_t index) const;

    void load_config(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void save_config(config_type cfg_type, util::xml::data_node *parentnode);

    // Geometry (vertex formats and counts are those of the renderer's batches).
    static std::uint32_t u32Color(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);
    static void vertex(ScreenVertex *vertex, float x, float y, float z, std::uint32_t rgba, float u, float v);
    void put_packed_quad(render_primitive *prim, std::uint32_t hash, ScreenVertex *vertices);
    void put_line(float x0, float y0, float x1, float y1, float width, std::uint32_t rgba, ScreenVertex *vertices,
                  float fringe = 1.0f);
    void put_packed_line(render_primitive *prim, ScreenVertex *vertices);
    // Returns the vertices written: 6n, plus 3(n - 2) when count > 2, n = min(count, 100).
    int put_polygon(float const *coords, std::uint32_t count, float fringe, std::uint32_t rgba, ScreenVertex *vertices);
    static std::uint32_t get_texture_hash(render_primitive *prim);
    static std::uint32_t packed_color(render_primitive const &prim);

    // Atlas.
    bool update_atlas();
    bool check_for_dirty_atlas();
    void process_atlas_packs(std::vector<std::vector<rectangle_packer::packed_rectangle>> &packs);
    std::map<std::uint32_t, rectangle_packer::packed_rectangle> const &atlas_map() const noexcept
    {
        return m_hash_to_entry;
    }
    std::vector<rectangle_packer::packable_rectangle> const &atlas_candidates() const noexcept { return m_texinfo; }
    bgfx_texture *atlas_texture() const noexcept { return m_texture_cache; }

    chain_manager *chains() const noexcept { return m_chains.get(); }
    texture_manager *textures() const noexcept { return m_textures.get(); }
    target_manager *targets() const noexcept { return m_targets.get(); }
    std::uint32_t view_high_water() const noexcept { return m_max_view; }
    static std::uint32_t current_view() noexcept { return s_current_view; }

    void set_bgfx_state(std::uint32_t blend);

private:
    void init_bgfx_library();
    void setup_ortho_view();
    bool update_dimensions();
    static void submit_frame();
    void allocate_buffer(render_primitive const *prim, std::uint32_t blend, bgfx::TransientVertexBuffer *buffer);
    buffer_status buffer_primitives(bool atlas_valid, render_primitive **prim, bgfx::TransientVertexBuffer *buffer,
                                    std::int32_t screen, std::uint32_t &vertices);
    void render_textured_quad(render_primitive *prim, bgfx::TransientVertexBuffer *buffer);
    void render_post_screen_quad(int view, render_primitive *prim, bgfx::TransientVertexBuffer *buffer,
                                 std::int32_t screen);
    void render_avi_quad();
    void update_recording();
    void stop_recording();
    void flush(std::uint32_t blend, bgfx::TransientVertexBuffer *buffer, std::uint32_t vertices);
    // The six quad vertices with the primitive's own texture coordinates.
    static bool put_textured_quad(render_primitive const &prim, std::uint32_t color,
                                  bgfx::TransientVertexBuffer *buffer);

    osd_options &m_options;
    bgfx::PlatformData m_platform_data;
    bgfx_target *m_framebuffer = nullptr;
    bgfx_texture *m_texture_cache = nullptr;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::unique_ptr<texture_manager> m_textures;
    std::unique_ptr<target_manager> m_targets;
    std::unique_ptr<shader_manager> m_shaders;
    std::unique_ptr<effect_manager> m_effects;
    std::unique_ptr<chain_manager> m_chains;
    std::array<bgfx_effect *, 4> m_gui_effect{};
    std::array<bgfx_effect *, 4> m_screen_effect{};
    std::vector<std::uint32_t> m_seen_views;

    std::map<std::uint32_t, rectangle_packer::packed_rectangle> m_hash_to_entry;
    std::vector<rectangle_packer::packable_rectangle> m_texinfo;
    rectangle_packer m_packer;
    std::array<std::uint32_t, 16 * 16> m_white{};
    // Id and sequence number of the texture each atlas key holds.
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> m_atlas_versions;
    // The packable textures of this frame's list by key, as the primitives give them now.
    std::map<std::uint32_t, rectangle_packer::packable_rectangle> m_seen_textures;

    std::unique_ptr<bgfx_view> m_ortho_view;
    std::uint32_t m_max_view = 0;

    std::unique_ptr<bgfx_view> m_avi_view;
    std::unique_ptr<avi_write> m_avi_writer;
    bgfx_target *m_avi_target = nullptr;
    bgfx::TextureHandle m_avi_texture = BGFX_INVALID_HANDLE;
    bitmap_rgb32 m_avi_bitmap;
    std::vector<std::uint8_t> m_avi_data;
    bool m_avi_read_pending = false;

    std::unique_ptr<util::xml::file> m_config;

    static std::array<std::uint32_t, 16> s_width;
    static std::array<std::uint32_t, 16> s_height;
    static std::uint32_t s_current_view;
    // The index of the last window that drew into the frame not yet submitted; -1 for none.
    static int s_open_frame_window;
    static bool s_bgfx_library_initialized;
    static int s_instances;
};

#endif
