// The post-processing of one window: which chain each screen uses (the "bgfx_screen_chains"
// option, a selection slider per screen, the system's configuration file), the chain files
// found below "bgfx_path"/chains, each screen's bitmap and palette as textures, the chains run
// once a frame, and the chain entries of the slider menu. Chain names come only from the list
// of found files, so no name from an option or a configuration file builds a path.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_CHAINMANAGER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_CHAINMANAGER_H

#include "lib/osdcore/menuitem.h"
#include "lib/osdcore/sliderstate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class bgfx_chain;
class bgfx_effect;
class bgfx_texture;
class effect_manager;
class osd_options;
class osd_window;
struct render_primitive;
class running_machine;
class slider_dirty_notifier;
class target_manager;
class texture_manager;

namespace bgfx
{
struct TransientVertexBuffer;
}

namespace util::xml
{
class data_node;
}

class chain_desc
{
public:
    chain_desc(std::string name, std::string path) : m_name(std::move(name)), m_path(std::move(path)) {}
    std::string m_name;
    std::string m_path;
};

class chain_manager
{
public:
    class screen_prim
    {
    public:
        screen_prim() = default;
        explicit screen_prim(render_primitive *prim);

        render_primitive *m_prim = nullptr;
        std::uint16_t m_screen_width = 0;
        std::uint16_t m_screen_height = 0;
        std::uint16_t m_quad_width = 0;
        std::uint16_t m_quad_height = 0;
        float m_tex_width = 0.0f;
        float m_tex_height = 0.0f;
        std::uint32_t m_rowpixels = 0;
        std::uint32_t m_palette_length = 0;
        std::uint32_t m_flags = 0;
    };

    chain_manager(running_machine &machine, osd_options &options, texture_manager &textures, target_manager &targets,
                  effect_manager &effects, std::uint32_t window_index, slider_dirty_notifier &slider_notifier);
    ~chain_manager();
    chain_manager(chain_manager const &) = delete;
    chain_manager &operator=(chain_manager const &) = delete;

    std::uint32_t update_screen_textures(std::uint32_t view, render_primitive *starting_prim, osd_window &window);
    std::uint32_t process_screen_chains(std::uint32_t view, osd_window &window);

    bgfx_chain *screen_chain(std::uint32_t screen);
    bool has_applicable_chain(std::uint32_t screen);
    // The screen chain's last pass drawn into the window's view over the primitive, when its
    // last process left it for the window; false otherwise (the renderer copies "output").
    bool submit_window_pass(int view, render_primitive &prim, std::uint32_t screen,
                            bgfx::TransientVertexBuffer *buffer);
    bool needs_sliders();
    std::vector<ui::menu_item> get_slider_list();
    std::int32_t slider_changed(int screen, std::string *text, std::int32_t newval);

    void load_config(util::xml::data_node const &windownode);
    void save_config(util::xml::data_node &parentnode);

    running_machine &machine() const noexcept { return m_machine; }
    osd_options &options() const noexcept { return m_options; }
    texture_manager &textures() const noexcept { return m_textures; }
    target_manager &targets() const noexcept { return m_targets; }
    effect_manager &effects() const noexcept { return m_effects; }
    std::uint32_t window_index() const noexcept { return m_window_index; }
    std::uint32_t screen_count() const noexcept { return m_screen_count; }
    slider_dirty_notifier &slider_notifier() const noexcept { return m_slider_notifier; }

    // For tests and the configuration.
    std::vector<chain_desc> const &available_chains() const noexcept { return m_available_chains; }
    std::vector<std::int32_t> const &current_chain() const noexcept { return m_current_chain; }
    std::vector<std::string> const &chain_names() const noexcept { return m_chain_names; }
    std::vector<screen_prim> const &screen_prims() const noexcept { return m_screen_prims; }
    std::vector<std::string> split_option_string(std::string const &chain_str) const;
    bgfx_chain *load_chain(std::string name, std::uint32_t screen);
    // The view ids a frame has: bgfx's are 16-bit.
    static constexpr std::uint32_t FRAME_VIEWS = 65536;
    // The view ids a frame has left for a chain on this screen: those that every window's
    // user-interface and recording views and the chains of the other screens (of every window)
    // do not take, less the conversion and adjustment passes the chain may have inserted.
    std::uint32_t views_left(std::uint32_t screen) const;
    void update_screen_count(std::uint32_t screen_count);
    std::uint32_t count_screens(render_primitive *prim);

private:
    void refresh_available_chains();
    void find_available_chains(std::string const &root, std::string const &path);
    void destroy_unloaded_chains();
    void parse_chain_selections(std::string const &chain_str);
    void init_texture_converters();
    void load_chains();
    void reload_chains();
    void destroy_chains();
    void create_selection_slider(std::uint32_t screen_index);
    std::uint32_t process_screen_quad(std::uint32_t view, std::uint32_t screen, screen_prim &prim, osd_window &window);
    std::vector<std::vector<float>> slider_settings();
    void restore_slider_settings(std::int32_t skip, std::vector<std::vector<float>> const &settings);
    void grow_screen_lists(std::size_t count);

    running_machine &m_machine;
    osd_options &m_options;
    texture_manager &m_textures;
    target_manager &m_targets;
    effect_manager &m_effects;
    std::uint32_t m_window_index;
    slider_dirty_notifier &m_slider_notifier;
    std::uint32_t m_screen_count = 0;
    std::vector<chain_desc> m_available_chains;
    std::vector<std::unique_ptr<bgfx_chain>> m_screen_chains;
    std::vector<std::string> m_chain_names;
    std::vector<ui::menu_item> m_selection_sliders;
    std::vector<std::unique_ptr<slider_state>> m_core_sliders;
    std::vector<std::int32_t> m_current_chain;
    std::vector<bgfx_texture *> m_screen_textures;
    std::vector<bgfx_texture *> m_screen_palettes;
    std::vector<bgfx_effect *> m_converters;
    bgfx_effect *m_adjuster = nullptr;
    std::vector<screen_prim> m_screen_prims;
    std::vector<std::uint8_t> m_palette_temp;
};

#endif
