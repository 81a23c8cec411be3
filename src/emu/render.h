// Render textures, containers, targets and the render manager of a running machine.
//
// A screen hands its finished bitmap to a texture and puts one quad with that texture into its
// container; a target shows containers through its current view. This first version holds what
// the screens and the video manager need: textures that point at a bitmap (no scaled copies),
// item lists without colour lookups, and targets whose views show one screen each until
// layouts exist. The render manager owns the containers (one per screen, in device order, and
// the user interface's) and every target.
#ifndef ZELK_EMU_RENDER_H
#define ZELK_EMU_RENDER_H

#include "coretypes.h"

#include "bitmap.h"
#include "palette.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

class running_machine;
class render_manager;
class screen_device;

// A layout compiled into the program: the compressed text of a layout document.
class internal_layout
{
public:
    enum compression : u8
    {
        NONE = 0,
        ZLIB = 1
    };

    std::size_t text_size;   // after inflation, without a terminating zero
    std::size_t stream_size; // of the compressed stream
    u8 stream_kind;          // a compression
    u8 const *stream;
};

enum texture_format : u32
{
    TEXFORMAT_UNDEFINED = 0,
    TEXFORMAT_PALETTE16 = 1,
    TEXFORMAT_RGB32 = 2,
    TEXFORMAT_ARGB32 = 3,
    TEXFORMAT_YUY16 = 4
};

// Primitive flags the core passes with its items.
constexpr u32 PRIMFLAG_BLENDMODE_SHIFT = 8;
constexpr u32 PRIMFLAG_BLENDMODE_MASK = 0x0f00;
constexpr u32 PRIMFLAG_SCREENTEX = 0x2000;
constexpr u32 BLENDMODE_NONE = 0;
constexpr u32 BLENDMODE_ALPHA = 1;

// Render target creation flags.
constexpr u32 RENDER_CREATE_NO_ART = 0x02;
constexpr u32 RENDER_CREATE_HIDDEN = 0x04;

struct render_bounds
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

struct render_color
{
    float a = 0.0f, r = 0.0f, g = 0.0f, b = 0.0f;
};

// An image for the renderers: a source bitmap (not owned), the rectangle of it to show and the
// pixel format.
class render_texture
{
public:
    render_texture() noexcept = default;
    render_texture(render_texture const &) = delete;
    render_texture &operator=(render_texture const &) = delete;

    void set_bitmap(bitmap_t &bitmap, rectangle const &sbounds, texture_format format) noexcept
    {
        m_bitmap = &bitmap;
        m_sbounds = sbounds;
        m_format = format;
    }
    bitmap_t *bitmap() const noexcept { return m_bitmap; }
    rectangle const &sbounds() const noexcept { return m_sbounds; }
    texture_format format() const noexcept { return m_format; }

    // The renderers' identifier; the previous one is kept until it has been handed out once.
    u64 id() const noexcept { return m_id; }
    u64 old_id() const noexcept { return m_old_id; }
    void set_id(u64 id) noexcept
    {
        m_old_id = m_id;
        m_id = id;
    }

private:
    bitmap_t *m_bitmap = nullptr;
    rectangle m_sbounds{0, -1, 0, -1};
    texture_format m_format = TEXFORMAT_ARGB32;
    u64 m_id = ~u64(0);
    u64 m_old_id = ~u64(0);
};

// A list of things to draw in container units (0 to 1 on both axes), with the user's
// adjustments for what it shows.
class render_container
{
public:
    enum item_type : u8
    {
        CONTAINER_ITEM_LINE = 0,
        CONTAINER_ITEM_QUAD = 1
    };

    struct user_settings
    {
        int orientation = 0;
        float brightness = 1.0f;
        float contrast = 1.0f;
        float gamma = 1.0f;
        float xscale = 1.0f;
        float yscale = 1.0f;
        float xoffset = 0.0f;
        float yoffset = 0.0f;
    };

    struct item
    {
        u8 type = CONTAINER_ITEM_LINE;
        render_bounds bounds;
        render_color color;
        u32 flags = 0;
        u32 internal = 0;
        float width = 0.0f;
        render_texture *texture = nullptr;
    };

    // A screen container takes the screen's orientation and the options' colour adjustments.
    render_container(render_manager &manager, screen_device *screen);
    render_container(render_container const &) = delete;
    render_container &operator=(render_container const &) = delete;

    render_manager &manager() const noexcept { return m_manager; }
    screen_device *screen() const noexcept { return m_screen; }

