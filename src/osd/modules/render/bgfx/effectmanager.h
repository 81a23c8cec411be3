// Effects by name, loaded from their files on first use and kept for the renderer's life.
// A failed load caches nothing, so a later request reads the file again.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_EFFECTMANAGER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_EFFECTMANAGER_H

#include <map>
#include <memory>
#include <string>

class bgfx_effect;
class osd_options;
class shader_manager;

class effect_manager
{
public:
    explicit effect_manager(shader_manager &shaders);
    ~effect_manager();
    effect_manager(effect_manager const &) = delete;
    effect_manager &operator=(effect_manager const &) = delete;

    bgfx_effect *get_or_load_effect(osd_options &options, std::string const &name);
    bgfx_effect *load_effect(osd_options &options, std::string const &name);
    // The file and both shader binaries, without making anything in bgfx.
    static bool validate_effect(osd_options &options, std::string const &name);

private:
    shader_manager &m_shaders;
    std::map<std::string, std::unique_ptr<bgfx_effect>> m_effects;
};

#endif
