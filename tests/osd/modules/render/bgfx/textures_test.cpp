// Textures and targets without GL: the render system's data as bgfx data and as BGRA, blend
// states, double-buffered pages, emulated textures that move keys and change sequence
// numbers, named targets per screen and their sizes, and PNG textures along a search path.
#include "bgfxrig.h"

#include "osd/modules/render/bgfxgl/bgfxgl.h"
#include "osd/modules/render/bgfx/bgfxutil.h"
#include "osd/modules/render/bgfx/target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zelk::test;

namespace
{

// Copies the first count 32-bit words out, so the comparison does not depend on how long the bgfx
// memory lives. The caller must know that at least count * 4 bytes are there; the size is not
// checked.
std::vector<std::uint32_t> words(bgfx::Memory const *memory, std::size_t count)
{
    std::vector<std::uint32_t> result(count);
    std::memcpy(result.data(), memory->data, count * 4);
    return result;
}

TEST(BgfxTextureData, UploadFormsByCode)
{
    std::vector<std::uint32_t> source(640 * 2, 0x12345678);
    struct
    {
        // Pitch is in bytes and covers one source row: 320 two-byte pixels give 640, 320 four-byte
        // pixels 1280, 640 two-byte yuy16 pixels 1280. The texture's width is the pixel width *
        // mul / div: a 16-bit pixel takes two R8 texels (mul 2), while two yuy16 pixels share one
        // BGRA8 texel (div 2). Size is the pitch times the two rows.
        std::uint32_t code;
        int rowpixels;
        bgfx::TextureFormat::Enum format;
        std::uint16_t pitch;
        int div, mul;
        std::uint32_t size;
    } const rows[] = {
        {16, 320, bgfx::TextureFormat::R8, 640, 1, 2, 640 * 2},
        {32, 320, bgfx::TextureFormat::BGRA8, 1280, 1, 1, 1280 * 2},
        {48, 320, bgfx::TextureFormat::BGRA8, 1280, 1, 1, 1280 * 2},
        {64, 640, bgfx::TextureFormat::BGRA8, 1280, 2, 1, 1280 * 2},
    };
    for (auto const &row : rows)
    {
        bgfx::TextureFormat::Enum format = bgfx::TextureFormat::Unknown;
        std::uint16_t pitch = 0;
        int div = 0, mul = 0;
        bgfx::Memory const *const memory = bgfx_util::zelk_texture_data_to_bgfx_texture_data(
            format, row.code, row.rowpixels, 2, nullptr, source.data(), pitch, div, mul);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(format, row.format) << row.code;
        EXPECT_EQ(pitch, row.pitch) << row.code;
        EXPECT_EQ(div, row.div);
        EXPECT_EQ(mul, row.mul);
        EXPECT_EQ(memory->size, row.size);
        // The upload form is the source bytes unchanged; any conversion is left to whoever samples
        // the texture.
        EXPECT_EQ(std::memcmp(memory->data, source.data(), memory->size), 0);
    }
    bgfx::TextureFormat::Enum format = bgfx::TextureFormat::Unknown;
    // An unknown code returns null and must leave the four outputs as the caller set them. The odd
    // starting values show that; 5 + 6 = 11 covers div and mul together.
    std::uint16_t pitch = 7;
    int div = 5, mul = 6;
    EXPECT_EQ(
        bgfx_util::zelk_texture_data_to_bgfx_texture_data(format, 0, 4, 1, nullptr, source.data(), pitch, div, mul),
        nullptr);
    EXPECT_EQ(format, bgfx::TextureFormat::Unknown);
    EXPECT_EQ(pitch, 7);
    EXPECT_EQ(div + mul, 11);
    bgfx::frame();
}

// An odd yuy16 row keeps its last pixel: that word and a padding word (Y 16, chroma 128), and
// nothing past the source rows is read.
TEST(BgfxTextureData, OddYuyRowsArePaddedNotOverread)
{
    // Two rows of three pixels and not a word more. Copying four words per row would take 0x4044
    // from the second row into the first, and would read past the vector's end on the second.
    std::vector<std::uint16_t> const source = {0x1011, 0x2022, 0x3033, 0x4044, 0x5055, 0x6066};
    bgfx::TextureFormat::Enum format;
    std::uint16_t pitch;
    int div, mul;
    bgfx::Memory const *const memory =
        bgfx_util::zelk_texture_data_to_bgfx_texture_data(format, 64, 3, 2, nullptr, source.data(), pitch, div, mul);
    ASSERT_NE(memory, nullptr);
    // Three pixels are padded to four, so a row is 4 * 2 = 8 bytes.
    EXPECT_EQ(pitch, 8);
    // The width in texels rounds up: three pixels at two per texel need 2, where plain division
    // would give 1 and lose the last pixel.
    EXPECT_EQ(bgfx_util::texture_width(3, mul, div), 2);
    std::vector<std::uint16_t> out(8);
    ASSERT_EQ(memory->size, 16u);
    std::memcpy(out.data(), memory->data, 16);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0x1011, 0x2022, 0x3033, 0x1080, 0x4044, 0x5055, 0x6066, 0x1080}));
    bgfx::frame();
}

