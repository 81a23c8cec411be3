// Turns a pass off while chosen sliders have (or have not) a given value; the pass combines
// its suppressors by their combine modes.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_SUPPRESSOR_H
#define ZELK_OSD_MODULES_RENDER_BGFX_SUPPRESSOR_H

#include <cstdint>
#include <vector>

class bgfx_slider;

class bgfx_suppressor
{
public:
    enum condition_type
    {
        CONDITION_EQUAL = 0,
        CONDITION_NOTEQUAL = 1
    };

    // 32 bits wide, so that a mode outside the two (which combines as neither) stays a value.
    enum combine_mode : std::uint32_t
    {
        COMBINE_AND = 0,
        COMBINE_OR = 1
    };

    // value: one integer per component of the first slider's type.
    bgfx_suppressor(std::vector<bgfx_slider *> sliders, std::uint32_t condition, combine_mode combine,
                    void const *value);

    bool suppress() const;
    combine_mode combine() const noexcept { return m_combine; }
    std::uint32_t condition() const noexcept { return m_condition; }
    std::vector<std::int32_t> const &values() const noexcept { return m_value; }

private:
    std::vector<bgfx_slider *> m_sliders;
    std::uint32_t m_condition;
    combine_mode m_combine;
    std::vector<std::int32_t> m_value;
};

#endif
