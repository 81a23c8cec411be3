// One pass of a chain: a full-screen quad drawn through an effect into a target of the screen
// (or, for a name that is no target of the screen, into the window's back buffer), after its
// inputs, automatic uniforms and entry uniforms are set. A chain's last pass may instead draw
// the screen's quad straight into the window's view, where the renderer would have copied its
// "output" target. A pass owns its inputs, entry
// uniforms, suppressors, clear state and the uniform objects made for an inserted pass; the
// effect belongs to the effect manager.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_CHAINENTRY_H
#define ZELK_OSD_MODULES_RENDER_BGFX_CHAINENTRY_H

#include "chainmanager.h"

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class bgfx_effect;
class bgfx_entry_uniform;
class bgfx_input_pair;
class bgfx_suppressor;
class bgfx_texture_handle_provider;
class bgfx_uniform;
class clear_state;
class target_manager;
class texture_manager;
struct render_primitive;

class bgfx_chain_entry
{
public:
    // What a frame of the chain hands each of its passes.
    struct frame_values
    {
        std::uint16_t screen_count = 0;
        std::uint16_t screen_width = 0;
        std::uint16_t screen_height = 0;
        float scale_x = 1.0f;
        float scale_y = 1.0f;
        float offset_x = 0.0f;
        float offset_y = 0.0f;
        std::uint32_t rotation_type = 0;
        bool swap_xy = false;
        std::uint64_t blend = 0;
        std::int32_t screen = 0;
    };

    bgfx_chain_entry(std::string name, bgfx_effect *effect, std::unique_ptr<clear_state> clear,
                     std::vector<std::unique_ptr<bgfx_suppressor>> suppressors,
                     std::vector<std::unique_ptr<bgfx_input_pair>> inputs,
                     std::vector<std::unique_ptr<bgfx_entry_uniform>> uniforms, target_manager &targets,
                     std::string output, bool apply_tint);
    ~bgfx_chain_entry();
    bgfx_chain_entry(bgfx_chain_entry const &) = delete;
    bgfx_chain_entry &operator=(bgfx_chain_entry const &) = delete;

    void submit(int view, chain_manager::screen_prim &prim, texture_manager &textures, std::uint16_t screen_count,
                std::uint16_t screen_width, std::uint16_t screen_height, float scale_x, float scale_y, float offset_x,
                float offset_y, std::uint32_t rotation_type, bool swap_xy, std::uint64_t blend, std::int32_t screen);
    // The pass drawn into the window's view over the screen primitive's bounds, its texture
    // coordinates mapped as the copy of its target would have sampled it; false when the
    // vertices are missing.
    bool submit_into_window(int view, render_primitive &prim, texture_manager &textures, frame_values const &values,
                            bgfx::TransientVertexBuffer *buffer);
    // Whether the pass covers its target's colour without reading it: no blending, or one and zero
    // added.
    bool writes_opaque() const;
    bool skip();
    bool setup_view(texture_manager &textures, int view, std::uint16_t screen_width, std::uint16_t screen_height,
                    std::int32_t screen);
    void put_screen_buffer(std::uint16_t screen_width, std::uint16_t screen_height, std::uint32_t color,
                           bgfx::TransientVertexBuffer *buffer) const;

    // Takes the uniform objects an inserted pass binds.
    void own_uniforms(std::vector<std::unique_ptr<bgfx_uniform>> uniforms);

    std::string const &name() const noexcept { return m_name; }
    std::vector<std::unique_ptr<bgfx_input_pair>> const &inputs() const noexcept { return m_inputs; }
    std::vector<std::unique_ptr<bgfx_entry_uniform>> const &uniforms() const noexcept { return m_uniforms; }
    std::vector<std::unique_ptr<bgfx_suppressor>> const &suppressors() const noexcept { return m_suppressors; }
    std::string const &output() const noexcept { return m_output; }
    bgfx_effect *effect() const noexcept { return m_effect; }
    clear_state const *clear() const noexcept { return m_clear.get(); }
    bool apply_tint() const noexcept { return m_apply_tint; }

    // The tint colour of a primitive colour (a, r, g, b in 0..1) as 0xAABBGGRR.
    static std::uint32_t tint_color(float a, float r, float g, float b);

private:
    // Source and destination factors one and zero for colour and alpha.
    static constexpr std::uint64_t OPAQUE_FACTORS = 0x0000000001212000;

    // The vertex colour: the primitive's tint for a pass that applies it, else white.
    std::uint32_t tint(chain_manager::screen_prim const &prim) const;
    // Inputs, uniforms and the draw itself, into whatever the view draws to.
    void draw(int view, chain_manager::screen_prim &prim, texture_manager &textures, frame_values const &values,
              bgfx::TransientVertexBuffer *buffer);
    // The projection's right edge: the first input's width over its row pixels.
    float right_edge(texture_manager &textures, std::int32_t screen) const;
    void setup_auto_uniforms(chain_manager::screen_prim &prim, texture_manager &textures, std::uint16_t screen_count,
                             std::uint16_t screen_width, std::uint16_t screen_height, float scale_x, float scale_y,
                             float offset_x, float offset_y, std::uint32_t rotation_type, bool swap_xy,
                             std::int32_t screen);
    void set_uniform(char const *name, float x) const;
    void set_uniform(char const *name, float x, float y) const;
    // The first input's texture for the screen, or null.
    bgfx_texture_handle_provider *first_input_provider(texture_manager &textures, std::int32_t screen) const;

    std::string m_name;
    bgfx_effect *m_effect;
    std::unique_ptr<clear_state> m_clear;
    std::vector<std::unique_ptr<bgfx_suppressor>> m_suppressors;
    std::vector<std::unique_ptr<bgfx_input_pair>> m_inputs;
    std::vector<std::unique_ptr<bgfx_entry_uniform>> m_uniforms;
    std::vector<std::unique_ptr<bgfx_uniform>> m_owned_uniforms;
    target_manager &m_targets;
    std::string m_output;
    bool m_apply_tint;
};

#endif