TEST(BgfxTextureData, BgraConversions)
{
    // YUY: Y 16 is black, 235 white, 255 clamps to white; Cb = Cr = 128.
    std::vector<std::uint16_t> const yuy = {0x1080, 0xeb80, 0xff80, 0x1080};
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(64, 4, 1, 4, nullptr, yuy.data()), 4),
              (std::vector<std::uint32_t>{0xff000000, 0xffffffff, 0xffffffff, 0xff000000}));
    // A red pair (Y 82, Cb 90, Cr 240) clamps red at 255; Cb 0 makes blue's sum negative, which
    // an arithmetic shift keeps negative (clamped to 0).
    std::vector<std::uint16_t> const red = {0x525a, 0x52f0, 0x1000, 0x1080};
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(64, 4, 1, 4, nullptr, red.data()), 4),
              (std::vector<std::uint32_t>{0xffff0100, 0xffff0100, 0xff003200, 0xff003200}));
    // An odd width: the last pixel alone, its Cr neutral.
    std::vector<std::uint16_t> const odd = {0x1080, 0xeb80, 0xeb80};
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(64, 3, 1, 3, nullptr, odd.data()), 3),
              (std::vector<std::uint32_t>{0xff000000, 0xffffffff, 0xffffffff}));

    // Code 32 forces alpha to 0xff, so 0x00445566 comes out opaque; code 48 passes the source
    // alpha through.
    std::vector<std::uint32_t> const argb = {0x80112233, 0x00445566};
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(32, 2, 1, 2, nullptr, argb.data()), 2),
              (std::vector<std::uint32_t>{0xff112233, 0xff445566}));
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(48, 2, 1, 2, nullptr, argb.data()), 2), argb);

    // The channel tables: red in table 0's low byte, green in table 1, blue in table 2.
    std::vector<rgb_t> tables(0x400);
    for (int k = 0; k < 256; ++k)
    {
        tables[k] = rgb_t(std::uint32_t(255 - k));
        tables[256 + k] = rgb_t(std::uint32_t(k / 2) << 8);
        tables[512 + k] = rgb_t(std::uint32_t(k) << 16);
    }
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(32, 2, 1, 2, tables.data(), argb.data()), 2),
              (std::vector<std::uint32_t>{0xffee1133, 0xffbb2a66}));
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(48, 2, 1, 2, tables.data(), argb.data()), 2),
              (std::vector<std::uint32_t>{0x80ee1133, 0x00bb2a66}));

    // Palette indices; without a palette each index's low byte as grey; past the palette black.
    std::vector<std::uint16_t> const indices = {0, 1, 0x0102, 9};
    std::vector<rgb_t> const palette = {rgb_t(0x00102030), rgb_t(0x00405060)};
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(16, 2, 2, 2, palette.data(), indices.data(), 2), 4),
              (std::vector<std::uint32_t>{0xff102030, 0xff405060, 0xff000000, 0xff000000}));
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(16, 2, 2, 2, nullptr, indices.data()), 4),
              (std::vector<std::uint32_t>{0xff000000, 0xff010101, 0xff020202, 0xff090909}));
    // Rows advance by rowpixels and are written packed.
    std::vector<std::uint32_t> const wide = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(48, 2, 2, 3, nullptr, wide.data()), 4),
              (std::vector<std::uint32_t>{1, 2, 4, 5}));
    bgfx::frame();
}

