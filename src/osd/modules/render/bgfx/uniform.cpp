/*
 * Holds a uniform's value in a byte buffer that starts as zeros and hands it to bgfx on upload.
 * create() must come before upload(), as the constructor leaves the handle invalid, while the
 * setters touch just the buffer and may run before either.
 */
#include "uniform.h"

#include <algorithm>
#include <cstring>

bgfx_uniform::bgfx_uniform(std::string name, bgfx::UniformType::Enum type)
    : m_name(std::move(name)), m_type(type), m_data_size(get_size_for_type(type))
{
    if (m_data_size)
    {
        m_data = std::make_unique<std::uint8_t[]>(m_data_size);
        std::fill_n(m_data.get(), m_data_size, std::uint8_t(0));
    }
}

bgfx_uniform::~bgfx_uniform()
{
    if (bgfx::isValid(m_handle))
        bgfx::destroy(m_handle);
}

void bgfx_uniform::create()
{
    m_handle = bgfx::createUniform(m_name.c_str(), m_type, 1);
}

void bgfx_uniform::upload()
{
    if (m_type != bgfx::UniformType::Sampler && m_data)
        bgfx::setUniform(m_handle, m_data.get(), 1);
}

bgfx_uniform *bgfx_uniform::set(float const *value)
{
    return set(value, 16);
}

bgfx_uniform *bgfx_uniform::set_int(int value)
{
    return set(&value, sizeof(value));
}

bgfx_uniform *bgfx_uniform::set_mat3(float const *value)
{
    return set(value, 36);
}

bgfx_uniform *bgfx_uniform::set_mat4(float const *value)
{
    return set(value, 64);
}

bgfx_uniform *bgfx_uniform::set(void const *data, std::size_t size)
{
    // The smaller size wins: set_mat4 on a Vec4 copies 16 of 64 bytes, and set_int on one changes
    // the first 4 and leaves the other 12. Null data keeps the old value.
    if (data && m_data)
        std::memcpy(m_data.get(), data, std::min(size, m_data_size));
    return this;
}

std::size_t bgfx_uniform::get_size_for_type(bgfx::UniformType::Enum type)
{
    switch (type)
    {
    case bgfx::UniformType::Sampler:
        return 4;
    case bgfx::UniformType::Vec4:
        return 16;
    case bgfx::UniformType::Mat3:
        return 36;
    case bgfx::UniformType::Mat4:
        return 64;
    default:
        // Size 0 means no buffer is allocated, so setting and uploading such a uniform do nothing.
        return 0;
    }
}
