// The UI font provider of this host: fontconfig finds the face, FreeType draws its glyphs in two
// levels at a 200-pixel cell.
#ifndef ZELK_OSD_MODULES_FONT_FONT_SDL_H
#define ZELK_OSD_MODULES_FONT_FONT_SDL_H

#include "lib/osdcore/font_module.h"

#include <memory>
#include <string>

struct FT_LibraryRec_;
struct FT_FaceRec_;

class osd_font_sdl : public osd_font
{
public:
    osd_font_sdl();
    ~osd_font_sdl() override;

    // The font path is not used: fontconfig knows the installed fonts.
    bool open(std::string const &font_path, std::string const &name, int &height) override;
    void close() override;
    bool get_bitmap(char32_t chnum, bitmap_argb32 &bitmap, std::int32_t &width, std::int32_t &xoffs,
                    std::int32_t &yoffs) override;

    // The opened face's file and its pixels per em after sizing; empty and 0 while closed.
    std::string const &file() const noexcept { return m_file; }
    unsigned y_ppem() const noexcept;

private:
    struct library_deleter
    {
        void operator()(FT_LibraryRec_ *library) const noexcept;
    };
    struct face_deleter
    {
        void operator()(FT_FaceRec_ *face) const noexcept;
    };

    std::unique_ptr<FT_LibraryRec_, library_deleter> m_library;
    std::unique_ptr<FT_FaceRec_, face_deleter> m_face;
    std::string m_file;
    int m_ascent = 0;
    int m_cell = 0;
    bool m_embolden = false;
    bool m_oblique = false;
};

#endif
