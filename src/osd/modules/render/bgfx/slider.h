// A user-adjustable value of a chain: a float, an integer, a choice among named options, or
// one component of a colour or vec2. The user interface moves its core slider in integer
// steps; the chain slider converts with its step size (never 0: the reader refuses that).
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_SLIDER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_SLIDER_H

#include "lib/osdcore/sliderstate.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class running_machine;

class bgfx_slider
{
public:
    enum slider_type
    {
        SLIDER_INT_ENUM = 0,
        SLIDER_FLOAT = 1,
        SLIDER_INT = 2,
        SLIDER_COLOR = 3,
        SLIDER_VEC2 = 4
    };

    enum screen_type
    {
        SLIDER_SCREEN_TYPE_NONE = 0,
        SLIDER_SCREEN_TYPE_RASTER = 1,
        SLIDER_SCREEN_TYPE_VECTOR = 2,
        SLIDER_SCREEN_TYPE_LCD = 4,
        SLIDER_SCREEN_TYPE_ANY = 7
    };

    bgfx_slider(running_machine &machine, std::string name, float min, float def, float max, float step,
                slider_type type, screen_type screen, std::string format, std::string description,
                std::vector<std::string> const &strings);
    virtual ~bgfx_slider();
    bgfx_slider(bgfx_slider const &) = delete;
    bgfx_slider &operator=(bgfx_slider const &) = delete;

    // The core slider's callback: applies newval unless it is slider_no_change, writes the text
    // when asked, returns the value in steps.
    std::int32_t update(std::string *text, std::int32_t newval);
    // Sets a stored value, snapped to the step grid; returns the step count.
    std::int32_t import(float value);

    static std::size_t get_size_for_type(slider_type type);
    // x in steps: floor(x / step + 0.5), the division and addition in float.
    std::int32_t to_steps(float x) const;

    std::string const &name() const noexcept { return m_name; }
    slider_type type() const noexcept { return m_type; }
    screen_type screen() const noexcept { return m_screen_type; }
    float value() const noexcept { return m_value; }
    float default_value() const noexcept { return m_default; }
    float min_value() const noexcept { return m_min; }
    float max_value() const noexcept { return m_max; }
    float step() const noexcept { return m_step; }
    std::size_t size() const noexcept { return get_size_for_type(m_type); }
    slider_state *core_slider() const noexcept { return m_slider.get(); }

private:
    std::unique_ptr<slider_state> create_core_slider();

    std::string m_name;
    float m_min;
    float m_default;
    float m_max;
    float m_step;
    slider_type m_type;
    screen_type m_screen_type;
    std::string m_format;
    std::string m_description;
    std::vector<std::string> m_strings;
    float m_value;
    std::unique_ptr<slider_state> m_slider;
    [[maybe_unused]] running_machine &m_machine;
};

#endif
