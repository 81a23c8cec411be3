/*
 * Keeps two separate tables: providers by name, and textures converted from emulated pixels by
 * key. A named provider that is replaced, or removed without being deleted, goes through retire(),
 * which takes over plain textures and lets go of targets. An emulated texture is reused while its
 * size matches, otherwise destroyed and made again. When a texture moves to a new key, its old
 * entry stays with an invalid handle, so one entry at a time owns it.
 */
#include "texturemanager.h"

#include "bgfxutil.h"

#include "lib/util/bitmap.h"
#include "emu/fileio.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/rendutil.h"

#include <algorithm>
#include <vector>

namespace
{

// As old_key this means that the texture has not moved, so it cannot stand for a real former key.
constexpr std::uint64_t NO_KEY = ~std::uint64_t(0);

} // namespace

texture_manager::~texture_manager()
{
    // Each provider is asked whether it is a target, so registered targets must still exist when
    // this runs.
    for (auto &[name, provider] : m_textures)
        if (provider && !provider->is_target())
            delete provider;
    m_textures.clear();
    m_retired.clear();
    // Entries whose texture moved to another key hold an invalid handle and are skipped, which
    // keeps a texture from being destroyed twice.
    for (auto &[key, entry] : m_zelk_textures)
        if (bgfx::isValid(entry.handle))
            bgfx::destroy(entry.handle);
}

void texture_manager::retire(bgfx_texture_handle_provider *provider)
{
    if (provider && !provider->is_target())
        m_retired.emplace_back(provider);
}

bgfx_texture *texture_manager::create_texture(std::string const &name, bgfx::TextureFormat::Enum format,
                                              std::uint32_t width, std::uint32_t height, void const *data,
                                              std::uint32_t flags)
{
    // The size is narrowed to 16 bits, so callers must stay within 65535. Ownership passes to the
    // name table on the next line.
    auto *const texture = new bgfx_texture(name, format, std::uint16_t(width), std::uint16_t(height), flags, data);
    add_provider(name, texture);
    return texture;
}

bgfx_texture *texture_manager::create_png_texture(std::string const &path, std::string const &file_name,
                                                  std::string const &texture_name, std::uint32_t flags,
                                                  std::uint32_t screen)
{
    bitmap_argb32 bitmap;
    {
        emu_file file(path, OPEN_FLAG_READ);
        // open() returns a false value on success. If it fails, the bitmap stays empty and the
        // size check below reports it.
        if (!file.open(file_name))
        {
            render_load_png(bitmap, file, false);
            file.close();
        }
    }
    if (bitmap.width() == 0 || bitmap.height() == 0 || bitmap.width() > 0xffff || bitmap.height() > 0xffff)
    {
        osd_printf_error("Unable to load PNG '%s' from path '%s'\n", file_name, path);
        return nullptr;
    }
    // Rows are packed one by one, since the bitmap's rows may lie further apart than its width: in
    // a picture 100 wide, row 2 goes to index 200. The buffer can be local because the texture's
    // constructor copies it.
    std::vector<std::uint32_t> pixels(std::size_t(bitmap.width()) * bitmap.height());
    for (int y = 0; y < bitmap.height(); ++y)
        std::copy_n(bitmap.pix(y, 0), bitmap.width(), pixels.begin() + std::ptrdiff_t(y) * bitmap.width());
    return create_texture(texture_name + std::to_string(screen), bgfx::TextureFormat::BGRA8, bitmap.width(),
                          bitmap.height(), pixels.data(), flags);
}

void texture_manager::add_provider(std::string const &name, bgfx_texture_handle_provider *provider)
{
    auto const found = m_textures.find(name);
    if (found == m_textures.end())
    {
        m_textures.emplace(name, provider);
        return;
    }
    // Adding the same provider again must not retire it, or it would be owned by both the table
    // and m_retired and be deleted twice.
    if (found->second != provider)
        retire(found->second);
    found->second = provider;
}

void texture_manager::remove_provider(std::string const &name, bool delete_provider)
{
    auto const found = m_textures.find(name);
    if (found == m_textures.end() || !found->second)
        return;
    // Deletion skips the is_target() test, so a target must be removed with false: its own manager
    // deletes it.
    if (delete_provider)
        delete found->second;
    else
        retire(found->second);
    m_textures.erase(found);
}

