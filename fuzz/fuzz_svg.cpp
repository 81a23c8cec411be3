// The SVG document and rasteriser: any bytes either parse or are refused; a parsed document
// answers its size and bounds and draws into a small bitmap, with and without a stylesheet
// taken from the input's last bytes, and never writes past the bitmap it is given.
#include "fuzzsupport.h"

#include "lib/util/svg.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    std::string_view const text(reinterpret_cast<char const *>(data), size);
    auto image = util::svg_image::parse(text);
    if (!image)
        return 0;
    (void)image->element_bounds("a");
    (void)image->width();

    constexpr std::uint32_t W = 24, H = 16, STRIDE = W * 4 + 8;
    std::vector<std::uint8_t> pixels(STRIDE * H + 16, 0xa5);
    util::svg_rasterizer const raster;
    auto check_padding = [&]
    {
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = W * 4; x < STRIDE; ++x)
                if (pixels[y * STRIDE + x] != 0xa5)
                    zelk::fuzz::contract_broken("rasterize wrote past a row");
        for (std::size_t i = STRIDE * H; i < pixels.size(); ++i)
            if (pixels[i] != 0xa5)
                zelk::fuzz::contract_broken("rasterize wrote past the bitmap");
    };
    float const w = image->width(), h = image->height();
    float const scale = (w > 0.0f && h > 0.0f && std::isfinite(w) && std::isfinite(h)) ? float(W) / w : 1.0f;
    raster.rasterize(*image, scale, pixels.data(), W, H, STRIDE);
    check_padding();
    if (size > 16)
    {
        (void)image->set_stylesheet(text.substr(size - 16));
        raster.rasterize(*image, 0.5f, pixels.data(), W, H, STRIDE);
        check_padding();
    }
    return 0;
}
