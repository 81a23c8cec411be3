// One live-adjustable setting: the user interface's sliders and the host's post-processing
// sliders share this record, so it lives here, below both. The update function applies a new
// value (unless it is slider_no_change), writes the display text of the current value when given
// a string, and returns the current value. It does not clamp: the menus keep values in range.
#ifndef ZELK_LIB_OSDCORE_SLIDERSTATE_H
#define ZELK_LIB_OSDCORE_SLIDERSTATE_H

#include <cstdint>
#include <functional>
#include <string>

constexpr std::int32_t slider_no_change = 0x12345678;

struct slider_state
{
    std::function<std::int32_t(std::string *, std::int32_t)> update;
    std::int32_t min_value = 0;
    std::int32_t default_value = 0;
    std::int32_t max_value = 0;
    std::int32_t step = 0;
    std::string description;
};

#endif
