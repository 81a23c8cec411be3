/*
 * Draws one pass of a chain as a quad of two triangles. submit points a view at the pass's output
 * target, fills a unit quad and draws it, while submit_into_window puts the same pass on a
 * primitive's rectangle in a view the caller has set up. Both end in draw, which binds inputs,
 * vertices and uniforms before the effect is submitted, since bgfx applies that state to the next
 * draw call. right_edge ties the two paths together: it crops row padding through the projection
 * in the first and through the texture coordinates in the second.
 */
#include "chainentry.h"

#include "clear.h"
#include "effect.h"
#include "entryuniform.h"
#include "inputpair.h"
#include "suppressor.h"
#include "targetmanager.h"
#include "texturemanager.h"
#include "uniform.h"
#include "vertex.h"

#include "osd/modules/render/bgfxgl/bx.h"

#include "emu/render/renderprim.h"

#include <algorithm>
#include <cmath>

bgfx_chain_entry::bgfx_chain_entry(std::string name, bgfx_effect *effect, std::unique_ptr<clear_state> clear,
                                   std::vector<std::unique_ptr<bgfx_suppressor>> suppressors,
                                   std::vector<std::unique_ptr<bgfx_input_pair>> inputs,
                                   std::vector<std::unique_ptr<bgfx_entry_uniform>> uniforms, target_manager &targets,
                                   std::string output, bool apply_tint)
    : m_name(std::move(name)), m_effect(effect), m_clear(std::move(clear)), m_suppressors(std::move(suppressors)),
      m_inputs(std::move(inputs)), m_uniforms(std::move(uniforms)), m_targets(targets), m_output(std::move(output)),
      m_apply_tint(apply_tint)
{
}

// Defined here, where the types held by unique_ptr are complete, as their deletion requires.
bgfx_chain_entry::~bgfx_chain_entry() = default;

// Keeps alive the uniforms that the entries in m_uniforms point to. It appends, so uniforms given
// earlier stay.
void bgfx_chain_entry::own_uniforms(std::vector<std::unique_ptr<bgfx_uniform>> uniforms)
{
    for (auto &uniform : uniforms)
        m_owned_uniforms.push_back(std::move(uniform));
}

// Packs the channels as 0xAABBGGRR, with red in the lowest byte. Halves round away from zero: a =
// 1, r = 1, g = 0.5, b = 0 become 255, 255, 128 and 0, so 0xff0080ff. Channels belong in 0 to 1,
// because the mask wraps instead of clamping: 1.5 gives 383 and ends as 127.
std::uint32_t bgfx_chain_entry::tint_color(float a, float r, float g, float b)
{
    auto const channel = [](float value)
    { return std::uint32_t(std::int64_t(std::lround(double(value) * 255.0))) & 0xff; };
    return channel(a) << 24 | channel(b) << 16 | channel(g) << 8 | channel(r);
}

void bgfx_chain_entry::submit(int view, chain_manager::screen_prim &prim, texture_manager &textures,
                              std::uint16_t screen_count, std::uint16_t screen_width, std::uint16_t screen_height,
                              float scale_x, float scale_y, float offset_x, float offset_y, std::uint32_t rotation_type,
                              bool swap_xy, std::uint64_t blend, std::int32_t screen)
{
    // A target of zero width ends the pass here, with nothing drawn and no page flip.
    if (!setup_view(textures, view, screen_width, screen_height, screen))
        return;
    frame_values const values{screen_count, screen_width,  screen_height, scale_x, scale_y, offset_x,
                              offset_y,     rotation_type, swap_xy,       blend,   screen};
    bgfx::TransientVertexBuffer buffer;
    put_screen_buffer(prim.m_screen_width, prim.m_screen_height, tint(prim), &buffer);
    draw(view, prim, textures, values, &buffer);
    // The flip comes after the draw, because setup_view has already given the view the handle that
    // target() returned before it.
    if (bgfx_target *const output = m_targets.target(std::uint32_t(screen), m_output))
        output->page_flip();
}

