// The UI font provider that has no fonts: the render font falls back to its own bitmap fonts.
#include "lib/osdcore/font_module.h"
#include "moduledefs.h"

namespace
{

class osd_font_none : public osd_font
{
public:
    bool open(std::string const &, std::string const &, int &) override { return false; }
    void close() override {}
    bool get_bitmap(char32_t, bitmap_argb32 &, std::int32_t &, std::int32_t &, std::int32_t &) override
    {
        return false;
    }
};

class font_none : public osd_module, public font_module
{
public:
    font_none() : osd_module("uifontprovider", "none") {}

    int init(osd_options const &) override { return 0; }

    std::unique_ptr<osd_font> font_alloc() override { return std::make_unique<osd_font_none>(); }
    bool get_font_families(std::string const &, std::vector<std::pair<std::string, std::string>> &) override
    {
        return false;
    }
};

} // namespace

module_type const FONT_NONE = &module_creator<font_none>;
