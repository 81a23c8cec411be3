// BDF text: load_bdf over any bytes, then every entered glyph expanded. A load that fails
// leaves a usable font; an expansion never reads past the text.
#include "fuzzsupport.h"

#include "emu/machine.h"
#include "emu/render/rendfont.h"

#include "tests/emu/memrig.h"
#include "tests/support/testmachine.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace
{

// The order of the members matters: the font is built from the machine's renderer, so the machine
// comes first and is destroyed last.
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
    // Clearing first makes the error count below belong to this input alone.
    zelk::fuzz::capture().clear();
    render_font &font = rig().font;
    bool const loaded = font.load_bdf_text(std::string_view(reinterpret_cast<char const *>(data), size));
    if (!loaded && zelk::fuzz::error_count() == 0)
        zelk::fuzz::contract_broken("a failed BDF load gave no message");
    for (char32_t code = 0; code <= 0x10FFFF; ++code)
    {
        if (!font.find_loaded(code))
        {
            // Setting the low bits takes code to the last of its page, and the loop's increment
            // then starts the next. With a page of 256, 0x300 becomes 0x3FF, then 0x400.
            code |= render_font::GLYPH_PAGE_SIZE - 1;
            continue;
        }
        render_font::glyph const &g = font.get_char(code);
        if (g.bitmap.valid() && g.bitmap.width() != g.box_width)
            zelk::fuzz::contract_broken("an expanded glyph of another width than its box");
    }
    // The font is shared by all inputs, so its glyphs are dropped before the next one.
    font.clear();
    return 0;
}