bool bgfx_chain_entry::submit_into_window(int view, render_primitive &prim, texture_manager &textures,
                                          frame_values const &values, bgfx::TransientVertexBuffer *buffer)
{
    // The caller allocates the buffer. With no memory or room for fewer than six vertices nothing
    // is drawn, and the caller learns it from the false.
    if (!buffer->data || buffer->size < 6 * sizeof(ScreenVertex))
        return false;
    chain_manager::screen_prim screen_prim(&prim);
    // Where the copy reads the target at (u, v), the pass quad had (u x right edge, v).
    float const right = right_edge(textures, values.screen);
    std::uint32_t const color = tint(screen_prim);
    render_bounds const &b = prim.bounds;
    render_quad_texuv const &uv = prim.texcoords;
    auto const corner = [&](float x, float y, render_texuv const &at)
    { return ScreenVertex{x, y, 0.0f, color, at.u * right, at.v}; };
    // Same corner order as put_screen_buffer: top left, top right, bottom right, then bottom
    // right, bottom left, top left. Positions are the primitive's own bounds, not the unit square.
    ScreenVertex const corners[6] = {corner(b.x0, b.y0, uv.tl), corner(b.x1, b.y0, uv.tr), corner(b.x1, b.y1, uv.br),
                                     corner(b.x1, b.y1, uv.br), corner(b.x0, b.y1, uv.bl), corner(b.x0, b.y0, uv.tl)};
    std::copy(std::begin(corners), std::end(corners), reinterpret_cast<ScreenVertex *>(buffer->data));
    draw(view, screen_prim, textures, values, buffer);
    return true;
}

// True when the pass replaces the colour beneath it. Either no blend factors are set, or they are
// OPAQUE_FACTORS with the equation bits at zero, which is bgfx's plain add. Red, green and blue
// must all be written; alpha is not asked for. Without an effect the answer is false.
bool bgfx_chain_entry::writes_opaque() const
{
    if (!m_effect)
        return false;
    std::uint64_t const state = m_effect->get_state();
    std::uint64_t const factors = state & BGFX_STATE_BLEND_MASK;
    std::uint64_t const colour = BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_G | BGFX_STATE_WRITE_B;
    return (factors == 0 || (factors == OPAQUE_FACTORS && !(state & BGFX_STATE_BLEND_EQUATION_MASK))) &&
           (state & colour) == colour;
}

std::uint32_t bgfx_chain_entry::tint(chain_manager::screen_prim const &prim) const
{
    // All ones is opaque white, used when the pass takes no tint or there is no primitive to take
    // one from.
    if (!m_apply_tint || !prim.m_prim)
        return 0xffffffff;
    render_color const &color = prim.m_prim->color;
    return tint_color(color.a, color.r, color.g, color.b);
}

void bgfx_chain_entry::draw(int view, chain_manager::screen_prim &prim, texture_manager &textures,
                            frame_values const &values, bgfx::TransientVertexBuffer *buffer)
{
    for (auto const &input : m_inputs)
        input->bind(m_effect, values.screen);
    bgfx::setVertexBuffer(0, buffer);
    setup_auto_uniforms(prim, textures, values.screen_count, values.screen_width, values.screen_height, values.scale_x,
                        values.scale_y, values.offset_x, values.offset_y, values.rotation_type, values.swap_xy,
                        values.screen);
    // These follow the automatic uniforms, so where a chain names the same uniform its own value
    // is set last. "s_tex" is left out of this loop.
    for (auto const &uniform : m_uniforms)
        if (uniform->name() != "s_tex")
            uniform->bind();
    if (m_effect)
        m_effect->submit(view, values.blend);
}

