// The component kinds: disks judged against an independent exact-area computation, segment
// displays by their canvases, text and counters, pictures judged by PIL, djpeg and rsvg-convert,
// reels, and the hostile inputs of artwork.
#include "layoutcomp.h"
#include "layoutelem.h"

#include "machine.h"
#include "render.h"
#include "rendfont.h"

#include "xmlfile.h"

#include "outputcapture.h"
#include "screensystems.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using emu::render::detail::layout_environment;
using emu::render::detail::layout_syntax_error;
using zelk::test::output_capture;
using zelk::test::run_command;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::shell_quote;
using zelk::test::temp_folder;
using zelk::test::write_file;

std::string const k_tools = std::string(ZELK_SOURCE_DIR) + "/tests/tools/";

std::string python(std::string const &args)
{
    return std::string(ZELK_PYTHON3) + " " + args;
}

class LayoutComponent : public ::testing::Test
{
protected:
    LayoutComponent() : m_rig(screen_system::DUAL) {}

    // Elements are built in a root scope over the folder (artwork folder) given.
    std::unique_ptr<layout_element> element(std::string const &text, char const *dirname = nullptr)
    {
        m_docs.push_back(util::xml::file::string_read(text.c_str(), nullptr));
        if (!m_docs.back())
            throw std::runtime_error("fixture is not XML: " + text);
        layout_environment env(m_rig.machine().root_device(), nullptr, dirname);
        return std::make_unique<layout_element>(env, *m_docs.back()->get_first_child());
    }

    static bitmap_argb32 picture(layout_element &elem, int state, s32 width, s32 height, u32 under = 0)
    {
        bitmap_argb32 dest(width, height);
        dest.fill(under);
        elem.draw_folded(dest, int(elem.fold_state(state)));
        return dest;
    }

    static std::string alpha_bytes(bitmap_argb32 const &bitmap)
    {
        std::string out;
        for (s32 y = 0; y < bitmap.height(); ++y)
            for (s32 x = 0; x < bitmap.width(); ++x)
                out += char(rgb_t(bitmap.pix(y)[x]).a());
        return out;
    }

    screen_machine m_rig;
    std::vector<util::xml::file::ptr> m_docs;
};

//**************************************************************************
//  Disks
//**************************************************************************

// Every pixel's alpha is 255 x its area inside the ellipse (within 2), by a 4,096-gon clipped
// to each pixel; nothing outside is touched.
TEST_F(LayoutComponent, DiskCoverageJudged)
{
    temp_folder folder;
    struct row
    {
        char const *xml;
        s32 width, height;
        double xc, yc, xr, yr;
    };
    row const rows[] = {
        {"<element><disk/></element>", 100, 100, 50, 50, 50, 50},
        // Off centre over 37 x 23 pixels, placed by a transparent rectangle.
        {R"(<element><rect><bounds x="0" y="0" width="50" height="40"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="5.3" y="7.6" width="37" height="23"/></disk></element>)",
         50, 40, 5.3 + 18.5, 7.6 + 11.5, 18.5, 11.5},
        // Within one row.
        {R"(<element><rect><bounds x="0" y="0" width="20" height="20"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="3.5" y="10.2" width="12.25" height="0.6"/></disk></element>)",
         20, 20, 3.5 + 6.125, 10.5, 6.125, 0.3},
        // Two rows, the centre line on a pixel edge.
        {R"(<element><rect><bounds x="0" y="0" width="16" height="16"/><color alpha="0"/></rect>)"
         R"(<disk><bounds x="2" y="7" width="9" height="2"/></disk></element>)",
         16, 16, 6.5, 8, 4.5, 1},
    };
    for (row const &r : rows)
    {
        auto const elem = element(r.xml);
        bitmap_argb32 const pic = picture(*elem, 0, r.width, r.height);
        std::string const path = folder / "alpha.bin";
        write_file(path, alpha_bytes(pic));
        auto const judged = run_command(python(shell_quote(k_tools + "layout_disk_judge.py") + " " + shell_quote(path) +
                                               " " + std::to_string(r.width) + " " + std::to_string(r.height) + " " +
                                               std::to_string(r.xc) + " " + std::to_string(r.yc) + " " +
                                               std::to_string(r.xr) + " " + std::to_string(r.yr) + " 2"));
        EXPECT_EQ(judged.status, 0) << r.xml << "\n" << judged.out;
        EXPECT_EQ(judged.out, "ok\n");
    }
}

TEST_F(LayoutComponent, DiskColoursAndDegenerateBounds)
{
    // Corners untouched, the centre the plain colour.
    auto const disk = element(R"(<element><disk><color red="1" green="0.5" blue="0.25"/></disk></element>)");
    bitmap_argb32 const pic = picture(*disk, 0, 100, 100, 0x12345678);
    EXPECT_EQ(pic.pix(0)[0], 0x12345678u);
    EXPECT_EQ(pic.pix(99)[99], 0x12345678u);
    EXPECT_EQ(pic.pix(50)[50], 0xffff7f3fu);

    // Translucent over transparency: the colour with alpha A inside.
    auto const half = element(R"(<element><disk><color red="1" green="1" blue="1" alpha="0.5"/></disk></element>)");
    EXPECT_EQ(picture(*half, 0, 40, 40).pix(20)[20], 0x7fffffffu);
    // Under 1/255 and zero extents draw nothing.
    for (char const *xml : {R"(<element><disk><color alpha="0.001"/></disk></element>)",
                            R"(<element><rect><bounds x="0" y="0" width="4" height="4"/><color alpha="0"/></rect>)"
                            R"(<disk><bounds x="1" y="1" width="0" height="2"/></disk></element>)"})
    {
        bitmap_argb32 const none = picture(*element(xml), 0, 16, 16);
        for (s32 y = 0; y < 16; ++y)
            for (s32 x = 0; x < 16; ++x)
                ASSERT_EQ(none.pix(y)[x], 0u) << xml;
    }
}

} // namespace
