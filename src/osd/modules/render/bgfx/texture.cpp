/*
 * Creates bgfx textures from plain bytes, zeros or rows of emulated pixels, and refreshes them in
 * place. The bgfx texture is sized from the row length, while width() reports the visible width,
 * so the second constructor and update() must compute the texture width in the same way.
 */
#include "texture.h"

#include "bgfxutil.h"

bgfx_texture::bgfx_texture(std::string name, bgfx::TextureFormat::Enum format, std::uint16_t width,
                           std::uint16_t height, std::uint32_t flags, void const *data)
    : m_name(std::move(name)), m_format(format), m_width(width), m_height(height), m_rowpixels(width)
{
    bgfx::TextureInfo info;
    bgfx::calcTextureSize(info, width, height, 1, false, false, 1, format);
    // bgfx::copy takes its own copy, so the caller may free data on return.
    if (data)
        m_texture = bgfx::createTexture2D(width, height, false, 1, format, flags, bgfx::copy(data, info.storageSize));
    else
    {
        m_texture = bgfx::createTexture2D(width, height, false, 1, format, flags);
        // A texture created without memory has undefined contents, hence the upload of zeros.
        bgfx::Memory const *const zeros = bgfx::alloc(info.storageSize);
        std::fill_n(zeros->data, zeros->size, 0);
        // The pitch is the bytes of one row: 64 x 32 in BGRA8 is 8192 bytes, or 256 a row. The
        // test avoids dividing by a height of 0.
        bgfx::updateTexture2D(m_texture, 0, 0, 0, 0, width, height, zeros,
                              std::uint16_t(height ? info.storageSize / height : 0));
    }
}

bgfx_texture::bgfx_texture(std::string name, bgfx::TextureFormat::Enum format, std::uint16_t width,
                           std::uint16_t height, bgfx::Memory const *data, std::uint32_t flags, std::uint16_t pitch,
                           std::uint16_t rowpixels, int width_div_factor, int width_mul_factor)
    : m_name(std::move(name)), m_format(format), m_width(width), m_height(height),
      m_rowpixels(rowpixels ? rowpixels : width), m_width_div_factor(width_div_factor),
      m_width_mul_factor(width_mul_factor)
{
    std::uint16_t const texture_width = bgfx_util::texture_width(m_rowpixels, m_width_mul_factor, m_width_div_factor);
    m_texture = bgfx::createTexture2D(texture_width, height, false, 1, format, flags);
    bgfx::updateTexture2D(m_texture, 0, 0, 0, 0, texture_width, height, data, pitch);
}

bgfx_texture::~bgfx_texture()
{
    bgfx::destroy(m_texture);
}

// The default pitch of 0xffff tells bgfx that the rows are tightly packed.
void bgfx_texture::update(bgfx::Memory const *data, std::uint16_t pitch)
{
    bgfx::updateTexture2D(m_texture, 0, 0, 0, 0,
                          bgfx_util::texture_width(m_rowpixels, m_width_mul_factor, m_width_div_factor), m_height, data,
                          pitch);
}