// The share of a source row that holds picture. A texture 320 wide with 352 rowpixels gives about
// 0.909, so the 32 padding pixels fall outside the view; a target read at u = 0.5 then corresponds
// to u = 0.4545 in the pass's input. Without a provider, or with zero rowpixels, the whole width
// counts.
float bgfx_chain_entry::right_edge(texture_manager &textures, std::int32_t screen) const
{
    if (bgfx_texture_handle_provider *const provider = first_input_provider(textures, screen))
        if (provider->rowpixels())
            return float(provider->width()) / float(provider->rowpixels());
    return 1.0f;
}

bgfx_texture_handle_provider *bgfx_chain_entry::first_input_provider(texture_manager &textures,
                                                                     std::int32_t screen) const
{
    if (m_inputs.empty())
        return nullptr;
    // Providers are filed under the name followed by the screen index, so "screen" on screen 0 is
    // looked up as "screen0".
    return textures.provider(m_inputs[0]->texture() + std::to_string(screen));
}

bool bgfx_chain_entry::setup_view(texture_manager &textures, int view, std::uint16_t screen_width,
                                  std::uint16_t screen_height, std::int32_t screen)
{
    // An invalid handle means the back buffer to bgfx. It stays so when the pass has no such
    // target, and the view then takes the screen size.
    bgfx::FrameBufferHandle handle = BGFX_INVALID_HANDLE;
    std::uint16_t width = screen_width, height = screen_height;
    if (bgfx_target *const output = m_targets.target(std::uint32_t(screen), m_output))
    {
        if (output->width() == 0)
            return false;
        handle = output->target();
        width = output->width();
        height = output->height();
    }
    bgfx::setViewFrameBuffer(bgfx::ViewId(view), handle);
    bgfx::setViewRect(bgfx::ViewId(view), 0, 0, width, height);

    float projection[16];
    // Top is 0 and bottom is 1, so y runs downwards as in the unit quad. The right side is
    // right_edge rather than 1, which stretches the used part of the row over the full target and
    // clips the rest. The homogeneousDepth flag fits the depth range to the renderer.
    bx::mtxOrtho(projection, 0.0f, right_edge(textures, screen), 1.0f, 0.0f, 0.0f, 100.0f, 0.0f,
                 bgfx::getCaps()->homogeneousDepth, bx::Handedness::Left);
    bgfx::setViewTransform(bgfx::ViewId(view), nullptr, projection);
    if (m_clear)
        m_clear->bind(view);
    return true;
}

void bgfx_chain_entry::put_screen_buffer(std::uint16_t screen_width, std::uint16_t screen_height, std::uint32_t color,
                                         bgfx::TransientVertexBuffer *buffer) const
{
    // bgfx returns how many of the six vertices still fit in this frame's transient memory.
    // Allocation happens only when all of them do.
    if (bgfx::getAvailTransientVertexBuffer(6, ScreenVertex::ms_decl) != 6)
        return;
    bgfx::allocTransientVertexBuffer(buffer, 6, ScreenVertex::ms_decl);
    auto *const vertices = reinterpret_cast<ScreenVertex *>(buffer->data);
    float left_u = 0.0f, right_u = 1.0f, top_v = 0.0f, bottom_v = 1.0f;
    switch (bgfx::getRendererType())
    {
    case bgfx::RendererType::Direct3D9:
        // Direct3D 9 puts pixel centres on whole coordinates, so the texture coordinates shift by
        // half a texel. At a width of 320 that is 0.0015625, and u runs from 0.0015625 to
        // 1.0015625.
        left_u = 0.5f / float(screen_width);
        right_u = 1.0f + left_u;
        top_v = 0.5f / float(screen_height);
        bottom_v = 1.0f + top_v;
        break;
    case bgfx::RendererType::OpenGL:
    case bgfx::RendererType::OpenGLES:
        // OpenGL has the origin of a rendered texture at the bottom, so v runs the other way.
        top_v = 1.0f;
        bottom_v = 0.0f;
        break;
    default:
        break;
    }
    ScreenVertex const corners[6] = {
        {0.0f, 0.0f, 0.0f, color, left_u, top_v},     {1.0f, 0.0f, 0.0f, color, right_u, top_v},
        {1.0f, 1.0f, 0.0f, color, right_u, bottom_v}, {1.0f, 1.0f, 0.0f, color, right_u, bottom_v},
        {0.0f, 1.0f, 0.0f, color, left_u, bottom_v},  {0.0f, 0.0f, 0.0f, color, left_u, top_v}};
    std::copy(std::begin(corners), std::end(corners), vertices);
}

