// The render font over this host's provider: a UI font names an installed family.
#include "lib/osdcore/font_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Fonts are requested by name through the render manager, which gets its host font objects from
// the factory set on the rig's OSD, so that hook must be in place before the first request.
TEST(RenderFontHost, DrawsAnInstalledFamilyAndFallsBackForAnUnknownOne)
{
    auto const module = FONT_SDL();
    ASSERT_EQ(module->init(osd_options()), 0);
    auto *const fonts = dynamic_cast<font_module *>(module.get());
    ASSERT_NE(fonts, nullptr);

    zelk::test::temp_folder folder;
    zelk::test::test_machine rig{driver_rigplain, [&](emu_options &o)
                                 { o.set_value("fontpath", folder.str(), OPTION_PRIORITY_CMDLINE); }};
    // The lambda borrows a raw pointer into the module. The module is declared before the rig and
    // therefore destroyed after it, which keeps the pointer valid.
    rig.osd().font_factory = [fonts] { return fonts->font_alloc(); };

    std::unique_ptr<render_font> const host = rig.machine().render().font_alloc("DejaVu Sans");
    EXPECT_EQ(host->format(), render_font::font_format::HOST);
    EXPECT_EQ(host->pixel_height(), 201);
    // Scale is the reciprocal of the pixel height, and the glyph bitmap below is as tall as the
    // font, 201 rows.
    EXPECT_FLOAT_EQ(host->scale(), 1.0f / 201.0f);
    render_font::glyph &a = host->get_char('A');
    EXPECT_GT(a.advance, 0);
    EXPECT_EQ(a.bitmap.height(), 201);

    std::unique_ptr<render_font> const fallback = rig.machine().render().font_alloc("NoSuchFont");
    EXPECT_NE(fallback->format(), render_font::font_format::HOST);
    EXPECT_NE(fallback->pixel_height(), 201);
}

} // namespace
