// The named textures and targets that passes sample, and the textures made from the render
// system's own textures. Emulated textures are keyed by the render texture's unique id and
// uploaded only when its sequence number changes; a texture whose id moved keeps its bgfx
// texture when its size did not change. The manager owns every named provider that is not a
// target (targets belong to the target manager) and the bgfx textures of emulated entries. A
// provider replaced under its name stays alive until the manager ends: nothing may still
// draw from it, and nothing leaks.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_TEXTUREMANAGER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_TEXTUREMANAGER_H

#include "texture.h"

#include "lib/util/palette.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class texture_manager
{
public:
    struct sequenced_handle
    {
        bgfx::TextureHandle handle;
        std::uint32_t seqid;
        std::uint32_t width;
        std::uint32_t height;
    };

    texture_manager() = default;
    ~texture_manager();
    texture_manager(texture_manager const &) = delete;
    texture_manager &operator=(texture_manager const &) = delete;

    bgfx_texture *create_texture(std::string const &name, bgfx::TextureFormat::Enum format, std::uint32_t width,
                                 std::uint32_t height, void const *data = nullptr,
                                 std::uint32_t flags = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP);
    // Registered as texture_name followed by the screen number; null after
    // "Unable to load PNG '%s' from path '%s'\n".
    bgfx_texture *create_png_texture(std::string const &path, std::string const &file_name,
                                     std::string const &texture_name, std::uint32_t flags, std::uint32_t screen);
    void add_provider(std::string const &name, bgfx_texture_handle_provider *provider);
    void remove_provider(std::string const &name, bool delete_provider = false);

    // A BGRA texture of width x height: every format is converted (palette included), since
    // what samples these textures reads colours.
    bgfx::TextureHandle create_or_update_zelk_texture(std::uint32_t format, int width, int height, int rowpixels,
                                                      rgb_t const *palette, void const *base, std::uint32_t seqid,
                                                      std::uint32_t flags, std::uint64_t key, std::uint64_t old_key,
                                                      std::uint32_t palette_length = 0xffffffff);

    bgfx::TextureHandle handle(std::string const &name) const;
    bgfx_texture_handle_provider *provider(std::string const &name) const;

    // For tests: the emulated entry of a key, or null.
    sequenced_handle const *zelk_texture(std::uint64_t key) const;

private:
    // Keeps a provider that leaves the map without being deleted, unless it is a target.
    void retire(bgfx_texture_handle_provider *provider);
    void update_zelk_texture(bgfx::TextureHandle handle, std::uint32_t format, int width, int height, int rowpixels,
                             rgb_t const *palette, void const *base, std::uint32_t palette_length);

    std::map<std::string, bgfx_texture_handle_provider *> m_textures;
    std::vector<std::unique_ptr<bgfx_texture_handle_provider>> m_retired;
    std::map<std::uint64_t, sequenced_handle> m_zelk_textures;
};

#endif
