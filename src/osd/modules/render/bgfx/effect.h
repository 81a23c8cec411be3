// One bgfx program with its fixed render state and its uniforms by name. The effect owns its
// uniforms and program, not the two shaders it was built from.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_EFFECT_H
#define ZELK_OSD_MODULES_RENDER_BGFX_EFFECT_H

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class bgfx_uniform;

class bgfx_effect
{
public:
    // Takes the uniforms; of two with one name the first stays (a verbose line says so).
    bgfx_effect(std::uint64_t state, bgfx::ShaderHandle vertex_shader, bgfx::ShaderHandle fragment_shader,
                std::vector<bgfx_uniform *> &uniforms);
    ~bgfx_effect();
    bgfx_effect(bgfx_effect const &) = delete;
    bgfx_effect &operator=(bgfx_effect const &) = delete;

    void submit(int view, std::uint64_t blend = 0);
    bgfx_uniform *uniform(std::string const &name);

    std::uint64_t get_state() const noexcept { return m_state; }
    bool is_valid() const noexcept { return bgfx::isValid(m_program_handle); }
    std::map<std::string, std::unique_ptr<bgfx_uniform>> const &uniforms() const noexcept { return m_uniforms; }

private:
    std::uint64_t m_state;
    bgfx::ProgramHandle m_program_handle;
    std::map<std::string, std::unique_ptr<bgfx_uniform>> m_uniforms;
};

#endif
