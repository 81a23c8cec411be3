/*
 * Links two shaders into a bgfx program and owns the uniforms that feed it. The constructor
 * empties the caller's uniform list, submit() uploads the uniforms and draws, and uniform() lends
 * out pointers that last as long as the effect.
 */
#include "effect.h"

#include "uniform.h"

#include "lib/osdcore/osdoutput.h"

bgfx_effect::bgfx_effect(std::uint64_t state, bgfx::ShaderHandle vertex_shader, bgfx::ShaderHandle fragment_shader,
                         std::vector<bgfx_uniform *> &uniforms)
    : m_state(state)
{
    // False keeps the shaders alive when the program is destroyed; their handles stay the caller's
    // concern.
    m_program_handle = bgfx::createProgram(vertex_shader, fragment_shader, false);
    for (bgfx_uniform *uniform : uniforms)
    {
        std::unique_ptr<bgfx_uniform> owned(uniform);
        if (!owned)
            continue;
        // The first uniform of a name wins; a later one is deleted here without create() being
        // called.
        if (m_uniforms.count(owned->name()))
        {
            osd_printf_verbose("Uniform %s appears to be duplicated in one or more effects, please double-check the "
                               "effect JSON files.\n",
                               owned->name());
            continue;
        }
        owned->create();
        std::string const name = owned->name();
        m_uniforms.emplace(name, std::move(owned));
    }
    uniforms.clear();
}

bgfx_effect::~bgfx_effect()
{
    m_uniforms.clear();
    if (bgfx::isValid(m_program_handle))
        bgfx::destroy(m_program_handle);
}

void bgfx_effect::submit(int view, std::uint64_t blend)
{
    for (auto &[name, uniform] : m_uniforms)
        uniform->upload();
    bgfx::setState(blend | m_state, 0);
    // BGFX_DISCARD_ALL drops the bound buffers and textures, so each draw must bind its own
    // beforehand.
    bgfx::submit(bgfx::ViewId(view), m_program_handle, 0, BGFX_DISCARD_ALL);
}

bgfx_uniform *bgfx_effect::uniform(std::string const &name)
{
    auto const found = m_uniforms.find(name);
    return found == m_uniforms.end() ? nullptr : found->second.get();
}
