// Shader binaries of the bgfx renderer in use, from "bgfx_path"/shaders/<renderer folder>/,
// loaded and cached by name. Only valid shaders are cached, so a missing one is tried again.
// A name from an effect file that would leave the shaders folder is refused.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_SHADERMANAGER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_SHADERMANAGER_H

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <map>
#include <string>

class osd_options;

class shader_manager
{
public:
    shader_manager() = default;
    ~shader_manager();
    shader_manager(shader_manager const &) = delete;
    shader_manager &operator=(shader_manager const &) = delete;

    bgfx::ShaderHandle get_or_load_shader(osd_options &options, std::string const &name);
    static bgfx::ShaderHandle load_shader(osd_options &options, std::string const &name);
    static bool is_shader_present(osd_options &options, std::string const &name);
    // The folder of the shaders, up to its final "/"; emu_fatalerror "Unknown BGFX renderer
    // type %d" for a renderer without one.
    static std::string make_path_string(osd_options &options, std::string const &name);
    // The renderer folder of a renderer type, or null.
    static char const *renderer_folder(bgfx::RendererType::Enum type);
    static bgfx::Memory const *load_mem(std::string const &path);

private:
    // Refuses (with its error line) a name that leaves the shaders folder.
    static bool acceptable(std::string const &name);

    std::map<std::string, bgfx::ShaderHandle> m_shaders;
};

#endif
