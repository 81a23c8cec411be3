/*
 * Binds one texture to one sampler of an effect, and lets a slider choose which texture that is.
 * The slider's callback runs texture_changed, which replaces m_texture; bind looks the texture up
 * by that name each time, so a change takes effect at the next bind. The callback points at this
 * object and the menu item is built on its slider, so neither may be used once the pair is gone.
 */
#include "inputpair.h"

#include "chainmanager.h"
#include "effect.h"
#include "osd/modules/render/renderer.h"
#include "texturemanager.h"
#include "uniform.h"

#include "lib/util/strformat.h"

#include <algorithm>

bgfx_input_pair::bgfx_input_pair(int index, std::string sampler, std::string texture,
                                 std::vector<std::string> available_textures, std::string selection,
                                 chain_manager &chains, std::uint32_t screen_index, std::uint32_t sampler_flags)
    : m_index(index), m_sampler(std::move(sampler)), m_texture(std::move(texture)),
      m_available_textures(std::move(available_textures)), m_selection(std::move(selection)), m_chains(chains),
      m_sampler_flags(sampler_flags)
{
    if (m_available_textures.empty())
        return;
    auto const found = std::find(m_available_textures.begin(), m_available_textures.end(), m_texture);
    // Has to be set before the slider is made, since create_selection_slider copies it as the
    // default value.
    m_current_texture = std::int32_t(found - m_available_textures.begin());
    create_selection_slider(screen_index);
}

bgfx_input_pair::~bgfx_input_pair() = default;

void bgfx_input_pair::bind(bgfx_effect *effect, std::int32_t screen) const
{
    if (!effect)
        return;
    bgfx_uniform *const sampler = effect->uniform(m_sampler);
    if (!sampler)
        return;
    // Textures are looked up per screen: "bloom" on screen 1 becomes "bloom1".
    std::string const name = m_texture + std::to_string(screen);
    texture_manager &textures = m_chains.textures();
    bgfx_texture_handle_provider *const provider = textures.provider(name);
    if (!provider)
        return;
    float const rowpixels = float(provider->rowpixels()), height = float(provider->height());
    // Both size uniforms are optional and numbered like the input, so input 1 fills u_tex_size1
    // and u_inv_tex_size1. With 512 row pixels and a height of 256 they get 512, 256 and
    // 0.001953125, 0.00390625.
    if (bgfx_uniform *const size = effect->uniform("u_tex_size" + std::to_string(m_index)))
    {
        float const values[2] = {rowpixels, height};
        size->set(values, sizeof(values));
    }
    if (bgfx_uniform *const size = effect->uniform("u_inv_tex_size" + std::to_string(m_index)))
    {
        float const values[2] = {1.0f / rowpixels, 1.0f / height};
        size->set(values, sizeof(values));
    }
    bgfx::setTexture(std::uint8_t(m_index), sampler->handle(), textures.handle(name), m_sampler_flags);
}

// Called with slider_no_change it only reports the selection. Another value also marks the sliders
// dirty, even one out of range that leaves the selection alone.
std::int32_t bgfx_input_pair::texture_changed(std::int32_t, std::string *text, std::int32_t newval)
{
    if (newval != slider_no_change)
    {
        // The slider keeps values in range; a value from elsewhere must not index past the list.
        if (newval >= 0 && std::size_t(newval) < m_available_textures.size())
        {
            m_current_texture = newval;
            m_texture = m_available_textures[std::size_t(newval)];
        }
        m_chains.slider_notifier().set_sliders_dirty();
    }
    if (text)
    {
        // Shows the file name without folder and last extension: "luts/crt.v2.png" gives "crt.v2".
        // A name with no dot gives an empty text.
        std::size_t const slash = m_texture.rfind('/');
        std::string const file = slash == std::string::npos ? m_texture : m_texture.substr(slash + 1);
        std::size_t const dot = file.rfind('.');
        *text = dot == std::string::npos ? std::string() : file.substr(0, dot);
    }
    return m_current_texture;
}

void bgfx_input_pair::create_selection_slider(std::uint32_t screen_index)
{
    std::string const description =
        util::string_format("Window %u, Screen %u %s", m_chains.window_index(), screen_index, m_selection);
    m_selection_slider = std::make_unique<slider_state>();
    m_selection_slider->description = description;
    m_selection_slider->min_value = 0;
    m_selection_slider->default_value = m_current_texture;
    m_selection_slider->max_value = std::int32_t(m_available_textures.size()) - 1;
    m_selection_slider->step = 1;
    std::int32_t const screen = std::int32_t(screen_index);
    // Holding this works because the pair owns the slider and cannot be copied or moved to another
    // address.
    m_selection_slider->update = [this, screen](std::string *text, std::int32_t newval)
    { return texture_changed(screen, text, newval); };
    m_selection_item = ui::menu_item(description, "", 0, m_selection_slider.get(), ui::menu_item_type::slider);
}

bool bgfx_input_pair::needs_sliders() const
{
    // A list of one texture still gets a slider in the constructor, but it offers no choice and so
    // is not listed.
    return m_chains.screen_count() > 0 && m_available_textures.size() > 1;
}

std::vector<ui::menu_item> bgfx_input_pair::get_slider_list() const
{
    std::vector<ui::menu_item> items;
    if (needs_sliders())
        items.push_back(m_selection_item);
    return items;
}
