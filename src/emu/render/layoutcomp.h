// The eleven component kinds of layout elements, by node name: "text", "simplecounter", the
// segment displays "led7seg", "led14seg", "led14segsc", "led16seg", "led16segsc", "rect",
// "disk" (layoutcomp.cpp, layoutdisk.cpp), "image" and "reel" (layoutimage.cpp).
//
// Segment displays draw a white digit on a fixed canvas and resample it tinted into their
// rectangle; text and counters draw with a fresh "default" font per draw; the disk computes the
// exact area of each edge pixel inside the ellipse. Pictures and reel symbols come from artwork
// folders and downloaded archives: a file name that is absolute or climbs out of the layout's
// folder with ".." is refused before any path is built, and pictures too large to draw are
// warned about and skipped.
#ifndef ZELK_EMU_RENDER_LAYOUTCOMP_H
#define ZELK_EMU_RENDER_LAYOUTCOMP_H

#include "layoutelem.h"

#include <array>
#include <memory>
#include <string>

namespace util
{
class random_read;
class svg_image;
class svg_rasterizer;
} // namespace util

class layout_element::text_component : public layout_element::component
{
public:
    text_component(environment &env, util::xml::data_node const &compnode);
    std::string const &string() const noexcept { return m_string; }
    int align() const noexcept { return m_textalign; }

protected:
    void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state) override;

private:
    std::string m_string;
    int m_textalign;
};

class layout_element::simplecounter_component : public layout_element::component
{
public:
    simplecounter_component(environment &env, util::xml::data_node const &compnode);
    int maxstate() const override { return m_maxstate; }
    // The text shown for a state.
    std::string text(int state) const;

protected:
    void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state) override;

private:
    int m_digits;
    int m_textalign;
    int m_maxstate;
};

// The segment displays share their canvas and pens; each kind has its own table, and the kinds
// with a tail and point ("sc") draw on a taller canvas.
class layout_element::segment_component : public layout_element::component
{
public:
    segment_component(environment &env, util::xml::data_node const &compnode, bool tall)
        : component(env, compnode), m_tall(tall)
    {
    }
    // The white canvas of a state, before it is resampled.
    virtual void draw_canvas(bitmap_argb32 &canvas, int state) const = 0;

protected:
    void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state) override;

private:
    bool m_tall;
};

class layout_element::led7seg_component : public layout_element::segment_component
{
public:
    led7seg_component(environment &env, util::xml::data_node const &compnode);
    int maxstate() const override { return 255; }
    void draw_canvas(bitmap_argb32 &canvas, int state) const override;

private:
    int m_invert;
};

class layout_element::led14seg_component : public layout_element::segment_component
{
public:
    led14seg_component(environment &env, util::xml::data_node const &compnode) : segment_component(env, compnode, false)
    {
    }
    int maxstate() const override { return 0x3fff; }
    void draw_canvas(bitmap_argb32 &canvas, int state) const override;
};

class layout_element::led14segsc_component : public layout_element::segment_component
{
public:
    led14segsc_component(environment &env, util::xml::data_node const &compnode)
        : segment_component(env, compnode, true)
    {
    }
    int maxstate() const override { return 0xffff; }
    void draw_canvas(bitmap_argb32 &canvas, int state) const override;
};

class layout_element::led16seg_component : public layout_element::segment_component
{
public:
    led16seg_component(environment &env, util::xml::data_node const &compnode) : segment_component(env, compnode, false)
    {
    }
    int maxstate() const override { return 0xffff; }
    void draw_canvas(bitmap_argb32 &canvas, int state) const override;
};

class layout_element::led16segsc_component : public layout_element::segment_component
{
public:
    led16segsc_component(environment &env, util::xml::data_node const &compnode)
        : segment_component(env, compnode, true)
    {
    }
    int maxstate() const override { return 0x3ffff; }
    void draw_canvas(bitmap_argb32 &canvas, int state) const override;
};

class layout_element::rect_component : public layout_element::component
{
public:
    using component::component;

protected:
    void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state) override;
};

class layout_element::disk_component : public layout_element::component
{
public:
    using component::component;
    void draw(running_machine &machine, bitmap_argb32 &dest, int state) override;
    // Four times the area under the unit semicircle from 0 to u.
    static double integral(double u) noexcept;
};

class layout_element::image_component : public layout_element::component
{
public:
    image_component(environment &env, util::xml::data_node const &compnode);
    ~image_component() override;

    void preload(running_machine &machine) override;

    bitmap_argb32 const &bitmap() const noexcept { return m_bitmap; }
    bool has_alpha() const noexcept { return m_hasalpha; }
    util::svg_image const *svg() const noexcept { return m_svg.get(); }

protected:
    void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state) override;

private:
    void load_image(running_machine &machine);
    void load_image_data();
    // Loads a PNG, JPEG or BMP stream; false when it is none of them.
    bool load_bitmap(util::random_read &file);
    void parse_svg(std::string_view text);
    void draw_svg(bitmap_argb32 &dest, rectangle const &bounds, int state);

    std::unique_ptr<util::svg_image> m_svg;
    std::shared_ptr<util::svg_rasterizer> m_rasterizer;
    bitmap_argb32 m_bitmap;
    bool m_hasalpha = false;
    bool m_too_large_warned = false;
    std::string m_search_path;
    std::string m_directory_name;
    std::string m_image_file;
    std::string m_alpha_file;
    std::string m_data;
};

class layout_element::reel_component : public layout_element::component
{
public:
    static constexpr int MAX_REEL_SYMBOLS = 32;

    reel_component(environment &env, util::xml::data_node const &compnode);

    void preload(running_machine &machine) override;
    int maxstate() const override { return 65535; }

    int symbol_count() const noexcept { return m_symbol_count; }
    std::string const &symbol_name(int i) const { return m_symbol_names[i]; }
    std::string const &symbol_file(int i) const { return m_symbol_files[i]; }

protected:
    void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state) override;

private:
    void load_reel_bitmap(int number);
    void draw_beltreel(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state);

    std::array<bitmap_argb32, MAX_REEL_SYMBOLS> m_symbol_bitmaps;
    std::string m_search_path;
    std::string m_directory_name;
    std::array<std::string, MAX_REEL_SYMBOLS> m_symbol_files;
    int m_symbol_count = 0;
    std::array<std::string, MAX_REEL_SYMBOLS> m_symbol_names;
    int m_stateoffset;
    int m_reelreversed;
    int m_numsymbolsvisible;
    int m_beltreel;
};

#endif