void texture_manager::update_zelk_texture(bgfx::TextureHandle handle, std::uint32_t format, int width, int height,
                                          int rowpixels, rgb_t const *palette, void const *base,
                                          std::uint32_t palette_length)
{
    bgfx::Memory const *const memory =
        bgfx_util::zelk_texture_data_to_bgra32(format, width, height, rowpixels, palette, base, palette_length);
    // Four bytes a pixel: 320 wide gives a pitch of 1280. From a width of 16384 the product no
    // longer fits 16 bits and is capped at 0xffff, which bgfx takes as tightly packed rows, the
    // same layout.
    bgfx::updateTexture2D(handle, 0, 0, 0, 0, std::uint16_t(width), std::uint16_t(height), memory,
                          std::uint16_t(std::min(width * 4, 0xffff)));
}

bgfx::TextureHandle texture_manager::create_or_update_zelk_texture(std::uint32_t format, int width, int height,
                                                                   int rowpixels, rgb_t const *palette,
                                                                   void const *base, std::uint32_t seqid,
                                                                   std::uint32_t flags, std::uint64_t key,
                                                                   std::uint64_t old_key, std::uint32_t palette_length)
{
    // Clamped before anything else, so that the size compared, the size stored and the 16-bit size
    // given to bgfx agree; a negative size becomes 0.
    width = std::clamp(width, 0, 0xffff);
    height = std::clamp(height, 0, 0xffff);
    auto const matches = [width, height](sequenced_handle const &entry)
    { return entry.width == std::uint32_t(width) && entry.height == std::uint32_t(height); };
    if (old_key != NO_KEY)
    {
        auto const old = m_zelk_textures.find(old_key);
        if (old != m_zelk_textures.end())
        {
            // A copy, not a reference: the old entry is overwritten below while its handle and
            // sequence number are still needed.
            sequenced_handle const previous = old->second;
            if (!bgfx::isValid(previous.handle))
                return previous.handle;
            if (matches(previous))
            {
                // The handle changes hands here: the new key takes it, then the old entry is made
                // invalid. The two keys must differ, or the second write would undo the first.
                m_zelk_textures[key] = {previous.handle, seqid, std::uint32_t(width), std::uint32_t(height)};
                m_zelk_textures[old_key] = {BGFX_INVALID_HANDLE, 0, 0, 0};
                if (previous.seqid != seqid)
                    update_zelk_texture(previous.handle, format, width, height, rowpixels, palette, base,
                                        palette_length);
                return previous.handle;
            }
            // The size changed, so the old texture goes and control falls through to create one
            // under the new key.
            bgfx::destroy(previous.handle);
            m_zelk_textures[old_key] = {BGFX_INVALID_HANDLE, 0, 0, 0};
        }
    }
    else
    {
        auto const found = m_zelk_textures.find(key);
        if (found != m_zelk_textures.end())
        {
            sequenced_handle &entry = found->second;
            if (!bgfx::isValid(entry.handle))
                return entry.handle;
            if (matches(entry))
            {
                if (entry.seqid != seqid)
                {
                    update_zelk_texture(entry.handle, format, width, height, rowpixels, palette, base, palette_length);
                    // entry refers into the map, so this records the upload, and the next call
                    // with the same number skips it.
                    entry.seqid = seqid;
                }
                return entry.handle;
            }
            // The entry keeps this dead handle just until the assignment at the end of the method
            // replaces it.
            bgfx::destroy(entry.handle);
        }
    }

    bgfx::TextureHandle const handle =
        bgfx::createTexture2D(std::uint16_t(width), std::uint16_t(height), false, 1, bgfx::TextureFormat::BGRA8, flags);
    update_zelk_texture(handle, format, width, height, rowpixels, palette, base, palette_length);
    m_zelk_textures[key] = {handle, seqid, std::uint32_t(width), std::uint32_t(height)};
    return handle;
}

bgfx::TextureHandle texture_manager::handle(std::string const &name) const
{
    auto const found = m_textures.find(name);
    if (found == m_textures.end() || !found->second)
        return BGFX_INVALID_HANDLE;
    // Asked of the provider at each call, since a double-buffered target answers with a different
    // page after a flip; a handle kept across flips would be the wrong page.
    return found->second->texture();
}

bgfx_texture_handle_provider *texture_manager::provider(std::string const &name) const
{
    auto const found = m_textures.find(name);
    return found == m_textures.end() ? nullptr : found->second;
}

texture_manager::sequenced_handle const *texture_manager::zelk_texture(std::uint64_t key) const
{
    auto const found = m_zelk_textures.find(key);
    // A key whose texture moved away still has an entry, with an invalid handle, so null means the
    // key was not stored at all.
    return found == m_zelk_textures.end() ? nullptr : &found->second;
}
