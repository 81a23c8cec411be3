// The render targets of every screen by name, the guest and native sizes per screen that
// targets of those styles take, one native "output" target per screen, and the back buffer of
// a window. Targets are held under their name followed by the screen number ("output0"); the
// back buffer as "backbuffer". A rebuild replaces target objects, so passes look targets up by
// name each time they run. A target larger than the context's largest texture is made at
// 0 x 0, which its passes skip.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_TARGETMANAGER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_TARGETMANAGER_H

#include "target.h"

#include "osd/modules/osdrect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class texture_manager;

class target_manager
{
public:
    explicit target_manager(texture_manager &textures) : m_textures(textures) {}
    ~target_manager();
    target_manager(target_manager const &) = delete;
    target_manager &operator=(target_manager const &) = delete;

    bgfx_target *create_target(std::string const &name, bgfx::TextureFormat::Enum format, std::uint16_t width,
                               std::uint16_t height, std::uint32_t style, bool double_buffer, bool filter,
                               std::uint16_t scale, std::uint32_t screen);
    void create_target_if_nonexistent(std::uint32_t screen, std::string const &name, bool double_buffer, bool filter,
                                      std::uint32_t style);
    void destroy_target(std::string const &name, std::uint32_t screen);
    bgfx_target *target(std::uint32_t screen, std::string const &name);
    bgfx_target *create_backbuffer(void *handle, std::uint16_t width, std::uint16_t height);

    void update_screen_count(std::uint32_t count);
    bool update_target_sizes(std::uint32_t screen, std::uint16_t width, std::uint16_t height, std::uint32_t style);
    void rebuild_targets(std::uint32_t screen, std::uint32_t style);

    std::uint16_t width(std::uint32_t style, std::uint32_t screen) const;
    std::uint16_t height(std::uint32_t style, std::uint32_t screen) const;
    std::uint32_t screen_count() const noexcept { return m_screen_count; }

    static constexpr std::uint32_t STYLE_GUEST = 0;
    static constexpr std::uint32_t STYLE_NATIVE = 1;
    static constexpr std::uint32_t STYLE_CUSTOM = 2;

private:
    std::vector<osd_dim> const &dims(std::uint32_t style) const
    {
        return style == STYLE_GUEST ? m_guest_dims : m_native_dims;
    }

    texture_manager &m_textures;
    std::map<std::string, std::unique_ptr<bgfx_target>> m_targets;
    std::vector<osd_dim> m_guest_dims;
    std::vector<osd_dim> m_native_dims;
    std::uint32_t m_screen_count = 0;
    std::set<std::string> m_oversize_warned;
};

#endif
