// The run-time form of one chain file for one screen: its passes in drawing order, the sliders
// and parameters that feed them and the targets they draw into. Each frame every pass that is
// not suppressed draws in a view of its own (but a last pass that can draw straight into the
// window, which the renderer draws in the window's view), then the parameters advance. The chain owns its
// sliders, parameters and passes; its targets belong to the target manager, which the chain
// asks to destroy them when it ends.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_CHAIN_H
#define ZELK_OSD_MODULES_RENDER_BGFX_CHAIN_H

#include "chainentry.h"
#include "chainmanager.h"

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class bgfx_effect;
class bgfx_parameter;
class bgfx_slider;
class bgfx_target;
class osd_window;
class running_machine;
class target_manager;
class texture_manager;
struct render_primitive;

class bgfx_chain
{
public:
    bgfx_chain(std::string name, std::string author, bool transform, target_manager &targets,
               std::vector<std::unique_ptr<bgfx_slider>> sliders, std::vector<std::unique_ptr<bgfx_parameter>> params,
               std::vector<std::unique_ptr<bgfx_chain_entry>> entries, std::vector<bgfx_target *> target_list,
               std::uint32_t screen_index);
    ~bgfx_chain();
    bgfx_chain(bgfx_chain const &) = delete;
    bgfx_chain &operator=(bgfx_chain const &) = delete;

    void process(chain_manager::screen_prim &prim, int view, int screen, texture_manager &textures, osd_window &window,
                 std::uint64_t blend = 0);
    std::uint32_t applicable_passes();
    // The views the last process used: its applicable passes but the one left for the window.
    std::uint32_t view_count();
    // The last pass of the last process, when it draws into the window's view in place of the
    // "output" target the renderer would copy there; false when no pass was left for it.
    bool submit_window_pass(int view, render_primitive &prim, texture_manager &textures,
                            bgfx::TransientVertexBuffer *buffer);
    void repopulate_targets();
    void insert_effect(std::uint32_t index, bgfx_effect *effect, std::string const &name, std::string const &source,
                       chain_manager &chains);

    // Rotation type of a render target orientation (flip x 1, flip y 2, swap xy 4).
    static std::uint32_t rotation_type(int orientation);
    // An exit asked for (still waiting for the main loop, or scheduled): chains and frames stop
    // between their passes.
    static bool exit_asked(running_machine const &machine);

    std::string const &name() const noexcept { return m_name; }
    std::string const &author() const noexcept { return m_author; }
    bool transform() const noexcept { return m_transform; }
    std::vector<std::unique_ptr<bgfx_slider>> const &sliders() const noexcept { return m_sliders; }
    std::vector<std::unique_ptr<bgfx_parameter>> const &parameters() const noexcept { return m_params; }
    std::vector<std::unique_ptr<bgfx_chain_entry>> const &entries() const noexcept { return m_entries; }
    std::vector<std::string> const &target_names() const noexcept { return m_target_names; }
    std::vector<bgfx_target *> const &target_list() const noexcept { return m_target_list; }
    std::uint32_t screen_index() const noexcept { return m_screen_index; }
    bool has_converter() const noexcept { return m_converter != nullptr; }
    // The conversion effect inserted for the screen's texture format, or null.
    bgfx_effect *converter() const noexcept { return m_converter; }
    bool has_adjuster() const noexcept { return m_has_adjuster; }
    void set_converter(bgfx_effect *effect) noexcept { m_converter = effect; }
    void set_has_adjuster(bool value) noexcept { m_has_adjuster = value; }

private:
    // The last applicable pass when it may draw into the window: it draws into "output" (a
    // target of some size) without reading it, no pass reads "output", the screen is unblended.
    bgfx_chain_entry *choose_window_pass(int screen);

    std::string m_name;
    std::string m_author;
    bool m_transform;
    target_manager &m_targets;
    std::vector<std::unique_ptr<bgfx_slider>> m_sliders;
    std::vector<std::unique_ptr<bgfx_parameter>> m_params;
    std::vector<std::unique_ptr<bgfx_chain_entry>> m_entries;
    std::vector<bgfx_target *> m_target_list;
    std::vector<std::string> m_target_names;
    std::map<std::string, bgfx_target *> m_target_map;
    std::uint32_t m_screen_index;
    bgfx_effect *m_converter = nullptr;
    bool m_has_adjuster = false;
    bgfx_chain_entry::frame_values m_values;
    bgfx_chain_entry *m_window_pass = nullptr;
};

#endif