// The vector row equals the scalar one for every Y, Cb and Cr byte: one picture per Cb, a row
// per Cr, each row all 256 Y values in pairs. Short and odd rows check the scalar tail.
TEST(BgfxTextureData, VectorYuyRowsEqualTheScalarLoopForEveryByte)
{
    std::vector<std::uint16_t> row(256);
    std::vector<std::uint32_t> fast(256), slow(256);
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr)
        {
            for (int y = 0; y < 256; ++y)
                row[std::size_t(y)] = std::uint16_t(y << 8 | (y % 2 ? cr : cb));
            bgfx_util::yuy16_row_to_bgra32_scalar(slow.data(), row.data(), 256);
            // Both settings of the flag must agree with the scalar row, since they can select
            // different vector code; the failure text marks the false one as SSE2.
            for (bool const widest : {true, false})
            {
                bgfx_util::yuy16_row_to_bgra32(fast.data(), row.data(), 256, widest);
                // An assertion that ends the test, because a broken vector path could otherwise
                // print up to 256 * 256 * 2 = 131072 failures.
                ASSERT_EQ(fast, slow) << "Cb " << cb << ", Cr " << cr << (widest ? "" : ", SSE2");
            }
        }
    std::vector<std::uint16_t> varied(23);
    // The products wrap to 16 bits, which gives luma and chroma bytes that vary from word to word.
    for (std::size_t i = 0; i < varied.size(); ++i)
        varied[i] = std::uint16_t(0x9e37 * (i + 1));
    for (int width = 0; width <= 23; ++width)
        for (bool const widest : {true, false})
        {
            // One word more than the widest row, filled with a marker. The word at index width
            // must still hold it afterwards, so a vector store that runs past the row is caught;
            // at width 0 that is the very first word.
            std::vector<std::uint32_t> a(24, 0x5a5a5a5a), b(24, 0x5a5a5a5a);
            bgfx_util::yuy16_row_to_bgra32(a.data(), varied.data(), width, widest);
            bgfx_util::yuy16_row_to_bgra32_scalar(b.data(), varied.data(), width);
            EXPECT_EQ(a, b) << "width " << width;
            EXPECT_EQ(a[std::size_t(width)], 0x5a5a5a5au) << "width " << width;
        }
    // Through a palette, luma is looked up and chroma kept, on the vector path too.
    std::vector<rgb_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = rgb_t(std::uint32_t(255 - i));
    std::vector<std::uint16_t> picture(18);
    std::vector<std::uint16_t> looked_up(18);
    for (std::size_t i = 0; i < picture.size(); ++i)
    {
        picture[i] = std::uint16_t(0x1357 * (i + 3));
        // The expected input is built by hand: luma y becomes 255 - y in the high byte and the
        // chroma byte is copied.
        looked_up[i] = std::uint16_t((255 - (picture[i] >> 8)) << 8 | (picture[i] & 0xff));
    }
    std::vector<std::uint32_t> expected(18);
    // The rows are converted separately because pairing restarts with each row. At width 9 one run
    // of 18 would pair pixel 8, the last of row 0, with the first pixel of row 1.
    bgfx_util::yuy16_row_to_bgra32_scalar(expected.data(), looked_up.data(), 9);
    bgfx_util::yuy16_row_to_bgra32_scalar(expected.data() + 9, looked_up.data() + 9, 9);
    EXPECT_EQ(words(bgfx_util::zelk_texture_data_to_bgra32(64, 9, 2, 9, palette.data(), picture.data(), 256), 18),
              expected);
    bgfx::frame();
}

