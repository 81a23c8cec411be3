// Integer rectangles and sizes of the host layer, in pixels on the virtual desktop.
#ifndef ZELK_OSD_MODULES_OSDRECT_H
#define ZELK_OSD_MODULES_OSDRECT_H

struct osd_dim
{
    int width = 0;
    int height = 0;

    bool operator==(osd_dim const &) const = default;
};

struct osd_rect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // One past the last column and row, in 64 bits so that no sum overflows.
    long long right() const noexcept { return static_cast<long long>(left) + width; }
    long long bottom() const noexcept { return static_cast<long long>(top) + height; }
    osd_dim dim() const noexcept { return {width, height}; }

    bool operator==(osd_rect const &) const = default;
};

#endif
