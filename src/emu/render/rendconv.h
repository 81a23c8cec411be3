// Float-to-integer conversions for render coordinates, which come from layouts and scripts and
// may be huge, infinite or NaN: they saturate to the int range and NaN gives 0, so no value
// reaches an undefined conversion. In-range values convert as the plain casts do.
#ifndef ZELK_EMU_RENDER_RENDCONV_H
#define ZELK_EMU_RENDER_RENDCONV_H

#include <climits>
#include <cmath>

// Truncating toward zero, as a cast does.
inline int render_trunc_int(float value) noexcept
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return int(value);
}

inline int render_trunc_int(double value) noexcept
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return int(value);
}

// (int)floor(value + 0.5f).
inline int render_round_int(float value) noexcept
{
    return render_trunc_int(std::floor(value + 0.5f));
}

#endif