TEST(BgfxTextureData, BlendStates)
{
    // Modes 1 to 3 have fixed bgfx state words, compared here bit for bit. Mode 0 and the number
    // 4, past the last mode, both give 0, which sets no blend bits.
    EXPECT_EQ(bgfx_util::get_blend_state(0), 0u);
    EXPECT_EQ(bgfx_util::get_blend_state(1), 0x6565000u);
    EXPECT_EQ(bgfx_util::get_blend_state(2), 0x1719000u);
    EXPECT_EQ(bgfx_util::get_blend_state(3), 0x2525000u);
    EXPECT_EQ(bgfx_util::get_blend_state(4), 0u);
}

TEST(BgfxTargets, PagesFlipAndZeroSizesMakeNothing)
{
    // The scale multiplies both sides: 16 x 8 at scale 2 is 32 x 16.
    bgfx_target target("t", bgfx::TextureFormat::BGRA8, 16, 8, 0, true, false, 2, 0);
    EXPECT_EQ(target.width(), 32);
    EXPECT_EQ(target.height(), 16);
    bgfx::FrameBufferHandle const first = target.target();
    bgfx::TextureHandle const read = target.texture();
    ASSERT_TRUE(bgfx::isValid(first));
    ASSERT_TRUE(bgfx::isValid(read));
    // With two pages the one being drawn into is not the one being read, so a pass can sample the
    // previous result while it writes the next.
    EXPECT_NE(bgfx::getTexture(first, 0).idx, read.idx);
    target.page_flip();
    // After the flip the page just drawn is the one to read, and drawing goes to the other.
    EXPECT_EQ(target.texture().idx, bgfx::getTexture(first, 0).idx);
    EXPECT_NE(target.target().idx, first.idx);
    EXPECT_EQ(bgfxgl::texture_info(target.texture()).width, 32);

    bgfx_target single("s", bgfx::TextureFormat::BGRA8, 4, 4, 0, false, true, 1, 0);
    bgfx::TextureHandle const page = single.texture();
    // With a single page a flip changes nothing: the texture read is the one attached to the frame
    // buffer.
    single.page_flip();
    EXPECT_EQ(single.texture().idx, page.idx);
    EXPECT_EQ(single.texture().idx, bgfx::getTexture(single.target(), 0).idx);

    // One zero side is enough to make no page at all, and both getters then give invalid handles.
    // The height stays as passed, 240, without the scale of 3.
    bgfx_target empty("e", bgfx::TextureFormat::BGRA8, 0, 240, 0, true, true, 3, 0);
    EXPECT_FALSE(bgfx::isValid(empty.target()));
    EXPECT_FALSE(bgfx::isValid(empty.texture()));
    EXPECT_EQ(empty.height(), 240);
    bgfx::frame();
}

