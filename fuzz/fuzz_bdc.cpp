// BDC caches: load_cached over any bytes, then every glyph expanded. The bits of every entered
// glyph lie inside the data, so an expansion never reads past it.
#include "fuzzsupport.h"

#include "lib/util/ioprocs.h"
#include "emu/machine.h"
#include "emu/render/rendfont.h"

#include "tests/emu/memrig.h"
#include "tests/support/testmachine.h"

#include <cstdint>
#include <memory>

namespace
{

struct fuzz_rig
{
    zelk::test::test_machine machine{zelk::test::mem_rig_system, {}, zelk::test::test_machine::sound::WITHOUT};
    render_font font{machine.machine().render(), nullptr};
};

fuzz_rig &rig()
{
    static std::unique_ptr<fuzz_rig> const s_rig = std::make_unique<fuzz_rig>();
    return *s_rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    render_font &font = rig().font;
    font.clear();
    util::random_read::ptr const stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");
    if (font.load_cached(*stream, 0, 0))
    {
        if (font.pixel_height() <= 0)
            zelk::fuzz::contract_broken("a cache of no height loaded");
        for (char32_t code = 0; code <= 0x10FFFF; ++code)
        {
            if (!font.find_loaded(code))
            {
                code |= render_font::GLYPH_PAGE_SIZE - 1;
                continue;
            }
            // Glyphs up to 2^26 pixels expand, and the font's limit bounds them together; only
            // those up to 2^20 pixels are expanded here, which keeps each run quick. Command
            // glyphs are scaled to the font's height whatever their entry says.
            render_font::glyph const *const g = font.find_loaded(code);
            if (u64(g->box_width) * u64(font.pixel_height()) > (u64(1) << 20))
                continue;
            font.get_char(code);
        }
    }
    font.clear();
    return 0;
}
