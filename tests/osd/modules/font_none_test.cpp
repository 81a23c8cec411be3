/*
 * Checks that the font module without a provider reports no families and hands out font objects
 * whose open fails, in both cases leaving the caller's data alone.
 */
#include "lib/osdcore/font_module.h"
#include "osd/modules/moduledefs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

TEST(FontNone, OffersNoFontsAndOpensNone)
{
    auto const module = FONT_NONE();
    auto *const fonts = dynamic_cast<font_module *>(module.get());
    ASSERT_NE(fonts, nullptr);

    // The seeded entry shows that the refused call neither clears the list nor appends to it.
    std::vector<std::pair<std::string, std::string>> families{{"kept", "Kept"}};
    EXPECT_FALSE(fonts->get_font_families("", families));
    EXPECT_EQ(families, (std::vector<std::pair<std::string, std::string>>{{"kept", "Kept"}}));

    auto const font = fonts->font_alloc();
    ASSERT_NE(font, nullptr);
    int height = 12;
    EXPECT_FALSE(font->open("", "default", height));
    EXPECT_FALSE(font->open("/usr/share/fonts", "Tahoma[B]", height));
    EXPECT_EQ(height, 12);
    font->close();
    // Both objects are alive during the comparison, so different addresses mean separate
    // allocations.
    EXPECT_NE(fonts->font_alloc().get(), font.get());
}

} // namespace
