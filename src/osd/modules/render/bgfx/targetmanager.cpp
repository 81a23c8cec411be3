/*
 * Creates, replaces and resizes render targets, and keeps the texture manager's entries in step
 * with them. A new size enters through update_target_sizes, which stores it and has
 * rebuild_targets destroy and create the targets of that style and screen. A higher screen count
 * adds "output" targets at the stored native size, 0 x 0 until one is set. Pointers handed out
 * earlier die with the target they name, so a rebuild ends them.
 */
#include "targetmanager.h"

#include "texturemanager.h"

#include "lib/osdcore/osdoutput.h"

#include <vector>

target_manager::~target_manager()
{
    // The targets are moved out so that the map is already empty when their destructors release
    // the bgfx objects.
    std::vector<std::unique_ptr<bgfx_target>> targets;
    for (auto &[name, target] : m_targets)
        if (target)
            targets.push_back(std::move(target));
    m_targets.clear();
    targets.clear();
}

bgfx_target *target_manager::create_target(std::string const &name, bgfx::TextureFormat::Enum format,
                                           std::uint16_t width, std::uint16_t height, std::uint32_t style,
                                           bool double_buffer, bool filter, std::uint16_t scale, std::uint32_t screen)
{
    std::string const full_name = name + std::to_string(screen);
    if (m_targets.count(full_name))
        destroy_target(name, screen);
    // The size is compared before it is narrowed: 4096 at scale 20 is 81920, which 16 bits would
    // hold as 16384 and let through.
    std::uint64_t const scaled_width = std::uint64_t(width) * scale, scaled_height = std::uint64_t(height) * scale;
    std::uint32_t const largest = bgfx::getCaps()->limits.maxTextureSize;
    if (scaled_width > largest || scaled_height > largest)
    {
        // insert reports true only the first time a name is added, so repeated rebuilds of an
        // oversize target warn once.
        if (m_oversize_warned.insert(full_name).second)
            osd_printf_warning("Warning: target '%s' for screen %u would be %u x %u, larger than %u; its passes are "
                               "skipped\n",
                               name, screen, std::uint32_t(scaled_width), std::uint32_t(scaled_height), largest);
        // The target is still made and registered, so lookups find it, and its name, format and
        // scale remain for a later rebuild at a size that fits.
        width = height = 0;
    }
    auto target =
        std::make_unique<bgfx_target>(name, format, width, height, style, double_buffer, filter, scale, screen);
    bgfx_target *const result = target.get();
    m_targets[full_name] = std::move(target);
    m_textures.add_provider(full_name, result);
    return result;
}

void target_manager::create_target_if_nonexistent(std::uint32_t screen, std::string const &name, bool double_buffer,
                                                  bool filter, std::uint32_t style)
{
    // dims() would give the native size for the custom style, so a custom target has to come
    // through create_target with its own size.
    if (style == STYLE_CUSTOM || m_targets.count(name + std::to_string(screen)))
        return;
    create_target(name, bgfx::TextureFormat::BGRA8, width(style, screen), height(style, screen), style, double_buffer,
                  filter, 1, screen);
}

void target_manager::destroy_target(std::string const &name, std::uint32_t screen)
{
    std::string const full_name = name + std::to_string(screen);
    // Without a target under this name, just the provider entry is dropped, if there is one.
    auto const found = m_targets.find(full_name);
    // Out of the texture manager first: it must not keep a pointer to a deleted target.
    m_textures.remove_provider(full_name, false);
    if (found != m_targets.end())
        m_targets.erase(found);
}

bgfx_target *target_manager::target(std::uint32_t screen, std::string const &name)
{
    auto const found = m_targets.find(name + std::to_string(screen));
    if (found == m_targets.end() || !found->second)
    {
        osd_printf_verbose("Warning: Attempting to retrieve a nonexistent target '%s' for screen %d\n", name,
                           int(screen));
        return nullptr;
    }
    return found->second.get();
}

// The back buffer is not registered as a provider, since it has no texture to sample. target()
// does not find it either: it appends a screen number and would look for "backbuffer0". Its style
// value equals STYLE_CUSTOM, so rebuilds pass it over.
bgfx_target *target_manager::create_backbuffer(void *handle, std::uint16_t width, std::uint16_t height)
{
    auto target = std::make_unique<bgfx_target>(handle, width, height);
    bgfx_target *const result = target.get();
    // A window has one back buffer: the previous one goes.
    m_targets["backbuffer"] = std::move(target);
    return result;
}

void target_manager::update_screen_count(std::uint32_t count)
{
    while (m_native_dims.size() < count)
        m_native_dims.push_back({0, 0});
    if (count == m_screen_count)
        return;
    std::uint32_t const old_count = m_screen_count;
    m_screen_count = count;
    // Going from 1 screen to 3 makes "output1" and "output2". A lower count runs no step and
    // leaves existing targets and sizes in place, to be found again if the count rises.
    for (std::uint32_t screen = old_count; screen < count; ++screen)
        create_target_if_nonexistent(screen, "output", false, false, STYLE_NATIVE);
}

bool target_manager::update_target_sizes(std::uint32_t screen, std::uint16_t width, std::uint16_t height,
                                         std::uint32_t style)
{
    if (style == STYLE_CUSTOM)
        return false;
    std::vector<osd_dim> &list = style == STYLE_GUEST ? m_guest_dims : m_native_dims;
    // Screens below this one may have no size yet: screen 2 on an empty list adds three 0 x 0
    // entries.
    while (list.size() <= screen)
        list.push_back({0, 0});
    osd_dim const wanted{width, height};
    // An unchanged size must not rebuild, which would discard the targets' contents and end
    // pointers to them.
    if (list[screen] == wanted)
        return false;
    // Stored before the rebuild, which reads the size back through width() and height().
    list[screen] = wanted;
    rebuild_targets(screen, style);
    return true;
}

void target_manager::rebuild_targets(std::uint32_t screen, std::uint32_t style)
{
    if (style == STYLE_CUSTOM)
        return;
    struct saved
    {
        std::string name;
        bgfx::TextureFormat::Enum format;
        bool double_buffer;
        bool filter;
        std::uint16_t scale;
    };
    // The settings are copied first, because destroying and creating targets changes the map being
    // walked, and the names must outlive the targets they came from.
    std::vector<saved> targets;
    for (auto const &[full_name, target] : m_targets)
        if (target && target->style() == style && target->screen_index() == screen)
            targets.push_back(
                {target->name(), target->format(), target->double_buffered(), target->filter(), target->scale()});
    for (saved const &target : targets)
    {
        destroy_target(target.name, screen);
        // The unscaled stored size is used, not the old target's width(), which already includes
        // the scale: 320 at scale 2 gives 640, and feeding 640 back would give 1280.
        create_target(target.name, target.format, width(style, screen), height(style, screen), style,
                      target.double_buffer, target.filter, target.scale, screen);
    }
}

std::uint16_t target_manager::width(std::uint32_t style, std::uint32_t screen) const
{
    std::vector<osd_dim> const &list = dims(style);
    // A screen without a stored size counts as 0, which yields a target without bgfx objects.
    return screen < list.size() ? std::uint16_t(list[screen].width) : 0;
}

std::uint16_t target_manager::height(std::uint32_t style, std::uint32_t screen) const
{
    std::vector<osd_dim> const &list = dims(style);
    return screen < list.size() ? std::uint16_t(list[screen].height) : 0;
}