// Does nothing when there is no effect or the effect lacks the uniform, which lets
// setup_auto_uniforms offer every value to every effect.
void bgfx_chain_entry::set_uniform(char const *name, float x) const
{
    if (bgfx_uniform *const uniform = m_effect ? m_effect->uniform(name) : nullptr)
        uniform->set(&x, sizeof(float));
}

void bgfx_chain_entry::set_uniform(char const *name, float x, float y) const
{
    if (bgfx_uniform *const uniform = m_effect ? m_effect->uniform(name) : nullptr)
    {
        float const values[2] = {x, y};
        uniform->set(values, sizeof(values));
    }
}

void bgfx_chain_entry::setup_auto_uniforms(chain_manager::screen_prim &prim, texture_manager &textures,
                                           std::uint16_t screen_count, std::uint16_t screen_width,
                                           std::uint16_t screen_height, float scale_x, float scale_y, float offset_x,
                                           float offset_y, std::uint32_t rotation_type, bool swap_xy,
                                           std::int32_t screen)
{
    // The quad size serves only as a fallback; the first input's own size wins when it has a
    // provider. A 320 by 200 input gives inverse dimensions of 0.003125 and 0.005.
    float width = float(screen_width), height = float(screen_height);
    if (bgfx_texture_handle_provider *const provider = first_input_provider(textures, screen))
    {
        width = float(provider->width());
        height = float(provider->height());
    }
    set_uniform("u_screen_dims", width, height);
    set_uniform("u_inv_screen_dims", 1.0f / width, 1.0f / height);
    set_uniform("u_screen_scale", scale_x, scale_y);
    set_uniform("u_screen_offset", offset_x, offset_y);
    set_uniform("u_screen_count", float(screen_count));
    set_uniform("u_source_dims", prim.m_tex_width, prim.m_tex_height);
    // Looked up quietly: a pass into the back buffer has no target, and says so elsewhere.
    bgfx_texture_handle_provider *const output = textures.provider(m_output + std::to_string(screen));
    // The cast gives null both for a missing provider and for one that is not a target, and the
    // two target uniforms are then not set.
    if (auto *const target = dynamic_cast<bgfx_target *>(output))
    {
        set_uniform("u_target_dims", float(target->width()), float(target->height()));
        set_uniform("u_target_scale", float(target->scale()), float(target->scale()));
    }
    set_uniform("u_rotation_type", float(rotation_type));
    set_uniform("u_swap_xy", swap_xy ? 1.0f : 0.0f);
    set_uniform("u_quad_dims", float(prim.m_quad_width), float(prim.m_quad_height));
    set_uniform("u_screen_index", float(screen));
}

// A single OR suppressor that fires is enough to skip the pass; the AND suppressors skip it only
// if all of them fire. With AND results true and false and an OR result of false, the pass is
// drawn.
bool bgfx_chain_entry::skip()
{
    bool any_and = false, all_and = true;
    for (auto const &suppressor : m_suppressors)
    {
        if (suppressor->combine() == bgfx_suppressor::COMBINE_OR)
        {
            if (suppressor->suppress())
                return true;
        }
        else if (suppressor->combine() == bgfx_suppressor::COMBINE_AND)
        {
            any_and = true;
            all_and = all_and && suppressor->suppress();
        }
    }
    // all_and starts out true, so without any_and a pass with no AND suppressors would be skipped
    // every time.
    return any_and && all_and;
}
