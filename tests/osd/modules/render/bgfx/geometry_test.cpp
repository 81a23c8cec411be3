// The renderer's vertex writers without GL: polygon vertex counts, and a line's core, ends and
// fading fringe.
#include "bgfxrig.h"

#include "osd/modules/render/drawbgfx.h"
#include "osd/modules/render/bgfx/vertex.h"

#include "osd/modules/render/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zelk::test;

namespace
{

struct box
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    void add(ScreenVertex const &v)
    {
        x0 = std::min(x0, v.m_x);
        y0 = std::min(y0, v.m_y);
        x1 = std::max(x1, v.m_x);
        y1 = std::max(y1, v.m_y);
    }
};

TEST(BgfxGeometry, PolygonsWriteNineVerticesAPointLessSix)
{
    bgfx_rig rig;
    renderer_bgfx renderer(osd_window_list().front());
    std::vector<float> coords(3 * 150);
    for (std::size_t i = 0; i < 150; ++i)
    {
        coords[i * 3] = 10.0f * std::cos(float(i) * 0.04f);
        coords[i * 3 + 1] = 10.0f * std::sin(float(i) * 0.04f);
    }
    std::vector<ScreenVertex> vertices(1000);
    struct
    {
        std::uint32_t points;
        int written;
    } const rows[] = {{0, 0}, {1, 6}, {2, 12}, {3, 21}, {4, 30}, {100, 894}, {150, 894}};
    for (auto const &row : rows)
        EXPECT_EQ(renderer.put_polygon(coords.data(), row.points, 1.0f, 0xff112233, vertices.data()), row.written)
            << row.points;
}

// A horizontal line from (0, 0) to (10, 0), 3 wide with a fringe of 1: an opaque core 1 from
// the line on each side and lengthened by 1 at each end, and a fringe of alpha 0 one further
// out (the corner's normal scaled by 1 / |m|^2). A zero-length line takes the diagonal
// direction; a line thinner than its fringe keeps a core of 0.01.
TEST(BgfxGeometry, LinesHaveACoreAndAFadingFringe)
{
    bgfx_rig rig;
    renderer_bgfx renderer(osd_window_list().front());
    std::vector<ScreenVertex> vertices(30);
    auto split = [&vertices](box &core, box &fringe)
    {
        for (ScreenVertex const &v : vertices)
        {
            EXPECT_TRUE(std::isfinite(v.m_x) && std::isfinite(v.m_y));
            ((v.m_rgba >> 24) == 0 ? fringe : core).add(v);
        }
    };
    renderer.put_line(0.0f, 0.0f, 10.0f, 0.0f, 3.0f, 0xff00ff00, vertices.data(), 1.0f);
    box core, fringe;
    split(core, fringe);
    EXPECT_FLOAT_EQ(core.x0, -1.0f);
    EXPECT_FLOAT_EQ(core.x1, 11.0f);
    EXPECT_FLOAT_EQ(core.y0, -1.0f);
    EXPECT_FLOAT_EQ(core.y1, 1.0f);
    EXPECT_FLOAT_EQ(fringe.x0, -2.0f);
    EXPECT_FLOAT_EQ(fringe.x1, 12.0f);
    EXPECT_FLOAT_EQ(fringe.y0, -2.0f);
    EXPECT_FLOAT_EQ(fringe.y1, 2.0f);

    renderer.put_line(5.0f, 5.0f, 5.0f, 5.0f, 3.0f, 0xff00ff00, vertices.data(), 1.0f);
    box dot, dot_fringe;
    split(dot, dot_fringe);
    // A diamond around the point: its corners sqrt(2) away along the axes.
    EXPECT_NEAR(dot.x0, 5.0f - std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(dot.x1, 5.0f + std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(dot.y0, 5.0f - std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(dot.y1, 5.0f + std::sqrt(2.0f), 1e-4f);

    renderer.put_line(0.0f, 0.0f, 10.0f, 0.0f, 0.5f, 0xff00ff00, vertices.data(), 1.0f);
    box thin, thin_fringe;
    split(thin, thin_fringe);
    EXPECT_FLOAT_EQ(thin.y1, 0.01f);
    EXPECT_FLOAT_EQ(thin.x1, 10.01f);
}

} // namespace
