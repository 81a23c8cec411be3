// The UI font kind: host fonts that the render font opens by name and asks for one glyph at a
// time.
#ifndef ZELK_LIB_OSDCORE_FONT_MODULE_H
#define ZELK_LIB_OSDCORE_FONT_MODULE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class bitmap_argb32;

class osd_font
{
public:
    virtual ~osd_font() = default;

    // On success, height receives the font's nominal pixel height.
    virtual bool open(std::string const &font_path, std::string const &name, int &height) = 0;
    // The object can be opened again afterwards.
    virtual void close() = 0;
    // Renders one code point as white pixels whose alpha is the coverage. width always receives
    // the advance; a glyph without ink leaves bitmap and offsets alone and returns whether the
    // bitmap already held pixels.
    virtual bool get_bitmap(char32_t chnum, bitmap_argb32 &bitmap, std::int32_t &width, std::int32_t &xoffs,
                            std::int32_t &yoffs) = 0;
};

class font_module
{
public:
    virtual ~font_module() = default;

    // A new, closed font of the module's own font class.
    virtual std::unique_ptr<osd_font> font_alloc() = 0;
    // Pairs of (name open accepts, name to display); false when the provider lists nothing.
    virtual bool get_font_families(std::string const &font_path,
                                   std::vector<std::pair<std::string, std::string>> &result) = 0;
};

#endif