TEST(BgfxTextureManager, EmulatedTexturesUploadOnlyForNewSequenceNumbers)
{
    bgfx_rig rig;
    texture_manager &textures = rig.textures();
    std::vector<std::uint32_t> texels(8 * 4, 0xff00ff00);
    // Everything but the sequence number, the keys and the width is fixed, so a change in the
    // upload count comes from those alone.
    auto make = [&](std::uint32_t seqid, std::uint64_t key, std::uint64_t old_key, int width = 8)
    { return textures.create_or_update_zelk_texture(48, width, 4, 8, nullptr, texels.data(), seqid, 0, key, old_key); };
    // All bits set stands for no earlier key.
    std::uint64_t const none = ~std::uint64_t(0);
    bgfx::TextureHandle const handle = make(1, 10, none);
    EXPECT_EQ(bgfxgl::texture_uploads(handle), 1u);
    // Same key and same sequence number: the texture is reused and nothing is uploaded.
    EXPECT_EQ(make(1, 10, none).idx, handle.idx);
    EXPECT_EQ(bgfxgl::texture_uploads(handle), 1u);
    // A new sequence number uploads into the existing texture, so handles taken earlier stay good.
    EXPECT_EQ(make(2, 10, none).idx, handle.idx);
    EXPECT_EQ(bgfxgl::texture_uploads(handle), 2u);
    EXPECT_EQ(make(2, 10, none).idx, handle.idx);
    EXPECT_EQ(bgfxgl::texture_uploads(handle), 2u);

    // A moved key keeps the texture; the old key then holds the invalid handle.
    EXPECT_EQ(make(2, 11, 10).idx, handle.idx);
    EXPECT_EQ(bgfxgl::texture_uploads(handle), 2u);
    // This has to follow the move. Key 10 is still recorded with sequence number 2, so asking for
    // it returns the invalid handle instead of making a second texture.
    EXPECT_FALSE(bgfx::isValid(make(2, 10, none)));
    // A move and a new sequence number in one call keep the handle and upload once more.
    EXPECT_EQ(make(3, 12, 11).idx, handle.idx);
    EXPECT_EQ(bgfxgl::texture_uploads(handle), 3u);
    // A move to another size makes a new texture.
    bgfx::TextureHandle const wider = make(3, 13, 12, 6);
    EXPECT_NE(wider.idx, handle.idx);
    EXPECT_EQ(bgfxgl::texture_info(wider).width, 6);
    // Key 12 keeps a record after the move; its handle is invalid.
    EXPECT_FALSE(bgfx::isValid(textures.zelk_texture(12)->handle));
    bgfx::frame();
}

TEST(BgfxTextureManager, ProvidersAndPngTextures)
{
    bgfx_rig rig;
    texture_manager &textures = rig.textures();
    bgfx_texture *const white = textures.create_texture("w", bgfx::TextureFormat::BGRA8, 2, 2);
    EXPECT_EQ(textures.provider("w"), white);
    EXPECT_EQ(textures.handle("w").idx, white->texture().idx);
    // Names are case-sensitive, and an unknown one gives an invalid handle rather than an error.
    EXPECT_FALSE(bgfx::isValid(textures.handle("W")));
    EXPECT_EQ(textures.provider("missing"), nullptr);
    textures.remove_provider("w", true);
    EXPECT_EQ(textures.provider("w"), nullptr);
    // Removing a name that is already gone must do nothing.
    textures.remove_provider("w", true);

    rig.write_png("masks/slot.png", 5, 3);
    bgfx_texture *const png = textures.create_png_texture(rig.art_path(), "masks/slot.png", "masks/slot.png", 0, 2);
    ASSERT_NE(png, nullptr);
    // The provider's name is the texture's name followed by the last argument, here the 2.
    EXPECT_EQ(textures.provider("masks/slot.png2"), png);
    EXPECT_EQ(png->width(), 5);
    EXPECT_EQ(png->height(), 3);
    // Directories are separated by semicolons. A miss prints one line with the whole path, not one
    // per directory.
    std::string const path = rig.art_path() + ";" + rig.bgfx_path();
    EXPECT_EQ(textures.create_png_texture(path, "none.png", "none.png", 0, 0), nullptr);
    EXPECT_EQ(rig.output().errors(), "Unable to load PNG 'none.png' from path '" + path + "'\n");
    // A file that is no PNG.
    rig.output().clear();
    write_file(rig.art_path() + "/text.png", "not a png");
    EXPECT_EQ(textures.create_png_texture(rig.art_path(), "text.png", "text.png", 0, 0), nullptr);
    // Searched for rather than compared whole, so other error text may stand beside this line.
    EXPECT_NE(rig.output().errors().find("Unable to load PNG 'text.png' from path '" + rig.art_path() + "'\n"),
              std::string::npos);
    bgfx::frame();
}