    item &add_generic(u8 type, float x0, float y0, float x1, float y1, rgb_t argb);
    item &add_line(float x0, float y0, float x1, float y1, float width, rgb_t argb, u32 flags);
    item &add_quad(float x0, float y0, float x1, float y1, rgb_t argb, render_texture *texture, u32 flags);
    // The items go back to the free list; their storage stays.
    void empty() noexcept;
    bool is_empty() const noexcept { return m_items.empty(); }
    std::list<item> const &items() const noexcept { return m_items; }

    user_settings const &get_user_settings() const noexcept { return m_user; }
    void set_user_settings(user_settings const &settings) noexcept { m_user = settings; }

private:
    render_manager &m_manager;
    screen_device *m_screen;
    std::list<item> m_items;
    std::list<item> m_free_items;
    user_settings m_user;
};

// One way of arranging a target's screens. Until layouts exist a view shows one screen whole.
class layout_view
{
public:
    layout_view(std::string name, std::vector<screen_device *> screens)
        : m_name(std::move(name)), m_visible_screens(std::move(screens))
    {
    }

    std::string const &name() const noexcept { return m_name; }
    std::vector<screen_device *> const &visible_screens() const noexcept { return m_visible_screens; }
    int visible_screen_count() const noexcept { return int(m_visible_screens.size()); }
    bool has_visible_screen(screen_device const &screen) const noexcept;

private:
    std::string m_name;
    std::vector<screen_device *> m_visible_screens;
};

// A surface the host presents: a list of views, one of which is current.
class render_target
{
public:
    render_target(render_manager &manager, internal_layout const *layoutfile, u32 flags);
    render_target(render_target const &) = delete;
    render_target &operator=(render_target const &) = delete;

    render_manager &manager() const noexcept { return m_manager; }
    render_target *next() const noexcept { return m_next; }
    bool hidden() const noexcept { return (m_flags & RENDER_CREATE_HIDDEN) != 0; }
    float max_update_rate() const noexcept { return m_max_update_rate; }
    void set_max_update_rate(float rate) noexcept { m_max_update_rate = rate; }

    // The target's position among the manager's targets; -1 once it has left the list.
    int index() const noexcept;
    unsigned view() const noexcept { return m_curview; }
    layout_view *current_view() const noexcept
    {
        return m_curview < m_views.size() ? m_views[m_curview].get() : nullptr;
    }
    // An index past the last view is ignored.
    void set_view(unsigned viewindex) noexcept;
    std::size_t view_count() const noexcept { return m_views.size(); }
    layout_view *view_by_index(unsigned index) const noexcept
    {
        return index < m_views.size() ? m_views[index].get() : nullptr;
    }

private:
    friend class render_manager;

    render_manager &m_manager;
    render_target *m_next = nullptr;
    u32 m_flags;
    float m_max_update_rate = 0.0f;
    unsigned m_curview = 0;
    std::vector<std::unique_ptr<layout_view>> m_views;
};

// Render targets, containers and textures of a running machine.
class render_manager
{
public:
    explicit render_manager(running_machine &machine);
    ~render_manager();
    render_manager(render_manager const &) = delete;
    render_manager &operator=(render_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    render_container &ui_container() noexcept { return *m_ui_container; }
    std::vector<std::unique_ptr<render_container>> const &screen_containers() const noexcept
    {
        return m_screen_containers;
    }

    // Binds the layouts' views to the devices, once every device has started; there are no
    // layouts yet.
    void resolve_tags() {}

    // A new texture each time; the caller gives it back with texture_free.
    render_texture *texture_alloc();
    void texture_free(render_texture *texture) noexcept;
    std::size_t texture_count() const noexcept { return m_textures.size(); }

    // Appended to the target list; a hidden target is never the first visible one.
    render_target *target_alloc(internal_layout const *layoutfile = nullptr, u32 flags = 0);
    // Null and targets not in the list are ignored.
    void target_free(render_target *target) noexcept;
    render_target *first_target() const noexcept { return m_targets.empty() ? nullptr : m_targets.front().get(); }
    int target_index(render_target const &target) const noexcept;

    // Whether the current view of a visible target shows the screen.
    bool is_live(screen_device const &screen) const noexcept;
    // The lowest non-zero update rate a target asks for; 0 when none does.
    float max_update_rate() const noexcept;

private:
    void relink_targets() noexcept;

    running_machine &m_machine;
    std::unique_ptr<render_container> m_ui_container;
    std::vector<std::unique_ptr<render_container>> m_screen_containers;
    std::vector<std::unique_ptr<render_target>> m_targets;
    std::vector<std::unique_ptr<render_texture>> m_textures;
};

#endif
