/*
 * Holds what a machine shows: containers of lines and quads, targets with their views, and
 * textures, all owned by one manager. On construction the manager gives each screen a container,
 * and each new target makes one view per screen; a machine without a configuration gets neither.
 * Drawing code adds items to a container and later empties it, which recycles them. Questions
 * about all targets, such as whether a screen is visible, are answered by walking the manager's
 * list, and the targets' next links are kept in step with that list.
 */
#include "render.h"

#include "emuopts.h"
#include "machine.h"
#include "mconfig.h"
#include "screen.h"

#include "strformat.h"

#include <algorithm>

render_container::render_container(render_manager &manager, screen_device *screen)
    : m_manager(manager), m_screen(screen)
{
    // Without a screen, as for the user interface, the neutral defaults of user_settings stay.
    if (screen)
    {
        emu_options &options = manager.machine().options();
        m_user.orientation = int(screen->orientation());
        m_user.brightness = options.float_value("brightness");
        m_user.contrast = options.float_value("contrast");
        m_user.gamma = options.float_value("gamma");
    }
}

render_container::item &render_container::add_generic(u8 type, float x0, float y0, float x1, float y1, rgb_t argb)
{
    if (m_free_items.empty())
        m_items.emplace_back();
    else
        m_items.splice(m_items.end(), m_free_items, m_free_items.begin());
    item &result = m_items.back();
    // A recycled item still holds its last texture, flags and width, so it is reset before use.
    result = item{};
    result.type = type;
    result.bounds = {x0, y0, x1, y1};
    // Colour bytes map to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    constexpr float scale = 1.0f / 255.0f;
    result.color = {float(argb.a()) * scale, float(argb.r()) * scale, float(argb.g()) * scale,
                    float(argb.b()) * scale};
    return result;
}

render_container::item &render_container::add_line(float x0, float y0, float x1, float y1, float width, rgb_t argb,
                                                   u32 flags)
{
    item &result = add_generic(CONTAINER_ITEM_LINE, x0, y0, x1, y1, argb);
    result.width = width;
    result.flags = flags;
    return result;
}

render_container::item &render_container::add_quad(float x0, float y0, float x1, float y1, rgb_t argb,
                                                   render_texture *texture, u32 flags)
{
    item &result = add_generic(CONTAINER_ITEM_QUAD, x0, y0, x1, y1, argb);
    result.texture = texture;
    result.flags = flags;
    return result;
}

void render_container::empty() noexcept
{
    // Moves the items without freeing them. References from the add methods must not be used past
    // this point, as later adds reuse the items.
    m_free_items.splice(m_free_items.end(), m_items);
}

bool layout_view::has_visible_screen(screen_device const &screen) const noexcept
{
    return std::find(m_visible_screens.begin(), m_visible_screens.end(), &screen) != m_visible_screens.end();
}

render_target::render_target(render_manager &manager, internal_layout const *layoutfile, u32 flags)
    : m_manager(manager), m_flags(flags)
{
    (void)layoutfile;
    // Until layouts load, every screen gets the view a layout generates for a lone screen.
    running_machine &machine = manager.machine();
    if (!machine.has_config())
        return;
    unsigned index = 0;
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
    {
        // m_curview starts at 0, so the first screen's view is current. A first screen of 4:3 gets
        // the title "Screen 0 Standard (4:3)".
        auto const [px, py] = screen.physical_aspect();
        m_views.push_back(std::make_unique<layout_view>(
            util::string_format("Screen %1$u Standard (%2$u:%3$u)", index, px, py),
            std::vector<screen_device *>{&screen}));
        ++index;
    }
}

int render_target::index() const noexcept
{
    return m_manager.target_index(*this);
}

void render_target::set_view(unsigned viewindex) noexcept
{
    if (viewindex < m_views.size())
        m_curview = viewindex;
}

render_manager::render_manager(running_machine &machine)
    : m_machine(machine), m_ui_container(std::make_unique<render_container>(*this, nullptr))
{
    if (!machine.has_config())
        return;
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
    {
        m_screen_containers.push_back(std::make_unique<render_container>(*this, &screen));
        // The container sits on the heap behind a unique_ptr, so its address stays the same while
        // the vector grows.
        screen.set_container(*m_screen_containers.back());
    }
}

render_manager::~render_manager() = default;

render_texture *render_manager::texture_alloc()
{
    m_textures.push_back(std::make_unique<render_texture>());
    return m_textures.back().get();
}

void render_manager::texture_free(render_texture *texture) noexcept
{
    // Matched by address, so null or a pointer the manager does not own changes nothing.
    auto const it = std::find_if(m_textures.begin(), m_textures.end(),
                                 [texture](auto const &owned) { return owned.get() == texture; });
    if (it != m_textures.end())
        m_textures.erase(it);
}

render_target *render_manager::target_alloc(internal_layout const *layoutfile, u32 flags)
{
    m_targets.push_back(std::make_unique<render_target>(*this, layoutfile, flags));
    relink_targets();
    return m_targets.back().get();
}

void render_manager::target_free(render_target *target) noexcept
{
    auto const it = std::find_if(m_targets.begin(), m_targets.end(),
                                 [target](auto const &owned) { return owned.get() == target; });
    if (it == m_targets.end())
        return;
    m_targets.erase(it);
    // The erased target may still be the m_next of the one before it, so the links are rebuilt at
    // once.
    relink_targets();
}

void render_manager::relink_targets() noexcept
{
    // Rebuilds each link in list order: of three targets, the first points to the second, the
    // second to the third and the third to null.
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        m_targets[i]->m_next = i + 1 < m_targets.size() ? m_targets[i + 1].get() : nullptr;
}

int render_manager::target_index(render_target const &target) const noexcept
{
    for (std::size_t i = 0; i < m_targets.size(); ++i)
    {
        if (m_targets[i].get() == &target)
            return int(i);
    }
    return -1;
}

bool render_manager::is_live(screen_device const &screen) const noexcept
{
    for (auto const &target : m_targets)
    {
        if (target->hidden())
            continue;
        // A target without views has no current view and shows no screen.
        layout_view const *const view = target->current_view();
        if (view && view->has_visible_screen(screen))
            return true;
    }
    return false;
}

float render_manager::max_update_rate() const noexcept
{
    float minimum = 0.0f;
    for (auto const &target : m_targets)
    {
        float const rate = target->max_update_rate();
        // A rate of 0 sets no limit and is skipped: rates of 0, 60 and 50 give 50.
        if (rate != 0.0f && (minimum == 0.0f || rate < minimum))
            minimum = rate;
    }
    return minimum;
}
