/*
 * Builds the bgfx objects behind a render target, hands out the page to draw or to sample, and
 * destroys them again. m_initialized gates the accessors, the flip and the destructor, so a target
 * whose constructor returned early yields invalid handles. m_page_count tells the two forms apart:
 * 0 for a wrapped window, 1 or 2 for a target with its own textures.
 */
#include "target.h"

bgfx_target::bgfx_target(std::string name, bgfx::TextureFormat::Enum format, std::uint16_t width, std::uint16_t height,
                         std::uint32_t style, bool double_buffer, bool filter, std::uint16_t scale,
                         std::uint32_t screen)
    : m_name(std::move(name)), m_format(format), m_width(width), m_height(height), m_double_buffer(double_buffer),
      m_style(style), m_filter(filter), m_scale(scale), m_screen(screen), m_page_count(double_buffer ? 2 : 1)
{
    if (!width || !height)
        return;
    // The manager keeps scaled sizes within 16 bits.
    m_width = std::uint16_t(std::uint32_t(width) * scale);
    m_height = std::uint16_t(std::uint32_t(height) * scale);
    // Tested again because a scale of 0 turns a valid size into 0.
    if (!m_width || !m_height)
        return;
    std::uint64_t const color_flags = filter ? FILTERED_FLAGS : POINT_FLAGS;
    for (std::uint32_t page = 0; page < m_page_count; ++page)
    {
        m_textures[page] = bgfx::createTexture2D(m_width, m_height, false, 1, format, color_flags);
        // Depth textures follow the colour ones: two pages use slots 0 and 1 for colour and 2 and
        // 3 for depth, one page uses 0 and 1.
        m_textures[m_page_count + page] =
            bgfx::createTexture2D(m_width, m_height, false, 1, bgfx::TextureFormat::D32F, DEPTH_FLAGS);
        bgfx::TextureHandle const attachments[2] = {m_textures[page], m_textures[m_page_count + page]};
        // The false keeps ownership of the attachments here, so the destructor has to destroy the
        // textures as well as the frame buffer.
        m_targets[page] = bgfx::createFrameBuffer(2, attachments, false);
    }
    m_initialized = true;
}

bgfx_target::bgfx_target(void *handle, std::uint16_t width, std::uint16_t height)
    : m_name("backbuffer"), m_format(bgfx::TextureFormat::Unknown), m_width(width), m_height(height),
      m_double_buffer(false), m_style(2), m_filter(false), m_scale(0), m_screen(0xffffffff), m_page_count(0)
{
    m_targets[0] =
        bgfx::createFrameBuffer(handle, width, height, bgfx::TextureFormat::Count, bgfx::TextureFormat::D32F);
    m_initialized = true;
}

bgfx_target::~bgfx_target()
{
    if (!m_initialized)
        return;
    if (m_page_count == 0)
    {
        bgfx::destroy(m_targets[0]);
        return;
    }
    for (std::uint32_t page = 0; page < m_page_count; ++page)
    {
        bgfx::destroy(m_targets[page]);
        bgfx::destroy(m_textures[m_page_count + page]);
        bgfx::destroy(m_textures[page]);
    }
}

bgfx::FrameBufferHandle bgfx_target::target() const
{
    if (!m_initialized)
        return BGFX_INVALID_HANDLE;
    return m_targets[m_current_page];
}

bgfx::TextureHandle bgfx_target::texture() const
{
    if (!m_initialized || m_page_count == 0)
        return BGFX_INVALID_HANDLE;
    if (m_double_buffer)
        return m_textures[1 - m_current_page];
    return m_textures[m_current_page];
}

void bgfx_target::page_flip()
{
    // A single-buffered target stays on page 0, as its second frame buffer handle is invalid.
    if (m_initialized && m_double_buffer)
        m_current_page = 1 - m_current_page;
}