TEST(BgfxTargetManager, NamesSizesAndRebuilds)
{
    bgfx_rig rig;
    target_manager &targets = rig.targets();
    targets.update_screen_count(3);
    // A smaller count does not take screens away: the loop below still finds an output target for
    // screen 2.
    targets.update_screen_count(2);
    for (std::uint32_t screen = 0; screen < 3; ++screen)
    {
        bgfx_target *const output = targets.target(screen, "output");
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->style(), target_manager::STYLE_NATIVE);
        EXPECT_FALSE(output->double_buffered());
        EXPECT_EQ(output->width(), 0);
        EXPECT_EQ(rig.textures().provider("output" + std::to_string(screen)), output);
    }

    // The result says whether the size changed: true at first, false for the same size again.
    // Custom targets have sizes of their own, so updating that style reports no change either.
    EXPECT_TRUE(targets.update_target_sizes(1, 300, 200, target_manager::STYLE_NATIVE));
    EXPECT_FALSE(targets.update_target_sizes(1, 300, 200, target_manager::STYLE_NATIVE));
    EXPECT_FALSE(targets.update_target_sizes(1, 30, 20, target_manager::STYLE_CUSTOM));
    EXPECT_EQ(targets.target(1, "output")->width(), 300);
    EXPECT_EQ(targets.target(0, "output")->width(), 0);
    EXPECT_EQ(targets.width(target_manager::STYLE_NATIVE, 1), 300);
    // A style with no size set, or a screen that does not exist, reads 0.
    EXPECT_EQ(targets.width(target_manager::STYLE_GUEST, 1), 0);
    EXPECT_EQ(targets.height(target_manager::STYLE_NATIVE, 9), 0);

    // A guest target scaled takes the new guest size times its scale on a rebuild.
    targets.create_target("blur", bgfx::TextureFormat::BGRA8, 0, 0, target_manager::STYLE_GUEST, true, true, 2, 1);
    EXPECT_TRUE(targets.update_target_sizes(1, 160, 120, target_manager::STYLE_GUEST));
    EXPECT_EQ(targets.target(1, "blur")->width(), 320);
    EXPECT_EQ(targets.target(1, "blur")->height(), 240);

    // Made again under the same name: the old one goes first, its provider entry with it.
    bgfx_target *const again = targets.create_target("blur", bgfx::TextureFormat::BGRA8, 4, 4,
                                                     target_manager::STYLE_CUSTOM, false, false, 1, 1);
    // If the old target's entry were removed after the new one was registered, this name would be
    // left without a provider.
    EXPECT_EQ(rig.textures().provider("blur1"), again);

    rig.output().clear();
    EXPECT_EQ(targets.target(7, "nothing"), nullptr);
    // A miss returns null and is reported as verbose output, not as an error.
    EXPECT_EQ(rig.output().verbose(), "Warning: Attempting to retrieve a nonexistent target 'nothing' for screen 7\n");
    targets.create_target_if_nonexistent(1, "nothing", true, false, target_manager::STYLE_NATIVE);
    ASSERT_NE(targets.target(1, "nothing"), nullptr);
    // A native target made late takes the size already stored for its screen.
    EXPECT_EQ(targets.target(1, "nothing")->width(), 300);

    targets.destroy_target("nothing", 1);
    EXPECT_EQ(rig.textures().provider("nothing1"), nullptr);

    // Larger than the largest texture: made at 0 x 0, with one warning.
    rig.output().clear();
    // The scaled size counts: 60000 x 2 at scale 2 is 120000 x 4. The call still returns a target,
    // which is dereferenced here. It is made twice, but the warning must appear once.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(targets
                      .create_target("huge", bgfx::TextureFormat::BGRA8, 60000, 2, target_manager::STYLE_CUSTOM, false,
                                     false, 2, 0)
                      ->width(),
                  0);
    // The limit depends on the device, so the expected text takes it from bgfx.
    std::uint32_t const largest = bgfx::getCaps()->limits.maxTextureSize;
    EXPECT_EQ(rig.output().warnings(), "Warning: target 'huge' for screen 0 would be 120000 x 4, larger than " +
                                           std::to_string(largest) + "; its passes are skipped\n");
    bgfx::frame();
}

} // namespace
