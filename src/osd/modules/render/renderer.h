// The renderer seam: what a host window asks of the renderer that draws it. A window owns one
// renderer; the renderer sees the window through a weak reference only. The factory makes the
// renderer of a video mode; tests may replace its creator.
#ifndef ZELK_OSD_MODULES_RENDER_RENDERER_H
#define ZELK_OSD_MODULES_RENDER_RENDERER_H

#include "lib/osdcore/menuitem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class osd_window;
class render_primitive_list;
class running_machine;

// Told by post-processing components when the set of sliders changed.
class slider_dirty_notifier
{
public:
    virtual ~slider_dirty_notifier() = default;
    virtual void set_sliders_dirty() = 0;
};

class osd_renderer
{
public:
    // The OpenGL renderer's flags word starts with this bit.
    static constexpr std::uint32_t FLAG_NEEDS_OPENGL = 0x00000001;
    // Set by the OpenGL renderer when the window's client size changed.
    static constexpr std::uint32_t FI_CHANGED = 0x00010000;

    using creator =
        std::function<std::unique_ptr<osd_renderer>(int mode, std::shared_ptr<osd_window> window, int extra_flags)>;

    osd_renderer(std::shared_ptr<osd_window> const &window, std::uint32_t flags) : m_window(window), m_flags(flags) {}
    virtual ~osd_renderer() = default;
    osd_renderer(osd_renderer const &) = delete;
    osd_renderer &operator=(osd_renderer const &) = delete;

    // 0 when ready.
    virtual int create() = 0;
    // Sizes the window's target and returns its list for this frame; null without a window or
    // with an empty client area.
    virtual render_primitive_list *get_primitives() = 0;
    virtual void add_audio_to_recording(std::int16_t const *, int) {}
    virtual std::vector<ui::menu_item> get_slider_list() { return m_sliders; }
    virtual int draw(int update) = 0;
    // True when a draw shows nothing but the window's primitive list (no effect that moves by
    // itself), so the same list need not be drawn twice.
    virtual bool draws_only_its_list() const { return false; }
    virtual bool xy_to_render_target(int, int, int *, int *) { return false; }
    virtual void save() {}
    virtual void record() {}
    virtual void toggle_fsfx() {}
    virtual bool sliders_dirty() { return m_sliders_dirty; }
    virtual void build_slider_list() {}

    std::uint32_t flags() const noexcept { return m_flags; }
    bool has_flags(std::uint32_t flag) const noexcept { return (m_flags & flag) != 0; }
    void set_flags(std::uint32_t flag) noexcept { m_flags |= flag; }
    void clear_flags(std::uint32_t flag) noexcept { m_flags &= ~flag; }

    // The window, or emu_fatalerror "osd_renderer::assert_window: Window weak_ptr is not
    // available!" once it is gone.
    std::shared_ptr<osd_window> assert_window() const;
    std::shared_ptr<osd_window> try_getwindow() const { return m_window.lock(); }

    // A video_mode: VMODE_NONE gives the null renderer, VMODE_GDI the software one, VMODE_BGFX
    // bgfx, VMODE_OPENGL OpenGL; any other (Direct3D 9 among them) gives nothing. The extra flags
    // are accepted and ignored.
    static std::unique_ptr<osd_renderer> make_for_type(int mode, std::shared_ptr<osd_window> window,
                                                       int extra_flags = 0);
    // What make_for_type does without a replacement.
    static std::unique_ptr<osd_renderer> make_default(int mode, std::shared_ptr<osd_window> window, int extra_flags);
    // Replaces the factory's creator (an empty one restores the default) and returns the
    // previous one.
    static creator set_creator(creator replacement);

protected:
    bool m_sliders_dirty = false;
    std::vector<ui::menu_item> m_sliders;

private:
    std::weak_ptr<osd_window> m_window;
    std::uint32_t m_flags;
};

// The shared step of the software renderers: sizes the window's target to its client area and
// returns the target's list; null without a window or target, or with an empty client area.
render_primitive_list *osd_renderer_sized_primitives(osd_renderer const &renderer);

// Keeps the target sized to the window and draws nothing.
class renderer_none : public osd_renderer
{
public:
    explicit renderer_none(std::shared_ptr<osd_window> const &window) : osd_renderer(window, 0) {}

    int create() override { return 0; }
    render_primitive_list *get_primitives() override;
    int draw(int) override { return 0; }
};

// The family start and stop of Direct3D 9, which the window layer falls back from: on this host
// it never loads. OpenGL is renderer_ogl (drawogl.h), bgfx renderer_bgfx (drawbgfx.h).
class renderer_d3d9
{
public:
    // True on failure: the runtime library does not load here.
    static bool init(running_machine &machine);
    static void exit() {}
};

#endif
