// One named uniform of an effect with its typed data, uploaded when the effect is submitted.
// Setters copy at most the data size of the type and never reallocate; a sampler's value is
// never uploaded (textures are bound to it by handle).
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_UNIFORM_H
#define ZELK_OSD_MODULES_RENDER_BGFX_UNIFORM_H

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstddef>
#include <memory>
#include <string>

class bgfx_uniform
{
public:
    bgfx_uniform(std::string name, bgfx::UniformType::Enum type);
    virtual ~bgfx_uniform();
    bgfx_uniform(bgfx_uniform const &) = delete;
    bgfx_uniform &operator=(bgfx_uniform const &) = delete;

    void create();
    virtual void upload();

    bgfx_uniform *set(float const *value);
    bgfx_uniform *set_int(int value);
    bgfx_uniform *set_mat3(float const *value);
    bgfx_uniform *set_mat4(float const *value);
    bgfx_uniform *set(void const *data, std::size_t size);

    static std::size_t get_size_for_type(bgfx::UniformType::Enum type);

    std::string const &name() const noexcept { return m_name; }
    bgfx::UniformType::Enum type() const noexcept { return m_type; }
    bgfx::UniformHandle handle() const noexcept { return m_handle; }
    std::uint8_t const *data() const noexcept { return m_data.get(); }
    std::size_t size() const noexcept { return m_data_size; }

private:
    bgfx::UniformHandle m_handle = BGFX_INVALID_HANDLE;
    std::string m_name;
    bgfx::UniformType::Enum m_type;
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_data_size;
};

#endif
