// One texture or render target bound to one sampler of a pass's effect, optionally with a
// user slider that selects among several textures. The sampler flags are the input's own when
// its chain gave them, else all ones (the texture's own filtering and wrapping).
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_INPUTPAIR_H
#define ZELK_OSD_MODULES_RENDER_BGFX_INPUTPAIR_H

#include "lib/osdcore/menuitem.h"
#include "lib/osdcore/sliderstate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class bgfx_effect;
class chain_manager;

class bgfx_input_pair
{
public:
    bgfx_input_pair(int index, std::string sampler, std::string texture, std::vector<std::string> available_textures,
                    std::string selection, chain_manager &chains, std::uint32_t screen_index,
                    std::uint32_t sampler_flags = 0xffffffff);
    ~bgfx_input_pair();
    bgfx_input_pair(bgfx_input_pair const &) = delete;
    bgfx_input_pair &operator=(bgfx_input_pair const &) = delete;

    void bind(bgfx_effect *effect, std::int32_t screen) const;
    std::int32_t texture_changed(std::int32_t screen, std::string *text, std::int32_t newval);

    bool needs_sliders() const;
    std::vector<ui::menu_item> get_slider_list() const;

    std::string const &sampler() const noexcept { return m_sampler; }
    std::string const &texture() const noexcept { return m_texture; }
    std::vector<std::string> const &available_textures() const noexcept { return m_available_textures; }
    std::int32_t current_texture() const noexcept { return m_current_texture; }
    slider_state *selection_slider() const noexcept { return m_selection_slider.get(); }
    std::uint32_t sampler_flags() const noexcept { return m_sampler_flags; }

private:
    void create_selection_slider(std::uint32_t screen_index);

    int m_index;
    std::string m_sampler;
    std::string m_texture;
    std::vector<std::string> m_available_textures;
    std::string m_selection;
    chain_manager &m_chains;
    std::uint32_t m_sampler_flags;
    std::int32_t m_current_texture = 0;
    ui::menu_item m_selection_item;
    std::unique_ptr<slider_state> m_selection_slider;
};

#endif
